// Test-only inspection of the project elements.
#pragma once

#include <cstdint>

class ControllerRuntime;

// How many candidate names the free-name searches of variables, MIDI
// outputs and scripts of the runtime have checked since it was made: the
// work a paste's name clashes cost.
int64_t Project_NameChecks(const ControllerRuntime* runtime);

// Number of reloads the runtime's texts and images caused (for
// measurements).
int32_t ProjectResources_ReloadCount(const ControllerRuntime* runtime);
