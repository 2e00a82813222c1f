// LIST driven through Window_DispatchInput: header clicks sorting both ways
// with the arrow flipping, column resizing and sizing to the text, keys,
// presses in the report and icon views, rows without a cell in the sort
// column, tags of rows and cells, notifications that delete rows or the
// list, a random model of the row order, and the string, resource and
// lookup forms of the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/list.h"
#include "controls/tableview.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/strings.h"

using namespace ctltest;

namespace {

class ListTest : public ControlTest {
 protected:
  // A 300 x 200 list at (10, 20) of a 400 x 300 parent, with columns
  // "Name" and "Size".
  LISTWINDOW* MakeList(uint32_t style = 0) {
    WINDOW* w = Make("LIST", "", 10, 20, 300, 200, 5, Parent(400, 300));
    LISTWINDOW* list = static_cast<LISTWINDOW*>(w);
    List_SetStyle(list, style);
    name_ = List_AddColumnText(list, "Name", nullptr, 0, 0, nullptr);
    size_ = List_AddColumnText(list, "Size", nullptr, 0, 0, nullptr);
    ListColumn_SetWidth(name_, 100);
    ListColumn_SetWidth(size_, 80);
    return list;
  }
  LISTROW* Row(LISTWINDOW* list, const char* name, const char* size, intptr_t data = 0) {
    LISTROW* row = List_AddRowText(list, name, nullptr, data, 0, nullptr);
    if (size) ListRow_AddCellText(row, size, nullptr, 0, 0, nullptr);
    return row;
  }
  std::vector<std::string> Order(LISTWINDOW* list) {
    std::vector<std::string> out;
    for (LISTROW* r = List_GetFirstRow(list); r; r = ListRow_GetNext(r)) {
      out.push_back(ListCell_GetText(ListRow_GetFirstCell(r), nullptr));
    }
    return out;
  }
  // Desktop position of a point of the list.
  int32_t X(LISTWINDOW* list, int32_t x) { return Window_GetOriginX(list) + x; }
  int32_t Y(LISTWINDOW* list, int32_t y) { return Window_GetOriginY(list) + y; }
  void Click(LISTWINDOW* list, int32_t x, int32_t y) {
    Window_DispatchInput(MSG_MOUSEMOVE, X(list, x), Y(list, y));
    Window_DispatchInput(MSG_LBUTTONDOWN, X(list, x), Y(list, y));
    Window_DispatchInput(MSG_LBUTTONUP, X(list, x), Y(list, y));
  }
  void DoubleClick(LISTWINDOW* list, int32_t x, int32_t y) {
    Click(list, x, y);
    Window_DispatchInput(MSG_LBUTTONDBLCLK, X(list, x), Y(list, y));
    Window_DispatchInput(MSG_LBUTTONUP, X(list, x), Y(list, y));
  }
  void Key(int32_t key) { Window_DispatchInput(MSG_KEYDOWN, key, 0); Window_DispatchInput(MSG_KEYUP, key, 0); }
  // Content y of the middle of the row at index i (report view).
  int32_t RowY(LISTWINDOW* list, int32_t i) { return list->rowHeight + 6 + i * (list->rowHeight + 3) + 3; }
  int32_t HeaderY(LISTWINDOW* list) { return (list->rowHeight + 6) / 2; }
  // The pixel a fill of the colour word gives.
  uint32_t Fill(uint32_t colour) {
    WINDOW* view = Make("TABLEVIEW", "", 0, 0, 4, 4, 99, parent_);
    TableViewModel model;
    model.backgroundColour = colour;
    TableView_SetRows(view, model);
    uint32_t pixel = Paint(view, 2, 2)[0];
    Window_Destroy(view);
    return pixel;
  }
  size_t Selections() { return NotesOf(MSG_ITEM_SELECTED).size(); }

