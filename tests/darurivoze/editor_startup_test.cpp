// The editor program's start-up and shutdown, run whole through the shared
// program entry on the headless native layer: preferences read at start
// and written back at the end, the recent colours, the reset mark, the exit
// code of a failing start and the order of the plug-in calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "darurivoze/common/test_desktop.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_plugin.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/keys.h"
#include "window/window_native.h"
#include "window/window_testing.h"

namespace {

constexpr uint32_t kCode = FourCC("VXED");

// A plug-in recording its calls into a shared log.
class LogPlugin : public EditorPlugin {
 public:
  explicit LogPlugin(std::vector<std::string>* log, std::string name = "") : log_(log), name_(std::move(name)) {}
  int32_t init() override {
    log_->push_back(name_ + "init");
    if (!initResult) Error_Set("the plug-in refused");
    return initResult;
  }
  void shutdown() override {
    // The preferences are written around the plug-ins' shutdown: the
    // editor's flags before, the paths after.
    uint32_t flags = 0;
    log_->push_back(name_ + (Prefs_ReadBinary("EditorFlags", &flags, 4) ? "shutdown after flags" : "shutdown"));
    // Whatever a shutdown leaves as the last-error text, a failed start
    // shows the failing plug-in's own.
    Error_Set("a shutdown's text");
  }
  int32_t initResult = 1;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

struct RunLog {
  std::function<void()> atFirstFrame;
  int32_t frames = 0;
  bool quit = true;  // the first frame asks the program to quit
  std::vector<std::string> boxes;  // titles of the message boxes shown
  std::function<void(WINDOW*)> atBox;  // sees each box before it is answered
};

RunLog* g_run = nullptr;

int32_t Wait(void*, uint32_t) {
  if (g_run->frames++ == 0) {
    if (g_run->atFirstFrame) g_run->atFirstFrame();
    if (g_run->quit) Os_PostQuit(0);
  }
  return 0;
}

void AnswerBox(void*, WINDOW* dialog, const char*) {
  cstring<128> title;
  Window_GetText(dialog, &title);
  g_run->boxes.push_back(title.c_str());
  if (g_run->atBox) g_run->atBox(dialog);
  Window_EndModal(dialog, MB_OK);
}

class EditorStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("orvex-startup-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    Prefs_ForgetApplicationCodeForTests();
    ASSERT_EQ(1, Prefs_RecordApplicationCode(kCode));
  }
  void TearDown() override {
    Editor_Plugins().remove(&plugin_);
    Prefs_ForgetApplicationCodeForTests();
    std::filesystem::remove_all(root_);
  }

  int32_t Start(const std::vector<std::string>& args = {}) {
    g_run = &run_;
    run_.frames = 0;
    programrun::Harness harness;
    harness.wait = Wait;
    harness.showError = showError_;
    harness.answerDialog = AnswerBox;
    harness.monitorWidth = 1280;
    harness.monitorHeight = 800;
    std::vector<std::string> words = {"/usr/bin/orvex-editor"};
    words.insert(words.end(), args.begin(), args.end());
    const int32_t code = programrun::RunUnder(harness, Editor_main, words);
    g_run = nullptr;
    return code != 0 ? code : Editor_GetExitCode();
  }

  bool PrefsFileExists() const { return std::filesystem::exists(root_ / "config" / "Tollivarne" / "VXED.prefs"); }

