// The text engine's reach outside itself: one global table of eight
// function pointers (texture release and upload and the display scale,
// filled by the back end; paths, files and the font hook, filled at program
// entry), the font request `FontDescriptor` with its three presets, and the
// font cache behind the font hook, which builds glyph atlases from the
// TrueType faces embedded in the program. The cache keeps its atlases
// within a byte budget, forgetting the least recently requested, and serves
// sizes past FONT_SIZE_MAX at that size.
//
// The embedded faces are found by family name without regard to case:
// "Tahoma", "Tahoma-Bold" and "Menlo-Regular" (free stand-ins compiled in).
// A family without embedded data gets an atlas without a face: its text
// lays out with zero advances and draws nothing.
//
// User-interface thread only; the table is written before any other thread
// exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svinternal {
class FontAtlas;
}

struct FontDescriptor {
  std::string family;  // family name, also the name of the embedded data
  int32_t size = 0;    // logical units
  int32_t weight = 400;
  uint32_t style = 0;  // bit 0 and bit 1 (monospace preset)

  bool operator==(const FontDescriptor& other) const {
    return family == other.family && size == other.size && weight == other.weight && style == other.style;
  }
};

FontDescriptor FontPreset_ui(int32_t size);         // "Tahoma", 400, 0
FontDescriptor FontPreset_monospace(int32_t size);  // "Menlo-Regular", 400, 2
FontDescriptor FontPreset_bold(int32_t size);       // "Tahoma-Bold", 700, 0

// A texture of the back end: two words, both 0 for none.
struct TextureHandle {
  uint32_t words[2] = {0, 0};
  bool empty() const { return words[0] == 0 && words[1] == 0; }
  bool operator==(const TextureHandle& o) const { return words[0] == o.words[0] && words[1] == o.words[1]; }
};

struct TextEngineHooks {
  // Back end: frees the texture of the handle and forgets it (unknown
  // handles are ignored).
  void (*releaseTexture)(TextureHandle* handle) = nullptr;
  // Back end (Direct3D only): creates the texture when the handle names
  // none (writing the new handle) or replaces it with the whole bitmap.
  void (*uploadTexture)(TextureHandle* handle, int32_t width, int32_t height, const uint8_t* pixels) = nullptr;
  // Platform: appends relative to base with one separator.
  void (*joinPath)(std::string& base, const std::string& relative) = nullptr;
  // Platform: the path in the system's own form.
  std::string (*nativePath)(const std::string& path) = nullptr;
  // Platform: the shared, cached atlas of a font; never null.
  std::shared_ptr<svinternal::FontAtlas> (*fontAtlasFor)(const FontDescriptor& font) = nullptr;
  // Platform: the whole file (UTF-8 path) into out; false on any failure.
  bool (*readFile)(const std::string& path, std::vector<uint8_t>& out) = nullptr;
  // Platform: the path (UTF-8) exists and is not hidden.
  bool (*fileExists)(const std::string& path) = nullptr;
  // Back end: the scale it draws with.
  float (*displayScale)() = nullptr;
};

// The one table.
TextEngineHooks& TextEngine_Hooks();

// Writes the five platform entries (paths, files, font hook). The program
// entry calls it first thing, before the platform starts.
void TextEngineHooks_Install();

// FNV-1a of the family, mixed with the size, weight and style.
uint32_t FontCacheKey_Hash(const FontDescriptor& font);
// The cache key's hash: the descriptor's hash mixed with the bits of the
// display scale (both zeros alike).
uint32_t FontCacheKey_WithScale(uint32_t hash, float displayScale);

// The largest font size (logical units) an atlas is made for: larger
// requests get an atlas of this size. The editor offers sizes up to 24; an
// atlas holds every glyph of the Latin set in four positions, so its cost
// (making it, and the back end's texture of it) grows with the square of
// the size: at this size about 6 MB (21 MB at double density), so that a
// project with every size up to it still fits the cache and shows in about
// a second.
constexpr int32_t FONT_SIZE_MAX = 48;
// The size a font request is served at: at most FONT_SIZE_MAX.
int32_t FontSize_Clamp(int32_t size);

// The font cache keeps atlases whose estimated bytes (the coverage bitmap
// and the back end's texture of it) stay within this budget; past it the
// least recently requested atlases are forgotten.
constexpr uint64_t FONT_CACHE_BUDGET = uint64_t(192) << 20;

// The platform entries (also reachable through the table).
std::shared_ptr<svinternal::FontAtlas> TextEngine_FontAtlasFor(const FontDescriptor& font);
void TextEngine_JoinPath(std::string& base, const std::string& relative);
std::string TextEngine_NativePath(const std::string& path);
[[nodiscard]] bool TextEngine_ReadFile(const std::string& path, std::vector<uint8_t>& out);
bool TextEngine_FileExists(const std::string& path);

// Strict UTF-8 to UTF-16: empty for an empty text, a length beyond a signed
// 32-bit count, or any invalid sequence.
std::u16string Utf8_ToWide(const std::string& text);

// The embedded TrueType data of a family (found by name without regard to
// case); false with null data when the program carries none.
bool TextEngine_EmbeddedFace(const std::string& family, const uint8_t** data, size_t* size);
