// The resource manager: identity and reference counts, listeners, loading
// through the source chain, reloads, source removal, options and handlers,
// with counting fake sources.
#include "graphics/resources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/resource_sources.h"
#include "graphics/resources_testing.h"

namespace {

// Serves data from a table keyed by type and name; counts every call.
class FakeSource : public ResourceSource {
 public:
  explicit FakeSource(const char* where = "") { path.set(where); }
  ~FakeSource() override {
    if (deleted) *deleted = true;
  }
  std::map<std::pair<int32_t, std::string>, void*> items;
  std::vector<std::string> asked;
  std::map<std::string, ResourceRequest> lastRequest;
  int loads = 0, unloads = 0, refreshes = 0, watchStarts = 0, watchStops = 0;
  RESOURCE_SOURCE_CALLBACK watchCallback = nullptr;
  void* watchUser = nullptr;
  bool* deleted = nullptr;

  bool load(Resource* r, const char* name, int32_t type, const ResourceRequest* request) override {
    ++loads;
    asked.push_back(name);
    lastRequest[name] = *request;
    auto it = items.find({type, name});
    if (it == items.end()) return false;
    r->data = it->second;
    r->type = type;
    r->source = this;
    return true;
  }
  void unload(Resource* r) override {
    ++unloads;
    r->data = nullptr;
  }
  void refresh() override { ++refreshes; }
  void watch(RESOURCE_SOURCE_CALLBACK callback, void* user) override {
    callback ? ++watchStarts : ++watchStops;
    watchCallback = callback;
    watchUser = user;
  }
};

class FakeHandler : public SourceHandler {
 public:
  std::map<std::string, std::vector<std::string>> folders;  // path -> sub-folders
  ResourceSource* open(const char* path) override {
    if (!folders.count(path)) return nullptr;
    return new FakeSource(path);
  }
  bool exists(const char* path, const char* name) override {
    auto it = folders.find(path);
    if (it == folders.end()) return false;
    for (const std::string& n : it->second) {
      if (n == name) return true;
    }
    return false;
  }
  int32_t countEntries(const char* path) override {
    auto it = folders.find(path);
    return it == folders.end() ? 0 : int32_t(it->second.size());
  }
  bool entryName(const char* path, int32_t n, string* out) override {
    auto it = folders.find(path);
    if (it == folders.end() || n < 0 || n >= int32_t(it->second.size())) return false;
    out->set(it->second[size_t(n)].c_str());
    return true;
  }
};

struct Heard {
  std::vector<std::pair<int32_t, Resource*>> events;
  static void Listen(int32_t event, Resource* r, void* user) {
    static_cast<Heard*>(user)->events.push_back({event, r});
  }
};

int g_textureReleases = 0;
void CountTextureRelease(void*) { ++g_textureReleases; }

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Resources_ResetManager();
    g_textureReleases = 0;
    for (Bitmap& b : bitmaps_) Bitmap_Init(&b, BITMAP_FORMAT_8888, 1, 1, 0, pixel_);
  }
  void TearDown() override { Resources_ResetManager(); }
  FakeSource* AddFake(const char* path = "") {
    FakeSource* s = new FakeSource(path);
    Resources_AddSource(s);
    return s;
  }
  int32_t Count(int32_t type) { return Resources_Manager()->resources[type].count; }

  uint32_t pixel_[1] = {0};
  Bitmap bitmaps_[4];
};

TEST_F(ResourcesTest, SameRequestSameRecordCountedReferences) {
  FakeSource* s = AddFake();
  s->items[{RESOURCE_BITMAP, "knob"}] = &bitmaps_[0];
  Resource* a = Resources_Get("knob");
  Resource* b = Resources_Get("knob");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(a->bitmap(), &bitmaps_[0]);
  EXPECT_EQ(a->source, s);
  EXPECT_EQ(s->loads, 1);  // the second acquire loads nothing
  EXPECT_EQ(Resources_AddRef(a), a);
  EXPECT_EQ(Resources_AddRef(nullptr), nullptr);
  Resources_Release(a);
  Resources_Release(a);
  EXPECT_EQ(Count(RESOURCE_BITMAP), 1);
  EXPECT_EQ(s->unloads, 0);
  Resources_Release(a);
  EXPECT_EQ(Count(RESOURCE_BITMAP), 0);
  EXPECT_EQ(s->unloads, 1);
  Resources_Release(nullptr);
}

