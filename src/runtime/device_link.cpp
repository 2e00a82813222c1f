// The device link: one stream connection (port 8002) carrying
// length-prefixed OSC packets both ways, the send pump with its keep-alive,
// the receive side, and uploads of project texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/button.h"
#include "osc/osc.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "runtime/runtime.h"

namespace {

constexpr int32_t kMaxQueued = 8;

// A whole record: length word, then the address, ",b", the length L and
// the bytes, padded with zeros (at least one NUL after the bytes when
// terminated is set).
uint8_t* BuildRecord(const char* address, const uint8_t* bytes, int32_t length, bool terminated, int32_t* total) {
  if (length < 0 || length > OSC_STREAM_RECORD_MAX - 512) return nullptr;
  const int32_t addressSize = Osc_PaddedSize(int32_t(strnlen(address, 200)));
  const int32_t padded = terminated ? (length + 4) & ~3 : (length + 3) & ~3;
  const int32_t packet = addressSize + 4 + 4 + padded;
  uint8_t* record = static_cast<uint8_t*>(std::calloc(1, size_t(packet) + 4));
  if (!record) return nullptr;
  Osc_WriteU32(record, uint32_t(packet));
  std::memcpy(record + 4, address, strnlen(address, 200));
  std::memcpy(record + 4 + addressSize, ",b", 2);
  Osc_WriteU32(record + 8 + addressSize, uint32_t(length));
  if (length) std::memcpy(record + 12 + addressSize, bytes, size_t(length));
  *total = packet + 4;
  return record;
}

void FreeHeld(ControllerRuntime* r) {
  for (int32_t k = 0; k < r->heldCount; k++) std::free(r->heldPackets[k]);
  r->heldCount = 0;
}

void ForgetSendState(ControllerRuntime* r) {
  std::free(r->sendRecord);
  r->sendRecord = nullptr;
  r->headerLength = r->headerSent = 0;
  r->payload = nullptr;
  r->payloadLength = r->payloadSent = 0;
  for (int32_t k = 0; k < r->queuedCount; k++) std::free(r->queuedRecords[k]);
  r->queuedCount = 0;
}

// Makes a record the one being sent: its first 20 bytes (or less) are the
// header, the rest the payload.
void StartRecord(ControllerRuntime* r, uint8_t* record, int32_t total) {
  r->sendRecord = record;
  const int32_t header = total < 20 ? total : 20;
  std::memcpy(r->sendHeader, record, size_t(header));
  r->headerLength = header;
  r->headerSent = 0;
  r->payload = record + header;
  r->payloadLength = total - header;
  r->payloadSent = 0;
  r->lastSendMs = Clock_Milliseconds();
}

// Queues a record (the runtime takes the block); false when the queue is
// full (the record is freed).
bool Enqueue(ControllerRuntime* r, uint8_t* record, int32_t total) {
  if (!record) return false;
  if (r->headerLength == 0 && !r->sendRecord) {
    StartRecord(r, record, total);
    return true;
  }
  if (r->queuedCount >= kMaxQueued) {
    std::free(record);
    return false;
  }
  r->queuedRecords[r->queuedCount] = record;
  r->queuedLengths[r->queuedCount] = total;
  r->queuedCount++;
  return true;
}

void CloseConnection(ControllerRuntime* r) {
  // Unsent bytes are dropped: closing must not wait for a peer.
  if (r->connectionSocket) Network.abort(r->connectionSocket);
  r->connectionSocket = nullptr;
  OscStream_Reset(&r->streamReader);
}

// The packets received in one go form one batch: the project passes that
// their texts call for run once, when the batch ends (on every way out).
class ReceiveBatch {
 public:
  explicit ReceiveBatch(ControllerRuntime* r) : r_(r) { r_->beginReceiveBatch(); }
  ~ReceiveBatch() { r_->endReceiveBatch(); }
  ReceiveBatch(const ReceiveBatch&) = delete;
  ReceiveBatch& operator=(const ReceiveBatch&) = delete;

