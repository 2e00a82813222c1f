#include "widgets/canvas.h"

#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"

namespace {

struct CanvasClass {
  int32_t antialias = 0;
};

CanvasClass& Class() {
  static CanvasClass c;
  return c;
}

CANVAS& Prototype() {
  static PERMANENT<CANVAS> prototype;
  return *prototype;
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Local position of a pointer in the canvas.
void LocalPosition(CANVAS* c, PointerRecord* p, int32_t* x, int32_t* y) {
  Rect screen;
  Window_GetScreenRect(c, &screen);
  *x = int32_t(int64_t(Pointer_GetScreenX(p)) - screen.x);
  *y = int32_t(int64_t(Pointer_GetScreenY(p)) - screen.y);
}

// Fires a cursor notification; false when the canvas died meanwhile.
bool FireCursor(CANVAS* c, Notification* n, int32_t cursor, int32_t hit, int32_t x, int32_t y) {
  if (!n) return true;
  uint64_t serial = Window_GetSerial(c);
  Parser_Value values[4];
  for (Parser_Value& v : values) v.init();
  values[0].setInt(cursor);
  values[1].setInt(hit);
  values[2].setInt(x);
  values[3].setInt(y);
  static const int32_t ones[4] = {1, 1, 1, 1};
  n->fire(values, ones, 4);
  return Window_IsAlive(c, serial);
}

// The cursor number of a touch: the slot it took among 64 at touch-down.
int32_t CursorOf(PointerRecord* p) {
  intptr_t v = Pointer_GetUserData(p);
  return v >= 1 && v <= 64 ? int32_t(v - 1) : 0;
}

intptr_t TouchDown(CANVAS* c, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p)) return 0;
  if (message == MSG_MOUSEENTER && (c->capture != 0 || !(Pointer_GetFlags(p) & 1))) return 1;
  if (c->touchMode != 2 && c->activeTouch && Pointer_IsLive(c->activeTouch) &&
      Pointer_GetOwnerTag(c->activeTouch) == WIDGET_CURSOR_TAG)
    return 0;
  int32_t slot = 0;
  while (slot < 64 && (c->touchSlots >> slot) & 1) slot++;
  if (slot >= 64) return 0;
  c->touchSlots |= uint64_t(1) << slot;
  if (c->capture == 1) Pointer_Capture(p, c);
  int32_t x, y;
  LocalPosition(c, p, &x, &y);
  int32_t hit = Canvas_FindHitRegion(c, float(x), float(y));
  if (c->touchMode == 1) c->activeTouch = p;
  Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
  Pointer_SetUserData(p, slot + 1);
  if (!FireCursor(c, c->onCursorDown, slot, hit, x, y)) return 1;
  FireCursor(c, c->onCursorMove, slot, hit, x, y);
  return 1;
}

intptr_t TouchUp(CANVAS* c, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 1;
  if (message == MSG_MOUSELEAVE && c->capture == 1) return 1;
  int32_t x, y;
  LocalPosition(c, p, &x, &y);
  int32_t hit = Canvas_FindHitRegion(c, float(x), float(y));
  int32_t cursor = CursorOf(p);
  if (c->touchMode == 1 && c->activeTouch == p) c->activeTouch = nullptr;
  if (c->capture == 1) Pointer_ReleaseCapture(p);
  Pointer_SetOwnerTag(p, 0);
  Pointer_SetUserData(p, 0);
  c->touchSlots &= ~(uint64_t(1) << cursor);
  FireCursor(c, c->onCursorUp, cursor, hit, x, y);
  return 1;
}

// The canvas's bitmaps are sized by its rectangle, which a file gives: each
// is one block charged to the budget of the canvas's runtime.
Bitmap* NewBitmap(CANVAS* c, int32_t w, int32_t h, int32_t shift) {
  const int64_t bytes = Bitmap_BlockSize(BITMAP_FORMAT_8888, w, h);
  void* block = bytes > 0 ? Runtime_Alloc(Runtime_OfObject(c), std::size_t(bytes), CANVAS_BITMAP_TAG) : nullptr;
  if (!block) return nullptr;
  return Bitmap_Place(block, BITMAP_FORMAT_8888, w, h, shift);
}

