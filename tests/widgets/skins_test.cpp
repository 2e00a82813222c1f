// The skin manager over real folders: counting, listing, selecting and the
// names and paths it refuses; and the skin "Pixel" that the build ships:
// every image it lists resolves from it, as the widgets look built in, and
// its style files name the Pixel style.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "runtime/runtime_testing.h"
#include "runtime/skins.h"
#include "widgets/graphics_cache.h"

namespace {

class SkinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Resources_ResetManager();
    Resources_AddStandardHandlers();
    char pattern[] = "/tmp/orvex_skins_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    folder_ = root_ + "/Skins";
    ASSERT_EQ(0, mkdir(folder_.c_str(), 0700));
    ASSERT_EQ(0, mkdir((folder_ + "/Dark").c_str(), 0700));
    ASSERT_EQ(0, mkdir((folder_ + "/Light").c_str(), 0700));
  }
  void TearDown() override {
    Resources_ResetManager();
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
  }
  static const char* FrontSourcePath() {
    ResourceSource* s = Resources_Manager()->sources.first;
    return s ? s->path.c_str() : "";
  }
  std::string root_, folder_;
};

TEST_F(SkinsTest, FoldersCountAndListTheirSkinsOnce) {
  SkinManager skins;
  EXPECT_FALSE(skins.addFolder(nullptr));
  EXPECT_FALSE(skins.addFolder(""));
  EXPECT_TRUE(skins.addFolder(folder_.c_str()));
  EXPECT_TRUE(skins.addFolder(folder_.c_str()));  // same path: one record
  EXPECT_EQ(2, skins.count());
  cstring<64> a, b, c;
  ASSERT_TRUE(skins.skinAt(0, &a));
  ASSERT_TRUE(skins.skinAt(1, &b));
  EXPECT_FALSE(skins.skinAt(2, &c));
  EXPECT_FALSE(skins.skinAt(-1, &c));
  std::string names = std::string(a.c_str()) + "," + b.c_str();
  EXPECT_TRUE(names == "Dark,Light" || names == "Light,Dark") << names;
}

TEST_F(SkinsTest, SelectOpensOneSourceAndReselectKeepsIt) {
  SkinManager skins;
  skins.addFolder(folder_.c_str());
  ASSERT_TRUE(skins.select("Dark"));
  std::string dark = folder_ + "/Dark";
  EXPECT_EQ(dark, SkinManager_CurrentPath(skins));
  EXPECT_EQ(dark, FrontSourcePath());
  cstring<64> name;
  EXPECT_TRUE(skins.currentName(&name));
  EXPECT_STREQ("Dark", name.c_str());

  ASSERT_TRUE(skins.select("Dark"));  // refresh only: the source stays open
  EXPECT_EQ(dark, FrontSourcePath());

  ASSERT_TRUE(skins.select("Light"));  // the previous source is closed
  EXPECT_EQ(folder_ + "/Light", FrontSourcePath());
  int open = 0;
  for (ResourceSource* s = Resources_Manager()->sources.first; s; s = s->next) {
    if (dark == s->path.c_str()) open++;
  }
  EXPECT_EQ(0, open);

  ASSERT_TRUE(skins.select(nullptr));  // back to the built-in look
  EXPECT_STREQ("", SkinManager_CurrentPath(skins));
  skins.currentName(&name);
  EXPECT_STREQ("", name.c_str());
}

TEST_F(SkinsTest, NamesThatAreNotOneFolderOrUnknownChangeNothing) {
  SkinManager skins;
  skins.addFolder(folder_.c_str());
  ASSERT_TRUE(skins.select("Dark"));
  // Every one of these exists from the skin folder's point of view, but
  // none is a single skin folder inside it.
  for (const char* bad : {"", ".", "..", "../Skins", "Dark/..", "/tmp", "Dark\\x", "Missing", "a\nb"}) {
    EXPECT_FALSE(skins.select(bad)) << bad;
    EXPECT_EQ(folder_ + "/Dark", SkinManager_CurrentPath(skins)) << bad;
  }
  EXPECT_FALSE(Skin_IsFolderName(".."));
  EXPECT_TRUE(Skin_IsFolderName("..x"));
}

TEST_F(SkinsTest, CloseHandsTheImagesBackAndTheSkinCanBeOpenedAgain) {
  // An image of the skin's own, over nothing built in.
  const std::string dark = folder_ + "/Dark";
  ASSERT_EQ(0, std::system(("cp '" + std::string(ORVEX_SKINS_DIR) + "/Pixel/object/led.png' '" + dark +
                            "/mark.png'").c_str()));
  SkinManager skins;
  skins.addFolder(folder_.c_str());
  ASSERT_TRUE(skins.select("Dark"));
  Resource* mark = Resources_Get("mark");
  ASSERT_NE(nullptr, mark);
  EXPECT_NE(nullptr, mark->bitmap());
  skins.close();
  EXPECT_STRNE(dark.c_str(), FrontSourcePath()) << "the source is closed";
  EXPECT_STREQ("", SkinManager_CurrentPath(skins));
  dstring name;
  skins.currentName(&name);
  EXPECT_STREQ("", name.c_str());
  EXPECT_EQ(nullptr, mark->bitmap()) << "what only the skin had is gone with it";
  skins.close();  // nothing open: nothing happens
  ASSERT_TRUE(skins.select("Dark")) << "opened anew";
  EXPECT_STREQ(dark.c_str(), FrontSourcePath());
  EXPECT_NE(nullptr, mark->bitmap()) << "and its images come back";
  Resources_Release(mark);
  skins.close();
}

