// Scripts as a user works them: two scripts made with "Create Script"
// (Ctrl+Shift+X), the first picked again from the project tree, its code
// typed into the SCRIPT dock's code editor; the saved project holds the
// code in that script and in no other.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class ScriptScenario : public ScenarioTest {};

// The opening tag of the script element with the name.
std::string ScriptElement(const std::string& project, const std::string& name) {
  const size_t at = project.find("<SCRIPT name=\"" + name + "\"");
  if (at == std::string::npos) return std::string();
  return project.substr(at, project.find('>', at) - at + 1);
}

TEST_F(ScriptScenario, CodeTypedForAScriptPickedInTheTreeIsSaved) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "blink"));
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "pulse"));
  std::vector<Point> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == 2; })) << "two script rows in the tree";
  // The dock shows the last script made; the first one's row brings it back.
  Box code;
  ASSERT_TRUE(WaitUntil([&] { return !(code = CodeEditor()).empty(); })) << "no code editor in the SCRIPT dock";
  const Box header{code.x, code.y - 70, code.w, 60};
  WaitSettled(header);
  const Image pulse = Grab(header);
  Click(rows[0]);
  ASSERT_TRUE(WaitChanged(pulse)) << "the SCRIPT dock did not show the script picked in the tree";
  WaitSettled(header);
  // The code editor takes the typing; Escape ends the edit.
  Click(Point{code.x + 40, code.y + 20});
  Type("x = 1;");
  Key("Escape");
  const std::string path = PathIn("scripts.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::string saved = ReadFile(path);
  EXPECT_NE(std::string::npos, ScriptElement(saved, "blink()").find(" script=\"x = 1;\"")) << saved;
  EXPECT_NE(std::string::npos, ScriptElement(saved, "pulse()").find(" script=\"\"")) << saved;
}

}  // namespace
