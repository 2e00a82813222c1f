// Windows drawn through a cached bitmap. A zoomed window with its cache
// enabled draws its children once into a render-target bitmap at unzoomed
// content resolution (times the resource scale) and then draws that bitmap
// scaled on every frame, until something inside it changes.
#include <cmath>

#include "graphics/render.h"
#include "platform/saturate.h"
#include "window/window_draw_internal.h"

namespace {

constexpr int32_t kMaxCacheLevel = 4;
constexpr int64_t kMaxCachePixels = 33554432;

bool IsZoomed(const WINDOW* window) { return std::fabs(window->zoom - 1.0f) > 0.0001f; }

bool HasTexture(const WINDOW* window) {
  return window->cacheBitmap && window->cacheBitmap->texture;
}

// A cached, zoomed window whose bitmap cannot be drawn as it is.
bool CacheNeedsRender(const WINDOW* window, int32_t full) {
  return full || window->cacheStale || window->cacheStamp != Window_GetCacheScale() ||
         !HasTexture(window);
}

// Cached and drawable from its bitmap as it is.
bool CacheIsValid(const WINDOW* window) {
  return window->cacheEnabled && IsZoomed(window) && !window->cacheStale &&
         window->cacheStamp == Window_GetCacheScale() && HasTexture(window);
}

// The target of the window's content: its client area at its scroll
// offsets, at the window's scale times its zoom.
WindowDrawTarget ContentTarget(WINDOW* window) {
  WindowDrawTarget target;
  float s = window->scale;
  target.x = s * float(window->originX + window->clientRect.x) + window->translateX -
             float(window->scrollX) * s;
  target.y = s * float(window->originY + window->clientRect.y) + window->translateY -
             float(window->scrollY) * s;
  float zoom = window->zoom > 0.0f ? window->zoom : 1.0f;
  target.scale = s * zoom;
  if (!(target.scale > 0.0f)) target.scale = 1.0f;
  target.stopWindow = window;
  return target;
}

void ApplyContextClip(DrawContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
  context->clipBounds.x = x;
  context->clipBounds.y = y;
  context->clipBounds.width = width;
  context->clipBounds.height = height;
  context->restoreClip();
}

// The drawing context for drawing the window's bitmap into the walk's
// target: content pixel q lands on target pixel q * zoom + scroll.
void SetCacheDrawContext(WINDOW* window, const WindowRect* childClip,
                         const WindowDrawTarget* target) {
  DrawContext* context = Render_Context();
  if (!context) return;
  WindowDrawTarget content = ContentTarget(window);
  double ts = target->scale > 0.0f ? target->scale : 1.0;
  double zoom = content.scale / ts;
  double scrollX = (content.x - target->x) / ts;
  double scrollY = (content.y - target->y) / ts;
  context->setOrigin(0, 0);
  context->setZoom(float(zoom), float(scrollX), float(scrollY));
  context->viewWidth = window->cacheWidth;
  context->viewHeight = window->cacheHeight;
  double left = std::floor((childClip->x - scrollX) / zoom);
  double top = std::floor((childClip->y - scrollY) / zoom);
  double right = std::ceil((double(childClip->x) + childClip->width - scrollX) / zoom);
  double bottom = std::ceil((double(childClip->y) + childClip->height - scrollY) / zoom);
  ApplyContextClip(context, Math_FloatToInt(left), Math_FloatToInt(top),
                   Math_FloatToInt(right - left), Math_FloatToInt(bottom - top));
}

// A header for a render target of width x height physical pixels; the
// pixels live in the back end's texture only.
Bitmap* NewTargetBitmap(int32_t width, int32_t height, int32_t level) {
  void* block = Mem_Alloc(int32_t(sizeof(Bitmap)), MEM_TAG_NONE);
  if (!block) return nullptr;
  Bitmap* bitmap = static_cast<Bitmap*>(block);
  Bitmap_Init(bitmap, BITMAP_FORMAT_8888, width, height, 0, nullptr);
  bitmap->scaleShift = uint16_t(level);
  bitmap->flags = BITMAP_FLAG_STENCIL | BITMAP_FLAG_MIPMAP;
  return bitmap;
}

}  // namespace

