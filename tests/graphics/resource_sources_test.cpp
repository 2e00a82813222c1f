// The memory source's density fallback, the folder source's candidate order
// in a temporary folder (images, fonts, texts), font validation and the
// folder handler.
#include "graphics/resource_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/image_helper.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "platform/strings.h"

namespace {

ResourceRequest Request(int32_t scale, int32_t size = 0, int32_t style = 0) {
  ResourceRequest r;
  r.scale = scale;
  r.size = size;
  r.style = style;
  return r;
}

TEST(ResourceCandidates, SuffixPerDensityExponent) {
  cstring<256> out;
  Resources_CandidateName(&out, "knob", 0);
  EXPECT_STREQ(out.c_str(), "knob");
  Resources_CandidateName(&out, "knob", 1);
  EXPECT_STREQ(out.c_str(), "knob@2x");
  Resources_CandidateName(&out, "knob", 2);
  EXPECT_STREQ(out.c_str(), "knob@4x");
  std::string longName(300, 'n');
  Resources_CandidateName(&out, longName.c_str(), 1);
  EXPECT_EQ(out.length, 255);  // cut, never refused
}

class MemorySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Bitmap& b : bitmaps_) Bitmap_Init(&b, BITMAP_FORMAT_8888, 2, 2, 0, pixels_);
  }
  uint32_t pixels_[4] = {};
  Bitmap bitmaps_[3];
  ResourceSourceMem source_;
};

TEST_F(MemorySourceTest, BitmapDensityFallbackTable) {
  source_.addBitmap("both", &bitmaps_[0]);
  source_.addBitmap("both@2x", &bitmaps_[1]);
  source_.addBitmap("plain", &bitmaps_[2]);
  struct Case {
    const char* name;
    int32_t scale;
    Bitmap* found;
    uint16_t shift;
  };
  const Case cases[] = {
      {"both", 1, &bitmaps_[1], 1}, {"both", 0, &bitmaps_[0], 0}, {"plain", 1, &bitmaps_[2], 0},
      {"plain", 0, &bitmaps_[2], 0}, {"both", -1, nullptr, 0},    {"none", 1, nullptr, 0},
      {"both", 2, &bitmaps_[1], 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " scale " << c.scale);
    Resource r;
    ResourceRequest request = Request(c.scale);
    EXPECT_EQ(source_.load(&r, c.name, RESOURCE_BITMAP, &request), c.found != nullptr);
    EXPECT_EQ(r.data, c.found);
    if (c.found) {
      EXPECT_EQ(c.found->scaleShift, c.shift);
      EXPECT_EQ(r.source, &source_);
      source_.unload(&r);
      EXPECT_EQ(r.data, nullptr);
    } else {
      EXPECT_EQ(r.source, nullptr);
    }
  }
}

TEST_F(MemorySourceTest, FirstRegistrationWinsAndTextIsNeverFound) {
  source_.addBitmap("x", &bitmaps_[0]);
  source_.addBitmap("x", &bitmaps_[1]);
  Resource r;
  ResourceRequest request = Request(0);
  ASSERT_TRUE(source_.load(&r, "x", RESOURCE_BITMAP, &request));
  EXPECT_EQ(r.data, &bitmaps_[0]);
  Resource t;
  EXPECT_FALSE(source_.load(&t, "x", RESOURCE_TEXT, &request));
}

