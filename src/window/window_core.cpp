// Window records, the class registry, the built-in classes BKG and HINT,
// starting and shutting down the window system, creating windows by class
// or by attaching a CUSTOMWINDOW, and destroying them.
#include <new>
#include <utility>
#include <vector>

#include "platform/lists.h"
#include "platform/permanent.h"
#include "window/window_draw_internal.h"
#include "window/window_testing.h"

// ---------------------------------------------------------------------------
// Global state and seams.

WindowSystemState& WindowSystem() {
  static WindowSystemState* state = new WindowSystemState();  // lives for the whole run
  return *state;
}

void Window_SetResourceHooks(const WindowResourceHooks* hooks) {
  WindowSystem().resourceHooks = hooks ? *hooks : WindowResourceHooks();
}

const WindowResourceHooks& Window_ResourceHooks() { return WindowSystem().resourceHooks; }

Resource* Window_AcquireFont(int32_t size, int32_t style) {
  return Window_ResourceHooks().getFont ? Window_ResourceHooks().getFont(size, style) : nullptr;
}

void Window_AddFontRef(Resource* font) {
  if (font && Window_ResourceHooks().addFontRef) Window_ResourceHooks().addFontRef(font);
}

void Window_ReleaseFont(Resource* font) {
  if (font && Window_ResourceHooks().releaseFont) Window_ResourceHooks().releaseFont(font);
}

int32_t Window_FontSize(Resource* font) {
  return font && Window_ResourceHooks().fontSize ? Window_ResourceHooks().fontSize(font) : 0;
}

// ---------------------------------------------------------------------------
// Records.

void* Window_AllocRecord(std::size_t size) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  void* block = Mem_Alloc(int32_t(size), WINDOW_TAG);
  if (block) Mem_Fill(block, 0, int32_t(size));
  return block;
}

void Window_FreeRecord(void* record) { Mem_Free(record, WINDOW_TAG); }

void* WINDOW::operator new(std::size_t size) noexcept { return Window_AllocRecord(size); }

void WINDOW::operator delete(void* block) noexcept { Window_FreeRecord(block); }

WINDOW::WINDOW()
    : createProc(Window_DefaultCreateProc),
      destroyProc(Window_DefaultDestroyProc),
      messageProc(Window_DefaultMessageProc),
      paintProc(Window_DefaultPaint),
      serial(WindowSystem().nextSerial++) {}

WINDOW::~WINDOW() {
  releaseMembers();
  serial = 0;
}

uint64_t Window_GetSerial(const WINDOW* window) { return Window_IsValid(window) ? window->serial : 0; }

bool Window_IsAlive(const WINDOW* window, uint64_t serial) {
  return serial != 0 && Window_IsValid(window) && window->serial == serial;
}

void WINDOW::releaseMembers() {
  hint.clear();
  text.clear();
  while (PointerRecord* p = pointers.first) {
    p->unlink();
    Pointer_Free(p);
  }
  while (PROPERTY* p = properties.first) delete p;
  properties.removeAll();
  element<WINDOW, WINDOW>::unlink();
  detachAll();
}

WINDOW* Window_DefaultCreateProc(WINDOW* parent) {
  (void)parent;
  return new WINDOW();
}

void Window_DefaultDestroyProc(WINDOW* window) {
  if (Window_IsValid(window)) delete window;
}

intptr_t Window_DefaultMessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                                  intptr_t c) {
  (void)window;
  (void)a;
  (void)b;
  (void)c;
  return message == MSG_CREATE ? 1 : 0;
}

void Window_DefaultPaint(WINDOW* window, int32_t width, int32_t height) {
  Window_FillBackground(window, 0, 0, width, height, 0);
}

// ---------------------------------------------------------------------------
// Class registry and the built-in classes.

namespace {

WINDOW& ClassRoot() {
  static PERMANENT<WINDOW> root;
  return *root;
}

intptr_t BKG_MessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_DefaultMessageProc(window, message, a, b, c);
}

void BKG_Paint(WINDOW* window, int32_t width, int32_t height) {
  Window_FillBackground(window, 0, 0, width, height, 0x515151);
}

struct BuiltInClass : public WINDOW {
  BuiltInClass(const char* name, WindowCreateProc create, WindowMessageProc message,
               WindowPaintProc paint) {
    text.set(name);
    createProc = create;
    messageProc = message;
    paintProc = paint;
  }
};

