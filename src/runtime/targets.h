// The number of targets of each kind (OSC destinations, MIDI and
// keyboard-mouse ports) and of tempo clocks a runtime has.
#pragma once

#include <cstdint>

constexpr int32_t RUNTIME_TARGETS = 8;
