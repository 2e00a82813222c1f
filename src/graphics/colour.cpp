// Colour-word arithmetic and float conversions.
#include "graphics/colour.h"

#include <cmath>

#include "graphics/colour_testing.h"

namespace {

uint32_t Cap(uint32_t value, uint32_t limit) { return value > limit ? limit : value; }

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

// A channel as it counts: any value with bit 7 set is full intensity.
uint32_t Channel127(uint32_t byte) { return (byte & 0x80u) ? 127u : byte; }

}  // namespace

ColourWord Colour_Add(ColourWord a, ColourWord b) {
  uint32_t red = Cap(ColourWord_Red(a) + ColourWord_Red(b), 255);
  uint32_t green = Cap(ColourWord_Green(a) + ColourWord_Green(b), 255);
  uint32_t blue = Cap(ColourWord_Blue(a) + ColourWord_Blue(b), 255);
  uint32_t alpha = Cap(ColourWord_AlphaField(a) + ColourWord_AlphaField(b), 63);
  return ColourWord_Make(red, green, blue, alpha, 0) | ((a | b) & COLOUR_MODE_MASK);
}

ColourWord Colour_Multiply(ColourWord a, ColourWord b) {
  int32_t red = Clamp(int32_t(ColourWord_Red(a) * ColourWord_Red(b) / 128), 1, 255);
  uint32_t green = Cap(ColourWord_Green(a) * ColourWord_Green(b) / 128, 255);
  int32_t blue = Clamp(int32_t(ColourWord_Blue(a) * ColourWord_Blue(b) / 128), 1, 255);
  uint32_t alpha = ColourWord_AlphaField(a) * ColourWord_AlphaField(b) / 64;
  return ColourWord_Make(uint32_t(red), green, uint32_t(blue), alpha, 0) |
         ((a | b) & COLOUR_MODE_MASK);
}

ColourWord Colour_Brighten(ColourWord c, int32_t amount) {
  // Widen first: amount may be anywhere in the 32-bit range.
  auto shift = [amount](uint32_t channel) {
    int64_t value = int64_t(channel) + amount;
    return uint32_t(value < 1 ? 1 : (value > 255 ? 255 : value));
  };
  return (c & 0xFF000000u) | (shift(ColourWord_Red(c)) << 16) | (shift(ColourWord_Green(c)) << 8) |
         shift(ColourWord_Blue(c));
}

ColourWord Colour_Grey(ColourWord c) {
  float grey = 0.299f * float(ColourWord_Red(c)) + 0.587f * float(ColourWord_Green(c)) +
               0.114f * float(ColourWord_Blue(c));
  int32_t level = int32_t(grey);  // 0..255 here: the channels are bytes
  level = level <= 0 ? 1 : (level > 255 ? 255 : level);
  uint32_t g = uint32_t(level);
  return (c & 0xFF000000u) | (g << 16) | (g << 8) | g;
}

uint32_t ColourWord_ChannelFromFloat(float value) {
  float scaled = value * 127.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;  // NaN and everything at or below 0
  if (scaled >= 127.0f) return 127;
  return uint32_t(scaled);
}

ColourWord ColourWord_FromFloats(float red, float green, float blue, float alpha, uint32_t mode) {
  uint32_t a7 = ColourWord_ChannelFromFloat(alpha);
  uint32_t field = (a7 + 2) / 4;
  ColourWord word = ColourWord_Make(ColourWord_ChannelFromFloat(red), ColourWord_ChannelFromFloat(green),
                                    ColourWord_ChannelFromFloat(blue), field, mode);
  if ((mode & 3u) == 0 && field == 0) word |= 0x80000000u;
  return word;
}

ColourFloats ColourWord_ToFloats(ColourWord word) {
  ColourFloats out;
  out.red = float(Channel127(ColourWord_Red(word))) / 127.0f;
  out.green = float(Channel127(ColourWord_Green(word))) / 127.0f;
  out.blue = float(Channel127(ColourWord_Blue(word))) / 127.0f;
  uint32_t field = ColourWord_AlphaField(word);
  if (ColourWord_Mode(word) == 0 && field == 0)
    out.alpha = 1.0f;
  else if (field >= 32)
    out.alpha = 1.0f;
  else
    out.alpha = float(field * 4) / 127.0f;
  return out;
}

void ColourWord_ToFloats(ColourWord word, float* red, float* green, float* blue, float* alpha) {
  ColourFloats f = ColourWord_ToFloats(word);
  if (red) *red = f.red;
  if (green) *green = f.green;
  if (blue) *blue = f.blue;
  if (alpha) *alpha = f.alpha;
}

void ColourWord_Set(ColourWordHolder* holder, ColourWord word) {
  if (holder) holder->word = word;
}

ColourWord ColourWord_Get(const ColourWordHolder* holder) { return holder ? holder->word : 0; }

uint32_t ColourWord_GetBlendMode(const ColourWordHolder* holder) {
  return holder ? holder->word >> 30 : 0;
}
