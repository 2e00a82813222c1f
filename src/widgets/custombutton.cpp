#include "widgets/custombutton.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_fonts.h"
#include "widgets/widget_testing.h"

namespace {

// The 31 pictogram words; each has a 64 and a 32 image.
const char* const kWords[] = {
    "square",      "round",          "circle",     "pause",     "right",     "up",          "forward",
    "end",         "power",          "cross",      "expand",    "expandhorizontal", "filtershelf",
    "filterlopass", "filterbandpass", "filterpeak", "foldright", "foldup",    "maximize",    "minimize",
    "refresh",     "wavesine",       "wavetri",    "wavesaw",   "wavesquare", "waveranda",  "waverandb",
    "mixer",       "channel",        "sends",      "plugins",
};
constexpr int32_t kWordCount = int32_t(sizeof kWords / sizeof kWords[0]);
constexpr int32_t kImageCount = 1 + 2 * kWordCount;  // the frame, then 64 and 32 per word

// Pictogram index 1..41: word and mirror flags (1 horizontal, 2 vertical).
struct Entry {
  int8_t word;
  uint8_t mirror;
};
const Entry kTable[CUSTOMBUTTON_PICTOGRAMS + 1] = {
    {-1, 0},                                             // 0: the text
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 1},  {4, 0},  // 1-6
    {5, 0},  {5, 2},  {6, 0},  {6, 1},  {7, 0},  {7, 1},  // 7-12
    {8, 0},  {9, 0},  {10, 0}, {11, 0}, {12, 0}, {13, 0}, // 13-18
    {14, 0}, {14, 2}, {15, 0}, {13, 1}, {12, 1}, {16, 1}, // 19-24
    {16, 0}, {17, 0}, {17, 2}, {18, 0}, {19, 0}, {20, 0}, // 25-30
    {21, 0}, {22, 0}, {23, 0}, {23, 1}, {24, 0}, {25, 0}, // 31-36
    {26, 0}, {27, 0}, {28, 0}, {29, 0}, {30, 0},          // 37-41
};

constexpr int32_t kMargin = 10;

struct ButtonClass {
  Resource* images[kImageCount] = {};
  const char* names[kImageCount] = {};
  char nameStore[kImageCount][48] = {};
  bool registered = false;
};

ButtonClass& Class() {
  static ButtonClass c;
  return c;
}

CUSTOMBUTTON& Prototype() {
  static PERMANENT<CUSTOMBUTTON> prototype;
  return *prototype;
}

bool HasX(CUSTOMBUTTON* b) { return Widget_HasStorage(&b->x) && b->x.count() >= 1; }

// The current value (what the output pass has not sent yet).
float XValue(CUSTOMBUTTON* b) { return Widget_FreshFloats(&b->x)[0]; }

intptr_t TouchDown(CUSTOMBUTTON* b, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p)) return 0;
  uint32_t tag = Pointer_GetOwnerTag(p);
  if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT) || !HasX(b)) return 0;
  if (b->capture && message == MSG_MOUSEENTER) return 1;
  if (b->behavior == 0) {
    if (b->toggling && !Pointer_IsLive(b->toggling)) b->toggling = nullptr;
    // One toggling touch at a time; a second finger is neither owned nor counted.
    if (b->toggling) return 1;
    Widget_WriteOutput(&b->x, 0, XValue(b) == 0.0f ? 1.0f : 0.0f);
    b->redrawNeeded = 1;
    b->toggling = p;
  }
  if (b->capture && message != MSG_MOUSEENTER) Pointer_Capture(p, b);
  Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
  b->touchCount++;
  b->objectFlags = (b->objectFlags | OBJECT_TOUCHED) & ~OBJECT_ASSIGNED;
  return 1;
}

intptr_t TouchUp(CUSTOMBUTTON* b, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
  if (b->capture && message == MSG_MOUSELEAVE) return 1;
  if (--b->touchCount <= 0) {
    b->touchCount = 0;
    b->objectFlags &= ~OBJECT_TOUCHED;
  }
  if (b->toggling == p) b->toggling = nullptr;
  Pointer_ReleaseCapture(p);
  Pointer_SetOwnerTag(p, 0);
  return 1;
}

}  // namespace

