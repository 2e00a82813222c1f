#include "widgets/image.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_testing.h"

namespace {

IMAGE& Prototype() {
  static PERMANENT<IMAGE> prototype;
  return *prototype;
}

bool g_registered = false;

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < 1 ? 1 : int32_t(v)); }

void ApplyToOwnRect(IMAGE* m) {
  int32_t w = m->rect.width, h = m->rect.height;
  Image_ApplySizeRule(m, &w, &h);
  if (w != m->rect.width || h != m->rect.height) Window_Resize(m, w, h, 1);
}

}  // namespace

IMAGE::IMAGE() {
  Widget_SetProcs(this, {"Image", Widget_New<IMAGE>, Image_Message, Image_Draw, Image_Process, Object_AtRest});
}

IMAGE::~IMAGE() {
  if (image) Resources_Release(image);
  image = nullptr;
}

bool Image_IsRegistered() { return g_registered; }

WINDOW* Image_Create(WINDOW* parent) { return Widget_New<IMAGE>(parent); }

void Image_Delete(WINDOW* window) { Widget_Delete(window); }

void Image_RegisterClass() {
  IMAGE& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addTextAttribute(&p, "bitmap", &p.bitmapName, 0);
  OBJECT::addIntAttribute(&p, "resizeable", &p.resizeable, 0, 2, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  g_registered = true;
}

void Image_ApplySizeRule(IMAGE* m, int32_t* width, int32_t* height) {
  int32_t iw = Widget_BitmapWidth(m->image), ih = Widget_BitmapHeight(m->image);
  if (iw > 0 && ih > 0) {
    if (m->resizeable == IMAGE_NATURAL) {
      *width = iw;
      *height = ih;
    } else if (m->resizeable == IMAGE_PROPORTIONAL) {
      // 64-bit products: a wide widget times a tall image passes 2^31.
      int64_t w = *width, h = *height;
      if (w * ih < int64_t(iw) * h) h = w * ih / iw;
      else w = int64_t(iw) * h / ih;
      *width = Clamp32(w);
      *height = Clamp32(h);
    }
  }
  if (*width < 1) *width = 1;
  if (*height < 1) *height = 1;
}

intptr_t Image_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  IMAGE* m = static_cast<IMAGE*>(window);
  switch (message) {
    case MSG_CREATE:
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->image = nullptr;
      m->resizeable = IMAGE_NATURAL;
      Window_SetTransparent(window, 1);
      return Object_NotifyHost(window);
    case MSG_DESTROY:
      if (m->image) Resources_Release(m->image);
      m->image = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (Rect* r = reinterpret_cast<Rect*>(a)) Image_ApplySizeRule(m, &r->width, &r->height);
      return Object_Message(window, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES:
      if (m->bitmapName.compare(m->loadedName) != 0) {
        m->loadedName.setString(m->bitmapName);
        if (m->image) Resources_Release(m->image);
        m->image = m->loadedName.length ? Resources_Get(m->loadedName.c_str()) : nullptr;
      }
      ApplyToOwnRect(m);
      OBJECT::redraw(m);
      return 1;
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void Image_Process(WINDOW* window) { (void)window; }

void Image_Draw(WINDOW* window, int32_t w, int32_t h) {
  IMAGE* m = static_cast<IMAGE*>(window);
  RenderDriver* d = Render_Driver();
  Bitmap* bitmap = Widget_Bitmap(m->image);
  if (!d || !bitmap) return;
  int32_t iw = Widget_BitmapWidth(m->image), ih = Widget_BitmapHeight(m->image);
  if (m->resizeable == IMAGE_NATURAL) {
    d->drawBitmap(0, 0, bitmap, 0, 0);
  } else if (m->resizeable == IMAGE_PROPORTIONAL) {
    if (iw <= 0 || ih <= 0) return;
    int64_t fw = w, fh = h;
    if (fw * ih < int64_t(iw) * fh) fh = fw * ih / iw;
    else fw = int64_t(iw) * fh / ih;
    d->drawBitmapStretched(int32_t((w - fw) / 2), int32_t((h - fh) / 2), bitmap, int32_t(fw), int32_t(fh), 0,
                           RENDER_LINEAR);
  } else {
    d->drawBitmapStretched(0, 0, bitmap, w, h, 0, RENDER_LINEAR);
  }
}
