#include "controls/keyrec.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "controls/caption.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

Resource* g_keyRecCorner = nullptr;

intptr_t KeyRecMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void KeyRecPaint(WINDOW* window, int32_t width, int32_t height);

struct KeyRecPrototype : public KEYRECWINDOW {
  KeyRecPrototype() {
    Control_InitPrototype(this, "KEYREC", Control_CreateRecord<KEYRECWINDOW>, KeyRecMessage, KeyRecPaint);
  }
};
PERMANENT<KeyRecPrototype> g_keyRecPrototype;

KEYRECWINDOW* AsKeyRec(WINDOW* window) {
  WINDOW* w = Window_AsClass(window, EDIT_TAG);
  if (!w || w->windowClass != &*g_keyRecPrototype) return nullptr;
  return static_cast<KEYRECWINDOW*>(w);
}

bool IsModifierKey(intptr_t key) { return key == KEY_SHIFT || key == KEY_CONTROL || key == KEY_ALT; }

intptr_t KeyRecMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  (void)b;
  (void)c;
  KEYRECWINDOW* k = static_cast<KEYRECWINDOW*>(window);
  switch (message) {
    case MSG_CREATE:
      k->key = -1;
      k->modifiers = 0;
      k->style = 0;
      return 1;
    case MSG_LBUTTONDOWN:
      Window_SetFocus(window, 1);
      return 1;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 1;
    case MSG_KEYDOWN:
      if (k->style & KEYREC_STYLE_MODIFIERS) {
        if (!IsModifierKey(a)) {
          k->key = a < INT32_MIN || a > INT32_MAX ? -1 : int32_t(a);
          k->modifiers = (Key_IsDown(KEY_CONTROL) ? KEYREC_CONTROL : 0) | (Key_IsDown(KEY_ALT) ? KEYREC_ALT : 0) |
                         (Key_IsDown(KEY_SHIFT) ? KEYREC_SHIFT : 0);
        }
      } else {
        k->key = a < INT32_MIN || a > INT32_MAX ? -1 : int32_t(a);
      }
      Window_Redraw(window);
      return 1;
    case MSG_KEYUP: {
      const uint64_t serial = Window_GetSerial(window);
      Window_SetFocus(nullptr, 0);
      if (!Window_IsAlive(window, serial)) return 1;
      Window_Redraw(window);
      Control_Notify(window, MSG_ITEM_SELECTED, k->key, (k->style & KEYREC_STYLE_MODIFIERS) ? k->modifiers : 0);
      return 1;
    }
    default:
      return 0;
  }
}

// A strip from a corner image mirrored left to right: the bitmap at the
// left, its mirror at the right, its last column stretched between.
void DrawMirroredStrip(int32_t x, int32_t y, int32_t w, int32_t h, Bitmap* bitmap, uint32_t tint) {
  const int32_t bw = Control_BitmapWidth(bitmap), bh = Control_BitmapHeight(bitmap);
  if (!bitmap || w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
  const int32_t e = w < 2 * bw ? w / 2 : bw;
  auto quad = [&](float x0, float x1, float u0, float u1) {
    if (x1 <= x0) return;
    const float points[8] = {x0, float(y), x1, float(y), x1, float(y + h), x0, float(y + h)};
    const float uv[8] = {u0, 0, u1, 0, u1, float(bh), u0, float(bh)};
    Render_FillTexturedPolygon(4, points, bitmap, uv, tint);
  };
  quad(float(x), float(x + e), 0, float(e));
  quad(float(x + e), float(x + w - e), float(bw) - 0.5f, float(bw) - 0.5f);
  quad(float(x + w - e), float(x + w), float(e), 0);
}

void KeyRecPaint(WINDOW* window, int32_t w, int32_t h) {
  KEYRECWINDOW* k = static_cast<KEYRECWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, Window_GetFocus() == window ? 0x40407F : 0x808080);
  Bitmap* corner = Control_ImageBitmap(g_keyRecCorner);
  const int32_t e = Control_BitmapHeight(corner);
  DrawMirroredStrip(0, 0, w, e, corner, 0x515151);
  Control_DrawNineSlice(0, h - e, w, e, corner, 0x515151, true);
  d->fillRect(0, e, 1, h - 2 * e, 0x515151);
  d->fillRect(w - 1, e, 1, h - 2 * e, 0x515151);
  char text[64];
  KeyRec_Compose(k->key, k->modifiers, k->style, text, sizeof text);
  LabelView_SetText(k->label, text);
  LabelView_SetBounds(k->label, 0, 0, w < 0 ? 0 : w, h < 0 ? 0 : h);
  LabelView_SetFontSize(k->label, Caption_FontSize(window));
  LabelView_Draw(k->label, 0, 0);
}

}  // namespace

KEYRECWINDOW::KEYRECWINDOW() {
  LabelView_SetPackedAlignment(label, 0xF0);
  LabelView_SetLayoutFlags(label, 4);
  LabelView_SetPackedColor(label, 0);
}

void KeyRec_Compose(int32_t key, uint32_t modifiers, uint32_t style, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (key < 0) return;
  std::string text;
  if (style & KEYREC_STYLE_MODIFIERS) {
    const char* parts[3] = {(modifiers & KEYREC_CONTROL) ? "Cmd" : nullptr,
                            (modifiers & KEYREC_ALT) ? "Alt" : nullptr, (modifiers & KEYREC_SHIFT) ? "Sh" : nullptr};
    for (const char* part : parts) {
      if (!part) continue;
      if (!text.empty()) text += '-';
      text += part;
    }
    if (!text.empty()) text += '-';
  }
  text += Key_GetName(key);
  const size_t n = text.size() < size_t(size) - 1 ? text.size() : size_t(size) - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

int32_t KeyRec_RegisterClass() {
  if (!Control_LoadImage(&g_keyRecCorner, "api/edit_corner")) return Control_MissingImage("KEYREC", "api/edit_corner");
  return Window_RegisterClass(&*g_keyRecPrototype, EDIT_TAG) ? 1 : 0;
}

int32_t KeyRec_SetKey(WINDOW* window, int32_t key) {
  KEYRECWINDOW* k = AsKeyRec(window);
  if (!k) return 0;
  k->key = key;
  Window_Redraw(window);
  return 1;
}

int32_t KeyRec_SetModifiers(WINDOW* window, uint32_t modifiers) {
  KEYRECWINDOW* k = AsKeyRec(window);
  if (!k) return 0;
  k->modifiers = modifiers;
  Window_Redraw(window);
  return 1;
}

int32_t KeyRec_SetStyle(WINDOW* window, uint32_t style) {
  KEYRECWINDOW* k = AsKeyRec(window);
  if (!k) return 0;
  k->style = style;
  Window_Redraw(window);
  return 1;
}

int32_t KeyRec_GetKey(WINDOW* window) {
  KEYRECWINDOW* k = AsKeyRec(window);
  return k ? k->key : 0;
}

uint32_t KeyRec_GetModifiers(WINDOW* window) {
  KEYRECWINDOW* k = AsKeyRec(window);
  return k ? k->modifiers : 0;
}
