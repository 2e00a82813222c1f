#include "controls/combo.h"

#include <cstring>
#include <new>

#include "controls/caption.h"
#include "controls/controls_testing.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

enum { kEditCorner, kArrowDown, kScrollCenter, kImageCount };
const char* const kImageNames[kImageCount] = {"api/edit_corner", "api/arrow_down", "api/scroll_v_center"};
Resource* g_images[kImageCount];

Bitmap* Image(int n) { return Control_ImageBitmap(g_images[n]); }

intptr_t ComboMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void ComboPaint(WINDOW* window, int32_t width, int32_t height);

struct ComboPrototype : public COMBOWINDOW {
  ComboPrototype() {
    Control_InitPrototype(this, "COMBO", Control_CreateRecord<COMBOWINDOW>, ComboMessage, ComboPaint);
  }
};
PERMANENT<ComboPrototype> g_comboPrototype;

// A "COMBO" window: the tag is shared with "CHECKBOX", so the class record
// is checked as well.
COMBOWINDOW* AsCombo(WINDOW* window) {
  WINDOW* w = Window_AsClass(window, COMBO_TAG);
  return w && w->windowClass == &*g_comboPrototype ? static_cast<COMBOWINDOW*>(w) : nullptr;
}

// A box (not a list window).
COMBOWINDOW* AsBox(WINDOW* window) {
  COMBOWINDOW* combo = AsCombo(window);
  return combo && !combo->ownerBox ? combo : nullptr;
}

COMBOITEM* AsItem(COMBOITEM* item) {
  return Mem_IsValid(item, COMBOITEM_TAG) && AsBox(item->box) ? item : nullptr;
}

int32_t FontSizeOf(WINDOW* window) { return Caption_FontSize(window); }

int32_t RowHeightFor(WINDOW* window) {
  FontMetrics metrics = FontMetrics_Create(FontSizeOf(window));
  return FontMetrics_LineHeight(metrics) + 5;
}

Bitmap* IconOf(const COMBOITEM* item) {
  if (item->iconResource) return Control_ImageBitmap(item->iconResource);
  return item->icon;
}

void Measure(COMBOITEM* item) {
  FontMetrics metrics = FontMetrics_Create(FontSizeOf(item->box));
  item->textWidth = FontMetrics_MeasureText(metrics, item->text.c_str()).width;
  LabelView_SetText(item->label, item->text.c_str());
  LabelView_SetFontSize(item->label, FontSizeOf(item->box));
}

// Inserts in order: after the last item that does not sort after it, so
// equal items keep their insertion order.
void Insert(COMBOWINDOW* box, COMBOITEM* item) {
  ComboItemList& items = box->items;
  if (!box->compare || !items.first) {
    items.append(item);
    return;
  }
  COMBOITEM* passed = nullptr;
  for (COMBOITEM* i = items.first; i; i = i->next) {
    if (i == item) continue;
    if (box->compare(item->text.c_str(), i->text.c_str(), item->data, i->data, IconOf(item), IconOf(i)) < 0) break;
    passed = i;
  }
  items.insertAfter(passed, item);
}

void Resort(COMBOITEM* item) {
  COMBOWINDOW* box = item->box;
  if (!box->compare) return;
  item->unlink();
  Insert(box, item);
}

void FreeItem(COMBOITEM* item) {
  item->unlink();
  Resources_Release(item->iconResource);
  item->iconResource = nullptr;
  item->~COMBOITEM();
  Mem_Free(item, COMBOITEM_TAG);
}

// The list window's state is cut from the box's items and the loop told to
// end with 0.
void EndList(COMBOWINDOW* box) {
  COMBOWINDOW* list = box->listWindow;
  if (list && Window_IsAlive(list, box->listSerial)) {
    list->view = nullptr;
    list->current = nullptr;
    Window_EndModal(list, 0);
  }
  box->listWindow = nullptr;
  box->listSerial = 0;
}

int32_t IndexOf(ComboItemList* items, COMBOITEM* item) {
  int32_t n = 0;
  for (COMBOITEM* i = items ? items->first : nullptr; i; i = i->next, ++n) {
    if (i == item) return n;
  }
  return -1;
}

