#include "controls/drag.h"
#include "controls/controls_testing.h"

#include "controls/control.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "platform/keys.h"

namespace {

struct DragState {
  bool busy = false;
  PointerRecord* pointer = nullptr;
  void* data = nullptr;
  WindowPaintProc paint = nullptr;
  Bitmap* bitmap = nullptr;
  WINDOW* image = nullptr;
  WINDOW* target = nullptr;
  uint64_t targetSerial = 0;
};
DragState g_drag;

bool TargetAlive() { return g_drag.target && Window_IsAlive(g_drag.target, g_drag.targetSerial); }

intptr_t SendTo(WINDOW* window, uint32_t message, int32_t desktopX, int32_t desktopY) {
  int32_t x = 0, y = 0;
  Window_ScreenToClient(window, desktopX, desktopY, &x, &y);
  return Window_SendMessage(window, message, reinterpret_cast<intptr_t>(g_drag.data), x, y);
}

void Leave(int32_t desktopX, int32_t desktopY) {
  if (TargetAlive()) SendTo(g_drag.target, MSG_DRAG_LEAVE, desktopX, desktopY);
  g_drag.target = nullptr;
  g_drag.targetSerial = 0;
}

void BitmapPaint(WINDOW*, int32_t, int32_t) {
  if (g_drag.bitmap) Render_Driver()->drawBitmap(0, 0, g_drag.bitmap, 0xD47F7F7Fu, 0);
}

void Track(WINDOW* image, PointerRecord* p) {
  const uint64_t imageSerial = Window_GetSerial(image);
  const int32_t dx = p->desktopX - p->previousDesktopX, dy = p->desktopY - p->previousDesktopY;
  if (dx || dy) Window_Move(image, image->rect.x + dx, image->rect.y + dy, 1);
  if (!Window_IsAlive(image, imageSerial) || !Pointer_IsLive(p)) return;
  const int32_t px = p->desktopX, py = p->desktopY;
  WINDOW* hit = Window_FromPoint(px, py);
  if (hit && hit == g_drag.target && TargetAlive()) {
    SendTo(hit, MSG_DRAG_MOVE, px, py);
    return;
  }
  // Ask the window under the pointer and its ancestors below the top level.
  for (WINDOW* w = hit; w && Window_GetParent(w); w = Window_GetParent(w)) {
    if (w == image) continue;
    if (w == g_drag.target && TargetAlive()) {
      SendTo(w, MSG_DRAG_MOVE, px, py);
      return;
    }
    const uint64_t serial = Window_GetSerial(w);
    intptr_t accepted = SendTo(w, MSG_DRAG_ENTER, px, py);
    if (!Window_IsAlive(image, imageSerial)) return;
    if (!Window_IsAlive(w, serial)) break;
    if (accepted) {
      Leave(px, py);
      g_drag.target = w;
      g_drag.targetSerial = serial;
      return;
    }
  }
  Leave(px, py);
}

}  // namespace

int32_t Drag_IsBusy() { return g_drag.busy ? 1 : 0; }

intptr_t Drag_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (window != Window_GetModal()) return 0;
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_INIT:
      Window_SetTransparent(window, 1);
      return 1;
    case MSG_MOUSE_HIT:
      return -1;
    case MSG_MOUSEMOVE:
      if (!g_drag.pointer || pointer != g_drag.pointer || !Pointer_IsLive(pointer)) return 0;
      Track(window, pointer);
      return 1;
    case MSG_LBUTTONUP: {
      if (!g_drag.pointer || pointer != g_drag.pointer) return 0;
      const uint64_t serial = Window_GetSerial(window);
      intptr_t result = 0;
      if (TargetAlive()) {
        result = SendTo(g_drag.target, MSG_DRAG_DROP, Pointer_IsLive(pointer) ? pointer->desktopX : 0,
                        Pointer_IsLive(pointer) ? pointer->desktopY : 0);
      }
      g_drag.pointer = nullptr;
      if (Window_IsAlive(window, serial)) Window_EndModal(window, int32_t(result));
      return 1;
    }
    case MSG_KEYDOWN:
      if (a != KEY_ESCAPE) return 0;
      {
        const uint64_t serial = Window_GetSerial(window);
        Leave(0, 0);
        if (Window_IsAlive(window, serial)) Window_EndModal(window, 0);
      }
      return 1;
    default:
      return 0;
  }
}

intptr_t Drag_Start(PointerRecord* pointer, WindowPaintProc paint, int32_t width, int32_t height, void* data,
                    int32_t x, int32_t y, WINDOW* source) {
  if (g_drag.busy || !pointer || !paint || !Window_IsValid(source) || !Pointer_IsLive(pointer)) return 0;
  g_drag.busy = true;
  g_drag.pointer = pointer;
  g_drag.data = data;
  g_drag.paint = paint;
  int32_t dx = 0, dy = 0;
  Window_ClientToScreen(source, x, y, &dx, &dy);
  WINDOW* top = source;
  while (Window_GetParent(top)) top = Window_GetParent(top);
  int32_t lx = 0, ly = 0;
  Window_ScreenToClient(top, dx, dy, &lx, &ly);
  Rect client;
  Window_GetClientRect(top, &client);
  lx += top->scrollX - client.x;
  ly += top->scrollY - client.y;
  WINDOW* image = Window_Create(nullptr, "", WindowLayout_Of(lx, ly, width, height), top, 0, WindowCreatedCallback());
  intptr_t result = 0;
  if (image) {
    const uint64_t serial = Window_GetSerial(image);
    g_drag.image = image;
    Pointer_Capture(pointer, image);
    g_drag.target = nullptr;
    g_drag.targetSerial = 0;
    Window_SetProcs(image, Drag_Message, paint, 0);
    Window_SetUserData(image, 0, reinterpret_cast<intptr_t>(data));
    Window_SetTransparent(image, 1);
    result = Window_RunModal(image, 0, nullptr, nullptr);
    if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
    if (Window_IsAlive(image, serial)) Window_Destroy(image);
  }
  g_drag = DragState();
  return result;
}

intptr_t Drag_StartBitmap(PointerRecord* pointer, Bitmap* bitmap, void* data, int32_t x, int32_t y,
                          WINDOW* source) {
  if (!bitmap || g_drag.busy) return 0;
  g_drag.bitmap = bitmap;
  intptr_t result = Drag_Start(pointer, BitmapPaint, Control_BitmapWidth(bitmap), Control_BitmapHeight(bitmap), data,
                               x, y, source);
  g_drag.bitmap = nullptr;
  return result;
}

void Drag_End() {
  if (!g_drag.busy) return;
  if (Window_IsValid(g_drag.image)) Window_EndModal(g_drag.image, 0);
  if (Pointer_IsLive(g_drag.pointer)) Pointer_ReleaseCapture(g_drag.pointer);
}
