// The canvas through real input: clicks, Shift, the drag threshold at
// several scales, snapping, the 20-unit clamp, resize zones and flips,
// Escape, Alt copy-drags, bands, nudges, lost focus and capture, and
// records destroyed in the middle of a drag.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/controls_testing.h"
#include "controls/drag.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_helper.h"
#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "platform/keys.h"

using namespace edtest;

namespace {

struct R {
  int32_t x, y, w, h;
  bool operator==(const R&) const = default;
};

std::ostream& operator<<(std::ostream& os, const R& r) {
  return os << "{" << r.x << "," << r.y << "," << r.w << "," << r.h << "}";
}

R RectOf(WINDOW* w) { return {w->rect.x, w->rect.y, w->rect.width, w->rect.height}; }

class CanvasTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Editor_installCanvas();
    Window_Move(treeHost_, 1000, 700, 1);  // out of the canvas's way
    doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
    Window_DispatchInput(MSG_MOUSEMOVE, 790, 590);
  }
  void TearDown() override {
    for (int32_t key : {KEY_SHIFT, KEY_CONTROL, KEY_ALT}) Key_SetDown(key, 0);
    Window_DispatchInput(MSG_LBUTTONUP, 790, 590);
    Editor_DestroyItem(Editor_ItemOf(doc.root));
    doc.dragFlags = 0;
    EditorTest::TearDown();
  }

  void Down(int32_t x, int32_t y) { Window_DispatchInput(MSG_LBUTTONDOWN, x, y); }
  void Move(int32_t x, int32_t y) { Window_DispatchInput(MSG_MOUSEMOVE, x, y); }
  void Up(int32_t x, int32_t y) { Window_DispatchInput(MSG_LBUTTONUP, x, y); }
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Down(x0, y0);
    Move(x1, y1);
    Up(x1, y1);
  }
  void Key(int32_t key) {
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
  }

  std::vector<WINDOW*> Selection() {
    std::vector<WINDOW*> out;
    for (int32_t i = 0; i < doc.selection.count; ++i) out.push_back(doc.selection.items[i]->window);
    return out;
  }
  WINDOW* Current() {
    return doc.selection.count ? doc.selection.itemAt(doc.currentItem)->window : nullptr;
  }
  // The copy-drag runs modally: one frame in, it is ended from outside,
  // counting the drags in *drags.
  static void EndDragsOnTheFirstFrame(int32_t* drags) {
    Window_SetFrameHook(
        [](WINDOW*, void* user) -> int32_t {
          if (Drag_IsBusy()) {
            ++*static_cast<int32_t*>(user);
            Drag_End();
          }
          return 1;
        },
        drags);
  }
  int32_t Actions() { return doc.history.undoList.count; }
  std::string LastLabel() {
    return doc.history.undoTop() ? Str(doc.history.undoTop()->label) : std::string();
  }
};

TEST_F(CanvasTest, ClicksSelectAndShiftTogglesWithoutRecording) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
  WINDOW* b = Add("ITEM", "b", 100, 10, 50, 50, 2);
  WINDOW* c = Add("ITEM", "c", 200, 10, 50, 50, 3);
  Drag(30, 30, 30, 30);
  EXPECT_EQ(std::vector<WINDOW*>{a}, Selection());
  Key_SetDown(KEY_SHIFT, 1);
  Drag(130, 30, 130, 30);
  Drag(230, 30, 230, 30);
  EXPECT_EQ((std::vector<WINDOW*>{a, b, c}), Selection());
  EXPECT_EQ(c, Current());
  // Shift on a selected one takes it out; the last moves into its place.
  Drag(30, 30, 30, 30);
  EXPECT_EQ((std::vector<WINDOW*>{c, b}), Selection());
  Key_SetDown(KEY_SHIFT, 0);
  // A plain click on a member keeps the selection and makes it current.
  Drag(130, 30, 130, 30);
  EXPECT_EQ((std::vector<WINDOW*>{c, b}), Selection());
  EXPECT_EQ(b, Current());
  // On an unselected one it selects it alone.
  Drag(30, 30, 30, 30);
  EXPECT_EQ(std::vector<WINDOW*>{a}, Selection());
  EXPECT_EQ(0, Actions());
}

