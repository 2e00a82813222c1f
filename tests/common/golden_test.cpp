// The golden-picture helper itself: which values of ORVEX_UPDATE_GOLDEN
// rewrite, the refusal of flat pictures (written, stored or compared), the
// per-channel tolerance and the stray-pixel allowance, the opaque RGB files
// it writes, the checker under transparent pixels, and the actual and diff
// pictures a failure leaves behind.
#include "common/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 16;
constexpr int32_t kH = 12;

// A picture with something in it: a dark ground, a lighter square and a
// gradient row, in 0xAARRGGBB words with an alpha byte that means nothing.
std::vector<uint32_t> Scene() {
  std::vector<uint32_t> p(size_t(kW) * kH, 0x00202020u);
  for (int32_t y = 2; y < 8; ++y) {
    for (int32_t x = 3; x < 9; ++x) p[size_t(y) * kW + size_t(x)] = 0x7FC04020u;
  }
  for (int32_t x = 0; x < kW; ++x) p[size_t(10) * kW + size_t(x)] = 0xFF000000u | uint32_t(x * 16) << 8;
  return p;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GoldenHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("ORVEX_UPDATE_GOLDEN");
    if (saved) saved_ = saved;
    unsetenv("ORVEX_UPDATE_GOLDEN");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(::testing::TempDir()) / (std::string("golden_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "golden");
  }
  void TearDown() override {
    if (saved_) setenv("ORVEX_UPDATE_GOLDEN", saved_->c_str(), 1);
    else unsetenv("ORVEX_UPDATE_GOLDEN");
    fs::remove_all(root_);
  }

  std::string Golden(const char* name = "scene") const { return (root_ / "golden" / name).string() + ".png"; }
  std::string Failures() const { return (root_ / "failures").string(); }

  GoldenResult Check(const std::vector<uint32_t>& pixels, const GoldenOptions& options = GoldenOptions(),
                     const char* name = "scene") {
    return Golden_Check(Golden(name), Failures(), pixels.data(), kW, kH, options);
  }
  GoldenResult Write(const std::vector<uint32_t>& pixels, const GoldenOptions& options = GoldenOptions(),
                     const char* name = "scene") {
    setenv("ORVEX_UPDATE_GOLDEN", "1", 1);
    GoldenResult r = Check(pixels, options, name);
    unsetenv("ORVEX_UPDATE_GOLDEN");
    return r;
  }
  // Stores pixels as the golden directly, past the helper's own rules.
  void Store(const std::vector<uint32_t>& pixels, int32_t withAlpha, const char* name = "scene") {
    const std::vector<uint8_t> png = Golden_EncodePng(pixels.data(), kW, kH, withAlpha);
    ASSERT_FALSE(png.empty());
    std::ofstream(Golden(name), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                         std::streamsize(png.size()));
  }

  fs::path root_;
  std::optional<std::string> saved_;
};

TEST_F(GoldenHelperTest, OnlyTheValueOneRewrites) {
  struct Case {
    const char* value;  // null: not set
    bool writes;
  };
  const Case cases[] = {{nullptr, false}, {"", false},   {"0", false},  {"1", true},
                        {"01", false},    {"1 ", false}, {"11", false}, {"true", false},
                        {"yes", false}};
  const std::vector<uint32_t> scene = Scene();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
    fs::remove(Golden());
    if (c.value) setenv("ORVEX_UPDATE_GOLDEN", c.value, 1);
    else unsetenv("ORVEX_UPDATE_GOLDEN");
    EXPECT_EQ(c.writes, Golden_UpdateRequested());
    const GoldenResult r = Check(scene);
    EXPECT_EQ(c.writes, r.ok) << r.message;
    EXPECT_EQ(c.writes, r.written);
    EXPECT_EQ(c.writes, fs::exists(Golden()));
    if (!c.writes) {
      EXPECT_NE(std::string::npos, r.message.find("missing golden picture")) << r.message;
    }
  }
}

