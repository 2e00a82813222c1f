#include "bridge/kbmouse.h"

#include <new>

#include "bridge/kbmouse_testing.h"
#include "platform/host/thread.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/permanent.h"
#include "platform/saturate.h"

// The worker of a synthesiser port. Streams arrive in the port's ring as
// records {sequence number, length, bytes}; `posted` is the number of the
// last record queued, `completed` of the last one executed or discarded.
struct KbMouseWorker {
  HOSTINPUTSINK sink{};
  bool hasSink = false;
  KbMousePort* port = nullptr;
  OSHANDLE* thread = nullptr;
  OSHANDLE* wake = nullptr;       // auto-reset: a stream or a request waits
  OSHANDLE* progress = nullptr;   // auto-reset: the worker moved on
  OSHANDLE* writeLock = nullptr;  // senders, one at a time
  std::atomic<bool> stop{false};
  std::atomic<bool> abort{false};  // cut the running stream short
  std::atomic<uint32_t> resetsRequested{0};
  std::atomic<uint32_t> resetsDone{0};
  std::atomic<uint32_t> posted{0};
  std::atomic<uint32_t> completed{0};
  KbMouseHeld held;
  uint8_t scratch[KBMOUSE_RING_SIZE];
};

namespace {

constexpr uint32_t kKbMousePortTag = FourCC("KBMP");
constexpr int32_t kRecordHeader = 8;

bool ValidDirection(int32_t direction) { return direction == 0 || direction == 1; }

using Locked = OsMutexLock;

int32_t Word(const uint8_t* p) {
  return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

int32_t ArgumentCount(int32_t opcode) {
  switch (opcode) {
    case 0:
    case 3:
    case 5:
      return 2;
    case 1:
    case 2:
    case 4:
    case 6:
      return 1;
    case 7:
      return 0;
    default:
      return -1;
  }
}

// Clamps a position to the screen (to 0 and above when its size is unknown).
void ClampToScreen(const HOSTINPUTSINK* sink, int32_t* x, int32_t* y) {
  int32_t width = 0, height = 0;
  bool known = sink->screenSize && sink->screenSize(sink->user, &width, &height) && width > 0 && height > 0;
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  if (known) {
    if (*x > width - 1) *x = width - 1;
    if (*y > height - 1) *y = height - 1;
  }
}

void CurrentPointer(const HOSTINPUTSINK* sink, int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  if (sink->pointer) sink->pointer(sink->user, x, y);
}

void MoveTo(const HOSTINPUTSINK* sink, int32_t x, int32_t y) {
  ClampToScreen(sink, &x, &y);
  if (sink->moveTo) sink->moveTo(sink->user, x, y);
}

void Key(const HOSTINPUTSINK* sink, KbMouseHeld* held, int32_t virtualKey, bool pressed) {
  if (sink->key) sink->key(sink->user, virtualKey, pressed ? 1 : 0);
  if (virtualKey < 0 || virtualKey > 255) return;
  uint8_t bit = uint8_t(1u << (virtualKey & 7));
  if (pressed) {
    held->keys[virtualKey >> 3] |= bit;
  } else {
    held->keys[virtualKey >> 3] &= uint8_t(~bit);
  }
}

// Skips every queued record; the worker's side of the ring.
void DiscardQueued(KbMouseWorker* worker) {
  ByteRing* ring = &worker->port->ring;
  while (ByteRing_Held(ring) >= uint32_t(kRecordHeader)) {
    uint32_t header[2];
    ByteRing_Read(ring, header, kRecordHeader);
    ByteRing_Read(ring, nullptr, int32_t(header[1]));
    worker->completed.store(header[0], std::memory_order_release);
  }
}

void Flush(const HOSTINPUTSINK* sink) {
  if (sink->flush) sink->flush(sink->user);
}

uint32_t WorkerMain(void* parameter) {
  KbMouseWorker* worker = static_cast<KbMouseWorker*>(parameter);
  const HOSTINPUTSINK* sink = &worker->sink;
  ByteRing* ring = &worker->port->ring;
  for (;;) {
    Os_WaitForObject(worker->wake);
    uint32_t resets = worker->resetsRequested.load(std::memory_order_acquire);
    bool stopping = worker->stop.load(std::memory_order_acquire);
    if (resets != worker->resetsDone.load(std::memory_order_relaxed) || stopping) {
      DiscardQueued(worker);
      KbMouse_ReleaseHeld(sink, &worker->held);
      Flush(sink);
      worker->abort.store(false, std::memory_order_release);
      worker->resetsDone.store(resets, std::memory_order_release);
      Os_SetEvent(worker->progress);
      if (stopping) break;
    }
    while (ByteRing_Held(ring) >= uint32_t(kRecordHeader) &&
           !worker->abort.load(std::memory_order_acquire)) {
      uint32_t header[2];
      ByteRing_Read(ring, header, kRecordHeader);
      uint32_t length = header[1] <= uint32_t(KBMOUSE_RING_SIZE) ? header[1] : 0;
      ByteRing_Read(ring, worker->scratch, int32_t(length));
      KbMouse_Execute(sink, &worker->held, worker->scratch, int32_t(length), &worker->abort);
      // A record counts as completed once the display has what it did: the
      // last record of a burst is flushed before it is marked.
      if (ByteRing_Held(ring) < uint32_t(kRecordHeader)) Flush(sink);
      worker->completed.store(header[0], std::memory_order_release);
    }
    Flush(sink);
    Os_SetEvent(worker->progress);
  }
  return 0;
}

// Copies a stream into a synthesiser's ring, whole or not at all.
bool QueueStream(KbMousePort* port, const uint8_t* bytes, int32_t length) {
  KbMouseWorker* worker = port->worker;
  if (!worker || !worker->hasSink || length < 0 || (!bytes && length > 0)) return false;
  if (length > KBMOUSE_RING_SIZE - kRecordHeader) return false;
  if (!worker->sink.ready || !worker->sink.ready(worker->sink.user)) return false;
  Os_LockMutex(worker->writeLock);
  uint32_t space = port->ring.capacity - ByteRing_Held(&port->ring);
  bool fits = uint32_t(length + kRecordHeader) <= space;
  if (fits) {
    uint32_t header[2] = {worker->posted.load(std::memory_order_relaxed) + 1, uint32_t(length)};
    ByteRing_Write(&port->ring, header, kRecordHeader);
    ByteRing_Write(&port->ring, bytes, length);
    worker->posted.store(header[0], std::memory_order_release);
  }
  Os_UnlockMutex(worker->writeLock);
  if (fits) Os_SetEvent(worker->wake);
  return fits;
}

// Waits until the worker's counter reaches target (counters wrap).
void WaitFor(KbMouseWorker* worker, const std::atomic<uint32_t>& counter, uint32_t target) {
  while (int32_t(counter.load(std::memory_order_acquire) - target) < 0) {
    Os_WaitForObjectTimeout(worker->progress, 100);
  }
}

void DestroyWorker(KbMouseWorker* worker) {
  if (worker->thread) {
    worker->stop.store(true, std::memory_order_release);
    worker->abort.store(true, std::memory_order_release);
    Os_SetEvent(worker->wake);
    Os_WaitForObject(worker->thread);
    Os_CloseHandle(worker->thread);
  }
  if (worker->wake) Os_CloseHandle(worker->wake);
  if (worker->progress) Os_CloseHandle(worker->progress);
  if (worker->writeLock) Os_CloseHandle(worker->writeLock);
  worker->~KbMouseWorker();
  Mem_FreeUntagged(worker);
}

KbMouseWorker* MakeWorker(KbMousePort* port, const HOSTINPUTSINK* sink, bool hasSink) {
  void* block = Mem_AllocUntagged(int32_t(sizeof(KbMouseWorker)));
  if (!block) return nullptr;
  KbMouseWorker* worker = new (block) KbMouseWorker();
  worker->sink = *sink;
  worker->hasSink = hasSink;
  worker->port = port;
  worker->wake = Os_CreateEvent(0, 0);
  worker->progress = Os_CreateEvent(0, 0);
  worker->writeLock = Os_CreateMutex();
  if (worker->wake && worker->progress && worker->writeLock) {
    worker->thread = Os_CreateThread(WorkerMain, worker);
  }
  if (!worker->thread) {
    DestroyWorker(worker);
    return nullptr;
  }
  return worker;
}

}  // namespace

void KbMouse_ReleaseHeld(const HOSTINPUTSINK* sink, KbMouseHeld* held) {
  if (!sink || !held) return;
  for (int32_t vk = 0; vk < 256; ++vk) {
    if (held->keys[vk >> 3] & (1u << (vk & 7))) Key(sink, held, vk, false);
  }
  if (held->button) {
    if (sink->button) sink->button(sink->user, 0);
    held->button = false;
  }
}

void KbMouse_Execute(const HOSTINPUTSINK* sink, KbMouseHeld* held, const uint8_t* bytes,
                     int32_t length, const std::atomic<bool>* abort) {
  if (!sink || !held || !bytes) return;
  int32_t i = 0;
  while (length - i >= 4) {
    if (abort && abort->load(std::memory_order_relaxed)) return;
    int32_t opcode = Word(bytes + i);
    i += 4;
    int32_t count = ArgumentCount(opcode);
    if (count < 0 || length - i < 4 * count) continue;  // skipped by its opcode word
    int32_t a = count > 0 ? Word(bytes + i) : 0;
    int32_t b = count > 1 ? Word(bytes + i + 4) : 0;
    i += 4 * count;
    int32_t x, y;
    switch (opcode) {
      case 0:
        MoveTo(sink, a, b);
        break;
      case 1:
        CurrentPointer(sink, &x, &y);
        MoveTo(sink, a, y);
        break;
      case 2:
        CurrentPointer(sink, &x, &y);
        MoveTo(sink, x, a);
        break;
      case 3:
        CurrentPointer(sink, &x, &y);
        MoveTo(sink, Math_SaturateInt(int64_t(x) + a), Math_SaturateInt(int64_t(y) + b));
        break;
      case 4:
        if (sink->button) sink->button(sink->user, a != 0);
        held->button = a != 0;
        break;
      case 5:
        Key(sink, held, Key_ToVirtualKey(a), b != 0);
        break;
      case 6:
        Key(sink, held, Key_ToVirtualKey(a), true);
        Key(sink, held, Key_ToVirtualKey(a), false);
        break;
      case 7:
        if (sink->flush) sink->flush(sink->user);
        if (sink->pause) sink->pause(sink->user, KBMOUSE_PAUSE_MS);
        break;
    }
  }
}

void KbMouse_Synthesize(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time) {
  KbMouse_Handler()->send(port, bytes, length, time);
}

KBMOUSE::KBMOUSE(const HOSTINPUTSINK* sink) {
  if (sink) {
    sink_ = *sink;
    hasSink_ = true;
  }
  lock_ = Os_CreateMutex();
}

KBMOUSE::~KBMOUSE() {
  for (KbMousePortList& list : lists_) {
    while (list.first) freePort(list.first);
  }
  if (lock_) Os_CloseHandle(lock_);
  lock_ = nullptr;
}

KbMousePortList* KBMOUSE::listOf(int32_t direction, bool synthesiser) {
  return &lists_[(synthesiser ? 2 : 0) + direction];
}

KbMousePort* KBMOUSE::findLocked(void* port) {
  if (!port || !Mem_IsValid(port, kKbMousePortTag)) return nullptr;
  return static_cast<KbMousePort*>(port);
}

bool KBMOUSE::getPortCount(int32_t direction, int32_t* count) {
  if (!ValidDirection(direction)) return false;
  Locked hold(lock_);
  if (count) *count = listOf(direction, false)->count + listOf(direction, true)->count;
  return true;
}

const char* KBMOUSE::getPortName(int32_t direction, int32_t index) {
  thread_local char text[PORT_NAME_SIZE];
  if (!ValidDirection(direction) || index < 0) return nullptr;
  Locked hold(lock_);
  for (int32_t kind = 0; kind < 2; ++kind) {
    for (KbMousePort* port = listOf(direction, kind == 1)->first; port; port = port->next) {
      if (index-- > 0) continue;
      const char* name = port->name.c_str();
      int32_t i = 0;
      for (; i < PORT_NAME_SIZE - 1 && name[i]; ++i) text[i] = name[i];
      text[i] = 0;
      return text;
    }
  }
  return nullptr;
}

void KBMOUSE::endEnumeration(int32_t direction) {}

void* KBMOUSE::openPort(int32_t direction, const char* name) {
  if (!ValidDirection(direction) || !name || !*name) return nullptr;
  Locked hold(lock_);
  for (int32_t kind = 0; kind < 2; ++kind) {
    for (KbMousePort* port = listOf(direction, kind == 1)->first; port; port = port->next) {
      if (port->name.compareText(name) == 0) return port;
    }
  }
  return nullptr;
}

void* KBMOUSE::createVirtualPort(int32_t direction, const char* name, PortCallback callback, void* user,
                                 int32_t flag) {
  if (!ValidDirection(direction)) {
    Error_Set("Invalid Argument");
    return nullptr;
  }
  void* block = Mem_Alloc(int32_t(sizeof(KbMousePort)), kKbMousePortTag);
  if (!block) {
    Error_Set("Out of memory");
    return nullptr;
  }
  KbMousePort* port = new (block) KbMousePort();
  port->name.set(name);
  ByteRing_Init(&port->ring, port->area, KBMOUSE_RING_SIZE);
  if (flag) {
    port->callback = KbMouse_Synthesize;
    port->worker = MakeWorker(port, &sink_, hasSink_);
    if (!port->worker) {
      port->~KbMousePort();
      Mem_Free(block, kKbMousePortTag);
      Error_Set("Out of memory");
      return nullptr;
    }
  }
  Locked hold(lock_);
  listOf(direction, flag != 0)->append(port);
  return port;
}

void KBMOUSE::destroy(KbMousePort* port) {
  if (port->worker) DestroyWorker(port->worker);
  port->worker = nullptr;
  port->name.clear();
  port->unlink();
  port->~KbMousePort();
  Mem_Free(port, kKbMousePortTag);
}

void KBMOUSE::freePort(void* handle) {
  Locked hold(lock_);
  KbMousePort* port = findLocked(handle);
  if (port) destroy(port);
}

void KBMOUSE::closePort(void* handle) {
  Locked hold(lock_);
  KbMousePort* port = findLocked(handle);
  if (!port || !port->worker) return;
  KbMouseWorker* worker = port->worker;
  // Cut the running stream first, then ask for the reset.
  worker->abort.store(true, std::memory_order_release);
  uint32_t target = worker->resetsRequested.fetch_add(1, std::memory_order_acq_rel) + 1;
  Os_SetEvent(worker->wake);
  WaitFor(worker, worker->resetsDone, target);
}

bool KBMOUSE::send(void* handle, const uint8_t* bytes, int32_t length, int64_t time) {
  if (length < 0 || (!bytes && length > 0)) return false;
  Locked hold(lock_);
  KbMousePort* port = findLocked(handle);
  if (!port) return false;
  if (port->worker) return QueueStream(port, bytes, length);
  if (port->callback) {
    port->callback(port, nullptr, bytes, length, 0);
    return true;
  }
  if (int64_t(ByteRing_Held(&port->ring)) + length >= KBMOUSE_RING_SIZE) return false;
  ByteRing_Write(&port->ring, bytes, length);
  return true;
}

int32_t KBMOUSE::receive(void* handle, uint8_t* buffer, int32_t capacity, int64_t* time) {
  Locked hold(lock_);
  KbMousePort* port = findLocked(handle);
  if (!port || port->callback || !buffer || capacity <= 0) return 0;
  return ByteRing_Read(&port->ring, buffer, capacity);
}

bool KBMOUSE::reserved(void* a, void* b) { return false; }

KBMOUSE* KbMouse_Handler() {
  static PERMANENT<KBMOUSE> handler(Host_XTestInputSink());
  return &*handler;
}

int32_t KbMouse_WaitIdle(void* handle) {
  if (!handle || !Mem_IsValid(handle, kKbMousePortTag)) return 0;
  KbMousePort* port = static_cast<KbMousePort*>(handle);
  KbMouseWorker* worker = port->worker;
  if (!worker) return 0;
  WaitFor(worker, worker->completed, worker->posted.load(std::memory_order_acquire));
  return 1;
}

uint32_t KbMouse_Held(void* handle) {
  if (!handle || !Mem_IsValid(handle, kKbMousePortTag)) return 0;
  return ByteRing_Held(&static_cast<KbMousePort*>(handle)->ring);
}

uint32_t KbMouse_ResetsRequested(void* handle) {
  if (!handle || !Mem_IsValid(handle, kKbMousePortTag)) return 0;
  KbMouseWorker* worker = static_cast<KbMousePort*>(handle)->worker;
  return worker ? worker->resetsRequested.load(std::memory_order_acquire) : 0;
}
