// Layout, hit tests and painting of the list. Row positions follow from the
// row's index (report view: a fixed step; icon view: a fixed number of
// icons a line), so only the rows in the visible band are looked at.
#include <cstdint>

#include "controls/caption.h"
#include "controls/list_internal.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/saturate.h"

using namespace svPomelBridge;

namespace {

constexpr uint32_t kSelected = 0x395580;
constexpr uint32_t kEven = 0x707070;
constexpr uint32_t kOdd = 0x808080;
constexpr uint32_t kLine = 0x242C2C;
constexpr uint32_t kHeader = 0x5C5C5C;
constexpr uint32_t kBelow = 0x808080;

uint32_t View(LISTWINDOW* list) { return list->style & LIST_STYLE_VIEW_MASK; }

// Report view.
int32_t HeaderHeight(LISTWINDOW* list) { return list->rowHeight + 6; }
int32_t Step(LISTWINDOW* list) { return list->rowHeight + 3; }
int64_t RowTop(LISTWINDOW* list, int64_t index) { return HeaderHeight(list) + index * Step(list); }

// Icon view: where the icons of a line start and how many fit.
struct IconGrid {
  int32_t perLine;    // icons a line
  int32_t firstLine;  // 1 when the first icon already starts a new line
  int32_t lineStep;   // G + S + T + 4
  int32_t rowHeight;  // S + T + 4
  int32_t column;     // S + G
};

IconGrid Grid(LISTWINDOW* list) {
  const int32_t S = list->iconSize, G = list->iconSpacing, M = list->iconMargin, T = list->lineHeight;
  const int64_t vw = Window_GetVisibleWidth(list);
  IconGrid g;
  g.lineStep = G + S + T + 4;
  g.rowHeight = S + T + 4;
  g.column = S + G;
  // An icon goes to a new line when M + G / 3 + x + S passes the visible
  // width; a line starts at x = M.
  const int64_t room = vw - 2 * int64_t(M) - G / 3 - S;
  if (room < 0) {
    g.perLine = 1;
    g.firstLine = 1;
  } else {
    const int64_t n = room / (g.column > 0 ? g.column : 1) + 1;
    g.perLine = n > INT32_MAX ? INT32_MAX : int32_t(n);
    g.firstLine = 0;
  }
  return g;
}

void IconPosition(LISTWINDOW* list, const IconGrid& g, int64_t index, int64_t* x, int64_t* y) {
  const int64_t line = index / g.perLine + g.firstLine;
  *x = list->iconMargin + (index % g.perLine) * int64_t(g.column);
  *y = list->iconMargin + line * int64_t(g.lineStep);
}

Bitmap* SmallIcon(LISTCELL* cell) {
  return cell->smallImage ? Control_ImageBitmap(cell->smallImage) : cell->smallIcon;
}

Bitmap* LargeIcon(LISTCELL* cell) {
  return cell->largeImage ? Control_ImageBitmap(cell->largeImage) : cell->largeIcon;
}

LabelView& Label(LISTCELL* cell) {
  if (!cell->label) cell->label.emplace();
  return *cell->label;
}

uint32_t TextColour(LISTWINDOW* list, LISTROW* row) {
  const uint32_t own = Window_GetColor(list);
  return own ? own : row->textColour;
}

// The label of a cell in a box of the current window, drawn at (x, y).
void DrawLabel(LISTCELL* cell, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t alignment, int32_t size,
               uint32_t colour, uint32_t flags) {
  if (!cell->text[0] || w <= 0 || h <= 0) return;
  LabelView& label = Label(cell);
  LabelView_SetText(label, cell->text);
  LabelView_SetFontSize(label, size);
  LabelView_SetPackedAlignment(label, uint8_t(alignment & 0xF0));
  LabelView_SetLayoutFlags(label, flags);
  LabelView_SetBounds(label, 0, 0, w, h);
  LabelView_SetPackedColor(label, colour);
  LabelView_Draw(label, x, y);
}

// One band of cells (a row or the header) at y, height h.
void DrawCells(LISTWINDOW* list, LISTROW* row, int32_t y, int32_t h, int32_t width, int32_t size, uint32_t colour,
               bool header) {
  RenderDriver* d = Render_Driver();
  DrawContext* dc = Render_Context();
  int64_t x = 1 - int64_t(list->scrollX);
  int32_t index = 0;
  LISTCELL* cell = header ? nullptr : row->firstCell;
  for (LISTCELL* column = list->header->firstCell; column; column = column->next, ++index) {
    LISTCELL* shown = header ? column : cell;
    const int32_t cw = column->width;
    if (x >= width) break;
    if (x + cw + 1 > 0 && shown) {
      const int32_t cx = Math_SaturateInt(x);
      dc->clipToRect(cx, y, cw + 1, h);
      int32_t left = cx, room = cw;
      if (Bitmap* icon = SmallIcon(shown)) {
        const int32_t iw = Control_BitmapWidth(icon), ih = Control_BitmapHeight(icon);
        d->drawBitmap(cx + 16 - iw, y + (h - ih) / 2, icon, 0, 0);
        left += 20;
        room -= 20;
      }
      if (header && index == list->sortColumn) room -= 15;
      const uint32_t alignment = shown->alignment ? shown->alignment : column->alignment;
      DrawLabel(shown, left + 3, y, room - 6, h, alignment, size, colour, 0);
      dc->restoreClip();
    }
    if (x + cw >= 0 && x + cw < width) d->fillRect(Math_SaturateInt(x + cw), y, 1, h, kLine);
    x += cw;
    if (cell) cell = cell->next;
  }
}

void PaintReport(LISTWINDOW* list, int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  const int32_t vw = Window_GetVisibleWidth(list);
  const int32_t size = Caption_FontSize(list);
  const int32_t step = Step(list);
  const int64_t sy = list->scrollY;
  // The first row whose band reaches below the top.
  int64_t first = (sy - HeaderHeight(list)) / step;
  if (first < 0) first = 0;
  LISTROW* row = ListInternal_RowAt(list, Math_SaturateInt(first));
  int64_t index = first;
  for (; row; row = row->next, ++index) {
    const int64_t y = RowTop(list, index) - sy;
    if (y >= h) break;
    const int32_t yy = Math_SaturateInt(y);
    ListInternal_RowRect(list, row, int32_t(index));
    uint32_t fill = row == list->selected ? kSelected : row->background ? row->background
                                                                         : (index & 1) ? kOdd : kEven;
    d->fillRect(0, yy, vw, step, fill);
    DrawCells(list, row, yy, step, w, size, TextColour(list, row), false);
  }
  // Below the last row.
  const int64_t end = RowTop(list, list->rowCount) - sy;
  if (end < h) {
    const int32_t top = end < 0 ? 0 : int32_t(end);
    d->fillRect(0, top, vw, h - top, kBelow);
    int64_t x = 1 - int64_t(list->scrollX);
    for (LISTCELL* column = list->header->firstCell; column; column = column->next) {
      x += column->width;
      if (x >= w) break;
      if (x >= 0) d->fillRect(int32_t(x), top, 1, h - top, kLine);
    }
  }
  // The header.
  const int32_t hh = HeaderHeight(list);
  d->fillRect(0, 0, w, hh, kHeader);
  d->fillRect(0, 0, w, 1, kLine);
  d->fillRect(0, hh - 1, w, 1, kLine);
  DrawCells(list, list->header, 0, hh, w, size, Window_GetColor(list), true);
  int64_t x = 1 - int64_t(list->scrollX);
  int32_t index2 = 0;
  for (LISTCELL* column = list->header->firstCell; column; column = column->next, ++index2) {
    if (index2 == list->sortColumn) {
      Bitmap* arrow = ListInternal_Arrow();
      const int32_t ah = Control_BitmapHeight(arrow);
      d->drawBitmap(Math_SaturateInt(x + column->width - 16), (hh - ah) / 2, arrow, 0x282828, list->descending ? 2 : 0);
      break;
    }
    x += column->width;
  }
}

void PaintIcons(LISTWINDOW* list, int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  d->fillRect(1, 1, w - 2, h - 2, list->iconBackground);
  if (list->rowCount == 0) return;
  const IconGrid g = Grid(list);
  const int32_t S = list->iconSize, G = list->iconSpacing, T = list->lineHeight;
  const int32_t size = Caption_FontSize(list);
  const uint32_t colour = Window_GetColor(list);
  const uint32_t flags = (list->style & LIST_STYLE_ICON_WRAP) ? 4 : 10;
  // Lines that reach into the window.
  const int64_t sy = list->scrollY, sx = list->scrollX;
  int64_t firstLine = (sy - list->iconMargin - g.rowHeight - 2 * T) / g.lineStep - g.firstLine;
  if (firstLine < 0) firstLine = 0;
  int64_t firstIndex = firstLine * g.perLine;
  auto draw = [&](LISTROW* row, int64_t index) {
    int64_t cx, cy;
    IconPosition(list, g, index, &cx, &cy);
    const int32_t x = Math_SaturateInt(cx - sx), y = Math_SaturateInt(cy - sy);
    LISTCELL* cell = row->firstCell;
    if (!cell) return;
    if (Bitmap* icon = LargeIcon(cell)) {
      const int32_t iw = Control_BitmapWidth(icon), ih = Control_BitmapHeight(icon);
      d->drawBitmap(x + (S - iw) / 2, y + (S - ih) / 2, icon, 0, 0);
    }
    const bool selected = row == list->selected;
    const int32_t lw = S + G / 3 + (selected ? 20 : 0);
    const int32_t lh = selected ? 2 * T : T;
    const int32_t lx = x + (S - lw) / 2, ly = y + S + 4;
    if (selected && cell->text[0]) {
      LabelView& label = Label(cell);
      LabelView_SetText(label, cell->text);
      LabelView_SetFontSize(label, size);
      LabelView_SetPackedAlignment(label, 0x70);
      LabelView_SetLayoutFlags(label, flags);
      const IntSize m = LabelView_MeasureInBox(label, lw, lh);
      const int32_t bw = m.width + 6, bh = m.height + 4;
      const int32_t bx = lx + (lw - m.width) / 2 - 3;
      d->fillRect(bx, ly - 2, bw, bh, 0x505050);
      d->fillRect(bx + 1, ly - 1, bw - 2, bh - 2, 0x282828);
    }
    DrawLabel(cell, lx, ly, lw, lh, 0x70, size, colour, flags);
  };
  LISTROW* row = ListInternal_RowAt(list, Math_SaturateInt(firstIndex));
  int64_t index = firstIndex;
  for (; row; row = row->next, ++index) {
    int64_t cx, cy;
    IconPosition(list, g, index, &cx, &cy);
    if (cy - sy >= h) break;
    ListInternal_RowRect(list, row, int32_t(index));
    if (row != list->selected) draw(row, index);
  }
  if (list->selected && list->selected->placed) draw(list->selected, ListInternal_IndexOf(list->selected));
}

}  // namespace