  LISTCELL* name_ = nullptr;
  LISTCELL* size_ = nullptr;
};

TEST_F(ListTest, HeaderClicksSortBothWaysAndFlipTheArrow) {
  LISTWINDOW* list = MakeList();
  for (const char* n : {"b10", "a", "b9", "C"}) Row(list, n, "1");
  EXPECT_EQ((std::vector<std::string>{"a", "b9", "b10", "C"}), Order(list)) << "natural order, case ignored";

  // The arrow sits at the sort column's right edge - 16 (x = 1 + 100 - 16).
  const int32_t ax = 1 + 100 - 16, hh = list->rowHeight + 6, ay = (hh - 4) / 2;
  const uint32_t header = Fill(0x5C5C5C);
  auto arrow = [&](const std::vector<uint32_t>& px, int32_t row) {
    int32_t n = 0;
    for (int32_t x = ax; x < ax + 6; ++x) n += px[size_t((ay + row) * 300 + x)] != header;
    return n;
  };
  std::vector<uint32_t> px = Paint(list, 300, 200);
  EXPECT_EQ(header, px[size_t(3 * 300 + 150)]) << "the header fill";
  EXPECT_GT(arrow(px, 0), arrow(px, 3)) << "ascending: the arrow points down (wide at its top)";

  Click(list, 50, HeaderY(list));
  EXPECT_EQ(1, list->descending);
  EXPECT_EQ((std::vector<std::string>{"C", "b10", "b9", "a"}), Order(list));
  px = Paint(list, 300, 200);
  EXPECT_LT(arrow(px, 0), arrow(px, 3)) << "descending: mirrored, wide at its bottom";

  Click(list, 50, HeaderY(list));
  EXPECT_EQ(0, list->descending);
  EXPECT_EQ((std::vector<std::string>{"a", "b9", "b10", "C"}), Order(list));

  // Another column sorts ascending by it; equal cells keep their order.
  ListCell_SetText(ListRow_GetCell(List_GetRowAt(list, 0), 1), "2");
  Click(list, 150, HeaderY(list));
  EXPECT_EQ(1, list->sortColumn);
  EXPECT_EQ(0, list->descending);
  EXPECT_EQ((std::vector<std::string>{"b9", "b10", "C", "a"}), Order(list));
  EXPECT_TRUE(NotesOf(MSG_ITEM_SELECTED).empty()) << "sorting sends nothing";
}

// A new column is as wide as its title needs: the sort column (the first
// at creation) also holds the arrow, which sits beside the title, not over
// it; a double-click on an edge then changes nothing.
TEST_F(ListTest, NewColumnsLeaveTheSortArrowBesideTheTitle) {
  WINDOW* w = Make("LIST", "", 10, 20, 300, 200, 5, Parent(400, 300));
  LISTWINDOW* list = static_cast<LISTWINDOW*>(w);
  LISTCELL* index = List_AddColumnText(list, "Index", nullptr, 0, 0, nullptr);
  LISTCELL* item = List_AddColumnText(list, "Item", nullptr, 0, 0, nullptr);
  const int32_t hh = list->rowHeight + 6;
  // The title's pixels: what changes in the header when it is cleared (a
  // column keeps its width).
  const std::vector<uint32_t> titled = Paint(list, 300, 200);
  ASSERT_EQ(1, ListCell_SetText(index, ""));
  const std::vector<uint32_t> bare = Paint(list, 300, 200);
  int32_t titleRight = -1;
  for (int32_t y = 1; y < hh - 1; ++y) {
    for (int32_t x = 0; x < 300; ++x) {
      if (titled[size_t(y * 300 + x)] != bare[size_t(y * 300 + x)]) titleRight = std::max(titleRight, x);
    }
  }
  ASSERT_GT(titleRight, 3) << "the title shows";
  EXPECT_LT(titleRight, 1 + index->width - 16) << "the title ends left of the arrow";
  ASSERT_EQ(1, ListCell_SetText(index, "Index"));
  for (LISTCELL* column : {index, item}) {
    const int32_t width = column->width;
    int32_t edge = 1;
    for (LISTCELL* c = List_GetFirstColumn(list); c != column; c = ListCell_GetNext(c)) edge += c->width;
    DoubleClick(list, edge + width, HeaderY(list));
    EXPECT_EQ(width, column->width) << ListCell_GetText(column, nullptr);
  }
}

TEST_F(ListTest, ColumnResizeByDragAndDoubleClick) {
  LISTWINDOW* list = MakeList();
  const int32_t edge = 1 + 100, y = HeaderY(list);
  // Hovering the edge shows the sizing cursor.
  Window_DispatchInput(MSG_MOUSEMOVE, X(list, edge + 2), Y(list, y));
  EXPECT_EQ(2, Pointer_GetShape(Pointer_GetMouse()));
  Window_DispatchInput(MSG_MOUSEMOVE, X(list, 50), Y(list, y));
  EXPECT_EQ(0, Pointer_GetShape(Pointer_GetMouse()));

  struct Case {
    const char* name;
    int32_t dx;
    int32_t width;
  };
  const Case cases[] = {{"wider", 30, 130}, {"narrower", -40, 60}, {"stops at 24", -200, 24}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ListColumn_SetWidth(name_, 100);
    Window_DispatchInput(MSG_MOUSEMOVE, X(list, edge - 2), Y(list, y));
    Window_DispatchInput(MSG_LBUTTONDOWN, X(list, edge - 2), Y(list, y));
    EXPECT_TRUE(Pointer_IsCaptured(Pointer_GetMouse()));
    Window_DispatchInput(MSG_MOUSEMOVE, X(list, edge - 2 + k.dx), Y(list, y));
    Window_DispatchInput(MSG_LBUTTONUP, X(list, edge - 2 + k.dx), Y(list, y));
    EXPECT_EQ(k.width, name_->width);
    EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
    EXPECT_EQ(0, list->sortColumn) << "a press on an edge does not sort";
    EXPECT_EQ(0, list->descending);
  }
  EXPECT_EQ(24 + 80, list->contentWidth) << "content width is the sum of the columns";

  // A double-click on an edge sizes to the text + 7, + 20 for the sort column.
  ListColumn_SetWidth(name_, 100);
  DoubleClick(list, edge, y);
  const int32_t nameText = name_->width - 7 - 20;
  EXPECT_GT(nameText, 10);
  ListColumn_SetWidth(size_, 200);
  DoubleClick(list, 1 + name_->width + 200, y);
  EXPECT_LT(size_->width, 60);
  EXPECT_GT(size_->width, 7 + 10);

  EXPECT_EQ(0, ListColumn_SetWidth(ListRow_GetFirstCell(Row(list, "x", "y")), 50)) << "not a column";
}

TEST_F(ListTest, KeysMoveTheSelectionAndReportEveryStep) {
  LISTWINDOW* list = MakeList();
  std::vector<LISTROW*> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(Row(list, ("r" + std::to_string(i)).c_str(), "1", 100 + i));
  EXPECT_EQ(rows[0], List_GetSelectedRow(list)) << "the first row added is selected silently";
  EXPECT_TRUE(Notes().empty());
  List_ClearSelection(list);
  Window_SetFocus(list, 0);
  const int32_t page = (Window_GetVisibleHeight(list) - (list->rowHeight + 6)) / (list->rowHeight + 3);

  struct Case {
    int32_t key;
    int32_t index;  // selected afterwards
  };
  const Case cases[] = {
      {KEY_DOWN, 0},  // none selected: the first row
      {KEY_DOWN, 1},     {KEY_RIGHT, 2},    {KEY_UP, 1},   {KEY_LEFT, 0},   {KEY_UP, 0},
      {KEY_NEXT, page},  {KEY_END, 29},     {KEY_DOWN, 29}, {KEY_NEXT, 29}, {KEY_PRIOR, 29 - page},
      {KEY_HOME, 0},     {KEY_PRIOR, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    ClearNotes();
    Key(k.key);
    ASSERT_EQ(1u, Selections()) << "sent also when the row did not change";
    Note n = NotesOf(MSG_ITEM_SELECTED)[0];
    EXPECT_EQ(5, n.a);
    EXPECT_EQ(reinterpret_cast<intptr_t>(rows[size_t(k.index)]), n.b);
    EXPECT_EQ(100 + k.index, n.c);
    EXPECT_EQ(rows[size_t(k.index)], List_GetSelectedRow(list));
    // Scrolled into view below the header.
    const int32_t top = list->rowHeight + 6 + k.index * (list->rowHeight + 3) - list->scrollY;
    EXPECT_GE(top, list->rowHeight + 6);
    EXPECT_LE(top + list->rowHeight + 3, Window_GetVisibleHeight(list));
  }

  ClearNotes();
  Key(KEY_RETURN);
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_OPENED).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(rows[0]), NotesOf(MSG_ITEM_OPENED)[0].b);
  Key(KEY_DELETE);
  Key(KEY_BACK);
  ASSERT_EQ(2u, NotesOf(MSG_ITEM_DELETE).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(rows[0]), NotesOf(MSG_ITEM_DELETE)[1].b);
  EXPECT_EQ(30, List_GetRowCount(list)) << "the list does not delete the row itself";
  EXPECT_EQ(0, Window_SendMessage(list, MSG_KEYDOWN, 'A', 0, 0));
}

