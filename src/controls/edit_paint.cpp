// "EDIT": the character grid of a multi-line EDIT, hit tests, scrolling to
// the caret and painting.
#include <array>
#include <memory>
#include <string>

#include "controls/caption.h"
#include "controls/edit_internal.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"

using namespace svPomelBridge;

namespace {

// Where a multi-line EDIT's text starts in its content.
constexpr int32_t kOriginX = 6;
constexpr int32_t kOriginY = 4;
constexpr int32_t kTabCells = 4;

int32_t NextTabCell(int32_t cells) { return (cells / kTabCells + 1) * kTabCells; }

int32_t Clip(int32_t position, int32_t length) {
  if (position < 0) return 0;
  return position > length ? length : position;
}

// Widest line in cells and the number of lines.
void GridExtent(const EDITWINDOW* e, int32_t* widest, int32_t* lines) {
  const char* t = e->content.c_str();
  int32_t cells = 0, most = 0, count = 1;
  for (int32_t i = 0; i < e->content.length; ++i) {
    if (t[i] == '\n') {
      ++count;
      cells = 0;
      continue;
    }
    cells = t[i] == '\t' ? NextTabCell(cells) : cells + 1;
    if (cells > most) most = cells;
  }
  *widest = most;
  *lines = count;
}

// The content size of a multi-line EDIT follows its text.
void UpdateContentSize(EDITWINDOW* e, const BitmapFont* font) {
  int32_t cell, line, widest, lines;
  Edit_GridMetrics(font, &cell, &line);
  GridExtent(e, &widest, &lines);
  const int64_t width = int64_t(widest) * cell + 2 * kOriginX;
  const int64_t height = int64_t(lines) * line + 2 * kOriginY;
  const int32_t w = width > INT32_MAX ? INT32_MAX : int32_t(width);
  const int32_t h = height > INT32_MAX ? INT32_MAX : int32_t(height);
  if (w != e->contentWidth || h != e->contentHeight) Window_SetContentSize(e, w, h);
}

// Labels for the characters of one paint, each laid out once.
class GlyphLabels {
 public:
  GlyphLabels(int32_t size, uint32_t colour) : size_(size), colour_(colour) {}
  void draw(uint8_t code, int32_t x, int32_t y) {
    if (code <= 32) return;
    std::unique_ptr<LabelView>& label = labels_[code];
    if (!label) {
      label = std::make_unique<LabelView>();
      const char text[2] = {char(code), 0};
      LabelView_SetText(*label, text);
      LabelView_SetFontSize(*label, size_);
      LabelView_SetBounds(*label, 0, 0, 32767, 32767);
      LabelView_SetPackedAlignment(*label, 0x50);
      LabelView_SetLayoutFlags(*label, 0);
      LabelView_SetPackedColor(*label, colour_);
    }
    LabelView_Draw(*label, x, y);
  }

