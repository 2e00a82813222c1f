#include "bridge/midi_ports.h"

#include <new>

#include "bridge/daemon_testing.h"
#include "bridge/midi_tables.h"
#include "platform/host/clock.h"
#include "platform/host/thread.h"
#include "platform/memory.h"
#include "platform/permanent.h"

namespace {

constexpr uint32_t kMidiPortTag = FourCC("MIDP");

bool ValidDirection(int32_t direction) { return direction == 0 || direction == 1; }

using Locked = OsMutexLock;

}  // namespace

MIDI::MIDI(const HOSTMIDIDRIVER* driver) {
  if (driver) {
    driver_ = *driver;
    hasDriver_ = true;
  }
  lock_ = Os_CreateMutex();
}

MIDI::~MIDI() {
  for (MidiPortList& list : virtuals_) {
    while (list.first) closePort(list.first);
  }
  if (lock_) Os_CloseHandle(lock_);
  lock_ = nullptr;
}

const MidiPortList* Midi_VirtualPorts(const MIDI* midi, int32_t direction) {
  return ValidDirection(direction) ? &midi->virtuals_[direction] : nullptr;
}

MidiPort* MIDI::makePort(const char* name) {
  void* block = Mem_Alloc(int32_t(sizeof(MidiPort)), kMidiPortTag);
  if (!block) {
    Error_Set("Out of memory");
    return nullptr;
  }
  MidiPort* port = new (block) MidiPort();
  if (!MidiQueue_Init(&port->queue)) {
    port->~MidiPort();
    Mem_Free(block, kMidiPortTag);
    return nullptr;
  }
  port->name.set(name);
  return port;
}

void MIDI::destroyPort(MidiPort* port) {
  MidiQueue_Release(&port->queue);
  port->name.clear();
  port->unlink();
  port->~MidiPort();
  Mem_Free(port, kMidiPortTag);
}

int32_t MIDI::deviceCount(int32_t direction) {
  if (!hasDriver_ || !driver_.count) return 0;
  int32_t n = driver_.count(driver_.user, direction);
  return n > 0 ? n : 0;
}

bool MIDI::getPortCount(int32_t direction, int32_t* count) {
  if (!ValidDirection(direction)) return false;
  Locked hold(lock_);
  int32_t n = deviceCount(direction) + virtuals_[direction].count;
  if (count) *count = n;
  return true;
}

const char* MIDI::getPortName(int32_t direction, int32_t index) {
  // One buffer per thread: the bridge's threads enumerate at the same time.
  thread_local char text[PORT_NAME_SIZE];
  if (!ValidDirection(direction) || index < 0) return nullptr;
  Locked hold(lock_);
  int32_t devices = deviceCount(direction);
  if (index < devices) {
    text[0] = 0;
    if (!driver_.name || !driver_.name(driver_.user, direction, index, text, PORT_NAME_SIZE)) {
      return nullptr;
    }
    text[PORT_NAME_SIZE - 1] = 0;
    return text;
  }
  int32_t at = index - devices;
  for (MidiPort* port = virtuals_[direction].first; port; port = port->next, --at) {
    if (at == 0) {
      const char* name = port->name.c_str();
      int32_t i = 0;
      for (; i < PORT_NAME_SIZE - 1 && name[i]; ++i) text[i] = name[i];
      text[i] = 0;
      return text;
    }
  }
  return nullptr;
}

void MIDI::endEnumeration(int32_t direction) {}

void* MIDI::openPort(int32_t direction, const char* name) {
  if (!ValidDirection(direction) || !name) return nullptr;
  Locked hold(lock_);
  MidiPort* port = makePort(name);
  if (!port) return nullptr;
  int32_t devices = deviceCount(direction);
  char deviceName[PORT_NAME_SIZE];
  for (int32_t i = 0; i < devices; ++i) {
    deviceName[0] = 0;
    if (!driver_.name || !driver_.name(driver_.user, direction, i, deviceName, PORT_NAME_SIZE)) {
      continue;
    }
    deviceName[PORT_NAME_SIZE - 1] = 0;
    if (port->name.compareText(deviceName) != 0) continue;
    if (direction == 0) {
      port->inputHandle =
          driver_.openInput ? driver_.openInput(driver_.user, i, Midi_InputCallback, port) : nullptr;
      if (!port->inputHandle) {
        closePort(port);
        return nullptr;
      }
      port->startTime = Clock_CounterMicroseconds();
      if (!driver_.start || !driver_.start(driver_.user, port->inputHandle)) {
        closePort(port);
        return nullptr;
      }
      return port;
    }
    port->outputHandle = driver_.openOutput ? driver_.openOutput(driver_.user, i) : nullptr;
    if (!port->outputHandle) {
      closePort(port);
      return nullptr;
    }
    return port;
  }
  for (MidiPort* v = virtuals_[direction].first; v; v = v->next) {
    if (v->name.compare(port->name) != 0) continue;
    if (v->opener) break;  // already opened once
    if (direction == 0) {
      port->pairedInput = v;
    } else {
      port->pairedOutput = v;
    }
    v->opener = port;
    return port;
  }
  destroyPort(port);
  return nullptr;
}

void* MIDI::createVirtualPort(int32_t direction, const char* name, PortCallback callback, void* user,
                              int32_t flag) {
  if (!ValidDirection(direction)) {
    Error_Set("Invalid Argument");
    return nullptr;
  }
  Locked hold(lock_);
  MidiPort* port = makePort(name);
  if (!port) return nullptr;
  if (direction == 1) {
    port->callback = callback;
    port->callbackData = user;
  }
  virtuals_[direction].append(port);
  return port;
}

