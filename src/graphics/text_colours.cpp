// The text colour table.
#include "graphics/text_colours.h"

#include <cmath>

namespace {

// Colour words: channels 0..127. The fixed colours are bright enough for
// the dark panels and dark enough for the light lists, trees and hints.
const TextColourEntry kTable[TEXT_COLOUR_ENTRIES] = {
    {TEXT_COLOUR_FIXED, 0x7F7F7F},  // 1 white
    {TEXT_COLOUR_OWN, 0},           // 2 the body: the text's own colour
    {TEXT_COLOUR_FADED, 0},         // 3 the body, dimmed
    {TEXT_COLOUR_FIXED, 0x691010},  // 4 red (#D22020)
    {TEXT_COLOUR_FIXED, 0x0C4F14},  // 5 green (#189E28)
    {TEXT_COLOUR_FIXED, 0x122E6E},  // 6 blue (#245CDC)
    {TEXT_COLOUR_FIXED, 0x6A3A00},  // 7 orange (#D47400)
    {TEXT_COLOUR_FIXED, 0x000000},  // 8 black
};

// The alpha a label's tint word draws with, 0..32.
uint32_t TintAlpha(ColourWord own) {
  if (ColourWord_Mode(own) == COLOUR_BLEND_OPAQUE && ColourWord_AlphaField(own) == 0) return COLOUR_ALPHA_OPAQUE;
  uint32_t a = ColourWord_AlphaField(own);
  return a > COLOUR_ALPHA_OPAQUE ? COLOUR_ALPHA_OPAQUE : a;
}

}  // namespace

const TextColourEntry* TextColour_Entry(int32_t n) {
  if (n < 1 || n > TEXT_COLOUR_ENTRIES) return nullptr;
  return &kTable[n - 1];
}

TextStyle TextColour_Style(int32_t n, const TextStyle& own) {
  const TextColourEntry* e = TextColour_Entry(n);
  if (!e || e->kind == TEXT_COLOUR_OWN) return own;
  TextStyle s = own;
  if (e->kind == TEXT_COLOUR_FADED) {
    s.alpha = own.alpha * TEXT_COLOUR_FADE;
    return s;
  }
  ColourFloats f = ColourWord_ToFloats(e->colour);
  s.red = f.red;
  s.green = f.green;
  s.blue = f.blue;
  return s;
}

ColourWord TextColour_Word(int32_t n, ColourWord own) {
  const uint32_t alpha = TintAlpha(own);
  const TextColourEntry* e = TextColour_Entry(n);
  ColourWord rgb = own & 0xFFFFFFu;
  uint32_t a = alpha;
  if (e && e->kind == TEXT_COLOUR_FIXED) rgb = e->colour & 0xFFFFFFu;
  if (e && e->kind == TEXT_COLOUR_FADED) a = uint32_t(std::lround(float(alpha) * TEXT_COLOUR_FADE));
  // The own blend mode, except that a faded opaque text blends.
  uint32_t mode = ColourWord_Mode(own);
  if (mode == COLOUR_BLEND_OPAQUE && a < COLOUR_ALPHA_OPAQUE) mode = COLOUR_BLEND_ALPHA;
  return rgb | (a << COLOUR_ALPHA_SHIFT) | (mode << COLOUR_MODE_SHIFT);
}

TextColourRun::TextColourRun(const DecoratedLayout& layout) : layout_(layout), current_(layout.defaultStyle) {}

const TextStyle& TextColourRun::next(size_t index, uint32_t code, bool spans) {
  if (int32_t n = TextColour_Selector(code)) current_ = TextColour_Style(n, layout_.defaultStyle);
  if (spans) {
    const TextStyle& s = layout_.styleOf(index);
    // styleOf answers the default style itself for a glyph without a span.
    if (&s != &layout_.defaultStyle) return s;
  }
  return current_;
}