void KeepInView(COMBOWINDOW* w, COMBOITEM* item) {
  const int32_t index = IndexOf(w->view, item);
  if (index < 0) return;
  const int64_t r = w->rowHeight;
  const int64_t top = int64_t(index) * r;
  const int64_t t = top - w->scrollY;
  const int64_t visible = Window_GetVisibleHeight(w);
  int64_t y = w->scrollY;
  if (t < 2) {
    y = top - 2;
  } else if (t + r + 2 > visible) {
    y = top + r + 2 - visible;
  } else {
    return;
  }
  if (y < 0) y = 0;
  if (y > INT32_MAX) y = INT32_MAX;
  Window_ScrollTo(w, w->scrollX, int32_t(y));
}

// Makes the item current in the window (box or list): text and label
// follow. Notifies the parent when notify is set (a list window has none).
// The window may be gone afterwards.
void MakeCurrent(COMBOWINDOW* w, COMBOITEM* item, bool notify) {
  w->current = item;
  KeepInView(w, item);
  Window_SetText(w, item ? item->text.c_str() : "");
  LabelView_SetText(w->label, w->text.c_str());
  Window_Redraw(w);
  if (notify && item) {
    Control_Notify(w, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(item->data));
  }
}

int32_t ArrowColumn(int32_t h) {
  const int32_t a = 3 * h / 4;
  return a < 20 ? a : 20;
}

intptr_t Keys(COMBOWINDOW* w, intptr_t key) {
  const bool isList = w->ownerBox != nullptr;
  ComboItemList* items = w->view;
  COMBOITEM* cur = w->current;
  COMBOITEM* target = nullptr;
  switch (key) {
    case KEY_RETURN:
      if (isList && cur) Window_EndModal(w, 1);
      return 1;
    case KEY_ESCAPE:
      if (!isList) return 0;
      Window_EndModal(w, 0);
      return 1;
    case KEY_DOWN:
    case KEY_RIGHT:
      target = cur ? cur->next : (items ? items->first : nullptr);
      break;
    case KEY_UP:
    case KEY_LEFT:
      target = cur ? cur->previous : (items ? items->first : nullptr);
      break;
    case KEY_HOME:
      target = items ? items->first : nullptr;
      break;
    case KEY_END:
      target = cur && items ? items->last : nullptr;
      break;
    case KEY_PRIOR:
    case KEY_NEXT: {
      if (!cur) {
        target = items ? items->first : nullptr;
        break;
      }
      int32_t steps = w->rowHeight > 0 ? Window_GetVisibleHeight(w) / w->rowHeight : 0;
      if (steps < 1) steps = 1;
      target = cur;
      for (int32_t i = 0; i < steps; ++i) {
        COMBOITEM* n = key == KEY_PRIOR ? target->previous : target->next;
        if (!n) break;
        target = n;
      }
      break;
    }
    default:
      return 0;
  }
  if (target && target != cur) MakeCurrent(w, target, !isList);
  return 1;
}

// The row of the list window under y (window coordinates): row k when
// y + scroll lies in [kR - 2, kR + R + 2), the first such row.
COMBOITEM* RowAt(COMBOWINDOW* list, int32_t y) {
  if (!list->view || list->rowHeight <= 0) return nullptr;
  const int64_t at = int64_t(y) + list->scrollY;
  const int64_t r = list->rowHeight;
  int64_t k = 0;
  for (COMBOITEM* i = list->view->first; i; i = i->next, ++k) {
    if (at >= k * r - 2 && at < k * r - 2 + r + 4) return i;
    if (k * r - 2 > at) break;
  }
  return nullptr;
}

bool Inside(WINDOW* w, intptr_t x, intptr_t y) {
  return x >= 0 && y >= 0 && x < w->rect.width && y < w->rect.height;
}

void Hover(COMBOWINDOW* list, intptr_t y) {
  COMBOITEM* row = RowAt(list, int32_t(y));
  if (row && row != list->current) MakeCurrent(list, row, false);
}

