// Inspection of the text engine's font cache, for tests only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/text_hooks.h"

// The estimated bytes and the number of the atlases the cache holds.
uint64_t TextEngine_FontCacheBytes();
size_t TextEngine_FontCacheCount();
// The cache's budget, and a new one (the cache is trimmed to it at once).
// The programs keep FONT_CACHE_BUDGET; tests empty the cache and trim it
// without filling 192 MB.
uint64_t TextEngine_FontCacheBudget();
void TextEngine_SetFontCacheBudget(uint64_t bytes);
