// Golden pictures of the canvas painters through SoftDevice: selection
// frames (current, other, drop highlight), resize handles at scales 1 and 2
// with the hovered one inverted, and the rubber band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/resources.h"
#include "platform/keys.h"

using namespace edtest;

namespace {

class CanvasGoldenTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Editor_installCanvas();
    Window_Move(treeHost_, 1000, 700, 1);
    ASSERT_EQ(1, ScratchTarget_Install());
    // The selection texture: a white and clear checker.
    Bitmap* grid = Bitmap_Create(BITMAP_FORMAT_8888, 4, 4, 0);
    ASSERT_NE(nullptr, grid);
    uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(grid));
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) p[y * 4 + x] = ((x / 2 + y / 2) % 2) ? 0xFFFFFFFFu : 0;
    }
    Resources_AddBuiltinBitmap("editor/selection_grid", grid);
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    doc.dragFlags = 0;
    EditorTest::TearDown();
  }

  // Paints with the painter into a w x h target over dark grey.
  std::vector<uint32_t> Paint(WINDOW* window, WindowPaintProc paint, int32_t w, int32_t h) {
    return ScratchTarget_Draw(w, h, ScratchTargetOptions{}, [&] {
      paint(window, window->rect.width, window->rect.height);
    });
  }
};

TEST_F(CanvasGoldenTest, SelectionFrames) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 40, 30, 1);
  WINDOW* b = Add("ITEM", "b", 100, 10, 40, 30, 2);
  Editor_selectItem(a, 1);
  Editor_toggleSelection(b, 1);
  doc.currentItem = 0;
  Golden_Expect("frame_current", Paint(a, Editor_paintObjectFrame, 40, 30), 40, 30);
  Golden_Expect("frame_other", Paint(b, Editor_paintObjectFrame, 40, 30), 40, 30);
  doc.clearSelection();
  Editor_ItemOf(a)->dropHighlight = 1;
  Golden_Expect("frame_drop", Paint(a, Editor_paintObjectFrame, 40, 30), 40, 30);
  // Nothing of the editor's while previewing.
  doc.preview = 1;
  const std::vector<uint32_t> previewed = Paint(a, Editor_paintObjectFrame, 40, 30);
  doc.preview = 0;
  EXPECT_EQ(Paint(a, Window_CallClassPaint, 40, 30), previewed);
}

TEST_F(CanvasGoldenTest, HandlesWithTheHoveredOneInverted) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 40, 30, 1);
  Window_DispatchInput(MSG_MOUSEMOVE, 10 + 39, 10 + 15);  // right edge
  ASSERT_EQ(EDITOR_EDGE_RIGHT, Editor_hoveredZone());
  Golden_Expect("handles_scale1", Paint(a, Editor_paintObjectFrame, 40, 30), 40, 30);
  WINDOW* box = Add("BOX", "box", 200, 200, 300, 300, 9);
  Window_SetZoom(box, 2.0f);
  WINDOW* c = Add("ITEM", "c", 0, 0, 40, 30, 3, box);
  Window_DispatchInput(MSG_MOUSEMOVE, 200 + 1, 200 + 1);  // top-left corner
  ASSERT_EQ(EDITOR_EDGE_TOP | EDITOR_EDGE_LEFT, Editor_hoveredZone());
  Golden_Expect("handles_scale2", Paint(c, Editor_paintObjectFrame, 40, 30), 40, 30);
}

TEST_F(CanvasGoldenTest, RubberBand) {
  doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  Window_DispatchInput(MSG_LBUTTONDOWN, 20, 20);
  Window_DispatchInput(MSG_MOUSEMOVE, 60, 50);
  Rect band;
  ASSERT_TRUE(Editor_getBand(doc.root, &band));
  EXPECT_EQ(20, band.x);
  EXPECT_EQ(30, band.height);
  Golden_Expect("rubber_band", Paint(doc.root, Editor_paintRubberBand, 80, 64), 80, 64);
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_FALSE(Editor_getBand(doc.root, &band));
  Window_DispatchInput(MSG_LBUTTONUP, 60, 50);
  Editor_DestroyItem(Editor_ItemOf(doc.root));
}

}  // namespace