BuiltInClass& BkgClass() {
  static PERMANENT<BuiltInClass> record("BKG", Window_DefaultCreateProc, BKG_MessageProc, BKG_Paint);
  return *record;
}


// The parent a new window goes under: the given one, or the desktop root
// when none is given; null (with the last error set) when it is not a live
// window.
WINDOW* ResolveParent(WINDOW* parent) {
  if (!parent) parent = WindowSystem().desktop;
  if (!Window_IsValid(parent)) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }
  return parent;
}

}  // namespace

WINDOW* Window_GetClassRoot() { return &ClassRoot(); }

WINDOW* Window_GetDesktop() { return WindowSystem().desktop; }

int32_t Window_RegisterClass(WINDOW* classRecord, uint32_t tag) {
  if (!classRecord) return 0;
  classRecord->flags = tag;
  ClassRoot().prepend(classRecord);
  return 1;
}

WINDOW* Window_FindClass(const char* name) {
  cstring<16> wanted(name);  // only the first 15 characters take part
  for (WINDOW* c = ClassRoot().first; c; c = c->next) {
    if (String_CompareNoCase(c->text.c_str(), wanted.c_str()) == 0) return c;
  }
  Error_Set("Unknown Window Type");
  return nullptr;
}

namespace {

// The classes whose top-level windows are not normal ones, by record.
std::vector<std::pair<const WINDOW*, int32_t>>& ClassKinds() {
  static std::vector<std::pair<const WINDOW*, int32_t>> kinds;
  return kinds;
}

}  // namespace

int32_t Window_SetClassKind(const char* name, int32_t kind) {
  WINDOW* record = Window_FindClass(name);
  if (!record) return 0;
  if (kind < WINDOW_KIND_NORMAL || kind > WINDOW_KIND_TOOLTIP) kind = WINDOW_KIND_NORMAL;
  for (auto& entry : ClassKinds()) {
    if (entry.first == record) {
      entry.second = kind;
      return 1;
    }
  }
  ClassKinds().emplace_back(record, kind);
  return 1;
}

int32_t Window_GetClassKind(const WINDOW* classRecord) {
  if (!classRecord) return WINDOW_KIND_NORMAL;
  for (const auto& entry : ClassKinds()) {
    if (entry.first == classRecord) return entry.second;
  }
  return WINDOW_KIND_NORMAL;
}

WindowMessageProc Window_EffectiveProc(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  if (window->messageProc) return window->messageProc;
  return window->windowClass ? window->windowClass->messageProc : nullptr;
}

// ---------------------------------------------------------------------------
// Start and shutdown.

constexpr int32_t POINTER_POOL_SIZE = 64;

static void ReturnPointersToPool(POINTERLIST& from) {
  while (PointerRecord* p = from.first) {
    Pointer_Destroy(p);
    if (from.first == p) p->unlink();  // a record that is not live any more
  }
}

// Destroys the first child until none is left; children whose destruction
// is already under way further up the stack are stepped over (they leave
// the list when their own destruction ends).
static void DestroyChildrenOf(WINDOW* window) {
  WINDOW* c = window->first;
  while (c && Window_IsValid(window)) {
    if (c->flags & WF_DESTROYED) {
      c = c->next;
      continue;
    }
    Window_Destroy(c);
    c = window->first;
  }
}

void Window_ShutdownSystem() {
  WindowSystemState& s = WindowSystem();
  if (s.desktop) {
    ReturnPointersToPool(s.desktop->pointers);
    DestroyChildrenOf(s.desktop);
    // Pointers of the destroyed windows moved to the root meanwhile.
    ReturnPointersToPool(s.desktop->pointers);
    WINDOW* desktop = s.desktop;
    s.desktop = nullptr;
    delete desktop;
  }
  ReturnPointersToPool(s.noWindowPointers);
  while (PointerRecord* p = s.pointerPool.first) {
    p->unlink();
    Pointer_Free(p);
  }
  s.mouse = nullptr;
  s.mouseButtons = 0;
  s.focus = s.previousFocus = s.hover = s.keyTarget = nullptr;
  s.modal = nullptr;
  s.modalResult = 0;
  s.marked = nullptr;
  s.hintWindow = s.hintOwner = nullptr;
  Resource* font = s.hintFont;
  s.hintFont = nullptr;
  Window_ReleaseFont(font);
  font = s.defaultFont;
  s.defaultFont = nullptr;
  Window_ReleaseFont(font);
  s.redrawRequest = 0;
  s.partialRedraw = 1;
  s.perfOverlay = 0;
  s.cachingWindow = nullptr;
  Perf_Reset();
  s.hintsEnabled = 0;
  s.hintPending = 0;
  s.hintEverClosed = 0;
  for (uint32_t& word : s.keyState) word = 0;
}

