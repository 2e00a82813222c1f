// The runtime's MIDI port hooks over a fake MIDI service (bridge/midi_ports):
// the runtime's output port is a source that others open as an input; its
// input port is a destination that others open as an output, whose bytes
// reach the runtime's callback.
#pragma once

#include <cstdint>

#include "bridge/midi_ports.h"
#include "runtime/runtime_io.h"

namespace rttest {

inline void* CreateMidiPort(void* user, int32_t direction, const char* name, RuntimePortReceive receive,
                            void* receiveUser) {
  MIDI* midi = static_cast<MIDI*>(user);
  if (direction == 1) return midi->createVirtualPort(PORT_INPUT, name, nullptr, nullptr, 0);
  return midi->createVirtualPort(PORT_OUTPUT, name, receive, receiveUser, 0);
}

inline void CloseMidiPort(void* user, void* port) { static_cast<MIDI*>(user)->closePort(port); }

}  // namespace rttest
