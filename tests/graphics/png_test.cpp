// PNG decoding into 0x8888 bitmaps and the size probe, on fixtures written
// with libpng.
#include "graphics/png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/image_helper.h"
#include "common/peak_bytes.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

std::string LastError() {
  string* e = Error_Get();
  return e ? e->c_str() : "";
}

PngFixture Rgba2x1() {
  PngFixture f;
  f.width = 2;
  f.rows = {255, 0, 0, 128, 0, 0, 255, 255};
  return f;
}

// Bytes in memory of a decoded pixel: blue, green, red, alpha.
uint32_t Word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST(ImageDecode, RgbaPixelsBecomeBgraWordsWithTheHeaderSet) {
  std::vector<uint8_t> png = EncodePng(Rgba2x1());
  Bitmap* b = Image_Decode(png.data(), int64_t(png.size()), IMAGE_PNG);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->format, BITMAP_FORMAT_8888);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(b->height, 1);
  EXPECT_EQ(b->scaleShift, 0);
  EXPECT_EQ(b->pixels, nullptr);
  EXPECT_EQ(b->texture, nullptr);
  const uint8_t* bytes = Bitmap_GetPixels(b);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
  Bitmap_Free(b);
}

// Every colour type and depth ends as the same words: 2 x 2 pixels of
// red, green, blue and white (alpha as the fixture gives it).
TEST(ImageDecode, EveryColourTypeExpandsToWords) {
  struct Case {
    const char* name;
    PngFixture fixture;
    std::vector<uint32_t> expected;
  };
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<Case> cases;
  {
    PngFixture f;
    f.width = f.height = 2;
    f.colourType = PNG_COLOR_TYPE_RGB;
    f.rows = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    cases.push_back({"rgb8", f, {Word(255, 0, 0, 255), Word(0, 255, 0, 255), Word(0, 0, 255, 255), Word(255, 255, 255, 255)}});
    PngFixture g = f;
    g.bitDepth = 16;
    g.rows = {255, 1, 0, 2, 0, 3, 0, 4, 255, 5, 0, 6, 0, 7, 0, 8, 255, 9, 255, 10, 255, 11, 255, 12};
    cases.push_back({"rgb16 keeps high bytes", g, cases.back().expected});
    PngFixture i = f;
    i.interlaced = true;
    cases.push_back({"rgb8 interlaced", i, cases.back().expected});
  }
  {
    PngFixture f;
    f.width = f.height = 2;
    f.colourType = PNG_COLOR_TYPE_PALETTE;
    f.palette = palette;
    f.rows = {0, 1, 2, 3};
    cases.push_back({"palette opaque", f, {Word(255, 0, 0, 255), Word(0, 255, 0, 255), Word(0, 0, 255, 255), Word(255, 255, 255, 255)}});
    f.transparency = {0, 64, 200};
    cases.push_back({"palette with tRNS", f, {Word(255, 0, 0, 0), Word(0, 255, 0, 64), Word(0, 0, 255, 200), Word(255, 255, 255, 255)}});
    PngFixture p4 = f;
    p4.transparency.clear();
    p4.bitDepth = 4;
    p4.rows = {0x01, 0x23};
    cases.push_back({"palette 4-bit", p4, {Word(255, 0, 0, 255), Word(0, 255, 0, 255), Word(0, 0, 255, 255), Word(255, 255, 255, 255)}});
  }
  {
    PngFixture f;
    f.width = f.height = 2;
    f.colourType = PNG_COLOR_TYPE_GRAY;
    f.rows = {0, 80, 160, 255};
    cases.push_back({"grey", f, {Word(0, 0, 0, 255), Word(80, 80, 80, 255), Word(160, 160, 160, 255), Word(255, 255, 255, 255)}});
    PngFixture g1 = f;
    g1.bitDepth = 1;
    g1.rows = {0x40, 0x80};
    cases.push_back({"grey 1-bit", g1, {Word(0, 0, 0, 255), Word(255, 255, 255, 255), Word(255, 255, 255, 255), Word(0, 0, 0, 255)}});
    PngFixture ga = f;
    ga.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    ga.rows = {0, 10, 80, 20, 160, 30, 255, 40};
    cases.push_back({"grey with alpha", ga, {Word(0, 0, 0, 10), Word(80, 80, 80, 20), Word(160, 160, 160, 30), Word(255, 255, 255, 40)}});
    PngFixture ga16 = ga;
    ga16.bitDepth = 16;
    ga16.rows = {0, 9, 10, 9, 80, 9, 20, 9, 160, 9, 30, 9, 255, 9, 40, 9};
    cases.push_back({"grey with alpha 16-bit", ga16, cases.back().expected});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> png = EncodePng(c.fixture);
    Bitmap* b = Image_DecodePng(png.data(), int64_t(png.size()));
    ASSERT_NE(b, nullptr) << LastError();
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(BitmapWords(b), c.expected);
    Bitmap_Free(b);
  }
}

