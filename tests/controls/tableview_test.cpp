// TABLEVIEW: sections laid out one below the other with their headers and
// footers, cell measuring with and without an image, separators (pixels),
// pressing through Window_DispatchInput with a state hook that restyles the
// pressed cell, drags reported once, and hooks or parents that rebuild or
// destroy the view while it works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/list.h"
#include "controls/tableview.h"
#include "graphics/builtin_images.h"
#include "graphics/bitmap.h"

using namespace ctltest;
using namespace svPomelBridge;

namespace {

class SquareImage : public ImageResource {
 public:
  explicit SquareImage(int32_t side) : side_(side) {}
  IntSize size() const override { return {side_, side_}; }
  void draw(int32_t, int32_t, int32_t, int32_t, ColourWord) override { ++draws; }
  int draws = 0;

 private:
  int32_t side_;
};

TableViewCell Cell(const char* id, const char* title, const char* detail = "") {
  TableViewCell c;
  c.identifier = id;
  c.configuration.title = title;
  c.configuration.detail = detail;
  return c;
}

TableViewModel TwoSections(bool drag) {
  TableViewModel m;
  m.backgroundColour = 0x202020;
  m.dragEnabled = drag;
  TableViewSection a;
  a.hasHeader = true;
  a.header = Cell("hA", "Continuous Controls");
  a.cells = {Cell("fader", "Fader", "A slider"), Cell("knob", "Knob")};
  a.hasFooter = true;
  a.footer = Cell("fA", "end");
  TableViewSection b;
  b.cells = {Cell("pad", "Pad"), Cell("switch", "Switch")};
  m.sections = {a, b};
  return m;
}

class TableViewTest : public ControlTest {
 protected:
  TABLEVIEWWINDOW* MakeView(const TableViewModel& model, int32_t h = 300) {
    WINDOW* w = Make("TABLEVIEW", "", 10, 20, 200, h, 4, Parent(400, 400));
    TableView_SetRows(w, model);
    return static_cast<TABLEVIEWWINDOW*>(w);
  }
  TableViewCellRecord* At(TABLEVIEWWINDOW* v, int32_t i) { return TableView_GetCell(v, i); }
  void Press(TABLEVIEWWINDOW* v, int32_t x, int32_t y) {
    Window_DispatchInput(MSG_MOUSEMOVE, Window_GetOriginX(v) + x, Window_GetOriginY(v) + y);
    Window_DispatchInput(MSG_LBUTTONDOWN, Window_GetOriginX(v) + x, Window_GetOriginY(v) + y);
  }
  void MoveTo(TABLEVIEWWINDOW* v, int32_t x, int32_t y) {
    Window_DispatchInput(MSG_MOUSEMOVE, Window_GetOriginX(v) + x, Window_GetOriginY(v) + y);
  }
  void Up(TABLEVIEWWINDOW* v, int32_t x, int32_t y) {
    Window_DispatchInput(MSG_LBUTTONUP, Window_GetOriginX(v) + x, Window_GetOriginY(v) + y);
  }
  int32_t Mid(TableViewCellRecord* c) { return c->y + c->height / 2; }
  // The pixel a fill of the colour word gives: an empty view of that
  // background.
  uint32_t Fill(uint32_t colour) {
    WINDOW* view = Make("TABLEVIEW", "", 0, 0, 4, 4, 99, parent_);
    TableViewModel model;
    model.backgroundColour = colour;
    TableView_SetRows(view, model);
    const uint32_t pixel = Paint(view, 2, 2, 0xFF123456u)[0];
    Window_Destroy(view);
    return pixel;
  }
};

TEST_F(TableViewTest, RegistersAndLaysOutSectionsInOrder) {
  ASSERT_NE(nullptr, Window_FindClass("TABLEVIEW"));
  EXPECT_EQ(TABLEVIEW_TAG, Window_FindClass("TABLEVIEW")->flags);
  ASSERT_NE(nullptr, Window_FindClass("LIST"));
  EXPECT_EQ(LIST_TAG, Window_FindClass("LIST")->flags);
  Bitmap* arrow = BuiltinImage_Find("api/arrow_down");
  Bitmap* arrow2 = BuiltinImage_Find("api/arrow_down@2x");
  ASSERT_NE(nullptr, arrow);
  ASSERT_NE(nullptr, arrow2);
  EXPECT_EQ(6, arrow->width);
  EXPECT_EQ(4, arrow->height);
  EXPECT_EQ(12, arrow2->width);
  EXPECT_EQ(8, arrow2->height);

  TABLEVIEWWINDOW* v = MakeView(TwoSections(false));
  ASSERT_EQ(6, TableView_GetCellCount(v));
  const char* ids[] = {"hA", "fader", "knob", "fA", "pad", "switch"};
  const uint8_t kinds[] = {1, 0, 0, 2, 0, 0};
  int32_t y = 0;
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ids[i]);
    TableViewCellRecord* c = At(v, i);
    EXPECT_EQ(ids[i], c->identifier);
    EXPECT_EQ(kinds[i], c->kind);
    EXPECT_EQ(y, c->y);
    EXPECT_EQ(0, c->x);
    EXPECT_EQ(200, c->width);
    EXPECT_GE(c->height, 8);
    y += c->height;
  }
  // A title alone: insets 6 + 6 + 1 around one line; a detail adds the gap
  // and its line.
  TableViewCellRecord* knob = At(v, 2);
  TableViewCellRecord* fader = At(v, 1);
  const int32_t line = knob->titleRect.height;
  EXPECT_GT(line, 8);
  EXPECT_EQ(6 + line + 6 + 1, knob->height);
  EXPECT_EQ(line + 4, fader->detailRect.y);
  EXPECT_EQ(6 + line + 4 + fader->detailRect.height + 6 + 1, fader->height);
  EXPECT_EQ(y, v->contentHeight);
  EXPECT_EQ(0, TableView_SetRows(Make("LIST", "", 0, 0, 10, 10, 9, parent_), TwoSections(false)))
      << "not a table view";

  // An empty model shows only the background.
  TableViewModel empty;
  empty.backgroundColour = 0x303030;
  TableView_SetRows(v, empty);
  EXPECT_EQ(0, TableView_GetCellCount(v));
  EXPECT_EQ(0, v->contentHeight > 1 ? v->contentHeight : 0);
  std::vector<uint32_t> px = Paint(v, 200, 300, 0xFF123456u);
  for (uint32_t p : {px[0], px[150 * 200 + 100], px[299 * 200 + 199]}) EXPECT_EQ(Fill(0x303030), p);
}