TEST_F(ListTest, PressesInReportAndIconViews) {
  LISTWINDOW* list = MakeList(LIST_STYLE_DRAG);
  LISTROW* a = Row(list, "a", "1", 1);
  LISTROW* b = Row(list, "b", "2", 2);
  ClearNotes();
  Click(list, 50, RowY(list, 1));
  ASSERT_EQ(1u, Selections());
  EXPECT_EQ(reinterpret_cast<intptr_t>(b), NotesOf(MSG_ITEM_SELECTED)[0].b);
  EXPECT_EQ(list, Window_GetFocus());
  ClearNotes();
  Click(list, 50, RowY(list, 1));
  EXPECT_EQ(0u, Selections()) << "the selected row again: nothing";
  Click(list, 50, 190);
  EXPECT_EQ(b, List_GetSelectedRow(list)) << "report view: a press on no row changes nothing";
  EXPECT_EQ(0u, Selections());
  DoubleClick(list, 50, RowY(list, 0));
  EXPECT_EQ(a, List_GetSelectedRow(list));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_OPENED).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(a), NotesOf(MSG_ITEM_OPENED)[0].b);

  // Right button: the menu of the selected row; a drag of a pressed row.
  ClearNotes();
  Window_DispatchInput(MSG_RBUTTONUP, X(list, 50), Y(list, RowY(list, 0)));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_MENU).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(Pointer_GetMouse()), NotesOf(MSG_ITEM_MENU)[0].c);
  Window_DispatchInput(MSG_LBUTTONDOWN, X(list, 50), Y(list, RowY(list, 0)));
  Window_DispatchInput(MSG_MOUSEMOVE, X(list, 60), Y(list, RowY(list, 0)));
  Window_DispatchInput(MSG_MOUSEMOVE, X(list, 70), Y(list, RowY(list, 0)));
  Window_DispatchInput(MSG_LBUTTONUP, X(list, 70), Y(list, RowY(list, 0)));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_DRAGGED).size()) << "once per press";
  EXPECT_EQ(reinterpret_cast<intptr_t>(a), NotesOf(MSG_ITEM_DRAGGED)[0].b);

  // Icon view: icons flow from (10, 10), 80 apart; empty space deselects.
  List_SetStyle(list, LIST_VIEW_ICON);
  ClearNotes();
  Click(list, 10 + 80 + 20, 10 + 20);
  EXPECT_EQ(b, List_GetSelectedRow(list));
  ASSERT_EQ(1u, Selections());
  Click(list, 250, 150);
  EXPECT_EQ(nullptr, List_GetSelectedRow(list));
  ASSERT_EQ(2u, Selections());
  EXPECT_EQ(0, NotesOf(MSG_ITEM_SELECTED)[1].b) << "a null row is reported";
  EXPECT_EQ(0u, NotesOf(MSG_ITEM_DRAGGED).size());
}

