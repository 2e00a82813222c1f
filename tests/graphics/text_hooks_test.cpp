// The text-engine hooks: hash golden values, presets, the font cache, the
// embedded faces, paths and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>

#include <unistd.h>

#include "graphics/font_atlas.h"
#include "graphics/label.h"
#include "graphics/text_hooks.h"
#include "graphics/text_hooks_testing.h"
#include "platform/display.h"

namespace {

// FNV-1a of the four little-endian bytes of a word, computed here the plain
// way so the golden values below do not depend on the code under test.
uint32_t RefFnvWord(uint32_t x) {
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < 4; ++i) {
    h ^= (x >> (8 * i)) & 0xFF;
    h *= 16777619u;
  }
  return h;
}

TEST(TextHooks, HashGoldenValues) {
  // The family's FNV-1a alone.
  uint32_t h = 0x811C9DC5u;
  for (char c : std::string("Tahoma")) {
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  for (uint32_t v : {17u, 400u, 0u}) h ^= RefFnvWord(v) + 0x9E3779B9u + (h << 6) + (h >> 2);
  EXPECT_EQ(FontCacheKey_Hash(FontPreset_ui(17)), h);

  // Fixed numbers, so a change of the mixing is seen even if the reference
  // above changed with it.
  EXPECT_EQ(RefFnvWord(0), 0x4B95F515u);
  EXPECT_EQ(FontCacheKey_Hash(FontDescriptor{"", 0, 0, 0}), 0x6ba62fd9u);
  EXPECT_EQ(FontCacheKey_Hash(FontPreset_ui(17)), 0x2fb80377u);
  EXPECT_EQ(FontCacheKey_Hash(FontPreset_monospace(12)), 0x1404a25bu);
  // Both zero scales give the same key.
  EXPECT_EQ(FontCacheKey_WithScale(123, 0.0f), FontCacheKey_WithScale(123, -0.0f));
  EXPECT_NE(FontCacheKey_WithScale(123, 1.0f), FontCacheKey_WithScale(123, 2.0f));
}

TEST(TextHooks, Presets) {
  EXPECT_EQ(FontPreset_bold(17), (FontDescriptor{"Tahoma-Bold", 17, 700, 0}));
  EXPECT_EQ(FontPreset_monospace(12), (FontDescriptor{"Menlo-Regular", 12, 400, 2}));
  EXPECT_EQ(FontPreset_ui(9), (FontDescriptor{"Tahoma", 9, 400, 0}));
}

TEST(TextHooks, InstallWritesThePlatformEntriesOnly) {
  TextEngineHooks saved = TextEngine_Hooks();
  TextEngine_Hooks() = TextEngineHooks();
  TextEngineHooks_Install();
  const TextEngineHooks& h = TextEngine_Hooks();
  EXPECT_TRUE(h.nativePath && h.joinPath && h.fileExists && h.readFile && h.fontAtlasFor);
  EXPECT_FALSE(h.releaseTexture || h.uploadTexture || h.displayScale);
  TextEngine_Hooks() = saved;
}

TEST(TextHooks, EmbeddedFacesAreFoundByNameWithoutRegardToCase) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  for (const char* name : {"Tahoma", "tahoma", "TAHOMA-BOLD", "Menlo-Regular"}) {
    ASSERT_TRUE(TextEngine_EmbeddedFace(name, &data, &size)) << name;
    ASSERT_GT(size, 4u);
    // A TrueType file starts with the version 1.0 tag.
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x01);
  }
  const uint8_t* bold = nullptr;
  size_t boldSize = 0;
  TextEngine_EmbeddedFace("Tahoma-Bold", &bold, &boldSize);
  TextEngine_EmbeddedFace("Tahoma", &data, &size);
  EXPECT_NE(data, bold);
  EXPECT_FALSE(TextEngine_EmbeddedFace("Arial", &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(TextEngine_EmbeddedFace("\"Tahoma\"", &data, &size));
}

TEST(TextHooks, FontCacheIdentityAndScale) {
  Display_SetScale(1.0f);
  auto a = TextEngine_FontAtlasFor(FontPreset_ui(13));
  auto b = TextEngine_FontAtlasFor(FontPreset_ui(13));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->scale().first, 96.0f);
  EXPECT_EQ(a->scale().second, 96.0f);
  EXPECT_EQ(a->descriptor().family, "Tahoma");
  EXPECT_EQ(a->descriptor().size, 13.0f);
  EXPECT_GT(a->lineMetrics().lineHeight, 0.0f);

  // Same resource, different family bytes: a second atlas.
  auto lower = TextEngine_FontAtlasFor(FontDescriptor{"tahoma", 13, 400, 0});
  EXPECT_NE(lower, a);
  EXPECT_EQ(lower->lineMetrics().lineHeight, a->lineMetrics().lineHeight);

  Display_SetScale(2.0f);
  auto doubled = TextEngine_FontAtlasFor(FontPreset_ui(13));
  EXPECT_NE(doubled, a);
  EXPECT_EQ(doubled->scale().second, 192.0f);
  Display_SetScale(1.0f);
  EXPECT_EQ(TextEngine_FontAtlasFor(FontPreset_ui(13)), a);

  auto mono = TextEngine_FontAtlasFor(FontPreset_monospace(13));
  EXPECT_TRUE(mono->descriptor().styleFlag1);
  EXPECT_FALSE(mono->descriptor().styleFlag0);
}

