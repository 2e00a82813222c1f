// Renaming as a user does it: a variable's and a script's row in the
// project tree, right-clicked; "Rename" from the row's menu; the new name
// typed into the rename dialog and OK clicked. The saved project carries
// the new names; Undo brings the old ones back, and through Undo and Redo
// the tree's highlighted row names what the SCRIPT dock shows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class RenameScenario : public ScenarioTest {
 protected:
  // Opens the row's menu with the right button; the part of the menu below
  // the row (the menu opens at the pointer, down and to the right; the
  // row's own highlight and a caret elsewhere stay out of the box
  // watched). Empty when no menu showed. Waits for a change of a menu's
  // size: on a busy machine a row's icon (a script compiled anew) may
  // change below the row before the menu opens, and taken for the menu it
  // would name the wrong row.
  Box OpenMenu(Point row) {
    const Box below{row.x + 2, row.y + 10, 300, 400};
    const Image before = Grab(below);
    Click(row, 3);
    auto menu = [&] {
      const Box changed = Changed(before, Grab(below));
      return changed.w >= 40 && changed.h >= 8;
    };
    if (!WaitUntil(menu, 60) || !WaitSettled(below)) return Box();
    return Changed(before, Grab(below));
  }
  // "Rename" from the row's menu: the variable's menu ends with it, the
  // script's holds nothing else. Types the new name over the old one and
  // clicks OK; waits until the dialog has gone.
  bool Rename(Point row, const std::string& name) {
    const Box menu = OpenMenu(row);
    if (menu.empty()) {
      ADD_FAILURE() << "no menu opened on the row";
      return false;
    }
    Click(Point{menu.x + 30, menu.y + menu.h - 8});
    const Box dialog = WaitForDialog();
    if (dialog.empty()) {
      ADD_FAILURE() << "\"Rename\" opened no dialog";
      return false;
    }
    // The name field has the focus and holds the old name.
    Key("ctrl+a");
    Type(name);
    // OK is the left one of the two buttons along the dialog's bottom.
    Click(Point{dialog.x + 8 + (dialog.w - 16) / 4, dialog.y + dialog.h - 20});
    if (!WaitDialogGone()) {
      ADD_FAILURE() << "OK left the rename dialog open";
      return false;
    }
    return true;
  }
};

TEST_F(RenameScenario, AVariableAndAScriptRenamedFromTheTreeAreSavedAndUndone) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+e", "level"));
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "blink"));
  const std::string path = PathIn("renamed.qbml");
  ASSERT_TRUE(SaveAs(path));
  std::string saved = ReadFile(path);
  ASSERT_TRUE(Has(saved, "<VARIABLE name=\"level=") && Has(saved, "<SCRIPT name=\"blink()\"")) << saved;

  std::vector<Point> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == 2; })) << "two element rows in the tree";
  // The variable's menu is the tall one (Copy ... Rename), the script's
  // holds "Rename" alone.
  const Box first = OpenMenu(rows[0]);
  ASSERT_FALSE(first.empty()) << "no menu opened on the first row";
  const Image shown = Grab(first);
  Key("Escape");
  ASSERT_TRUE(WaitChanged(shown)) << "Escape left the menu open";
  const bool variableFirst = first.h > 50;
  const Point variable = variableFirst ? rows[0] : rows[1];
  const Point script = variableFirst ? rows[1] : rows[0];
  WaitSettled(TreeArea());

  ASSERT_TRUE(Rename(variable, "gain"));
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) { return Has(t, "<VARIABLE name=\"gain="); }));
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == 2; }));
  ASSERT_TRUE(Rename(script, "flash"));
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) { return Has(t, "<SCRIPT name=\"flash()\""); }));
  saved = ReadFile(path);
  EXPECT_FALSE(Has(saved, "name=\"level=")) << saved;
  EXPECT_FALSE(Has(saved, "name=\"blink()\"")) << saved;
  EXPECT_TRUE(Has(saved, "<VARIABLE name=\"gain=")) << saved;

  // Undo twice: both old names are back.
  MoveTo(layout_->interface.centre());
  Key("ctrl+z");
  Key("ctrl+z");
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) {
    return Has(t, "<VARIABLE name=\"level=") && Has(t, "<SCRIPT name=\"blink()\"");
  }));
  saved = ReadFile(path);
  EXPECT_FALSE(Has(saved, "name=\"gain=")) << saved;
  EXPECT_FALSE(Has(saved, "name=\"flash()\"")) << saved;
}

// What the SCRIPT dock shows, and what the project tree's highlighted row
// names, by kind.
enum class Shown { kNothing, kVariable, kScript };