int32_t Window_GetCacheScale() {
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  int32_t level = hooks.scaleLevel ? hooks.scaleLevel() : 0;
  return level < 0 ? 0 : level;
}

void Window_FreeCache(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  window->cacheStamp = -1;
  Bitmap* bitmap = window->cacheBitmap;
  if (!bitmap) return;
  window->cacheBitmap = nullptr;  // cleared first: never released twice
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (hooks.releaseBitmap) {
    hooks.releaseBitmap(bitmap);
  } else {
    Bitmap_Free(bitmap);
  }
}

void Window_SetCache(WINDOW* window, int32_t enable, int32_t width, int32_t height) {
  if (!Window_IsValid(window)) return;
  if (enable && width >= 1 && height >= 1) {
    if (window->cacheEnabled && window->cacheWidth == width && window->cacheHeight == height) return;
    if (!window->cacheEnabled) ++WindowSystem().cachedWindows;
    window->cacheEnabled = 1;
    window->cacheStale = 1;
    window->cacheWidth = width;
    window->cacheHeight = height;
    Window_Invalidate(window, 0);
    return;
  }
  bool hadCache = window->cacheEnabled || window->cacheBitmap;
  if (window->cacheBitmap) Window_FreeCache(window);
  if (window->cacheEnabled) --WindowSystem().cachedWindows;
  window->cacheEnabled = 0;
  window->cacheStale = 0;
  window->cacheWidth = 0;
  window->cacheHeight = 0;
  if (hadCache) Window_Invalidate(window, 0);
}

namespace {

// Window_NeedsCacheRender below a window already checked: its children
// come from its own list, so they are not looked up in the registry again
// (the question visits every window of the tree on every pass).
bool NeedsCacheRenderBelow(WINDOW* window, int32_t full) {
  if (!(window->flags & WF_VISIBLE)) return false;
  if (window->cacheEnabled && IsZoomed(window) && CacheNeedsRender(window, full)) return true;
  if (WindowRedraw_ChildrenHeld(window)) return false;
  for (WINDOW* c = window->first; c; c = c->next) {
    if (NeedsCacheRenderBelow(c, full)) return true;
  }
  return false;
}

}  // namespace

void Window_DropCache(WINDOW* window) {
  Window_FreeCache(window);
  if (!window->cacheEnabled) return;
  window->cacheEnabled = 0;
  --WindowSystem().cachedWindows;
}

int32_t Window_NeedsCacheRender(WINDOW* window, int32_t full) {
  if (!Window_IsValid(window) || WindowSystem().cachedWindows <= 0) return 0;
  return NeedsCacheRenderBelow(window, full) ? 1 : 0;
}

void Window_RenderCaches(WINDOW* window, int32_t full) {
  if (!Window_IsValid(window) || (window->flags & WF_DESTROYED) ||
      !(window->flags & WF_VISIBLE) || WindowSystem().cachedWindows <= 0) {
    return;
  }
  WINDOW* child = WindowRedraw_ChildrenHeld(window) ? nullptr : window->first;
  while (child && Window_IsValid(window)) {
    WINDOW* next = child->next;
    Window_RenderCaches(child, full);
    if (Window_IsValid(child) && child->owner == window) {
      child = child->next;
    } else {
      child = (Window_IsValid(next) && next->owner == window) ? next : nullptr;
    }
  }
  if (!Window_IsValid(window) || (window->flags & WF_DESTROYED)) return;
  if (window->cacheEnabled && IsZoomed(window) && CacheNeedsRender(window, full)) {
    Window_RenderCache(window);
  }
}

