// Inspection of the text engine's font cache, for tests only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/text_hooks.h"

// The estimated bytes and the number of the atlases the cache holds.
uint64_t TextEngine_FontCacheBytes();
size_t TextEngine_FontCacheCount();
// The cache's budget, and a new one (the cache is trimmed to it at once).
uint64_t TextEngine_FontCacheBudget();
void TextEngine_SetFontCacheBudget(uint64_t bytes);