void FreeBitmap(Bitmap* b) {
  Bitmap_ReleaseTexture(b);
  Runtime_Free(b, CANVAS_BITMAP_TAG);
}

// Textures the canvas's budget has refused so far (0 outside a running
// runtime): a back end that was refused a texture makes none and says
// nothing more, so a canvas compares the count before and after it asks.
uint64_t TexturesRefused(CANVAS* c) {
  ControllerRuntime* runtime = Runtime_OfObject(c);
  return runtime && runtime->budget.open ? runtime->budget.texturesRefused : 0;
}

Bitmap* MakeTarget(CANVAS* c, int32_t w, int32_t h, int32_t shift, bool multisample, int32_t samples) {
  Bitmap* b = NewBitmap(c, w, h, shift);
  if (!b) return nullptr;
  RenderDriver* d = Render_Driver();
  if (multisample) d->createMultisampleTarget(b, samples);
  else d->createRenderTarget(b);
  return b;
}

}  // namespace

CanvasImageList::~CanvasImageList() {
  while (CanvasImage* i = first) {
    Resources_Release(i->resource);
    i->resource = nullptr;
    delete i;
  }
}

CANVAS::CANVAS() {
  Widget_SetProcs(this, {"Canvas", Widget_New<CANVAS>, Canvas_Message, Canvas_Draw, Canvas_Process,
                         Widget_AtRest<CANVAS>});
  textLabel = svPomelBridge::LabelView_Create();
  for (CanvasState& s : states) s.reset();
}

CANVAS::~CANVAS() {
  Canvas_DestroyTargets(this);
  delete defaultPath;
  defaultPath = nullptr;
  delete rectPath;
  rectPath = nullptr;
  svPomelBridge::LabelView_Release(textLabel);
}

void Canvas_SetAntialias(int32_t on) { Class().antialias = on ? 1 : 0; }
int32_t Canvas_GetAntialias() { return Class().antialias; }

bool Canvas_IsCanvas(WINDOW* window) {
  return window && window != &Prototype() && Window_IsValid(window) && window->windowClass == &Prototype();
}

WINDOW* Canvas_Create(WINDOW* parent) { return Widget_New<CANVAS>(parent); }

void Canvas_Delete(WINDOW* window) { Widget_Delete(window); }

void Canvas_RegisterClass() {
  Canvas_FillGradientPool();
  Canvas_CreatePrograms();
  CANVAS& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "touchSupport", &p.touchSupport, 0, 2, 1, 0);
  OBJECT::addIntAttribute(&p, "redrawMode", &p.redrawMode, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
}

void Canvas_DestroyTargets(CANVAS* c) {
  Bitmap** all[] = {&c->target, &c->gradientBitmap, &c->gradientRamp, &c->shadowTarget, &c->blurA, &c->blurB};
  for (Bitmap** b : all) {
    if (*b) FreeBitmap(*b);
    *b = nullptr;
  }
  for (CanvasGradientCacheEntry& e : c->gradientCache) {
    std::memset(e.box, 0, sizeof e.box);
    std::vector<uint8_t>().swap(e.pixels);
  }
}

