#include "controls/tableview.h"
#include "controls/controls_testing.h"

#include <algorithm>

#include "graphics/render.h"
#include "platform/permanent.h"
#include "platform/saturate.h"

using namespace svPomelBridge;

namespace {

constexpr int32_t kUnbounded = 32767;

intptr_t TableViewMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void TableViewPaint(WINDOW* window, int32_t width, int32_t height);

struct TableViewPrototype : public TABLEVIEWWINDOW {
  TableViewPrototype() {
    Control_InitPrototype(this, "TABLEVIEW", Control_CreateRecord<TABLEVIEWWINDOW>, TableViewMessage,
                          TableViewPaint);
  }
};
PERMANENT<TableViewPrototype> g_prototype;

// Whether the view and its cells are still those the caller started with.
struct Guard {
  TABLEVIEWWINDOW* view;
  uint64_t serial;
  uint32_t generation;
  explicit Guard(TABLEVIEWWINDOW* v) : view(v), serial(Window_GetSerial(v)), generation(v->generation) {}
  bool ok() const { return Window_IsAlive(view, serial) && view->generation == generation; }
};

// The effective configuration: through the hook when the base has one. The
// hook may run any code; false when the view or its cells went away.
bool Apply(TABLEVIEWWINDOW* view, int32_t index) {
  TableViewCellRecord* cell = view->cells[size_t(index)].get();
  if (!cell->base.hook) {
    cell->effective = cell->base;
  } else {
    // Copies: the hook may rebuild the rows and free this cell.
    const TableViewCellConfiguration base = cell->base;
    const TableViewCellState state = cell->state;
    TableViewCellConfiguration effective = base;
    const Guard guard(view);
    base.hook(effective, base, state);
    if (!guard.ok()) return false;
    cell->effective = std::move(effective);
  }
  cell->image.image = cell->effective.hasImage ? cell->effective.image : nullptr;
  return true;
}

IntSize ImageSize(const TableViewCellConfiguration& c) {
  IntSize size{c.imageWidth, c.imageHeight};
  if (c.image && (size.width <= 0 || size.height <= 0)) {
    const IntSize own = c.image->size();
    if (size.width <= 0) size.width = own.width;
    if (size.height <= 0) size.height = own.height;
  }
  return size;
}

int32_t TextHeight(TABLEVIEWWINDOW* view, const std::string& text, int32_t size, uint8_t packed, uint32_t flags,
                   int32_t width) {
  if (text.empty()) return 0;
  LabelView& m = view->measure;
  LabelView_SetText(m, text.c_str());
  LabelView_SetFontSize(m, size);
  LabelView_SetPackedAlignment(m, packed);
  LabelView_SetLayoutFlags(m, flags);
  return LabelView_MeasureInBox(m, width, kUnbounded).height;
}

// Measures a cell for the view's visible width; its new height.
int32_t Measure(TABLEVIEWWINDOW* view, TableViewCellRecord* cell, int32_t visibleWidth) {
  const TableViewCellConfiguration& c = cell->effective;
  const int64_t W = int64_t(visibleWidth) - c.insetLeft - c.insetRight;
  const bool image = c.hasImage && c.image;
  const IntSize is = image ? ImageSize(c) : IntSize{};
  const int64_t textX = image ? int64_t(is.width) + c.imageGap : 0;
  int32_t textW = Math_SaturateInt(W - textX);
  if (textW < 1) textW = 1;
  const int32_t titleH =
      TextHeight(view, c.title, c.titleFontSize, c.titlePackedAlignment, c.titleAlignment, textW);
  const int32_t detailH =
      TextHeight(view, c.detail, c.detailFontSize, c.detailPackedAlignment, c.detailAlignment, textW);
  int32_t detailY = c.title.empty() ? 0 : Math_SaturateInt(int64_t(titleH) + c.titleDetailGap);
  if (c.detail.empty()) detailY = 0;
  cell->titleRect = {Math_SaturateInt(textX), 0, textW, titleH};
  cell->detailRect = {Math_SaturateInt(textX), detailY, textW, detailH};
  const int64_t textH = c.detail.empty() ? titleH : int64_t(detailY) + detailH;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  auto extend = [&](int64_t y0, int64_t y1) {
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
  };
  if (image) {
    if (textH < is.height) {
      const int32_t shift = Math_SaturateInt((int64_t(is.height) - textH) / 2);
      cell->titleRect.y += shift;
      cell->detailRect.y += shift;
      cell->imageRect = {0, 0, is.width, is.height};
    } else {
      cell->imageRect = {0, Math_SaturateInt((textH - is.height) / 2), is.width, is.height};
    }
    extend(cell->imageRect.y, int64_t(cell->imageRect.y) + cell->imageRect.height);
  } else {
    cell->imageRect = {};
  }
  if (!c.title.empty()) extend(cell->titleRect.y, int64_t(cell->titleRect.y) + titleH);
  if (!c.detail.empty()) extend(cell->detailRect.y, int64_t(cell->detailRect.y) + detailH);
  const int64_t extent = top <= bottom ? bottom - top : 0;
  const int64_t height = int64_t(c.insetTop) + extent + c.insetBottom + 1;
  cell->measuredWidth = visibleWidth;
  cell->height = Math_SaturateInt(height < 8 ? 8 : height);
  return cell->height;
}

// Places every cell one below the other from the top; the content size.
void Place(TABLEVIEWWINDOW* view) {
  const int32_t width = Window_GetClientWidth(view);
  int64_t y = 0;
  for (auto& cell : view->cells) {
    cell->x = 0;
    cell->y = Math_SaturateInt(y);
    cell->width = width;
    y += cell->height;
  }
  Window_SetContentSize(view, Window_GetVisibleWidth(view), Math_SaturateInt(y));
}

// Measures the cells whose width changed and places them all. False when
// the view went away.
bool Layout(TABLEVIEWWINDOW* view) {
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t vw = Window_GetVisibleWidth(view);
    for (auto& cell : view->cells) {
      if (cell->measuredWidth != vw) Measure(view, cell.get(), vw);
    }
    const Guard guard(view);
    Place(view);
    if (!guard.ok()) return false;
    // A scroll bar that came or went changes the width once more.
    if (Window_GetVisibleWidth(view) == vw) break;
  }
  return true;
}

