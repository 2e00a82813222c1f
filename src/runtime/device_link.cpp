// The device link's own state: the records to send with their queue and
// the send pump with its keep-alive, the received bytes kept for the next
// frame, and closing the connection. The runtime's use of it (connecting,
// the tick's steps, received packets, uploads) is in runtime_link.cpp.
#include <cstdlib>
#include <cstring>

#include "osc/osc.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "runtime/device_link.h"

namespace {

constexpr int32_t kMaxQueued = 8;

}  // namespace

// ---------------------------------------------------------------------------
// The link's own state.

void DeviceLink_ForgetSend(RuntimeDeviceLink* link) {
  std::free(link->sendRecord);
  link->sendRecord = nullptr;
  link->headerLength = link->headerSent = 0;
  link->payload = nullptr;
  link->payloadLength = link->payloadSent = 0;
  for (int32_t k = 0; k < link->queuedCount; k++) std::free(link->queuedRecords[k]);
  link->queuedCount = 0;
}

// Its first 20 bytes (or less) are the header, the rest the payload.
void DeviceLink_StartRecord(RuntimeDeviceLink* link, uint8_t* record, int32_t total) {
  link->sendRecord = record;
  const int32_t header = total < 20 ? total : 20;
  std::memcpy(link->sendHeader, record, size_t(header));
  link->headerLength = header;
  link->headerSent = 0;
  link->payload = record + header;
  link->payloadLength = total - header;
  link->payloadSent = 0;
  link->lastSendMs = Clock_Milliseconds();
}

bool DeviceLink_Enqueue(RuntimeDeviceLink* link, uint8_t* record, int32_t total) {
  if (!record) return false;
  if (link->headerLength == 0 && !link->sendRecord) {
    DeviceLink_StartRecord(link, record, total);
    return true;
  }
  if (link->queuedCount >= kMaxQueued) {
    std::free(record);
    return false;
  }
  link->queuedRecords[link->queuedCount] = record;
  link->queuedLengths[link->queuedCount] = total;
  link->queuedCount++;
  return true;
}

void DeviceLink_CloseConnection(RuntimeDeviceLink* link) {
  // Unsent bytes are dropped: closing must not wait for a peer.
  if (link->connectionSocket) Network.abort(link->connectionSocket);
  link->connectionSocket = nullptr;
  OscStream_Reset(&link->streamReader);
  link->recordWaiting = 0;
  link->unreadAt = link->unreadLength = 0;
}

void DeviceLink_FreeState(RuntimeDeviceLink* link) {
  if (link->pendingConnection) Network.close(link->pendingConnection);
  link->pendingConnection = nullptr;
  DeviceLink_ForgetSend(link);
  DeviceLink_FreeHeld(link);
  OscStream_Free(&link->streamReader);
  link->recordWaiting = 0;
  std::free(link->unread);
  link->unread = nullptr;
  link->unreadAt = link->unreadLength = 0;
}

void DeviceLink_CloseSockets(RuntimeDeviceLink* link) {
  if (NETSOCKET* s = link->connectionSocket) {
    link->connectionSocket = nullptr;
    Network.close(s);
  }
  if (NETSOCKET* s = link->listenSocket) {
    link->listenSocket = nullptr;
    Network.close(s);
  }
}

void DeviceLink_KeepAlive(RuntimeDeviceLink* link, uint32_t keepAliveMs) {
  if (!link->connectionSocket || link->headerLength != 0 || link->sendRecord) return;
  if (Clock_Milliseconds() - link->lastSendMs <= keepAliveMs) return;
  uint8_t* record = static_cast<uint8_t*>(std::calloc(1, 4));
  if (record) DeviceLink_StartRecord(link, record, 4);
}

void DeviceLink_PumpSend(RuntimeDeviceLink* link, int32_t chunkLimit) {
  if (!link->connectionSocket) return;
  if (link->headerLength == 0 && !link->sendRecord && link->queuedCount > 0) {
    uint8_t* next = link->queuedRecords[0];
    const int32_t total = link->queuedLengths[0];
    link->queuedCount--;
    std::memmove(link->queuedRecords, link->queuedRecords + 1, sizeof(link->queuedRecords[0]) * size_t(link->queuedCount));
    std::memmove(link->queuedLengths, link->queuedLengths + 1, sizeof(link->queuedLengths[0]) * size_t(link->queuedCount));
    DeviceLink_StartRecord(link, next, total);
  }
  if (link->headerLength == 0) return;
  if (link->headerSent < link->headerLength) {
    const int32_t n =
        Network.send(link->connectionSocket, link->sendHeader + link->headerSent, link->headerLength - link->headerSent);
    if (n > 0) link->headerSent += n;
    if (link->headerSent < link->headerLength) return;
  }
  if (link->payloadSent < link->payloadLength) {
    int32_t chunk = link->payloadLength - link->payloadSent;
    if (chunk > chunkLimit) chunk = chunkLimit;
    const int32_t n = Network.send(link->connectionSocket, link->payload + link->payloadSent, chunk);
    if (n > 0) link->payloadSent += n;
  }
  if (link->payloadSent >= link->payloadLength) {
    std::free(link->sendRecord);
    link->sendRecord = nullptr;
    link->payload = nullptr;
    link->headerLength = link->headerSent = 0;
    link->payloadLength = link->payloadSent = 0;
  }
}

uint8_t* DeviceLink_BuildRecord(const char* address, const uint8_t* bytes, int32_t length, bool terminated,
                                int32_t* total) {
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

bool DeviceLink_KeepUnread(RuntimeDeviceLink* link, const uint8_t* bytes, int32_t n) {
  link->unreadAt = link->unreadLength = 0;
  if (n <= 0) return true;
  if (!link->unread) link->unread = static_cast<uint8_t*>(std::malloc(DEVICE_LINK_RECEIVE_BUFFER));
  if (!link->unread || n > DEVICE_LINK_RECEIVE_BUFFER) return false;
  std::memcpy(link->unread, bytes, size_t(n));
  link->unreadLength = n;
  return true;
}

void DeviceLink_FreeHeld(RuntimeDeviceLink* link) {
  for (DeviceLinkHeldText& held : link->heldTexts) std::free(held.bytes);
  link->heldTexts.clear();
  link->heldBytes = 0;
}

bool DeviceLink_Hold(RuntimeDeviceLink* link, const uint8_t* bytes, int32_t size) {
  if (size < 0) return false;
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size_t(size) + 1));
  if (!copy) return false;
  std::memcpy(copy, bytes, size_t(size));
  link->heldTexts.push_back({copy, size});
  link->heldBytes += size;
  return true;
}