intptr_t ListPointer(COMBOWINDOW* list, uint32_t message, PointerRecord* pointer, intptr_t b, intptr_t c) {
  const uint32_t elapsed = Clock_Milliseconds() - list->openTime;
  switch (message) {
    case MSG_MOUSEMOVE:
      if (Inside(list, b, c)) Hover(list, c);
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MBUTTONDOWN:
      if (Inside(list, b, c)) {
        Hover(list, c);
      } else {
        Window_EndModal(list, 0);
      }
      return 1;
    case MSG_RBUTTONDOWN:
      Window_EndModal(list, 0);
      return 1;
    case MSG_LBUTTONUP:
      if (!Inside(list, b, c)) {
        if (elapsed > COMBO_OUTSIDE_MS) Window_EndModal(list, 0);
        return 1;
      }
      if (elapsed <= COMBO_CLICK_MS) return 1;
      Hover(list, c);
      if (list->current) {
        Window_EndModal(list, 1);
        if (Pointer_IsLive(pointer)) Pointer_SetOwnerTag(pointer, 0);
      }
      return 1;
    default:
      return 0;
  }
}

bool IsPointerMessage(uint32_t message) { return message >= MSG_MOUSEMOVE && message <= MSG_MOUSE_HIT; }

bool IsPressOrRelease(uint32_t message) {
  return message >= MSG_LBUTTONDOWN && message <= MSG_RBUTTONUP;
}

void OpenList(COMBOWINDOW* box, PointerRecord* pointer);

intptr_t ComboMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  COMBOWINDOW* w = static_cast<COMBOWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  if (w->ownerBox) {
    if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) {
      if (IsPressOrRelease(message) && Pointer_IsLive(pointer) && Window_IsValid(window)) {
        Pointer_Capture(pointer, window);
      }
      return answer;
    }
    if (IsPointerMessage(message)) return ListPointer(w, message, pointer, b, c);
  }
  switch (message) {
    case MSG_CREATE:
      ScrollBar_Message(window, MSG_CREATE, a, b, c);
      w->compare = Combo_NaturalCompare;
      w->rowHeight = RowHeightFor(window);
      w->view = &w->items;
      Window_SetFlags(window, 0xD0);
      Window_SetTransparent(window, 1);
      return 1;
    case MSG_DESTROY:
      if (!w->ownerBox) EndList(w);
      return 0;
    case MSG_SETFONT:
      w->rowHeight = RowHeightFor(window);
      if (w->view) {
        for (COMBOITEM* i = w->view->first; i; i = i->next) Measure(i);
      }
      Window_Redraw(window);
      return 0;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_GETHINT:
      return reinterpret_cast<intptr_t>(&window->hint);
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      if (w->items.first) OpenList(w, pointer);
      return 1;
    case MSG_KEYDOWN:
      return Keys(w, a);
    case MSG_VSCROLL_DOWN:
    case MSG_VSCROLL_UP: {
      const int64_t step = int64_t(3) * w->rowHeight;
      int64_t y = int64_t(w->scrollY) + (message == MSG_VSCROLL_DOWN ? step : -step);
      if (y < INT32_MIN) y = INT32_MIN;
      if (y > INT32_MAX) y = INT32_MAX;
      Window_SetScrollY(window, int32_t(y));
      return 1;
    }
    default:
      return IsPointerMessage(message) ? 1 : 0;
  }
}