// A wide grey image: rows of one byte a pixel must not be read as three.
TEST(ImageDecode, WideGreyImageReadsOnlyItsRows) {
  PngFixture f;
  f.width = 301;
  f.height = 3;
  f.colourType = PNG_COLOR_TYPE_GRAY;
  for (int i = 0; i < f.width * f.height; ++i) f.rows.push_back(uint8_t(i));
  std::vector<uint8_t> png = EncodePng(f);
  Bitmap* b = Image_DecodePng(png.data(), int64_t(png.size()));
  ASSERT_NE(b, nullptr);
  std::vector<uint32_t> words = BitmapWords(b);
  for (int i = 0; i < f.width * f.height; ++i) {
    uint8_t v = uint8_t(i);
    ASSERT_EQ(words[size_t(i)], Word(v, v, v, 255)) << i;
  }
  Bitmap_Free(b);
}

TEST(ImageDecode, DamagedStreamsAreRefusedWithTheReasonAndLeaveNothing) {
  std::vector<uint8_t> good = EncodePng(Rgba2x1());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  cases.push_back({"cut in IHDR", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
  cases.push_back({"cut before IEND", std::vector<uint8_t>(good.begin(), good.end() - 12)});
  cases.push_back({"cut in IDAT", std::vector<uint8_t>(good.begin(), good.end() - 20)});
  std::vector<uint8_t> flipped = good;
  flipped[good.size() - 16] ^= 0x55;  // inside the IDAT data: its CRC no longer matches
  cases.push_back({"corrupt IDAT", flipped});
  std::vector<uint8_t> notPng = good;
  notPng[1] = 'X';
  cases.push_back({"not a PNG", notPng});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemStats before{};
    Mem_GetStats(&before);
    Error_Clear();
    const uint8_t dummy = 0;
    const uint8_t* data = c.bytes.empty() ? &dummy : c.bytes.data();
    EXPECT_EQ(Image_DecodePng(data, int64_t(c.bytes.size())), nullptr);
    EXPECT_EQ(LastError().rfind("PNG Error : ", 0), 0u) << LastError();
    int32_t w = -1, h = -1;
    EXPECT_FALSE(Image_ProbePng(data, int64_t(c.bytes.size()), &w, &h));
    EXPECT_EQ(w, -1);
    MemStats after{};
    Mem_GetStats(&after);
    EXPECT_EQ(after.blocks, before.blocks);
  }
}

// Damaged variants of every fixture kind (bytes flipped, cut at random
// places): each is decoded or refused cleanly; sanitizers watch the reads.
TEST(ImageDecode, MutatedStreamsNeverReadOutOfBounds) {
  std::vector<PngFixture> fixtures;
  fixtures.push_back(Rgba2x1());
  PngFixture grey;
  grey.width = 7;
  grey.height = 5;
  grey.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey.interlaced = true;
  grey.rows.assign(7 * 5 * 2, 33);
  fixtures.push_back(grey);
  PngFixture palette;
  palette.width = 9;
  palette.height = 3;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.bitDepth = 2;
  palette.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  palette.transparency = {10};
  palette.rows = {0x1B, 0x6C, 0x80, 0x1B, 0x6C, 0x80, 0x1B, 0x6C, 0x80};
  fixtures.push_back(palette);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const PngFixture& f : fixtures) {
    const std::vector<uint8_t> good = EncodePng(f);
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes = good;
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) bytes[next() % bytes.size()] ^= uint8_t(1 + next() % 255);
      if (round % 3 == 0) bytes.resize(next() % bytes.size() + 1);
      Bitmap* b = Image_DecodePng(bytes.data(), int64_t(bytes.size()));
      if (b) {
        EXPECT_EQ(b->width, f.width);
        Bitmap_Free(b);
      }
      int32_t w = 0, h = 0;
      (void)Image_ProbePng(bytes.data(), int64_t(bytes.size()), &w, &h);  // any answer, no crash
    }
  }
}

// The size read from the header alone: what is held at once stays far
// below one row of pixels.
void ExpectSizeFromTheHeader(const std::vector<uint8_t>& png, int32_t width, int32_t height) {
  int32_t w = 0, h = 0;
  PeakBytes header;
  ASSERT_TRUE(Image_ReadSize(png.data(), int64_t(png.size()), IMAGE_PNG, &w, &h));
  header.Stop();
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_LT(header.bytes(), 64 * 1024);
}

