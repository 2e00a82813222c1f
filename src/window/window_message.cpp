// Message delivery, window procedures and subclassing, the CUSTOMWINDOW
// procedures, message names, and the diagnostic message log and tree dump.
#include <cstdio>
#include <ctime>

#include "window/window_internal.h"

// ---------------------------------------------------------------------------
// Delivery and procedures.

intptr_t Window_SendMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  WindowMessageProc proc = Window_EffectiveProc(window);
  return proc ? proc(window, message, a, b, c) : 0;
}

intptr_t Window_CallClassProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                             intptr_t c) {
  if (!Window_IsValid(window) || !window->windowClass || !window->windowClass->messageProc) {
    return 0;
  }
  return window->windowClass->messageProc(window, message, a, b, c);
}

void Window_CallClassPaint(WINDOW* window, int32_t width, int32_t height) {
  if (!Window_IsValid(window) || !window->windowClass || !window->windowClass->paintProc) return;
  window->windowClass->paintProc(window, width, height);
}

intptr_t Window_SetProc(WINDOW* window, WindowMessageProc proc, int32_t initialise) {
  if (!Window_IsValid(window)) return 0;
  window->messageProc = proc;
  if (!initialise) return 1;
  return Window_SendMessage(window, MSG_INIT, 0, 0, 0);
}

intptr_t Window_SetProcs(WINDOW* window, WindowMessageProc proc, WindowPaintProc paint,
                        int32_t initialise) {
  if (!Window_IsValid(window)) return 0;
  window->messageProc = proc;
  if (window->paintProc != paint) {
    window->paintProc = paint;
    Window_Invalidate(window, 1);
  }
  if (!initialise) return 1;
  Window_SendMessage(window, MSG_INIT, 0, 0, 0);
  if (!Window_IsValid(window)) return 0;
  return Window_Resize(window, window->rect.width, window->rect.height, 0);
}

void Window_SetPaintProc(WINDOW* window, WindowPaintProc paint) {
  if (!Window_IsValid(window) || window->paintProc == paint) return;
  window->paintProc = paint;
  Window_Invalidate(window, 1);
}

void Window_SetOverlayProc(WINDOW* window, WindowPaintProc overlay) {
  if (!Window_IsValid(window)) return;
  window->overlayProc = overlay;
  Window_Invalidate(window, 1);
}

WindowMessageProc Window_GetProc(WINDOW* window) {
  return Window_IsValid(window) ? window->messageProc : nullptr;
}

WindowPaintProc Window_GetPaintProc(WINDOW* window) {
  return Window_IsValid(window) ? window->paintProc : nullptr;
}

WindowPaintProc Window_GetOverlayProc(WINDOW* window) {
  return Window_IsValid(window) ? window->overlayProc : nullptr;
}

// ---------------------------------------------------------------------------
// CUSTOMWINDOW.

intptr_t CUSTOMWINDOW::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_CREATE || message == MSG_DESTROY || message == MSG_SIZE) return 0;
  WINDOW* parent = owner;
  if (!parent || parent == WindowSystem().desktop) return 0;
  return Window_SendMessage(parent, message, a, b, c);
}

intptr_t CUSTOMWINDOW_MessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                                 intptr_t c) {
  if (!Window_IsValid(window)) return 0;
  CUSTOMWINDOW* custom = static_cast<CUSTOMWINDOW*>(window);
  intptr_t answer = custom->onMessage(message, a, b, c);
  if (answer != 0) return answer;
  if (!Window_IsValid(window)) return 0;
  switch (message) {
    case MSG_CREATE:
      custom->onCreate();
      return 1;
    case MSG_DESTROY:
      custom->onDestroy();
      return 1;
    case MSG_SIZE:
      if (a) custom->onSize(reinterpret_cast<const Rect*>(a));
      return 1;
    default:
      return 0;
  }
}

void CUSTOMWINDOW_PaintProc(WINDOW* window, int32_t width, int32_t height) {
  if (!Window_IsValid(window)) return;
  static_cast<CUSTOMWINDOW*>(window)->onPaint(width, height);
}

