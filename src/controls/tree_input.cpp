// The tree's hit test, pointer and key input, drop target and painting.
#include <algorithm>
#include <climits>
#include <new>

#include "controls/caption.h"
#include "controls/tree.h"
#include "controls/tree_internal.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace tree_internal {

namespace {

intptr_t TreeMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void TreePaint(WINDOW* window, int32_t width, int32_t height);

struct TreePrototype : public TREEWINDOW {
  TreePrototype() {
    Control_InitPrototype(this, "TREE", Control_CreateRecord<TREEWINDOW>, TreeMessage, TreePaint);
  }
};
PERMANENT<TreePrototype> g_treePrototype;

}  // namespace

WINDOW* Prototype() { return &*g_treePrototype; }

// ---------------------------------------------------------------------------
// Hit test.

TREEITEM* HitTest(TREEWINDOW* tree, int32_t b, int32_t c, int32_t* part) {
  LayoutIfPending(tree);
  const int64_t px = int64_t(tree->scrollX) + b - 2, py = int64_t(tree->scrollY) + c - 2;
  const int32_t r = tree->rowHeight;
  for (TREEITEM* item = FirstRow(tree); item; item = NextRow(item)) {
    if (int64_t(item->y) - 3 > py) break;  // rows lie below each other
    if (px < item->x || py >= int64_t(item->y) + r + 3) continue;
    int64_t n = px - item->x;
    int32_t p = kPartLabel;
    if (tree->style & TREE_STYLE_EXPANDERS) {
      if (n < kColumn) p = kPartExpander;
      n -= kColumn;
    }
    if (p == kPartLabel && HasFirstIcon(item)) {
      if (n < kColumn) p = kPartIcon;
      n -= kColumn;
    }
    if (p == kPartLabel && (tree->style & TREE_STYLE_CHECKBOXES) && (item->flags & TREEITEM_HASCHECKBOX) && n < 16) {
      p = kPartCheck;
    }
    if (part) *part = p;
    return item;
  }
  return nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// Input.

// Opens or closes an item with children; with Alt every sibling follows.
void ToggleExpander(TREEWINDOW* tree, TREEITEM* item) {
  if (!item->children.first) return;
  const bool open = !(item->flags & TREEITEM_OPEN);
  const bool all = Key_IsDown(KEY_ALT) != 0;
  for (TREEITEM* it = all && item->list ? item->list->first : item; it; it = all ? it->next : nullptr) {
    if (open) {
      it->flags |= TREEITEM_OPEN;
    } else {
      it->flags &= ~TREEITEM_OPEN;
    }
  }
  Pending(tree);
  Window_Redraw(tree);
}

// Takes the focus; false when the tree died on the way.
bool TakeFocus(TREEWINDOW* tree) {
  HeldTree held(tree);
  Window_SetFocus(tree, 0);
  return held.alive();
}

// Selects the item, toggles its check and reports it.
void PressCheck(TREEWINDOW* tree, TREEITEM* item) {
  HeldTree held(tree);
  HeldItem hi(item);
  if (!Select(tree, item, true, true) || !hi.alive() || item->tree != tree) return;
  item->flags ^= TREEITEM_CHECKED;
  Window_Redraw(tree);
  if (!TakeFocus(tree) || !hi.alive() || item->tree != tree) return;
  Control_Notify(tree, MSG_ITEM_CHECKED, reinterpret_cast<intptr_t>(item), (item->flags & TREEITEM_CHECKED) ? 1 : 0);
  (void)held;
}

intptr_t PressNothing(TREEWINDOW* tree) {
  if (Window_GetFocus() == tree && !(tree->style & TREE_STYLE_LIGHT)) Select(tree, nullptr, true, true);
  return 1;
}

intptr_t Press(TREEWINDOW* tree, uint32_t message, PointerRecord* pointer, int32_t b, int32_t c) {
  int32_t part = 0;
  TREEITEM* item = HitTest(tree, b, c, &part);
  if (!item) return PressNothing(tree);
  switch (part) {
    case kPartExpander:
      ToggleExpander(tree, item);
      TakeFocus(tree);
      return 1;
    case kPartCheck:
      PressCheck(tree, item);
      return 1;
    default: {
      if ((tree->style & TREE_STYLE_DRAGITEMS) && message == MSG_LBUTTONDOWN && !tree->pressed) {
        tree->pressed = pointer;
      }
      HeldItem hi(item);
      if (!TakeFocus(tree) || !hi.alive() || item->tree != tree) return 1;
      Select(tree, item, true, true);
      return 1;
    }
  }
}

intptr_t DoubleClick(TREEWINDOW* tree, int32_t b, int32_t c) {
  int32_t part = 0;
  TREEITEM* item = HitTest(tree, b, c, &part);
  if (!item) return PressNothing(tree);
  if (part == kPartExpander) {
    ToggleExpander(tree, item);
    TakeFocus(tree);
    return 0;
  }
  if (part == kPartCheck) {
    PressCheck(tree, item);
    return 0;
  }
  HeldItem hi(item);
  if (!Select(tree, item, true, true) || !hi.alive() || item->tree != tree) return 1;
  if (item->children.first) {
    item->flags ^= TREEITEM_OPEN;
    Pending(tree);
    Window_Redraw(tree);
  } else {
    Control_Notify(tree, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(item), 0);
  }
  return 1;
}

intptr_t Key(TREEWINDOW* tree, int32_t key) {
  TREEITEM* anchor = Anchor(tree);
  const int32_t step = tree->rowHeight + 3;
  switch (key) {
    case KEY_DOWN:
    case KEY_UP:
    case KEY_NEXT:
    case KEY_PRIOR:
    case KEY_END:
    case KEY_HOME: {
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      int32_t steps = 1;
      if (key == KEY_NEXT || key == KEY_PRIOR) steps = std::max(1, Window_GetVisibleHeight(tree) / step);
      if (key == KEY_END || key == KEY_HOME) steps = INT32_MAX;
      const bool down = key == KEY_DOWN || key == KEY_NEXT || key == KEY_END;
      TREEITEM* at = anchor;
      for (int32_t i = 0; i < steps; ++i) {
        TREEITEM* n = down ? NextRow(at) : PreviousRow(at);
        if (!n) break;
        at = n;
      }
      Select(tree, at, true, true);
      return 1;
    }
    case KEY_LEFT:
      if (!anchor) return 1;
      if ((anchor->flags & TREEITEM_OPEN) && anchor->children.first) {
        anchor->flags &= ~TREEITEM_OPEN;
        Pending(tree);
        ShowItem(anchor);
        Window_Redraw(tree);
      } else if (anchor->parent) {
        Select(tree, anchor->parent, true, true);
      }
      return 1;
    case KEY_RIGHT:
      if (!anchor || !anchor->children.first) return 1;
      if (!(anchor->flags & TREEITEM_OPEN)) {
        anchor->flags |= TREEITEM_OPEN;
        Pending(tree);
        ShowItem(anchor);
        Window_Redraw(tree);
      } else {
        Select(tree, anchor->children.first, true, true);
      }
      return 1;
    case KEY_SPACE: {
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      HeldItem hi(anchor);
      if ((tree->style & TREE_STYLE_CHECKBOXES) && (anchor->flags & TREEITEM_HASCHECKBOX)) {
        anchor->flags ^= TREEITEM_CHECKED;
        Window_Redraw(tree);
        HeldTree held(tree);
        Control_Notify(tree, MSG_ITEM_CHECKED, reinterpret_cast<intptr_t>(anchor),
                       (anchor->flags & TREEITEM_CHECKED) ? 1 : 0);
        if (!held.alive() || !hi.alive() || anchor->tree != tree) return 1;
      }
      ShowItem(anchor);
      return 1;
    }
    case KEY_DELETE:
    case KEY_BACK: {
      if (!anchor) return 1;
      HeldTree held(tree);
      Control_Notify(tree, MSG_ITEM_DELETE, reinterpret_cast<intptr_t>(anchor), 0);
      if (held.alive()) Window_SetFocus(tree, 0);
      return 1;
    }
    case KEY_RETURN:
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      ShowItem(anchor);
      Control_Notify(tree, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(anchor), 0);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Drop target.

void Mark(TREEWINDOW* tree, TREEITEM* item) {
  if (tree->dropTarget && tree->dropTarget != item) tree->dropTarget->flags &= ~TREEITEM_DROPMARKED;
  tree->dropTarget = item;
  if (item) item->flags |= TREEITEM_DROPMARKED;
  Pending(tree);
  Window_Redraw(tree);
}

// Offers the item as drop target: 1 accepted (marked), 0 refused, -1 the
// tree died.
int32_t Offer(TREEWINDOW* tree, TREEITEM* item, intptr_t data) {
  HeldTree held(tree);
  HeldItem hi(item);
  const intptr_t answer = Control_Notify(tree, MSG_ITEM_DRAGENTER, reinterpret_cast<intptr_t>(item), data);
  if (!held.alive()) return -1;
  if (!answer || !hi.alive() || item->tree != tree) return 0;
  Mark(tree, item);
  return 1;
}

// Tells the parent the drop target is left and unmarks it; false when the
// tree died.
bool LeaveTarget(TREEWINDOW* tree, intptr_t data) {
  TREEITEM* old = tree->dropTarget;
  if (!old) return true;
  old->flags &= ~TREEITEM_DROPMARKED;
  tree->dropTarget = nullptr;
  Pending(tree);
  Window_Redraw(tree);
  HeldTree held(tree);
  Control_Notify(tree, MSG_ITEM_DRAGLEAVE, reinterpret_cast<intptr_t>(old), data);
  return held.alive();
}

intptr_t Drop(TREEWINDOW* tree, uint32_t message, intptr_t data, int32_t b, int32_t c) {
  switch (message) {
    case MSG_DRAG_ENTER: {
      TREEITEM* item = HitTest(tree, b, c, nullptr);
      if (!item) return 0;
      if (item == tree->dropTarget) return 1;
      return Offer(tree, item, data) > 0 ? 1 : 0;
    }
    case MSG_DRAG_MOVE: {
      TREEITEM* item = HitTest(tree, b, c, nullptr);
      if (item == tree->dropTarget) return 0;
      HeldItem hi(item);
      if (!LeaveTarget(tree, data)) return 0;
      if (!item || !hi.alive() || item->tree != tree) return 0;
      return Offer(tree, item, data) >= 0 ? 1 : 0;
    }
    case MSG_DRAG_LEAVE:
      LeaveTarget(tree, data);
      return 1;
    case MSG_DRAG_DROP: {
      TREEITEM* item = tree->dropTarget;
      if (!item) return 0;
      item->flags &= ~TREEITEM_DROPMARKED;
      tree->dropTarget = nullptr;
      Pending(tree);
      Window_Redraw(tree);
      return Control_Notify(tree, MSG_ITEM_DRAGDROP, reinterpret_cast<intptr_t>(item), data);
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Messages.

void Remeasure(TREEWINDOW* tree) {
  tree->rowHeight = RowHeight(tree);
  FontMetrics& metrics = Metrics(tree);
  for (TREEITEM* item = tree->items.first; item; item = Advance(item, true)) {
    item->labelWidth = MeasureLabel(metrics, item->text);
  }
  Pending(tree);
  Window_Redraw(tree);
}

intptr_t TreeMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
  if (!Window_IsValid(window)) return 0;
  TREEWINDOW* tree = static_cast<TREEWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      tree->compare = Tree_DefaultCompare;
      tree->rowHeight = RowHeight(tree);
      tree->pressed = nullptr;
      tree->dropTarget = nullptr;
      tree->selectionCapacity = TREE_SELECTION_CAPACITY;
      Window_SetFlags(window, 0x50);
      tree->background = 0x808080;
      tree->selectionColour = 0x606060;
      return 1;
    case MSG_DESTROY:
      DestroyAll(tree);
      return 0;
    case MSG_SIZE:
    case MSG_SETFONT:
      Remeasure(tree);
      return 1;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_XML_READ:
      return Control_ReadStyle(tree, a, 24);
    case MSG_XML_WRITE:
      return Control_WriteStyle(tree, a, 24);
    case MSG_VSCROLL_DOWN:
    case MSG_VSCROLL_UP: {
      const int64_t by = int64_t(3) * (tree->rowHeight + 3);
      const int64_t y = int64_t(tree->scrollY) + (message == MSG_VSCROLL_DOWN ? by : -by);
      Window_SetScrollY(window, int32_t(std::clamp<int64_t>(y, 0, INT32_MAX)));
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_RBUTTONDOWN:
      return Press(tree, message, pointer, int32_t(b), int32_t(c));
    case MSG_LBUTTONDBLCLK:
      return DoubleClick(tree, int32_t(b), int32_t(c));
    case MSG_MOUSEMOVE:
      if ((tree->style & TREE_STYLE_DRAGITEMS) && pointer && pointer == tree->pressed && tree->selectionCount > 0) {
        tree->pressed = nullptr;
        Control_Notify(tree, MSG_ITEM_DRAGGED, reinterpret_cast<intptr_t>(Anchor(tree)), a);
        return 1;
      }
      return 0;
    case MSG_LBUTTONUP:
      if (!(tree->style & TREE_STYLE_DRAGITEMS)) return 0;
      if (tree->pressed == pointer) tree->pressed = nullptr;
      return 1;
    case MSG_RBUTTONUP:
      if (tree->selectionCount == 1) {
        Control_Notify(tree, MSG_ITEM_MENU, reinterpret_cast<intptr_t>(tree->selection[0]), a);
      }
      return 1;
    case MSG_KEYDOWN:
      return Key(tree, int32_t(a));
    case MSG_DRAG_ENTER:
    case MSG_DRAG_MOVE:
    case MSG_DRAG_LEAVE:
    case MSG_DRAG_DROP:
      return Drop(tree, message, a, int32_t(b), int32_t(c));
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Painting.

void DrawCentred(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!bitmap) return;
  Render_Driver()->drawBitmap(x + (w - Control_BitmapWidth(bitmap)) / 2, y + (h - Control_BitmapHeight(bitmap)) / 2,
                              bitmap, 0, 0);
}

bool SomeChildShown(const TREEITEM* item) {
  for (const TREEITEM* c = item->children.first; c; c = c->next) {
    if (Shown(c)) return true;
  }
  return false;
}

void Outline(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  RenderDriver* d = Render_Driver();
  d->fillRect(x, y, w, 1, colour);
  d->fillRect(x, y + h - 1, w, 1, colour);
  d->fillRect(x, y, 1, h, colour);
  d->fillRect(x + w - 1, y, 1, h, colour);
}

void PaintRow(TREEWINDOW* tree, TREEITEM* item, int32_t x, int32_t y, int32_t visibleWidth) {
  RenderDriver* d = Render_Driver();
  const int32_t r = tree->rowHeight, rowH = r + 3;
  if (item->background) d->fillRect(x, y, visibleWidth - x, rowH, item->background);
  if (tree->style & TREE_STYLE_EXPANDERS) {
    if (SomeChildShown(item)) {
      Resource* arrow = g_images[(item->flags & TREEITEM_OPEN) ? kArrowDown : kArrowRight];
      DrawCentred(Control_ImageBitmap(arrow), x, y, 16, r);
    }
    x += kColumn;
  }
  if (HasFirstIcon(item)) {
    Bitmap* icon = OpenWithChildren(item) ? FirstIcon(item) : SecondIcon(item);
    DrawCentred(icon, x, y, 16, r);
    x += kColumn;
  }
  if ((tree->style & TREE_STYLE_CHECKBOXES) && (item->flags & TREEITEM_HASCHECKBOX)) {
    Resource* box = g_images[(item->flags & TREEITEM_CHECKED) ? kCheckOn : kCheckOff];
    DrawCentred(Control_ImageBitmap(box), x, y, 16, r);
    x += kColumn;
  }
  if (item->flags & (TREEITEM_SELECTED | TREEITEM_DROPMARKED)) {
    const int32_t w = (tree->style & TREE_STYLE_FULLROW) ? visibleWidth - x : item->labelWidth + 6;
    d->fillRect(x + 1, y + 1, w - 2, rowH - 2, tree->selectionColour);
    Outline(x + 1, y + 1, w - 2, rowH - 2, (tree->style & TREE_STYLE_LIGHT) ? 0x505050 : 0x282828);
  }
  item->labelX = x + 3;
  item->labelY = y;
  if (item->text[0]) {
    if (!item->label) item->label = new (std::nothrow) LabelView();
    if (item->label) {
      LabelView& label = *item->label;
      LabelView_SetText(label, item->text);
      LabelView_SetFontSize(label, FontSize(tree));
      LabelView_SetPackedAlignment(label, 0xC0);
      LabelView_SetBounds(label, x + 3, y, 9999, r);
      LabelView_SetPackedColor(label, item->textColour);
      LabelView_Draw(label, 0, 0);
    }
  }
}

void TreePaint(WINDOW* window, int32_t w, int32_t h) {
  TREEWINDOW* tree = static_cast<TREEWINDOW*>(window);
  Render_Driver()->fillRect(0, 0, w, h, tree->background);
  if (tree->items.first) {
    LayoutIfPending(tree);
    const int64_t ox = 2 - int64_t(tree->scrollX), oy = 2 - int64_t(tree->scrollY);
    const int32_t visibleWidth = Window_GetVisibleWidth(window);
    const int32_t rowH = tree->rowHeight + 3;
    for (TREEITEM* item = FirstRow(tree); item; item = NextRow(item)) {
      const int64_t y = oy + item->y;
      if (y >= h) break;
      if (y + rowH <= 0) continue;
      const int64_t x = ox + item->x;
      if (x >= w) continue;
      PaintRow(tree, item, int32_t(std::max<int64_t>(x, INT32_MIN / 2)), int32_t(y), visibleWidth);
    }
  }
  ScrollBar_Paint(window, w, h);
}

}  // namespace

}  // namespace tree_internal
