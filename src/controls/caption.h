// Captions of controls: the window text drawn through a label in a box.
#pragma once

#include <cstdint>

#include "graphics/label.h"

struct BitmapFont;
struct WINDOW;

// The bitmap font of the window's font resource (null without one).
const BitmapFont* Caption_WindowFont(WINDOW* window);
// The requested size of the window's font (10 without one).
int32_t Caption_FontSize(WINDOW* window);

// Draws text in the box (x, y, w, h) with packed alignment bits 0xF0
// (bits 4-5 horizontal, 6-7 vertical as in the window flags). An '&' marks
// a mnemonic when mnemonic is set: it is not drawn ("&&" draws one '&').
// Enabled: once in colour. Disabled: in 0x606060 one pixel right and down,
// then in 0x282828 in place.
void Caption_Draw(svPomelBridge::LabelView& label, const char* text, int32_t x, int32_t y, int32_t w,
                  int32_t h, uint32_t alignment, int32_t size, uint32_t colour, bool enabled,
                  bool mnemonic);
