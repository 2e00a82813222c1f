// Colour words: the 32-bit colour of every drawing call and control.
//
//   bits  0-7   blue   0..127 (127 = full; any value with bit 7 set counts as 127)
//   bits  8-15  green  as blue
//   bits 16-23  red    as blue
//   bits 24-29  alpha  0..32 (32 = opaque; any value with bit 5 set counts as opaque)
//   bits 30-31  blend mode: 0 opaque, 1 alpha blend, 2 additive, 3 multiply
//
// A word in mode 0 whose alpha field is 0 is opaque, so a plain 0x00RRGGBB
// word draws fully covering. The arithmetic below works on the channel bytes
// as 0..255 and clamps to 255, so its results may carry values of 128 and
// above; they all mean full intensity. What each blend mode does on screen is
// the render driver's (graphics/render.h).
//
// Pure functions; no state.
#pragma once

#include <cstdint>

typedef uint32_t ColourWord;

constexpr uint32_t COLOUR_BLEND_OPAQUE = 0;
constexpr uint32_t COLOUR_BLEND_ALPHA = 1;
constexpr uint32_t COLOUR_BLEND_ADD = 2;
constexpr uint32_t COLOUR_BLEND_MULTIPLY = 3;

constexpr uint32_t COLOUR_ALPHA_SHIFT = 24;
constexpr uint32_t COLOUR_ALPHA_MASK = 0x3Fu << COLOUR_ALPHA_SHIFT;  // bits 24-29
constexpr uint32_t COLOUR_MODE_SHIFT = 30;
constexpr uint32_t COLOUR_MODE_MASK = 0xC0000000u;
constexpr uint32_t COLOUR_ALPHA_OPAQUE = 32;

// Field readers (raw: no clamping of values of 128 and above).
constexpr uint32_t ColourWord_Blue(ColourWord c) { return c & 0xFFu; }
constexpr uint32_t ColourWord_Green(ColourWord c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t ColourWord_Red(ColourWord c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t ColourWord_AlphaField(ColourWord c) { return (c >> COLOUR_ALPHA_SHIFT) & 0x3Fu; }
constexpr uint32_t ColourWord_Mode(ColourWord c) { return c >> COLOUR_MODE_SHIFT; }

// A word from its fields; each is masked to its width, nothing is clamped.
constexpr ColourWord ColourWord_Make(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
                                     uint32_t mode) {
  return (blue & 0xFFu) | ((green & 0xFFu) << 8) | ((red & 0xFFu) << 16) |
         ((alpha & 0x3Fu) << COLOUR_ALPHA_SHIFT) | ((mode & 3u) << COLOUR_MODE_SHIFT);
}

// ---------------------------------------------------------------------------
// Arithmetic on colour words.

// Red, green and blue a + b, each capped at 255; alpha field a + b capped at
// 63; blend mode a's bits 30-31 or b's.
ColourWord Colour_Add(ColourWord a, ColourWord b);

// Red and blue a * b / 128 (integer) clamped to 1..255; green a * b / 128
// capped at 255 with no lower bound; alpha field (alpha a * alpha b) / 64;
// blend mode a's bits or b's.
ColourWord Colour_Multiply(ColourWord a, ColourWord b);

// Red, green and blue c + amount, each clamped to 1..255; bits 24-31 kept.
ColourWord Colour_Brighten(ColourWord c, int32_t amount);

// grey = 0.299 red + 0.587 green + 0.114 blue, truncated, in all three
// channels; 0 or less gives 1, above 255 gives 255; bits 24-31 kept.
ColourWord Colour_Grey(ColourWord c);

// ---------------------------------------------------------------------------
// Float conversions (channels 0..1).

// One channel on the 0..127 scale: trunc(v * 127 + 0.5) clamped to 0..127
// (NaN gives 0).
uint32_t ColourWord_ChannelFromFloat(float value);

// Red, green, blue and alpha floats and a blend mode 0..3 to a word: each
// float becomes ColourWord_ChannelFromFloat(v); the alpha a7 becomes
// (a7 + 2) / 4 (0..32). In mode 0 an alpha field of 0 sets bit 31 as well:
// a fully transparent request in opaque mode becomes an additive word with
// zero alpha, which draws nothing.
ColourWord ColourWord_FromFloats(float red, float green, float blue, float alpha, uint32_t mode);

// The four floats of a word: each channel (a set bit 7 counts as 127) / 127;
// alpha 1.0 in mode 0 with alpha field 0, else field * 4 / 127, and 1.0 for
// a field of 32 or more.
struct ColourFloats {
  float red;
  float green;
  float blue;
  float alpha;
};
ColourFloats ColourWord_ToFloats(ColourWord word);
void ColourWord_ToFloats(ColourWord word, float* red, float* green, float* blue, float* alpha);

// ---------------------------------------------------------------------------
// A one-word colour holder (text-editing windows and the text widget).

struct ColourWordHolder {
  ColourWord word = 0;
};

void ColourWord_Set(ColourWordHolder* holder, ColourWord word);
ColourWord ColourWord_Get(const ColourWordHolder* holder);
