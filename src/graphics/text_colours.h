// The text colour table and its colour-selection bytes.
//
// A byte from 1 to 8 inside a text makes the characters after it use entry
// n of the table, up to the next such byte or the end of the text; the byte
// itself takes no room (the type setter lays it out as an invisible glyph
// of zero width, the bitmap fonts measure it as nothing). Both ways of
// drawing text honour it: laid-out text (`drawTextLayout` of either back
// end, through `TextColourRun`) and the window system's bitmap-font labels
// (hints, through `TextColour_Word`).
//
// The table is meant for texts that carry a state or a secondary part:
// entry 2 goes back to the text's own colour (the body), entry 3 dims the
// body (version numbers, addresses, shortcut keys, a value's expression),
// entry 4 marks an error or a closed port, entry 6 a range or a constant,
// entry 7 a heading inside a hint. Entries that follow the body keep
// readable on whatever background the control draws; the fixed ones are
// mid-bright colours that read on the light lists, trees and hints as well
// as on the dark panels.
//
// Pure functions; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/colour.h"
#include "graphics/text_layout.h"

constexpr int32_t TEXT_COLOUR_ENTRIES = 8;

// The entries by what they show.
constexpr uint8_t TEXT_COLOUR_WHITE = 1;
constexpr uint8_t TEXT_COLOUR_BODY = 2;
constexpr uint8_t TEXT_COLOUR_DIM = 3;
constexpr uint8_t TEXT_COLOUR_RED = 4;
constexpr uint8_t TEXT_COLOUR_GREEN = 5;
constexpr uint8_t TEXT_COLOUR_BLUE = 6;
constexpr uint8_t TEXT_COLOUR_ORANGE = 7;
constexpr uint8_t TEXT_COLOUR_BLACK = 8;

// How an entry finds its colour.
enum TextColourKind : uint8_t {
  TEXT_COLOUR_FIXED = 0,  // the entry's own colour word
  TEXT_COLOUR_OWN = 1,    // the text's own colour
  TEXT_COLOUR_FADED = 2,  // the text's own colour at a fraction of its alpha
};

struct TextColourEntry {
  TextColourKind kind;
  ColourWord colour;  // FIXED: the colour (opaque words)
};

// The fraction of the text's alpha that a FADED entry keeps.
constexpr float TEXT_COLOUR_FADE = 0.55f;

// Entry n (1..8) of the table; null outside.
const TextColourEntry* TextColour_Entry(int32_t n);

// The entry a character selects: its code when it is 1..8, else 0.
constexpr int32_t TextColour_Selector(uint32_t code) { return code >= 1 && code <= 8 ? int32_t(code) : 0; }

// The colour entry n gives a text whose own colour is own; own itself for
// an entry outside 1..8. The alpha of a fixed entry is the own alpha, so a
// faded or half-transparent text stays so in every colour.
TextStyle TextColour_Style(int32_t n, const TextStyle& own);

// The same for a text drawn with a tint colour word (bitmap-font labels).
// own is taken as the labels take it: a word of opaque mode with no alpha
// is fully opaque. The result always carries its alpha.
ColourWord TextColour_Word(int32_t n, ColourWord own);

// The colours of a laid-out text's glyphs, walked in text order: each glyph
// draws in its own span when the text editor set one, else in the entry the
// last selection byte before it chose, else in the layout's default style.
// Every glyph of the run goes through next(), visible or not, so that the
// selection bytes among them take effect.
class TextColourRun {
 public:
  explicit TextColourRun(const DecoratedLayout& layout);

  // The style of glyph index (its position in the layout's glyphs) whose
  // code point is code; spans false ignores the text editor's spans (the
  // ellipsis has none).
  const TextStyle& next(size_t index, uint32_t code, bool spans);

 private:
  const DecoratedLayout& layout_;
  TextStyle current_;
};