TEST_F(CanvasTest, ThresholdDependsOnTheDrawingScale) {
  struct Case {
    float zoom;
    int32_t pixels;  // desktop pixels moved
    bool moves;
  };
  const Case cases[] = {{1, 2, false}, {1, 3, true}, {2, 2, false}, {2, 4, true}, {3, 3, true}, {3, 2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << k.zoom << " pixels " << k.pixels);
    WINDOW* box = Add("BOX", "box", 0, 0, 800, 600, 9);
    Window_SetZoom(box, k.zoom);
    WINDOW* a = Add("ITEM", "a", 40, 40, 50, 50, 1, box);
    const float s = Window_GetScale(a);
    ASSERT_FLOAT_EQ(k.zoom, s);
    const int32_t x0 = int32_t(60 * s), y0 = int32_t(60 * s);
    Drag(x0, y0, x0 + k.pixels, y0);
    EXPECT_EQ(k.moves, a->rect.x != 40) << a->rect.x;
    EXPECT_EQ(k.moves ? 1 : 0, Actions());
    doc.clearSelection();
    Action("Delete", "<DELETE><WINDOW class=\"BOX\" id=\"9\"/></DELETE>");
    doc.history.clear(0);
  }
}

TEST_F(CanvasTest, SnapsWithinSixPixelsUnlessControlIsHeld) {
  struct Case {
    int32_t dx;
    bool control;
    int32_t x;
  };
  // a's right edge (60) meets b's left edge (100) when moved by 40.
  const Case cases[] = {{36, false, 50}, {33, false, 43}, {36, true, 46}, {44, false, 50}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dx);
    WINDOW* a = Add("ITEM", "a", 10, 300, 50, 50, 1);
    WINDOW* b = Add("ITEM", "b", 100, 10, 50, 50, 2);
    Key_SetDown(KEY_CONTROL, k.control);
    Drag(30, 320, 30 + k.dx, 320);
    Key_SetDown(KEY_CONTROL, 0);
    EXPECT_EQ(k.x, a->rect.x);
    EXPECT_EQ(300, a->rect.y);
    EXPECT_EQ("Move", LastLabel());
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_Destroy(a);
    Window_Destroy(b);
    doc.history.clear(0);
  }
}

TEST_F(CanvasTest, ADragStepMarksForRepaintOnlyWhatTheObjectLeftAndTook) {
  // Every sibling and the canvas are marked by the move, but the parts of
  // the window the next pass repaints are the object's old and new places,
  // not the whole canvas.
  WINDOW* a = Add("ITEM", "a", 100, 100, 50, 40, 1);
  for (int32_t i = 0; i < 12; ++i) Add("ITEM", "o", 20 + 60 * (i % 6), 300 + 60 * (i / 6), 40, 40, uint32_t(2 + i));
  WINDOW* top = doc.root;
  while (Window_GetParent(top)) top = Window_GetParent(top);  // the top-level window
  Window_RedrawAll(0);
  ASSERT_EQ(0, top->dirty);
  Rect before, after;
  Window_GetScreenRect(a, &before);
  Down(120, 120);
  Move(140, 130);
  Window_GetScreenRect(a, &after);
  ASSERT_EQ(20, after.x - before.x);
  ASSERT_EQ(1, top->dirty);
  ASSERT_GT(top->dirtyPartCount, 0);
  Rect top0;
  Window_GetScreenRect(top, &top0);
  const int64_t left = std::min(before.x, after.x) - top0.x, up = std::min(before.y, after.y) - top0.y;
  const int64_t right = std::max(before.x + before.width, after.x + after.width) - top0.x;
  const int64_t down = std::max(before.y + before.height, after.y + after.height) - top0.y;
  int64_t area = 0;
  for (int32_t i = 0; i < top->dirtyPartCount; ++i) {
    const Rect& p = top->dirtyParts[i];
    EXPECT_GE(p.x, left);
    EXPECT_GE(p.y, up);
    EXPECT_LE(p.x + p.width, right);
    EXPECT_LE(p.y + p.height, down);
    area += int64_t(p.width) * p.height;
  }
  EXPECT_GE(area, int64_t(before.width) * before.height) << "both places are covered";
  EXPECT_GT(int64_t(top->dirtyRect.width) * top->dirtyRect.height, 4 * area) << "the marks reach the whole canvas";
  Up(140, 130);
}