bool Canvas_CreateTargets(CANVAS* c, int32_t width, int32_t height) {
  int32_t shift = 0;
  Resources_GetOption(RESOURCE_OPTION_SCALE, &shift);
  shift = shift == 1 ? 1 : 0;
  int64_t pw = int64_t(width) << shift, ph = int64_t(height) << shift;
  // Each of the five canvas-sized bitmaps is bounded.
  if (pw < 1 || ph < 1 || pw > CANVAS_MAX_TARGET_SIDE || ph > CANVAS_MAX_TARGET_SIDE) return false;
  CanvasPrograms* p = Canvas_Programs();
  const bool ramp = p->linear && p->radial;
  // Their number is not: all of them are counted against the runtime's
  // budget before the first is made, and a canvas they do not fit gets
  // none (it draws nothing) and says so.
  const int64_t side = Bitmap_BlockSize(BITMAP_FORMAT_8888, int32_t(pw), int32_t(ph));
  const int64_t bytes = side * (ramp ? 1 : 2) + (ramp ? Bitmap_BlockSize(BITMAP_FORMAT_8888, CANVAS_RAMP_SIZE, 1) : 0) +
                        (p->blur ? 3 * side : 0);
  ControllerRuntime* runtime = Runtime_OfObject(c);
  if (runtime && runtime->budget.open && !Budget_Fits(&runtime->budget, uint64_t(bytes))) {
    Error_Set("Out of memory: the canvas '%s' (%d x %d) does not fit the memory budget", c->text.c_str(), width,
              height);
    return false;
  }
  // A back end that makes the targets' textures now charges them now.
  const uint64_t refused = TexturesRefused(c);
  c->target = MakeTarget(c, int32_t(pw), int32_t(ph), shift, c->antialias, c->sampleCount);
  if (ramp) {
    c->gradientRamp = NewBitmap(c, CANVAS_RAMP_SIZE, 1, 0);
  } else {
    c->gradientBitmap = NewBitmap(c, int32_t(pw), int32_t(ph), shift);
  }
  if (p->blur) {
    c->shadowTarget = MakeTarget(c, int32_t(pw), int32_t(ph), shift, c->antialias, c->sampleCount);
    c->blurA = MakeTarget(c, int32_t(pw), int32_t(ph), shift, false, 0);
    c->blurB = MakeTarget(c, int32_t(pw), int32_t(ph), shift, false, 0);
  }
  if (!c->target || !(c->gradientRamp || c->gradientBitmap) ||
      (p->blur && !(c->shadowTarget && c->blurA && c->blurB))) {
    Error_Set("Out of memory: the canvas '%s' (%d x %d) could not be made", c->text.c_str(), width, height);
    return false;
  }
  if (TexturesRefused(c) != refused) {
    Error_Set("Out of memory: the canvas '%s' (%d x %d) does not fit the memory budget", c->text.c_str(), width,
              height);
    return false;
  }
  std::memcpy(c->preparedTransform, kIdentity, sizeof kIdentity);
  c->preparedGradient.stopCount = 0;
  std::memset(c->preparedBox, 0, sizeof c->preparedBox);
  for (CanvasGradientCacheEntry& e : c->gradientCache) std::memset(e.box, 0, sizeof e.box);
  c->redrawRequested = 1;
  return true;
}

void Canvas_Resize(CANVAS* c, int32_t width, int32_t height) {
  int32_t shift = 0;
  Resources_GetOption(RESOURCE_OPTION_SCALE, &shift);
  shift = shift == 1 ? 1 : 0;
  if (c->target) {
    int64_t pw = int64_t(width) << shift, ph = int64_t(height) << shift;
    if (int64_t(c->target->width) != pw || int64_t(c->target->height) != ph) Canvas_DestroyTargets(c);
  }
  if (!c->target && !Canvas_CreateTargets(c, width, height)) Canvas_DestroyTargets(c);
  c->storedWidth = width;
  c->storedHeight = height;
}

int32_t Canvas_FindHitRegion(CANVAS* c, float x, float y) {
  for (CanvasHitRegion* r = c->hitRegions.first; r; r = r->next) {
    const float* m = r->inverse;
    float px = m[0] * x + m[1] * y + m[2], py = m[3] * x + m[4] * y + m[5];
    if (px < r->bounds[0] || py < r->bounds[1] || px > r->bounds[2] || py > r->bounds[3]) continue;
    if (r->path && r->path->containsPoint(px, py)) return r->id;
  }
  return 0;
}