TEST_F(MemorySourceTest, FontsByFamilyStyleAndSizeWithDensityFallback) {
  alignas(8) static uint8_t fonts[4][BITMAPFONT_IMAGES_OFFSET];
  BitmapFont* regular12 = reinterpret_cast<BitmapFont*>(fonts[0]);
  BitmapFont* dense12 = reinterpret_cast<BitmapFont*>(fonts[1]);
  BitmapFont* bold12 = reinterpret_cast<BitmapFont*>(fonts[2]);
  BitmapFont* other = reinterpret_cast<BitmapFont*>(fonts[3]);
  source_.addFont("tahoma", 12, 0, regular12);
  source_.addFont("tahoma", 12, 0, other);  // same family, style, size: kept first
  source_.addFont("tahoma@2x", 12, 0, dense12);
  source_.addFont("tahoma", 12, 1, bold12);
  source_.addFont("tahoma", 14, 1, other);
  source_.addFont("tahoma", 12, 4, other);  // no such style: ignored
  struct Case {
    int32_t scale, size, style;
    BitmapFont* found;
  };
  const Case cases[] = {
      {0, 12, 0, regular12}, {1, 12, 0, dense12}, {1, 12, 1, bold12}, {0, 14, 1, other},
      {1, 14, 1, other},     {0, 13, 0, nullptr},  {0, 12, 2, nullptr}, {0, 12, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.size << "/" << c.style);
    Resource r;
    ResourceRequest request = Request(c.scale, c.size, c.style);
    EXPECT_EQ(source_.load(&r, "tahoma", RESOURCE_FONT, &request), c.found != nullptr);
    EXPECT_EQ(r.data, c.found);
  }
}

// ---------------------------------------------------------------------------
// Folder source

std::vector<uint8_t> SolidPng(int width, int height, uint8_t red) {
  PngFixture f;
  f.width = width;
  f.height = height;
  f.colourType = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < width * height; ++i) f.rows.insert(f.rows.end(), {red, 0, 0});
  return EncodePng(f);
}

// A small valid font file: 'a' has a one-row image of two pixels.
std::vector<uint8_t> FontFile(uint16_t lineHeight, uint16_t shift) {
  std::vector<uint8_t> bytes(BITMAPFONT_IMAGES_OFFSET + 6, 0);
  BitmapFont* f = reinterpret_cast<BitmapFont*>(bytes.data());
  f->cellWidth = 3;
  f->lineHeight = lineHeight;
  f->pixelFormat = BITMAPFONT_FORMAT_LA88;
  f->scaleShift = shift;
  f->glyphs[0].advance = 2;
  BitmapFontGlyph& a = f->glyphs['a' - 32];
  a.width = 2;
  a.height = 1;
  a.advance = 3;
  bytes[BITMAPFONT_IMAGES_OFFSET + 1] = 2;
  bytes[BITMAPFONT_IMAGES_OFFSET + 3] = 0xFF;
  bytes[BITMAPFONT_IMAGES_OFFSET + 5] = 0xFF;
  return bytes;
}

class FolderSourceTest : public ::testing::Test {
 protected:
  bool Load(Resource* r, const char* name, int32_t type, ResourceRequest request) {
    return source_.load(r, name, type, &request);
  }
  TempFolder folder_;
  ResourceSourceDir source_{folder_.path().c_str()};
};

TEST_F(FolderSourceTest, ImageCandidatesTable) {
  folder_.write("both.png", SolidPng(3, 2, 10));
  folder_.write("both@2x.png", SolidPng(6, 4, 20));
  folder_.write("plain.png", SolidPng(3, 2, 30));
  folder_.write("jpeg@2x.jpg", std::string("\xFF\xD8\xFF\xE0 not decodable"));
  folder_.write("jpeg.png", SolidPng(3, 2, 40));
  folder_.write("order.png", SolidPng(1, 1, 50));
  folder_.write("order.tga", std::string("tga"));
  folder_.write("broken.png", std::string("\x89PNG\r\n\x1a\n broken"));
  folder_.write("broken@2x.tga", std::string("tga"));
  struct Case {
    const char* name;
    int32_t scale;
    bool found;
    int width;
    uint16_t shift;
    uint8_t red;
  };
  const Case cases[] = {
      {"both", 1, true, 6, 1, 20},    {"both", 0, true, 3, 0, 10},  {"plain", 1, true, 3, 0, 30},
      {"jpeg", 1, false, 0, 0, 0},    // the double-density JPEG is found first and cannot be decoded
      {"jpeg", 0, true, 3, 0, 40},    {"order", 0, true, 1, 0, 50}, // PNG before TGA
      {"broken", 0, false, 0, 0, 0},  {"broken", 1, false, 0, 0, 0},
      {"missing", 1, false, 0, 0, 0}, {"both", -1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " scale " << c.scale);
    Resource r;
    EXPECT_EQ(Load(&r, c.name, RESOURCE_BITMAP, Request(c.scale)), c.found);
    if (!c.found) {
      EXPECT_EQ(r.data, nullptr);
      continue;
    }
    Bitmap* b = r.bitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->scaleShift, c.shift);
    EXPECT_EQ(BitmapWords(b)[0], 0xFF000000u | uint32_t(c.red) << 16);
    EXPECT_EQ(r.source, &source_);
    source_.unload(&r);
    EXPECT_EQ(r.data, nullptr);
  }
}