void OpenList(COMBOWINDOW* box, PointerRecord* pointer) {
  if (box->listWindow && Window_IsAlive(box->listWindow, box->listSerial)) return;
  // The box's hint, shown or still to show, would stand over the list.
  Window_CancelHint();
  const uint64_t boxSerial = Window_GetSerial(box);
  const int64_t r = box->rowHeight;
  int64_t width = int64_t(box->rect.width) - ArrowColumn(box->rect.height);
  int64_t count = 0;
  for (COMBOITEM* i = box->items.first; i; i = i->next, ++count) {
    i->top = int32_t(count * r > INT32_MAX ? INT32_MAX : count * r);
    i->rowHeight = int32_t(r);
    const int64_t need = int64_t(i->textWidth) + 5 + (IconOf(i) ? 16 : 0);
    if (need > width) width = need;
  }
  const int64_t content = count * r;
  int64_t height = content < COMBO_LIST_MAX_HEIGHT ? content : COMBO_LIST_MAX_HEIGHT;
  int32_t x = 0, y = 0;
  Window_ClientToScreen(box, 0, box->rect.height, &x, &y);
  int32_t boxTopX = 0, boxTopY = 0;
  Window_ClientToScreen(box, 0, 0, &boxTopX, &boxTopY);
  // The list stays on the box's monitor, inside its work area, as a
  // desktop's drop-down does: below the box when it fits there, else above
  // it when it fits there, else on the side with more room, cut to that
  // room (it then scrolls).
  Rect area;
  Window_GetWorkArea(&area, box);
  if (area.width > 0 && area.height > 0) {
    const int64_t below = int64_t(area.y) + area.height - y;
    const int64_t above = int64_t(boxTopY) - area.y;
    if (height > below) {
      if (height <= above) {
        y = int32_t(boxTopY - height);
      } else if (above > below) {
        height = above;
        y = area.y;
      } else {
        height = below;
      }
    }
    // At least one row shows, whatever room the box leaves.
    const int64_t least = content < r ? content : r;
    if (height < least) height = least;
  }
  if (content > height) width += Control_BitmapWidth(Image(kScrollCenter));
  width += 1;
  if (width > 32767) width = 32767;
  if (area.width > 0 && area.height > 0) {
    const int64_t right = int64_t(area.x) + area.width;
    if (x + width > right) x = int32_t(right - width > area.x ? right - width : area.x);
  }

  WINDOW* created = Window_Create("COMBO", "", WindowLayout_Of(x, y, int32_t(width), int32_t(height)), nullptr, 0,
                                  WindowCreatedCallback());
  COMBOWINDOW* list = AsCombo(created);
  if (!list) {
    if (created) Window_Destroy(created);
    return;
  }
  if (!Window_IsAlive(box, boxSerial)) {
    Window_Destroy(list);
    return;
  }
  const uint64_t listSerial = Window_GetSerial(list);
  list->ownerBox = box;
  list->ownerSerial = boxSerial;
  list->view = &box->items;
  box->listWindow = list;
  box->listSerial = listSerial;

  bool ok = true;
  Window_SetFocus(list, 0);
  ok = Window_IsAlive(list, listSerial) && Window_IsAlive(box, boxSerial);
  if (ok) {
    Window_SetFont(list, Window_GetFont(box));
    ok = Window_IsAlive(list, listSerial) && Window_IsAlive(box, boxSerial) && list->view;
  }
  int32_t result = 0;
  if (ok) {
    list->rowHeight = box->rowHeight;
    list->current = box->current ? box->current : box->items.first;
    Window_SetContentSize(list, 0, int32_t(content > INT32_MAX ? INT32_MAX : content));
    // A list cut shorter than its rows opens on the current one.
    if (list->current) KeepInView(list, list->current);
    if (Pointer_IsLive(pointer)) Pointer_Capture(pointer, list);
    ok = Window_IsAlive(list, listSerial) && Window_IsAlive(box, boxSerial) && list->view;
  }
  if (ok) {
    Window_Redraw(list);
    list->openTime = Clock_Milliseconds();
    result = Window_RunModal(list, 0, nullptr, nullptr);
  }

  COMBOITEM* chosen = nullptr;
  if (Window_IsAlive(list, listSerial)) {
    chosen = list->view ? list->current : nullptr;
    list->view = nullptr;
    list->current = nullptr;
  }
  if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
  if (Window_IsAlive(list, listSerial)) Window_Destroy(list);
  if (!Window_IsAlive(box, boxSerial)) return;
  if (box->listWindow == list) {
    box->listWindow = nullptr;
    box->listSerial = 0;
  }
  WINDOW* top = box;
  while (Window_GetParent(top)) top = Window_GetParent(top);
  Window_BringToFront(top);
  if (!Window_IsAlive(box, boxSerial)) return;
  Window_SetFocus(box, 0);
  if (!Window_IsAlive(box, boxSerial)) return;
  if (!result || !chosen || !Mem_IsValid(chosen, COMBOITEM_TAG) || chosen->box != box) return;
  if (chosen != box->current) MakeCurrent(box, chosen, true);
}

