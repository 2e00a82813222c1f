// Bitmap fonts: the fixed-size font record with which controls and widgets
// measure their labels, wrap them into boxes and place the text caret.
//
// A font is a byte layout (little-endian): a 24-byte header, a glyph table of
// 224 entries of 8 bytes for the codes 32 to 255 (text is CP1252 bytes), then
// run-length glyph images from byte 1816. Built-in fonts live in the
// program's data in this layout; a folder source reads font files in it.
//
// Each glyph image has as many rows as its height. A row is one unit whose
// low byte counts transparent pixels to skip and whose high byte counts the
// pixels that follow, one unit each. A unit is 32 bits for format 0x8888 and
// 16 bits otherwise. Image offsets count units from byte 1816.
//
// Metric results are logical pixels: physical values shifted right by the
// font's scale shift (1 for a double-density font).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/render.h"

class string;

// Pixel formats of glyph images.
constexpr uint16_t BITMAPFONT_FORMAT_LA88 = 0x8800;  // luminance low byte, alpha high byte
constexpr uint16_t BITMAPFONT_FORMAT_A8 = 0x8000;
constexpr uint16_t BITMAPFONT_FORMAT_4444 = 0x3454;
constexpr uint16_t BITMAPFONT_FORMAT_8888 = 0x8888;
constexpr uint16_t BITMAPFONT_FORMAT_565 = 0x565;

// A font whose scale-shift field holds this marker never has its back-end
// texture released by the resource manager (it is managed elsewhere).
constexpr uint16_t BITMAPFONT_KEEP_TEXTURE = 0xABCD;

constexpr int32_t BITMAPFONT_FIRST_CODE = 32;
constexpr int32_t BITMAPFONT_GLYPHS = 224;
constexpr int32_t BITMAPFONT_HEADER_SIZE = 24;
constexpr int32_t BITMAPFONT_IMAGES_OFFSET = BITMAPFONT_HEADER_SIZE + BITMAPFONT_GLYPHS * 8;  // 1816

// Flag of BitmapFont_MeasureText: an '&' (mnemonic marker) adds no width.
constexpr int32_t BITMAPFONT_SKIP_MNEMONIC = 0x4000;

// Byte 0x85 is the ellipsis of CP1252; 0x1F marks a byte cut away by
// wrapping (below 32, so it has no width).
constexpr uint8_t BITMAPFONT_ELLIPSIS = 0x85;
constexpr uint8_t BITMAPFONT_CUT = 0x1F;

struct BitmapFontGlyph {
  int8_t xOffset;     // of the image from the pen position
  int8_t yOffset;     // of the image from the line top
  uint8_t width;      // image width
  uint8_t height;     // image height
  uint8_t advance;    // pen advance, physical pixels
  uint8_t offset[3];  // little-endian u24: image position in units from byte 1816
};
static_assert(sizeof(BitmapFontGlyph) == 8, "glyph entries are 8 bytes");

// Called by the resource manager with the texture to free it.
typedef void (*BITMAPFONT_RELEASE)(void* texture);

struct BitmapFont {
  uint16_t cellWidth;   // widest glyph box
  uint16_t lineHeight;  // distance between lines, physical pixels
  uint16_t pixelFormat; // of the glyph images
  uint16_t scaleShift;  // 0, or 1 for a double-density font
  // On this 64-bit build each pointer covers its 32-bit slot and the
  // reserved word after it, so the stored layout is kept byte for byte
  // (stored fonts hold 0 in both).
  BITMAPFONT_RELEASE release;  // offset 8: set by a back end that made a texture
  void* texture;               // offset 16: the back end's texture record
  BitmapFontGlyph glyphs[BITMAPFONT_GLYPHS];
  // Glyph images follow.
};
static_assert(offsetof(BitmapFont, release) == 8, "stored layout");
static_assert(offsetof(BitmapFont, texture) == 16, "stored layout");
static_assert(offsetof(BitmapFont, glyphs) == BITMAPFONT_HEADER_SIZE, "stored layout");
static_assert(sizeof(BitmapFont) == size_t(BITMAPFONT_IMAGES_OFFSET), "stored layout");