TEST_F(FolderSourceTest, FontCandidatesTryDensityThenPlainNames) {
  folder_.write("tahoma@2x_12_1", FontFile(26, 1));
  folder_.write("tahoma_12_1", FontFile(13, 0));
  folder_.write("tahoma_10_0", FontFile(11, 0));
  struct Case {
    int32_t scale, size, style;
    int lineHeight;  // 0: not found
  };
  const Case cases[] = {{1, 12, 1, 26}, {0, 12, 1, 13}, {1, 10, 0, 11}, {1, 12, 0, 0}, {0, 11, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.size << "/" << c.style);
    Resource r;
    EXPECT_EQ(Load(&r, "tahoma", RESOURCE_FONT, Request(c.scale, c.size, c.style)), c.lineHeight != 0);
    if (!c.lineHeight) continue;
    ASSERT_NE(r.font(), nullptr);
    EXPECT_EQ(r.font()->lineHeight, c.lineHeight);
    EXPECT_EQ(BitmapFont_CharWidth(r.font(), 'a'), 3 >> r.font()->scaleShift);
    source_.unload(&r);
  }
}

// A font file is checked before use, and the back-end fields it carries are
// cleared: the manager would otherwise call a pointer read from the file.
TEST_F(FolderSourceTest, FontFilesAreValidatedAndTheirPointersCleared) {
  std::vector<uint8_t> good = FontFile(13, 0);
  std::vector<uint8_t> pointers = good;
  std::memset(pointers.data() + 8, 0x41, 16);
  folder_.write("p_12_0", pointers);
  Resource r;
  ASSERT_TRUE(Load(&r, "p", RESOURCE_FONT, Request(0, 12, 0)));
  EXPECT_EQ(r.font()->release, nullptr);
  EXPECT_EQ(r.font()->texture, nullptr);
  source_.unload(&r);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)});
  cases.push_back({"image cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  std::vector<uint8_t> offset = good;
  reinterpret_cast<BitmapFont*>(offset.data())->glyphs['a' - 32].offset[1] = 0x10;
  cases.push_back({"offset outside", offset});
  std::vector<uint8_t> marker = good;
  reinterpret_cast<BitmapFont*>(marker.data())->scaleShift = BITMAPFONT_KEEP_TEXTURE;
  cases.push_back({"keep-texture marker", marker});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write(std::string("bad_12_0"), c.bytes);
    Resource bad;
    EXPECT_FALSE(Load(&bad, "bad", RESOURCE_FONT, Request(0, 12, 0)));
    EXPECT_EQ(bad.data, nullptr);
  }
}

TEST_F(FolderSourceTest, TextsAreReadWholeWithoutDensityCandidates) {
  folder_.write("notes.txt", std::string("line one\nline\0two", 17));
  folder_.write("empty.txt", std::string());
  folder_.write("dense@2x", std::string("x"));
  Resource r;
  ASSERT_TRUE(Load(&r, "notes.txt", RESOURCE_TEXT, Request(1)));
  string* text = r.text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->length, 17);
  EXPECT_EQ(std::string(text->data, 17), std::string("line one\nline\0two", 17));
  EXPECT_GE(text->capacity, 20);
  for (int i = 17; i < 20; ++i) EXPECT_EQ(text->data[i], 0);  // zero-filled to a multiple of 4
  source_.unload(&r);
  EXPECT_EQ(r.data, nullptr);

  Resource e;
  ASSERT_TRUE(Load(&e, "empty.txt", RESOURCE_TEXT, Request(0)));
  EXPECT_EQ(e.text()->length, 0);
  source_.unload(&e);
  Resource d;
  EXPECT_FALSE(Load(&d, "dense", RESOURCE_TEXT, Request(1)));
  Resource m;
  EXPECT_FALSE(Load(&m, "missing.txt", RESOURCE_TEXT, Request(0)));
}