TEST_F(GoldenHelperTest, WritesAnOpaqueRgbPictureThatReadsBackAndMatches) {
  const std::vector<uint32_t> scene = Scene();
  const GoldenResult written = Write(scene);
  ASSERT_TRUE(written.ok) << written.message;
  EXPECT_TRUE(written.written);
  const std::vector<uint8_t> bytes = Bytes(Golden());
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(8, bytes[24]) << "8 bits a channel";
  EXPECT_EQ(2, bytes[25]) << "colour type 2: RGB without alpha";
  std::vector<uint32_t> back;
  int32_t w = 0, h = 0, alpha = -1;
  ASSERT_EQ(1, Golden_DecodePng(bytes, &back, &w, &h, &alpha));
  EXPECT_EQ(0, alpha);
  ASSERT_EQ(kW, w);
  ASSERT_EQ(kH, h);
  for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(0xFF000000u | (scene[i] & 0xFFFFFFu), back[i]) << i;
  // The alpha byte of opaque-drawn pixels shows nothing: other alpha, same
  // picture.
  std::vector<uint32_t> otherAlpha = scene;
  for (uint32_t& p : otherAlpha) p ^= 0xA5000000u;
  const GoldenResult compared = Check(otherAlpha);
  EXPECT_TRUE(compared.ok) << compared.message;
  // A picture that still matches leaves the file alone, even when a few
  // channels moved within the tolerance; one beyond it is rewritten.
  const std::vector<uint8_t> stored = Bytes(Golden());
  std::vector<uint32_t> nudged = otherAlpha;
  nudged[size_t(3) * kW + 4] += 0x000008u;
  const std::vector<uint32_t>* matching[] = {&otherAlpha, &nudged};
  for (const std::vector<uint32_t>* same : matching) {
    const GoldenResult again = Write(*same);
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_FALSE(again.written);
    EXPECT_EQ(stored, Bytes(Golden()));
  }
  std::vector<uint32_t> moved = otherAlpha;
  moved[size_t(3) * kW + 4] += 0x000009u;
  const GoldenResult rewritten = Write(moved);
  EXPECT_TRUE(rewritten.ok) << rewritten.message;
  EXPECT_TRUE(rewritten.written);
  EXPECT_NE(std::string::npos, rewritten.message.find("1 pixels differ")) << rewritten.message;
  EXPECT_TRUE(Check(moved).ok);
  EXPECT_FALSE(Check(scene).ok);
}

TEST_F(GoldenHelperTest, FlatPicturesAreRefused) {
  const std::vector<uint32_t> flat(size_t(kW) * kH, 0xFF336699u);
  // Within the tolerance of one colour is still flat.
  std::vector<uint32_t> nearlyFlat = flat;
  nearlyFlat[5] = 0xFF3A6C9Fu;
  const std::vector<uint32_t> scene = Scene();

  const std::vector<uint32_t>* flatOnes[] = {&flat, &nearlyFlat};
  for (const std::vector<uint32_t>* picture : flatOnes) {
    const GoldenResult w = Write(*picture);
    EXPECT_FALSE(w.ok);
    EXPECT_FALSE(w.written);
    EXPECT_FALSE(fs::exists(Golden())) << "a flat picture is never written";
    EXPECT_NE(std::string::npos, w.message.find("flat colour")) << w.message;
  }
  // Comparing a flat picture against a good golden fails too (the drawing
  // under test went missing).
  ASSERT_TRUE(Write(scene).ok);
  const GoldenResult blank = Check(flat);
  EXPECT_FALSE(blank.ok);
  EXPECT_NE(std::string::npos, blank.message.find("flat colour")) << blank.message;
  // A flat golden on disk fails the comparison, even against itself.
  Store(flat, 0, "flat");
  const GoldenResult stored = Check(flat, GoldenOptions(), "flat");
  EXPECT_FALSE(stored.ok);
  const GoldenResult storedVsScene = Check(scene, GoldenOptions(), "flat");
  EXPECT_FALSE(storedVsScene.ok);
  EXPECT_NE(std::string::npos, storedVsScene.message.find("golden is one flat colour")) << storedVsScene.message;
  // One pixel beyond the tolerance is a picture.
  std::vector<uint32_t> dot = flat;
  dot[7] = 0xFF000000u;
  EXPECT_FALSE(Golden_IsFlat(dot.data(), dot.size(), 8));
  EXPECT_TRUE(Golden_IsFlat(nearlyFlat.data(), nearlyFlat.size(), 8));
  EXPECT_FALSE(Golden_IsFlat(nearlyFlat.data(), nearlyFlat.size(), 5));
}

