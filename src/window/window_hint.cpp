// The hint popup: showing and closing it, its placement under the owner,
// the hover hint and its timer, and the built-in class HINT that draws it.
#include <climits>
#include <new>

#include "platform/host/clock.h"
#include "platform/permanent.h"
#include "platform/saturate.h"
#include "window/window_draw_internal.h"
#include "window/window_testing.h"

// ---------------------------------------------------------------------------
// Class HINT: a window with the hint text, the copy handed to its label and
// the label that draws it.

namespace {

struct HINTWINDOW : public WINDOW {
  cstring<4096> hintText;
  cstring<4096> labelText;
  void* label = nullptr;  // label view of the resource hooks, or null

  ~HINTWINDOW() override {
    if (void* view = label) {
      label = nullptr;
      const WindowResourceHooks& hooks = Window_ResourceHooks();
      if (hooks.labelDestroy) hooks.labelDestroy(view);
    }
  }
};

WINDOW* HINT_CreateProc(WINDOW* parent) {
  (void)parent;
  return new HINTWINDOW();
}

// The hint's own record, or null for a window of another make (a window
// whose procedure was replaced by HINT's must not be read as one).
HINTWINDOW* AsHint(WINDOW* window) {
  if (!Window_IsValid(window) || !window->windowClass) return nullptr;
  if (window->windowClass->createProc != HINT_CreateProc) return nullptr;
  return static_cast<HINTWINDOW*>(window);
}

void HandTextToLabel(HINTWINDOW* hint, const string& text) {
  hint->hintText.setString(text);
  hint->labelText.setString(text);
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (!hint->label && hooks.labelCreate) hint->label = hooks.labelCreate();
  if (hint->label && hooks.labelSetText) hooks.labelSetText(hint->label, hint->labelText.c_str());
}

void SetLabelFontSize(HINTWINDOW* hint) {
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (hint->label && hooks.labelSetFontSize) {
    hooks.labelSetFontSize(hint->label, Window_FontSize(hint->font));
  }
}

// The application bits (WF_APPLICATION) the hint popup carries.
constexpr uint32_t kHintApplicationFlags = 0xD0;

intptr_t HINT_MessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  (void)b;
  (void)c;
  HINTWINDOW* hint = AsHint(window);
  switch (message) {
    case MSG_CREATE:
      // a is the creation record, which begins with the window text.
      Window_SetNoFocus(window);
      Window_SetFlags(window, kHintApplicationFlags);
      if (hint) {
        static const cstring<4> empty;
        HandTextToLabel(hint, a ? *reinterpret_cast<const string*>(a) : empty);
        SetLabelFontSize(hint);
      }
      return 1;
    case MSG_SETTEXT:
      // The window system passes the new text as a string object.
      if (hint && a) HandTextToLabel(hint, *reinterpret_cast<const string*>(a));
      return 0;
    case MSG_GETTEXT:
      if (!hint) return 0;
      if (a) reinterpret_cast<string*>(a)->setString(hint->hintText);
      return reinterpret_cast<intptr_t>(static_cast<string*>(&hint->hintText));
    case MSG_SETFONT:
      if (hint) SetLabelFontSize(hint);
      return 1;
    case MSG_MOUSE_HIT:
      return -1;
    default:
      return 0;
  }
}

// Background, a one-pixel black frame and the text centred in it.
void HINT_Paint(WINDOW* window, int32_t width, int32_t height) {
  HINTWINDOW* hint = AsHint(window);
  if (!hint) return;
  Window_FillBackground(window, 0, 0, width, height, 0x807A5F);
  WindowGfx_FillRect(0, 0, width, 1, 0);
  WindowGfx_FillRect(0, 0, 1, height, 0);
  WindowGfx_FillRect(width - 1, 0, 1, height, 0);
  WindowGfx_FillRect(0, height - 1, width, 1, 0);
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (!hint->label) return;
  if (hooks.labelSetBox) hooks.labelSetBox(hint->label, 0, 0, width - 2, height - 2);
  SetLabelFontSize(hint);
  if (hooks.labelSetAlignment) hooks.labelSetAlignment(hint->label, hint->flags & WF_APPLICATION);
  if (hooks.labelDraw) hooks.labelDraw(hint->label, 1, 1);
}

struct HintClassRecord : public WINDOW {
  HintClassRecord() {
    text.set("HINT");
    createProc = HINT_CreateProc;
    messageProc = HINT_MessageProc;
    paintProc = HINT_Paint;
  }
};

}  // namespace