TEST_F(ResourcesTest, FontIdentityIsNameSizeAndStyleAndTextIdentityIsName) {
  AddFake();
  Resource* r12 = Resources_GetFont("tahoma", 12, 0);
  Resource* b12 = Resources_GetFont("tahoma", 12, 1);
  Resource* r13 = Resources_GetFont("tahoma", 13, 0);
  EXPECT_NE(r12, b12);
  EXPECT_NE(r12, r13);
  EXPECT_NE(b12, r13);
  EXPECT_EQ(Resources_GetFont("tahoma", 12, 1), b12);
  EXPECT_EQ(Count(RESOURCE_FONT), 3);
  // Same name as another type: separate records.
  Resource* bitmap = Resources_Get("tahoma");
  Resource* text = Resources_GetText("tahoma");
  EXPECT_NE(bitmap, r12);
  EXPECT_NE(text, bitmap);
  EXPECT_EQ(Count(RESOURCE_BITMAP), 1);
  EXPECT_EQ(Count(RESOURCE_TEXT), 1);
  // The default family stands in for a null name.
  Resources_SetDefaultFontName("tahoma");
  EXPECT_EQ(Resources_GetFont(nullptr, 12, 0), r12);
  for (Resource* r : {r12, b12, r13, b12, bitmap, text, r12}) Resources_Release(r);
  EXPECT_EQ(Count(RESOURCE_FONT) + Count(RESOURCE_BITMAP) + Count(RESOURCE_TEXT), 0);
  EXPECT_EQ(Resources_Acquire(7, "x", nullptr), nullptr);
}