int32_t Window_InitSystem() {
  WindowSystemState& s = WindowSystem();
  if (s.desktop) Window_ShutdownSystem();

  Resource* previous = s.defaultFont;
  s.defaultFont = Window_AcquireFont(11, 0);
  Window_ReleaseFont(previous);

  s.desktop = new WINDOW();
  if (!s.desktop) return Error_Set("Out of Memory");

  s.focus = s.previousFocus = s.hover = s.keyTarget = nullptr;
  s.modal = nullptr;
  s.redrawRequest = 0;

  for (int32_t i = 0; i < POINTER_POOL_SIZE; ++i) {
    PointerRecord* p = Pointer_Alloc(sizeof(PointerRecord));
    if (!p) break;
    s.pointerPool.append(p);
  }

  s.mouse = Pointer_Create(0, 0, 0, 0);
  if (!s.mouse) return 0;

  Window_UpdateDesktopBounds();

  previous = s.hintFont;
  s.hintFont = Window_AcquireFont(10, 1);
  Window_ReleaseFont(previous);

  Window_RegisterClass(&BkgClass(), 0);
  Window_RegisterClass(Window_HintClass(), 0);
  Window_SetClassKind("HINT", WINDOW_KIND_TOOLTIP);
  return 1;
}

// ---------------------------------------------------------------------------
// Creation.

// Steps shared by both creation roads once MSG_CREATE accepted the window:
// the final rectangle, the native window's visibility, the callback and the
// first redraw marks.
static WINDOW* FinishCreation(WINDOW* window, WINDOW* parent, bool checkDestroyed,
                              const WindowCreatedCallback& onCreated) {
  Rect r;
  WindowLayout_ClampSize(&r, &window->layout, window->rect.x, window->rect.y, window->rect.width,
                         window->rect.height);
  if (Window_ApplyRect(window, &r) < 0 || !Window_IsValid(window)) return nullptr;
  Window_UpdateOrigins(window);
  if (checkDestroyed && (window->flags & WF_DESTROYED)) return nullptr;
  if (window->nativeWindow) OsWindow_Show(window->nativeWindow, (window->flags & WF_VISIBLE) ? 1 : 0);
  if (onCreated) {
    onCreated(window);
    if (!Window_IsValid(window) || (window->flags & WF_DESTROYED)) return nullptr;
  }
  // Inside a load the window and its parent are invalidated once, when it
  // ends.
  if (!WindowRedraw_DeferCreated(window, parent)) {
    Window_Invalidate(window, 1);
    if (Window_IsValid(parent)) Window_Invalidate(parent, 1);
  }
  return window;
}

// Links the record under its parent and gives it font, layout, rectangle,
// origins and client area.
static void PlaceNewWindow(WINDOW* window, WINDOW* parent, const WindowLayout& layout) {
  parent->append(window);
  window->font = WindowSystem().defaultFont;
  Window_AddFontRef(window->font);
  window->layout = layout;
  Window_LayoutRect(&window->rect, &window->layout, &parent->clientRect);
  Window_UpdateOrigins(window);
  window->clientRect = Rect{0, 0, window->rect.width, window->rect.height};
  window->clientLayout.x = window->clientLayout.y = 0;
  window->clientLayout.width = window->clientLayout.height = 0;
  window->clientLayout.flags = LAYOUT_STRETCH;
}

static bool MakeNativeWindow(WINDOW* window, WINDOW* parent) {
  if (parent != WindowSystem().desktop) return true;
  static_assert(WINDOW_KIND_POPUP == OS_WINDOW_POPUP && WINDOW_KIND_TOOLTIP == OS_WINDOW_TOOLTIP,
                "window kinds are native kinds");
  window->nativeWindow = OsWindow_Create(window->text.c_str(), window->rect.x, window->rect.y,
                                         window->rect.width, window->rect.height, window,
                                         Window_GetClassKind(window->windowClass));
  return window->nativeWindow != nullptr;
}

