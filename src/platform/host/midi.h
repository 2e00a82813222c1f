// The system's MIDI devices, reached through a driver table.
//
// A driver lists the devices of a direction (0: devices that produce input,
// 1: devices that take output) by index and name, opens one by index, starts
// its input, sends short messages and SysEx messages to it and closes it.
// The MIDI port handler of the bridge engine calls nothing else; the ALSA
// sequencer driver below fills the table for the programs, a fake fills it
// for tests.
//
// Rules every driver keeps:
//   - the index of a device refers to the list as the last `count` of that
//     direction saw it;
//   - input is delivered only between `start` and `close`, on a thread of
//     the driver, one call per message (a short message whole, a SysEx
//     possibly in pieces); once `close` has returned the input procedure is
//     never called again for that device;
//   - `sendLong` returns only after the message has left;
//   - no system MIDI at all means no devices, never a failure.
#pragma once

#include <cstdint>

// A device opened through a driver.
struct HOSTMIDIDEVICE;

// Receives input: the bytes of one message or SysEx piece and the time since
// the device was started, in microseconds.
typedef void (*HostMidiInputProc)(void* target, const uint8_t* bytes, int32_t length,
                                  int64_t elapsedMicroseconds);

// Longest name a driver reports, terminator included.
constexpr int32_t HOST_MIDI_NAME_SIZE = 256;

struct HOSTMIDIDRIVER {
  // Refreshes the list of devices of a direction and returns its length.
  int32_t (*count)(void* user, int32_t direction);
  // Copies the name of device index (at most capacity - 1 bytes and a
  // terminator) into name: 1, or 0 when there is no such device.
  int32_t (*name)(void* user, int32_t direction, int32_t index, char* name, int32_t capacity);
  // Opens an input device; input goes to proc(target, ...) once started.
  // Null (last-error text set) on failure.
  HOSTMIDIDEVICE* (*openInput)(void* user, int32_t index, HostMidiInputProc proc, void* target);
  // Opens an output device. Null (last-error text set) on failure.
  HOSTMIDIDEVICE* (*openOutput)(void* user, int32_t index);
  // Starts the input of an opened input device: 1, or 0 on failure.
  int32_t (*start)(void* user, HOSTMIDIDEVICE* device);
  // Sends one short message of 1 to 3 bytes: 1, or 0 on failure.
  int32_t (*sendShort)(void* user, HOSTMIDIDEVICE* device, const uint8_t* bytes, int32_t length);
  // Sends one SysEx message and returns once it has left: 1, or 0.
  int32_t (*sendLong)(void* user, HOSTMIDIDEVICE* device, const uint8_t* bytes, int32_t length);
  // Stops and closes the device; null is ignored.
  void (*close)(void* user, HOSTMIDIDEVICE* device);
  void* user;
};

// The ALSA sequencer driver: one sequencer client named after the program,
// one port of ours per opened device, subscribed to it, and one input thread
// (running while an input device is open) that decodes events into the
// input procedures. Device names are "client:port" from the names the
// clients give (the port name alone when it already begins with the client
// name). Without /dev/snd/seq there are no devices.
const HOSTMIDIDRIVER* Host_AlsaMidiDriver();

