// Kinds dragged from the creation palette onto the canvas of the editor
// program, with the pointer as a user moves it: a quick pull creates the
// kind of the row pressed, and a kind dropped on the black band beside the
// page is created inside the page, in sight.
#include <string>
#include <vector>

#include "controls/controls_testing.h"
#include "controls/tableview.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "runtime/runtime.h"

using namespace plugtest;

namespace {

WINDOW* DropsPage() { return Doc().root ? Doc().root->first : nullptr; }

// The palette's row of a kind, as laid out on the screen.
Rect RowOf(const char* kind) {
  WINDOW* table = Window_IsValid(Doc().palette) ? Window_FindById(Doc().palette, EDITOR_PALETTE_TABLE_ID) : nullptr;
  const Rect screen = ScreenRect(table);
  for (int32_t i = 0; table && i < TableView_GetCellCount(table); ++i) {
    TableViewCellRecord* cell = TableView_GetCell(table, i);
    if (cell->identifier == kind) {
      return Rect{screen.x + cell->x - table->scrollX, screen.y + cell->y - table->scrollY, cell->width,
                  cell->height};
    }
  }
  return Rect{};
}

// Presses on the row of a kind, pulls the pointer straight to pullTo (the
// first move the palette sees), then moves it to the drop point and lets go
// there in the first frame of the drag.
void DragFromPalette(const char* kind, int32_t pullX, int32_t pullY, int32_t dropX, int32_t dropY) {
  const Rect row = RowOf(kind);
  ASSERT_GT(row.height, 0) << kind << " is listed";
  const int32_t x = row.x + 30, y = row.y + row.height / 2;
  bool dropped = false;
  OnFrame([&] {
    if (dropped) return;
    dropped = true;
    Window_DispatchInput(MSG_MOUSEMOVE, dropX, dropY);
    Window_DispatchInput(MSG_LBUTTONUP, dropX, dropY);
  });
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_MOUSEMOVE, pullX, pullY);
  OnFrame(nullptr);
  EXPECT_TRUE(dropped) << "the drag ran its frames";
}

void MakePage() {
  dstring text;
  text.set("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
  Doc().doAction("Create", &text, nullptr);
}

class CanvasDropsTest : public PluginTest {};

// "Fader" pressed and pulled quickly: the first move the palette sees is
// already over the rows below it.
TEST_F(CanvasDropsTest, AQuickPullFromARowCreatesThatRowsKind) {
  RunEditor([&] {
    MakePage();
    ASSERT_NE(nullptr, DropsPage());
    const Rect fader = RowOf("Fader");
    const Rect multiball = RowOf("Multiball");
    ASSERT_GT(multiball.y, fader.y) << "Multiball is listed below Fader";
    const Rect page = ScreenRect(DropsPage());
    DragFromPalette("Fader", multiball.x + 30, multiball.y + multiball.height / 2, page.x + 100, page.y + 40);
    WINDOW* made = DropsPage()->last;
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("Fader", made->windowClass->text.c_str());
  });
}

TEST_F(CanvasDropsTest, AKindDroppedBesideThePageIsCreatedInsideIt) {
  RunEditor([&] {
    MakePage();
    WINDOW* page = DropsPage();
    ASSERT_NE(nullptr, page);
    const Rect p = ScreenRect(page);
    const Rect canvas = ScreenRect(Doc().root);
    // The page sits centred with black bands around it.
    ASSERT_GE(p.x - canvas.x, 12);
    ASSERT_GE(canvas.x + canvas.width - (p.x + p.width), 12);
    ASSERT_GE(p.y - canvas.y, 12);
    ASSERT_GE(canvas.y + canvas.height - (p.y + p.height), 12);
    struct Case {
      const char* name;
      int32_t x, y;  // drop point on the desktop
    };
    const Case cases[] = {
        {"left of the page", p.x - 8, p.y + 60},
        {"right of the page", p.x + p.width + 8, p.y + 60},
        {"above the page", p.x + 200, p.y - 8},
        {"below the page", p.x + 200, p.y + p.height + 8},
        {"beside a corner", p.x - 8, p.y + p.height + 8},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WINDOW* before = page->last;
      const Rect row = RowOf("Knob");
      DragFromPalette("Knob", row.x + 30, row.y + row.height / 2 + 2, c.x, c.y);
      WINDOW* made = page->last;
      ASSERT_NE(before, made) << "created in the page";
      ASSERT_NE(nullptr, made);
      const Rect r = made->rect;
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.width, page->rect.width);
      EXPECT_LE(r.y + r.height, page->rect.height);
      // Nearest the drop point.
      const int32_t wantX = c.x < p.x ? 0 : c.x >= p.x + p.width ? page->rect.width - r.width : c.x - p.x;
      const int32_t wantY = c.y < p.y ? 0 : c.y >= p.y + p.height ? page->rect.height - r.height : c.y - p.y;
      EXPECT_EQ(wantX, r.x);
      EXPECT_EQ(wantY, r.y);
    }
  });
}

}  // namespace
