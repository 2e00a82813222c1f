// The script built-ins that reach the controller runtime: MIDI, OSC and
// keyboard-mouse output, objects, colours and the tempo clocks. They go
// through the machine's Parser_Services, so a machine without services
// gives their failure result (the integer 0).
#pragma once

#include <cstdint>

#include "script/machine.h"

// Defines the IO, Object, Vector, Color and Clock functions in their order.
void Runtime_RegisterBuiltins(Parser_Machine* machine);

// Number of functions Runtime_RegisterBuiltins defines.
constexpr int32_t RUNTIME_BUILTIN_COUNT = 51;

// Builds an OSC 1.0 message (address, type tags, arguments) into out (room
// for capacity bytes); the size, or 0 when it does not fit.
[[nodiscard]] int32_t Builtin_BuildOscMessage(const char* address, const Parser_Value* args, int32_t count, uint8_t* out,
                                int32_t capacity);
