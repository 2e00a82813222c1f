// Generates the built-in bitmap fonts at build time.
//
//   orvex_fontgen <regular.ttf> <bold.ttf> <out.bin> [<mono.ttf>]
//
// Renders the codes 32..255 (read as CP1252) of the two faces with FreeType
// at sizes 8 to 24, at normal and double density, into the run-length font
// layout (24-byte header, 224 glyph entries, images of 16-bit units with
// luminance in the low byte and alpha in the high byte), and writes them
// all into one file that the programs link as data:
//
//   "OVBF", u32 count, then count entries of 16 bytes
//   {u32 offset, u16 point size, u8 style (0 regular, 1 bold),
//    u8 density (1 or 2), u32 length, u32 family (0 the proportional set,
//    1 monospace)}, then the fonts, each at a 16-byte boundary.
//
// With a monospace face the file also holds the "monospace" font of size
// 11, regular, at both densities: every glyph advances by one cell, the
// advance of the face's digits.
//
// The cell width, line height and space advance of every font follow one
// table; the rows at sizes 8, 12, 16 and 24 are fixed values, the sizes
// between them are interpolated, and double density doubles them. A glyph
// wider than the cell is drawn smaller until it fits.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCode = 32;
constexpr int kGlyphs = 224;
constexpr int kImagesOffset = 24 + kGlyphs * 8;

// Unicode of the CP1252 bytes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Unicode(int code) {
  if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
  return uint32_t(code);
}

struct Metrics {
  int cell;
  int line;
  int space;
};

// The fixed rows of the regular set; bold differs in its cell width.
struct FixedRow {
  int size;
  Metrics metrics;
};
constexpr FixedRow kRegularRows[] = {{8, {9, 9, 4}}, {12, {13, 13, 4}}, {16, {16, 17, 5}}, {24, {23, 26, 8}}};

int Lerp(int a, int b, int t, int range) { return int(std::lround(a + double(b - a) * t / range)); }

Metrics RegularMetrics(int size) {
  for (size_t i = 0; i + 1 < std::size(kRegularRows); ++i) {
    const FixedRow& lo = kRegularRows[i];
    const FixedRow& hi = kRegularRows[i + 1];
    if (size < lo.size || size > hi.size) continue;
    int t = size - lo.size, range = hi.size - lo.size;
    return {Lerp(lo.metrics.cell, hi.metrics.cell, t, range), Lerp(lo.metrics.line, hi.metrics.line, t, range),
            Lerp(lo.metrics.space, hi.metrics.space, t, range)};
  }
  return kRegularRows[0].metrics;
}

Metrics FontMetrics(int size, int style) {
  Metrics m = RegularMetrics(size);
  if (style == 1) m.cell += size >= 18 ? 2 : 1;  // bold 12: 14, 13, 4
  return m;
}

struct Glyph {
  int8_t xOffset = 0;
  int8_t yOffset = 0;
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t advance = 0;
  std::vector<uint16_t> units;
};

