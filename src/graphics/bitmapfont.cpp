#include "graphics/bitmapfont.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"

namespace {

// The density exponent: 1 for a double-density font, else 0 (a font whose
// field holds the keep-texture marker counts as normal density).
int Shift(const BitmapFont* font) { return font->scaleShift == 1 ? 1 : 0; }

int32_t Advance(const BitmapFont* font, uint8_t code) {
  if (code < BITMAPFONT_FIRST_CODE) return 0;
  return font->glyphs[code - BITMAPFONT_FIRST_CODE].advance;
}

// The next tab stop strictly beyond position; a font without a usable tab
// width moves by one space instead (never divides by 0).
int32_t NextTab(int32_t position, int32_t tab, int32_t space) {
  if (tab <= 0) return position + space;
  return position + tab - (position + tab) % tab;
}

}  // namespace

const BitmapFontGlyph* BitmapFont_Glyph(const BitmapFont* font, int32_t code) {
  if (!font || code < BITMAPFONT_FIRST_CODE || code >= BITMAPFONT_FIRST_CODE + BITMAPFONT_GLYPHS) {
    return nullptr;
  }
  return &font->glyphs[code - BITMAPFONT_FIRST_CODE];
}

int32_t BitmapFont_UnitSize(const BitmapFont* font) {
  return font && font->pixelFormat == BITMAPFONT_FORMAT_8888 ? 4 : 2;
}

int64_t BitmapFont_ImageByteOffset(const BitmapFont* font, const BitmapFontGlyph* glyph) {
  uint32_t units = uint32_t(glyph->offset[0]) | uint32_t(glyph->offset[1]) << 8 |
                   uint32_t(glyph->offset[2]) << 16;
  return BITMAPFONT_IMAGES_OFFSET + int64_t(units) * BitmapFont_UnitSize(font);
}

int32_t BitmapFont_TabWidth(const BitmapFont* font) {
  if (!font) return 0;
  return (font->glyphs[0].advance * 4) & 0xFF;
}

int32_t BitmapFont_FullLineHeight(const BitmapFont* font) {
  if (!font) return 0;
  const BitmapFontGlyph& g = font->glyphs['g' - BITMAPFONT_FIRST_CODE];
  int32_t descender = int32_t(g.yOffset) + int32_t(g.height);
  return descender > font->lineHeight ? descender : font->lineHeight;
}

bool BitmapFont_Validate(const void* data, int64_t size) {
  if (!data || size < BITMAPFONT_IMAGES_OFFSET) return Error_Set("Invalid Font");
  const BitmapFont* font = static_cast<const BitmapFont*>(data);
  switch (font->pixelFormat) {
    case BITMAPFONT_FORMAT_LA88:
    case BITMAPFONT_FORMAT_A8:
    case BITMAPFONT_FORMAT_4444:
    case BITMAPFONT_FORMAT_8888:
    case BITMAPFONT_FORMAT_565:
      break;
    default:
      return Error_Set("Invalid Font");
  }
  if (font->scaleShift > 1 && font->scaleShift != BITMAPFONT_KEEP_TEXTURE) return Error_Set("Invalid Font");
  const int32_t unit = BitmapFont_UnitSize(font);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < BITMAPFONT_GLYPHS; ++i) {
    const BitmapFontGlyph* glyph = &font->glyphs[i];
    if (glyph->width == 0 || glyph->height == 0) continue;
    int64_t at = BitmapFont_ImageByteOffset(font, glyph);
    for (int32_t row = 0; row < glyph->height; ++row) {
      if (at + unit > size) return Error_Set("Invalid Font");
      uint32_t skip = bytes[at];
      uint32_t count = bytes[at + 1];
      if (skip + count > glyph->width && count > 0) return Error_Set("Invalid Font");
      at += unit + int64_t(count) * unit;
      if (at > size) return Error_Set("Invalid Font");
    }
  }
  return true;
}