void Window_RenderCache(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  const int32_t width = window->cacheWidth, height = window->cacheHeight;
  if (width <= 0 || height <= 0) return;
  const int32_t level = Window_GetCacheScale();
  if (level > kMaxCacheLevel) return;
  const int32_t f = 1 << level;
  if (width > 65535 / f || height > 65535 / f) return;
  if (int64_t(width) * f > kMaxCachePixels / (int64_t(height) * f)) return;

  Bitmap* bitmap = window->cacheBitmap;
  if (!bitmap || bitmap->width != width * f || bitmap->height != height * f ||
      bitmap->scaleShift != level) {
    Window_FreeCache(window);
    bitmap = NewTargetBitmap(width * f, height * f, level);
    if (!bitmap) return;
    window->cacheBitmap = bitmap;
    window->cacheStamp = level;
  }
  RenderDriver* driver = Render_Driver();
  DrawContext* context = Render_Context();
  if (!driver || !context) return;
  if (!bitmap->texture) {
    driver->createRenderTarget(bitmap);
    if (!bitmap->texture) return;
  }

  const DrawContext saved = *context;
  driver->beginRenderTarget(bitmap);
  if (bitmap->texture) {
    context->viewWidth = context->targetWidth = width;
    context->viewHeight = context->targetHeight = height;
    context->resetZoom();
    context->setOrigin(0, 0);
    ApplyContextClip(context, 0, 0, width, height);
    driver->clearRect(0, 0, width, height, 0);
  }

  WindowSystemState& s = WindowSystem();
  WindowDrawTarget target = ContentTarget(window);
  WINDOW* previous = s.cachingWindow;
  s.cachingWindow = window;
  window->cacheStale = 0;
  WindowRect list[WINDOW_RECTLIST_CAPACITY];
  list[0] = WindowRect{0, 0, width, height};
  int32_t count = 1;
  const WindowRect clip{0, 0, width, height};
  WINDOW* child = WindowRedraw_ChildrenHeld(window) ? nullptr : window->first;
  while (child && Window_IsValid(window) && !(window->flags & WF_DESTROYED)) {
    WINDOW* next = child->next;
    count = Window_DrawTree(child, list, count, WINDOW_RECTLIST_CAPACITY, &clip, 1, &target);
    if (Window_IsValid(child) && child->owner == window) {
      child = child->next;
    } else {
      child = (Window_IsValid(next) && next->owner == window) ? next : nullptr;
    }
  }
  s.cachingWindow = previous;

  driver->endRenderTarget(bitmap);
  *context = saved;
  Render_SetViewTransform(context->clip.x, context->clip.y, context->clip.width,
                          context->clip.height);
  if (!Window_IsValid(window) || window->cacheBitmap != bitmap) return;
  window->flags |= WF_REDRAW_PENDING;
  window->redrawMarkOnly = 0;
  s.redrawRequest = 1;
  if (bitmap->texture) {
    // The ancestors' caches show this window's content.
    for (WINDOW* a = window->owner; a; a = a->owner) {
      if (a->cacheEnabled) a->cacheStale = 1;
    }
  } else {
    window->cacheStale = 1;
  }
}

int32_t WindowCache_DrawInWalk(WINDOW* window, const WindowRect* childClip, int32_t force,
                               const WindowDrawTarget* target, WindowRect* list, int32_t* count,
                               int32_t capacity) {
  if (!CacheIsValid(window)) return 0;
  if (!force) return 1;  // its pixels on the target are still valid
  SetCacheDrawContext(window, childClip, target);
  RenderDriver* driver = Render_Driver();
  Bitmap* bitmap = window->cacheBitmap;
  if (driver) {
    driver->drawBitmapStretched(0, 0, bitmap, window->cacheWidth, window->cacheHeight, 0,
                                RENDER_CLAMP_X | RENDER_CLAMP_Y | RENDER_LINEAR | RENDER_NO_BLEND);
  }
  if (!Window_IsValid(window)) return 1;
  if (window->cacheBitmap == bitmap && bitmap->texture) {
    if (list) *count = RectList_Subtract(list, *count, capacity, childClip);
  } else {
    // The texture was lost meanwhile (device reset): render it again next
    // frame.
    window->flags |= WF_REDRAW_PENDING;
    window->redrawMarkOnly = 0;
    window->cacheStale = 1;
    WindowSystem().redrawRequest = 1;
  }
  return 1;
}
