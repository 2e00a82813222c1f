// An input sink that records what it is asked to do instead of touching
// the desktop, for tests. It keeps a pointer position of its own on a
// screen of a chosen size, so relative moves and clamping can be checked.
// Safe to use from the synthesiser's worker and the test thread at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/input.h"

enum InputEventKind : int32_t {
  INPUT_MOVE = 1,    // a = x, b = y
  INPUT_BUTTON = 2,  // a = pressed
  INPUT_KEY = 3,     // a = virtual key, b = pressed
  INPUT_PAUSE = 4,   // a = milliseconds
};

struct InputEvent {
  int32_t kind;
  int32_t a;
  int32_t b;
  bool operator==(const InputEvent& other) const {
    return kind == other.kind && a == other.a && b == other.b;
  }
};

struct InputRecorder;

// A recorder on a screen of width x height with the pointer at (0, 0),
// ready for input.
[[nodiscard]] InputRecorder* InputRecorder_Create(int32_t width, int32_t height);
void InputRecorder_Destroy(InputRecorder* recorder);

// The sink table over the recorder (valid while it lives).
const HOSTINPUTSINK* InputRecorder_Sink(InputRecorder* recorder);

// Whether `ready` answers 1 (a desktop is there).
void InputRecorder_SetReady(InputRecorder* recorder, bool ready);

// Puts the pointer somewhere without recording a move.
void InputRecorder_SetPointer(InputRecorder* recorder, int32_t x, int32_t y);

// Everything recorded so far, in order; Take also forgets it. Flushes are
// not recorded.
std::vector<InputEvent> InputRecorder_Take(InputRecorder* recorder);

// How many times `flush` was called.
int32_t InputRecorder_Flushes(InputRecorder* recorder);