// Sets a cell's pressed flag; re-applies and re-measures when the state
// changed. *resized tells whether its height changed. False when the view
// or its cells went away.
bool SetPressed(TABLEVIEWWINDOW* view, int32_t index, bool pressed, bool* resized) {
  TableViewCellRecord* cell = view->cells[size_t(index)].get();
  if ((cell->state.pressed != 0) == pressed) return true;
  cell->state.pressed = pressed ? 1 : 0;
  if (pressed) {
    view->pressed.push_back(index);
  } else {
    view->pressed.erase(std::remove(view->pressed.begin(), view->pressed.end(), index), view->pressed.end());
  }
  if (!Apply(view, index)) return false;
  cell = view->cells[size_t(index)].get();
  const int32_t old = cell->height;
  if (Measure(view, cell, Window_GetVisibleWidth(view)) != old) *resized = true;
  return true;
}

// Clears every pressed flag but the one at keep; re-places when a size
// changed and redraws. False when the view went away.
bool ClearPressed(TABLEVIEWWINDOW* view, int32_t keep) {
  const Guard guard(view);
  bool resized = false;
  const std::vector<int32_t> pressed = view->pressed;
  for (int32_t index : pressed) {
    if (index == keep || size_t(index) >= view->cells.size()) continue;
    if (!SetPressed(view, index, false, &resized)) return false;
  }
  if (resized) {
    Place(view);
    if (!guard.ok()) return false;
  }
  Window_Redraw(view);
  return true;
}

// The first cell in display order whose bottom lies below content y.
size_t FirstBelow(TABLEVIEWWINDOW* view, int64_t y) {
  auto it = std::upper_bound(view->cells.begin(), view->cells.end(), y,
                             [](int64_t v, const std::unique_ptr<TableViewCellRecord>& c) {
                               return v < int64_t(c->y) + c->height;
                             });
  return size_t(it - view->cells.begin());
}

// The plain cell (not a header or footer) under a content position, or -1.
int32_t CellAt(TABLEVIEWWINDOW* view, int64_t x, int64_t y) {
  if (y < 0 || x < 0) return -1;
  const size_t i = FirstBelow(view, y);
  if (i >= view->cells.size()) return -1;
  const TableViewCellRecord* cell = view->cells[i].get();
  if (y < cell->y || x >= int64_t(cell->x) + cell->width || cell->kind != 0) return -1;
  return int32_t(i);
}