TEST_F(SkinsTest, PathsTooLongAreRefusedNotCut) {
  SkinManager skins;
  std::string longFolder(SKIN_PATH_SIZE, 'a');
  EXPECT_FALSE(skins.addFolder(("/" + longFolder).c_str()));
  EXPECT_EQ(0, skins.count());

  // A folder whose joined skin path would not fit the source's field.
  std::string deep = folder_;
  while (deep.size() < 250) {
    deep += "/dddddddddddddddddddd";
    ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
  }
  std::string skinName(30, 's');
  ASSERT_EQ(0, mkdir((deep + "/" + skinName).c_str(), 0700));
  ASSERT_TRUE(skins.addFolder(deep.c_str()));
  EXPECT_FALSE(skins.select(skinName.c_str()));
  EXPECT_STREQ("", SkinManager_CurrentPath(skins));
  for (ResourceSource* s = Resources_Manager()->sources.first; s; s = s->next)
    EXPECT_EQ(nullptr, strstr(s->path.c_str(), "ddddd")) << s->path.c_str();
}

TEST(ShippedSkin, PixelIsListedAndItsImagesAndStyleFilesResolve) {
  Resources_ResetManager();
  Resources_AddStandardHandlers();
  SkinManager skins;
  ASSERT_TRUE(skins.addFolder(ORVEX_SKINS_DIR));
  std::vector<std::string> names;
  for (int32_t i = 0; i < skins.count(); ++i) {
    dstring name;
    ASSERT_TRUE(skins.skinAt(i, &name));
    names.push_back(name.c_str());
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Pixel"), names.end()) << "the skin list shows Pixel";
  ASSERT_TRUE(skins.select("Pixel"));
  const std::string folder = std::string(ORVEX_SKINS_DIR) + "/Pixel";
  EXPECT_EQ(folder, SkinManager_CurrentPath(skins));

  // Every file the skin lists, at both densities.
  std::ifstream list(folder + "/skin.txt");
  ASSERT_TRUE(list.good()) << "the skin lists its files";
  std::string file;
  int32_t images = 0, styles = 0;
  while (std::getline(list, file)) {
    SCOPED_TRACE(file);
    if (file.size() > 7 && file.compare(file.size() - 7, 7, "@2x.png") == 0) continue;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
      const std::string name = file.substr(0, file.size() - 4);
      for (int32_t scale : {0, 1}) {
        Resources_SetOption(RESOURCE_OPTION_SCALE, scale);
        Resources_ReloadAll();
        Resource* r = Resources_Get(name.c_str());
        ASSERT_NE(nullptr, r);
        ASSERT_NE(nullptr, r->bitmap());
        ASSERT_NE(nullptr, r->source);
        EXPECT_EQ(folder, r->source->path.c_str()) << "found in the skin, not built in";
        EXPECT_EQ(scale, r->bitmap()->scaleShift);
        // The Pixel skin is the widgets' built-in look.
        const Bitmap* builtin = BuiltinImage_Find((name + (scale ? "@2x" : "")).c_str());
        ASSERT_NE(nullptr, builtin);
        ASSERT_EQ(builtin->width, r->bitmap()->width);
        ASSERT_EQ(builtin->height, r->bitmap()->height);
        const size_t n = size_t(builtin->width) * builtin->height;
        const uint32_t* a = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(builtin));
        const uint32_t* b = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(r->bitmap()));
        EXPECT_EQ(std::vector<uint32_t>(a, a + n), std::vector<uint32_t>(b, b + n));
        Resources_Release(r);
      }
      ++images;
    } else {
      Resource* text = Resources_GetText(file.c_str());
      ASSERT_NE(nullptr, text);
      ASSERT_NE(nullptr, text->text());
      EXPECT_EQ(folder, text->source->path.c_str());
      EXPECT_EQ(1, WidgetSkin_ReadStyle(text->text()->c_str())) << "the Pixel style";
      Resources_Release(text);
      ++styles;
    }
  }
  Resources_SetOption(RESOURCE_OPTION_SCALE, 0);
  EXPECT_GE(images, 20) << "the widgets' images";
  EXPECT_EQ(2, styles) << "object/knob.xml and object/ringarea.xml";
  EXPECT_TRUE(skins.select(nullptr));
  Resources_ResetManager();
}

}  // namespace
