// The skin manager over real folders: counting, listing, selecting and the
// names and paths it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "runtime/skins.h"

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
  EXPECT_EQ(dark, skins.currentPath());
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
  EXPECT_STREQ("", skins.currentPath());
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
    EXPECT_EQ(folder_ + "/Dark", skins.currentPath()) << bad;
  }
  EXPECT_FALSE(Skin_IsFolderName(".."));
  EXPECT_TRUE(Skin_IsFolderName("..x"));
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
  EXPECT_STREQ("", skins.currentPath());
  for (ResourceSource* s = Resources_Manager()->sources.first; s; s = s->next)
    EXPECT_EQ(nullptr, strstr(s->path.c_str(), "ddddd")) << s->path.c_str();
}

}  // namespace