intptr_t Press(TABLEVIEWWINDOW* view, PointerRecord* pointer, int32_t b, int32_t c) {
  const int32_t index = CellAt(view, int64_t(view->scrollX) + b, int64_t(view->scrollY) + c);
  if (index < 0) return 0;
  // Taken now: a state hook may rebuild the rows below.
  const std::string identifier = view->cells[size_t(index)]->identifier;
  const Guard guard(view);
  if (!ClearPressed(view, index)) return 1;
  bool resized = false;
  if (!SetPressed(view, index, true, &resized)) return 1;
  if (resized) {
    Place(view);
    if (!guard.ok()) return 1;
  }
  Window_Redraw(view);
  if (view->dragEnabled) {
    view->pressPointer = pointer;
    view->pressIdentifier = identifier;
  }
  Window_SetFocus(view, 0);
  return 1;
}

// The first move of the pointer that pressed a cell drags that cell, even
// when a quick pull has already carried the pointer onto another row.
intptr_t MouseMove(TABLEVIEWWINDOW* view, PointerRecord* pointer) {
  if (!view->dragEnabled || !pointer || pointer != view->pressPointer || !Pointer_IsLive(pointer)) return 0;
  // A copy: the parent may rebuild the rows while it handles the message.
  const std::string identifier = view->pressIdentifier;
  view->pressPointer = nullptr;
  view->pressIdentifier.clear();
  const uint64_t serial = Window_GetSerial(view);
  Control_Notify(view, MSG_ITEM_DRAGGED, reinterpret_cast<intptr_t>(identifier.c_str()),
                 reinterpret_cast<intptr_t>(pointer));
  if (!Window_IsAlive(view, serial)) return 1;
  ClearPressed(view, -1);
  return 1;
}

intptr_t TableViewMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  TABLEVIEWWINDOW* view = static_cast<TABLEVIEWWINDOW*>(window);
  const intptr_t scroll = ScrollBar_Message(window, message, a, b, c);
  if (scroll) return scroll;
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      view->cells.clear();
      view->pressed.clear();
      view->pressPointer = nullptr;
      view->pressIdentifier.clear();
      view->dragEnabled = false;
      view->backgroundColour = 0;
      return 1;
    case MSG_DESTROY:
      ++view->generation;
      view->cells.clear();
      view->pressed.clear();
      view->pressPointer = nullptr;
      view->pressIdentifier.clear();
      return 0;
    case MSG_SIZE:
      Layout(view);
      return 0;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
      return Press(view, pointer, int32_t(b), int32_t(c));
    case MSG_MOUSEMOVE:
      return MouseMove(view, pointer);
    case MSG_LBUTTONUP:
      if (!ClearPressed(view, -1)) return 1;
      view->pressPointer = nullptr;
      view->pressIdentifier.clear();
      return 1;
    case MSG_MOUSEENTER:
      return 1;
    case MSG_MOUSELEAVE:
      ClearPressed(view, -1);
      return 1;
    default:
      return 0;
  }
}

LabelView& Label(std::optional<LabelView>& slot) {
  if (!slot) slot.emplace();
  return *slot;
}

void DrawText(std::optional<LabelView>& slot, const std::string& text, uint32_t colour, int32_t size, uint8_t packed,
              uint32_t flags, const IntRect& box, int32_t x, int32_t y) {
  if (text.empty()) return;
  LabelView& label = Label(slot);
  LabelView_SetText(label, text.c_str());
  LabelView_SetFontSize(label, size);
  LabelView_SetPackedAlignment(label, packed);
  LabelView_SetLayoutFlags(label, flags);
  LabelView_SetPackedColor(label, colour);
  LabelView_SetBounds(label, box.x, box.y, box.width, box.height);
  LabelView_Draw(label, x, y);
}

