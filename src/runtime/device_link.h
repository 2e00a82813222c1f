// The device link: one stream connection (port 8002) carrying
// length-prefixed OSC packets both ways. The editor connects to a device;
// a device listens for the editor. Records to send (uploads, keep-alives,
// page names) go out one at a time, a header first and then the payload in
// chunks, so a large upload never holds a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "osc/osc.h"
#include "platform/host/net.h"
#include "platform/strings.h"

// A device text held while an upload's window runs: the packet (owned) and
// its size.
struct DeviceLinkHeldText {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
};

struct RuntimeDeviceLink {
  NETSOCKET* connectionSocket = nullptr;
  NETSOCKET* listenSocket = nullptr;
  // The tick's look at the listening socket, made in one call with the
  // OSC socket's (receiveOsc): the socket looked at (null: none) and
  // whether it had a connection waiting. pollTcp takes it once.
  NETSOCKET* listenLooked = nullptr;
  int32_t listenReadable = 0;
  uint32_t peerAddress = 0;
  int32_t peerPort = 0;
  uint8_t sendHeader[256] = {};
  int32_t headerLength = 0;      // non-zero while an upload or keep-alive is queued
  int32_t headerSent = 0;
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  int32_t payloadSent = 0;
  uint32_t lastSendMs = 0;
  // The upload window's clock: when the upload began and when its progress
  // bar was last set (milliseconds). The upload sets uploadStartMs before
  // its modal loop.
  uint32_t uploadStartMs = 0;
  uint32_t uploadProgressMs = 0;
  // The tick count the upload window's frame hook saw after its last call:
  // when another frame hook (the editor's) ticked in between, the upload's
  // hook does not tick again in the same frame.
  uint32_t uploadTicksSeen = 0;
  // The device the editor connects to, and the connection under way.
  uint32_t deviceAddress = 0;
  int32_t devicePort = 0;
  uint32_t connectMs = 0;
  NETSOCKET* pendingConnection = nullptr;
  OscStreamReader streamReader;
  // The record being sent (length word, packet, zero padding; owned) and
  // the records queued behind it.
  uint8_t* sendRecord = nullptr;
  uint8_t* queuedRecords[8] = {};
  int32_t queuedLengths[8] = {};
  int32_t queuedCount = 0;
  // Device texts that arrived while an upload's modal loop ran, in the
  // order they came, and their bytes. None is dropped: once they hold
  // RUNTIME_HELD_TEXT_BYTES the link reads no further text until they were
  // applied.
  std::vector<DeviceLinkHeldText> heldTexts;
  int64_t heldBytes = 0;
  int32_t replayingHeld = 0;  // while they are offered to the applier again
  int32_t inUpload = 0;
  // The work the received records cost this frame (RUNTIME_FRAME_RECEIVE_WORK).
  int32_t frameWork = 0;
  // Why the connection was lost, as the user reads it: the device closed
  // it, or the runtime closed it itself (a record it refused, no memory for
  // what arrived); empty when the user disconnected or cancelled. A new
  // connection clears it.
  cstring<256> lossReason;
  // Project texts refused whole (one that runs past its packet, or that
  // there was no memory for) since the host last told of them, and the
  // first one's reason; the host clears both.
  int32_t refusedTexts = 0;
  cstring<256> refusal;
  // Received project texts are applied one by one, and the project passes
  // that follow them run once for the lot: inside a batch (the records of
  // one frame) a "/qbml" text only marks them due; the batch's end runs
  // them. A packet of another kind that something will see (a page change,
  // or any packet while onStreamPacket is installed) must meet the project
  // as the texts before it left it: when passes are due, the frame's
  // reading stops before it, the batch's end runs them, and the packet
  // leads the next frame. So a frame runs the passes once, whatever kinds
  // of records it read.
  int32_t receiveBatch = 0;
  int32_t receivedPassesDue = 0;
  // The stream reader holds a whole record not yet handed over.
  int32_t recordWaiting = 0;
  // Received bytes not yet fed to the stream reader (owned, read from
  // unreadAt up to unreadLength).
  uint8_t* unread = nullptr;
  int32_t unreadAt = 0;
  int32_t unreadLength = 0;
};

// Frees the link's buffers (the record being sent, the queue, the held
// texts, the stream reader's record) and closes a connection under way.
void DeviceLink_FreeState(RuntimeDeviceLink* link);
// Drops the record being sent and the queue.
void DeviceLink_ForgetSend(RuntimeDeviceLink* link);
// Closes the connection without waiting for unsent bytes; what was
// received and not yet handed over is dropped.
void DeviceLink_CloseConnection(RuntimeDeviceLink* link);
// Closes the connection and the listening socket.
void DeviceLink_CloseSockets(RuntimeDeviceLink* link);
// Queues an empty record when nothing was sent for RUNTIME_KEEPALIVE_MS.
void DeviceLink_KeepAlive(RuntimeDeviceLink* link, uint32_t keepAliveMs);
// Sends what the socket takes of the record under way (the payload in
// chunks of at most chunk bytes), starting the next queued one first.
void DeviceLink_PumpSend(RuntimeDeviceLink* link, int32_t chunk);
// Makes record (total bytes, owned) the one being sent, or queues it behind
// the one under way; false when the queue is full (the record is freed).
bool DeviceLink_Enqueue(RuntimeDeviceLink* link, uint8_t* record, int32_t total);
// Makes record the one being sent now.
void DeviceLink_StartRecord(RuntimeDeviceLink* link, uint8_t* record, int32_t total);
// Frees the device texts held while an upload's modal loop ran.
void DeviceLink_FreeHeld(RuntimeDeviceLink* link);
// Holds a copy of a device text; false when there is no memory for it.
bool DeviceLink_Hold(RuntimeDeviceLink* link, const uint8_t* bytes, int32_t size);

// The most bytes read from the connection in one go.
constexpr int32_t DEVICE_LINK_RECEIVE_BUFFER = 16384;

// A whole record: length word, then the address, ",b", the length L and
// the bytes, padded with zeros (at least one NUL after the bytes when
// terminated is set); *total its size. Null when it would be too long or
// there is no memory (owned by the caller, freed with std::free).
uint8_t* DeviceLink_BuildRecord(const char* address, const uint8_t* bytes, int32_t length, bool terminated,
                                int32_t* total);
// Keeps the bytes behind a waiting record for the next frame; false when
// there is no memory for them (the stream cannot go on without them).
bool DeviceLink_KeepUnread(RuntimeDeviceLink* link, const uint8_t* bytes, int32_t n);
