// Every named image drawn by the asset generator loads through a folder
// source at both densities, with the size of its table row, and each one is
// drawn (not blank) and distinct; the same pixels are linked into the
// program as built-in records, found through the memory source.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"

namespace {

struct Row {
  std::string name;
  int width, height;
};

std::vector<Row> ReadList() {
  std::vector<Row> rows;
  std::ifstream in(std::string(ORVEX_IMAGES_DIR) + "/images.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row r;
    if (fields >> r.name >> r.width >> r.height) rows.push_back(r);
  }
  return rows;
}

TEST(NamedImages, EveryImageLoadsAtBothDensities) {
  const std::vector<Row> rows = ReadList();
  ASSERT_GE(rows.size(), 9u);
  Resources_ResetManager();
  Resources_AddStandardHandlers();
  ASSERT_TRUE(Resources_OpenSource(ORVEX_IMAGES_DIR));
  std::set<std::vector<uint32_t>> seen;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int32_t scale : {0, 1}) {
      Resources_SetOption(RESOURCE_OPTION_SCALE, scale);
      Resources_ReloadAll();
      Resource* r = Resources_Get(row.name.c_str());
      ASSERT_NE(r, nullptr);
      const Bitmap* b = r->bitmap();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->scaleShift, scale);
      EXPECT_EQ(b->width, row.width << scale);
      EXPECT_EQ(b->height, row.height << scale);
      EXPECT_EQ(Bitmap_GetLogicalWidth(b), row.width);
      EXPECT_EQ(Bitmap_GetLogicalHeight(b), row.height);
      const uint32_t* p = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(b));
      std::vector<uint32_t> pixels(p, p + size_t(b->width) * b->height);
      int drawn = 0, clear = 0;
      for (uint32_t px : pixels) (px >> 24 ? drawn : clear)++;
      EXPECT_GT(drawn, 0);
      EXPECT_GT(clear, 0);  // a shape, not a flat block
      if (scale == 0) {
        EXPECT_TRUE(seen.insert(pixels).second) << "same pixels as another image";
      }
      const Bitmap* builtin = BuiltinImage_Find((row.name + (scale ? "@2x" : "")).c_str());
      ASSERT_NE(builtin, nullptr);
      EXPECT_EQ(builtin->format, BITMAP_FORMAT_8888);
      ASSERT_EQ(builtin->width, b->width);
      ASSERT_EQ(builtin->height, b->height);
      const uint32_t* q = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(builtin));
      EXPECT_EQ(std::vector<uint32_t>(q, q + pixels.size()), pixels);
      Resources_Release(r);
    }
  }
  Resources_ResetManager();
}

TEST(NamedImages, BuiltinRecordsRegisterAndFollowTheScale) {
  const std::vector<Row> rows = ReadList();
  EXPECT_EQ(BuiltinImage_Count(), int32_t(rows.size() * 2));
  EXPECT_EQ(BuiltinImage_Find("no such image"), nullptr);
  EXPECT_EQ(BuiltinImage_Find(nullptr), nullptr);
  EXPECT_EQ(BuiltinImage_Name(-1), nullptr);
  EXPECT_EQ(BuiltinImage_At(BuiltinImage_Count()), nullptr);
  Resources_ResetManager();
  EXPECT_EQ(BuiltinImage_RegisterAll(), BuiltinImage_Count());
  for (int32_t scale : {1, 0}) {
    Resources_SetOption(RESOURCE_OPTION_SCALE, scale);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Resource* r = Resources_Get(row.name.c_str());
      ASSERT_NE(r->bitmap(), nullptr);
      EXPECT_EQ(r->bitmap()->scaleShift, scale);
      EXPECT_EQ(Bitmap_GetLogicalWidth(r->bitmap()), row.width);
      Resources_Release(r);
    }
  }
  Resources_ResetManager();
}

}  // namespace