TEST_F(CanvasTest, MovesKeepTwentyUnitsInsideAndUndoRestores) {
  WINDOW* a = Add("ITEM", "a", 100, 100, 50, 40, 1);
  Drag(120, 120, 120 - 600, 120 - 600);
  EXPECT_EQ((R{20 - 50, 20 - 40, 50, 40}), RectOf(a));
  Drag(5, 5, 1500, 1000);
  EXPECT_EQ((R{800 - 20, 600 - 20, 50, 40}), RectOf(a));
  EXPECT_EQ(2, Actions());
  Editor_undo();
  Editor_undo();
  EXPECT_EQ((R{100, 100, 50, 40}), RectOf(a));
}

TEST_F(CanvasTest, ResizeZonesAndFlips) {
  struct Case {
    int32_t px, py, dx, dy;
    R expected;
  };
  // Window at (100, 100) 80 x 60, grip 8: middles and corners resize.
  const Case cases[] = {
      {179, 130, 20, 0, {100, 100, 100, 60}},   // right edge
      {100, 130, -20, 0, {80, 100, 100, 60}},   // left edge
      {140, 159, 0, 20, {100, 100, 80, 80}},    // bottom edge
      {140, 100, 0, -20, {100, 80, 80, 80}},    // top edge
      {179, 159, 20, 20, {100, 100, 100, 80}},  // bottom-right
      {100, 100, 10, 10, {110, 110, 70, 50}},   // top-left
      {100, 130, 130, 0, {180, 100, 50, 60}},   // left grip past the right edge: flipped
      {120, 102, 10, 10, {110, 110, 80, 60}},   // an edge outside its middle moves
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.px << "," << k.py);
    WINDOW* a = Add("ITEM", "a", 100, 100, 80, 60, 1);
    Key_SetDown(KEY_CONTROL, 1);  // no snapping
    Drag(k.px, k.py, k.px + k.dx, k.py + k.dy);
    Key_SetDown(KEY_CONTROL, 0);
    EXPECT_EQ(k.expected, RectOf(a));
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_Destroy(a);
  }
}

TEST_F(CanvasTest, EscapePutsEverythingBackAndRecordsNothing) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
  WINDOW* b = Add("ITEM", "b", 100, 10, 50, 50, 2);
  Drag(30, 30, 30, 30);
  Key_SetDown(KEY_SHIFT, 1);
  Drag(130, 30, 130, 30);
  Key_SetDown(KEY_SHIFT, 0);
  Key_SetDown(KEY_CONTROL, 1);
  Down(130, 30);
  Move(160, 90);
  EXPECT_EQ(40, a->rect.x);
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_EQ((R{10, 10, 50, 50}), RectOf(a));
  EXPECT_EQ((R{100, 10, 50, 50}), RectOf(b));
  Up(160, 90);
  Key_SetDown(KEY_CONTROL, 0);
  EXPECT_EQ((R{10, 10, 50, 50}), RectOf(a));
  EXPECT_EQ(0, Actions());
}

TEST_F(CanvasTest, AltBeforeOrAfterMovingLeavesTheOriginalsInPlace) {
  Bitmap* image = Bitmap_Create(BITMAP_FORMAT_8888, 8, 8, 0);
  ASSERT_NE(nullptr, image);
  Resources_AddBuiltinBitmap("editor/editor_object", image);
  // The copy-drag runs modally; one frame in, it is ended from outside.
  int32_t drags = 0;
  EndDragsOnTheFirstFrame(&drags);
  for (bool altFirst : {true, false}) {
    SCOPED_TRACE(altFirst);
    WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
    Key_SetDown(KEY_CONTROL, 1);
    if (altFirst) Key_SetDown(KEY_ALT, 1);
    Down(30, 30);
    Move(40, 30);
    if (!altFirst) {
      EXPECT_EQ(20, a->rect.x);
      Key_SetDown(KEY_ALT, 1);
      Move(50, 30);
    }
    Up(50, 30);
    Key_SetDown(KEY_ALT, 0);
    Key_SetDown(KEY_CONTROL, 0);
    EXPECT_EQ((R{10, 10, 50, 50}), RectOf(a));
    EXPECT_EQ(0, Actions());
    EXPECT_EQ(0u, doc.dragFlags);
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_Destroy(a);
  }
  EXPECT_EQ(2, drags);
  Window_SetFrameHook(nullptr, nullptr);
}

