// Renaming as a user does it: a variable's and a script's row in the
// project tree, right-clicked; "Rename" from the row's menu; the new name
// typed into the rename dialog and OK clicked. The saved project carries
// the new names; Undo brings the old ones back.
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

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

}  // namespace