 private:
  ControllerRuntime* r_;
};

void LoseConnection(ControllerRuntime* r) {
  // The texts that came before the loss are followed by their passes
  // before the host hears of it.
  r->runReceivedPasses();
  r->disconnect();
  if (r->hooks.onConnectionChanged) r->hooks.onConnectionChanged(0, r->hooks.connectionUser);
}

// The upload window: "Upload" frame, progress bar 10, Cancel button 2.
int32_t RunUploadWindow(ControllerRuntime* r) {
  WindowLayout frameLayout;
  frameLayout.width = 200;
  frameLayout.height = 100;
  WINDOW* owner = r->modalOwner && Window_IsAlive(r->modalOwner, r->modalOwnerSerial) ? r->modalOwner
                  : Window_IsValid(r->hostWindow)                                    ? r->hostWindow
                                                                                      : nullptr;
  WINDOW* frame = Window_Create("FRAME", "Upload", frameLayout, owner, 0, {});
  if (!frame) return 0;
  const uint64_t serial = Window_GetSerial(frame);
  Window_Show(frame, 0, 0);
  WindowLayout bar;
  bar.x = 10;
  bar.y = 10;
  bar.width = 180;
  bar.height = 20;
  Window_Create("PROGRESS", "", bar, frame, 10, {});
  WindowLayout button;
  button.x = 10;
  button.y = 40;
  button.width = 80;
  button.height = 30;
  Window_Create("BUTTON", "Cancel", button, frame, 2, {});
  frame->messageProc = Upload_Message;
  r->uploadStartMs = r->uploadProgressMs = Clock_Milliseconds();
  r->uploadTicksSeen = r->tickCount;
  const int32_t result = Window_RunModal(frame, 0, Upload_FrameHook, r);
  if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  return result;
}

}  // namespace

void Runtime_FreeLinkState(ControllerRuntime* r) {
  if (!r) return;
  if (r->pendingConnection) Network.close(r->pendingConnection);
  r->pendingConnection = nullptr;
  ForgetSendState(r);
  FreeHeld(r);
  OscStream_Free(&r->streamReader);
}

// ---------------------------------------------------------------------------
// Connecting.

bool ControllerRuntime::connect(uint32_t address, int32_t port, int32_t kind, const char* deviceName) {
  CloseConnection(this);
  if (pendingConnection) Network.close(pendingConnection);
  pendingConnection = nullptr;
  ForgetSendState(this);
  FreeHeld(this);
  synchronisation = 0;
  deviceAddress = address;
  devicePort = port;
  connectMs = Clock_Milliseconds();
  NETSOCKET* s = Network.createSocket(kind, 16384, 16384);
  if (!s) return false;
  if (kind == NETSOCKET_SERVICE && deviceName && deviceName[0]) {
    if (!Network.publishService(s, port, deviceName)) {
      Network.close(s);
      return false;
    }
  } else if (!Network.connectStart(s, address, port)) {
    Network.close(s);
    return false;
  }
  pendingConnection = s;
  return true;
}

bool ControllerRuntime::disconnect() {
  CloseConnection(this);
  if (pendingConnection) Network.close(pendingConnection);
  pendingConnection = nullptr;
  ForgetSendState(this);
  OscStream_Free(&streamReader);
  if (mode == RUNTIME_MODE_EDITOR) Clock_SetSeconds(timeValue.toFloat());
  synchronisation = 0;
  if (oscSocket) Network.close(oscSocket);
  oscSocket = nullptr;
  return openOscSocket();
}

// ---------------------------------------------------------------------------
// The tick's steps.

void ControllerRuntime::keepAlive() {
  if (!connectionSocket || headerLength != 0 || sendRecord) return;
  if (Clock_Milliseconds() - lastSendMs <= RUNTIME_KEEPALIVE_MS) return;
  uint8_t* record = static_cast<uint8_t*>(std::calloc(1, 4));
  if (record) StartRecord(this, record, 4);
}

void ControllerRuntime::pollTcp() {
  if (pendingConnection) {
    const int32_t state = Network.connectPoll(pendingConnection);
    if (state == 0 && Clock_Milliseconds() - connectMs <= uint32_t(NET_CONNECT_TIMEOUT_MS)) return;
    NETSOCKET* s = pendingConnection;
    pendingConnection = nullptr;
    if (state != 1) {
      Network.close(s);
      if (hooks.onConnectionChanged) hooks.onConnectionChanged(0, hooks.connectionUser);
      return;
    }
    connectionSocket = s;
    OscStream_Reset(&streamReader);
    lastSendMs = Clock_Milliseconds();
    // The OSC socket moves to the connection's local port (what it still
    // had to send leaves first).
    sendOscQueue();
    if (oscSocket) Network.close(oscSocket);
    oscSocket = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
    if (oscSocket && !Network.bind(oscSocket, Network.getLocalPort(s))) {
      Error_Set("Couldn't bind to port %d. Please check if port is used by another application or service.",
                Network.getLocalPort(s));
    }
    if (hooks.onConnectionChanged) hooks.onConnectionChanged(1, hooks.connectionUser);
    return;
  }
  if (!connectionSocket) {
    // A look without waiting first: an accept that finds nobody costs the
    // system far more than the look, and it runs every frame.
    if (!listenSocket) return;
    // The tick's look, when receiveOsc made it at this socket.
    const bool looked = listenLooked && listenLooked == listenSocket;
    const int32_t waiting = looked ? listenReadable : Network.wait(listenSocket, 1, 0, -1);
    listenLooked = nullptr;
    if (!waiting) return;
    uint32_t address = 0;
    int32_t port = 0;
    NETSOCKET* s = Network.accept(listenSocket, &address, &port);
    if (!s) return;
    connectionSocket = s;
    peerAddress = address;
    peerPort = port;
    OscStream_Reset(&streamReader);
    lastSendMs = Clock_Milliseconds();
    if (hooks.onConnectionChanged) hooks.onConnectionChanged(1, hooks.connectionUser);
    return;
  }
  uint8_t buffer[16384];
  ReceiveBatch batch(this);
  // Bounded per frame so that a fast peer cannot hold the frame.
  for (int32_t rounds = 0; rounds < 64 && connectionSocket; rounds++) {
    const int32_t n = Network.recv(connectionSocket, buffer, int32_t(sizeof buffer));
    if (n == 0) return;
    if (n < 0) {
      LoseConnection(this);
      return;
    }
    int32_t at = 0;
    while (at < n && connectionSocket) {
      int32_t used = 0;
      const int32_t result = OscStream_Feed(&streamReader, buffer + at, n - at, &used);
      at += used;
      if (result < 0) {
        LoseConnection(this);
        return;
      }
      if (result == 0) break;
      receivePacket(streamReader.record, streamReader.recordLength);
    }
  }
}