int8_t ClampS8(long v) { return int8_t(v < -128 ? -128 : v > 127 ? 127 : v); }
uint8_t ClampU8(long v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Renders one glyph at pixelSize (26.6), shrinking it until its image fits
// the cell.
bool RenderGlyph(FT_Face face, uint32_t unicode, long pixelSize, int cell, int baseline, Glyph* out) {
  FT_UInt index = FT_Get_Char_Index(face, unicode);
  if (index == 0) return false;
  for (long size = pixelSize; size >= 64; size -= size / 16 > 4 ? size / 16 : 4) {
    if (FT_Set_Char_Size(face, 0, size, 72, 72)) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return false;
    const FT_Bitmap& b = face->glyph->bitmap;
    if (int(b.width) > cell && size > 64) continue;
    out->advance = ClampU8(std::lround(face->glyph->advance.x / 64.0));
    out->xOffset = ClampS8(face->glyph->bitmap_left);
    out->yOffset = ClampS8(baseline - face->glyph->bitmap_top);
    out->width = ClampU8(b.width);
    out->height = ClampU8(b.rows);
    out->units.clear();
    if (out->width == 0 || out->height == 0) {
      out->width = out->height = 0;
      return true;
    }
    for (int y = 0; y < out->height; ++y) {
      const uint8_t* row = b.buffer + long(y) * b.pitch;
      int first = 0, last = int(out->width) - 1;
      while (first < out->width && row[first] == 0) ++first;
      while (last >= first && row[last] == 0) --last;
      if (first > last) {
        out->units.push_back(uint16_t(out->width));  // skip the whole row, no pixels
        continue;
      }
      int count = last - first + 1;
      out->units.push_back(uint16_t(first | count << 8));
      for (int x = first; x <= last; ++x) out->units.push_back(uint16_t(0xFF | row[x] << 8));
    }
    return true;
  }
  return false;
}

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

// The metrics of the monospace font: the cell is the digits' advance, the
// line the face's height.
Metrics MonospaceMetrics(FT_Face face, int size) {
  if (FT_Set_Char_Size(face, 0, long(size) * 64, 72, 72)) return {size, size + 2, size / 2};
  const int line = int(std::ceil((face->size->metrics.ascender - face->size->metrics.descender) / 64.0));
  int cell = size / 2;
  FT_UInt index = FT_Get_Char_Index(face, '0');
  if (index && !FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) {
    cell = int(std::lround(face->glyph->advance.x / 64.0));
  }
  return {cell, line, cell};
}

std::vector<uint8_t> MakeFont(FT_Face face, int size, int style, int density, const Metrics* fixed = nullptr) {
  Metrics m = fixed ? *fixed : FontMetrics(size, style);
  const int cell = m.cell * density, line = m.line * density, space = m.space * density;
  const long pixelSize = long(size) * density * 64;
  if (FT_Set_Char_Size(face, 0, pixelSize, 72, 72)) return {};
  const double ascender = face->size->metrics.ascender / 64.0;
  const double descender = -face->size->metrics.descender / 64.0;
  const int baseline = int(std::lround(line * ascender / (ascender + descender)));

  std::vector<uint8_t> font(kImagesOffset, 0);
  Put16(font, 0, uint16_t(cell));
  Put16(font, 2, uint16_t(line));
  Put16(font, 4, 0x8800);
  Put16(font, 6, uint16_t(density == 2 ? 1 : 0));
  std::vector<uint16_t> images;
  for (int i = 0; i < kGlyphs; ++i) {
    const int code = kFirstCode + i;
    Glyph g;
    uint32_t unicode = Unicode(code);
    if (code == 0x20 || code == 0xA0) {
      g.advance = uint8_t(space);
    } else if (unicode != 0) {
      RenderGlyph(face, unicode, pixelSize, cell, baseline, &g);
      // Monospace: every glyph takes one cell.
      if (fixed && g.width) g.advance = uint8_t(cell);
    }
    uint8_t* entry = &font[24 + size_t(i) * 8];
    entry[0] = uint8_t(g.xOffset);
    entry[1] = uint8_t(g.yOffset);
    entry[2] = g.width;
    entry[3] = g.height;
    entry[4] = g.advance;
    uint32_t offset = g.width ? uint32_t(images.size()) : 0;
    entry[5] = uint8_t(offset);
    entry[6] = uint8_t(offset >> 8);
    entry[7] = uint8_t(offset >> 16);
    images.insert(images.end(), g.units.begin(), g.units.end());
  }
  for (uint16_t unit : images) {
    font.push_back(uint8_t(unit));
    font.push_back(uint8_t(unit >> 8));
  }
  return font;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <regular.ttf> <bold.ttf> <out.bin> [<mono.ttf>]\n", argv[0]);
    return 2;
  }
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    std::fprintf(stderr, "fontgen: cannot start FreeType\n");
    return 1;
  }
  FT_Face faces[2] = {nullptr, nullptr};
  for (int style = 0; style < 2; ++style) {
    if (FT_New_Face(library, argv[1 + style], 0, &faces[style]) ||
        FT_Select_Charmap(faces[style], FT_ENCODING_UNICODE)) {
      std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1 + style]);
      return 1;
    }
  }

  struct Item {
    int size, style, density;
    std::vector<uint8_t> bytes;
    int family = 0;
  };
  std::vector<Item> items;
  for (int density = 1; density <= 2; ++density) {
    for (int style = 0; style < 2; ++style) {
      for (int size = 8; size <= 24; ++size) {
        std::vector<uint8_t> bytes = MakeFont(faces[style], size, style, density);
        if (bytes.empty()) {
          std::fprintf(stderr, "fontgen: cannot render size %d style %d\n", size, style);
          return 1;
        }
        items.push_back({size, style, density, std::move(bytes)});
      }
    }
  }
  if (argc == 5) {
    FT_Face mono = nullptr;
    if (FT_New_Face(library, argv[4], 0, &mono) || FT_Select_Charmap(mono, FT_ENCODING_UNICODE)) {
      std::fprintf(stderr, "fontgen: cannot open %s\n", argv[4]);
      return 1;
    }
    for (int density = 1; density <= 2; ++density) {
      Metrics m = MonospaceMetrics(mono, 11);
      std::vector<uint8_t> bytes = MakeFont(mono, 11, 0, density, &m);
      if (bytes.empty()) {
        std::fprintf(stderr, "fontgen: cannot render the monospace font\n");
        return 1;
      }
      items.push_back({11, 0, density, std::move(bytes), 1});
    }
    FT_Done_Face(mono);
  }
  for (FT_Face face : faces) FT_Done_Face(face);
  FT_Done_FreeType(library);

  std::vector<uint8_t> blob(8 + items.size() * 16, 0);
  std::memcpy(blob.data(), "OVBF", 4);
  Put32(blob, 4, uint32_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    blob.resize((blob.size() + 15) & ~size_t(15), 0);
    size_t entry = 8 + i * 16;
    Put32(blob, entry, uint32_t(blob.size()));
    blob[entry + 4] = uint8_t(items[i].size);
    blob[entry + 5] = 0;
    blob[entry + 6] = uint8_t(items[i].style);
    blob[entry + 7] = uint8_t(items[i].density);
    Put32(blob, entry + 8, uint32_t(items[i].bytes.size()));
    Put32(blob, entry + 12, uint32_t(items[i].family));
    blob.insert(blob.end(), items[i].bytes.begin(), items[i].bytes.end());
  }

  // Written beside the target and renamed, so a failed run leaves no half file.
  std::string temporary = std::string(argv[3]) + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", temporary.c_str());
    return 1;
  }
  bool ok = std::fwrite(blob.data(), 1, blob.size(), f) == blob.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), argv[3]) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
