// MIDI input of the runtime: received messages mapped onto variables and
// "On MIDI" scripts, clock messages passed to the tempo clocks, and the
// display memory of a control surface (LCD, time code, assignment) that a
// DAW writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/port_targets.h"

class ControllerRuntime;

// MIDI bytes that arrive off the user-interface thread wait here, as records
// of [target, time (8 bytes), length (4 bytes), bytes], until the next tick
// delivers them. Each runtime keeps its own, so bytes never reach another
// runtime than the one whose port received them. The bound is one of
// memory, as large as the queue of held input: a frame's burst of
// thousands of messages waits whole; past it a buffer is dropped, and its
// messages are counted and told with the held input's drops.
struct RuntimeMidiInbox {
  static constexpr size_t kCapacity = size_t(4) << 20;
  std::mutex lock;
  std::vector<uint8_t> records;  // under lock; at most kCapacity bytes, more is dropped
  int64_t dropped = 0;           // under lock: messages dropped since the last delivery
  // The thread that runs the ticks (the user-interface thread); none until
  // the first tick. A port's thread compares itself with it.
  std::atomic<std::thread::id> uiThread{std::thread::id()};
};

// The display memory of the runtime's MIDI target 0..7 (null for another
// index or no runtime).
const SurfaceDisplay* Runtime_SurfaceDisplay(const ControllerRuntime* runtime, int32_t target);
// Puts a watcher in the list of the display of MIDI target 0..7 (out of the
// list it was in); for another index or no runtime it is only taken out.
void Runtime_WatchSurfaceDisplay(ControllerRuntime* runtime, int32_t target, SurfaceDisplayWatcher* watcher);

// Maps one message (status, data bytes after it) onto the mappings that
// listen on target t; 0 for a status below 0x80, else 1.
int32_t Runtime_MapMidiInput(ControllerRuntime* runtime, int32_t target, int32_t status, const uint8_t* data,
                             int32_t count);
// Handles a buffer of MIDI messages received on one target's input port.
// Off the user-interface thread the bytes are queued in the runtime's inbox
// (bounded) and the next tick delivers them; on it, input held while a
// project was applied is delivered first, and while the project is held
// they join the held input. Any thread.
void Runtime_ReceiveMidiBuffer(ControllerRuntime* runtime, int32_t target, const uint8_t* bytes, int32_t length,
                               int64_t time);
// Splits and maps a buffer on the user-interface thread now, held project
// or not (the delivery of held input calls it).
void Runtime_DispatchMidiBuffer(ControllerRuntime* runtime, int32_t target, const uint8_t* bytes, int32_t length,
                                int64_t time);
// Delivers the bytes queued in the runtime's inbox (the tick calls it on
// the user-interface thread, which it takes as its own); while the runtime
// holds input they join the held input. The messages the full inbox
// dropped are counted as lost in the held input (which tells them).
void Runtime_DeliverQueuedMidi(ControllerRuntime* runtime);
// The callback of the runtime's MIDI input ports (user: the RuntimeMidiTarget).
void Orvex_MidiReceive(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time);
