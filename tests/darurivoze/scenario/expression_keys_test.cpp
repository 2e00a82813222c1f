// Create Expression as a user makes one: Control+Shift+E, the name and its
// formula typed into the dialog's field, Return. The field is left with
// Return, so the keys go back to the canvas: E held then tries the widgets
// and types nothing into the new expression, and a click elsewhere keeps
// the formula as it was typed.
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class ExpressionKeysScenario : public DesktopScenario {};

TEST_F(ExpressionKeysScenario, EHeldAfterCreateExpressionTypesNothingIntoIt) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+e", "dbl=x*2"));
  // E held while the program goes round its loop many times (the keyboard
  // repeats it meanwhile), then let go.
  KeyDown("e");
  const long held = ProgramPasses();
  WaitUntil([&] { return ProgramPasses() > held + 30; });
  KeyUp("e");
  // A click on the interface, away from the SCRIPT dock's field.
  Click(Point{layout_->interface.x + layout_->interface.w / 2, layout_->interface.y + layout_->interface.h - 20});
  const std::string saved = SaveAndRead(PathIn("expression.qbml"));
  EXPECT_EQ("dbl=x*2", AttributeOf(saved, "<VARIABLE", "name")) << saved;
}

}  // namespace
