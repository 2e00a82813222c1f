// What the editor shows after a change, as a user sees it: the inspector
// after the selection moves on looks as a full redraw of the same state
// does; the title bar after a save holds the new title alone; the
// resolution box names no entry for a size none has; after Undo and Redo
// the project tree highlights the script the SCRIPT dock shows.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class ViewScenario : public ScenarioTest {
 protected:
  // The dock under the palette that holds the inspector's pages.
  Box InspectorDock() {
    const Box whole = WindowBox();
    return Box{layout_->paletteLeft - 20, layout_->paletteBottom, layout_->paletteRight - layout_->paletteLeft + 40,
               whole.h - layout_->paletteBottom};
  }
  // The main window's own title bar.
  Box TitleBar() { return Box{0, 0, WindowBox().w, 18}; }
  // Waits until the bar has changed from what it showed before and is drawn
  // as the active window's: while a save runs, a modal window greys the bar
  // and the desktop already knows the new title that the next frames draw.
  void WaitTitleDrawn(const Image& before, const char* what) {
    ASSERT_TRUE(WaitChanged(before)) << "the title bar never showed " << what;
    WaitMainWindowActive(10);
  }
  // The title's letters are white on the bar; anything else on the bar
  // outside them (between the window's buttons at the left and its right
  // end) is a trace of a title drawn before.
  void ExpectTitleAlone(const char* when) {
    SCOPED_TRACE(when);
    const Box bar = TitleBar();
    WaitSettled(bar);
    const Image image = Grab(bar);
    // The letters: far from the bar's colour (that of each row left of the
    // title).
    auto plain = [&](int y) { return image.at(bar.x + 200, y); };
    int left = -1, right = -1;
    for (int y = bar.y; y < bar.y + bar.h; ++y) {
      for (int x = bar.x + 80; x < bar.x + bar.w - 20; ++x) {
        if (Near(image.at(x, y), plain(y), 100)) continue;
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
    }
    ASSERT_GT(right - left, 60) << "no title drawn";
    int traces = 0;
    Point first;
    for (int y = bar.y; y < bar.y + bar.h; ++y) {
      for (int x = bar.x + 80; x < bar.x + bar.w - 20; ++x) {
        if (x >= left - 2 && x <= right + 2) continue;
        if (Near(image.at(x, y), plain(y), 2)) continue;
        if (traces++ == 0) first = Point{x, y};
      }
    }
    if (traces > 0) SaveScreenshot("title-traces", bar);
    EXPECT_EQ(0, traces) << "pixels of an earlier title beside the new one, the first at " << first.x << ","
                         << first.y;
  }
  // The resolution box in the toolbar: the wide light box right of the zoom
  // box; the part left of its arrow, where its text goes.
  Box ResolutionText() {
    const Box whole = WindowBox();
    const std::vector<Box> boxes = FlatBoxes(Grab(Box{whole.w / 2, 0, whole.w / 2, 80}), 0xE5E5E5, 100, 5);
    if (boxes.empty()) return Box();
    const Box b = boxes[0];
    return Box{b.x + 2, b.y, b.w - 30, b.h};
  }
  // Ends the program as the window manager's close box does.
  void Quit() {
    CloseMainWindow();
    const int status = WaitForExit(60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status << "\n" << EditorLog();
  }
  // Ticks (or unticks) "Full redraws" on the Settings window's "Editor"
  // page and closes it: the program then draws every frame whole (or only
  // what changed).
  void ToggleFullRedraws() {
    MoveTo(layout_->interface.centre());
    Key("alt+s");
    const Box dialog = WaitForDialog();
    ASSERT_FALSE(dialog.empty()) << "Settings never showed";
    // The "Editor" tab is the first along the top of the body.
    constexpr uint32_t kCurrentTab = 0x212124;
    const Point editorTab{dialog.x + 24, dialog.y + 32};
    Click(editorTab);
    ASSERT_TRUE(WaitUntil([&] { return Near(PixelAt(editorTab), kCurrentTab, 3); })) << "no Editor page";
    const Box body{dialog.x + 8, dialog.y + 44, dialog.w - 16, dialog.h - 80};
    WaitSettled(body);
    // "Display Hints", then "Full redraws": the second row of the page.
    const Image unticked = Grab(body);
    Click(Point{dialog.x + 40, dialog.y + 44 + 8 + 28 + 10});
    ASSERT_TRUE(WaitChanged(unticked)) << "\"Full redraws\" did not tick";
    WaitSettled(body);
    Key("Escape");
    ASSERT_TRUE(WaitDialogGone()) << "Escape left Settings open";
  }
  // The box of the project tree's highlighted label, the topmost band of
  // rows that hold its colour (empty when none does).
  Box HighlightedLabel() {
    constexpr uint32_t kHighlight = 0x505050;
    const Box tree = TreeArea();
    const Image image = Grab(tree);
    Box label;
    for (int y = tree.y; y < tree.y + tree.h; ++y) {
      int count = 0, x0 = INT32_MAX, x1 = -1;
      for (int x = tree.x; x < tree.x + tree.w; ++x) {
        if (!Near(image.at(x, y), kHighlight, 2)) continue;
        ++count;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
      if (label.empty()) {
        if (count >= 20) label = Box{x0, y, x1 - x0 + 1, 1};
      } else if (count >= 3) {
        label.h = y - label.y + 1;
      } else {
        break;
      }
    }
    return label;
  }
  // A tab that is not the current one in the box as it shows now.
  Point LightTab(Box area) { return scenario::LightTab(Grab(area), area); }
  // Brings the fader's Behavior page to the front: its tab is the light one
  // on the row above the Name field, left of the current "Properties".
  void ShowBehaviorPage(const std::vector<Box>& fields) {
    const Box dock = InspectorDock();
    const Point tab = LightTab(Box{dock.x, fields[0].y - 25, dock.w, 22});
    ASSERT_GE(tab.x, 0) << "no Behavior tab";
    const Image before = Grab(dock);
    Click(tab);
    ASSERT_TRUE(WaitChanged(before)) << "the Behavior page never showed";
  }
  // The inspector as it stands looks as a full redraw of the same state
  // draws it; the program then goes back to drawing what changed.
  void ExpectInspectorAsFullRedraw(const std::string& step) {
    SCOPED_TRACE(step);
    const Box dock = InspectorDock();
    WaitSettled(dock);
    const Image partial = Grab(dock);
    ASSERT_NO_FATAL_FAILURE(ToggleFullRedraws());
    WaitSettled(dock);
    const Image full = Grab(dock);
    ASSERT_NO_FATAL_FAILURE(ToggleFullRedraws());
    const Box differs = Changed(partial, full, 4);
    if (!differs.empty()) {
      SaveImage("inspector-" + step + "-partial", partial);
      SaveImage("inspector-" + step + "-full", full);
    }
    EXPECT_TRUE(differs.empty()) << "the inspector kept pixels a full redraw does not draw, in " << differs.x << ","
                                 << differs.y << " " << differs.w << "x" << differs.h;
  }
  // The inspector shows what it shows after its dock's tabs are switched
  // away and back (which builds what it shows anew): no rows of an object
  // selected before stay behind, shown but disabled.
  void ExpectInspectorAsAfterATabSwitch(const std::string& step) {
    SCOPED_TRACE(step);
    const Box dock = InspectorDock();
    WaitSettled(dock);
    const Image shown = Grab(dock);
    // The dock's own tabs are its first row of tabs: "OBJECT" (current)
    // and "MAPPING" right of it.
    const Point mapping = LightTab(dock);
    ASSERT_GE(mapping.x, 0) << "no MAPPING tab";
    Click(mapping);
    ASSERT_TRUE(WaitChanged(shown)) << "the MAPPING page never showed";
    WaitSettled(dock);
    const Point object = LightTab(Box{dock.x, mapping.y - 2, mapping.x - dock.x - 15, 5});
    ASSERT_GE(object.x, 0) << "no OBJECT tab left of MAPPING";
    const Image other = Grab(dock);
    Click(object);
    ASSERT_TRUE(WaitChanged(other)) << "the OBJECT page never came back";
    WaitSettled(dock);
    const Image again = Grab(dock);
    const Box differs = Changed(shown, again, 4);
    if (!differs.empty()) {
      SaveImage("inspector-" + step + "-shown", shown);
      SaveImage("inspector-" + step + "-again", again);
    }
    EXPECT_TRUE(differs.empty()) << "the inspector showed other rows than after a switch of its tabs, in " << differs.x
                                 << "," << differs.y << " " << differs.w << "x" << differs.h;
  }
};

// Points of the interface well away from the widgets the cases drop.
Point EmptyPlace(const Layout& layout) { return Point{layout.interface.x + layout.interface.w - 40, layout.interface.y + layout.interface.h - 30}; }

// With the fader's Properties page in front, and with its Behavior page in
// front: selecting the page afterwards leaves nothing of the fader's rows.
class InspectorView : public ViewScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(InspectorView, AfterASelectionChangeLooksAsAFullRedraw) {
  const bool behavior = GetParam();
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return (fields = InspectorFields()).size() >= 3; })) << "no Properties page for the fader";
  const Box dock = InspectorDock();
  if (behavior) {
    ASSERT_NO_FATAL_FAILURE(ShowBehaviorPage(fields));
  }
  WaitSettled(dock);
  const Image fader = Grab(dock);
  // The page itself.
  Click(EmptyPlace(*layout_));
  ASSERT_TRUE(WaitChanged(fader)) << "the inspector did not follow the selection";
  WaitSettled(dock);
  const Image partial = Grab(dock);
  ASSERT_NO_FATAL_FAILURE(ToggleFullRedraws());
  WaitSettled(dock);
  const Image full = Grab(dock);
  const Box differs = Changed(partial, full, 4);
  if (!differs.empty()) SaveScreenshot(behavior ? "inspector-behavior" : "inspector-properties", dock);
  EXPECT_TRUE(differs.empty()) << "the inspector kept pixels a full redraw does not draw, in " << differs.x << ","
                               << differs.y << " " << differs.w << "x" << differs.h;
}

