#include "controls/control.h"

#include <cstdio>

#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"

void Control_DestroyRecord(WINDOW* window) {
  // The deleting destructor: members are released and the block is freed
  // as a window record.
  if (window) delete window;
}

void Control_InitPrototype(WINDOW* prototype, const char* className, WindowCreateProc create,
                           WindowMessageProc message, WindowPaintProc paint) {
  prototype->text.set(className);
  prototype->createProc = create;
  prototype->destroyProc = Control_DestroyRecord;
  prototype->messageProc = message;
  prototype->paintProc = paint;
  prototype->overlayProc = nullptr;
}

int32_t Control_LoadImage(Resource** slot, const char* name) {
  if (*slot && (*slot)->bitmap()) return 1;
  char twice[160];
  std::snprintf(twice, sizeof twice, "%s@2x", name);
  Resources_AddBuiltinBitmap(name, BuiltinImage_Find(name));
  Resources_AddBuiltinBitmap(twice, BuiltinImage_Find(twice));
  if (!*slot) *slot = Resources_Get(name);
  return *slot && (*slot)->bitmap() ? 1 : 0;
}

int32_t Control_MissingImage(const char* className, const char* name) {
  return Error_Set("The control class %s cannot be registered: its image \"%s\" is missing", className, name);
}

Bitmap* Control_ImageBitmap(Resource* image) { return image ? image->bitmap() : nullptr; }

int32_t Control_BitmapWidth(const Bitmap* bitmap) {
  return bitmap ? int32_t(bitmap->width) >> (bitmap->scaleShift & 7) : 0;
}

int32_t Control_BitmapHeight(const Bitmap* bitmap) {
  return bitmap ? int32_t(bitmap->height) >> (bitmap->scaleShift & 7) : 0;
}

intptr_t Control_Notify(WINDOW* window, uint32_t message, intptr_t b, intptr_t c) {
  WINDOW* parent = Window_GetParent(window);
  if (!parent) return 0;
  return Window_SendMessage(parent, message, Window_GetId(window), b, c);
}

intptr_t Control_ReadStyle(CONTROLWINDOW* control, intptr_t tag, int32_t bits) {
  if (!tag) return 0;
  XML_TAG* xml = reinterpret_cast<XML_TAG*>(tag);
  const uint32_t mask = bits >= 24 ? 0xFFFFFFu : 0xFFFFu;
  uint32_t value = control->style & mask;
  AttributeList_GetUIntList(&xml->attributes, "style", &value, 0, mask, control->style & mask, 1);
  control->style = (control->style & CONTROL_STATE_MASK) | (value & 0xFFFFFFu);
  Window_Redraw(control);
  return 1;
}

intptr_t Control_WriteStyle(CONTROLWINDOW* control, intptr_t text, int32_t bits) {
  if (!text) return 0;
  const uint32_t mask = bits >= 24 ? 0xFFFFFFu : 0xFFFFu;
  reinterpret_cast<string*>(text)->appendf(" style=\"%u\"", unsigned(control->style & mask));
  return 1;
}

namespace {

// One textured quad: destination (x0, y0)-(x1, y1), texture (u0, v0)-(u1, v1)
// in the bitmap's logical pixels.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Bitmap* bitmap,
          uint32_t tint) {
  if (x1 <= x0 || y1 <= y0) return;
  const float points[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  Render_FillTexturedPolygon(4, points, bitmap, uv, tint);
}

// Splits a length into start, middle and end pieces for an end size e.
void Split(int32_t length, int32_t e, int32_t* a, int32_t* b) {
  if (length < 2 * e) {
    *a = length / 2;
    *b = length - *a;
  } else {
    *a = e;
    *b = e;
  }
}

}  // namespace

void Control_DrawNineSlice(int32_t x, int32_t y, int32_t w, int32_t h, Bitmap* bitmap, uint32_t tint,
                           bool mirrored) {
  if (!bitmap || w <= 0 || h <= 0) return;
  const int32_t bw = Control_BitmapWidth(bitmap), bh = Control_BitmapHeight(bitmap);
  if (bw <= 0 || bh <= 0) return;
  // Corner sizes and the texture spans of the three columns and rows.
  int32_t cw = mirrored ? bw : bw / 2, ch = mirrored ? bh : bh / 2;
  if (cw < 1) cw = 1;
  if (ch < 1) ch = 1;
  int32_t left, right, top, bottom;
  Split(w, cw, &left, &right);
  Split(h, ch, &top, &bottom);
  const float fx[4] = {float(x), float(x + left), float(x + w - right), float(x + w)};
  const float fy[4] = {float(y), float(y + top), float(y + h - bottom), float(y + h)};
  // Texture columns: start corner, a sliver for the middle, end corner.
  float tu[3][2], tv[3][2];
  if (mirrored) {
    tu[0][0] = 0, tu[0][1] = float(left);
    tu[1][0] = tu[1][1] = float(bw) - 0.5f;
    tu[2][0] = float(right), tu[2][1] = 0;
    tv[0][0] = 0, tv[0][1] = float(top);
    tv[1][0] = tv[1][1] = float(bh) - 0.5f;
    tv[2][0] = float(bottom), tv[2][1] = 0;
  } else {
    tu[0][0] = 0, tu[0][1] = float(left);
    tu[1][0] = tu[1][1] = float(cw) - 0.5f + (bw - 2 * cw > 0 ? 1.0f : 0.0f);
    tu[2][0] = float(bw - right), tu[2][1] = float(bw);
    tv[0][0] = 0, tv[0][1] = float(top);
    tv[1][0] = tv[1][1] = float(ch) - 0.5f + (bh - 2 * ch > 0 ? 1.0f : 0.0f);
    tv[2][0] = float(bh - bottom), tv[2][1] = float(bh);
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      Quad(fx[c], fy[r], fx[c + 1], fy[r + 1], tu[c][0], tv[r][0], tu[c][1], tv[r][1], bitmap, tint);
    }
  }
}

void Control_DrawThreeSlice(int32_t x, int32_t y, int32_t length, Bitmap* bitmap, uint32_t tint,
                            bool vertical) {
  if (!bitmap || length <= 0) return;
  const int32_t bw = Control_BitmapWidth(bitmap), bh = Control_BitmapHeight(bitmap);
  if (bw <= 0 || bh <= 0) return;
  if (vertical) {
    int32_t e = bh / 3 > 0 ? bh / 3 : 1, a, b;
    Split(length, e, &a, &b);
    const float mid = float(bh) / 2.0f;
    Quad(float(x), float(y), float(x + bw), float(y + a), 0, 0, float(bw), float(a), bitmap, tint);
    Quad(float(x), float(y + a), float(x + bw), float(y + length - b), 0, mid, float(bw), mid, bitmap, tint);
    Quad(float(x), float(y + length - b), float(x + bw), float(y + length), 0, float(bh - b), float(bw),
         float(bh), bitmap, tint);
  } else {
    int32_t e = bw / 3 > 0 ? bw / 3 : 1, a, b;
    Split(length, e, &a, &b);
    const float mid = float(bw) / 2.0f;
    Quad(float(x), float(y), float(x + a), float(y + bh), 0, 0, float(a), float(bh), bitmap, tint);
    Quad(float(x + a), float(y), float(x + length - b), float(y + bh), mid, 0, mid, float(bh), bitmap, tint);
    Quad(float(x + length - b), float(y), float(x + length), float(y + bh), float(bw - b), 0, float(bw),
         float(bh), bitmap, tint);
  }
}