TEST_F(FolderSourceTest, WatchStoresTheCallbackAndStopsCleanly) {
  folder_.makeFolder("sub");
  auto callback = [](ResourceSource*, void*) {};
  int user = 0;
  source_.watch(callback, &user);
  EXPECT_EQ(source_.callback, callback);
  EXPECT_EQ(source_.user, &user);
  // This platform has no folder watch: no handles are kept.
  EXPECT_EQ(source_.watchHandle, nullptr);
  EXPECT_EQ(source_.subfolderWatches.count, 0);
  source_.watch(nullptr, nullptr);
  EXPECT_EQ(source_.callback, nullptr);
}

TEST(FolderHandler, ListsSubFoldersInOrder) {
  TempFolder folder;
  folder.makeFolder("Skins/Pixel");
  folder.makeFolder("Skins/Flat");
  folder.write("Skins/readme.txt", std::string("x"));
  SourceHandlerDir handler;
  const std::string skins = folder.file("Skins");
  EXPECT_EQ(handler.countEntries(skins.c_str()), 2);
  cstring<256> name;
  EXPECT_TRUE(handler.entryName(skins.c_str(), 0, &name));
  EXPECT_STREQ(name.c_str(), "Flat");
  EXPECT_TRUE(handler.entryName(skins.c_str(), 1, &name));
  EXPECT_STREQ(name.c_str(), "Pixel");
  EXPECT_FALSE(handler.entryName(skins.c_str(), 2, &name));  // n equal to the count
  EXPECT_TRUE(handler.exists(skins.c_str(), "Pixel"));
  EXPECT_FALSE(handler.exists(skins.c_str(), "readme.txt"));
  EXPECT_FALSE(handler.exists(skins.c_str(), "Glass"));
  EXPECT_EQ(handler.countEntries(folder.file("none").c_str()), 0);

  ResourceSource* source = handler.open(skins.c_str());
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->path.c_str(), skins.c_str());
  delete source;
  EXPECT_EQ(handler.open(folder.file("none").c_str()), nullptr);
  EXPECT_EQ(handler.open(folder.file("Skins/readme.txt").c_str()), nullptr);

  SourceHandlerArchive archive;
  EXPECT_EQ(archive.open(skins.c_str()), nullptr);
  EXPECT_FALSE(archive.exists(skins.c_str(), "Pixel"));
  EXPECT_EQ(archive.countEntries(skins.c_str()), 0);
  EXPECT_FALSE(archive.entryName(skins.c_str(), 0, &name));
}

// Through the manager: a name no source has is filled once a folder that
// has it is opened and everything is reloaded.
TEST(FolderThroughManager, OpenedFolderFillsAMissingRecord) {
  Resources_ResetManager();
  Resources_AddStandardHandlers();
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  TempFolder folder;
  folder.write("logo@2x.png", SolidPng(8, 6, 99));
  Resource* logo = Resources_Get("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->data, nullptr);
  int heard = -1;
  Resource_AddListener(
      logo, [](int32_t event, Resource*, void* user) { *static_cast<int*>(user) = event; }, &heard);
  ASSERT_TRUE(Resources_OpenSource(folder.path().c_str()));
  EXPECT_FALSE(Resources_OpenSource(folder.path().c_str()));
  Resources_ReloadAll();
  EXPECT_EQ(heard, RESOURCE_EVENT_LOADED);
  ASSERT_NE(logo->bitmap(), nullptr);
  EXPECT_EQ(logo->bitmap()->width, 8);
  EXPECT_EQ(logo->bitmap()->scaleShift, 1);
  EXPECT_EQ(Bitmap_GetLogicalWidth(logo->bitmap()), 4);
  Resources_CloseSource(folder.path().c_str());
  EXPECT_EQ(heard, RESOURCE_EVENT_LOST);
  EXPECT_EQ(logo->data, nullptr);
  Resources_Release(logo);
  Resources_ResetManager();
}

}  // namespace