// An object that cannot write itself: a copy-drag of it must say why,
// start no drag and leave the page as it was.
TEST_F(CanvasTest, ACopyDragWhoseSelectionCannotBeWrittenSaysWhyAndCreatesNothing) {
  struct Unwritable : EditorObject {
    Unwritable() : EditorObject("Item", "Item") {}
    int32_t writeXml(EditorItem*, string*) override { return Error_Set("The object refused to be written"); }
  } unwritable;
  int32_t drags = 0;
  EndDragsOnTheFirstFrame(&drags);
  WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
  EditorItem* item = Editor_ItemOf(a);
  ASSERT_NE(nullptr, item);
  EditorObject* type = item->type;
  item->type = &unwritable;
  BoxesSeen().clear();
  QueueBox(MB_OK);
  Key_SetDown(KEY_CONTROL, 1);
  Key_SetDown(KEY_ALT, 1);
  Down(30, 30);
  Move(40, 30);
  Up(40, 30);
  Key_SetDown(KEY_ALT, 0);
  Key_SetDown(KEY_CONTROL, 0);
  ASSERT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ("Error", BoxesSeen()[0].title);
  EXPECT_EQ("The object refused to be written", BoxesSeen()[0].text);
  EXPECT_EQ(0, drags);
  EXPECT_EQ((R{10, 10, 50, 50}), RectOf(a));
  EXPECT_EQ((std::vector<std::string>{"a"}), Children());
  EXPECT_EQ(0, Actions());
  item->type = type;
  Window_SetFrameHook(nullptr, nullptr);
}

TEST_F(CanvasTest, BandSelectsLeftToRightThenTopToBottom) {
  WINDOW* c = Add("ITEM", "c", 300, 100, 40, 40, 3);
  WINDOW* a = Add("ITEM", "a", 100, 200, 40, 40, 1);
  WINDOW* b = Add("ITEM", "b", 100, 100, 40, 40, 2);
  WINDOW* d = Add("ITEM", "d", 200, 150, 40, 40, 4);
  Add("ITEM", "outside", 600, 400, 40, 40, 5);
  Drag(50, 50, 400, 300);
  EXPECT_EQ((std::vector<WINDOW*>{b, a, d, c}), Selection());
  EXPECT_EQ(c, Current());
  EXPECT_EQ(0, Actions());
}

TEST_F(CanvasTest, BandInsideAContainerObjectAddsWithShift) {
  WINDOW* box = Window_Create("BOX", "box", WindowLayout_Of(50, 50, 400, 300), doc.root, 9, WindowCreatedCallback());
  doc.createItem(box, BoxType(), nullptr, EDITOR_KIND_OBJECT);
  WINDOW* a = Add("ITEM", "a", 20, 20, 40, 40, 1, box);
  WINDOW* b = Add("ITEM", "b", 200, 20, 40, 40, 2, box);
  Drag(50 + 100, 50 + 10, 50 + 100, 50 + 10);  // a click inside: the box itself
  EXPECT_EQ(std::vector<WINDOW*>{box}, Selection());
  Drag(50 + 10, 50 + 10, 50 + 70, 50 + 70);  // band over a
  EXPECT_EQ(std::vector<WINDOW*>{a}, Selection());
  Key_SetDown(KEY_SHIFT, 1);
  Drag(50 + 190, 50 + 10, 50 + 260, 50 + 70);  // band over b, added
  Key_SetDown(KEY_SHIFT, 0);
  EXPECT_EQ((std::vector<WINDOW*>{a, b}), Selection());
}

TEST_F(CanvasTest, ArrowPressesAreOneMoveAndLostFocusCommits) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
  Drag(30, 30, 30, 30);
  for (int i = 0; i < 3; ++i) Window_DispatchInput(MSG_KEYDOWN, KEY_RIGHT, i > 0);
  Window_DispatchInput(MSG_KEYUP, KEY_RIGHT, 0);
  EXPECT_EQ(13, a->rect.x);
  EXPECT_EQ(1, Actions());
  EXPECT_EQ("Move", LastLabel());
  // A series cut off by losing the focus is still recorded.
  Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 1);
  Window_DispatchInput(MSG_SETFOCUS, 0, 0);
  EXPECT_EQ(12, a->rect.y);
  EXPECT_EQ(2, Actions());
  EXPECT_EQ(0u, doc.dragFlags);
  Editor_undo();
  EXPECT_EQ((R{13, 10, 50, 50}), RectOf(a));
  // A series cut off by an action is recorded before it.
  Window_SetFocus(a, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_LEFT, 0);
  Action("Rename", "<RENAME text=\"x\"><WINDOW class=\"ITEM\" id=\"1\"/></RENAME>");
  EXPECT_EQ(3, Actions());
  Editor_undo();
  EXPECT_EQ("Move", LastLabel());
  EXPECT_EQ(12, a->rect.x);
}