  std::filesystem::path root_;
  std::vector<std::string> log_;
  LogPlugin plugin_{&log_};
  RunLog run_;
  // Where the program's start-up errors go (the desktop's box otherwise).
  void (*showError_)(void* user, const char* caption, const char* text) = programrun::ShowError;
};

TEST_F(EditorStartupTest, AFirstRunStartsFromDefaultsAndWritesThemBack) {
  Editor_Plugins().append(&plugin_);
  std::vector<ColourWord> recent;
  int32_t partial = -1, hints = -1, undoLimit = 0;
  run_.atFirstFrame = [&] {
    ColourWord colours[RGBCOLOR_MAX_RECENT] = {};
    recent.assign(colours, colours + RGBColor_GetRecentColours(colours, RGBCOLOR_MAX_RECENT));
    partial = Window_GetPartialRedraw();
    hints = Window_GetHintsEnabled();
    undoLimit = Editor_Document().history.limit;
  };
  ASSERT_EQ(0, Start());
  EXPECT_EQ(1, run_.frames > 0);
  EXPECT_EQ((std::vector<ColourWord>{0x00800000, 0x00005000, 0x00000080, 0x00808000}), recent);
  EXPECT_EQ(1, partial) << "partial redraw without a stored FullRedraw";
  EXPECT_EQ(1, hints) << "hints on by default";
  EXPECT_EQ(100, undoLimit);
  EXPECT_EQ((std::vector<std::string>{"init", "shutdown after flags"}), log_);

  uint32_t flags = 0;
  EXPECT_EQ(1, Prefs_ReadBinary("EditorFlags", &flags, 4));
  EXPECT_EQ(1u, flags);
  int32_t count = 0;
  EXPECT_EQ(1, Prefs_ReadBinary("numColors", &count, 4));
  EXPECT_EQ(4, count);
  uint32_t colours[4] = {};
  EXPECT_EQ(1, Prefs_ReadBinary("colors", colours, 16));
  EXPECT_EQ(0x00808000u, colours[3]);
  cstring<256> text;
  EXPECT_EQ(1, Prefs_ReadString("lastFile", &text));
}

TEST_F(EditorStartupTest, TheMainWindowHasItsToolbarDocksAndTitle) {
  struct Tool {
    uint32_t id;
    int32_t x, width;
    bool enabled;
    std::string hint;
  };
  std::vector<Tool> tools;
  std::string title;
  int32_t images = 0;
  bool docked = false;
  int32_t clientWidth = 0;
  run_.atFirstFrame = [&] {
    WINDOW* main = Editor_Document().mainWindow;
    ASSERT_NE(nullptr, main);
    clientWidth = main->clientRect.width;
    title = main->text.c_str();
    for (WINDOW* w = main->first; w; w = w->next) {
      if (std::string(w->windowClass->text.c_str()) != "BUTTON") continue;
      tools.push_back({w->id, Window_GetX(w), Window_GetWidth(w), (w->flags & WF_DISABLED) == 0, w->hint.c_str()});
    }
    for (int32_t i = 0; i < EDITOR_IMAGE_COUNT; ++i) images += Editor_image(i) != nullptr;
    docked = Editor_Document().root && Editor_Document().palette && Editor_Document().treePanel;
  };
  ASSERT_EQ(0, Start());
  EXPECT_EQ("Orvex Editor", title);
  EXPECT_EQ(EDITOR_IMAGE_COUNT, images) << "every editor image loads";
  EXPECT_TRUE(docked);
  const std::vector<uint32_t> order = {FourCC("new "), FourCC("open"), FourCC("save"), FourCC("impo"),
                                       FourCC("expo"), FourCC("copy"), FourCC("cut "), FourCC("past"),
                                       FourCC("undo"), FourCC("redo"), FourCC("seti")};
  ASSERT_EQ(order.size(), tools.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], tools[i].id) << i;
  EXPECT_EQ(6, tools[0].x);
  EXPECT_EQ(24, tools[0].width) << "as wide as its image";
  EXPECT_EQ(tools[0].x + tools[0].width + 4, tools[1].x) << "4 apart within a group";
  EXPECT_EQ(tools[2].x + tools[2].width + 20, tools[3].x) << "20 between groups";
  EXPECT_EQ(tools[7].x + tools[7].width + 20, tools[8].x);
  EXPECT_FALSE(tools[8].enabled) << "nothing to undo";
  EXPECT_FALSE(tools[9].enabled) << "nothing to redo";
  EXPECT_EQ(std::string("New Project\n\x03(") + Key_GetName(KEY_CONTROL) + "+N)", tools[0].hint);
  EXPECT_EQ(clientWidth - 10 - tools[10].width, tools[10].x) << "Settings 10 from the right edge";
}