void Outline(RenderDriver* d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  d->fillRect(x, y, w, 1, colour);
  d->fillRect(x, y + h - 1, w, 1, colour);
  d->fillRect(x, y, 1, h, colour);
  d->fillRect(x + w - 1, y, 1, h, colour);
}

void PaintBox(COMBOWINDOW* box, int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  const int32_t a = ArrowColumn(h);
  Control_DrawNineSlice(1, 1, w - 2, h - 2, Image(kEditCorner), 0, false);
  Bitmap* arrow = Image(kArrowDown);
  d->drawBitmap(w - a + (a - Control_BitmapWidth(arrow)) / 2, (h - Control_BitmapHeight(arrow)) / 2, arrow, 0, 0);
  d->fillRect(w - a, 1, 1, h - 2, 0x404040);
  Render_Context()->setClip(0, 0, w - a, h);
  COMBOITEM* shown = box->current ? box->current : box->items.first;
  int32_t textX = 4;
  if (shown && IconOf(shown)) {
    Bitmap* icon = IconOf(shown);
    d->drawBitmap(3, (h - Control_BitmapHeight(icon)) / 2 + 1, icon, 0, shown->iconFlags);
    textX = 19;
  }
  LabelView_SetText(box->label, box->text.c_str());
  const bool enabled = Window_IsEnabled(box) != 0;
  LabelView_SetFontSize(box->label, FontSizeOf(box));
  LabelView_SetPackedAlignment(box->label, uint8_t(box->flags & 0xF0));
  // The box is one text line high: a text wider than the box stays on that
  // line and ends in an ellipsis rather than wrapping into a cut-off second
  // line or stopping mid-word with no sign that more follows.
  LabelView_SetLayoutFlags(box->label, TextLayoutFlags_Pack(0, 2));
  LabelView_SetPackedColor(box->label, enabled ? Window_GetColor(box) : 0x606060);
  const int32_t lw = w - textX - a - 4;
  if (lw > 0 && h > 4) {
    LabelView_SetBounds(box->label, textX, 2, lw, h - 4);
    LabelView_Draw(box->label, 0, 0);
  }
  Render_Context()->restoreClip();
}

void PaintList(COMBOWINDOW* list, int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, 0x808080);
  const int64_t r = list->rowHeight;
  const int64_t sy = list->scrollY;
  const int32_t size = FontSizeOf(list);
  const uint32_t colour = Window_GetColor(list);
  int64_t top = 0;
  for (COMBOITEM* i = list->view ? list->view->first : nullptr; i; i = i->next, top += r) {
    i->top = int32_t(top > INT32_MAX ? INT32_MAX : top);
    i->rowHeight = int32_t(r);
    const int64_t y64 = top - sy;
    if (y64 + r <= 0) continue;
    if (y64 >= h) break;
    const int32_t y = int32_t(y64);
    if (i == list->current) {
      d->fillRect(1, y + 1, w - 2, int32_t(r) - 2, 0x606060);
      Outline(d, 0, y, w, int32_t(r), 0x404040);
    }
    int32_t textX = 3;
    if (Bitmap* icon = IconOf(i)) {
      const int32_t ih = Control_BitmapHeight(icon);
      const int32_t ix = i->text.length ? 3 : (w - Control_BitmapWidth(icon)) / 2;
      d->drawBitmap(ix, y + (int32_t(r) - ih) / 2, icon, 0, i->iconFlags);
      textX = 19;
    }
    LabelView_SetText(i->label, i->text.c_str());
    LabelView_SetFontSize(i->label, size);
    LabelView_SetPackedAlignment(i->label, uint8_t(list->flags & 0xF0));
    LabelView_SetPackedColor(i->label, colour);
    LabelView_SetBounds(i->label, textX, y, w, int32_t(r));
    LabelView_Draw(i->label, 0, 0);
  }
  Outline(d, 0, 0, w, h, 0x242C2C);
  ScrollBar_Paint(list, w, h);
}