TEST_F(ListTest, RowHeightFollowsTheFont) {
  LISTWINDOW* list = MakeList();
  Row(list, "a", "1");
  const int32_t before = list->rowHeight;
  EXPECT_EQ(list->lineHeight + 2, before);
  Resource* big = Window_AcquireFont(24, 0);
  ASSERT_NE(nullptr, big);
  Window_SetFont(list, big);
  Window_ReleaseFont(big);
  EXPECT_GT(list->rowHeight, before);
  EXPECT_EQ(list->lineHeight + 2, list->rowHeight);
  EXPECT_EQ(list->rowHeight + 6 + list->rowHeight + 3, list->contentHeight) << "laid out again";
}

TEST_F(ListTest, IconViewFlowsIconsIntoLines) {
  struct Case {
    int32_t width;
    int32_t index;
    int32_t x, lines;  // y = 10 + lines * (G + S + T + 4)
  };
  // A new line when 10 + 32 / 3 + x + 48 passes the width; lines start at 10.
  const Case cases[] = {
      {300, 0, 10, 0}, {300, 2, 170, 0}, {300, 3, 10, 1}, {300, 6, 10, 2},
      {100, 0, 10, 0}, {100, 1, 10, 1},
      {60, 0, 10, 1},  {60, 1, 10, 2},  // too narrow: even the first icon starts a new line
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " " << k.index);
    WINDOW* w = Make("LIST", "", 0, 0, k.width, 2000, 5, Parent(400, 2100));
    LISTWINDOW* list = static_cast<LISTWINDOW*>(w);
    List_SetStyle(list, LIST_VIEW_ICON);
    List_AddColumnText(list, "Name", nullptr, 0, 0, nullptr);
    for (int i = 0; i < 7; ++i) List_AddRowText(list, ("n" + std::to_string(i)).c_str(), nullptr, 0, 0, nullptr);
    const int32_t lineStep = 32 + 48 + list->lineHeight + 4;
    Paint(list, k.width, 2000);
    LISTROW* row = List_GetRowAt(list, k.index);
    EXPECT_EQ(k.x, row->x);
    EXPECT_EQ(10 + k.lines * lineStep, row->y);
    EXPECT_EQ(48, row->width);
    EXPECT_EQ(48 + list->lineHeight + 4, row->height);
    LISTROW* last = List_GetRowAt(list, 6);
    EXPECT_EQ(last->y + last->height, list->contentHeight) << "the lowest top + the tallest row";
    // A press on the icon selects it.
    Click(list, row->x + 5, row->y + 5);
    EXPECT_EQ(row, List_GetSelectedRow(list));
    Window_Destroy(parent_);
  }
}