 private:
  int32_t size_;
  uint32_t colour_;
  std::array<std::unique_ptr<LabelView>, 256> labels_;
};

void DrawPart(LabelView& label, WINDOW* window, const char* text, int32_t n, int32_t x, int32_t y,
              uint32_t colour) {
  if (n <= 0) return;
  std::string part(text, size_t(n));
  LabelView_SetText(label, part.c_str());
  LabelView_SetFontSize(label, Caption_FontSize(window));
  LabelView_SetBounds(label, 0, 0, 32767, 32767);
  LabelView_SetPackedAlignment(label, 0x50);
  LabelView_SetLayoutFlags(label, 0);
  LabelView_SetPackedColor(label, colour);
  LabelView_Draw(label, x, y);
}

int32_t Measure(const BitmapFont* font, const char* text, int32_t n, int32_t* height) {
  RenderRect r;
  r.width = r.height = 0;
  if (n > 0) BitmapFont_MeasureText(font, &r, text, n, 0);
  if (height && r.height > *height) *height = r.height;
  return n > 0 ? r.width : 0;
}

void PaintMultiline(EDITWINDOW* e, const BitmapFont* font, int32_t w, int32_t h, bool focused,
                    uint32_t colour) {
  RenderDriver* d = Render_Driver();
  DrawContext* dc = Render_Context();
  int32_t cell, line;
  Edit_GridMetrics(font, &cell, &line);
  int32_t sx, sy;
  Window_GetScrollPos(e, &sx, &sy);
  dc->clipToRect(1, 1, w - 2, h - 2);
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  const int32_t s = e->caret < e->anchor ? e->caret : e->anchor;
  const int32_t end = e->caret < e->anchor ? e->anchor : e->caret;
  const int32_t ox = kOriginX - sx, oy = kOriginY - sy;
  GlyphLabels glyphs(Caption_FontSize(e), colour);
  int32_t lineStart = 0;
  for (int32_t row = 0; lineStart <= n; ++row) {
    const int32_t lineEnd = EditText_LineEnd(t, n, lineStart);
    const int64_t top = int64_t(oy) + int64_t(row) * line;
    if (top >= h) break;
    if (top + line > 0) {
      const int32_t y = int32_t(top);
      if (focused && s < end && s <= lineEnd && end > lineStart) {
        int32_t x0 = 0, x1 = 0, ignored;
        Edit_GridPosition(e, font, s > lineStart ? s : lineStart, &x0, &ignored);
        Edit_GridPosition(e, font, end < lineEnd ? end : lineEnd, &x1, &ignored);
        d->fillRect(ox + x0, y, x1 - x0 > 1 ? x1 - x0 : 1, line, e->selectionColour);
      }
      int32_t cells = 0;
      for (int32_t i = lineStart; i < lineEnd; ++i) {
        const uint8_t code = uint8_t(t[i]);
        if (code == '\t') {
          cells = NextTabCell(cells);
          continue;
        }
        const int64_t x = int64_t(ox) + int64_t(cells) * cell;
        if (x >= w) break;
        if (x + cell > 0) glyphs.draw(code, int32_t(x), y);
        ++cells;
      }
    }
    if (lineEnd >= n) break;
    lineStart = lineEnd + 1;
  }
  e->box[0] = kOriginX;
  e->box[1] = kOriginY;
  if (focused && (e->style & EDIT_CARET_SHOWN)) {
    int32_t x, row;
    const int32_t caret = Clip(e->caret, n);
    Edit_GridPosition(e, font, caret, &x, &row);
    int32_t width = 2;
    if (e->style & EDIT_OVERWRITE) {
      width = cell;
      if (caret < n && t[caret] == '\t') {
        width = (NextTabCell(x / cell) - x / cell) * cell;
      }
    }
    d->invertRect(ox + x, oy + row * line, width, line);
  }
  dc->restoreClip();
  UpdateContentSize(e, font);
  ScrollBar_Paint(e, w, h);
}

void PaintSingleLine(EDITWINDOW* e, const BitmapFont* font, int32_t w, int32_t h, bool focused,
                     uint32_t colour) {
  RenderDriver* d = Render_Driver();
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  const int32_t s = e->caret < e->anchor ? Clip(e->caret, n) : Clip(e->anchor, n);
  const int32_t end = e->caret < e->anchor ? Clip(e->anchor, n) : Clip(e->caret, n);
  int32_t H = BitmapFont_LineHeight(font);
  const int32_t before = Measure(font, t, s, &H);
  const int32_t inside = Measure(font, t + s, end - s, &H);
  const int32_t after = Measure(font, t + end, n - end, &H);
  const int32_t T = before + inside + after;
  const uint32_t flags = Window_GetFlags(e);
  int32_t y;
  if ((flags & 0xC0) == 0x40) {
    y = 4;
  } else if ((flags & 0xC0) == 0x80) {
    y = h - H - 4;
  } else {
    y = (h - H) / 2;
  }
  int32_t x;
  if (T > w) {
    x = e->box[0];
  } else if ((flags & 0x30) == 0x30) {
    x = (w - T) / 2;
  } else if ((flags & 0x30) == 0x20) {
    x = w - T - 6;
  } else {
    x = 6;
  }
  const bool caretAtEnd = e->caret > e->anchor;
  int32_t caretX = x + before + (caretAtEnd ? inside : 0);
  if (caretX < 6) {
    x += 6 - caretX;
    caretX = 6;
  } else if (caretX >= w - 4) {
    x -= caretX - (w - 4);
    caretX = w - 4;
  }
  e->box[0] = x;
  e->box[1] = y;
  e->box[2] = T;
  e->box[3] = H;
  DrawContext* dc = Render_Context();
  dc->clipToRect(1, 1, w - 2, h - 2);
  if (focused) {
    DrawPart(e->label, e, t, s, x, y, colour);
    if (inside > 0) d->fillRect(x + before, y, inside, H, e->selectionColour);
    DrawPart(e->label, e, t + s, end - s, x + before, y, 0x808080);
    DrawPart(e->label, e, t + end, n - end, x + before + inside, y, colour);
    if (e->style & EDIT_CARET_SHOWN) {
      int32_t width = 2;
      if (e->style & EDIT_OVERWRITE) {
        const int32_t caret = Clip(e->caret, n);
        width = BitmapFont_CharWidth(font, caret < n ? uint8_t(t[caret]) : ' ');
        if (width < 1) width = 1;
      }
      d->invertRect(caretX, y, width, H);
    }
  } else {
    DrawPart(e->label, e, t, n, x, y, colour);
  }
  dc->restoreClip();
}

}  // namespace