void ControllerRuntime::pumpSend() {
  if (!connectionSocket) return;
  if (headerLength == 0 && !sendRecord && queuedCount > 0) {
    uint8_t* next = queuedRecords[0];
    const int32_t total = queuedLengths[0];
    queuedCount--;
    std::memmove(queuedRecords, queuedRecords + 1, sizeof(queuedRecords[0]) * size_t(queuedCount));
    std::memmove(queuedLengths, queuedLengths + 1, sizeof(queuedLengths[0]) * size_t(queuedCount));
    StartRecord(this, next, total);
  }
  if (headerLength == 0) return;
  if (headerSent < headerLength) {
    const int32_t n = Network.send(connectionSocket, sendHeader + headerSent, headerLength - headerSent);
    if (n > 0) headerSent += n;
    if (headerSent < headerLength) return;
  }
  if (payloadSent < payloadLength) {
    int32_t chunk = payloadLength - payloadSent;
    if (chunk > RUNTIME_SEND_CHUNK) chunk = RUNTIME_SEND_CHUNK;
    const int32_t n = Network.send(connectionSocket, payload + payloadSent, chunk);
    if (n > 0) payloadSent += n;
  }
  if (payloadSent >= payloadLength) {
    std::free(sendRecord);
    sendRecord = nullptr;
    payload = nullptr;
    headerLength = headerSent = 0;
    payloadLength = payloadSent = 0;
  }
}

// ---------------------------------------------------------------------------
// Received packets.

void ControllerRuntime::endReceiveBatch() {
  if (receiveBatch > 0) receiveBatch--;
  if (receiveBatch == 0) runReceivedPasses();
}

void ControllerRuntime::runReceivedPasses() {
  if (!receivedPassesDue) return;
  receivedPassesDue = 0;
  if (!initialised) return;
  notifyHostAll();
  recompileAll();
  resolveAliases();
  runLoadScripts();
  showCurrentInterface();
  if (hooks.onProjectReceived) hooks.onProjectReceived(hooks.projectReceivedUser);
}

void ControllerRuntime::receivePacket(const uint8_t* bytes, int32_t size) {
  // A packet of another kind meets the project as the texts before it
  // left it: their passes run first.
  if (!bytes || size < 16 || std::memcmp(bytes, "/qbml\0\0\0", 8) != 0) runReceivedPasses();
  if (!bytes || size < 16) {
    if (hooks.onStreamPacket && bytes) hooks.onStreamPacket(bytes, size);
    return;
  }
  if (std::memcmp(bytes, "/interface\0\0", 12) == 0) {
    if (std::memcmp(bytes + 12, ",b\0\0", 4) != 0) {
      if (hooks.onStreamPacket) hooks.onStreamPacket(bytes, size);
      return;
    }
    if (size < 20) return;
    const uint32_t length = Osc_ReadU32(bytes + 16);
    if (length < 1 || length > 255 || length > uint32_t(size - 20)) return;
    char text[256];
    std::memcpy(text, bytes + 20, length);
    text[length] = 0;
    WINDOW* page = Runtime_FindInterfaceByName(rootWindow, text, nullptr);
    if (page) switchInterface(page);
    return;
  }
  if (std::memcmp(bytes, "/qbml\0\0\0", 8) == 0) {
    // Texts that arrive while an upload's modal loop runs wait for its end.
    if (inUpload) {
      if (heldCount < 8) {
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (copy) {
          std::memcpy(copy, bytes, size_t(size));
          heldPackets[heldCount] = copy;
          heldLengths[heldCount] = size;
          heldCount++;
        }
      }
      return;
    }
    const char* text = "";
    int32_t length = 0;
    char* owned = nullptr;
    if (std::memcmp(bytes + 8, ",b\0\0", 4) == 0) {
      const uint32_t l = Osc_ReadU32(bytes + 12);
      if (l <= uint32_t(size - 16)) {
        owned = static_cast<char*>(std::malloc(size_t(l) + 1));
        if (owned) {
          std::memcpy(owned, bytes + 16, l);
          owned[l] = 0;
          text = owned;
          length = int32_t(l);
        }
      }
    } else if (std::memcmp(bytes + 8, ",s\0\0", 4) == 0) {
      // Up to its NUL, or to the end of the packet at the latest.
      const int32_t l = int32_t(strnlen(reinterpret_cast<const char*>(bytes + 12), size_t(size - 12)));
      owned = static_cast<char*>(std::malloc(size_t(l) + 1));
      if (owned) {
        std::memcpy(owned, bytes + 12, size_t(l));
        owned[l] = 0;
        text = owned;
        length = l;
      }
    }
    if (applyProjectText) applyProjectText(this, text, length);
    std::free(owned);
    if (!initialised) return;
    // The passes see every text of the batch at once; a text on its own
    // gets them now.
    requestReceivedPasses();
    return;
  }
  if (hooks.onStreamPacket) hooks.onStreamPacket(bytes, size);
}