void MIDI::freePort(void* port) {}

void MIDI::closePort(void* handle) {
  if (!handle) return;
  Locked hold(lock_);
  if (!Mem_IsValid(handle, kMidiPortTag)) return;
  MidiPort* port = static_cast<MidiPort*>(handle);
  // The driver delivers no input after close returns, so the queue can go.
  if (port->inputHandle && driver_.close) driver_.close(driver_.user, port->inputHandle);
  port->inputHandle = nullptr;
  if (port->outputHandle && driver_.close) driver_.close(driver_.user, port->outputHandle);
  port->outputHandle = nullptr;
  if (port->pairedInput) port->pairedInput->opener = nullptr;
  if (port->pairedOutput) port->pairedOutput->opener = nullptr;
  if (port->opener) {
    port->opener->pairedInput = nullptr;
    port->opener->pairedOutput = nullptr;
  }
  port->pairedInput = nullptr;
  port->pairedOutput = nullptr;
  port->opener = nullptr;
  destroyPort(port);
}

bool MIDI::sendToDevice(MidiPort* port, const uint8_t* bytes, int32_t length) {
  bool ok = true;
  int32_t i = 0;
  while (i < length) {
    uint8_t b = bytes[i];
    if (b == 0xF0) {
      int32_t end = i + 1;
      while (end < length && bytes[end] != 0xF7) ++end;
      if (end < length) ++end;  // include the F7
      if (!driver_.sendLong || !driver_.sendLong(driver_.user, port->outputHandle, bytes + i, end - i)) {
        ok = false;
      }
      port->runningStatus = 0;
      i = end;
      continue;
    }
    if (b >= 0xF8) {  // real-time: one byte, running status unchanged
      if (!driver_.sendShort || !driver_.sendShort(driver_.user, port->outputHandle, bytes + i, 1)) {
        ok = false;
      }
      ++i;
      continue;
    }
    uint8_t message[3];
    int32_t need;
    int32_t from;
    if (b >= 0x80) {
      need = Midi_MessageLength(b);
      message[0] = b;
      from = i + 1;
    } else if (port->runningStatus) {
      need = Midi_MessageLength(port->runningStatus);
      message[0] = port->runningStatus;
      from = i;
    } else {
      ++i;  // a stray data byte
      continue;
    }
    // The data bytes of the message; a status byte among them cuts it.
    int32_t got = 1;
    int32_t at = from;
    while (got < need && at < length && bytes[at] < 0x80) message[got++] = bytes[at++];
    if (got < need) {
      if (at >= length) break;  // cut by the end of the bytes: dropped
      i = at;                   // cut by a status: dropped, go on there
      if (b >= 0x80) port->runningStatus = 0;
      continue;
    }
    if (b >= 0x80) port->runningStatus = b < 0xF0 ? b : 0;
    if (!driver_.sendShort || !driver_.sendShort(driver_.user, port->outputHandle, message, need)) {
      ok = false;
    }
    i = at;
  }
  return ok;
}

bool MIDI::send(void* handle, const uint8_t* bytes, int32_t length, int64_t time) {
  if (!handle || length < 0 || (!bytes && length > 0)) return false;
  Locked hold(lock_);
  if (!Mem_IsValid(handle, kMidiPortTag)) return false;
  MidiPort* port = static_cast<MidiPort*>(handle);
  if (port->outputHandle) return sendToDevice(port, bytes, length);
  if (port->isLinked()) {
    if (port->callback) {
      port->callback(port, port->callbackData, bytes, length, time);
      return true;
    }
    if (!port->opener) return false;
    return MidiQueue_Write(&port->queue, bytes, length, time, false) > 0;
  }
  if (MidiPort* target = port->pairedOutput) {
    if (target->callback) {
      target->callback(port, target->callbackData, bytes, length, time);
      return true;
    }
    return MidiQueue_Write(&target->queue, bytes, length, time, false) > 0;
  }
  if (MidiPort* target = port->pairedInput) {
    return MidiQueue_Write(&target->queue, bytes, length, time, false) > 0;
  }
  return false;
}

int32_t MIDI::receive(void* handle, uint8_t* buffer, int32_t capacity, int64_t* time) {
  if (!handle) return 0;
  Locked hold(lock_);
  if (!Mem_IsValid(handle, kMidiPortTag)) return 0;
  MidiPort* port = static_cast<MidiPort*>(handle);
  MidiPort* source = port->pairedInput ? port->pairedInput : port;
  if (!source->isLinked() && !source->inputHandle) return 0;
  return MidiQueue_Read(&source->queue, buffer, capacity, time);
}

bool MIDI::reserved(void* a, void* b) { return false; }

void Midi_InputCallback(void* handle, const uint8_t* bytes, int32_t length, int64_t elapsed) {
  if (!handle || !bytes || length <= 0) return;
  MidiPort* port = static_cast<MidiPort*>(handle);
  // A full queue drops the message, as a device's full buffer would.
  (void)MidiQueue_Write(&port->queue, bytes, length, port->startTime + elapsed, true);
}

MIDI* Midi_Handler() {
  static PERMANENT<MIDI> handler(Host_AlsaMidiDriver());
  return &*handler;
}
