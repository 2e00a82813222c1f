// The editor's dialogs opened and closed as a user does: "Manage
// Resolutions" from the resolution box's last entry, closed by its close box
// and by Escape; the Settings window (Alt+S) with each of its pages
// ("Editor", "Orvex", "OSC") shown in turn from its tabs, and opened again
// on the page it showed when it was closed; a resolution typed into
// "Manage Resolutions" field after field with Tab and Shift+Tab between
// them, kept whole.
#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class DialogsScenario : public ScenarioTest {
 protected:
  // The resolution box in the toolbar: the wide light box right of the zoom
  // box.
  Box ResolutionBox() {
    const Box whole = WindowBox();
    const std::vector<Box> boxes = FlatBoxes(Grab(Box{whole.w / 2, 0, whole.w / 2, 80}), 0xE5E5E5, 100, 5);
    return boxes.empty() ? Box() : boxes[0];
  }
  // Opens "Manage Resolutions": the resolution box's list, scrolled to its
  // end, and its last entry ("Manage...").
  Box OpenResolutionManager() {
    const Box combo = ResolutionBox();
    if (combo.empty()) {
      ADD_FAILURE() << "no resolution box in the toolbar";
      return Box();
    }
    const Box below{combo.x - 200, combo.y + combo.h, combo.w + 400, 900};
    const Image closed = Grab(below);
    Click(combo.centre());
    Box list;
    if (!WaitChanged(closed, &list) || !WaitSettled(below)) {
      ADD_FAILURE() << "the resolution box's list never opened";
      return Box();
    }
    list = Changed(closed, Grab(below));
    Wheel(list.centre(), 40);
    WaitSettled(list);
    Click(Point{list.centre().x, list.y + list.h - 8});
    const Box dialog = WaitForDialog();
    EXPECT_FALSE(dialog.empty()) << "\"Manage Resolutions\" never showed";
    return dialog;
  }
  // What the program's preference files hold (they are written when the
  // program ends).
  std::string Preferences() {
    std::string all;
    const std::string folder = dir_ + "/config/Tollivarne";
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".prefs") == 0) all += ReadFile(folder + "/" + name);
      }
      closedir(d);
    }
    return all;
  }
  // Opens Settings (Alt+S); its box.
  Box OpenSettings() {
    MoveTo(layout_->interface.centre());
    Key("alt+s");
    return WaitForDialog();
  }
  // The tabs run along the top of the dialog's body: flat boxes, the shown
  // one dark and the others light, each begun by a one-pixel edge.
  static constexpr uint32_t kTab = 0xBDBDBF, kCurrentTab = 0x212124;
  static int TabRow(Box dialog) { return dialog.y + 32; }
  std::vector<Box> SettingsTabs(Box dialog) {
    std::vector<Box> found;
    const int tabRow = TabRow(dialog);
    const Image row = Grab(Box{dialog.x, tabRow, dialog.w, 1});
    int start = -1;
    uint32_t colour = 0;
    for (int x = dialog.x + 4; x <= dialog.x + dialog.w - 4; ++x) {
      const uint32_t p = row.at(x, tabRow);
      const bool tab = Near(p, kTab, 3) || Near(p, kCurrentTab, 3);
      if (start >= 0 && (!tab || !Near(p, colour, 3))) {
        if (x - start >= 15) found.push_back(Box{start, tabRow, x - start, 14});
        start = -1;
      }
      if (tab && start < 0) {
        start = x;
        colour = p;
      }
    }
    return found;
  }
  // The index of the tab shown as current (-1 when none is).
  int CurrentTab(const std::vector<Box>& strip) {
    int current = -1;
    for (size_t i = 0; i < strip.size(); ++i) {
      if (Near(PixelAt(Point{strip[i].centre().x, strip[i].y}), kCurrentTab, 3)) current = int(i);
    }
    return current;
  }
};

TEST_F(DialogsScenario, ManageResolutionsClosesWithItsCloseBox) {
  ASSERT_TRUE(StartWithLayout());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Box dialog = OpenResolutionManager();
    ASSERT_FALSE(dialog.empty());
    EXPECT_NEAR(400, dialog.w, 3);
    Click(CloseBoxOf(dialog));
    ASSERT_TRUE(WaitDialogGone()) << "the close box left the dialog open";
  }
  // The editor goes on: a widget can still be dropped.
  EXPECT_TRUE(DropKind("Knob", Point{40, 40}));
}

// Opened from the resolution box's list with the mouse: the list held the
// keyboard focus while it showed (no window manager runs here), and the
// main window must have it back for Escape to reach the dialog.
TEST_F(DialogsScenario, ManageResolutionsClosesWithEscape) {
  ASSERT_TRUE(StartWithLayout());
  const Box dialog = OpenResolutionManager();
  ASSERT_FALSE(dialog.empty());
  MoveTo(dialog.centre());
  Key("Escape");
  ASSERT_TRUE(WaitDialogGone()) << "Escape left the dialog open";
  EXPECT_TRUE(DropKind("Knob", Point{40, 40}));
}