TEST_F(ListTest, WheelScrollsThreeRowsAndPaintsOnlyRows) {
  LISTWINDOW* list = MakeList();
  for (int i = 0; i < 100; ++i) Row(list, ("r" + std::to_string(1000 + i)).c_str(), "1");
  const int32_t R = list->rowHeight;
  EXPECT_EQ(R + 6 + 100 * (R + 3), list->contentHeight);
  Window_DispatchInput(MSG_MOUSEMOVE, X(list, 50), Y(list, 100));
  Window_DispatchInput(MSG_VWHEELDOWN, X(list, 50), Y(list, 100));
  EXPECT_EQ(3 * (R + 3), list->scrollY);
  Window_DispatchInput(MSG_VWHEELUP, X(list, 50), Y(list, 100));
  EXPECT_EQ(0, list->scrollY);

  // Even rows darker than odd ones, the selected row in its own colour,
  // separators at the column edges.
  List_ClearSelection(list);
  ListRow_Select(List_GetRowAt(list, 2));
  const std::vector<uint32_t> px = Paint(list, 300, 200);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y * 300 + x)]; };
  EXPECT_EQ(Fill(0x707070), at(200, RowY(list, 0)));
  EXPECT_EQ(Fill(0x808080), at(200, RowY(list, 1)));
  EXPECT_EQ(Fill(0x395580), at(200, RowY(list, 2)));
  EXPECT_EQ(Fill(0x242C2C), at(1 + 100, RowY(list, 1)));
  EXPECT_EQ(Fill(0x242C2C), at(1 + 180, RowY(list, 1)));
  EXPECT_EQ(Fill(0x242C2C), at(0, 100)) << "the border";
}

TEST_F(ListTest, RowsWithoutTheSortCellStayOwnedAndComeBack) {
  LISTWINDOW* list = MakeList();
  List_AddColumnText(list, "Kind", nullptr, 0, 0, nullptr);
  MemStats before;
  Mem_GetStats(&before);
  Row(list, "a", "1");
  Click(list, 1 + 100 + 80 + 10, HeaderY(list));  // sort by the third column
  ASSERT_EQ(2, list->sortColumn);
  EXPECT_EQ(0, List_GetRowCount(list)) << "a row without a third cell is not shown";
  LISTROW* row = Row(list, "b", "2");
  EXPECT_EQ(nullptr, List_GetFirstRow(list));
  EXPECT_EQ(nullptr, List_GetSelectedRow(list)) << "an unshown row is never selected";
  EXPECT_EQ(0, ListRow_Select(row));
  EXPECT_EQ(row, List_FindRow(list, "b", 0)) << "still owned and found";
  ListRow_AddCellText(row, "k", nullptr, 0, 0, nullptr);
  EXPECT_EQ((std::vector<std::string>{"b"}), Order(list)) << "shown once its third cell exists";

  // Back to the first column: every row returns, none was lost.
  Click(list, 50, HeaderY(list));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Order(list));
  Click(list, 1 + 100 + 80 + 10, HeaderY(list));
  Click(list, 50, HeaderY(list));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Order(list));

  // Deleting an unshown row and the list frees everything.
  Click(list, 1 + 100 + 80 + 10, HeaderY(list));
  EXPECT_EQ(1, ListRow_Delete(List_FindRow(list, "a", 0)));
  Row(list, "c", nullptr);
  Window_Destroy(list);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_LE(after.blocks, before.blocks) << "rows and cells, shown or not, die with the list";
}