TEST_F(CanvasTest, LostCaptureOrAnActionCancelsADrag) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 50, 50, 1);
  Key_SetDown(KEY_CONTROL, 1);
  Down(30, 30);
  Move(60, 30);
  EXPECT_EQ(40, a->rect.x);
  Pointer_ReleaseCapture(nullptr);
  Move(70, 30);
  EXPECT_EQ(10, a->rect.x);
  EXPECT_EQ(0u, doc.dragFlags);
  Up(70, 30);
  EXPECT_EQ(0, Actions());
  // An action in the middle of a drag: the drag ends first.
  Down(30, 30);
  Move(60, 30);
  Action("Rename", "<RENAME text=\"x\"><WINDOW class=\"ITEM\" id=\"1\"/></RENAME>");
  EXPECT_EQ(10, a->rect.x);
  Move(80, 30);
  Up(80, 30);
  Key_SetDown(KEY_CONTROL, 0);
  EXPECT_EQ(10, a->rect.x);
  EXPECT_EQ(1, Actions());
}

TEST_F(CanvasTest, TheDraggedObjectDeletedByXmlEndsTheDrag) {
  Add("ITEM", "a", 10, 10, 50, 50, 1);
  WINDOW* b = Add("ITEM", "b", 100, 10, 50, 50, 2);
  Down(30, 30);
  Move(45, 30);
  // Straight through the reader, as a received project would.
  dstring text;
  text.set("<DELETE><WINDOW class=\"ITEM\" id=\"1\"/></DELETE>");
  (void)Editor_applyText(&text);  // the items pruned below tell
  Editor_PruneItems();
  Move(70, 30);
  Up(70, 30);
  EXPECT_EQ(0u, doc.dragFlags);
  EXPECT_EQ(0, Actions());
  EXPECT_EQ((R{100, 10, 50, 50}), RectOf(b));
  EXPECT_EQ(std::vector<std::string>{"b"}, Children());
}

TEST_F(CanvasTest, HitTestZonesBySizeAndScale) {
  struct Case {
    int32_t w, h;
    float zoom;
    int32_t x, y, zone;
  };
  const Case cases[] = {
      {80, 60, 1, 79, 30, 0x40}, {80, 60, 1, 0, 30, 0x20},  {80, 60, 1, 40, 0, 0x08},  {80, 60, 1, 40, 59, 0x10},
      {80, 60, 1, 0, 0, 0x28},   {80, 60, 1, 79, 0, 0x48},  {80, 60, 1, 0, 59, 0x30},  {80, 60, 1, 79, 59, 0x50},
      {80, 60, 1, 20, 0, 0},     {80, 60, 1, 40, 30, 0},    {80, 60, 1, 72, 30, 0x40}, {80, 60, 1, 71, 30, 0},
      {80, 60, 2, 76, 30, 0x40}, {80, 60, 2, 75, 30, 0},    {80, 60, 3, 77, 30, 0x40}, {80, 60, 3, 76, 30, 0},
      {6, 6, 1, 3, 3, 0x40},     {6, 6, 1, 2, 2, 0x20},     {6, 6, 1, 0, 0, 0x28},     {1, 1, 1, 0, 0, 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " @" << k.zoom << " (" << k.x << "," << k.y << ")");
    WINDOW* box = Window_Create("BOX", "", WindowLayout_Of(0, 0, 800, 600), doc.root, 0, WindowCreatedCallback());
    Window_SetZoom(box, k.zoom);
    WINDOW* a = Window_Create("ITEM", "", WindowLayout_Of(0, 0, k.w, k.h), box, 1, WindowCreatedCallback());
    EXPECT_EQ(k.zone, Editor_handleHitTest(a, nullptr, k.x, k.y));
    Window_Destroy(box);
  }
  // Inside a container's client area: 2.
  WINDOW* box = Window_Create("BOX", "", WindowLayout_Of(0, 0, 200, 200), doc.root, 0, WindowCreatedCallback());
  EXPECT_EQ(2, Editor_handleHitTest(box, nullptr, 100, 100));
  EXPECT_EQ(0, Editor_handleHitTest(box, nullptr, 50, 3));
  EXPECT_EQ(0x08, Editor_handleHitTest(box, nullptr, 100, 3));
}

}  // namespace