Resource* Canvas_GetImage(CANVAS* c, const char* name) {
  if (!name || !*name) return nullptr;
  Resource* found = nullptr;
  for (CanvasImage* i = c->images.first; i; i = i->next)
    if (std::strcmp(i->name.c_str(), name) == 0) found = i->resource;
  if (found) return found;
  Resource* r = Resources_Get(name);
  if (!r) return nullptr;
  if (!r->bitmap()) {
    // An unknown name is not kept: names made by scripts cannot grow the cache.
    Resources_Release(r);
    return nullptr;
  }
  CanvasImage* entry = new CanvasImage();
  if (!entry) {
    Resources_Release(r);
    return nullptr;
  }
  entry->name.set(name);
  entry->resource = r;
  c->images.append(entry);
  return r;
}

intptr_t Canvas_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  CANVAS* cv = static_cast<CANVAS*>(window);
  // A new size (new targets ask for a redraw) or new attributes (the
  // redraw mode): the step looks again.
  if (message == MSG_SIZE || message == MSG_XML_READ || message == MSG_WIDGET_ATTRIBUTES)
    Widget_Wake(cv, &cv->resting);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      cv->antialias = uint8_t(Class().antialias);
      cv->sampleCount = Render_Driver()->multisampleCount();
      // The pool's points are memory the project asks for (one pool a
      // canvas): charged to the canvas's budget like the canvas itself.
      cv->subPathPool.chargedLike = cv;
      for (int32_t i = 0; i < 128; i++) {
        CanvasSubPath* s = CanvasSubPath::create(cv);
        if (!s) break;
        cv->subPathPool.append(s);
      }
      for (int32_t i = 0; i < 16; i++) {
        CanvasHitRegion* r = new CanvasHitRegion();
        if (!r) break;
        r->path = new CanvasPath(&cv->subPathPool);
        if (!r->path) {
          delete r;
          break;
        }
        cv->hitRegionPool.append(r);
      }
      cv->defaultPath = new CanvasPath(&cv->subPathPool);
      cv->rectPath = new CanvasPath(&cv->subPathPool);
      if (!cv->defaultPath || !cv->rectPath) return 0;
      Canvas_Resize(cv, cv->rect.width < 1 ? 1 : cv->rect.width, cv->rect.height < 1 ? 1 : cv->rect.height);
      Window_SetTransparent(window, 1);
      cv->onCursorDown = OBJECT::addNotification(cv, "onCursorDown", "On cursor down", "cursor,hit,x,y");
      cv->onCursorMove = OBJECT::addNotification(cv, "onCursorMove", "On cursor move", "cursor,hit,x,y");
      cv->onCursorUp = OBJECT::addNotification(cv, "onCursorUp", "On cursor up", "cursor,hit,x,y");
      cv->onRedraw = OBJECT::addNotification(cv, "onRedraw", "On Redraw", "");
      cv->capture = 1;
      cv->touchSupport = 1;
      cv->touchMode = 1;
      cv->redrawMode = 0;
      cv->redrawRequested = 1;
      cv->activeTouch = nullptr;
      cv->touchSlots = 0;
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      delete cv->defaultPath;
      cv->defaultPath = nullptr;
      delete cv->rectPath;
      cv->rectPath = nullptr;
      Canvas_DestroyTargets(cv);
      while (CanvasHitRegion* r = cv->hitRegions.first) delete r;
      while (CanvasHitRegion* r = cv->hitRegionPool.first) delete r;
      cv->activeTouch = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) {
        Rect* r = reinterpret_cast<Rect*>(a);
        if (cv->drawing) {
          r->width = cv->storedWidth;
          r->height = cv->storedHeight;
        } else {
          if (r->width < 1) r->width = 1;
          if (r->height < 1) r->height = 1;
          Canvas_Resize(cv, r->width, r->height);
        }
      }
      return Object_Message(window, message, a, b, c);
    case MSG_XML_READ:
      if (!Widget_ReadXml(window, a)) return 0;
      if (cv->touchSupport != cv->touchMode) {
        cv->touchMode = cv->touchSupport;
        cv->activeTouch = nullptr;
      }
      return Object_Message(window, message, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_WIDGET_ATTRIBUTES:
      if (cv->touchSupport != cv->touchMode) {
        cv->touchMode = cv->touchSupport;
        cv->activeTouch = nullptr;
      }
      return 1;
    case MSG_MOUSE_HIT:
      return cv->touchMode != 0 ? 1 : -1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
    case MSG_MOUSEENTER:
      return TouchDown(cv, message, reinterpret_cast<PointerRecord*>(a));
    case MSG_MOUSEMOVE: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (Pointer_IsLive(p) && Pointer_GetOwnerTag(p) == WIDGET_CURSOR_TAG) {
        int32_t x, y;
        LocalPosition(cv, p, &x, &y);
        FireCursor(cv, cv->onCursorMove, CursorOf(p), Canvas_FindHitRegion(cv, float(x), float(y)), x, y);
      }
      return 1;
    }
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return TouchUp(cv, message, reinterpret_cast<PointerRecord*>(a));
    default:
      return Object_Message(window, message, a, b, c);
  }
}