// The glyph entry of a code 32..255, or null.
const BitmapFontGlyph* BitmapFont_Glyph(const BitmapFont* font, int32_t code);

// Byte offset of a glyph's image from the start of the font.
int64_t BitmapFont_ImageByteOffset(const BitmapFont* font, const BitmapFontGlyph* glyph);

// Bytes of one image unit: 4 for format 0x8888, 2 otherwise.
int32_t BitmapFont_UnitSize(const BitmapFont* font);

// Tab width in physical pixels: the space's advance times 4, kept in 8
// bits. 0 for a font whose space advance is 0 or 64 and more; such a font
// advances a tab by one space.
int32_t BitmapFont_TabWidth(const BitmapFont* font);

// max(line height, y offset of 'g' + image height of 'g'), physical pixels:
// a line always holds the descender of 'g'.
int32_t BitmapFont_FullLineHeight(const BitmapFont* font);

// Checks that size bytes hold a usable font: the header and glyph table fit,
// the pixel format is known, the scale shift is 0 or 1 (or the marker), and
// every glyph image with its rows and pixels lies inside the bytes. Returns 0
// with the last error "Invalid Font" otherwise.
[[nodiscard]] bool BitmapFont_Validate(const void* data, int64_t size);

// The advance of the character (logical pixels); 0 for codes below 32 or
// above 255 and for a null font.
int32_t BitmapFont_CharWidth(const BitmapFont* font, int32_t code);

// max(line height >> shift, (y offset of 'g' + height of 'g') >> shift).
int32_t BitmapFont_LineHeight(const BitmapFont* font);

// Measures the first length bytes of text (negative: up to the terminator;
// a terminator always ends the text). '\n' starts a new line, '\t' moves to
// the next tab stop, bytes below 32 add nothing; with BITMAPFONT_SKIP_MNEMONIC
// an '&' adds nothing. Fills rectangle->width and ->height (its position is
// left alone) and returns the width, logical pixels. 0 (and a zero size) for
// a null font or text.
int32_t BitmapFont_MeasureText(const BitmapFont* font, RenderRect* rectangle, const char* text,
                               int32_t length, int32_t flags);

// Wraps text in place to fit a box (logical pixels): a line too wide breaks
// at its last space or tab when a further line fits, else it is cut with the
// ellipsis 0x85 and the rest of its word becomes 0x1F bytes; a line that no
// longer fits cuts the text. The string's length follows the cuts. Returns
// the widest line in physical pixels.
int32_t BitmapFont_WrapText(const BitmapFont* font, string* text, int32_t boxWidth, int32_t boxHeight);

// The index of the caret position nearest to (x, y) in text laid out from
// (0, 0), logical pixels. At most length bytes are read (0: none; negative:
// up to the terminator). A point at or above the first line gives 0, as does
// a length that runs out before the line of the point; a text that ends
// before that line gives the index of its end.
int32_t BitmapFont_IndexAtPoint(int32_t x, int32_t y, const BitmapFont* font, const char* text,
                                int32_t length);

// Registers the 68 built-in fonts ("tahoma" and "tahoma@2x", sizes 8 to 24,
// regular then bold) with the resource manager. Returns the number
// registered.
int32_t BitmapFont_RegisterBuiltins();

// The built-in font of a family ("tahoma" or "tahoma@2x", size 8..24 and
// style 0 or 1; "monospace" or "monospace@2x", size 11, style 0), or null;
// *bytes (when given) gets the record's byte size.
BitmapFont* BitmapFont_FindBuiltin(const char* family, int32_t size, int32_t style,
                                   int64_t* bytes = nullptr);

// One unit of a font image in the font's pixel format as 0xAARRGGBB; 0 for
// an unknown format.
uint32_t BitmapFont_Texel(uint16_t format, const uint8_t* unit);