// The decoder reads the size from the header and decodes the rows straight
// into the bitmap it returns: the most it holds at once is that bitmap and
// libpng's own state (a few rows and the inflate window), never a second
// copy of the image. The size alone is read without inflating a row.
TEST(ImageDecode, TheImageIsHeldOnceAndItsSizeReadFromTheHeader) {
  if (!PeakBytes::Available()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
  struct Case {
    const char* name;
    int colourType;
    int channels;
    bool interlaced;
  };
  const Case cases[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, 3, false},
      {"rgba interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 4, true},
      {"grey", PNG_COLOR_TYPE_GRAY, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngFixture f;
    f.width = 1024;
    f.height = 512;
    f.colourType = c.colourType;
    f.interlaced = c.interlaced;
    f.rows.resize(size_t(f.width) * f.height * c.channels);
    for (size_t i = 0; i < f.rows.size(); ++i) f.rows[i] = uint8_t(i * 7 + i / 4096);
    std::vector<uint8_t> png = EncodePng(f);

    ExpectSizeFromTheHeader(png, 1024, 512);

    const int64_t block = Bitmap_BlockSize(BITMAP_FORMAT_8888, 1024, 512);
    PeakBytes peak;
    Bitmap* b = Image_DecodePng(png.data(), int64_t(png.size()));
    peak.Stop();
    ASSERT_NE(b, nullptr) << LastError();
    EXPECT_GE(peak.bytes(), block);
    EXPECT_LT(peak.bytes(), block + 256 * 1024) << "bitmap " << block;
    const uint8_t* p = Bitmap_GetPixels(b);
    const uint8_t* row = f.rows.data() + size_t(f.width) * c.channels * 300;
    const uint8_t* px = p + size_t(f.width) * 4 * 300 + 4 * 5;
    const uint8_t* in = row + 5 * c.channels;
    const uint8_t red = in[0], green = c.channels >= 3 ? in[1] : in[0], blue = c.channels >= 3 ? in[2] : in[0];
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4),
              (std::vector<uint8_t>{blue, green, red, uint8_t(c.channels == 4 ? in[3] : 255)}));
    Bitmap_Free(b);
  }
  // A header that names 16384 x 16384 pixels is read as such without
  // inflating anything; a decode into a bitmap of another size is refused.
  std::vector<uint8_t> bomb = PngHeaderOnly(16384, 16384);
  ExpectSizeFromTheHeader(bomb, 16384, 16384);
  int32_t w = 0, h = 0;
  Bitmap* small = Bitmap_Create(BITMAP_FORMAT_8888, 4, 4, 0);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(Image_DecodeInto(bomb.data(), int64_t(bomb.size()), IMAGE_PNG, small));
  EXPECT_FALSE(Image_ReadSize(bomb.data(), int64_t(bomb.size()), IMAGE_JPG, &w, &h));
  Bitmap_Free(small);
}

TEST(ImageDecode, SizesBeyondTheBitmapFieldsAreRefused) {
  // 70000 x 1 really encoded: libpng's limit refuses it before any row.
  PngFixture wide;
  wide.width = 70000;
  wide.colourType = PNG_COLOR_TYPE_GRAY;
  wide.rows.assign(70000, 7);
  std::vector<uint8_t> png = EncodePng(wide);
  EXPECT_EQ(Image_DecodePng(png.data(), int64_t(png.size())), nullptr);
  EXPECT_FALSE(LastError().empty());
  EXPECT_FALSE(Image_ProbePng(png.data(), int64_t(png.size()), nullptr, nullptr));

  // 65535 x 65535 fits the fields but not one block: refused before any
  // allocation.
  std::vector<uint8_t> huge = PngHeaderOnly(65535, 65535);
  Error_Clear();
  EXPECT_EQ(Image_DecodePng(huge.data(), int64_t(huge.size())), nullptr);
  EXPECT_EQ(LastError(), "Image Too Large");
  EXPECT_FALSE(Image_ProbePng(huge.data(), int64_t(huge.size()), nullptr, nullptr));
}

TEST(ImageDecode, OnlyPngIsDecodedAndTypesHaveNames) {
  EXPECT_STREQ(Image_TypeName(0), "png");
  EXPECT_STREQ(Image_TypeName(1), "jpg");
  EXPECT_STREQ(Image_TypeName(2), "tga");
  EXPECT_EQ(Image_TypeName(3), nullptr);
  EXPECT_EQ(Image_TypeName(-1), nullptr);

  std::vector<uint8_t> png = EncodePng(Rgba2x1());
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9};
  EXPECT_EQ(Image_Decode(jpeg, sizeof jpeg, IMAGE_JPG), nullptr);
  EXPECT_EQ(Image_Decode(png.data(), int64_t(png.size()), IMAGE_JPG), nullptr);
  EXPECT_EQ(Image_Decode(png.data(), int64_t(png.size()), IMAGE_TGA), nullptr);
  EXPECT_EQ(Image_Decode(nullptr, 10, IMAGE_PNG), nullptr);
  int32_t w = 0, h = 0;
  EXPECT_FALSE(Image_Probe(png.data(), int64_t(png.size()), IMAGE_JPG, &w, &h));
  EXPECT_FALSE(Image_Probe(nullptr, 10, IMAGE_PNG, &w, &h));
}

TEST(ImageProbe, ReportsTheSizeAndAllocatesNoBitmap) {
  PngFixture f;
  f.width = 5;
  f.height = 3;
  f.colourType = PNG_COLOR_TYPE_RGB;
  f.interlaced = true;
  f.rows.assign(5 * 3 * 3, 90);
  std::vector<uint8_t> png = EncodePng(f);
  MemStats before{};
  Mem_GetStats(&before);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(Image_Probe(png.data(), int64_t(png.size()), IMAGE_PNG, &w, &h));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  MemStats after{};
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
}

}  // namespace