TEST_F(ListTest, RowsAndCellsAreCheckedByTheirOwnTags) {
  LISTWINDOW* list = MakeList();
  LISTROW* row = Row(list, "a", "1");
  LISTCELL* cell = ListRow_GetFirstCell(row);
  LISTROW* asRow = reinterpret_cast<LISTROW*>(cell);
  LISTCELL* asCell = reinterpret_cast<LISTCELL*>(row);
  WINDOW* button = Make("BUTTON", "b", 0, 0, 5, 5, 9, parent_);
  int64_t garbage[16] = {};
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"cell as row: GetCell", ListRow_GetCell(asRow, 0) == nullptr},
      {"cell as row: Delete", ListRow_Delete(asRow) == 0},
      {"cell as row: AddCell", ListRow_AddCellText(asRow, "x", nullptr, 0, 0, nullptr) == nullptr},
      {"row as cell: GetText", ListCell_GetText(asCell, nullptr) == nullptr},
      {"row as cell: SetText", ListCell_SetText(asCell, "x") == 0},
      {"header as row", ListRow_GetFirstCell(list->header) == nullptr},
      {"n < 0", ListRow_GetCell(row, -1) == nullptr},
      {"n past the end", ListRow_GetCell(row, 2) == nullptr},
      {"n = 1", ListRow_GetCell(row, 1) == ListCell_GetNext(cell)},
      {"a button is no list", List_AddRowText(button, "x", nullptr, 0, 0, nullptr) == nullptr},
      {"null list", List_GetFirstRow(nullptr) == nullptr},
      {"stack garbage", ListRow_GetNext(reinterpret_cast<LISTROW*>(&garbage[8])) == nullptr},
      {"cell as row: GetValue", ListRow_GetValue(asRow) == 0},
      {"cell as row: SetData", ListRow_SetData(asRow, 1) == 0},
      {"cell as row: FindCell", ListRow_FindCell(asRow, "a") == nullptr},
      {"row as cell: GetData", ListCell_GetData(asCell) == 0},
      {"a button has no columns", List_FindColumn(button, "Name") == nullptr},
      {"stack garbage: GetPrevious", ListRow_GetPrevious(reinterpret_cast<LISTROW*>(&garbage[8])) == nullptr},
  };
  for (const Case& k : cases) EXPECT_TRUE(k.ok) << k.name;
  ListRow_Delete(row);
  EXPECT_EQ(nullptr, ListRow_GetCell(row, 0)) << "a freed row";
  EXPECT_EQ(nullptr, ListCell_GetText(cell, nullptr)) << "a freed cell";
  string* none = nullptr;
  EXPECT_EQ(nullptr, ListCell_GetText(nullptr, none));
}

TEST_F(ListTest, NotificationsThatDeleteRowsOrTheList) {
  // A parent that deletes the row it is told about, during a double-click:
  // no MSG_ITEM_OPENED for the freed row.
  {
    LISTWINDOW* list = MakeList();
    Row(list, "a", "1");
    Row(list, "b", "1");
    SetParentBehaviour([](WINDOW*, uint32_t m, intptr_t, intptr_t b, intptr_t) -> intptr_t {
      if (m == MSG_ITEM_SELECTED && b) ListRow_Delete(reinterpret_cast<LISTROW*>(b));
      return 0;
    });
    DoubleClick(list, 50, RowY(list, 1));
    EXPECT_TRUE(NotesOf(MSG_ITEM_OPENED).empty());
    SetParentBehaviour(nullptr);
    Window_Destroy(parent_);
  }
  // A parent that destroys the list on a key, a press, a menu and a drag.
  const uint32_t messages[] = {MSG_ITEM_SELECTED, MSG_ITEM_OPENED, MSG_ITEM_DELETE, MSG_ITEM_MENU,
                               MSG_ITEM_DRAGGED};
  for (uint32_t message : messages) {
    SCOPED_TRACE(message);
    ClearNotes();
    LISTWINDOW* list = MakeList(LIST_STYLE_DRAG);
    Row(list, "a", "1");
    Row(list, "b", "1");
    WINDOW* doomed = list;
    SetParentBehaviour([&, message](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
      if (m == message && Window_IsValid(doomed)) Window_Destroy(doomed);
      return 0;
    });
    Window_SetFocus(list, 0);
    Key(KEY_DOWN);
    if (Window_IsValid(list)) Key(KEY_RETURN);
    if (Window_IsValid(list)) Key(KEY_DELETE);
    if (Window_IsValid(list)) Window_DispatchInput(MSG_RBUTTONUP, X(list, 50), Y(list, RowY(list, 0)));
    if (Window_IsValid(list)) {
      const int32_t x = X(list, 50), y = Y(list, RowY(list, 0));
      Window_DispatchInput(MSG_MOUSEMOVE, x, y);
      Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
      Window_DispatchInput(MSG_MOUSEMOVE, x + 5, y);
      Window_DispatchInput(MSG_LBUTTONUP, x + 5, y);
    }
    EXPECT_FALSE(Window_IsValid(list));
    SetParentBehaviour(nullptr);
    Window_Destroy(parent_);
  }
}