// A new resolution's name, width and height typed as a user does, Tab
// after each field, and Shift+Tab back to mend the width: every value
// typed lands in its own field and is kept, and the window's close box
// keeps the last one too.
TEST_F(DialogsScenario, TabAndShiftTabMoveAmongTheResolutionFields) {
  ASSERT_TRUE(StartWithLayout());
  const Box dialog = OpenResolutionManager();
  ASSERT_FALSE(dialog.empty());
  // "New" is the first button of the dialog ("Delete" beside it).
  const std::vector<Box> buttons = DialogButtons(Grab(dialog));
  ASSERT_FALSE(buttons.empty()) << "no New button";
  const Image before = Grab(dialog);
  Click(buttons[0].centre());
  ASSERT_TRUE(WaitChanged(before)) << "New showed nothing";
  WaitSettled(dialog);
  // The name, width and height fields along the dialog's bottom, enabled
  // (white) now that the new entry is selected.
  std::vector<Box> fields;
  for (const Box& b : FlatBoxes(Grab(dialog), 0xFEFEFE, 30, 10)) {
    if (b.y > dialog.y + dialog.h - 40) fields.push_back(b);
  }
  ASSERT_EQ(3u, fields.size()) << SaveScreenshot("resolution-fields", dialog);
  Click(fields[0].centre());
  Key("ctrl+a");
  Type("Stage");
  Key("Tab");
  Type("1280");
  Key("Tab");
  Type("720");
  Key("shift+Tab");
  Type("1300");
  Click(CloseBoxOf(dialog));
  ASSERT_TRUE(WaitDialogGone()) << "the close box left the dialog open";
  // The user's resolutions are kept in the preferences when the program
  // ends.
  CloseMainWindow();
  const int status = WaitForExit(60);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status << "\n" << EditorLog();
  const std::string prefs = Preferences();
  EXPECT_NE(std::string::npos, prefs.find("<UserResolution name=\"Stage\" width=\"1300\" height=\"720\"/>"))
      << "the preferences hold: " << prefs.substr(std::min(prefs.size(), prefs.find("<UserResolution")), 200);
}

TEST_F(DialogsScenario, EverySettingsPageShowsFromItsTab) {
  ASSERT_TRUE(StartWithLayout());
  const Box dialog = OpenSettings();
  ASSERT_FALSE(dialog.empty()) << "Settings never showed";
  const std::vector<Box> strip = SettingsTabs(dialog);
  ASSERT_EQ(3u, strip.size()) << "Editor, Orvex and OSC";
  const Box body{dialog.x + 8, dialog.y + 50, dialog.w - 16, dialog.h - 80};
  std::vector<Image> pages;
  for (size_t i = 0; i < strip.size(); ++i) {
    SCOPED_TRACE(i);
    Click(Point{strip[i].centre().x, strip[i].y + 6});
    // The tab shows as the current one.
    ASSERT_TRUE(WaitUntil([&] { return CurrentTab(strip) == int(i); })) << "tab " << i << " did not become current";
    WaitSettled(body);
    pages.push_back(Grab(body));
  }
  // Each page shows something of its own.
  for (size_t i = 0; i < pages.size(); ++i) {
    for (size_t j = i + 1; j < pages.size(); ++j) {
      EXPECT_FALSE(Changed(pages[i], pages[j]).empty()) << "pages " << i << " and " << j << " look the same";
    }
  }
  MoveTo(dialog.centre());
  Key("Escape");
  ASSERT_TRUE(WaitDialogGone()) << "Escape left Settings open";
}

// Settings opens on its first page the first time, and afterwards on the
// page it showed when it was last closed (by Escape or by its close box).
TEST_F(DialogsScenario, SettingsOpensOnThePageShownWhenItWasLastClosed) {
  ASSERT_TRUE(StartWithLayout());
  struct Step {
    int pick;       // the tab clicked before closing
    bool closeBox;  // closed by its close box, else by Escape
  };
  int expected = 0;  // the first page the first time
  for (const Step& step : {Step{1, false}, Step{2, true}, Step{0, false}}) {
    SCOPED_TRACE(step.pick);
    const Box dialog = OpenSettings();
    ASSERT_FALSE(dialog.empty()) << "Settings never showed";
    const std::vector<Box> strip = SettingsTabs(dialog);
    ASSERT_EQ(3u, strip.size()) << "Editor, Orvex and OSC";
    EXPECT_EQ(expected, CurrentTab(strip)) << "Settings opened on another page";
    Click(Point{strip[size_t(step.pick)].centre().x, strip[size_t(step.pick)].y + 6});
    ASSERT_TRUE(WaitUntil([&] { return CurrentTab(strip) == step.pick; }));
    WaitSettled(dialog);
    if (step.closeBox) {
      Click(CloseBoxOf(dialog));
    } else {
      MoveTo(dialog.centre());
      Key("Escape");
    }
    ASSERT_TRUE(WaitDialogGone()) << "Settings stayed open";
    expected = step.pick;
  }
}

}  // namespace
