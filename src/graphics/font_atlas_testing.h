// Inspection of the FreeType glyph atlas, for tests only (no program code
// includes this header).
#pragma once

#include <cstdint>

#include "graphics/font_atlas.h"

namespace svinternal {

// A face is open; the glyph of a subpixel variant; the packing state (the
// width of the shelves).
bool FontAtlas_HasFace(const FreeTypeFontAtlas& atlas);
const AtlasGlyph& FontAtlas_GlyphVariant(FreeTypeFontAtlas& atlas, uint32_t glyphIndex, uint32_t variant);
int32_t FontAtlas_ShelfWidth(const FreeTypeFontAtlas& atlas);

}  // namespace svinternal
