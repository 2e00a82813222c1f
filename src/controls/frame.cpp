#include "controls/frame.h"

#include <algorithm>
#include <deque>

#include "controls/caption.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

enum {
  kCloseOn, kClose, kReduceOn, kReduce, kEnlargeOn, kEnlarge, kResize, kTitleCorner, kTitleCornerOff,
  kTopCorner, kTopBorder, kBottomCorner, kImageCount
};
const char* const kNames[kImageCount] = {
    "api/frame_icon_close_on", "api/frame_icon_close",    "api/frame_icon_reduce_on",
    "api/frame_icon_reduce",   "api/frame_icon_enlarge_on", "api/frame_icon_enlarge",
    "api/frame_resize",        "api/frame_titlecorner",   "api/frame_titlecorner_off",
    "api/frame_topcorner",     "api/frame_topborder",     "api/frame_bottomcorner",
};
Resource* g_images[kImageCount];

Bitmap* Image(int n) { return Control_ImageBitmap(g_images[n]); }
int32_t ImageW(int n) { return Control_BitmapWidth(Image(n)); }
int32_t ImageH(int n) { return Control_BitmapHeight(Image(n)); }

constexpr int32_t kSnap = 8;
constexpr int32_t kKeep = 40;

void ApplyClientLayout(FRAMEWINDOW* f) {
  const int32_t m = (f->style & (FRAME_STYLE_BORDER | FRAME_STYLE_TOPCORNER | FRAME_STYLE_TOPBORDER)) ? 1 : 0;
  const int32_t top = (f->style & FRAME_STYLE_TITLE) ? Frame_GetTitleHeight(f) : m;
  Window_SetClientLayout(f, m, top, m, m, 0x33);
}

// The parent's client rectangle in the parent's coordinates, or the
// desktop rectangle for a top-level frame.
Rect Area(WINDOW* window) {
  Rect r;
  WINDOW* parent = Window_GetParent(window);
  if (parent) {
    Window_GetClientRect(parent, &r);
  } else {
    Window_GetDesktopRect(&r);
  }
  return r;
}

bool InGrip(FRAMEWINDOW* f, int32_t b, int32_t c) {
  return b >= f->rect.width - ImageW(kResize) - 1 && c >= f->rect.height - ImageH(kResize) - 1;
}

int32_t HoverPart(FRAMEWINDOW* f, int32_t b, int32_t c) {
  if (!(f->style & FRAME_STYLE_ICONS) || c < 0 || c >= Frame_GetTitleHeight(f)) return 0;
  const int32_t e = ImageW(kClose);
  const bool resizable = (f->style & FRAME_STYLE_RESIZABLE) != 0;
  if (6 < b && b < e + 6) return 1;
  if (resizable && e + 12 < b && b < 2 * e + 12) return 2;
  if (resizable && 2 * e + 18 < b && b < 3 * e + 18) return 3;
  if (b > 3 * e + 24) return 4;
  return 0;
}

bool HasCapturedPointer(WINDOW* window) {
  for (PointerRecord* p = Window_GetFirstPointer(window); p; p = Pointer_GetNext(p)) {
    if ((Pointer_GetFlags(p) & PF_CAPTURED) && Pointer_GetWindow(p) == window) return true;
  }
  return false;
}

// Releases the frame's captures and puts a move or resize back to the
// press.
void CancelMove(FRAMEWINDOW* f) {
  WINDOW* window = f;
  const uint32_t state = f->style & FRAME_STATE_BITS;
  const uint64_t serial = Window_GetSerial(window);
  Window_ReleaseCaptures(window);
  if (!Window_IsAlive(window, serial)) return;
  f->style &= ~FRAME_STATE_BITS;
  if (state & FRAME_MOVING) Window_Move(window, f->startA, f->startB, 0);
  if (state & FRAME_RESIZING) Window_Resize(window, f->startA, f->startB, 0);
}

// Whether the pointer is over a window inside a framed window of the
// frame's own (a dialog drawn inside it, with a title bar of its own): a
// press there belongs to the dialog, and what the dialog leaves must not
// move or resize the window behind it.
bool OverInnerFrame(FRAMEWINDOW* f, PointerRecord* pointer) {
  for (WINDOW* w = Pointer_GetWindow(pointer); w && w != f; w = Window_GetParent(w)) {
    FRAMEWINDOW* inner = Control_As<FRAMEWINDOW>(w, FRAME_TAG);
    if (inner && (inner->style & FRAME_STYLE_TITLE)) return true;
  }
  return false;
}