uint64_t Estimate(const std::shared_ptr<svinternal::FontAtlas>& atlas) {
  AtlasBitmapView v = atlas->textureSize();
  return uint64_t(v.width) * uint64_t(v.height) * 5;
}

// Starts from an empty cache and puts the budget back afterwards.
class FontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_SetScale(1.0f);
    TextEngine_SetFontCacheBudget(0);
    ASSERT_EQ(0u, TextEngine_FontCacheCount());
    ASSERT_EQ(0u, TextEngine_FontCacheBytes());
    TextEngine_SetFontCacheBudget(FONT_CACHE_BUDGET);
  }
  void TearDown() override { TextEngine_SetFontCacheBudget(FONT_CACHE_BUDGET); }
};

TEST_F(FontCacheTest, KeepsItsBudgetDroppingTheLeastRecentlyRequested) {
  std::weak_ptr<svinternal::FontAtlas> a, b, c;
  uint64_t total = 0;
  {
    auto sa = TextEngine_FontAtlasFor(FontPreset_ui(20));
    auto sb = TextEngine_FontAtlasFor(FontPreset_ui(21));
    auto sc = TextEngine_FontAtlasFor(FontPreset_ui(22));
    total = Estimate(sa) + Estimate(sb) + Estimate(sc);
    a = sa, b = sb, c = sc;
  }
  EXPECT_EQ(3u, TextEngine_FontCacheCount());
  EXPECT_EQ(total, TextEngine_FontCacheBytes());
  EXPECT_FALSE(a.expired() || b.expired() || c.expired()) << "the cache keeps them";

  // a asked for again: b is now the least recently requested.
  EXPECT_EQ(a.lock(), TextEngine_FontAtlasFor(FontPreset_ui(20)));
  TextEngine_SetFontCacheBudget(total - 1);
  EXPECT_TRUE(b.expired());
  EXPECT_FALSE(a.expired() || c.expired());
  EXPECT_LE(TextEngine_FontCacheBytes(), total - 1);
  EXPECT_EQ(2u, TextEngine_FontCacheCount());

  // The atlas just asked for stays even when it alone passes the budget;
  // an atlas still used elsewhere lives on outside the cache.
  std::shared_ptr<svinternal::FontAtlas> held = c.lock();
  TextEngine_SetFontCacheBudget(1);
  EXPECT_EQ(0u, TextEngine_FontCacheCount());
  EXPECT_TRUE(a.expired());
  EXPECT_FALSE(c.expired());
  auto big = TextEngine_FontAtlasFor(FontPreset_ui(30));
  EXPECT_EQ(1u, TextEngine_FontCacheCount());
  EXPECT_EQ(Estimate(big), TextEngine_FontCacheBytes());
  auto again = TextEngine_FontAtlasFor(FontPreset_ui(22));
  EXPECT_NE(held, again) << "a forgotten font is made anew";
  EXPECT_EQ(again->descriptor().size, 22.0f);
  EXPECT_EQ(1u, TextEngine_FontCacheCount());
}

TEST_F(FontCacheTest, SizesPastTheLargestShareItsAtlas) {
  auto largest = TextEngine_FontAtlasFor(FontPreset_ui(FONT_SIZE_MAX));
  EXPECT_EQ(float(FONT_SIZE_MAX), largest->descriptor().size);
  for (int32_t size : {FONT_SIZE_MAX + 1, 633, 10000, INT32_MAX}) {
    EXPECT_EQ(largest, TextEngine_FontAtlasFor(FontPreset_ui(size))) << size;
    EXPECT_EQ(FONT_SIZE_MAX, FontSize_Clamp(size));
  }
  EXPECT_EQ(12, FontSize_Clamp(12));
  EXPECT_EQ(1u, TextEngine_FontCacheCount());
  // The whole Latin set fits the atlas at the largest size, even at double
  // density.
  Display_SetScale(2.0f);
  auto doubled = TextEngine_FontAtlasFor(FontPreset_ui(10000));
  EXPECT_EQ(float(FONT_SIZE_MAX), doubled->descriptor().size);
  for (uint32_t code : {uint32_t('A'), uint32_t('z'), 0xFFu, 0xC0u}) {
    EXPECT_GT(doubled->glyph(doubled->glyphForCodepoint(code)).pixelWidth, 0u) << code;
  }
  Display_SetScale(1.0f);
}