WINDOW* Window_CreateByClass(const char* className, const string& text, WindowLayout layout,
                             WINDOW* parent, uint32_t id, const WindowCreatedCallback& onCreated) {
  parent = ResolveParent(parent);
  if (!parent) return nullptr;
  WINDOW* windowClass = Window_FindClass(className);
  if (className && !windowClass) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }

  WINDOW* window = nullptr;
  if (windowClass) {
    window = windowClass->createProc ? windowClass->createProc(parent) : nullptr;
    if (window && !Window_IsValid(window)) return nullptr;  // not a window record
    if (window) {
      // The class's procedures serve the window unless its factory installed
      // procedures of its own.
      if (window->messageProc == Window_DefaultMessageProc) window->messageProc = nullptr;
      if (window->paintProc == Window_DefaultPaint) window->paintProc = nullptr;
    }
  } else {
    window = new WINDOW();
    if (window) window->paintProc = Window_DefaultPaint;
  }
  if (!window) return nullptr;

  window->windowClass = windowClass;
  window->flags = WF_VISIBLE;
  window->text.setString(text);
  PlaceNewWindow(window, parent, layout);

  if (!MakeNativeWindow(window, parent)) {
    Window_Destroy(window);
    return nullptr;
  }
  window->id = id;

  if (windowClass) {
    WindowCreateParams params;
    params.text.setString(text);
    params.layout = layout;
    params.parent = parent;
    params.id = id;
    params.onCreated = &onCreated;
    intptr_t answer = Window_SendMessage(window, MSG_CREATE, reinterpret_cast<intptr_t>(&params), 0, 0);
    if (answer <= 0) {
      if (Window_IsValid(window)) Window_Destroy(window);
      return nullptr;
    }
    if (!Window_IsValid(window)) return nullptr;
  }
  return FinishCreation(window, parent, true, onCreated);
}

WINDOW* Window_Create(const char* className, const char* text, WindowLayout layout,
                      WINDOW* parent, uint32_t id, const WindowCreatedCallback& onCreated) {
  cstring<256> copy(text ? text : "");
  return Window_CreateByClass(className, copy, layout, parent, id, onCreated);
}

WINDOW* Window_Attach(CUSTOMWINDOW* window, const char* text, WindowLayout layout, WINDOW* parent,
                      uint32_t id, const WindowCreatedCallback& onCreated) {
  if (!Window_IsValid(window)) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }
  parent = ResolveParent(parent);
  if (!parent) return nullptr;
  // A record attached under itself or under one of its own children would
  // make the tree a cycle.
  if (Window_IsDescendant(window, parent)) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }

  window->windowClass = nullptr;
  window->messageProc = CUSTOMWINDOW_MessageProc;
  window->paintProc = CUSTOMWINDOW_PaintProc;
  window->flags = WF_VISIBLE | WF_TRANSPARENT;
  window->text.set(text ? text : "");
  window->id = id;
  PlaceNewWindow(window, parent, layout);
  window->clientLayout.maxWidth = INT_MAX;
  window->clientLayout.maxHeight = INT_MAX;
  window->clientLayout.marginLeft = window->clientLayout.marginTop = 0;
  window->clientLayout.marginRight = window->clientLayout.marginBottom = 0;

  if (!MakeNativeWindow(window, parent)) {
    Window_Destroy(window);
    return nullptr;
  }

  intptr_t a = reinterpret_cast<intptr_t>(static_cast<string*>(&window->text));
  if (window->messageProc == CUSTOMWINDOW_MessageProc) {
    if (window->onMessage(MSG_CREATE, a, 0, 0) == 0 && Window_IsValid(window)) window->onCreate();
  } else {
    Window_CallClassProc(window, MSG_CREATE, a, 0, 0);
  }
  if (!Window_IsValid(window)) return nullptr;
  return FinishCreation(window, parent, false, onCreated);
}

// ---------------------------------------------------------------------------
// Destruction.