// Breadth-first search for a descendant with the id.
WINDOW* FindDescendant(WINDOW* root, uint32_t id) {
  std::deque<WINDOW*> queue;
  for (WINDOW* c = root->first; c; c = c->next) queue.push_back(c);
  while (!queue.empty()) {
    WINDOW* w = queue.front();
    queue.pop_front();
    if (w->id == id) return w;
    for (WINDOW* c = w->first; c; c = c->next) queue.push_back(c);
  }
  return nullptr;
}

intptr_t Push(FRAMEWINDOW* f, uint32_t id) {
  WINDOW* child = FindDescendant(f, id);
  if (!child) return 0;
  if (Window_IsVisible(child) && Window_IsEnabled(child)) Window_SendMessage(f, MSG_BUTTON_PUSHED, id, 0, 0);
  return 1;
}

void DragMove(FRAMEWINDOW* f, int32_t b, int32_t c) {
  const Rect area = Area(f);
  int32_t top = area.y;
  Rect monitor;
  Window_GetMonitorRect(&monitor, f);
  if (!Window_GetParent(f) && monitor.width > 0) top = std::min(top, monitor.y);
  const int64_t bottom = int64_t(top) + area.height;
  const int32_t w = f->rect.width, h = f->rect.height;
  int64_t x = int64_t(f->rect.x) + (b - f->pressX);
  int64_t y = int64_t(f->rect.y) + (c - f->pressY);
  const int64_t left = area.x, right = int64_t(area.x) + area.width;
  if (x > left - kSnap && x < left + kSnap) {
    x = left;
  } else if (x + w > right - kSnap && x + w < right + kSnap) {
    x = right - w;
  }
  int64_t high = right - kKeep;
  if (high < 0) high = 0;
  x = std::max<int64_t>(x, left - w + kKeep);
  x = std::min<int64_t>(x, high);
  if (y < top) {
    y = top;
  } else if (y + h > bottom - kSnap && y + h < bottom + kSnap) {
    y = bottom - h;
  } else {
    int64_t low = bottom - kKeep;
    if (low < 0) low = 0;
    y = std::min<int64_t>(y, low);
  }
  Window_Move(f, int32_t(x), int32_t(y), 0);
}

void DragResize(FRAMEWINDOW* f, int32_t b, int32_t c) {
  const Rect area = Area(f);
  int64_t w = int64_t(f->startA) + (b - f->pressX);
  int64_t h = int64_t(f->startB) + (c - f->pressY);
  const int64_t right = int64_t(area.x) + area.width, bottom = int64_t(area.y) + area.height;
  const int64_t edgeX = f->rect.x + w, edgeY = f->rect.y + h;
  if (edgeX > right - kSnap && edgeX < right + kSnap) {
    w = right - f->rect.x;
  } else if (edgeX > right + f->rect.width - kKeep) {
    w = right + f->rect.width - kKeep - f->rect.x;
  }
  if (edgeY > bottom - kSnap && edgeY < bottom + kSnap) {
    h = bottom - f->rect.y;
  } else if (edgeY > bottom + f->rect.height - kKeep) {
    h = bottom + f->rect.height - kKeep - f->rect.y;
  }
  w = std::clamp<int64_t>(w, 0, INT32_MAX);
  h = std::clamp<int64_t>(h, 0, INT32_MAX);
  Window_Resize(f, int32_t(w), int32_t(h), 0);
}

void Capture(FRAMEWINDOW* f, PointerRecord* pointer, uint32_t bit) {
  Pointer_Capture(pointer, f);
  f->style |= bit;
}

void FramePaint(WINDOW* window, int32_t w, int32_t h);

// The part of the frame that shows its text: the title strip when the
// frame paints itself and has one; nothing otherwise (a frame without a
// title leaves its text to the desktop's title bar, if any).
void TextArea(FRAMEWINDOW* f, Rect* area) {
  *area = Rect{0, 0, 0, 0};
  if ((f->style & FRAME_STYLE_INVISIBLE) || !(f->style & FRAME_STYLE_TITLE)) return;
  *area = Rect{0, 0, f->rect.width, Frame_GetTitleHeight(f)};
}