int32_t ListInternal_TextWidth(LISTWINDOW* list, const char* text) {
  if (!text || !*text) return 0;
  return FontMetrics_MeasureText(list->metrics, text).width;
}

int32_t ListInternal_ColumnFitWidth(LISTWINDOW* list, const char* text, int32_t index) {
  return ListInternal_TextWidth(list, text) + 7 + (index == list->sortColumn ? 20 : 0);
}

void ListInternal_UpdateMetrics(LISTWINDOW* list) {
  list->metrics = FontMetrics_Create(Caption_FontSize(list));
  list->metrics.setBoundsSize(9999, 9999);
  list->lineHeight = FontMetrics_LineHeight(list->metrics);
  list->rowHeight = list->lineHeight + 2;
  ListInternal_Layout(list);
  Window_Redraw(list);
}

void ListInternal_Layout(LISTWINDOW* list) {
  const uint32_t view = View(list);
  if (view == LIST_VIEW_REPORT) {
    int64_t width = 0;
    if (list->header) {
      for (LISTCELL* c = list->header->firstCell; c; c = c->next) width += c->width;
    }
    Window_SetContentSize(list, Math_SaturateInt(width), Math_SaturateInt(RowTop(list, list->rowCount)));
  } else if (view == LIST_VIEW_ICON) {
    int64_t height = 0;
    if (list->rowCount > 0) {
      const IconGrid g = Grid(list);
      int64_t x, y;
      IconPosition(list, g, list->rowCount - 1, &x, &y);
      height = y + g.rowHeight;
    }
    Window_SetContentSize(list, 0, Math_SaturateInt(height));
  }
}