TEST_F(TableViewTest, ImagesCentreAgainstTheTexts) {
  auto image = std::make_shared<SquareImage>(40);
  TableViewModel m;
  TableViewSection s;
  s.cells = {Cell("big", "Title"), Cell("text", "Title", "One\nTwo\nThree\nFour")};
  for (TableViewCell& c : s.cells) {
    c.configuration.image = image;
    c.configuration.hasImage = true;
  }
  m.sections = {s};
  TABLEVIEWWINDOW* v = MakeView(m);
  TableViewCellRecord* big = At(v, 0);
  EXPECT_EQ(6 + 40 + 6 + 1, big->height) << "the image is taller than the title";
  EXPECT_EQ((IntRect{0, 0, 40, 40}), big->imageRect);
  EXPECT_EQ((40 - big->titleRect.height) / 2, big->titleRect.y) << "the text moves down to the middle";
  EXPECT_EQ(40 + 12, big->titleRect.x);
  EXPECT_EQ(200 - 12 - 52, big->titleRect.width);
  TableViewCellRecord* tall = At(v, 1);
  const int32_t textH = tall->detailRect.y + tall->detailRect.height;
  ASSERT_GT(textH, 40);
  EXPECT_EQ(0, tall->titleRect.y);
  EXPECT_EQ((textH - 40) / 2, tall->imageRect.y) << "the image is centred on the taller text";
  EXPECT_EQ(6 + textH + 6 + 1, tall->height);
  Paint(v, 200, 300);
  EXPECT_EQ(2, image->draws);
}