intptr_t FrameMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
  if (!Window_IsValid(window)) return 0;
  FRAMEWINDOW* f = static_cast<FRAMEWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  const int32_t x = int32_t(b), y = int32_t(c);
  switch (message) {
    case MSG_CREATE: {
      f->style = 0x85;
      f->background = 0x515151;
      Resource* font = Window_AcquireFont(12, 1);
      if (font) {
        Window_SetFont(window, font);
        Window_ReleaseFont(font);
      }
      ApplyClientLayout(f);
      const Rect area = Area(f);
      f->restore = {area.x + area.width / 6, area.y + area.height / 6, 2 * area.width / 3, 2 * area.height / 3};
      Window_SetContainer(window, 1);
      Window_SetColor(window, 0x808080);
      Window_SetNoFocus(window);
      Window_SetFlags(window, 0xF0);
      return 1;
    }
    case MSG_GET_TEXT_AREA: {
      // Told only while the frame's own painter draws it.
      const WindowPaintProc paint = Window_GetPaintProc(window);
      if (!a || (paint && paint != FramePaint)) return 0;
      TextArea(f, reinterpret_cast<Rect*>(a));
      return 1;
    }
    case MSG_SETFOCUS:
      if (a) Window_BringToFront(window);
      return 0;
    case MSG_HIGHLIGHT:
      if (a == 0 && f->hovered) {
        f->hovered = 0;
        Window_Redraw(window);
      }
      return 0;
    case MSG_MOUSEMOVE: {
      if (!Pointer_IsLive(pointer)) return 0;
      if (!(Pointer_GetFlags(pointer) & PF_CAPTURED)) {
        if (f->style & (FRAME_MOVING | FRAME_RESIZING)) return 0;
        const int32_t part = HoverPart(f, x, y);
        Pointer_SetShape(pointer, (f->style & FRAME_STYLE_RESIZABLE) && InGrip(f, x, y) ? 5 : 0);
        if (part != f->hovered) {
          const bool icons = (part >= 1 && part <= 3) || (f->hovered >= 1 && f->hovered <= 3);
          f->hovered = part;
          if (icons) Window_Redraw(window);
        }
        return 1;
      }
      if (f->style & FRAME_MOVING) {
        DragMove(f, x, y);
        return 1;
      }
      if (f->style & FRAME_RESIZING) {
        DragResize(f, x, y);
        return 1;
      }
      return 0;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      if (!Pointer_IsLive(pointer) || OverInnerFrame(f, pointer)) return 0;
      const bool resizable = (f->style & FRAME_STYLE_RESIZABLE) != 0;
      f->bottomStrip = 0;
      if (!Window_GetParent(window) && resizable && x < f->rect.width - ImageW(kResize) - 1 &&
          y >= f->rect.height - ImageH(kResize) - 1 && y < f->rect.height) {
        f->bottomStrip = 1;
      } else if (resizable && InGrip(f, x, y)) {
        Capture(f, pointer, FRAME_RESIZING);
        f->pressX = x;
        f->pressY = y;
        f->startA = f->rect.width;
        f->startB = f->rect.height;
        return 1;
      }
      if (f->hovered == 1) {
        Capture(f, pointer, FRAME_CLOSE_HELD);
        return 1;
      }
      if (f->hovered == 3) {
        Capture(f, pointer, FRAME_ENLARGE_HELD);
        return 1;
      }
      if (f->hovered == 2) {
        Capture(f, pointer, FRAME_REDUCE_HELD);
        return 1;
      }
      if (message == MSG_LBUTTONDBLCLK && (f->hovered == 4 || f->bottomStrip)) {
        Capture(f, pointer, FRAME_ENLARGE_HELD);
        return 1;
      }
      if (((f->style & FRAME_STYLE_MOVE_BY_TITLE) && y < Frame_GetTitleHeight(f)) ||
          (f->style & FRAME_STYLE_MOVE_ANYWHERE)) {
        Capture(f, pointer, FRAME_MOVING);
        f->pressX = x;
        f->pressY = y;
        f->startA = f->rect.x;
        f->startB = f->rect.y;
        return 1;
      }
      return 0;
    }
    case MSG_LBUTTONUP: {
      if (!Pointer_IsLive(pointer) || !(Pointer_GetFlags(pointer) & PF_CAPTURED)) return 0;
      Pointer_ReleaseCapture(pointer);
      const uint32_t state = f->style & FRAME_STATE_BITS;
      if (!state) return 1;
      f->style &= ~FRAME_STATE_BITS;
      const bool onStrip = f->bottomStrip && !Window_GetParent(window) &&
                           (f->style & FRAME_STYLE_RESIZABLE) && (Pointer_GetFlags(pointer) & PF_INSIDE);
      if ((state & FRAME_CLOSE_HELD) && f->hovered == 1) {
        Window_SendMessage(window, MSG_CLOSE, 0, 0, 0);
      } else if ((state & FRAME_ENLARGE_HELD) && (f->hovered == 3 || f->hovered == 4 || onStrip)) {
        Frame_ToggleMaximise(window);
      } else if ((state & FRAME_REDUCE_HELD) && f->hovered == 2) {
        Window_Minimize(window);
      }
      return 1;
    }
    case MSG_KEYDOWN: {
      if (!(f->style & FRAME_STYLE_KEYBOARD)) return 0;
      if (a == KEY_TAB) {
        WINDOW* next = Key_IsDown(KEY_SHIFT) ? Window_FocusPrevious(window) : Window_FocusNext(window);
        return next ? 1 : 0;
      }
      if (a == KEY_ESCAPE) {
        if (HasCapturedPointer(window)) {
          CancelMove(f);
          return 1;
        }
        return Push(f, 2);
      }
      if (a == KEY_RETURN) {
        if ((f->style & (FRAME_MOVING | FRAME_RESIZING)) && HasCapturedPointer(window)) return 0;
        return Push(f, 1);
      }
      return 0;
    }
    case MSG_XML_READ:
      return Control_ReadStyle(f, a, 16);
    case MSG_XML_WRITE:
      return Control_WriteStyle(f, a, 16);
    default:
      return 0;
  }
}

