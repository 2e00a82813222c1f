// Undo and Redo from the keyboard as a user presses them: widgets dropped
// from the palette go with Ctrl+Z and come back with Ctrl+Y (or
// Ctrl+Shift+Z), each save writes the project as it then stands, and after a
// save nothing is left to redo.
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class HistoryScenario : public ScenarioTest {};

TEST_F(HistoryScenario, UndoAndRedoChangeWhatTheNextSaveWrites) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Knob", Point{40, 40}));
  ASSERT_TRUE(DropKind("Fader", Point{300, 40}));
  const std::string path = PathIn("history.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::string knob = "<WINDOW class=\"Knob\"", fader = "<WINDOW class=\"Fader\"";
  ASSERT_EQ(1, CountOf(ReadFile(path), knob));
  ASSERT_EQ(1, CountOf(ReadFile(path), fader));

  // Undo takes both drops away, last first; Redo brings back the first.
  MoveTo(layout_->interface.centre());
  Key("ctrl+z");
  Key("ctrl+z");
  Key("ctrl+y");
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [history.qbml *]"; })) << Title();
  ASSERT_TRUE(SaveAndWait(path, [&](const std::string& t) { return CountOf(t, fader) == 0; }));
  EXPECT_EQ(1, CountOf(ReadFile(path), knob));
  EXPECT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [history.qbml]"; })) << Title();

  // A save ends what can be redone: Ctrl+Shift+Z brings nothing back, and
  // the next Undo takes the knob.
  Key("ctrl+shift+z");
  Key("ctrl+z");
  ASSERT_TRUE(SaveAndWait(path, [&](const std::string& t) { return CountOf(t, knob) == 0; }));
  EXPECT_EQ(0, CountOf(ReadFile(path), fader));

  // Ctrl+Shift+Z redoes as Ctrl+Y does.
  ASSERT_TRUE(DropKind("Fader", Point{300, 40}));
  MoveTo(layout_->interface.centre());
  Key("ctrl+z");
  Key("ctrl+shift+z");
  ASSERT_TRUE(SaveAndWait(path, [&](const std::string& t) { return CountOf(t, fader) == 1; }));
  EXPECT_EQ(0, CountOf(ReadFile(path), knob));
  EXPECT_EQ("300", AttributeOf(ReadFile(path), fader, "x"));
  EXPECT_EQ("40", AttributeOf(ReadFile(path), fader, "y"));
  EXPECT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [history.qbml]"; })) << Title();
}

}  // namespace