// Releases the window's timer, font, cache bitmap and native window. Each
// field is cleared before its resource is released, so a handler that runs
// later in the same destruction (or a second call) never releases it again.
static void ReleaseResources(WINDOW* window) {
  Window_KillTimer(window);
  if (Resource* font = window->font) {
    window->font = nullptr;
    Window_ReleaseFont(font);
  }
  Window_DropCache(window);
  if (OSWINDOW* native = window->nativeWindow) {
    window->nativeWindow = nullptr;
    OsWindow_Destroy(native);
  }
}

// Moves the pointers of a dying window to its parent (or to the list of
// pointers over no window).
static void MovePointersAway(WINDOW* window) {
  WindowSystemState& s = WindowSystem();
  WINDOW* parent = window->owner;
  if (parent && !Window_IsValid(parent)) parent = nullptr;
  while (PointerRecord* p = window->pointers.last) {
    if (p->flags & PF_CAPTURED) {
      p->flags &= ~PF_CAPTURED;
      if (p == s.mouse) OsWindow_SetCapture(nullptr);
    }
    if (parent) {
      parent->pointers.prepend(p);
    } else {
      s.noWindowPointers.prepend(p);
    }
    p->window = parent;
    Pointer_UpdateLocal(p);
    p->userData = 0;
    p->shape = 0;
  }
}

static void ClearReferences(WINDOW* window) {
  WindowSystemState& s = WindowSystem();
  if (s.keyTarget == window) s.keyTarget = nullptr;
  if (s.hover == window) s.hover = nullptr;
  if (s.previousFocus == window) s.previousFocus = nullptr;
  if (s.focus == window) s.focus = nullptr;
  if (s.modal == window) s.modal = nullptr;
  if (s.marked == window) s.marked = nullptr;
  if (s.hintWindow == window) s.hintWindow = nullptr;
  if (s.hintOwner == window) {
    s.hintOwner = nullptr;
    if (WINDOW* hint = s.hintWindow) {
      s.hintWindow = nullptr;
      Window_Destroy(hint);
    }
  }
}

intptr_t Window_Destroy(WINDOW* window) {
  if (!Window_IsValid(window) || (window->flags & WF_DESTROYED)) return 0;
  // Marked first: a native-layer callback or handler reached from the
  // releases below sees the window as dying and cannot start over.
  window->flags |= WF_DESTROYED;
  // A subtree of windows leaves its scopes and symbol lists in one batch.
  KeyedBatch batch;
  ReleaseResources(window);

  // The children go with the window: its area is marked once here, and a
  // child whose parent is dying leaves the parent's marks alone (below), so
  // a window with many children does not mark itself once per child.
  if (window->first) Window_Invalidate(window, 1);
  DestroyChildrenOf(window);

  intptr_t result = Window_SendMessage(window, MSG_DESTROY, 0, 0, 0);
  if (!Window_IsValid(window)) return result;

  // Anything a handler attached while the window was dying goes too.
  ReleaseResources(window);
  MovePointersAway(window);
  ClearReferences(window);

  WINDOW* parent = window->owner;
  WINDOW* windowClass = window->windowClass;
  // The area the window leaves (taken while it is still in the tree): only
  // what lay under it changes.
  const bool shown = (window->flags & WF_VISIBLE) != 0;
  Rect area;
  Window_RectToDesktop(&area, window, window->originX, window->originY, window->rect.width, window->rect.height);
  if (windowClass && windowClass->destroyProc) {
    windowClass->destroyProc(window);
  } else {
    window->element<WINDOW, WINDOW>::unlink();
    WindowDestroyProc destroy = window->destroyProc ? window->destroyProc : Window_DefaultDestroyProc;
    destroy(window);
  }
  // A destroy procedure that kept the record leaves it out of the tree at least.
  if (Window_IsValid(window)) window->element<WINDOW, WINDOW>::unlink();

  if (Window_IsValid(parent) && !(parent->flags & WF_DESTROYED)) {
    WINDOW* desktop = WindowSystem().desktop;
    if (parent == desktop) {
      if (desktop->first) Window_Invalidate(desktop->first, 1);
    } else if (shown) {
      WindowRedraw_AddChangedArea(parent, &area);
      WindowRedraw_Mark(parent, 1);
    }
  }
  return result;
}

int32_t Window_DestroyChildren(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  KeyedBatch batch;
  DestroyChildrenOf(window);
  return 1;
}
