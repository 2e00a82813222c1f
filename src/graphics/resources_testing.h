// Reset of the resource manager, for tests only.
#pragma once

// Destroys the global manager (every source and handler; records still
// referenced are only unlinked) and builds a fresh one.
void Resources_ResetManager();
