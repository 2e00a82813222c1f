// The text-engine hooks, the embedded faces and the font cache.
#include "graphics/text_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "graphics/font_atlas.h"
#include "graphics/text_decode.h"
#include "platform/display.h"
#include "platform/permanent.h"

extern "C" {
extern const uint8_t orvex_face_sans[];
extern const uint8_t orvex_face_sans_end[];
extern const uint8_t orvex_face_sans_bold[];
extern const uint8_t orvex_face_sans_bold_end[];
extern const uint8_t orvex_face_mono[];
extern const uint8_t orvex_face_mono_end[];
}

namespace {

constexpr uint32_t kFnvStart = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kGolden = 0x9E3779B9u;

uint32_t Fnv(uint32_t h, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

// FNV-1a over the four little-endian bytes of a word.
uint32_t FnvWord(uint32_t x) {
  uint8_t bytes[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
  return Fnv(kFnvStart, bytes, 4);
}

uint32_t Mix(uint32_t h, uint32_t value) { return h ^ (FnvWord(value) + kGolden + (h << 6) + (h >> 2)); }

TextEngineHooks g_hooks;

struct EmbeddedFace {
  const char* name;  // the resource name: the family in capitals, quoted
  const uint8_t* begin;
  const uint8_t* end;
};

const EmbeddedFace kFaces[] = {
    {"\"TAHOMA\"", orvex_face_sans, orvex_face_sans_end},
    {"\"TAHOMA-BOLD\"", orvex_face_sans_bold, orvex_face_sans_bold_end},
    {"\"MENLO-REGULAR\"", orvex_face_mono, orvex_face_mono_end},
};

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
    if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The cache compares whole requests: the family bytes, size, weight, style
// and the display scale's bits, so two fonts whose hashes collide never
// share an atlas.
struct CacheKey {
  FontDescriptor font;
  uint32_t scaleBits;
  uint32_t hash;
  bool operator==(const CacheKey& o) const { return hash == o.hash && scaleBits == o.scaleBits && font == o.font; }
};
struct CacheKeyHash {
  size_t operator()(const CacheKey& k) const { return k.hash; }
};

// What an atlas costs: its coverage bitmap (a byte a pixel) and the texture
// the drawing back end keeps of it (SoftDevice holds four bytes a texel),
// so five bytes a pixel.
uint64_t AtlasBytes(const svinternal::FontAtlas& atlas) {
  const AtlasBitmapView view = atlas.textureSize();
  if (view.width <= 0 || view.height <= 0) return 0;
  return uint64_t(view.width) * uint64_t(view.height) * 5;
}

// An atlas of the cache, its byte estimate when it was last looked at, and
// the cache's use count at its last request.
struct CacheEntry {
  std::shared_ptr<svinternal::FreeTypeFontAtlas> atlas;
  uint64_t bytes = 0;
  uint64_t lastUse = 0;
};
using FontCache = std::unordered_map<CacheKey, CacheEntry, CacheKeyHash>;

// The cache: its atlases, the sum of their estimates, the use count and
// the budget.
struct FontCacheState {
  FontCache map;
  uint64_t bytes = 0;
  uint64_t uses = 0;
  uint64_t budget = FONT_CACHE_BUDGET;
};

FontCacheState& State() {
  // Never destroyed: an atlas hands its texture back through the drawing
  // back end, which may be gone when the process ends.
  static PERMANENT<FontCacheState> state([] {
    FontCacheState s;
    s.map.rehash(8);
    s.map.max_load_factor(1.0f);
    return s;
  }());
  return *state;
}

FontCache& Cache() { return State().map; }

// Takes the entry's estimate again (an atlas grows when text asks for new
// code points) and marks it requested now.
void Touch(FontCacheState& state, CacheEntry& entry) {
  const uint64_t bytes = AtlasBytes(*entry.atlas);
  state.bytes = state.bytes - entry.bytes + bytes;
  entry.bytes = bytes;
  entry.lastUse = ++state.uses;
}

// Forgets the least recently requested atlases other than keep until the
// cache fits its budget. An atlas still in use elsewhere lives on with its
// users; the next request for its font makes a new one.
void Trim(FontCacheState& state, const svinternal::FontAtlas* keep) {
  while (state.bytes > state.budget) {
    auto oldest = state.map.end();
    for (auto it = state.map.begin(); it != state.map.end(); ++it) {
      if (it->second.atlas.get() == keep) continue;
      if (oldest == state.map.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest == state.map.end()) return;
    state.bytes -= oldest->second.bytes;
    state.map.erase(oldest);
  }
}

uint32_t ScaleBits(float scale) {
  if (scale == 0.0f) return 0;  // +0 and -0 alike
  uint32_t bits;
  std::memcpy(&bits, &scale, 4);
  return bits;
}

bool AllSlashes(const std::string& s) {
  for (char c : s)
    if (c != '/') return false;
  return true;
}

}  // namespace

TextEngineHooks& TextEngine_Hooks() { return g_hooks; }

FontDescriptor FontPreset_ui(int32_t size) { return {"Tahoma", size, 400, 0}; }
FontDescriptor FontPreset_monospace(int32_t size) { return {"Menlo-Regular", size, 400, 2}; }
FontDescriptor FontPreset_bold(int32_t size) { return {"Tahoma-Bold", size, 700, 0}; }

uint32_t FontCacheKey_Hash(const FontDescriptor& font) {
  uint32_t h = Fnv(kFnvStart, font.family.data(), font.family.size());
  h = Mix(h, uint32_t(font.size));
  h = Mix(h, uint32_t(font.weight));
  h = Mix(h, font.style);
  return h;
}

uint32_t FontCacheKey_WithScale(uint32_t hash, float displayScale) { return Mix(hash, ScaleBits(displayScale)); }

bool TextEngine_EmbeddedFace(const std::string& family, const uint8_t** data, size_t* size) {
  std::string name = "\"" + family + "\"";
  for (const EmbeddedFace& face : kFaces) {
    if (EqualNoCase(name, face.name)) {
      *data = face.begin;
      *size = size_t(face.end - face.begin);
      return true;
    }
  }
  *data = nullptr;
  *size = 0;
  return false;
}

int32_t FontSize_Clamp(int32_t size) {
  if (size > FONT_SIZE_MAX) return FONT_SIZE_MAX;
  return size;
}

std::shared_ptr<svinternal::FontAtlas> TextEngine_FontAtlasFor(const FontDescriptor& request) {
  FontDescriptor font = request;
  font.size = FontSize_Clamp(font.size);
  float scale = Display_GetScale();
  CacheKey key{font, ScaleBits(scale), FontCacheKey_WithScale(FontCacheKey_Hash(font), scale)};
  FontCacheState& state = State();
  FontCache& cache = state.map;
  auto found = cache.find(key);
  if (found != cache.end()) {
    std::shared_ptr<svinternal::FontAtlas> atlas = found->second.atlas;
    Touch(state, found->second);
    if (state.bytes > state.budget) Trim(state, atlas.get());
    return atlas;
  }

  const uint8_t* data = nullptr;
  size_t size = 0;
  TextEngine_EmbeddedFace(font.family, &data, &size);
  // The embedded bytes live as long as the program: the share frees nothing.
  std::shared_ptr<const uint8_t> bytes(data, [](const uint8_t*) {});

  FontAtlasConfig config;
  config.description.family = font.family;
  config.description.size = float(font.size);
  config.description.weight = font.weight;
  config.description.styleFlag0 = (font.style & 1) != 0;
  config.description.styleFlag1 = (font.style & 2) != 0;
  config.preload = FontAtlas_latinCodepoints();
  config.baseDpi = 96.0f;
  config.deviceDpi = 96.0f * scale;
  auto atlas = std::make_shared<svinternal::FreeTypeFontAtlas>(bytes, size, config);
  auto placed = cache.emplace(std::move(key), CacheEntry{atlas, 0, 0});
  Touch(state, placed.first->second);
  Trim(state, atlas.get());
  return atlas;
}

uint64_t TextEngine_FontCacheBytes() { return State().bytes; }
size_t TextEngine_FontCacheCount() { return Cache().size(); }
uint64_t TextEngine_FontCacheBudget() { return State().budget; }
void TextEngine_SetFontCacheBudget(uint64_t bytes) {
  FontCacheState& state = State();
  state.budget = bytes;
  Trim(state, nullptr);
}

// Paths are opaque bytes in the system's own form ("/" separated); the
// join drops the relative part's leading separators and puts exactly one
// between the two.
void TextEngine_JoinPath(std::string& base, const std::string& relative) {
  if (relative.empty() || AllSlashes(relative)) return;
  size_t start = relative.find_first_not_of('/');
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base.append(relative, start, std::string::npos);
}

std::string TextEngine_NativePath(const std::string& path) { return path; }

std::u16string Utf8_ToWide(const std::string& text) {
  std::u16string out;
  if (text.empty() || text.size() > size_t(INT32_MAX)) return out;
  StringDecoder decoder(text, TEXT_ENCODING_UTF8);
  for (auto it = decoder.begin(); it.hasNext();) {
    DecodedCodepoint d = it.next();
    // A replacement character is only valid when it was written as one.
    if (d.codepoint == CODEPOINT_REPLACEMENT && d.length == 1) return std::u16string();
    if (d.codepoint >= 0x10000) {
      uint32_t v = d.codepoint - 0x10000;
      out.push_back(char16_t(0xD800 + (v >> 10)));
      out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(char16_t(d.codepoint));
    }
  }
  return out;
}

bool TextEngine_ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  if (Utf8_ToWide(path).empty() || path.find('\0') != std::string::npos) return false;
  // Only regular files: a folder opens but has no bytes to give.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error) || error) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return false;
  }
  long size = std::ftell(file);
  if (size < 0 || uint64_t(size) >= (uint64_t(1) << 32) || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  out.resize(size_t(size));
  size_t got = size ? std::fread(out.data(), 1, size_t(size), file) : 0;
  bool bad = got != size_t(size) || std::ferror(file);
  std::fclose(file);
  if (bad) {
    out.clear();
    return false;
  }
  return true;
}

// Hidden files are those whose name starts with a dot.
bool TextEngine_FileExists(const std::string& path) {
  if (Utf8_ToWide(path).empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  std::filesystem::path p(path);
  if (!std::filesystem::exists(p, error) || error) return false;
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  return name.empty() || name[0] != '.' || name == "." || name == "..";
}

void TextEngineHooks_Install() {
  g_hooks.nativePath = TextEngine_NativePath;
  g_hooks.joinPath = TextEngine_JoinPath;
  g_hooks.fileExists = TextEngine_FileExists;
  g_hooks.readFile = TextEngine_ReadFile;
  g_hooks.fontAtlasFor = TextEngine_FontAtlasFor;
}