void ComboPaint(WINDOW* window, int32_t w, int32_t h) {
  COMBOWINDOW* combo = static_cast<COMBOWINDOW*>(window);
  if (combo->ownerBox) {
    PaintList(combo, w, h);
  } else {
    PaintBox(combo, w, h);
  }
}

COMBOITEM* NewItem(COMBOWINDOW* box, const char* text, Bitmap* icon, Resource* iconResource, void* data,
                   int32_t value) {
  void* block = Mem_Alloc(int32_t(sizeof(COMBOITEM)), COMBOITEM_TAG);
  if (!block) return nullptr;
  // Changing the items ends an open list first.
  EndList(box);
  COMBOITEM* item = new (block) COMBOITEM();
  item->box = box;
  item->data = data;
  item->value = value;
  item->icon = iconResource ? nullptr : icon;
  if (iconResource) {
    Resources_AddRef(iconResource);
    item->iconResource = iconResource;
  }
  item->text.set(text ? text : "");
  Measure(item);
  const bool wasEmpty = box->items.first == nullptr;
  Insert(box, item);
  if (wasEmpty) {
    Window_SetText(box, item->text.c_str());
    LabelView_SetText(box->label, box->text.c_str());
  }
  if (!box->current) box->current = box->items.first;
  Window_Redraw(box);
  return item;
}

}  // namespace

COMBOWINDOW::~COMBOWINDOW() {
  while (items.first) FreeItem(items.first);
  current = nullptr;
}

int32_t Combo_Register() {
  for (int n = 0; n < kImageCount; ++n) {
    if (!Control_LoadImage(&g_images[n], kImageNames[n])) return Control_MissingImage("COMBO", kImageNames[n]);
  }
  if (!Window_RegisterClass(&*g_comboPrototype, COMBO_TAG)) return 0;
  // The drop-down list opens as a top-level window of its own.
  Window_SetClassKind("COMBO", WINDOW_KIND_POPUP);
  return 1;
}

int32_t Combo_NaturalCompare(const char* textA, const char* textB, void*, void*, Bitmap*, Bitmap*) {
  return String_NaturalCompare(textA ? textA : "", textB ? textB : "");
}

COMBOITEM* Combo_AddItem(WINDOW* window, const char* text, Bitmap* icon, void* data, int32_t value) {
  COMBOWINDOW* box = AsBox(window);
  return box ? NewItem(box, text, icon, nullptr, data, value) : nullptr;
}

COMBOITEM* Combo_AddItemWithIcon(WINDOW* window, const char* text, Resource* icon, void* data, int32_t value) {
  COMBOWINDOW* box = AsBox(window);
  return box ? NewItem(box, text, nullptr, icon, data, value) : nullptr;
}

int32_t Combo_RemoveAll(WINDOW* window) {
  COMBOWINDOW* box = AsBox(window);
  if (!box) return 0;
  EndList(box);
  while (box->items.first) FreeItem(box->items.first);
  box->current = nullptr;
  Window_SetText(box, "");
  LabelView_SetText(box->label, "");
  box->scrollX = box->scrollY = 0;
  Window_SetContentSize(box, 0, 0);
  Window_Redraw(box);
  return 1;
}

int32_t ComboItem_Delete(COMBOITEM* item) {
  if (!AsItem(item)) return 0;
  COMBOWINDOW* box = item->box;
  EndList(box);
  const bool wasCurrent = box->current == item;
  COMBOITEM* successor = item->next ? item->next : item->previous;
  FreeItem(item);
  if (!wasCurrent) {
    Window_Redraw(box);
    return 1;
  }
  box->current = nullptr;
  if (!successor) {
    // The last item went: nothing is current and nothing is reported.
    Window_SetText(box, "");
    LabelView_SetText(box->label, "");
    Window_Redraw(box);
    return 1;
  }
  MakeCurrent(box, successor, true);
  return 1;
}

int32_t Combo_ClearSelection(WINDOW* window) {
  COMBOWINDOW* box = AsBox(window);
  if (!box) return 0;
  box->current = nullptr;
  Window_Redraw(box);
  return 1;
}