// ---------------------------------------------------------------------------
// Uploads.

int32_t ControllerRuntime::sendOscString(WINDOW* parent, const char* address, const char* text, int32_t length) {
  (void)parent;
  if (!address || Osc_PaddedSize(int32_t(strnlen(address, 256))) > 256 - 12) return UPLOAD_LINK_LOST;
  const bool upload = std::strcmp(address, "/qbml") == 0;
  int32_t total = 0;
  uint8_t* record =
      BuildRecord(address, reinterpret_cast<const uint8_t*>(text ? text : ""), text ? length : 0, upload, &total);
  if (!record) return UPLOAD_LINK_LOST;
  if (!connectionSocket) {
    std::free(record);
    return UPLOAD_LINK_LOST;
  }
  // Inside the tick, or behind another upload: queued for the send pump.
  if (tickDepth > 0 || headerLength != 0 || sendRecord || inUpload) {
    return Enqueue(this, record, total) ? UPLOAD_SENT : UPLOAD_LINK_LOST;
  }
  StartRecord(this, record, total);
  inUpload = 1;
  const int32_t result = RunUploadWindow(this);
  inUpload = 0;
  int32_t outcome = UPLOAD_SENT;
  if (result == 2) {
    // Cancelled: the connection is forgotten; the receive state starts over.
    ForgetSendState(this);
    CloseConnection(this);
    outcome = UPLOAD_CANCELLED;
  } else if (!connectionSocket || headerLength != 0) {
    ForgetSendState(this);
    outcome = UPLOAD_LINK_LOST;
  }
  // Device texts held during the loop are applied now, as one batch.
  {
    ReceiveBatch batch(this);
    for (int32_t k = 0; k < heldCount; k++) {
      receivePacket(heldPackets[k], heldLengths[k]);
      std::free(heldPackets[k]);
      heldPackets[k] = nullptr;
    }
    heldCount = 0;
  }
  return outcome;
}

int32_t ControllerRuntime::uploadXml(const char* text, int32_t length) {
  return sendOscString(hostWindow, "/qbml", text, length);
}

void ControllerRuntime::selectInterface(WINDOW* interfaceWindow, int32_t tell) {
  switchInterface(interfaceWindow);
  if (!tell || !connectionSocket || currentInterface != interfaceWindow || !oscSocket) return;
  uint8_t message[512];
  const int32_t size = Osc_BuildMessage(message, sizeof message, "/interface", "s", interfaceWindow->text.c_str());
  if (size <= 0) return;
  sendOscQueue();
  if (mode == RUNTIME_MODE_DEVICE) {
    Network.sendTo(oscSocket, peerAddress, peerPort, message, size);
  } else {
    Network.sendTo(oscSocket, deviceAddress, RUNTIME_DEVICE_OSC_PORT, message, size);
  }
}

bool ControllerRuntime::sendCurrentInterface() {
  if (!connectionSocket || !Window_IsValid(currentInterface)) return false;
  const char* name = currentInterface->text.c_str();
  sendOscString(hostWindow, "/interface", name, int32_t(std::strlen(name)));
  return true;
}

void ControllerRuntime::sendSynchro(int32_t mode) {
  if (!connectionSocket) return;
  synchronisation = mode;
  char text[64];
  const int32_t n = std::snprintf(text, sizeof text, "<SYNCHRO mode=\"%d\"/>", mode);
  uploadXml(text, n);
}
