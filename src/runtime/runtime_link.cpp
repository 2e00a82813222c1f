// The runtime over its device link: connecting, the tick's steps of the
// link, the received packets (page changes, project texts) and uploads of
// project texts with their window. The link's own state is in
// device_link.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/button.h"
#include "osc/osc.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "platform/memory.h"
#include "runtime/device_link.h"
#include "runtime/runtime.h"

namespace {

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

// Whether a received packet other than a project text reaches something
// that sees the project: a page change, or the host's packet hook.
bool SeenByHost(const ControllerRuntime* r, const uint8_t* bytes, int32_t size) {
  if (!bytes) return false;
  if (size >= 16 && std::memcmp(bytes, "/qbml\0\0\0", 8) == 0) return false;
  if (r->hooks.onStreamPacket) return true;
  return size >= 16 && std::memcmp(bytes, "/interface\0\0,b\0\0", 16) == 0;
}

void LoseConnection(ControllerRuntime* r, const char* reason);

// A received project text refused whole: counted, and the first one's
// reason kept for the host to tell.
void RefuseText(ControllerRuntime* r, const char* reason) {
  RuntimeDeviceLink& link = r->link;
  if (link.refusedTexts++ == 0) link.refusal.set(reason);
}

// Feeds received bytes to the stream reader and hands over each whole
// record. 1 when all were taken, 0 when the reading stops before a record
// that must wait (for the passes due, for the next frame once this one's
// work is spent, or for the applier to take it; it stays in the reader and
// *used tells the bytes taken), -1 when the connection was lost.
int32_t FeedRecords(ControllerRuntime* r, const uint8_t* bytes, int32_t n, int32_t* used) {
  RuntimeDeviceLink& link = r->link;
  int32_t at = 0;
  while (at < n && link.connectionSocket) {
    int32_t taken = 0;
    const int32_t result = OscStream_Feed(&link.streamReader, bytes + at, n - at, &taken);
    at += taken;
    if (result < 0) {
      char reason[256];
      const uint32_t announced = Osc_ReadU32(link.streamReader.header);
      if (link.streamReader.headerFill == 4 && announced > uint32_t(OSC_STREAM_RECORD_MAX)) {
        std::snprintf(reason, sizeof reason,
                      "The device sent a record of %u bytes; a record may hold at most %d bytes. The connection to "
                      "the device was closed.",
                      announced,
                      OSC_STREAM_RECORD_MAX);
      } else {
        std::snprintf(reason, sizeof reason,
                      "There was not enough memory for a record of %u bytes from the device. The connection to the "
                      "device was closed.",
                      announced);
      }
      LoseConnection(r, reason);
      return -1;
    }
    if (result == 0) break;
    const uint8_t* record = link.streamReader.record;
    const int32_t length = link.streamReader.recordLength;
    if ((link.receivedPassesDue && SeenByHost(r, record, length)) || link.frameWork >= RUNTIME_FRAME_RECEIVE_WORK ||
        !r->receivePacket(record, length)) {
      link.recordWaiting = 1;
      *used = at;
      return 0;
    }
  }
  *used = at;
  return 1;
}

void LoseConnection(ControllerRuntime* r, const char* reason) {
  // The texts that came before the loss are followed by their passes
  // before the host hears of it.
  r->runReceivedPasses();
  r->disconnect();
  r->link.lossReason.set(reason ? reason : "");
  if (r->hooks.onConnectionChanged) r->hooks.onConnectionChanged(0, r->hooks.connectionUser);
}

// Offers the texts held during an upload again, in order, until the
// applier must wait; true when none is left.
bool ReplayHeld(ControllerRuntime* r) {
  RuntimeDeviceLink& link = r->link;
  // A text applied here may start an upload whose end comes back here: the
  // outer replay goes on with what that upload held.
  if (link.replayingHeld) return false;
  link.replayingHeld = 1;
  size_t taken = 0;
  while (taken < link.heldTexts.size() && !link.inUpload && link.frameWork < RUNTIME_FRAME_RECEIVE_WORK) {
    const DeviceLinkHeldText held = link.heldTexts[taken];
    if (!r->receivePacket(held.bytes, held.size)) break;
    std::free(held.bytes);
    link.heldBytes -= held.size;
    ++taken;
  }
  link.heldTexts.erase(link.heldTexts.begin(), link.heldTexts.begin() + long(taken));
  link.replayingHeld = 0;
  return link.heldTexts.empty();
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
  r->link.uploadStartMs = r->link.uploadProgressMs = Clock_Milliseconds();
  r->link.uploadTicksSeen = r->tickCount;
  const int32_t result = Window_RunModal(frame, 0, Upload_FrameHook, r);
  if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Connecting.

bool ControllerRuntime::connect(uint32_t address, int32_t port, int32_t kind, const char* deviceName) {
  DeviceLink_CloseConnection(&link);
  if (link.pendingConnection) Network.close(link.pendingConnection);
  link.pendingConnection = nullptr;
  DeviceLink_ForgetSend(&link);
  DeviceLink_FreeHeld(&link);
  link.lossReason.clear();
  osc.synchronisation = 0;
  link.deviceAddress = address;
  link.devicePort = port;
  link.connectMs = Clock_Milliseconds();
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
  link.pendingConnection = s;
  return true;
}

bool ControllerRuntime::disconnect() {
  DeviceLink_CloseConnection(&link);
  if (link.pendingConnection) Network.close(link.pendingConnection);
  link.pendingConnection = nullptr;
  DeviceLink_ForgetSend(&link);
  OscStream_Free(&link.streamReader);
  if (mode == RUNTIME_MODE_EDITOR) Clock_SetSeconds(timeValue.toFloat());
  osc.synchronisation = 0;
  if (osc.socket) Network.close(osc.socket);
  osc.socket = nullptr;
  return openOscSocket();
}

// ---------------------------------------------------------------------------
// The tick's steps.

void ControllerRuntime::keepAlive() { DeviceLink_KeepAlive(&link, RUNTIME_KEEPALIVE_MS); }

void ControllerRuntime::pollTcp() {
  link.frameWork = 0;
  if (link.pendingConnection) {
    const int32_t state = Network.connectPoll(link.pendingConnection);
    if (state == 0 && Clock_Milliseconds() - link.connectMs <= uint32_t(NET_CONNECT_TIMEOUT_MS)) return;
    NETSOCKET* s = link.pendingConnection;
    link.pendingConnection = nullptr;
    if (state != 1) {
      Network.close(s);
      if (hooks.onConnectionChanged) hooks.onConnectionChanged(0, hooks.connectionUser);
      return;
    }
    link.connectionSocket = s;
    OscStream_Reset(&link.streamReader);
    link.lastSendMs = Clock_Milliseconds();
    // The OSC socket moves to the connection's local port (what it still
    // had to send leaves first).
    sendOscQueue();
    if (osc.socket) Network.close(osc.socket);
    osc.socket = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
    if (osc.socket && !Network.bind(osc.socket, Network.getLocalPort(s))) {
      Error_Set("Couldn't bind to port %d. Please check if port is used by another application or service.",
                Network.getLocalPort(s));
    }
    if (hooks.onConnectionChanged) hooks.onConnectionChanged(1, hooks.connectionUser);
    return;
  }
  if (!link.connectionSocket) {
    // A look without waiting first: an accept that finds nobody costs the
    // system far more than the look, and it runs every frame.
    if (!link.listenSocket) return;
    // The tick's look, when receiveOsc made it at this socket.
    const bool looked = link.listenLooked && link.listenLooked == link.listenSocket;
    const int32_t waiting = looked ? link.listenReadable : Network.wait(link.listenSocket, 1, 0, -1);
    link.listenLooked = nullptr;
    if (!waiting) return;
    uint32_t address = 0;
    int32_t port = 0;
    NETSOCKET* s = Network.accept(link.listenSocket, &address, &port);
    if (!s) return;
    link.connectionSocket = s;
    link.peerAddress = address;
    link.peerPort = port;
    OscStream_Reset(&link.streamReader);
    link.lastSendMs = Clock_Milliseconds();
    if (hooks.onConnectionChanged) hooks.onConnectionChanged(1, hooks.connectionUser);
    return;
  }
  // A project text applied in parts: what came behind it waits in the
  // socket and the link's buffers until it is whole.
  if (projectHeld > 0) return;
  uint8_t buffer[DEVICE_LINK_RECEIVE_BUFFER];
  ReceiveBatch batch(this);
  // Texts held by an upload that the applier could not take yet lead, then
  // the record the last frame stopped before, then the bytes that came
  // behind it.
  if (!link.inUpload && !ReplayHeld(this)) return;
  if (!link.connectionSocket) return;
  if (link.recordWaiting) {
    if (!receivePacket(link.streamReader.record, link.streamReader.recordLength)) return;
    link.recordWaiting = 0;
    if (!link.connectionSocket) return;
  }
  if (link.unreadAt < link.unreadLength) {
    int32_t used = 0;
    const int32_t fed = FeedRecords(this, link.unread + link.unreadAt, link.unreadLength - link.unreadAt, &used);
    if (fed < 0 || !link.connectionSocket) return;
    link.unreadAt += used;
    if (fed == 0) return;
  }
  link.unreadAt = link.unreadLength = 0;
  // Bounded per frame so that a fast peer cannot hold the frame.
  for (int32_t rounds = 0; rounds < 64 && link.connectionSocket; rounds++) {
    const int32_t n = Network.recv(link.connectionSocket, buffer, int32_t(sizeof buffer));
    if (n == 0) return;
    if (n < 0) {
      // The device closed or reset the connection (a failed receive has no
      // other cause on a connected stream).
      LoseConnection(this, "The device closed the connection.");
      return;
    }
    int32_t used = 0;
    const int32_t fed = FeedRecords(this, buffer, n, &used);
    if (fed < 0) return;
    if (fed == 0) {
      if (!DeviceLink_KeepUnread(&link, buffer + used, n - used)) {
        LoseConnection(this,
                       "There was not enough memory for what the device sent. The connection to the device was closed.");
      }
      return;
    }
  }
}

void ControllerRuntime::pumpSend() { DeviceLink_PumpSend(&link, RUNTIME_SEND_CHUNK); }

// ---------------------------------------------------------------------------
// Received packets.

void ControllerRuntime::endReceiveBatch() {
  if (link.receiveBatch > 0) link.receiveBatch--;
  if (link.receiveBatch == 0) runReceivedPasses();
}

void ControllerRuntime::runReceivedPasses() {
  if (!link.receivedPassesDue) return;
  link.receivedPassesDue = 0;
  if (!initialised) return;
  notifyHostAll();
  recompileAll();
  resolveAliases();
  runLoadScripts();
  showCurrentInterface();
  if (hooks.onProjectReceived) hooks.onProjectReceived(hooks.projectReceivedUser);
}

bool ControllerRuntime::receivePacket(const uint8_t* bytes, int32_t size) {
  // A packet of another kind that something sees meets the project as the
  // texts before it left it: their passes run first (the stream's reading
  // stops before such a packet, so there they have run already).
  if (SeenByHost(this, bytes, size)) runReceivedPasses();
  countReceiveWork(1, 0);
  if (!bytes || size < 16) {
    if (hooks.onStreamPacket && bytes) hooks.onStreamPacket(bytes, size);
    return true;
  }
  if (std::memcmp(bytes, "/interface\0\0", 12) == 0) {
    if (std::memcmp(bytes + 12, ",b\0\0", 4) != 0) {
      if (hooks.onStreamPacket) hooks.onStreamPacket(bytes, size);
      return true;
    }
    if (size < 20) return true;
    const uint32_t length = Osc_ReadU32(bytes + 16);
    if (length < 1 || length > 255 || length > uint32_t(size - 20)) return true;
    char text[256];
    std::memcpy(text, bytes + 20, length);
    text[length] = 0;
    WINDOW* page = Runtime_FindInterfaceByName(rootWindow, text, nullptr);
    if (page) switchInterface(page);
    return true;
  }
  if (std::memcmp(bytes, "/qbml\0\0\0", 8) == 0) {
    // Texts that arrive while an upload's modal loop runs wait for its end
    // (and behind those held before them); past the held bytes' bound the
    // link reads no further until they went.
    if (link.inUpload || (!link.heldTexts.empty() && !link.replayingHeld)) {
      if (link.heldBytes + size > RUNTIME_HELD_TEXT_BYTES && !link.heldTexts.empty()) return false;
      return DeviceLink_Hold(&link, bytes, size);
    }
    // The text (",b" or ",s"), copied with its NUL; any other type tag
    // gives the empty text. A text that runs past its packet, or that there
    // is no memory for, is refused whole: applying it as the empty text
    // would pass for a project that holds nothing.
    const char* text = "";
    int32_t length = 0;
    const uint8_t* from = nullptr;
    if (std::memcmp(bytes + 8, ",b\0\0", 4) == 0) {
      const uint32_t l = Osc_ReadU32(bytes + 12);
      if (l > uint32_t(size - 16)) {
        char reason[256];
        std::snprintf(reason, sizeof reason,
                      "The device sent a project text of %u bytes in a packet of %d bytes; the text was not applied.", l,
                      size);
        RefuseText(this, reason);
        return true;
      }
      from = bytes + 16;
      length = int32_t(l);
    } else if (std::memcmp(bytes + 8, ",s\0\0", 4) == 0) {
      // Up to its NUL, or to the end of the packet at the latest.
      from = bytes + 12;
      length = int32_t(strnlen(reinterpret_cast<const char*>(from), size_t(size - 12)));
    }
    char* owned = nullptr;
    if (from) {
      owned = static_cast<char*>(Mem_AllocUntagged(length + 1));
      if (!owned) {
        char reason[256];
        std::snprintf(reason, sizeof reason,
                      "There was not enough memory for a project text of %d bytes from the device; the text was not "
                      "applied.",
                      length);
        RefuseText(this, reason);
        return true;
      }
      std::memcpy(owned, from, size_t(length));
      owned[length] = 0;
      text = owned;
    }
    const uint32_t changes = Project_State(this)->changes;
    const int32_t outcome = applyProjectText ? applyProjectText(this, text, length) : RUNTIME_TEXT_APPLIED;
    if (owned) Mem_FreeUntagged(owned);
    if (outcome == RUNTIME_TEXT_WAIT) return false;
    // What the text applied counts against the frame's work.
    countReceiveWork(0, Project_State(this)->changes - changes);
    // A text held by the applier gets its passes when it is applied.
    if (!initialised || outcome == RUNTIME_TEXT_HELD) return true;
    // The passes see every text of the batch at once; a text on its own
    // gets them now.
    requestReceivedPasses();
    return true;
  }
  if (hooks.onStreamPacket) hooks.onStreamPacket(bytes, size);
  return true;
}

// ---------------------------------------------------------------------------
// Uploads.

int32_t ControllerRuntime::sendOscString(WINDOW* parent, const char* address, const char* text, int32_t length) {
  (void)parent;
  if (!address || Osc_PaddedSize(int32_t(strnlen(address, 256))) > 256 - 12) return UPLOAD_LINK_LOST;
  const bool upload = std::strcmp(address, "/qbml") == 0;
  int32_t total = 0;
  uint8_t* record =
      DeviceLink_BuildRecord(address, reinterpret_cast<const uint8_t*>(text ? text : ""), text ? length : 0, upload, &total);
  if (!record) return UPLOAD_LINK_LOST;
  if (!link.connectionSocket) {
    std::free(record);
    return UPLOAD_LINK_LOST;
  }
  // Inside the tick, or behind another upload: queued for the send pump.
  if (tickDepth > 0 || link.headerLength != 0 || link.sendRecord || link.inUpload) {
    return DeviceLink_Enqueue(&link, record, total) ? UPLOAD_SENT : UPLOAD_LINK_LOST;
  }
  DeviceLink_StartRecord(&link, record, total);
  link.inUpload = 1;
  const int32_t result = RunUploadWindow(this);
  link.inUpload = 0;
  int32_t outcome = UPLOAD_SENT;
  if (result == 2) {
    // Cancelled: the connection is forgotten; the receive state starts over.
    DeviceLink_ForgetSend(&link);
    DeviceLink_CloseConnection(&link);
    outcome = UPLOAD_CANCELLED;
  } else if (!link.connectionSocket || link.headerLength != 0) {
    DeviceLink_ForgetSend(&link);
    outcome = UPLOAD_LINK_LOST;
  }
  // Device texts held during the loop are applied now, as one batch; what
  // the applier cannot take yet is offered again by the next frames.
  {
    ReceiveBatch batch(this);
    ReplayHeld(this);
  }
  return outcome;
}

int32_t ControllerRuntime::uploadXml(const char* text, int32_t length) {
  return sendOscString(hostWindow, "/qbml", text, length);
}

void ControllerRuntime::selectInterface(WINDOW* interfaceWindow, int32_t tell) {
  switchInterface(interfaceWindow);
  if (!tell || !link.connectionSocket || currentInterface != interfaceWindow || !osc.socket) return;
  uint8_t message[512];
  const int32_t size = Osc_BuildMessage(message, sizeof message, "/interface", "s", interfaceWindow->text.c_str());
  if (size <= 0) return;
  sendOscQueue();
  if (mode == RUNTIME_MODE_DEVICE) {
    Network.sendTo(osc.socket, link.peerAddress, link.peerPort, message, size);
  } else {
    Network.sendTo(osc.socket, link.deviceAddress, RUNTIME_DEVICE_OSC_PORT, message, size);
  }
}

bool ControllerRuntime::sendCurrentInterface() {
  if (!link.connectionSocket || !Window_IsValid(currentInterface)) return false;
  const char* name = currentInterface->text.c_str();
  sendOscString(hostWindow, "/interface", name, int32_t(std::strlen(name)));
  return true;
}

void ControllerRuntime::sendSynchro(int32_t mode) {
  if (!link.connectionSocket) return;
  osc.synchronisation = mode;
  char text[64];
  const int32_t n = std::snprintf(text, sizeof text, "<SYNCHRO mode=\"%d\"/>", mode);
  uploadXml(text, n);
}