const char* NameOf(Shown s) { return s == Shown::kScript ? "a script" : s == Shown::kVariable ? "a variable" : "nothing"; }

// A variable and a script renamed from the tree, then Undo and Redo: after
// every step the tree's highlighted row names what the SCRIPT dock shows,
// and a click on the highlighted row shows its element.
TEST_F(RenameScenario, AfterRenamesUndoAndRedoKeepTheTreeAndTheScriptDockTogether) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+e", "speed2"));
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "spin"));
  std::vector<Point> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == 2; })) << "two element rows in the tree";
  const Box whole = WindowBox();
  // The tree and the canvas's column below the interface, where the dock
  // lies, once they have finished drawing.
  const Box below{layout_->interface.x, layout_->interface.y + layout_->interface.h, layout_->interface.w,
                  whole.h - layout_->interface.y - layout_->interface.h};
  auto settle = [&] {
    WaitSettled(TreeArea());
    WaitSettled(below);
  };
  // The dock: a script shows its code editor; a variable its expression
  // field (a light box below the canvas, down the interface's middle).
  auto dock = [&] {
    if (!CodeEditor().empty()) return Shown::kScript;
    const Image column = Grab(Box{below.centre().x, below.y, 1, below.h});
    int run = 0;
    for (uint32_t p : column.pixels) {
      run = Near(p, 0xD2D2D2, 3) ? run + 1 : 0;
      if (run >= 12) return Shown::kVariable;
    }
    return Shown::kNothing;
  };
  // The tree highlights the selected row's label: a grey box with a light
  // border. Its middle, -1 when none shows.
  auto highlightY = [&] {
    const Box tree = TreeArea();
    const Image image = Grab(tree);
    int top = -1, bottom = -1;
    for (int y = tree.y; y < tree.y + tree.h; ++y) {
      int run = 0, longest = 0;
      for (int x = tree.x; x < tree.x + tree.w; ++x) {
        run = Near(image.at(x, y), 0xA0A0A0, 2) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      if (longest < 15) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    return top < 0 ? -1 : (top + bottom) / 2;
  };
  // The script made last is the one shown and highlighted: its row tells
  // the two rows apart.
  settle();
  ASSERT_EQ(Shown::kScript, dock());
  const bool scriptFirst = std::abs(highlightY() - rows[0].y) <= 6;
  const Point scriptRow = scriptFirst ? rows[0] : rows[1], variableRow = scriptFirst ? rows[1] : rows[0];
  ASSERT_LE(std::abs(highlightY() - scriptRow.y), 6) << "the new script's row is not highlighted";
  // The kind of the element row (a row with a ticked box) the highlight
  // lies on; nothing for another row (a folder's) or when none shows.
  auto highlighted = [&] {
    const int y = highlightY();
    bool element = false;
    for (const Point& row : TickedRows()) element = element || std::abs(y - row.y) <= 6;
    return !element                           ? Shown::kNothing
           : std::abs(y - variableRow.y) <= 6 ? Shown::kVariable
           : std::abs(y - scriptRow.y) <= 6   ? Shown::kScript
                                              : Shown::kNothing;
  };

  ASSERT_TRUE(Rename(variableRow, "turbo"));
  ASSERT_TRUE(WaitUntil([&] { return TickedRows().size() == 2; }));
  WaitSettled(TreeArea());
  ASSERT_TRUE(Rename(scriptRow, "rotate"));
  settle();
  EXPECT_EQ(Shown::kScript, dock());
  EXPECT_EQ(Shown::kScript, highlighted());

  // Undo the script's rename, the variable's, the script's creation; Redo
  // the creation.
  const std::vector<std::string> steps = {"ctrl+z", "ctrl+z", "ctrl+z", "ctrl+y"};
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(std::to_string(i + 1) + ": " + steps[i]);
    MoveTo(layout_->interface.centre());
    const Image before = Grab(TreeArea());
    Key(steps[i]);
    WaitChanged(before);
    settle();
    const Shown shown = dock(), row = highlighted();
    EXPECT_EQ(shown, row) << "the dock shows " << NameOf(shown) << ", the tree highlights " << NameOf(row);
  }
  // The highlighted row clicked again shows its element; the other row
  // takes the highlight and the dock with it.
  const Shown last = highlighted();
  for (const Shown want : {last, last == Shown::kScript ? Shown::kVariable : Shown::kScript}) {
    Click(want == Shown::kScript ? scriptRow : variableRow);
    settle();
    EXPECT_EQ(want, highlighted());
    EXPECT_EQ(want, dock()) << "a click on the row of " << NameOf(want);
  }
}

}  // namespace
