// The Settings window: its pages (the editor's own and a plug-in's), what
// the "Editor" page applies at once and what only on closing, the reset
// mark and the page shown again at the next opening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_settings.h"
#include "darurivoze/editor_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "window/window_testing.h"

namespace {

// A plug-in adding one page that counts the "apply" pushes it gets.
class PagePlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  void addSettingsPages(WINDOW* dock) override {
    WINDOW* page = Window_Create("FRAME", "Extra", WindowLayout(), dock, FourCC("xtra"), {});
    ASSERT_NE(nullptr, page);
    Window_SetProc(page, PageProc, 0);
    Dock_AddWindow(dock, page, DOCK_ZONE_TAB, -1, 0);
  }
  static intptr_t PageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
    if (message == MSG_BUTTON_PUSHED && a == 1) ++applied;
    return Window_CallClassProc(window, message, a, b, c);
  }
  static int32_t applied;
};
int32_t PagePlugin::applied = 0;

std::function<void(WINDOW*)> g_whileOpen;  // runs once inside the Settings loop
std::vector<int32_t> g_boxAnswers;
std::vector<std::string> g_boxTitles;

void Answer(void*, WINDOW* dialog, const char* kind) {
  if (std::string(kind) == "settings") {
    if (g_whileOpen) {
      auto run = g_whileOpen;
      g_whileOpen = nullptr;
      run(dialog);
    }
    if (Window_IsValid(dialog) && Window_GetModal() == dialog) Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
    return;
  }
  g_boxTitles.push_back(dialog->text.c_str());
  const int32_t answer = g_boxAnswers.empty() ? MB_CANCEL : g_boxAnswers.front();
  if (!g_boxAnswers.empty()) g_boxAnswers.erase(g_boxAnswers.begin());
  // Pushed as its button reports it.
  const uint64_t serial = Window_GetSerial(dialog);
  Window_SendMessage(dialog, MSG_BUTTON_PUSHED, answer, 0, 0);
  if (Window_IsAlive(dialog, serial) && Window_GetModal() == dialog) Window_EndModal(dialog, answer);
}

class SettingsTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    edtest::EditorTest::SetUp();
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    Prefs_ForgetApplicationCodeForTests();
    ASSERT_EQ(1, Prefs_RecordApplicationCode(FourCC("VXED")));
    doc.mainWindow = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
    ASSERT_NE(nullptr, doc.mainWindow);
    DialogAnswerSeam seam;
    seam.onFrame = Answer;
    Dialog_SetAnswerSeam(&seam);
    Editor_Plugins().append(&pages_);
    PagePlugin::applied = 0;
    g_boxAnswers.clear();
    g_boxTitles.clear();
  }
  void TearDown() override {
    Editor_Plugins().remove(&pages_);
    doc.mainWindow = nullptr;
    Prefs_ForgetApplicationCodeForTests();
    std::filesystem::remove_all(dir_);
    edtest::EditorTest::TearDown();
  }
  // Toggles a check box of the page as a click does.
  static void Toggle(WINDOW* settings, uint32_t id) {
    WINDOW* box = Window_FindById(settings, id);
    ASSERT_NE(nullptr, box);
    const int32_t next = Checkbox_IsChecked(box) ? 0 : 1;
    Checkbox_SetChecked(box, next);
    Control_Notify(box, MSG_ITEM_CHECKED, 0, next);
  }
  PagePlugin pages_;
};

// The pages of the Settings dock, in their tabs' order.
std::vector<WINDOW*> Pages(WINDOW* settings) {
  std::vector<WINDOW*> pages;
  WINDOW* dock = Window_FindById(settings, EDITOR_SETTINGS_DOCK_ID);
  for (WINDOW* w = dock ? dock->first : nullptr; w; w = w->next) {
    if (Dock_GetLeaf(w)) pages.push_back(w);
  }
  return pages;
}

std::vector<std::string> PageTitles(WINDOW* settings) {
  std::vector<std::string> titles;
  for (WINDOW* page : Pages(settings)) titles.push_back(page->text.c_str());
  return titles;
}

TEST_F(SettingsTest, TheWindowHoldsTheEditorPageThenThePluginPagesAndAppliesThemOnClosing) {
  std::vector<std::string> titles;
  int32_t width = 0, height = 0;
  bool version = false;
  g_whileOpen = [&](WINDOW* settings) {
    titles = PageTitles(settings);
    width = Window_GetWidth(settings);
    height = Window_GetHeight(settings);
    std::vector<WINDOW*> stack{settings};
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      if (std::string(w->text.c_str()) == "Orvex Editor 5.8.0") version = true;
      for (WINDOW* child = w->first; child; child = child->next) stack.push_back(child);
    }
  };
  ASSERT_EQ(1, Editor_openSettings());
  EXPECT_EQ((std::vector<std::string>{"Editor", "Extra"}), titles);
  EXPECT_EQ(460, width);
  EXPECT_EQ(300, height);
  EXPECT_TRUE(version);
  EXPECT_EQ(1, PagePlugin::applied) << "every page applies once on closing";
  EXPECT_EQ(nullptr, doc.mainWindow->first) << "the Settings window is destroyed";
}