INSTANTIATE_TEST_SUITE_P(Pages, InspectorView, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Behavior" : "Properties"; });


TEST_F(ViewScenario, TheTitleBarAfterASaveHoldsTheNewTitleAlone) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Knob", Point{40, 40}));
  // A long title first, then "Save As" a short name.
  ASSERT_TRUE(SaveAs(PathIn("a-rather-long-name-for-the-first-project.qbml")));
  ASSERT_TRUE(DropKind("Knob", Point{200, 40}));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [a-rather-long-name-for-the-first-project.qbml *]"; }))
      << Title();
  WaitSettled(TitleBar());
  Image before = Grab(TitleBar());
  QueueChooserAnswer(PathIn("b.qbml"));
  MoveTo(layout_->interface.centre());
  Key("ctrl+shift+s");
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [b.qbml]"; })) << Title();
  ASSERT_TRUE(WaitForFile(PathIn("b.qbml"), [](const std::string& t) { return t.find("</QBML>") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(WaitTitleDrawn(before, "the new title"));
  ExpectTitleAlone("after Save As");
  // A change marks the title ("[b.qbml *]"); the save takes the mark away.
  before = Grab(TitleBar());
  ASSERT_TRUE(DropKind("Knob", Point{40, 160}));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [b.qbml *]"; })) << Title();
  ASSERT_NO_FATAL_FAILURE(WaitTitleDrawn(before, "the change"));
  before = Grab(TitleBar());
  ASSERT_TRUE(SaveAndWait(PathIn("b.qbml"), [](const std::string& t) { return CountOf(t, "<WINDOW class=\"Knob\"") == 3; }));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [b.qbml]"; })) << Title();
  ASSERT_NO_FATAL_FAILURE(WaitTitleDrawn(before, "the saved title"));
  ExpectTitleAlone("after Save");
  // The bar inside its outermost pixels: the window's corner pixels are
  // left out of the comparison below.
  const Box inner{1, 1, TitleBar().w - 2, TitleBar().h - 2};
  const Image afterSave = Grab(inner);
  // A new start with the file: the window opens on a new project and then
  // reads the file.
  ASSERT_NO_FATAL_FAILURE(Quit());
  ASSERT_TRUE(StartWithLayout({PathIn("b.qbml")}));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [b.qbml]"; })) << Title();
  ExpectTitleAlone("after a start with the file");
  // The bar after the saves shows what the same title shows in a window
  // that drew it from the start: no earlier title and nothing that lay
  // under the bar shows through it.
  ASSERT_EQ(afterSave.box.w, Grab(inner).box.w) << "the window came back with another width";
  // Its first frames may still show the new project's title.
  Image fresh;
  Box differs;
  WaitUntil(
      [&] {
        fresh = Grab(inner);
        differs = Changed(afterSave, fresh, 2);
        return differs.empty();
      },
      10);
  if (!differs.empty()) {
    SaveImage("title-after-save", afterSave);
    SaveImage("title-fresh", fresh);
  }
  EXPECT_TRUE(differs.empty()) << "the title bar after the saves differs from a fresh start's in " << differs.x << ","
                               << differs.y << " " << differs.w << "x" << differs.h;
}

TEST_F(ViewScenario, TheResolutionBoxNamesNoEntryForASizeNoneHas) {
  ASSERT_TRUE(StartWithLayout());
  // The new project's size is a known device's: the box names it.
  Box text = ResolutionText();
  ASSERT_FALSE(text.empty()) << "no resolution box in the toolbar";
  constexpr uint32_t kInk = 0x000000;
  EXPECT_GT(CountNear(Grab(text), kInk, 60), 20) << "the box names no entry for the new project";
  const std::string path = PathIn("wide.qbml");
  ASSERT_TRUE(DropKind("Knob", Point{40, 40}));
  ASSERT_TRUE(SaveAs(path));
  ASSERT_NO_FATAL_FAILURE(Quit());
  // The project made 1280 x 720, a size no entry has.
  std::string project = ReadFile(path);
  const size_t at = project.find("<PROJECT");
  ASSERT_NE(std::string::npos, at) << project;
  const size_t end = project.find('>', at);
  std::string element = project.substr(at, end - at);
  for (const char* name : {"width", "height"}) {
    const std::string key = std::string(" ") + name + "=\"";
    const size_t v = element.find(key);
    ASSERT_NE(std::string::npos, v) << element;
    const size_t close = element.find('"', v + key.size());
    element.replace(v + key.size(), close - v - key.size(), name[0] == 'w' ? "1280" : "720");
  }
  project.replace(at, end - at, element);
  std::ofstream(path, std::ios::binary) << project;
  ASSERT_TRUE(StartWithLayout({path}));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [wide.qbml]"; })) << Title();
  text = ResolutionText();
  ASSERT_FALSE(text.empty());
  WaitSettled(text);
  const int ink = CountNear(Grab(text), kInk, 60);
  if (ink > 0) SaveScreenshot("resolution-box", text);
  EXPECT_EQ(0, ink) << "the resolution box names an entry for 1280 x 720";
}

// Scripts taken away and brought back by Undo and Redo: the SCRIPT dock
// shows the script whose row the project tree highlights. Which script a
// row or the dock names is told by their look when that script was picked
// by hand.
TEST_F(ViewScenario, AfterUndoAndRedoTheTreeAndTheScriptDockNameTheSameScript) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "turbo"));
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "rotate"));
  std::vector<Point> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == 2; })) << "two script rows in the tree";
  Box code;
  ASSERT_TRUE(WaitUntil([&] { return !(code = CodeEditor()).empty(); })) << "no code editor in the SCRIPT dock";
  // The dock's name field and mode box; a row's label with its highlight.
  const Box header{code.x, code.y - 70, code.w, 60};
  auto label = [](Point row) { return Box{row.x - 10, row.y - 8, 90, 17}; };
  std::vector<Image> shows(2), picked(2), plain(2);
  for (int i : {1, 0, 1}) {
    const Image before = Grab(header);
    Click(rows[i]);
    WaitChanged(before, nullptr, 5);
    WaitSettled(header);
    WaitSettled(TreeArea());
    shows[i] = Grab(header);
    picked[i] = Grab(label(rows[i]));
    plain[1 - i] = Grab(label(rows[1 - i]));
  }
  ASSERT_FALSE(shows[0] == shows[1]) << "the dock looks the same for both scripts";
  // Undo both creations, then Redo both, from the page: the code editor,
  // which took the focus with the new script, keeps Control+Z for its text.
  Click({layout_->interface.x + 10, layout_->interface.y + 10});
  for (const auto& [key, count] : std::vector<std::pair<const char*, size_t>>{
           {"ctrl+z", 1}, {"ctrl+z", 0}, {"ctrl+y", 1}, {"ctrl+y", 2}}) {
    Key(key);
    ASSERT_TRUE(WaitUntil([&] { return TickedRows().size() == count; })) << key << ": " << count << " rows expected";
  }
  ASSERT_TRUE(WaitUntil([&] { return TickedRows().size() == 2 && TickedRows()[0].y == rows[0].y; }));
  WaitSettled(TreeArea());
  WaitSettled(header);
  auto same = [](const Image& a, const Image& b) { return Changed(a, b, 6).empty(); };
  int highlighted = -1, shown = -1;
  for (int i = 0; i < 2; ++i) {
    if (same(Grab(label(rows[i])), picked[i])) highlighted = i;
    if (same(Grab(header), shows[i])) shown = i;
  }
  if (highlighted != shown || shown < 0) SaveScreenshot("tree-and-dock");
  EXPECT_GE(shown, 0) << "the dock shows neither script";
  EXPECT_EQ(shown, highlighted) << "the tree highlights another row than the script the dock shows";
  // Picking the highlighted row again keeps the two together.
  if (highlighted >= 0) {
    Click(rows[highlighted]);
    WaitSettled(header);
    EXPECT_TRUE(same(Grab(header), shows[highlighted])) << "the dock does not show the row picked";
  }
}