void ListInternal_RowRect(LISTWINDOW* list, LISTROW* row, int32_t index) {
  if (View(list) == LIST_VIEW_ICON) {
    const IconGrid g = Grid(list);
    int64_t x, y;
    IconPosition(list, g, index, &x, &y);
    row->x = Math_SaturateInt(x);
    row->y = Math_SaturateInt(y);
    row->width = list->iconSize;
    row->height = g.rowHeight;
  } else {
    row->x = 0;
    row->y = Math_SaturateInt(RowTop(list, index));
    row->width = Window_GetVisibleWidth(list);
    row->height = Step(list);
  }
}

void ListInternal_ScrollIntoView(LISTWINDOW* list, LISTROW* row) {
  if (!row || !row->placed) return;
  const uint32_t view = View(list);
  if (view != LIST_VIEW_REPORT && view != LIST_VIEW_ICON) return;
  ListInternal_RowRect(list, row, ListInternal_IndexOf(row));
  int64_t top = row->y, H, E;
  if (view == LIST_VIEW_ICON) {
    H = list->iconSpacing;
    E = row->height + list->iconSpacing;
  } else {
    H = HeaderHeight(list);
    E = Step(list);
  }
  const int64_t t = top - list->scrollY;
  const int64_t vh = Window_GetVisibleHeight(list);
  int64_t y;
  if (t < H) {
    y = top - H;
  } else if (t + E > vh) {
    y = top + E - vh;
  } else {
    return;
  }
  Window_SetScrollY(list, Math_SaturateInt(y < 0 ? 0 : y));
}