TEST_F(ResourcesTest, NewestSourceIsAskedFirstAndSourcesKeepAnUnknownName) {
  FakeSource* older = AddFake();
  FakeSource* newer = AddFake();
  older->items[{RESOURCE_BITMAP, "a"}] = &bitmaps_[0];
  newer->items[{RESOURCE_BITMAP, "a"}] = &bitmaps_[1];
  older->items[{RESOURCE_BITMAP, "b"}] = &bitmaps_[2];
  Resource* a = Resources_Get("a");
  Resource* b = Resources_Get("b");
  EXPECT_EQ(a->data, &bitmaps_[1]);
  EXPECT_EQ(b->data, &bitmaps_[2]);
  EXPECT_EQ(b->source, older);
  EXPECT_EQ(newer->asked, (std::vector<std::string>{"a", "b"}));
  Resource* none = Resources_Get("none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->data, nullptr);
  EXPECT_EQ(none->source, nullptr);
  for (Resource* r : {a, b, none}) Resources_Release(r);
}

TEST_F(ResourcesTest, ListenerPairsAreUniqueNewestFirstAndRemovedOneByOne) {
  Resource* r = Resources_Get("x");
  Heard one, two;
  Resource_AddListener(r, Heard::Listen, &one);
  Resource_AddListener(r, Heard::Listen, &two);
  Resource_AddListener(r, Heard::Listen, &one);  // already there
  ASSERT_EQ(r->listeners.count, 2);
  EXPECT_EQ(r->listeners.first->user, &two);
  Resource_RemoveListener(r, Heard::Listen, &one);
  EXPECT_EQ(r->listeners.count, 1);
  Resource_RemoveListener(r, Heard::Listen, &one);  // gone: nothing
  EXPECT_EQ(r->listeners.count, 1);
  Resources_Release(r);  // frees the remaining pair too (checked by the leak checker)
}

TEST_F(ResourcesTest, ReloadFlagsTable) {
  struct Case {
    int32_t flags;
    int loadsOfLoaded, loadsOfMissing, unloads;
  };
  const Case cases[] = {{0, 0, 0, 0}, {RESOURCE_RELOAD_MISSING, 0, 1, 0}, {RESOURCE_RELOAD_LOADED, 1, 0, 1}, {3, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Resources_ResetManager();
    FakeSource* s = AddFake();
    s->items[{RESOURCE_BITMAP, "loaded"}] = &bitmaps_[0];
    Resource* loaded = Resources_Get("loaded");
    Resource* missing = Resources_Get("missing");
    s->asked.clear();
    Resources_Reload(c.flags);
    int ofLoaded = 0, ofMissing = 0;
    for (const std::string& n : s->asked) (n == "loaded" ? ofLoaded : ofMissing)++;
    EXPECT_EQ(ofLoaded, c.loadsOfLoaded);
    EXPECT_EQ(ofMissing, c.loadsOfMissing);
    EXPECT_EQ(s->unloads, c.unloads);
    EXPECT_EQ(loaded->data, &bitmaps_[0]);
    Resources_Release(loaded);
    Resources_Release(missing);
  }
}

TEST_F(ResourcesTest, ReloadFillsMissingAndReportsLostData) {
  Resource* r = Resources_Get("late");
  Heard heard;
  Resource_AddListener(r, Heard::Listen, &heard);
  FakeSource* s = AddFake();
  s->items[{RESOURCE_BITMAP, "late"}] = &bitmaps_[0];
  Resources_ReloadAll();
  EXPECT_EQ(r->data, &bitmaps_[0]);
  ASSERT_EQ(heard.events.size(), 1u);
  EXPECT_EQ(heard.events[0], std::make_pair(RESOURCE_EVENT_LOADED, r));
  s->items.clear();
  Resources_ReloadAll();
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(r->source, nullptr);
  ASSERT_EQ(heard.events.size(), 2u);
  EXPECT_EQ(heard.events[1].first, RESOURCE_EVENT_LOST);
  Resources_ReloadAll();  // still missing, and had no source: nothing heard
  EXPECT_EQ(heard.events.size(), 2u);
  Resources_Release(r);
}

TEST_F(ResourcesTest, RemovingASourceMovesItsRecordsOrLosesThem) {
  Resources_AddBuiltinBitmap("shared", &bitmaps_[0]);
  FakeSource* skin = AddFake("skin");
  skin->items[{RESOURCE_BITMAP, "shared"}] = &bitmaps_[1];
  skin->items[{RESOURCE_BITMAP, "own"}] = &bitmaps_[2];
  Resource* shared = Resources_Get("shared");
  Resource* own = Resources_Get("own");
  EXPECT_EQ(shared->data, &bitmaps_[1]);
  Heard heardShared, heardOwn;
  Resource_AddListener(shared, Heard::Listen, &heardShared);
  Resource_AddListener(own, Heard::Listen, &heardOwn);
  bool deleted = false;
  skin->deleted = &deleted;
  Resources_CloseSource("skin");
  EXPECT_TRUE(deleted);
  EXPECT_EQ(shared->data, &bitmaps_[0]);
  EXPECT_EQ(shared->source, Resources_Manager()->memory);
  EXPECT_EQ(heardShared.events, (std::vector<std::pair<int32_t, Resource*>>{{RESOURCE_EVENT_LOADED, shared}}));
  EXPECT_EQ(own->data, nullptr);
  EXPECT_EQ(heardOwn.events, (std::vector<std::pair<int32_t, Resource*>>{{RESOURCE_EVENT_LOST, own}}));
  Resources_CloseSource("skin");  // no such source any more
  Resources_Release(shared);
  Resources_Release(own);
}

TEST_F(ResourcesTest, RemoveSourceKeepsTheSourceAlive) {
  FakeSource* s = AddFake("p");
  s->items[{RESOURCE_TEXT, "t"}] = &bitmaps_[0];
  Resource* t = Resources_GetText("t");
  EXPECT_EQ(t->data, &bitmaps_[0]);
  Resources_RemoveSource(s);
  EXPECT_FALSE(s->isLinked());
  EXPECT_EQ(t->data, nullptr);
  EXPECT_EQ(s->unloads, 1);
  Resources_Release(t);
  delete s;
}

TEST_F(ResourcesTest, FinalReleaseFreesTheBackEndTexture) {
  FakeSource* s = AddFake();
  int token = 0;
  bitmaps_[0].texture = &token;
  bitmaps_[0].release = CountTextureRelease;
  s->items[{RESOURCE_BITMAP, "t"}] = &bitmaps_[0];
  alignas(8) uint8_t fontBytes[2][BITMAPFONT_IMAGES_OFFSET] = {};
  BitmapFont* font = reinterpret_cast<BitmapFont*>(fontBytes[0]);
  BitmapFont* kept = reinterpret_cast<BitmapFont*>(fontBytes[1]);
  font->texture = kept->texture = &token;
  font->release = kept->release = CountTextureRelease;
  kept->scaleShift = BITMAPFONT_KEEP_TEXTURE;
  s->items[{RESOURCE_FONT, "f"}] = font;
  s->items[{RESOURCE_FONT, "k"}] = kept;
  Resource* b = Resources_Get("t");
  Resource* f = Resources_GetFont("f", 1, 0);
  Resource* k = Resources_GetFont("k", 1, 0);
  Resources_AddRef(b);
  Resources_Release(b);
  EXPECT_EQ(g_textureReleases, 0);
  Resources_Release(b);
  EXPECT_EQ(g_textureReleases, 1);
  EXPECT_EQ(bitmaps_[0].texture, nullptr);
  Resources_Release(f);
  EXPECT_EQ(g_textureReleases, 2);
  EXPECT_EQ(font->texture, nullptr);
  Resources_Release(k);
  EXPECT_EQ(g_textureReleases, 2);  // the marked font keeps its texture
  EXPECT_EQ(kept->texture, &token);
}

TEST_F(ResourcesTest, ScaleFollowsIntoRequestsButLoadsNothingUntilReload) {
  FakeSource* s = AddFake();
  s->items[{RESOURCE_BITMAP, "i"}] = &bitmaps_[0];
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  Resource* i = Resources_Get("i");
  Resource* f = Resources_GetFont("f", 10, 0);
  Resource* t = Resources_GetText("t");
  EXPECT_EQ(i->request.scale, 1);
  EXPECT_EQ(f->request.scale, 1);
  EXPECT_EQ(t->request.scale, 1);
  int loads = s->loads;
  Resources_SetOption(RESOURCE_OPTION_SCALE, 0);
  EXPECT_EQ(s->loads, loads);
  EXPECT_EQ(i->data, &bitmaps_[0]);
  EXPECT_EQ(i->request.scale, 0);
  EXPECT_EQ(f->request.scale, 0);
  EXPECT_EQ(t->request.scale, 1);  // texts keep theirs
  Resources_ReloadAll();
  EXPECT_EQ(s->lastRequest["i"].scale, 0);
  EXPECT_EQ(s->lastRequest["f"].scale, 0);
  EXPECT_EQ(s->lastRequest["f"].size, 10);

  // Without follow scale, requests keep what they asked for.
  Resources_SetOption(RESOURCE_OPTION_FOLLOW_SCALE, 0);
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  EXPECT_EQ(i->request.scale, 0);
  ResourceRequest request;
  request.scale = 3;
  Resource* j = Resources_Acquire(RESOURCE_BITMAP, "j", &request);
  EXPECT_EQ(j->request.scale, 3);
  for (Resource* r : {i, f, t, j}) Resources_Release(r);
}

TEST_F(ResourcesTest, OptionsReadBack) {
  int32_t v = -1;
  EXPECT_TRUE(Resources_GetOption(RESOURCE_OPTION_SCALE, &v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(Resources_GetOption(RESOURCE_OPTION_FOLLOW_SCALE, &v));
  EXPECT_EQ(v, 1);
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  Resources_SetOption(RESOURCE_OPTION_FOLLOW_SCALE, 0);
  EXPECT_TRUE(Resources_GetOption(RESOURCE_OPTION_SCALE, &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(Resources_GetOption(RESOURCE_OPTION_FOLLOW_SCALE, &v));
  EXPECT_EQ(v, 0);
  v = 42;
  EXPECT_FALSE(Resources_GetOption(RESOURCE_OPTION_WATCH, &v));
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(Resources_GetOption(9, &v));
}

TEST_F(ResourcesTest, WatchingStartsAndStopsEverySourceAndChangesReload) {
  FakeSource* a = AddFake("a");
  Resources_SetOption(RESOURCE_OPTION_WATCH, 1);
  EXPECT_EQ(a->watchStarts, 1);
  EXPECT_EQ(a->watchCallback, Resources_OnSourceChanged);
  EXPECT_EQ(a->watchUser, Resources_Manager());
  Resources_SetOption(RESOURCE_OPTION_WATCH, 1);  // unchanged: nothing
  EXPECT_EQ(a->watchStarts, 1);
  FakeSource* b = AddFake("b");  // added while watching: started at once
  EXPECT_EQ(b->watchStarts, 1);

  Resource* r = Resources_Get("r");
  b->items[{RESOURCE_BITMAP, "r"}] = &bitmaps_[0];
  b->watchCallback(b, b->watchUser);  // the folder reports a change
  EXPECT_EQ(b->refreshes, 1);
  EXPECT_EQ(r->data, &bitmaps_[0]);

  Resources_SetOption(RESOURCE_OPTION_WATCH, 0);
  EXPECT_EQ(a->watchStops, 1);
  EXPECT_EQ(b->watchStops, 1);
  Resources_RefreshSources();
  EXPECT_EQ(a->refreshes, 1);
  Resources_RefreshSource("a");
  EXPECT_EQ(a->refreshes, 2);
  EXPECT_EQ(b->refreshes, 2);
  Resources_Release(r);
}

TEST_F(ResourcesTest, HandlersOpenFoldersOnceAndAnswerFolderQueries) {
  FakeHandler* first = new FakeHandler;
  FakeHandler* second = new FakeHandler;
  first->folders["/skins"] = {"Flat", "Pixel"};
  second->folders["/skins"] = {"Shaded"};
  second->folders["/other"] = {};
  Resources_AddHandler(first);
  Resources_AddHandler(second);  // asked first from now on
  EXPECT_TRUE(Resources_OpenSource("/skins"));
  ResourceSource* opened = Resources_Manager()->sources.first;
  EXPECT_STREQ(opened->path.c_str(), "/skins");
  EXPECT_FALSE(Resources_OpenSource("/skins"));  // already open
  EXPECT_EQ(Resources_Manager()->sources.count, 2);
  EXPECT_FALSE(Resources_OpenSource("/nowhere"));
  EXPECT_FALSE(Resources_OpenSource(nullptr));

  EXPECT_EQ(Resources_CountFolders("/skins"), 3);
  cstring<64> name;
  const char* expected[] = {"Shaded", "Flat", "Pixel"};
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(Resources_FolderName("/skins", n, &name));
    EXPECT_STREQ(name.c_str(), expected[n]);
  }
  EXPECT_FALSE(Resources_FolderName("/skins", 3, &name));
  EXPECT_FALSE(Resources_FolderName("/skins", -1, &name));
  EXPECT_TRUE(Resources_HasEntry("/skins", "Pixel"));
  EXPECT_FALSE(Resources_HasEntry("/skins", "Glass"));

  Resources_SetOption(RESOURCE_OPTION_WATCH, 1);
  EXPECT_TRUE(Resources_OpenSource("/other"));
  EXPECT_EQ(static_cast<FakeSource*>(Resources_Manager()->sources.first)->watchStarts, 1);
}

// Listeners may release records while the manager walks its lists.
TEST_F(ResourcesTest, ListenerReleasingItsRecordDuringReloadIsSafe) {
  FakeSource* s = AddFake();
  Resource* a = Resources_Get("a");
  Resource* b = Resources_Get("b");
  s->items[{RESOURCE_BITMAP, "a"}] = &bitmaps_[0];
  s->items[{RESOURCE_BITMAP, "b"}] = &bitmaps_[1];
  struct Releaser {
    static void Listen(int32_t, Resource* r, void*) {
      Resource_RemoveListener(r, Listen, nullptr);
      Resources_Release(r);
    }
  };
  Resource_AddListener(a, Releaser::Listen, nullptr);
  Resource_AddListener(b, Releaser::Listen, nullptr);
  Resources_ReloadAll();
  EXPECT_EQ(Count(RESOURCE_BITMAP), 0);
  EXPECT_EQ(s->unloads, 2);
}

TEST_F(ResourcesTest, StandardHandlersPutTheArchiveHandlerFirst) {
  Resources_AddStandardHandlers();
  SourceHandler* first = Resources_Manager()->handlers.first;
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<SourceHandlerArchive*>(first), nullptr);
  EXPECT_NE(dynamic_cast<SourceHandlerDir*>(first->next), nullptr);
  EXPECT_EQ(first->open("/"), nullptr);
}

}  // namespace