// A project of two interfaces, the first with a fader. With the fader
// selected and its Behavior page in front, the user selects the page (or
// not), then the other interface in the PROJECT tree: after each step the
// inspector looks as a full redraw of the same state, and holds none of the
// fader's rows.
class InspectorTwoInterfaces : public ViewScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(InspectorTwoInterfaces, FollowsTheSelectionToTheOtherInterface) {
  const bool pageFirst = GetParam();
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  std::vector<Point> ticked;
  ASSERT_TRUE(WaitUntil([&] { return (ticked = TickedRows()).size() == 1; })) << "no row for the fader in the tree";
  const Point faderRow = ticked[0];
  // The new interface is shown and its row, right under the fader's,
  // highlighted.
  ASSERT_TRUE(CreateByDialog("ctrl+shift+i", "second"));
  Box picked;
  ASSERT_TRUE(WaitUntil([&] {
    picked = HighlightedLabel();
    return !picked.empty() && picked.h < 20 && picked.y > faderRow.y + 4;
  })) << "no highlighted row for the new interface";
  const Point secondRow = picked.centre();
  ASSERT_GT(secondRow.y, faderRow.y);
  // The first interface's row is as far above the fader's.
  const Point firstRow{secondRow.x, faderRow.y - (secondRow.y - faderRow.y)};
  const Image empty = Grab(layout_->interface);
  Click(firstRow);
  ASSERT_TRUE(WaitChanged(empty)) << "the first interface never showed";
  WaitSettled(layout_->interface);
  // The fader: 60 x 120 from where it was dropped.
  Click(Point{layout_->interface.x + 90, layout_->interface.y + 100});
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return (fields = InspectorFields()).size() >= 3; })) << "no Properties page for the fader";
  WaitSettled(InspectorDock());
  ASSERT_NO_FATAL_FAILURE(ShowBehaviorPage(fields));
  if (pageFirst) {
    const Image fader = Grab(InspectorDock());
    Click(EmptyPlace(*layout_));
    ASSERT_TRUE(WaitChanged(fader)) << "the inspector did not follow the selection to the page";
    ExpectInspectorAsFullRedraw("page");
    ExpectInspectorAsAfterATabSwitch("page");
  }
  // The tree highlights the other interface's row (both interfaces'
  // Behavior pages may look alike).
  Click(secondRow);
  ASSERT_TRUE(WaitUntil([&] {
    const Box label = HighlightedLabel();
    return !label.empty() && std::abs(label.centre().y - secondRow.y) <= 3;
  })) << "the other interface's row was never highlighted";
  ExpectInspectorAsFullRedraw("other-interface");
  ExpectInspectorAsAfterATabSwitch("other-interface");
}

INSTANTIATE_TEST_SUITE_P(Steps, InspectorTwoInterfaces, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThePageThenTheOtherInterface" : "TheOtherInterface";
                         });

}  // namespace