TEST_F(TableViewTest, SeparatorsBelowEveryCellButTheLastOfItsSection) {
  TableViewModel m = TwoSections(false);
  for (TableViewSection& s : m.sections) {
    for (TableViewCell& c : s.cells) c.configuration.separatorColour = 0x7F0000;
    s.header.configuration.separatorColour = 0x7F0000;
    s.footer.configuration.separatorColour = 0x7F0000;
  }
  m.sections[1].cells[0].configuration.separatorInset = 20;
  TABLEVIEWWINDOW* v = MakeView(m);
  const std::vector<uint32_t> px = Paint(v, 200, 300);
  const uint32_t red = Fill(0x7F0000);
  ASSERT_NE(Fill(0x808080), red);
  auto line = [&](int32_t i) {
    TableViewCellRecord* c = At(v, i);
    const int32_t y = c->y + c->height - 1;
    std::string s;
    for (int32_t x : {0, 7, 8, 19, 20, 100, 179, 180, 191, 192, 199}) s += px[size_t(y * 200 + x)] == red ? '#' : '.';
    return s;
  };
  struct Case {
    int32_t index;
    const char* pixels;  // at x 0, 7, 8, 19, 20, 100, 179, 180, 191, 192, 199
  };
  const Case cases[] = {
      {0, "..........."},  // header: none
      {1, "..#######.."},  // inset 8: from x 8 to 191
      {2, "..........."},  // last cell of its section (a footer follows)
      {3, "..........."},  // footer
      {4, "....###...."},  // inset 20: from x 20 to 179
      {5, "..........."},  // last cell
  };
  for (const Case& k : cases) EXPECT_EQ(k.pixels, line(k.index)) << k.index;
  // The default separator colour stands out from the cell's background.
  TABLEVIEWWINDOW* plain = MakeView(TwoSections(false));
  const std::vector<uint32_t> q = Paint(plain, 200, 300);
  TableViewCellRecord* c = At(plain, 1);
  EXPECT_NE(q[size_t((c->y + c->height - 1) * 200 + 100)], q[size_t((c->y + c->height - 2) * 200 + 100)]);
  EXPECT_EQ(q[size_t((c->y + c->height - 1) * 200 + 2)], q[size_t((c->y + c->height - 2) * 200 + 2)]);
}

TEST_F(TableViewTest, PressedHookResizesAndReleaseRestores) {
  TableViewModel m = TwoSections(false);
  int hookCalls = 0;
  for (TableViewSection& s : m.sections) {
    for (TableViewCell& c : s.cells) {
      c.configuration.hook = [&hookCalls](TableViewCellConfiguration& out, const TableViewCellConfiguration& base,
                                          const TableViewCellState& state) {
        ++hookCalls;
        if (state.pressed) out.titleFontSize = base.titleFontSize * 2;
      };
    }
  }
  TABLEVIEWWINDOW* v = MakeView(m);
  EXPECT_EQ(4, hookCalls) << "once per cell when built";
  const int32_t h1 = At(v, 1)->height, y2 = At(v, 2)->y, y4 = At(v, 4)->y;
  hookCalls = 0;
  Press(v, 50, Mid(At(v, 1)));
  EXPECT_EQ(1, hookCalls) << "only the cell whose state changed";
  EXPECT_EQ(1, At(v, 1)->state.pressed);
  EXPECT_EQ(28, At(v, 1)->effective.titleFontSize);
  EXPECT_GT(At(v, 1)->height, h1);
  EXPECT_EQ(y2 + At(v, 1)->height - h1, At(v, 2)->y) << "the cells below move down";
  EXPECT_EQ(y4 + At(v, 1)->height - h1, At(v, 4)->y);
  EXPECT_EQ(v, Window_GetFocus());
  Up(v, 50, Mid(At(v, 1)));
  EXPECT_EQ(0, At(v, 1)->state.pressed);
  EXPECT_EQ(h1, At(v, 1)->height);
  EXPECT_EQ(y2, At(v, 2)->y);
  EXPECT_EQ(2, hookCalls);

  // Headers and footers take no press; the pressed state ends on leave.
  hookCalls = 0;
  Press(v, 50, Mid(At(v, 0)));
  EXPECT_EQ(0, hookCalls);
  Up(v, 50, Mid(At(v, 0)));
  Press(v, 50, Mid(At(v, 4)));
  EXPECT_EQ(1, At(v, 4)->state.pressed);
  Window_SendMessage(v, MSG_MOUSELEAVE, 0, 0, 0);
  EXPECT_EQ(0, At(v, 4)->state.pressed);
  Up(v, 50, Mid(At(v, 4)));
}