TEST_F(ListTest, DeletingTheSelectedRowSelectsTheNextAndReports) {
  LISTWINDOW* list = MakeList();
  LISTROW* a = Row(list, "a", "1", 1);
  LISTROW* b = Row(list, "b", "1", 2);
  LISTROW* c = Row(list, "c", "1", 3);
  ListRow_Select(b);
  ClearNotes();
  ASSERT_EQ(1, ListRow_Delete(b));
  EXPECT_EQ(c, List_GetSelectedRow(list));
  ASSERT_EQ(1u, Selections());
  EXPECT_EQ(3, NotesOf(MSG_ITEM_SELECTED)[0].c);
  ListRow_Delete(c);
  EXPECT_EQ(a, List_GetSelectedRow(list)) << "the previous row when there is no next";
  ListRow_Delete(a);
  EXPECT_EQ(nullptr, List_GetSelectedRow(list));
  EXPECT_EQ(2u, Selections()) << "nothing when no row is left";

  Row(list, "x", "1");
  List_RemoveAllRows(list);
  EXPECT_EQ(0, List_GetRowCount(list));
  EXPECT_EQ(nullptr, List_GetSelectedRow(list));
  EXPECT_EQ(2u, Selections());
}

// The row order against a model: random insertions (with equal keys and
// rows without a second cell), deletions, text changes and re-sorts by
// either column in both directions. A row without a cell in the sort column
// leaves the order and comes back at the next re-sort by a column it has.
TEST_F(ListTest, RandomOrderMatchesAModelOfPlacements) {
  LISTWINDOW* list = MakeList();
  std::mt19937 rng(7);
  struct Entry {
    LISTROW* row;
    std::string keys[2];
    bool hasSecond;
  };
  std::vector<Entry> entries;  // by id (the row's data)
  std::vector<int> placed, unplaced;
  int sortColumn = 0;
  bool descending = false;
  auto place = [&](int id) {
    const Entry& e = entries[size_t(id)];
    if (sortColumn == 1 && !e.hasSecond) {
      unplaced.push_back(id);
      return;
    }
    auto before = [&](int other) {
      const int rc = String_NaturalCompare(e.keys[sortColumn].c_str(), entries[size_t(other)].keys[sortColumn].c_str());
      return descending ? rc > 0 : rc < 0;
    };
    auto at = std::find_if(placed.begin(), placed.end(), before);
    placed.insert(at, id);
  };
  auto remove = [&](int id) {
    placed.erase(std::remove(placed.begin(), placed.end(), id), placed.end());
    unplaced.erase(std::remove(unplaced.begin(), unplaced.end(), id), unplaced.end());
  };
  auto check = [&] {
    std::vector<int> shown, hidden;
    for (LISTROW* r = List_GetFirstRow(list); r; r = ListRow_GetNext(r)) {
      ASSERT_EQ(int32_t(shown.size()), ListRow_GetIndex(r));
      ASSERT_EQ(r, List_GetRowAt(list, int32_t(shown.size())));
      shown.push_back(int(ListRow_GetData(r)));
    }
    for (LISTROW* r = list->firstUnplaced; r; r = r->next) hidden.push_back(int(ListRow_GetData(r)));
    ASSERT_EQ(placed, shown);
    ASSERT_EQ(unplaced, hidden);
    ASSERT_EQ(int32_t(placed.size()), List_GetRowCount(list));
    LISTROW* selected = List_GetSelectedRow(list);
    if (selected) {
      ASSERT_GE(ListRow_GetIndex(selected), 0) << "the selected row is always shown";
    }
  };
  auto key = [&] { return "k" + std::to_string(rng() % 40); };
  std::vector<int> live;
  for (int step = 0; step < 3000; ++step) {
    const int op = int(rng() % 12);
    if (op < 6 || live.empty()) {
      const int id = int(entries.size());
      Entry e{nullptr, {key(), key()}, rng() % 3 != 0};
      e.row = List_AddRowText(list, e.keys[0].c_str(), nullptr, id, 0, nullptr);
      entries.push_back(e);
      place(id);
      if (e.hasSecond) {
        ListRow_AddCellText(e.row, e.keys[1].c_str(), nullptr, 0, 0, nullptr);
        remove(id);
        place(id);
      }
      live.push_back(id);
    } else if (op < 8) {
      const size_t i = rng() % live.size();
      ListRow_Delete(entries[size_t(live[i])].row);
      remove(live[i]);
      live.erase(live.begin() + long(i));
    } else if (op < 10) {
      const int id = live[rng() % live.size()];
      Entry& e = entries[size_t(id)];
      const int column = e.hasSecond ? int(rng() % 2) : 0;
      const std::string old = e.keys[column];
      e.keys[column] = key();
      ListCell_SetText(ListRow_GetCell(e.row, column), e.keys[column].c_str());
      if (e.keys[column] != old) {  // the same text changes nothing
        remove(id);
        place(id);
      }
    } else {
      const int column = int(rng() % 2);
      Click(list, column == 0 ? 50 : 150, HeaderY(list));
      if (column == sortColumn) {
        descending = !descending;
      } else {
        sortColumn = column;
        descending = false;
      }
      std::vector<int> all = placed;
      all.insert(all.end(), unplaced.begin(), unplaced.end());
      placed.clear();
      unplaced.clear();
      for (int id : all) place(id);
    }
    if (step % 25 == 0) check();
    if (HasFatalFailure()) return;
  }
  check();
}

}  // namespace