TEST_F(SettingsTest, HintsChangeOnClosingWhileFullRedrawsChangeAndAreStoredAtOnce) {
  doc.editorFlags = 1;
  Window_EnableHints(1);
  Window_SetPartialRedraw(1);
  int32_t hintsWhileOpen = -1, partialWhileOpen = -1;
  uint8_t storedWhileOpen = 0;
  g_whileOpen = [&](WINDOW* settings) {
    Toggle(settings, EDITOR_SETTINGS_HINT_ID);
    Toggle(settings, EDITOR_SETTINGS_REDRAW_ID);
    hintsWhileOpen = Window_GetHintsEnabled();
    partialWhileOpen = Window_GetPartialRedraw();
    (void)Prefs_ReadBinary("FullRedraw", &storedWhileOpen, 1);  // the value checked below
  };
  ASSERT_EQ(1, Editor_openSettings());
  EXPECT_EQ(1, hintsWhileOpen) << "hints wait for the window to close";
  EXPECT_EQ(0, partialWhileOpen) << "full redraws at once";
  EXPECT_EQ(1, storedWhileOpen) << "FullRedraw stored at once";
  EXPECT_EQ(0, Window_GetHintsEnabled());
  EXPECT_EQ(0u, doc.editorFlags & 1);
  uint32_t flags = 0;
  EXPECT_EQ(0, Prefs_ReadBinary("EditorFlags", &flags, 4)) << "the flags are written at shutdown only";

  // Opened again: the boxes show the new state; unticking both restores.
  bool hintTicked = true, redrawTicked = false;
  g_whileOpen = [&](WINDOW* settings) {
    hintTicked = Checkbox_IsChecked(Window_FindById(settings, EDITOR_SETTINGS_HINT_ID)) != 0;
    redrawTicked = Checkbox_IsChecked(Window_FindById(settings, EDITOR_SETTINGS_REDRAW_ID)) != 0;
    Toggle(settings, EDITOR_SETTINGS_HINT_ID);
    Toggle(settings, EDITOR_SETTINGS_REDRAW_ID);
  };
  ASSERT_EQ(1, Editor_openSettings());
  EXPECT_FALSE(hintTicked);
  EXPECT_TRUE(redrawTicked);
  EXPECT_EQ(1, Window_GetHintsEnabled());
  EXPECT_EQ(1, Window_GetPartialRedraw());
  Window_EnableHints(0);
}

TEST_F(SettingsTest, ResetAsksAndOnlyOkMarksThePreferences) {
  struct Case {
    int32_t answer;
    int32_t marked;
  };
  for (const Case& c : {Case{MB_CANCEL, 0}, Case{MB_OK, 1}}) {
    g_boxAnswers = {c.answer};
    g_whileOpen = [](WINDOW* settings) {
      WINDOW* button = Window_FindById(settings, EDITOR_SETTINGS_RESET_ID);
      ASSERT_NE(nullptr, button);
      Control_Notify(button, MSG_BUTTON_PUSHED, 0, 0);
    };
    ASSERT_EQ(1, Editor_openSettings());
    EXPECT_EQ(c.marked, Editor_preferencesResetMarked());
  }
  EXPECT_EQ((std::vector<std::string>{"Reset Preferences", "Reset Preferences"}), g_boxTitles);
}

TEST_F(SettingsTest, ThePageShownAtClosingIsShownAgain) {
  // The first time the first page is in front; the page whose tab is in
  // front at closing is in front at the next opening.
  bool editorShown = false, extraShown = true;
  g_whileOpen = [&](WINDOW* settings) {
    WINDOW* extra = Window_FindById(settings, FourCC("xtra"));
    ASSERT_NE(nullptr, extra);
    editorShown = Window_IsVisible(Pages(settings).front()) != 0;
    extraShown = Window_IsVisible(extra) != 0;
    Dock_ShowWindow(extra);  // as a click on its tab does
  };
  ASSERT_EQ(1, Editor_openSettings());
  EXPECT_TRUE(editorShown);
  EXPECT_FALSE(extraShown);
  EXPECT_EQ(1, Editor_lastSettingsPage());
  g_whileOpen = [&](WINDOW* settings) {
    WINDOW* extra = Window_FindById(settings, FourCC("xtra"));
    extraShown = Window_IsVisible(extra) != 0;
    editorShown = Window_IsVisible(Pages(settings).front()) != 0;
  };
  ASSERT_EQ(1, Editor_openSettings());
  EXPECT_TRUE(extraShown);
  EXPECT_FALSE(editorShown);
}

}  // namespace
