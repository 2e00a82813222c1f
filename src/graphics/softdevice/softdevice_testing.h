// SoftDevice switches for tests only.
#pragma once

// On: every draw takes the plain per-pixel path (no fast paths, no vector
// loops), the reference the fast paths must match byte for byte. Off (the
// default): the fast paths.
void SoftDevice_UseReferencePath(bool on);