TEST_F(TableViewTest, DragSendsTheIdentifierOnceWhenEnabled) {
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag);
    ClearNotes();
    std::vector<std::string> dragged;
    SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
      if (m == MSG_ITEM_DRAGGED) {
        EXPECT_EQ(4, a);
        EXPECT_EQ(reinterpret_cast<intptr_t>(Pointer_GetMouse()), c);
        dragged.push_back(reinterpret_cast<const char*>(b));
      }
      return 0;
    });
    TABLEVIEWWINDOW* v = MakeView(TwoSections(drag));
    Press(v, 50, Mid(At(v, 2)));
    MoveTo(v, 60, Mid(At(v, 2)));
    MoveTo(v, 70, Mid(At(v, 2)));
    Up(v, 70, Mid(At(v, 2)));
    EXPECT_EQ(drag ? std::vector<std::string>{"knob"} : std::vector<std::string>{}, dragged);
    EXPECT_EQ(0, At(v, 2)->state.pressed) << "a drag ends the press";
    SetParentBehaviour(nullptr);
    Window_Destroy(parent_);
  }
}

// A quick pull reaches the view's first move somewhere else: on another
// cell, on a header or footer, or below the cells. The cell pressed is the
// one dragged.
TEST_F(TableViewTest, AQuickPullDragsTheCellPressed) {
  std::vector<std::string> dragged;
  SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t, intptr_t b, intptr_t) -> intptr_t {
    if (m == MSG_ITEM_DRAGGED) dragged.push_back(reinterpret_cast<const char*>(b));
    return 0;
  });
  TABLEVIEWWINDOW* v = MakeView(TwoSections(true));
  TableViewCellRecord* last = At(v, 5);
  struct Pull {
    const char* name;
    int32_t y;
  };
  const Pull pulls[] = {
      {"onto another cell", Mid(At(v, 4))},
      {"onto the header", Mid(At(v, 0))},
      {"onto the footer", Mid(At(v, 3))},
      {"below the cells", last->y + last->height + 20},
  };
  ASSERT_LT(pulls[3].y, 300) << "inside the view";
  for (const Pull& pull : pulls) {
    SCOPED_TRACE(pull.name);
    dragged.clear();
    Press(v, 50, Mid(At(v, 1)));
    MoveTo(v, 50, pull.y);
    MoveTo(v, 60, Mid(At(v, 2)));
    Up(v, 60, Mid(At(v, 2)));
    EXPECT_EQ(std::vector<std::string>{"fader"}, dragged);
  }
  SetParentBehaviour(nullptr);
}

TEST_F(TableViewTest, HooksAndParentsThatRebuildOrDestroyTheView) {
  enum Action { kRebuild, kDestroy };
  for (Action action : {kRebuild, kDestroy}) {
    SCOPED_TRACE(action);
    TABLEVIEWWINDOW* view = nullptr;
    TableViewModel m = TwoSections(true);
    m.sections[0].cells[1].configuration.hook = [&view, action](TableViewCellConfiguration&,
                                                                const TableViewCellConfiguration&,
                                                                const TableViewCellState& state) {
      if (!state.pressed || !view || !Window_IsValid(view)) return;
      if (action == kRebuild) {
        TableView_SetRows(view, TwoSections(false));
      } else {
        Window_Destroy(view);
      }
    };
    view = MakeView(m);
    Press(view, 50, Mid(At(view, 2)));
    if (action == kRebuild) {
      ASSERT_TRUE(Window_IsValid(view));
      EXPECT_EQ(6, TableView_GetCellCount(view));
      EXPECT_FALSE(view->dragEnabled) << "the inner rebuild holds";
      EXPECT_EQ(0, At(view, 2)->state.pressed);
    } else {
      EXPECT_FALSE(Window_IsValid(view));
    }
    Up(view, 50, 50);
    Window_Destroy(parent_);
  }
  // A parent that rebuilds the rows on the drag.
  TABLEVIEWWINDOW* v = nullptr;
  SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t, intptr_t b, intptr_t) -> intptr_t {
    if (m == MSG_ITEM_DRAGGED) {
      TableView_SetRows(v, TwoSections(true));
      EXPECT_STREQ("pad", reinterpret_cast<const char*>(b)) << "the text outlives the rebuild";
    }
    return 0;
  });
  v = MakeView(TwoSections(true));
  Press(v, 50, Mid(At(v, 4)));
  MoveTo(v, 60, Mid(At(v, 4)));
  Up(v, 60, Mid(At(v, 4)));
  EXPECT_EQ(1u, NotesOf(MSG_ITEM_DRAGGED).size());
}

}  // namespace
