// A rubber band's end on the plug-in's canvas: the band selection adds
// every widget the band touches (left to right, then top to bottom), and
// the last one's type then selects it without an exclusive selection, as
// the canvas does: every widget stays selected, and so does a selection
// made before with Shift held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_helper.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"

using namespace cmdtest;

namespace {

class CanvasBandTest : public PluginFixture {
 protected:
  // The band's end as the canvas runs it, the selection cleared first
  // unless Shift is held.
  void Band(int32_t left, int32_t top, int32_t right, int32_t bottom, bool shift) {
    if (!shift) doc.clearSelection();
    Editor_bandSelect(Page(), left, top, right, bottom);
    ASSERT_GT(doc.selection.count, 0);
    EditorItem* last = doc.selection.items[doc.selection.count - 1];
    ASSERT_NE(nullptr, last->type);
    last->type->select(last, 0);
    doc.rebuildInspector();
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < doc.selection.count; ++i) names.push_back(doc.selection.items[i]->window->text.c_str());
    return names;
  }
};

TEST_F(CanvasBandTest, EveryWidgetUnderTheBandStaysSelectedAndShiftAdds) {
  // Four columns and two rows of 30 x 30 pads, 40 apart.
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t column = 0; column < 4; ++column) {
      const std::string name = "p" + std::to_string(row) + std::to_string(column);
      ASSERT_NE(nullptr, Make("Pads", name.c_str(), nullptr, 10 + 40 * column, 10 + 40 * row, 30, 30));
    }
  }
  struct Step {
    int32_t left, top, right, bottom;
    bool shift;
    std::vector<std::string> selected;  // in selection order
  };
  const Step steps[] = {
      {5, 5, 85, 75, false, {"p00", "p10", "p01", "p11"}},
      {125, 5, 175, 75, true, {"p00", "p10", "p01", "p11", "p03", "p13"}},
      {85, 5, 165, 35, false, {"p02", "p03"}},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(std::to_string(k.left) + "," + std::to_string(k.top) + (k.shift ? " with Shift" : ""));
    ASSERT_NO_FATAL_FAILURE(Band(k.left, k.top, k.right, k.bottom, k.shift));
    EXPECT_EQ(k.selected, Selected());
    EXPECT_EQ(doc.selection.count - 1, doc.currentItem) << "the last one is the current item";
  }
}

}  // namespace