namespace {

// Whether a step would redraw the canvas while it is shown: every frame
// while a script draws it in redraw mode 0 (a canvas nothing draws keeps
// its picture), on request in mode 1.
bool RedrawDue(const CANVAS* c) {
  if (c->redrawMode == 0) return c->onRedraw && c->onRedraw->subscribers.first;
  return c->redrawRequested != 0;
}

}  // namespace

void Canvas_Process(WINDOW* window) {
  CANVAS* c = static_cast<CANVAS*>(window);
  // At rest when no redraw is due: a request, a script that starts drawing,
  // a new size or redraw mode wakes it. A hidden canvas with a redraw due
  // keeps stepping, so that it draws as soon as it shows.
  c->resting = uint8_t(!c->target || !RedrawDue(c));
  if (!c->target || !Window_IsVisible(c)) return;
  RenderDriver* d = Render_Driver();
  if (c->redrawMode == 0 || c->redrawRequested) {
    if (Class().antialias != c->antialias) {
      c->antialias = uint8_t(Class().antialias);
      int32_t w = c->storedWidth, h = c->storedHeight;
      Canvas_DestroyTargets(c);
      if (!Canvas_CreateTargets(c, w, h)) {
        Canvas_DestroyTargets(c);
        return;
      }
    }
    // A back end that makes the target's texture here charges it here: a
    // canvas refused it gives its bitmaps back, draws nothing and says so
    // (its script draws into no target, so not into the window either).
    const uint64_t refused = TexturesRefused(c);
    if (c->antialias) d->beginMultisampleTarget(c->target);
    else d->beginRenderTarget(c->target);
    if (TexturesRefused(c) != refused) {
      Canvas_DestroyTargets(c);
      Error_Set("Out of memory: the canvas '%s' (%d x %d) does not fit the memory budget", c->text.c_str(),
                c->storedWidth, c->storedHeight);
      c->resting = 1;
      return;
    }
    if (c->defaultPath) c->defaultPath->clear();
    c->saveDepth = 0;
    c->states[0].reset();
    d->setTransform(nullptr);
    uint64_t serial = Window_GetSerial(c);
    c->drawing = 1;
    if (c->onRedraw) c->onRedraw->fire(nullptr, nullptr, 0);
    if (!Window_IsAlive(c, serial)) return;
    c->drawing = 0;
    c->saveDepth = 0;
    std::memcpy(c->states[0].transform, kIdentity, sizeof kIdentity);
    d->setTransform(nullptr);
    if (c->target) {
      if (c->antialias) d->endMultisampleTarget(c->target, 1);
      else d->endRenderTarget(c->target);
    }
  }
  if (c->drawn) {
    Window_Redraw(c);
    c->drawn = 0;
  }
  if (c->redrawMode == 1) c->redrawRequested = 0;
  OBJECT::resetNotifications(c);
  c->resting = uint8_t(!c->target || !RedrawDue(c));
}

void Canvas_Draw(WINDOW* window, int32_t, int32_t) {
  CANVAS* c = static_cast<CANVAS*>(window);
  if (!c->target) return;
  Render_Driver()->drawBitmap(0, 0, c->target, 0, 0);
}
