// The inspector as a user works it: a field of the selected widget's
// Properties page is typed into, and the saved project carries the value;
// a Text widget's font size survives a save, the end of the program and a
// new start with the project's path; Tab and Shift+Tab move from field to
// field, so what is typed next (Delete too) goes to a field and not to the
// canvas.
#include <sys/wait.h>

#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class InspectorScenario : public ScenarioTest {};

TEST_F(InspectorScenario, ANameTypedIntoThePropertiesPageIsSaved) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  // The dropped widget is selected: its Properties page shows, the Name
  // field first.
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return !(fields = InspectorFields()).empty(); })) << "no Properties page";
  TypeInto(fields[0], "Volume");
  const std::string path = PathIn("named.qbml");
  ASSERT_TRUE(SaveAs(path));
  // The first save asked the desktop's chooser for a file to save to.
  const std::string chooser = ChooserArguments();
  EXPECT_NE(std::string::npos, chooser.find("--file-selection\n")) << chooser;
  EXPECT_NE(std::string::npos, chooser.find("--save\n")) << chooser;
  const std::string fader = ElementOf(ReadFile(path), "Fader");
  EXPECT_NE(std::string::npos, fader.find(" text=\"Volume\"")) << fader;
  EXPECT_EQ("60", AttributeOf(fader, "<WINDOW", "x"));
}

// The selection header's fields, top to bottom and left to right: Name,
// then X and W, then Y and H. A name typed and Tab: X has the focus, its
// text selected, and the number typed replaces it; Tab to W, Shift+Tab back
// to X without a change to W; Delete then clears X's text and the widget
// stays.
TEST_F(InspectorScenario, TabAndShiftTabMoveAmongTheInspectorFields) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return (fields = InspectorFields(20)).size() >= 5; })) << "no selection header";
  Click(fields[0].centre());
  Key("ctrl+a");
  Type("Volume");
  Key("Tab");
  Type("25");
  Key("Tab");
  Key("shift+Tab");
  Key("Delete");
  Type("30");
  Key("Return");
  const std::string path = PathIn("tabbed.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::string fader = ElementOf(ReadFile(path), "Fader");
  ASSERT_FALSE(fader.empty()) << "the Fader was deleted";
  EXPECT_NE(std::string::npos, fader.find(" text=\"Volume\"")) << fader;
  EXPECT_EQ("30", AttributeOf(fader, "<WINDOW", "x")) << fader;
}

TEST_F(InspectorScenario, ATextFontSizeSurvivesSaveQuitAndReopen) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Text", Point{40, 40}));
  std::vector<Box> fields;
  // The Text page: Name, then (below the text box) Font Size.
  ASSERT_TRUE(WaitUntil([&] { return (fields = InspectorFields()).size() >= 2; })) << "no Font Size field";
  const Box text{layout_->interface.x + 40, layout_->interface.y + 40, 160, 48};
  const Image small = Grab(text);
  TypeInto(fields[1], "24");
  // The larger letters show on the canvas.
  ASSERT_TRUE(WaitChanged(small)) << "the Text did not change on the canvas";
  const std::string path = PathIn("fonts.qbml");
  ASSERT_TRUE(SaveAs(path));
  EXPECT_NE(std::string::npos, ElementOf(ReadFile(path), "Text").find(" font=\"tahoma,24,0\""))
      << ElementOf(ReadFile(path), "Text");

  // The window's close box ends the program (nothing is left unsaved).
  CloseMainWindow();
  const int status = WaitForExit(60);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status << "\n" << EditorLog();

  // A new start with the path opens the project; the Text shows at 24
  // points, and saving it again keeps the size.
  ASSERT_TRUE(StartWithLayout({path}));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [fonts.qbml]"; })) << Title();
  Click(Point{text.x + 20, text.y + 10});
  ASSERT_TRUE(WaitUntil([&] { return (fields = InspectorFields()).size() >= 2; })) << "the Text was not selected";
  TypeInto(fields[0], "Title");
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) { return t.find("text=\"Title\"") != std::string::npos; }));
  EXPECT_NE(std::string::npos, ElementOf(ReadFile(path), "Text").find(" font=\"tahoma,24,0\""))
      << ElementOf(ReadFile(path), "Text");
}

}  // namespace