TEST_F(EditorStartupTest, StoredPreferencesAreReadAndBounded) {
  struct Case {
    const char* name;
    int32_t numColors;
    int32_t colourBytes;  // bytes of "colors" stored
    int32_t expectRecent; // recent colours seen while running
    int32_t expectWritten;
  };
  const Case cases[] = {
      {"twenty stored, sixteen kept", 20, 80, 16, 16},
      {"size mismatch ignored", 3, 8, 4, 4},
      {"huge count refused", 0x7fffffff, 8, 4, 4},
      {"negative count refused", -5, 8, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recent colours left by an earlier case: the defaults.
    RGBColor_SetRecentColours(kEditorDefaultColours, EDITOR_DEFAULT_COLOURS);
    (void)Prefs_DeleteAll();
    std::vector<uint32_t> stored(size_t(c.colourBytes / 4));
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = 0x00010101u * uint32_t(i + 1);
    ASSERT_EQ(1, Prefs_WriteBinary("numColors", &c.numColors, 4));
    ASSERT_EQ(1, Prefs_WriteBinary("colors", stored.data(), c.colourBytes));
    const uint8_t full = 1;
    ASSERT_EQ(1, Prefs_WriteBinary("FullRedraw", &full, 1));
    const uint32_t flags = 0;
    ASSERT_EQ(1, Prefs_WriteBinary("EditorFlags", &flags, 4));
    ASSERT_EQ(1, Prefs_WriteText("lastFile", "/tmp/some project.qbml"));
    int32_t recent = 0, partial = -1, hints = -1;
    std::string lastFile;
    run_ = RunLog();
    run_.atFirstFrame = [&] {
      ColourWord colours[RGBCOLOR_MAX_RECENT] = {};
      recent = RGBColor_GetRecentColours(colours, RGBCOLOR_MAX_RECENT);
      partial = Window_GetPartialRedraw();
      hints = Window_GetHintsEnabled();
      lastFile = Editor_Document().lastFile.c_str();
    };
    ASSERT_EQ(0, Start());
    EXPECT_EQ(c.expectRecent, recent);
    EXPECT_EQ(0, partial) << "FullRedraw 1 turns partial redraw off";
    EXPECT_EQ(0, hints) << "bit 0 of EditorFlags clear";
    EXPECT_EQ("/tmp/some project.qbml", lastFile);
    int32_t written = 0;
    EXPECT_EQ(1, Prefs_ReadBinary("numColors", &written, 4));
    EXPECT_EQ(c.expectWritten, written);
    uint32_t flagsBack = 1;
    EXPECT_EQ(1, Prefs_ReadBinary("EditorFlags", &flagsBack, 4));
    EXPECT_EQ(0u, flagsBack);
  }
  Window_SetPartialRedraw(1);
}

TEST_F(EditorStartupTest, AFailingPluginInitShowsTheErrorAndExitsNonZeroWritingNothing) {
  plugin_.initResult = 0;
  // The box is answered inside its own modal loop.
  run_.quit = false;
  Editor_Plugins().append(&plugin_);
  EXPECT_NE(0, Start());
  EXPECT_EQ((std::vector<std::string>{"init"}), log_) << "no plug-in is shut down";
  EXPECT_EQ((std::vector<std::string>{"Error"}), run_.boxes);
  uint32_t flags = 0;
  EXPECT_EQ(0, Prefs_ReadBinary("EditorFlags", &flags, 4)) << "nothing written on this path";
  EXPECT_EQ(nullptr, Editor_Document().mainWindow);
}

// A control class that cannot be registered (an image it draws with is
// missing) ends the start before any window, plug-in or preference: its
// message goes the way of the entry's own start-up errors (a box needs the
// classes) and the program ends non-zero. In a process of its own, since
// the image stays missing for the rest of the process.
TEST_F(EditorStartupTest, AControlClassThatCannotRegisterEndsTheStartNonZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Resources_AddBuiltinBitmap("api/treecheck_on", nullptr);
        Resources_AddBuiltinBitmap("api/treecheck_on@2x", nullptr);
        showError_ = [](void*, const char* caption, const char* text) { std::fprintf(stderr, "%s: %s\n", caption, text); };
        Editor_Plugins().append(&plugin_);
        const int32_t code = Start();
        const bool endedAtOnce =
            code != 0 && log_.empty() && run_.frames == 0 && run_.boxes.empty() && !PrefsFileExists();
        std::filesystem::remove_all(root_);
        std::fflush(stderr);
        _exit(endedAtOnce ? 3 : 4);
      },
      ::testing::ExitedWithCode(3),
      "Error: The control class TREE cannot be registered: its image .api/treecheck_on. is missing");
}