COMBOITEM* Combo_FindItemByData(WINDOW* window, void* data) {
  COMBOWINDOW* box = AsBox(window);
  for (COMBOITEM* i = box ? box->items.first : nullptr; i; i = i->next) {
    if (i->data == data) return i;
  }
  return nullptr;
}

COMBOITEM* Combo_FindItemByText(WINDOW* window, const char* text) {
  COMBOWINDOW* box = AsBox(window);
  if (!text) return nullptr;
  for (COMBOITEM* i = box ? box->items.first : nullptr; i; i = i->next) {
    if (std::strcmp(i->text.c_str(), text) == 0) return i;
  }
  return nullptr;
}

COMBOITEM* Combo_GetFirstItem(WINDOW* window) {
  COMBOWINDOW* box = AsBox(window);
  return box ? box->items.first : nullptr;
}

COMBOITEM* ComboItem_GetNext(COMBOITEM* item) { return AsItem(item) ? item->next : nullptr; }

COMBOITEM* Combo_GetSelectedItem(WINDOW* window) {
  COMBOWINDOW* box = AsBox(window);
  return box ? box->current : nullptr;
}

const char* ComboItem_GetText(COMBOITEM* item, string* out) {
  if (!AsItem(item)) return nullptr;
  if (out) out->set(item->text.c_str());
  return item->text.c_str();
}

void* ComboItem_GetData(COMBOITEM* item) { return AsItem(item) ? item->data : nullptr; }
int32_t ComboItem_GetValue(COMBOITEM* item) { return AsItem(item) ? item->value : 0; }
Bitmap* ComboItem_GetIcon(COMBOITEM* item) { return AsItem(item) ? item->icon : nullptr; }
Resource* ComboItem_GetIconResource(COMBOITEM* item) { return AsItem(item) ? item->iconResource : nullptr; }

int32_t ComboItem_Select(COMBOITEM* item) {
  if (!AsItem(item)) return 0;
  COMBOWINDOW* box = item->box;
  box->current = item;
  Window_SetText(box, item->text.c_str());
  LabelView_SetText(box->label, box->text.c_str());
  Window_Redraw(box);
  return 1;
}

int32_t ComboItem_SetText(COMBOITEM* item, const char* text) {
  if (!AsItem(item)) return 0;
  cstring<64> next(text ? text : "");
  if (std::strcmp(next.c_str(), item->text.c_str()) == 0) return 1;
  EndList(item->box);
  item->text.set(next.c_str());
  Measure(item);
  Resort(item);
  Window_Redraw(item->box);
  return 1;
}

int32_t ComboItem_SetIconResource(COMBOITEM* item, Resource* icon) {
  if (!AsItem(item)) return 0;
  if (item->iconResource == icon) return 1;
  EndList(item->box);
  if (icon) Resources_AddRef(icon);
  Resources_Release(item->iconResource);
  item->iconResource = icon;
  Resort(item);
  Window_Redraw(item->box);
  return 1;
}

int32_t ComboItem_SetIconFlags(COMBOITEM* item, uint32_t flags) {
  if (!AsItem(item)) return 0;
  item->iconFlags = flags;
  Window_Redraw(item->box);
  return 1;
}

int32_t ComboItem_SetIcon(COMBOITEM* item, Bitmap* icon) {
  if (!AsItem(item)) return 0;
  if (item->icon == icon) return 1;
  EndList(item->box);
  item->icon = icon;
  Resort(item);
  Window_Redraw(item->box);
  return 1;
}

int32_t ComboItem_SetData(COMBOITEM* item, void* data) {
  if (!AsItem(item)) return 0;
  item->data = data;
  return 1;
}

int32_t Combo_SetCompare(WINDOW* window, ComboCompareProc compare) {
  COMBOWINDOW* box = AsBox(window);
  if (!box) return 0;
  box->compare = compare;
  return 1;
}

WINDOW* Combo_GetListWindow(WINDOW* window) {
  COMBOWINDOW* box = AsBox(window);
  if (!box || !box->listWindow || !Window_IsAlive(box->listWindow, box->listSerial)) return nullptr;
  return box->listWindow;
}