int32_t BitmapFont_CharWidth(const BitmapFont* font, int32_t code) {
  const BitmapFontGlyph* glyph = BitmapFont_Glyph(font, code);
  if (!glyph) return 0;
  return glyph->advance >> (Shift(font));
}

int32_t BitmapFont_LineHeight(const BitmapFont* font) {
  if (!font) return 0;
  const int shift = Shift(font);
  const BitmapFontGlyph& g = font->glyphs['g' - BITMAPFONT_FIRST_CODE];
  int32_t line = font->lineHeight >> shift;
  int32_t descender = (int32_t(g.yOffset) + int32_t(g.height)) >> shift;
  return descender > line ? descender : line;
}

int32_t BitmapFont_MeasureText(const BitmapFont* font, RenderRect* rectangle, const char* text,
                               int32_t length, int32_t flags) {
  if (rectangle) rectangle->width = rectangle->height = 0;
  if (!font || !text) return 0;
  const int shift = Shift(font);
  const int32_t h = BitmapFont_FullLineHeight(font);
  const int32_t tab = BitmapFont_TabWidth(font);
  const int32_t space = font->glyphs[0].advance;
  int32_t height = h, line = 0, width = 0;
  for (int32_t i = 0; length < 0 || i < length; ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c == 0) break;
    if (c == '&' && (flags & BITMAPFONT_SKIP_MNEMONIC)) {
      // the mnemonic marker is not drawn
    } else if (c == '\n') {
      line = 0;
      height += h;
    } else if (c == '\t') {
      line = NextTab(line, tab, space);
    } else {
      line += Advance(font, c);
    }
    if (line > width) width = line;
  }
  width >>= shift;
  height >>= shift;
  if (rectangle) {
    rectangle->width = width;
    rectangle->height = height;
  }
  return width;
}

int32_t BitmapFont_WrapText(const BitmapFont* font, string* text, int32_t boxWidth, int32_t boxHeight) {
  if (!font || !text || !text->data) return 0;
  const int shift = Shift(font);
  const int64_t bw = int64_t(boxWidth) << shift;
  const int64_t bh = int64_t(boxHeight) << shift;
  const int32_t lh = BitmapFont_FullLineHeight(font);
  const int32_t tab = BitmapFont_TabWidth(font);
  const int32_t space = font->glyphs[0].advance;
  const int32_t ellipsis = Advance(font, BITMAPFONT_ELLIPSIS);
  uint8_t* s = reinterpret_cast<uint8_t*>(text->data);
  const int32_t n = text->length;

  // Width of s[from..to) as laid out from the start of a line.
  auto widthOf = [&](int32_t from, int32_t to) {
    int32_t w = 0;
    for (int32_t k = from; k < to; ++k) {
      if (s[k] == '\t') {
        w = NextTab(w, tab, space);
      } else {
        w += Advance(font, s[k]);
      }
    }
    return w;
  };

  int64_t y = 0;
  int32_t widest = 0;
  if (y + lh > bh) {
    if (n > 0) s[0] = 0;
    text->setLength(String_Length(text->data));
    return 0;
  }
  int32_t lineStart = 0, w = 0, lastBreak = -1, widthBeforeBreak = 0;
  int32_t i = 0;
  while (i < n && s[i]) {
    uint8_t c = s[i];
    if (c == '\n') {
      if (w > widest) widest = w;
      if (y + 2 * lh > bh) {
        s[i] = 0;
        break;
      }
      y += lh;
      w = 0;
      lastBreak = -1;
      lineStart = ++i;
      continue;
    }
    if (c == ' ' || c == '\t') {
      lastBreak = i;
      widthBeforeBreak = w;
      w = c == '\t' ? NextTab(w, tab, space) : w + Advance(font, c);
    } else {
      w += Advance(font, c);
    }
    if (w <= bw) {
      ++i;
      continue;
    }
    if (lastBreak >= 0 && y + 2 * lh <= bh) {
      // Break the line at its last space or tab.
      s[lastBreak] = '\n';
      if (widthBeforeBreak > widest) widest = widthBeforeBreak;
      y += lh;
      i = lineStart = lastBreak + 1;
      w = 0;
      lastBreak = -1;
      continue;
    }
    // Cut the line with an ellipsis: take characters back from the end
    // until the head and the ellipsis fit the box.
    int32_t p = i;
    while (p > lineStart && widthOf(lineStart, p) > bw - ellipsis) --p;
    int32_t head = widthOf(lineStart, p);
    s[p] = BITMAPFONT_ELLIPSIS;
    int32_t k = p + 1;
    while (k < n && s[k] && s[k] != ' ' && s[k] != '\n') s[k++] = BITMAPFONT_CUT;
    w = head + ellipsis;
    if (w > widest) widest = w;
    if (k >= n || !s[k]) break;
    if (s[k] == ' ') {
      s[k] = '\n';
      if (y + 2 * lh > bh) {
        s[k] = 0;
        break;
      }
      y += lh;
      i = lineStart = k + 1;
      w = 0;
      lastBreak = -1;
      continue;
    }
    // A '\n' follows: the loop handles it.
    i = k;
    lastBreak = -1;
  }
  if (w > widest) widest = w;
  text->setLength(String_Length(text->data));
  return widest;
}