// ---------------------------------------------------------------------------
// Message names.

namespace {

struct MessageName {
  uint32_t number;
  const char* name;
};

#define NAME(m) {m, #m}
const MessageName kNames[] = {
    NAME(MSG_CREATE),          NAME(MSG_DESTROY),         NAME(MSG_MOVE),
    NAME(MSG_SIZE),            NAME(MSG_SETTEXT),         NAME(MSG_GETTEXT),
    NAME(MSG_SETFOCUS),        NAME(MSG_HIGHLIGHT),       NAME(MSG_CARET),
    NAME(MSG_TIMER),           NAME(MSG_SETFONT),         NAME(MSG_SIZEAUTO),
    NAME(MSG_CLOSE),           NAME(MSG_COMMAND),         NAME(MSG_SHOW),
    NAME(MSG_INIT),            NAME(MSG_GET_INIT),        NAME(MSG_GET_CONFIG),
    NAME(MSG_XML_READ),        NAME(MSG_XML_WRITE),       NAME(MSG_XML_READ_TAG),
    NAME(MSG_XML_WRITE_TAG),   NAME(MSG_MOUSEMOVE),       NAME(MSG_LBUTTONDOWN),
    NAME(MSG_LBUTTONDBLCLK),   NAME(MSG_LBUTTONTRPLCLK),  NAME(MSG_LBUTTONUP),
    NAME(MSG_MBUTTONDOWN),     NAME(MSG_MBUTTONUP),       NAME(MSG_RBUTTONDOWN),
    NAME(MSG_RBUTTONUP),       NAME(MSG_VWHEELDOWN),      NAME(MSG_VWHEELUP),
    NAME(MSG_VWHEELLEFT),      NAME(MSG_VWHEELRIGHT),     NAME(MSG_MOUSEENTER),
    NAME(MSG_MOUSELEAVE),      NAME(MSG_MOUSE_HIT),       NAME(MSG_KEYDOWN),
    NAME(MSG_KEYUP),           NAME(MSG_CHAR),            NAME(MSG_SETHINT),
    NAME(MSG_GETHINT),         NAME(MSG_TEXT_CHANGED),    NAME(MSG_TEXTPOS_CHANGED),
    NAME(MSG_ROW_SELECTED),    NAME(MSG_ROW_DLBCLICKED),  NAME(MSG_COLUMN_SELECTED),
    NAME(MSG_COLUMN_DLBCLICKED), NAME(MSG_ITEM_DELETE),   NAME(MSG_ITEM_SELECTED),
    NAME(MSG_ITEM_OPENED),     NAME(MSG_ITEM_CHECKED),    NAME(MSG_ITEM_MENU),
    NAME(MSG_ITEM_DRAGGED),    NAME(MSG_ITEM_DRAGENTER),  NAME(MSG_ITEM_DRAGLEAVE),
    NAME(MSG_ITEM_DRAGDROP),   NAME(MSG_BUTTON_PUSHED),   NAME(MSG_POS_CHANGED),
    NAME(MSG_CHANGE_BEGIN),    NAME(MSG_CHANGE_END),      NAME(MSG_CHANGE_CANCEL),
    NAME(MSG_HSCROLL_SET),     NAME(MSG_HSCROLL_LEFT),    NAME(MSG_HSCROLL_RIGHT),
    NAME(MSG_VSCROLL_SET),     NAME(MSG_VSCROLL_UP),      NAME(MSG_VSCROLL_DOWN),
    NAME(MSG_CONTENT_MOVED),   NAME(MSG_DOCUMENT_OPEN),   NAME(MSG_DOCUMENT_DROP),
    NAME(MSG_DRAG_ENTER),      NAME(MSG_DRAG_MOVE),       NAME(MSG_DRAG_LEAVE),
    NAME(MSG_DRAG_DROP),
};
#undef NAME

const char* FindName(uint32_t message) {
  for (const MessageName& n : kNames) {
    if (n.number == message) return n.name;
  }
  return nullptr;
}

}  // namespace