const BitmapFont* Edit_Font(WINDOW* window) { return Caption_WindowFont(window); }

void Edit_GridMetrics(const BitmapFont* font, int32_t* cell, int32_t* line) {
  *cell = BitmapFont_CharWidth(font, ' ') + 1;
  *line = BitmapFont_LineHeight(font);
  if (*line < 1) *line = 1;
}

void Edit_GridPosition(const EDITWINDOW* e, const BitmapFont* font, int32_t position, int32_t* x,
                       int32_t* line) {
  int32_t cell, height;
  Edit_GridMetrics(font, &cell, &height);
  const char* t = e->content.c_str();
  position = Clip(position, e->content.length);
  int32_t cells = 0, row = 0;
  for (int32_t i = 0; i < position; ++i) {
    if (t[i] == '\n') {
      ++row;
      cells = 0;
    } else {
      cells = t[i] == '\t' ? NextTabCell(cells) : cells + 1;
    }
  }
  *x = cells * cell;
  *line = row;
}

int32_t Edit_GridIndexAtPoint(WINDOW* window, int32_t x, int32_t y) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  int32_t cell, line;
  Edit_GridMetrics(Edit_Font(window), &cell, &line);
  if (y <= 0 || (x <= 0 && y < line)) return 0;
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  int32_t i = 0;
  for (int32_t row = y / line; row > 0; --row) {
    i = EditText_LineEnd(t, n, i);
    if (i >= n) return n;
    ++i;
  }
  int32_t cells = 0;
  for (; i < n && t[i] != '\n'; ++i) {
    const int32_t next = t[i] == '\t' ? NextTabCell(cells) : cells + 1;
    const int32_t x0 = cells * cell, x1 = next * cell;
    if (x < x1) {
      if (t[i] == '\t') return x >= x1 - 2 * cell ? i + 1 : i;
      return (x - x0) * 2 >= cell ? i + 1 : i;
    }
    cells = next;
  }
  return i;
}

int32_t Edit_IndexAtPoint(WINDOW* window, int32_t x, int32_t y) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  int32_t sx, sy;
  Window_GetScrollPos(window, &sx, &sy);
  if (e->style & EDIT_STYLE_MULTILINE) {
    return Edit_GridIndexAtPoint(window, x + sx - kOriginX, y + sy - kOriginY);
  }
  const BitmapFont* font = Edit_Font(window);
  if (!font) return 0;
  // A press anywhere in the box's height hits the first line.
  int32_t ty = y + sy - e->box[1];
  if (ty < 1) ty = 1;
  return Clip(BitmapFont_IndexAtPoint(x + sx - e->box[0], ty, font, e->content.c_str(), e->content.length), e->content.length);
}

void Edit_ScrollToCaret(WINDOW* window) {
  EDITWINDOW* e = Edit_From(window);
  if (!e || !(e->style & EDIT_STYLE_MULTILINE)) return;
  const BitmapFont* font = Edit_Font(window);
  int32_t cell, line;
  Edit_GridMetrics(font, &cell, &line);
  UpdateContentSize(e, font);
  int32_t x, row;
  Edit_GridPosition(e, font, e->caret, &x, &row);
  const int32_t y = row * line;
  int32_t sx, sy;
  Window_GetScrollPos(window, &sx, &sy);
  const int32_t w = Window_GetVisibleWidth(window), h = Window_GetVisibleHeight(window);
  int32_t nx = sx, ny = sy;
  if (x < sx) {
    nx = x + kOriginX;
  } else if (x > sx + w - 12) {
    nx = x - w + 12;
  }
  if (y < sy) {
    ny = y + kOriginY;
  } else if (y > sy + h - line - 8) {
    ny = line + y - h + 8;
  }
  if (nx != sx || ny != sy) Window_ScrollTo(window, nx, ny);
}

void Edit_Paint(WINDOW* window, int32_t w, int32_t h) {
  EDITWINDOW* e = static_cast<EDITWINDOW*>(window);
  const bool focused = Window_GetFocus() == window;
  const bool enabled = Window_IsEnabled(window) != 0;
  Control_DrawNineSlice(1, 1, w - 2, h - 2, Edit_CornerBitmap(), focused || enabled ? e->frameTint : 0x727272,
                        true);
  const BitmapFont* font = Edit_Font(window);
  if (!font) return;
  const uint32_t colour = enabled ? Window_GetColor(window) : 0x282828;
  if (e->style & EDIT_STYLE_MULTILINE) {
    PaintMultiline(e, font, w, h, focused, colour);
  } else {
    PaintSingleLine(e, font, w, h, focused, colour);
  }
}