WINDOW* Window_HintClass() {
  static PERMANENT<HintClassRecord> record;
  return &*record;
}

// ---------------------------------------------------------------------------
// Showing and closing.

WINDOW* Window_GetHintWindow() { return WindowSystem().hintWindow; }

WINDOW* Window_GetHintOwner() { return WindowSystem().hintOwner; }

void Window_ShowHint(WINDOW* owner, const char* text) {
  WindowSystemState& s = WindowSystem();
  s.hintOwner = owner;
  if (s.hintWindow) {
    WINDOW* hint = s.hintWindow;
    s.hintWindow = nullptr;  // cleared first: destruction never closes it twice
    s.hintClosedTime = Clock_Milliseconds();
    s.hintEverClosed = 1;
    Window_Destroy(hint);
  }
  if (!Window_IsValid(owner) || !text || !*text) return;
  WINDOW* top = owner;
  while (top->owner && top->owner != s.desktop) top = top->owner;
  int32_t textW = 0, textH = 0;
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (hooks.measureText) hooks.measureText(s.defaultFont, text, &textW, &textH);
  textW += 4;
  textH += 4;
  WindowRect r;
  Window_RectToDesktop(&r, owner, owner->originX, owner->originY, owner->rect.width,
                       owner->rect.height);
  int64_t left = r.x, topEdge = r.y;
  if (top->scale > 0.0f) {
    left = Window_Round((float(r.x) - top->translateX) / top->scale);
    topEdge = Window_Round((float(r.y) - top->translateY) / top->scale);
  }
  // 64-bit arithmetic: positions and sizes far out must not wrap.
  left -= top->originX;
  topEdge -= top->originY;
  int64_t x64 = left + ((int64_t(owner->rect.width) - textW) >> 1) + top->scrollX -
                top->clientRect.x;
  if (x64 < 0) {
    x64 = 0;
  } else if (x64 + textW > top->clientRect.width) {
    x64 = int64_t(top->clientRect.width) - textW;
  }
  int64_t y64 = topEdge + top->scrollY - top->clientRect.y;
  y64 = (y64 + owner->rect.height + textH > top->clientRect.height) ? y64 - textH
                                                                     : y64 + owner->rect.height;
  int32_t x = Math_SaturateInt(x64), y = Math_SaturateInt(y64);
  WINDOW* hint = Window_Create("HINT", text, WindowLayout_Of(x, y, textW, textH, 0),
                               top == s.desktop ? nullptr : top, 0, WindowCreatedCallback());
  if (!hint) return;
  s.hintWindow = hint;
  s.hintOwner = owner;
  Resource* font = Window_AcquireFont(10, 0);
  Window_SetFont(hint, font);
  Window_ReleaseFont(font);
  Window_SetFlags(hint, 0xF0);
}

void Window_EnableHints(int32_t on) {
  WindowSystemState& s = WindowSystem();
  if (on) {
    s.hintsEnabled = 1;
    return;
  }
  s.hintsEnabled = 0;
  s.hintPending = 0;
  if (s.hintWindow) Window_ShowHint(nullptr, nullptr);
}

int32_t Window_GetHintsEnabled() { return WindowSystem().hintsEnabled; }

int32_t Window_IsHintPending() { return WindowSystem().hintPending; }

uint32_t Window_GetHintWaitStart() { return WindowSystem().hintWaitStart; }

void Window_ShowHoverHint() {
  WINDOW* hover = WindowSystem().hover;
  if (!Window_IsValid(hover)) return;
  intptr_t answer = Window_SendMessage(hover, MSG_GETHINT, 0, 0, 0);
  if (!Window_IsValid(hover)) return;
  cstring<256> text;
  if (answer) {
    text.setString(*reinterpret_cast<const string*>(answer));
  } else {
    text.setString(hover->hint);
  }
  if (text.c_str()[0] == 0) return;
  Window_ShowHint(hover, text.c_str());
}

void Window_CancelHint() {
  WindowSystemState& s = WindowSystem();
  s.hintPending = 0;
  if (s.hintWindow) Window_ShowHint(nullptr, nullptr);
}

void Window_StartHintTimer() {
  WindowSystemState& s = WindowSystem();
  uint32_t now = Clock_Milliseconds();
  if (s.hintEverClosed && uint32_t(now - s.hintClosedTime) < 800u) {
    // The user is moving from one hinted control to the next: no new wait.
    s.hintPending = 0;
    Window_ShowHoverHint();
    return;
  }
  s.hintWaitStart = now;
  s.hintPending = 1;
}
