// A MIDI driver without hardware, for tests: devices are added and removed
// at run time, input is injected in pieces, output is recorded and failures
// can be injected. It fills the same driver table as the ALSA driver.
//
// Injected input is delivered on the injecting thread under the fake's lock,
// and `close` takes that lock, so input never reaches a closed device: the
// same promise a real driver makes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/midi.h"

struct FakeMidi;

// What the fake was asked to send.
struct FakeMidiMessage {
  int32_t device = 0;  // the id of the device it went to
  bool sysex = false;  // sent as a long message
  std::vector<uint8_t> bytes;
};

enum FakeMidiFailure : int32_t {
  FAKE_MIDI_FAIL_OPEN = 1,   // the next open answers null
  FAKE_MIDI_FAIL_START = 2,  // the next start answers 0
  FAKE_MIDI_FAIL_SEND = 4,   // the next short or long send answers 0 (nothing recorded)
};

[[nodiscard]] FakeMidi* FakeMidi_Create();
void FakeMidi_Destroy(FakeMidi* fake);

// The driver table over this fake (valid while the fake lives).
const HOSTMIDIDRIVER* FakeMidi_Driver(FakeMidi* fake);

// Adds a device at the end of the list of a direction; returns its id
// (ids start at 1 and are never reused).
int32_t FakeMidi_AddDevice(FakeMidi* fake, int32_t direction, const char* name);

// Takes a device out of the list (it stays usable while opened).
void FakeMidi_RemoveDevice(FakeMidi* fake, int32_t id);

// Makes the next operation of that kind fail (a mask of FakeMidiFailure).
void FakeMidi_FailNext(FakeMidi* fake, int32_t failures);

// Delivers one piece of input from an opened, started input device. False
// when that device is not open and started.
[[nodiscard]] bool FakeMidi_Inject(FakeMidi* fake, int32_t id, const uint8_t* bytes, int32_t length,
                     int64_t elapsedMicroseconds);

// Everything sent so far, in order; Take also forgets it.
std::vector<FakeMidiMessage> FakeMidi_TakeSent(FakeMidi* fake);

// Devices opened and not yet closed.
int32_t FakeMidi_OpenCount(FakeMidi* fake);