TEST_F(GoldenHelperTest, ToleranceIsPerChannelAndStrayPixelsAreCounted) {
  const std::vector<uint32_t> scene = Scene();
  ASSERT_TRUE(Write(scene).ok);
  struct Case {
    const char* what;
    int32_t tolerance;
    int32_t strayPixels;
    int32_t shift;  // the channel changed: 16 red, 8 green, 0 blue
    int32_t delta;
    int32_t pixels;  // how many pixels of the square change
    bool ok;
  };
  const Case cases[] = {
      {"red off by the tolerance", 8, 0, 16, 8, 3, true},
      {"red off by one more", 8, 0, 16, 9, 1, false},
      {"green down by one more", 8, 0, 8, -9, 1, false},
      {"blue off by the tolerance, darker", 8, 0, 0, -8, 36, true},
      {"a tighter tolerance", 4, 0, 16, 5, 1, false},
      {"a looser tolerance", 12, 0, 16, 12, 36, true},
      {"stray pixels within the allowance", 4, 16, 8, 30, 16, true},
      {"one stray pixel too many", 4, 16, 8, 30, 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> changed = scene;
    int32_t n = 0;
    for (int32_t y = 2; y < 8 && n < c.pixels; ++y) {
      for (int32_t x = 3; x < 9 && n < c.pixels; ++x, ++n) {
        uint32_t& p = changed[size_t(y) * kW + size_t(x)];
        const int32_t value = int32_t((p >> c.shift) & 0xFF) + c.delta;
        ASSERT_TRUE(value >= 0 && value <= 255);
        p = (p & ~(0xFFu << c.shift)) | (uint32_t(value) << c.shift);
      }
    }
    GoldenOptions options;
    options.tolerance = c.tolerance;
    options.strayPixels = c.strayPixels;
    const GoldenResult r = Check(changed, options);
    EXPECT_EQ(c.ok, r.ok) << r.message;
    if (!c.ok) {
      EXPECT_NE(std::string::npos, r.message.find(std::to_string(c.pixels) + " pixels differ")) << r.message;
      EXPECT_NE(std::string::npos, r.message.find("(3, 2) is ")) << "the first pixel is named: " << r.message;
    }
  }
}

TEST_F(GoldenHelperTest, AFailureLeavesTheActualAndADiffPictureAndSaysWhere) {
  const std::vector<uint32_t> scene = Scene();
  ASSERT_TRUE(Write(scene).ok);
  std::vector<uint32_t> changed = scene;
  changed[size_t(4) * kW + 5] = 0xFFFFFFFFu;
  const GoldenResult r = Check(changed);
  ASSERT_FALSE(r.ok);
  const fs::path actual = fs::path(Failures()) / "scene.actual.png";
  const fs::path diff = fs::path(Failures()) / "scene.diff.png";
  EXPECT_NE(std::string::npos, r.message.find(actual.string())) << r.message;
  EXPECT_NE(std::string::npos, r.message.find(diff.string())) << r.message;
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0, alpha = -1;
  ASSERT_EQ(1, Golden_DecodePng(Bytes(actual), &pixels, &w, &h, &alpha));
  EXPECT_EQ(0, alpha);
  ASSERT_EQ(size_t(kW) * kH, pixels.size());
  EXPECT_EQ(0xFFFFFFFFu, pixels[size_t(4) * kW + 5]);
  ASSERT_EQ(1, Golden_DecodePng(Bytes(diff), &pixels, &w, &h, &alpha));
  int32_t red = 0;
  for (uint32_t p : pixels) red += p == 0xFFFF0000u;
  EXPECT_EQ(1, red) << "only the differing pixel is red";
  EXPECT_EQ(0xFFFF0000u, pixels[size_t(4) * kW + 5]);
  // The golden itself is untouched by a failed comparison.
  EXPECT_TRUE(Check(scene).ok);
}

TEST_F(GoldenHelperTest, StoredGoldensOfTheWrongShapeOrFormatFail) {
  const std::vector<uint32_t> scene = Scene();
  Store(scene, 1);
  const GoldenResult withAlpha = Check(scene);
  EXPECT_FALSE(withAlpha.ok);
  EXPECT_NE(std::string::npos, withAlpha.message.find("alpha channel")) << withAlpha.message;
  // The update run converts it, whatever its pixels.
  const GoldenResult converted = Write(scene);
  EXPECT_TRUE(converted.written);
  EXPECT_EQ(2, Bytes(Golden())[25]);
  EXPECT_TRUE(Check(scene).ok);

  std::vector<uint32_t> wider(size_t(kW + 1) * kH, 0xFF000000u);
  wider[3] = 0xFFFFFFFFu;
  const GoldenResult size = Golden_Check(Golden(), Failures(), wider.data(), kW + 1, kH, GoldenOptions());
  EXPECT_FALSE(size.ok);
  EXPECT_NE(std::string::npos, size.message.find("17 x 12, the golden 16 x 12")) << size.message;

  std::ofstream(Golden("broken"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  const GoldenResult broken = Check(scene, GoldenOptions(), "broken");
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(std::string::npos, broken.message.find("not a readable PNG")) << broken.message;
}

TEST_F(GoldenHelperTest, TransparentPixelsLieOverTheChecker) {
  struct Case {
    uint32_t pixel;
    int32_t x, y;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x00FFFFFFu, 0, 0, 0xFF505050u},  // fully transparent: the dark square
      {0x00000000u, 8, 0, 0xFF707070u},  // the next square is light
      {0x00000000u, 8, 8, 0xFF505050u},
      {0xFFFF0000u, 3, 3, 0xFFFF0000u},  // opaque: the pixel itself
      {0x80000000u, 0, 0, 0xFF282828u},  // half-covering black over 0x50
      {0x80FFFFFFu, 8, 0, 0xFFB8B8B8u},  // half-covering white over 0x70
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> p(size_t(16) * 16, 0);
    p[size_t(c.y) * 16 + size_t(c.x)] = c.pixel;
    const std::vector<uint32_t> opaque = Golden_ToOpaque(p.data(), 16, 16, GOLDEN_ALPHA_OVER_CHECKER);
    EXPECT_EQ(c.expected, opaque[size_t(c.y) * 16 + size_t(c.x)]) << std::hex << c.pixel;
    const std::vector<uint32_t> dropped = Golden_ToOpaque(p.data(), 16, 16, GOLDEN_ALPHA_IGNORED);
    EXPECT_EQ(0xFF000000u | c.pixel, dropped[size_t(c.y) * 16 + size_t(c.x)]) << std::hex << c.pixel;
  }
  // A fully transparent picture is the checker alone: not flat, yet it
  // differs from a shape on it.
  std::vector<uint32_t> clear(size_t(kW) * kH, 0);
  GoldenOptions over;
  over.alpha = GOLDEN_ALPHA_OVER_CHECKER;
  ASSERT_TRUE(Write(clear, over).ok);
  std::vector<uint32_t> shape = clear;
  shape[size_t(kW) + 1] = 0x40000000u;  // a faint shadow: only its alpha tells
  EXPECT_FALSE(Check(shape, over).ok);
  EXPECT_TRUE(Check(clear, over).ok);
}

}  // namespace