int32_t BitmapFont_IndexAtPoint(int32_t x, int32_t y, const BitmapFont* font, const char* text,
                                int32_t length) {
  if (!font || !text || length == 0) return 0;
  const int shift = Shift(font);
  const int32_t lh = font->lineHeight >> shift;
  const int32_t tab = BitmapFont_TabWidth(font) >> shift;
  const int32_t space = font->glyphs[0].advance >> shift;
  if (y <= 0 || lh <= 0) return 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  auto inLength = [&](int32_t i) { return length < 0 || i < length; };

  // Skip the lines that end above y.
  int64_t top = 0;
  int32_t i = 0;
  while (y > top + lh) {
    while (inLength(i) && s[i] && s[i] != '\n') ++i;
    if (!inLength(i)) return 0;
    if (!s[i]) return i;
    ++i;  // past '\n'
    top += lh;
  }
  if (!inLength(i)) return 0;
  if (x <= 0) return i;
  int32_t position = 0, previousAdvance = 0;
  while (inLength(i) && s[i] && s[i] != '\n') {
    int32_t advance = s[i] == '\t' ? NextTab(position, tab, space) - position
                                   : Advance(font, s[i]) >> shift;
    int32_t left = position - previousAdvance / 2;
    int32_t right = position + (advance + 1) / 2;
    if (x >= left && x < right) return i;
    position += advance;
    previousAdvance = advance;
    ++i;
  }
  return i;
}

uint32_t BitmapFont_Texel(uint16_t format, const uint8_t* unit) {
  uint32_t p = 0;
  if (format == BITMAPFONT_FORMAT_8888) {
    std::memcpy(&p, unit, 4);
    return p;
  }
  uint16_t v;
  std::memcpy(&v, unit, 2);
  switch (format) {
    case BITMAPFONT_FORMAT_LA88: {
      uint32_t l = v & 0xFFu, a = v >> 8;
      return (a << 24) | (l << 16) | (l << 8) | l;
    }
    case BITMAPFONT_FORMAT_A8: return (uint32_t(v >> 8) << 24) | 0xFFFFFFu;
    case BITMAPFONT_FORMAT_4444: {
      uint32_t a = (v >> 13) & 7u, r = (v >> 9) & 0xFu, g = (v >> 4) & 0x1Fu, b = v & 0xFu;
      return ((a * 255 / 7) << 24) | ((r * 17) << 16) | ((g * 255 / 31) << 8) | (b * 17);
    }
    case BITMAPFONT_FORMAT_565: {
      uint32_t r = v >> 11, g = (v >> 5) & 0x3Fu, b = v & 0x1Fu;
      return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    default: return 0;
  }
}