const char* Window_MessageName(uint32_t message) {
  if (message == MSG_OSWINDOW_MESSAGE) return "MSG_OSWINDOW_MESSAGE";
  return FindName(message);
}

const char* Window_MessageNameOrUnknown(uint32_t message) {
  if (message == MSG_USER) return "MSG_USER";
  const char* name = FindName(message);
  return name ? name : "Unknown window message";
}

// ---------------------------------------------------------------------------
// Log.

static void WriteHeader(const char* file, int32_t line, const char* function) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const char* base = "";
  if (file) {
    base = file;
    for (const char* p = file; *p; ++p) {
      if (*p == '/' || *p == '\\') base = p + 1;
    }
  }
  char clock[16];
  std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  std::fprintf(stderr, "[WINLOG] %s %s > %s [%d]: ", clock, base, function ? function : "",
               int(line));
}

void WinLog_Message(uint32_t message, const char* file, int32_t line, const char* function) {
  WriteHeader(file, line, function);
  const char* name = Window_MessageName(message);
  if (name) {
    std::fprintf(stderr, "%s\n", name);
  } else {
    std::fprintf(stderr, "message=0x%04X (%d)\n", unsigned(message), int(message));
  }
}

namespace {

constexpr int32_t DUMP_MAX_DEPTH = 256;
constexpr int32_t DUMP_MAX_NODES = 4096;

void Indent(int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) std::fputs("    ", stderr);
}

// Depth-first without recursion, so a corrupt or very deep tree cannot
// exhaust the stack: a window's next sibling is visited after its subtree.
void DumpFrom(WINDOW* root, WINDOW* target) {
  int32_t written = 0;
  WINDOW* node = root;
  int32_t depth = 0;
  while (node) {
    ++written;
    bool descend = false;
    Indent(depth);
    if (written >= DUMP_MAX_NODES + 1) {
      // The output stays bounded: nothing more is written after this line.
      std::fputs("[!] abort: window tree too large\n", stderr);
      return;
    } else if (depth > DUMP_MAX_DEPTH) {
      std::fputs("[!] abort: window tree too deep\n", stderr);
    } else {
      const WINDOW* cls = node->windowClass;
      std::fprintf(stderr,
                   "- wnd=%p parent=%p first=%p next=%p control=%u flags=0x%04X class=\"%s\" "
                   "text=\"%s\" rect=(%d,%d,%d,%d)%s\n",
                   static_cast<void*>(node), static_cast<void*>(node->owner),
                   static_cast<void*>(node->first), static_cast<void*>(node->next),
                   unsigned(node->id), unsigned(node->flags), cls ? cls->text.c_str() : "",
                   node->text.c_str(), int(node->rect.x), int(node->rect.y),
                   int(node->rect.width), int(node->rect.height),
                   node == target ? " >>> TARGET <<<" : "");
      descend = true;
    }
    if (descend && node->first) {
      node = node->first;
      ++depth;
      continue;
    }
    // Next sibling, else climb until an ancestor below the root has one.
    while (node && node != root && !node->next) {
      node = node->owner;
      --depth;
    }
    if (!node || node == root) break;
    node = node->next;
  }
}

}  // namespace

void WinLog_DumpTree(WINDOW* target, const char* file, int32_t line, const char* function) {
  WriteHeader(file, line, function);
  if (!target) {
    std::fputs("Window tree: <null>\n", stderr);
    return;
  }
  WINDOW* root = target;
  int32_t steps = 0;
  while (root->owner) {
    if (++steps > DUMP_MAX_DEPTH) {
      std::fputs("Window tree: abort - parent chain too deep while locating root\n", stderr);
      return;
    }
    root = root->owner;
  }
  int32_t depth = steps < DUMP_MAX_DEPTH ? steps : DUMP_MAX_DEPTH;
  std::fprintf(stderr, "Window tree (root=%p, target=%p, targetDepth=%d)\n",
               static_cast<void*>(root), static_cast<void*>(target), int(depth));
  DumpFrom(root, target);
}
