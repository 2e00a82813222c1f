// Test-only inspection of the project elements.
#pragma once

#include <cstdint>

// How many candidate names the free-name searches of variables, MIDI
// outputs and scripts have checked since the program started: the work a
// paste's name clashes cost.
int64_t Project_NameChecks();
