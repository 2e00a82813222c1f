// Test-only inspection of the project elements.
#pragma once

#include <cstdint>

class ControllerRuntime;
struct ProjectHooks;

// Installs other calls into the runtime's input and output for one runtime;
// null puts back the runtime's own.
void Project_SetHooks(ControllerRuntime* runtime, const ProjectHooks* hooks);

// How many candidate names the free-name searches of variables, MIDI
// outputs and scripts of the runtime have checked since it was made: the
// work a paste's name clashes cost.
int64_t Project_NameChecks(const ControllerRuntime* runtime);
// Whole project texts written for the runtime's project since it was made
// (by the editor's project text, uploads and downloads alike).
uint32_t Project_TextsWritten(const ControllerRuntime* runtime);

// Number of reloads the runtime's texts and images caused (for
// measurements).
int32_t ProjectResources_ReloadCount(const ControllerRuntime* runtime);
