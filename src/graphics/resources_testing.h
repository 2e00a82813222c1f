// Reset of the resource manager, for tests only.
#pragma once

#include "graphics/builtin_images.h"
#include "graphics/resources.h"

// Destroys the global manager (every source and handler; records still
// referenced are only unlinked) and builds a fresh one. The programs keep
// their one manager until they exit; tests start each case afresh.
void Resources_ResetManager();

// The global manager.
ResourceManager* Resources_Manager();

// The name and record of the n-th built-in image (null when out of range),
// in table order (each name, then its "@2x" form).
const char* BuiltinImage_Name(int32_t n);
Bitmap* BuiltinImage_At(int32_t n);

// Registers every record under its name with the resource manager. Returns
// the number registered.
[[nodiscard]] int32_t BuiltinImage_RegisterAll();