bool CustomButton_Pictogram(int32_t index, CustomButtonPictogram* out) {
  if (index < 1 || index > CUSTOMBUTTON_PICTOGRAMS) return false;
  out->word = kWords[kTable[index].word];
  out->mirror = kTable[index].mirror;
  return true;
}

CUSTOMBUTTON::CUSTOMBUTTON() {
  Widget_SetProcs(this, {"CustomButton", Widget_New<CUSTOMBUTTON>,
                         CustomButton_Message, CustomButton_Draw, CustomButton_Process});
  onLabel = svPomelBridge::LabelView_Create();
  offLabel = svPomelBridge::LabelView_Create();
}

CUSTOMBUTTON::~CUSTOMBUTTON() {
  svPomelBridge::LabelView_Release(offLabel);
  svPomelBridge::LabelView_Release(onLabel);
  toggling = nullptr;
}

bool CustomButton_IsRegistered() { return Class().registered; }

void CustomButton_RegisterClass() {
  ButtonClass& k = Class();
  k.names[0] = "object/button_corner";
  for (int32_t i = 0; i < kWordCount; i++) {
    std::snprintf(k.nameStore[1 + 2 * i], sizeof k.nameStore[0], "object/button_%s64", kWords[i]);
    std::snprintf(k.nameStore[2 + 2 * i], sizeof k.nameStore[0], "object/button_%s32", kWords[i]);
    k.names[1 + 2 * i] = k.nameStore[1 + 2 * i];
    k.names[2 + 2 * i] = k.nameStore[2 + 2 * i];
  }
  if (!Widget_LoadImages(k.images, k.names, kImageCount)) return;
  CUSTOMBUTTON& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addIntAttribute(&p, "outline", &p.outline, 0, 1, 1, 0);
  OBJECT::addTextAttribute(&p, "label_on", &p.labelOn, 0);
  OBJECT::addTextAttribute(&p, "label_off", &p.labelOff, 0);
  OBJECT::addIntAttribute(&p, "bitmap", p.bitmap, 0, CUSTOMBUTTON_PICTOGRAMS, 2, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "behavior", &p.behavior, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t CustomButton_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  CUSTOMBUTTON* k = static_cast<CUSTOMBUTTON*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      k->outline = 1;
      k->color[0] = 0x0D343F;
      k->color[1] = 0x185A6D;
      k->drawColor[0] = 0x0D343F;
      k->drawColor[1] = 0x185A6D;
      k->bitmap[0] = k->bitmap[1] = 0;
      k->behavior = 0;
      k->capture = 1;
      k->toggling = nullptr;
      k->touchCount = 0;
      Window_SetFlags(window, 0xF0);
      Widget_SetDefaultFont(window, 20);
      const WidgetVariable variables[] = {
          {&k->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&k->light, "light", 1, 0, 0, "0"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(k, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      if (k->rect.width < 48) k->rect.width = 48;
      if (k->rect.height < 48) k->rect.height = 48;
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      k->toggling = nullptr;
      k->touchCount = 0;
      return Object_Message(window, message, a, b, c);
    case MSG_SETFONT:
      OBJECT::redraw(k);
      return 1;
    case MSG_SIZE:
    case MSG_MOUSEMOVE:
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER:
      return TouchDown(k, message, reinterpret_cast<PointerRecord*>(a));
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return TouchUp(k, message, reinterpret_cast<PointerRecord*>(a));
    case MSG_WIDGET_ATTRIBUTES:
      k->drawColor[0] = uint32_t(k->color[0]);
      k->drawColor[1] = uint32_t(k->color[1]);
      OBJECT::redraw(k);
      return 1;
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void CustomButton_Process(WINDOW* window) {
  CUSTOMBUTTON* k = static_cast<CUSTOMBUTTON*>(window);
  if (!HasX(k) || !Widget_HasStorage(&k->light)) return;
  if (k->behavior == 1 && !(k->objectFlags & OBJECT_ASSIGNED)) {
    Rect screen;
    Window_GetScreenRect(k, &screen);
    bool pressed = false;
    for (PointerRecord* p = Window_GetFirstPointer(k); p && !pressed; p = Pointer_GetNext(p)) {
      if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
      int32_t px = Pointer_GetScreenX(p) - screen.x, py = Pointer_GetScreenY(p) - screen.y;
      pressed = px >= 0 && px < screen.width && py >= 0 && py < screen.height;
    }
    float v = pressed ? 1.0f : 0.0f;
    if (XValue(k) != v && Widget_WriteOutput(&k->x, 0, v)) k->redrawNeeded = 1;
  }
  // The light level in 1/64 steps, saturated to a signed byte.
  float l = Widget_ReadFloat(&k->light, 0.0f) * 64.0f;
  int32_t level = l >= 127.0f ? 127 : (l <= -128.0f ? -128 : int32_t(l));
  if (level != k->lightByte) {
    k->lightByte = int8_t(level);
    k->redrawNeeded = 1;
  }
  if (k->redrawNeeded) {
    OBJECT::redraw(k);
    k->redrawNeeded = 0;
  }
}

void CustomButton_Draw(WINDOW* window, int32_t w, int32_t h) {
  CUSTOMBUTTON* k = static_cast<CUSTOMBUTTON*>(window);
  ButtonClass& cls = Class();
  RenderDriver* d = Render_Driver();
  if (!d || !HasX(k)) return;
  int32_t on = XValue(k) != 0.0f ? 1 : 0;
  uint32_t state = k->drawColor[on];
  uint32_t paint = Colour_Brighten(state, 2 * int32_t(k->lightByte));
  if (k->outline) d->drawQuadrantBitmap(0, 0, Widget_Bitmap(cls.images[0]), w, h, state, 3);
  else d->fillRect(0, 0, w, h, 0);
  int32_t index = k->bitmap[on];
  if (index == 0) {
    const string& text = on ? k->labelOn : k->labelOff;
    if (text.length == 0) return;
    svPomelBridge::LabelView& label = on ? k->onLabel : k->offLabel;
    if (svPomelBridge::LabelView_GetText(label) != text.c_str()) svPomelBridge::LabelView_SetText(label, text.c_str());
    int32_t size = Window_FontSize(Window_GetFont(window));
    if (size > 0) svPomelBridge::LabelView_SetFontSize(label, size);
    svPomelBridge::LabelView_SetBounds(label, kMargin, kMargin, w - 2 * kMargin, h - 2 * kMargin);
    svPomelBridge::LabelView_SetPackedAlignment(label, uint8_t(Window_GetFlags(window) & 0xF0));
    svPomelBridge::LabelView_SetLayoutFlags(label, 10);
    svPomelBridge::LabelView_SetPackedColor(label, paint);
    svPomelBridge::LabelView_Draw(label, 0, 0);
    return;
  }
  if (index < 1 || index > CUSTOMBUTTON_PICTOGRAMS) return;
  int32_t word = kTable[index].word;
  Resource* big = cls.images[1 + 2 * word];
  Resource* small = cls.images[2 + 2 * word];
  int32_t w64 = Widget_BitmapWidth(big), h64 = Widget_BitmapHeight(big);
  int32_t w32 = Widget_BitmapWidth(small), h32 = Widget_BitmapHeight(small);
  int32_t a = w - 2 * kMargin, b = h - 2 * kMargin;
  int32_t m = a < b ? a : b;
  Resource* image = small;
  int32_t iw = w32, ih = h32;
  if (m > 80) {
    image = big;
    iw = w64;
    ih = h64;
  } else if (m > 48) {
    image = big;
    iw = w32 + (m - 48) * (w64 - w32) / 32;
    ih = h32 + (m - 48) * (h64 - h32) / 32;
  }
  d->drawBitmapStretched(kMargin + (a - iw) / 2, kMargin + (b - ih) / 2, Widget_Bitmap(image), iw, ih, paint,
                         RENDER_LINEAR | kTable[index].mirror);
}