LISTROW* ListInternal_RowAtPoint(LISTWINDOW* list, int32_t x, int32_t y) {
  const uint32_t view = View(list);
  if (view == LIST_VIEW_REPORT) {
    const int64_t offset = int64_t(y) - HeaderHeight(list);
    if (offset < 0) return nullptr;
    const int64_t index = offset / Step(list);
    return index < list->rowCount ? ListInternal_RowAt(list, int32_t(index)) : nullptr;
  }
  if (view != LIST_VIEW_ICON || list->rowCount == 0) return nullptr;
  const IconGrid g = Grid(list);
  const int64_t line = (int64_t(y) - list->iconMargin) / g.lineStep - g.firstLine;
  const int64_t col = (int64_t(x) - list->iconMargin) / g.column;
  if (int64_t(y) < list->iconMargin || int64_t(x) < list->iconMargin || line < 0 || col >= g.perLine) {
    return nullptr;
  }
  const int64_t index = line * g.perLine + col;
  if (index >= list->rowCount) return nullptr;
  int64_t rx, ry;
  IconPosition(list, g, index, &rx, &ry);
  if (x < rx || x >= rx + list->iconSize || y < ry || y >= ry + g.rowHeight) return nullptr;
  return ListInternal_RowAt(list, int32_t(index));
}

void ListInternal_Paint(WINDOW* window, int32_t w, int32_t h) {
  LISTWINDOW* list = static_cast<LISTWINDOW*>(window);
  if (!list->header) return;
  const uint32_t view = View(list);
  if (view == LIST_VIEW_REPORT) {
    PaintReport(list, w, h);
  } else if (view == LIST_VIEW_ICON) {
    PaintIcons(list, w, h);
  }
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, 1, kLine);
  d->fillRect(0, h - 1, w, 1, kLine);
  d->fillRect(0, 0, 1, h, kLine);
  d->fillRect(w - 1, 0, 1, h, kLine);
  ScrollBar_Paint(window, w, h);
}
