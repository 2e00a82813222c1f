// Inspection of the colour words, for tests only (no program code includes
// this header).
#pragma once

#include <cstdint>

#include "graphics/colour.h"

// The holder's blend mode: the word shifted right by 30.
uint32_t ColourWord_GetBlendMode(const ColourWordHolder* holder);
