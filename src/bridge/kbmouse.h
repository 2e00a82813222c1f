// The keyboard-and-mouse port handler and input synthesis.
//
// Keyboard-mouse ports exist only inside the process. A synthesiser port
// executes the command streams sent to it as pointer and key input on the
// desktop; a plain port keeps what is sent to it in a ring until its reader
// takes it. The daemon makes one synthesiser output port, "Mouse and
// Keyboard"; the controller runtime makes plain ports.
//
// Command stream: big-endian signed 32-bit words, an opcode and its
// arguments:
//   0 x y    pointer to desktop position (x, y)
//   1 x      pointer to x, keeping y
//   2 y      pointer to y, keeping x
//   3 dx dy  pointer moved by (dx, dy)
//   4 s      left button pressed (s != 0) or released
//   5 k s    key k (a platform key code, turned into a virtual key with
//            Key_ToVirtualKey) pressed (s != 0) or released
//   6 k      key k pressed and released
//   7        a 30 ms pause
// A command whose arguments are cut off by the end of the stream is skipped
// by its opcode word alone, an unknown opcode by one word; fewer than 4
// trailing bytes are ignored. Positions saturate and are clamped to the
// screen.
//
// Synthesis runs on a worker thread of each synthesiser port, fed through
// the port's 16 KiB ring: `send` copies the stream and returns at once
// (false when the ring cannot take it whole or no display can be reached),
// so pauses never hold the sender. The worker tracks the keys and the
// button a stream holds down; `closePort` of a synthesiser port (a binding
// ended) empties its queue and releases them, and so does `freePort`.
//
// The handler's lists are guarded by its lock; a port's ring has one writer
// and one reader (a plain port's reader is its owner, a synthesiser's its
// worker) and atomic counters.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/midi_queue.h"
#include "bridge/port_handler.h"
#include "platform/host/input.h"
#include "platform/lists.h"
#include "platform/strings.h"

constexpr int32_t KBMOUSE_RING_SIZE = 16384;
// The pause of opcode 7.
constexpr uint32_t KBMOUSE_PAUSE_MS = 30;

class KbMousePortList;
struct KbMouseWorker;

struct KbMousePort : element<KbMousePortList, KbMousePort> {
  PortCallback callback = nullptr;  // KbMouse_Synthesize for a synthesiser port
  void* callbackData = nullptr;     // always none
  cstring<PORT_NAME_SIZE> name;
  ByteRing ring;
  uint8_t area[KBMOUSE_RING_SIZE];
  KbMouseWorker* worker = nullptr;  // synthesiser ports only
};

class KbMousePortList : public list<KbMousePortList, KbMousePort> {};

// What a command stream holds down, so it can be released.
struct KbMouseHeld {
  uint8_t keys[32] = {};  // one bit per virtual-key code 0..255
  bool button = false;
};

struct OSHANDLE;

class KBMOUSE final : public PORT_HANDLER {
 public:
  // Over an input sink (copied); null: synthesiser ports refuse every send.
  explicit KBMOUSE(const HOSTINPUTSINK* sink);
  // Frees every port still in the four lists.
  ~KBMOUSE();
  KBMOUSE(const KBMOUSE&) = delete;
  KBMOUSE& operator=(const KBMOUSE&) = delete;

  // Plain plus synthesiser ports of the direction.
  bool getPortCount(int32_t direction, int32_t* count) override;
  // Through the plain list, then the synthesiser list.
  const char* getPortName(int32_t direction, int32_t index) override;
  void endEnumeration(int32_t direction) override;
  // The existing port of that name (plain list first); shared by every
  // opener. Null for a null or empty name.
  void* openPort(int32_t direction, const char* name) override;
  // A non-zero flag makes a synthesiser port (with its worker), zero a
  // plain port; callback and user data are unused.
  void* createVirtualPort(int32_t direction, const char* name, PortCallback callback, void* user,
                          int32_t flag) override;
  // Releases what a synthesiser holds, stops its worker, unlinks and frees.
  void freePort(void* port) override;
  // A synthesiser port: empties its queue and releases held keys and the
  // button, returning once that is done. A plain port: nothing.
  void closePort(void* port) override;
  // Synthesiser: queues a copy of the stream. Plain: stores all bytes, or
  // none (false) when held + length would reach 16384.
  bool send(void* port, const uint8_t* bytes, int32_t length, int64_t time) override;
  // Plain ports: takes min(capacity, held) bytes; the time is not written.
  int32_t receive(void* port, uint8_t* buffer, int32_t capacity, int64_t* time) override;
  bool reserved(void* a, void* b) override;

 private:
  KbMousePortList* listOf(int32_t direction, bool synthesiser);
  KbMousePort* findLocked(void* port);
  void destroy(KbMousePort* port);

  HOSTINPUTSINK sink_{};
  bool hasSink_ = false;
  KbMousePortList lists_[4];  // plain 0, plain 1, synthesiser 0, synthesiser 1
  OSHANDLE* lock_ = nullptr;
};

// The process's keyboard-mouse handler over the XTest sink, made at first
// use and alive until the process ends.
KBMOUSE* KbMouse_Handler();

// The callback of synthesiser ports: queues the stream to the port's
// worker (as `send` does).
void KbMouse_Synthesize(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time);

// Executes a command stream on a sink at once (the worker's body). Keys and
// the button it presses or releases are tracked in *held. Stops early when
// *abort becomes true (checked between commands); abort may be null.
void KbMouse_Execute(const HOSTINPUTSINK* sink, KbMouseHeld* held, const uint8_t* bytes,
                     int32_t length, const std::atomic<bool>* abort);

// Releases every key and the button in *held on the sink and clears it.
void KbMouse_ReleaseHeld(const HOSTINPUTSINK* sink, KbMouseHeld* held);