void FramePaint(WINDOW* window, int32_t w, int32_t h) {
  FRAMEWINDOW* f = static_cast<FRAMEWINDOW*>(window);
  if (f->style & FRAME_STYLE_INVISIBLE) return;
  RenderDriver* d = Render_Driver();
  const int32_t titleH = (f->style & FRAME_STYLE_TITLE) ? Frame_GetTitleHeight(window) : 0;
  if (f->style & FRAME_STYLE_TITLE) {
    WINDOW* modal = Window_GetModal();
    const bool off = modal && !Window_IsDescendant(modal, window);
    if (off) Window_NoteModalLook(window);
    Control_DrawNineSlice(0, 0, w, titleH, Image(off ? kTitleCornerOff : kTitleCorner), 0, false);
    if (f->style & FRAME_STYLE_ICONS) {
      const int32_t iy = std::max(0, (titleH - ImageH(kClose)) / 2);
      d->drawBitmap(6, iy, Image(f->hovered == 1 ? kCloseOn : kClose), 0, 0);
      if (f->style & FRAME_STYLE_RESIZABLE) {
        const int32_t rx = ImageW(kClose) + 12;
        d->drawBitmap(rx, iy, Image(f->hovered == 2 ? kReduceOn : kReduce), 0, 0);
        d->drawBitmap(rx + ImageW(kReduce) + 6, iy, Image(f->hovered == 3 ? kEnlargeOn : kEnlarge), 0, 0);
      }
    }
    Caption_Draw(f->title, window->text.c_str(), 0, 0, w, titleH, Window_GetFlags(window) & 0xF0,
                 Caption_FontSize(window), Window_GetColor(window), true, false);
  }
  const int32_t bodyH = h - titleH;
  if (f->style & FRAME_STYLE_TOPCORNER) {
    Control_DrawNineSlice(0, titleH, w, bodyH, Image(kTopCorner), 0, false);
  } else if (f->style & FRAME_STYLE_TOPBORDER) {
    const int32_t cornerH = ImageH(kBottomCorner);
    Control_DrawNineSlice(0, titleH, w, bodyH - cornerH, Image(kTopBorder), 0, false);
    Control_DrawNineSlice(0, h - cornerH, w, cornerH, Image(kBottomCorner), 0, false);
  } else {
    Window_FillBackground(window, 0, titleH, w, bodyH, (f->style & FRAME_STYLE_BLACK_BODY) ? 0 : f->background);
  }
  if (f->style & FRAME_STYLE_RESIZABLE) {
    d->drawBitmap(w - ImageW(kResize) - 1, h - ImageH(kResize) - 1, Image(kResize), 0, 0);
  }
  if (f->style & FRAME_STYLE_BORDER) {
    const uint32_t line = 0x242C2C;
    if (!titleH) d->fillRect(0, 0, w, 1, line);
    d->fillRect(0, titleH, 1, bodyH, line);
    d->fillRect(w - 1, titleH, 1, bodyH, line);
    d->fillRect(1, h - 1, w - 2, 1, line);
  }
}