// Labels lay out and let go: the cache alone keeps atlases alive.
TEST_F(FontCacheTest, LabelsDoNotHoldAtlasesTheCacheForgot) {
  TextEngineHooks saved = TextEngine_Hooks();
  TextEngine_Hooks().fontAtlasFor = TextEngine_FontAtlasFor;
  std::vector<svPomelBridge::LabelView> labels;
  std::vector<std::weak_ptr<svinternal::FontAtlas>> atlases;
  for (int32_t size = 30; size < 38; size++) {
    svPomelBridge::LabelView label(FontSpec{size, 400, 0});
    svPomelBridge::LabelView_SetText(label, "Label");
    const svPomelBridge::IntRect box = svPomelBridge::LabelView_GetTextBounds(label);
    EXPECT_GT(box.width, 0) << size;
    EXPECT_GT(svPomelBridge::LabelView_MeasureInBox(label, 500, 500).width, 0) << size;
    labels.push_back(label);
    atlases.push_back(TextEngine_FontAtlasFor(FontPreset_ui(size)));
  }
  TextEngine_SetFontCacheBudget(0);
  for (size_t k = 0; k < atlases.size(); k++) EXPECT_TRUE(atlases[k].expired()) << k;
  // Laid out again, a label gets its atlas anew.
  svPomelBridge::LabelView_SetText(labels[0], "Other");
  EXPECT_GT(svPomelBridge::LabelView_GetTextBounds(labels[0]).width, 0);
  TextEngine_Hooks() = saved;
}

TEST(TextHooks, CollidingKeysGetTheirOwnAtlases) {
  // Find two families without embedded data whose full keys collide.
  Display_SetScale(1.0f);
  std::unordered_map<uint32_t, int> seen;
  int first = -1, second = -1;
  for (int i = 0; i < 2000000 && first < 0; ++i) {
    uint32_t key = FontCacheKey_WithScale(FontCacheKey_Hash(FontDescriptor{"f" + std::to_string(i), 10, 400, 0}), 1.0f);
    auto found = seen.emplace(key, i);
    if (!found.second) {
      first = found.first->second;
      second = i;
    }
  }
  ASSERT_GE(first, 0) << "no collision found";
  FontDescriptor a{"f" + std::to_string(first), 10, 400, 0};
  FontDescriptor b{"f" + std::to_string(second), 10, 400, 0};
  auto atlasA = TextEngine_FontAtlasFor(a);
  auto atlasB = TextEngine_FontAtlasFor(b);
  EXPECT_NE(atlasA, atlasB);
  EXPECT_EQ(atlasA->descriptor().family, a.family);
  EXPECT_EQ(atlasB->descriptor().family, b.family);
  // Without data the atlas has no face and answers zeros.
  EXPECT_EQ(atlasA->glyphForCodepoint('A'), 0u);
  EXPECT_EQ(atlasA->glyph(0).advance, 0.0f);
}

TEST(TextHooks, JoinAndNativePaths) {
  struct Case {
    std::string base, relative, expected;
  };
  const Case cases[] = {
      {"a/b", "/c/d", "a/b/c/d"}, {"", "c/d", "c/d"},     {"", "//c", "c"},         {"a/", "c", "a/c"},
      {"a", "", "a"},             {"a", "///", "a"},       {"/", "x", "/x"},
  };
  for (const Case& c : cases) {
    std::string base = c.base;
    TextEngine_JoinPath(base, c.relative);
    EXPECT_EQ(base, c.expected) << c.base << " + " << c.relative;
  }
  EXPECT_EQ(TextEngine_NativePath("a\\b/c"), "a\\b/c");
}

TEST(TextHooks, Utf8ToWideIsStrict) {
  EXPECT_EQ(Utf8_ToWide(""), u"");
  EXPECT_EQ(Utf8_ToWide("a\xC3\xA9"), u"a\u00E9");
  EXPECT_EQ(Utf8_ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8_ToWide("\xEF\xBF\xBD"), u"\uFFFD");
  EXPECT_EQ(Utf8_ToWide("ok\xC3"), u"");
  EXPECT_EQ(Utf8_ToWide("\xED\xA0\x80"), u"");
}

TEST(TextHooks, ReadFileAndFileExists) {
  char dir[] = "/tmp/orvex_texthooks_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/data.bin";
  std::string hidden = std::string(dir) + "/.hidden";
  {
    std::ofstream(path, std::ios::binary) << std::string("ab\0c", 4);
    std::ofstream(hidden) << "x";
  }
  std::vector<uint8_t> out = {9, 9};
  EXPECT_TRUE(TextEngine_ReadFile(path, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
  EXPECT_FALSE(TextEngine_ReadFile(std::string(dir) + "/missing", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(TextEngine_ReadFile(std::string(dir) + "/\xFF", out));
  EXPECT_FALSE(TextEngine_ReadFile(dir, out)) << "a folder is not a file";

  EXPECT_TRUE(TextEngine_FileExists(path));
  EXPECT_TRUE(TextEngine_FileExists(dir));
  EXPECT_FALSE(TextEngine_FileExists(hidden));
  EXPECT_FALSE(TextEngine_FileExists(std::string(dir) + "/missing"));
  EXPECT_FALSE(TextEngine_FileExists(path + "\xC3"));
  EXPECT_FALSE(TextEngine_FileExists(""));
  std::remove(path.c_str());
  std::remove(hidden.c_str());
  rmdir(dir);
}

}  // namespace