void TableViewPaint(WINDOW* window, int32_t w, int32_t h) {
  TABLEVIEWWINDOW* view = static_cast<TABLEVIEWWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, view->backgroundColour);
  const int64_t sx = view->scrollX, sy = view->scrollY;
  for (size_t i = FirstBelow(view, sy); i < view->cells.size(); ++i) {
    TableViewCellRecord* cell = view->cells[i].get();
    const int64_t top = int64_t(cell->y) - sy;
    if (top >= h) break;
    const TableViewCellConfiguration& c = cell->effective;
    const int32_t x = Math_SaturateInt(int64_t(cell->x) - sx), y = Math_SaturateInt(top);
    d->fillRect(x, y, cell->width, cell->height, c.backgroundColour);
    const int32_t ox = Math_SaturateInt(int64_t(x) + c.insetLeft), oy = Math_SaturateInt(int64_t(y) + c.insetTop);
    DrawText(cell->title, c.title, c.titleColour, c.titleFontSize, c.titlePackedAlignment, c.titleAlignment,
             cell->titleRect, ox, oy);
    DrawText(cell->detail, c.detail, c.detailColour, c.detailFontSize, c.detailPackedAlignment, c.detailAlignment,
             cell->detailRect, ox, oy);
    if (cell->image.image) {
      cell->image.x = cell->imageRect.x;
      cell->image.y = cell->imageRect.y;
      cell->image.width = cell->imageRect.width;
      cell->image.height = cell->imageRect.height;
      cell->image.draw(ox, oy);
    }
    if (cell->kind == 0 && !cell->lastInSection && c.separator) {
      const int64_t lw = int64_t(cell->width) - 2 * int64_t(c.separatorInset);
      if (lw > 0) {
        d->fillRect(Math_SaturateInt(int64_t(x) + c.separatorInset), Math_SaturateInt(int64_t(y) + cell->height - 1),
                    Math_SaturateInt(lw), 1, c.separatorColour);
      }
    }
  }
  ScrollBar_Paint(window, w, h);
}

}  // namespace

void TABLEVIEWWINDOW::rebuildRows(const TableViewModel& model) {
  // The model may belong to a caller that a hook disturbs: copy what is read.
  backgroundColour = model.backgroundColour;
  dragEnabled = model.dragEnabled;
  ++generation;
  cells.clear();
  pressed.clear();
  pressPointer = nullptr;
  pressIdentifier.clear();
  auto add = [&](const TableViewCell& source, uint8_t kind, int32_t section) {
    auto cell = std::make_unique<TableViewCellRecord>();
    cell->identifier = source.identifier;
    cell->base = source.configuration;
    cell->kind = kind;
    cell->section = section;
    cells.push_back(std::move(cell));
  };
  int32_t s = 0;
  for (const TableViewSection& section : model.sections) {
    if (section.hasHeader) add(section.header, 1, s);
    for (const TableViewCell& cell : section.cells) add(cell, 0, s);
    if (!section.cells.empty()) cells.back()->lastInSection = section.hasFooter ? 0 : 1;
    if (section.hasFooter) {
      add(section.footer, 2, s);
      // The last plain cell of the section.
      if (!section.cells.empty()) cells[cells.size() - 2]->lastInSection = 1;
    }
    ++s;
  }
  const Guard guard(this);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!Apply(this, int32_t(i))) return;
  }
  if (!guard.ok()) return;
  Layout(this);
  if (guard.ok()) Window_Redraw(this);
}

int32_t TableView_RegisterClass() { return Window_RegisterClass(&*g_prototype, TABLEVIEW_TAG); }

int32_t TableView_SetRows(WINDOW* window, const TableViewModel& model) {
  TABLEVIEWWINDOW* view = Control_As<TABLEVIEWWINDOW>(window, TABLEVIEW_TAG);
  if (!view) return 0;
  view->rebuildRows(model);
  return 1;
}

TableViewCellRecord* TableView_GetCell(WINDOW* window, int32_t index) {
  TABLEVIEWWINDOW* view = Control_As<TABLEVIEWWINDOW>(window, TABLEVIEW_TAG);
  if (!view || index < 0 || size_t(index) >= view->cells.size()) return nullptr;
  return view->cells[size_t(index)].get();
}

int32_t TableView_GetCellCount(WINDOW* window) {
  TABLEVIEWWINDOW* view = Control_As<TABLEVIEWWINDOW>(window, TABLEVIEW_TAG);
  return view ? int32_t(view->cells.size()) : 0;
}