struct FramePrototype : public FRAMEWINDOW {
  FramePrototype() {
    Control_InitPrototype(this, "FRAME", Control_CreateRecord<FRAMEWINDOW>, FrameMessage, FramePaint);
  }
};
PERMANENT<FramePrototype> g_framePrototype;

}  // namespace

int32_t Frame_Register() {
  for (int n = 0; n < kImageCount; ++n) {
    if (!Control_LoadImage(&g_images[n], kNames[n])) return Control_MissingImage("FRAME", kNames[n]);
  }
  return Window_RegisterClass(&*g_framePrototype, FRAME_TAG);
}

int32_t Frame_GetTitleHeight(WINDOW* window) {
  if (!Window_IsValid(window)) return 8;
  const int32_t size = Window_FontSize(Window_GetFont(window));
  if (size <= 0) return 8;
  FontMetrics metrics = FontMetrics_Create(size);
  return FontMetrics_LineHeight(metrics) + 8;
}

int32_t Frame_SetBackgroundColour(WINDOW* window, uint32_t colour) {
  FRAMEWINDOW* f = Control_As<FRAMEWINDOW>(window, FRAME_TAG);
  if (!f) return 0;
  f->background = colour;
  Window_Redraw(window);
  return 1;
}

int32_t Frame_SetStyle(WINDOW* window, uint32_t style) {
  FRAMEWINDOW* f = Control_As<FRAMEWINDOW>(window, FRAME_TAG);
  if (!f) return 0;
  f->style = (f->style & CONTROL_STATE_MASK) | (style & 0xFFFFFFu);
  ApplyClientLayout(f);
  // A frame the user may resize by its grip may be resized by the desktop
  // too (a top-level frame's window manager edges and keys).
  Window_AllowDesktopResize(window, (f->style & FRAME_STYLE_RESIZABLE) ? 1 : 0);
  Window_Redraw(window);
  return 1;
}

int32_t Frame_CancelMove(WINDOW* window) {
  FRAMEWINDOW* f = Control_As<FRAMEWINDOW>(window, FRAME_TAG);
  if (!f || !(f->style & (FRAME_MOVING | FRAME_RESIZING)) || !HasCapturedPointer(window)) return 0;
  CancelMove(f);
  return 1;
}

int32_t Frame_ToggleMaximise(WINDOW* window) {
  FRAMEWINDOW* f = Control_As<FRAMEWINDOW>(window, FRAME_TAG);
  if (!f) return 0;
  Rect area;
  if (Window_GetParent(window)) {
    area = Area(window);
  } else {
    Window_GetWorkArea(&area, window);
    if (area.width <= 0 || area.height <= 0) Window_GetDesktopRect(&area);
  }
  const Rect r = f->rect;
  const bool maximised = !(r.x > area.x + 10 || r.y > area.y + 10 || r.width < area.width - 20 ||
                           r.height < area.height - 20);
  const uint64_t serial = Window_GetSerial(window);
  if (!maximised) {
    f->restore = r;
    Window_Move(window, area.x, area.y, 0);
    if (Window_IsAlive(window, serial)) Window_Resize(window, area.width, area.height, 0);
  } else {
    const Rect back = f->restore;
    Window_Move(window, back.x, back.y, 0);
    if (Window_IsAlive(window, serial)) Window_Resize(window, back.width, back.height, 0);
  }
  return 1;
}