// The string and resource forms of adding columns, rows and cells, the
// lookups by text, and the first cell's fields, each through a list that
// places, selects and reports as the program's lists do.
TEST_F(ListTest, StringResourceAndLookupCallsWorkOnTheLiveList) {
  LISTWINDOW* list = MakeList();
  Resource* tick = Resources_Get("api/checkbox_tick");
  ASSERT_NE(nullptr, tick);
  const int32_t references = tick->references;
  Row(list, "c", "3", 30);
  LISTROW* a = Row(list, "a", "1", 10);
  cstring<16> kindText("Kind");
  LISTCELL* kind = List_AddColumn(list, kindText, nullptr, 5, 6, nullptr);
  LISTCELL* iconColumn = List_AddColumnWithIcons(list, "Icon", tick, 7, 8, tick);
  cstring<16> bText("b");
  LISTROW* b = List_AddRow(list, bText, nullptr, 20, 21, nullptr);
  LISTROW* d = List_AddRowWithIcons(list, "d", tick, 40, 41, tick);
  cstring<16> cellText("2");
  LISTCELL* bSize = ListRow_AddCell(b, cellText, nullptr, 22, 23, nullptr);
  ASSERT_TRUE(kind && iconColumn && b && d && bSize);
  ListRow_SetData(a, 11);
  ClearNotes();
  Click(list, 20, RowY(list, 1));
  const std::vector<Note> selected = NotesOf(MSG_ITEM_SELECTED);

  struct Case {
    const char* name;
    intptr_t got, want;
  };
  const Case cases[] = {
      {"string column: found by its text", intptr_t(List_FindColumn(list, "Kind")), intptr_t(kind)},
      {"string column: its data", ListCell_GetData(kind), 5},
      {"column with icons: found", intptr_t(List_FindColumn(list, "Icon")), intptr_t(iconColumn)},
      {"column with icons: large image", intptr_t(iconColumn->largeImage), intptr_t(tick)},
      {"column with icons: small image", intptr_t(iconColumn->smallImage), intptr_t(tick)},
      {"no such column", intptr_t(List_FindColumn(list, "Kin")), 0},
      {"string row: placed by the sort order", intptr_t(ListRow_GetNext(a)), intptr_t(b)},
      {"string row: value of its first cell", ListRow_GetValue(b), 21},
      {"row with icons: first (the larger icon reference)", intptr_t(List_GetFirstRow(list)), intptr_t(d)},
      {"row with icons: value", ListRow_GetValue(d), 41},
      {"row with icons: large image", intptr_t(ListRow_GetFirstCell(d)->largeImage), intptr_t(tick)},
      {"string cell: the row's second cell", intptr_t(ListRow_GetCell(b, 1)), intptr_t(bSize)},
      {"string cell: found by its text", intptr_t(ListRow_FindCell(b, "2")), intptr_t(bSize)},
      {"string cell: its data", ListCell_GetData(bSize), 22},
      {"no such cell", intptr_t(ListRow_FindCell(b, "3")), 0},
      {"previous of the first row", intptr_t(ListRow_GetPrevious(d)), 0},
      {"previous of the second row", intptr_t(ListRow_GetPrevious(a)), intptr_t(d)},
      {"previous of the third row", intptr_t(ListRow_GetPrevious(b)), intptr_t(a)},
      {"set data: read back", ListRow_GetData(a), 11},
      {"set data: the row kept its place", intptr_t(ListRow_GetNext(d)), intptr_t(a)},
      {"set data: a click reports one selection", intptr_t(selected.size()), 1},
      {"set data: the selection carries it", selected.empty() ? 0 : selected[0].c, 11},
      {"two references per column or row with icons", tick->references, references + 4},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, k.got) << k.name;
  EXPECT_EQ((std::vector<std::string>{"d", "a", "b", "c"}), Order(list));

  Window_Destroy(list);
  EXPECT_EQ(references, tick->references) << "the list gave its references back";
  Resources_Release(tick);
}