// The plug-ins that started are shut down from the last to the first, at
// the end and when a later plug-in's start fails (that one has stopped its
// own start and is not shut down); the failing one's text is shown.
TEST_F(EditorStartupTest, PluginsThatStartedAreShutDownInReverseOrder) {
  struct Case {
    int32_t secondResult;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
  };
  // The failing start first: it writes no preference.
  const Case cases[] = {
      {0, {"a init", "b init", "a shutdown"}, {"Error: the plug-in refused"}},
      {1, {"a init", "b init", "b shutdown after flags", "a shutdown after flags"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondResult);
    std::vector<std::string> log;
    LogPlugin first(&log, "a "), second(&log, "b ");
    second.initResult = c.secondResult;
    Editor_Plugins().append(&first);
    Editor_Plugins().append(&second);
    run_.quit = c.secondResult != 0;
    std::vector<std::string> texts;
    run_.atBox = [&](WINDOW* box) { texts.push_back(std::string(box->text.c_str()) + ": " + TestDesktop_FirstStatic(box)); };
    const int32_t code = Start();
    Editor_Plugins().remove(&first);
    Editor_Plugins().remove(&second);
    EXPECT_EQ(c.secondResult ? 0 : 1, code);
    EXPECT_EQ(c.log, log);
    EXPECT_EQ(c.boxes, texts);
  }
}

TEST_F(EditorStartupTest, NoPlacementExitsNonZero) {
  // No monitor at all: no placement can be made.
  run_.atFirstFrame = [] {};
  g_run = &run_;
  programrun::Harness harness;
  harness.wait = Wait;
  const int32_t code = programrun::RunUnder(harness, Editor_main, {"/usr/bin/orvex-editor"});
  g_run = nullptr;
  EXPECT_EQ(0, code);
  EXPECT_NE(0, Editor_GetExitCode());
}

TEST_F(EditorStartupTest, ConfirmedResetDeletesThePreferencesAfterEverythingWasWritten) {
  ASSERT_EQ(1, Prefs_WriteText("lastFile", "/x.qbml"));
  run_.atFirstFrame = [] { Editor_markPreferencesReset(); };
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(PrefsFileExists());
  // The mark lasts only for the run that set it.
  run_.atFirstFrame = nullptr;
  ASSERT_EQ(0, Start());
  EXPECT_TRUE(PrefsFileExists());
}

}  // namespace

namespace {

TEST_F(EditorStartupTest, AProjectArgumentOpensAndJoinsTheDesktopsRecentFiles) {
  const std::filesystem::path project = root_ / "My Project.qbml";
  {
    FILE* f = fopen(project.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("<QBML>\r\n</QBML>\r\n", f);
    fclose(f);
  }
  std::string opened;
  run_.atFirstFrame = [&] { opened = Editor_Document().projectPath.c_str(); };
  ASSERT_EQ(0, Start({project.string()}));
  EXPECT_EQ(project.string(), opened);
  const std::filesystem::path list = root_ / "data" / "recently-used.xbel";
  ASSERT_TRUE(std::filesystem::exists(list)) << "the opened project joins the desktop's recent files";
  FILE* f = fopen(list.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::string text(4096, '\0');
  text.resize(fread(text.data(), 1, text.size(), f));
  fclose(f);
  const std::string uri = "file://" + (root_ / "My%20Project.qbml").string();
  EXPECT_NE(std::string::npos, text.find("href=\"" + uri + "\"")) << text;
  EXPECT_NE(std::string::npos, text.find("name=\"Orvex Editor\""));
  EXPECT_TRUE(run_.boxes.empty());
}

}  // namespace
