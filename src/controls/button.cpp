#include "controls/button.h"

#include <cstring>

#include "controls/caption.h"
#include "controls/textfield.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/label.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

enum { kEditCorner, kButtonTop, kButtonBottom, kButtonImages };
Resource* g_buttonImages[kButtonImages];
enum { kBoxCorner, kSmallTick, kTick, kCheckboxImages };
Resource* g_checkboxImages[kCheckboxImages];

constexpr uint32_t kHeld = BUTTON_KEY_HELD | BUTTON_POINTER_HELD;

bool IsMouse(PointerRecord* pointer) { return Pointer_IsLive(pointer) && pointer->kind != 1; }

// Fills the missing states: highlighted from normal, pressed from
// highlighted (else normal), disabled from normal.
template <class T>
void Fallbacks(T* v) {
  if (!v[1]) v[1] = v[0];
  if (!v[2]) v[2] = v[1] ? v[1] : v[0];
  if (!v[3]) v[3] = v[0];
}

intptr_t ButtonMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void ButtonPaint(WINDOW* window, int32_t width, int32_t height);
intptr_t CheckboxMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void CheckboxPaint(WINDOW* window, int32_t width, int32_t height);

struct ButtonPrototype : public BUTTONWINDOW {
  ButtonPrototype() {
    Control_InitPrototype(this, "BUTTON", Control_CreateRecord<BUTTONWINDOW>, ButtonMessage, ButtonPaint);
  }
};
PERMANENT<ButtonPrototype> g_buttonPrototype;

struct CheckboxPrototype : public CHECKBOXWINDOW {
  CheckboxPrototype() {
    Control_InitPrototype(this, "CHECKBOX", Control_CreateRecord<CHECKBOXWINDOW>, CheckboxMessage,
                          CheckboxPaint);
  }
};
PERMANENT<CheckboxPrototype> g_checkboxPrototype;

// A "CHECKBOX" window. The tag is shared with "COMBO", whose record has other
// fields where a check box keeps its style word, so the class record is
// checked as well.
CHECKBOXWINDOW* AsCheckbox(WINDOW* window) {
  WINDOW* w = Window_AsClass(window, CHECKBOX_TAG);
  return w && w->windowClass == &*g_checkboxPrototype ? static_cast<CHECKBOXWINDOW*>(w) : nullptr;
}

void SetDefaultFont(WINDOW* window) {
  Resource* font = Window_AcquireFont(10, 0);
  if (font) {
    Window_SetFont(window, font);
    Window_ReleaseFont(font);
  }
}

intptr_t Hint(WINDOW* window) { return reinterpret_cast<intptr_t>(&window->hint); }

// Sends MSG_BUTTON_PUSHED; the window may be gone afterwards. A button of
// the modal dialog first has the dialog's text field that holds the focus
// apply what was typed, as leaving the field would: the dialog's handler
// sees the field's change end before the push, so an "OK" that ends the
// dialog keeps the typing.
void Pushed(WINDOW* window) {
  WINDOW* modal = Window_GetModal();
  if (modal && Window_IsDescendant(modal, window)) {
    const uint64_t serial = Window_GetSerial(window);
    if (!TextField_CommitFocused(modal) || !Window_IsAlive(window, serial)) return;
  }
  Control_Notify(window, MSG_BUTTON_PUSHED, 0, 0);
}

bool HasCapturedPointer(WINDOW* window) {
  for (PointerRecord* p = Window_GetFirstPointer(window); p; p = Pointer_GetNext(p)) {
    if ((Pointer_GetFlags(p) & PF_CAPTURED) && Pointer_GetWindow(p) == window) return true;
  }
  return false;
}

intptr_t ButtonMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  BUTTONWINDOW* button = static_cast<BUTTONWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      button->style = 9;
      button->colours[0] = button->colours[3] = 0;
      button->colours[1] = button->colours[2] = 0x3F608080u;
      SetDefaultFont(window);
      Window_SetFlags(window, 0xF0);
      return 1;
    case MSG_DESTROY:
      for (Resource*& image : button->images) {
        Resources_Release(image);
        image = nullptr;
      }
      return 0;
    case MSG_HIGHLIGHT:
      if (a) {
        button->style |= BUTTON_HIGHLIGHTED;
      } else {
        button->style &= ~BUTTON_HIGHLIGHTED;
      }
      Window_Redraw(window);
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      const uint64_t serial = Window_GetSerial(window);
      if (button->style & BUTTON_STYLE_FOCUS) {
        Window_SetFocus(window, 1);
        if (!Window_IsAlive(window, serial)) return 1;
      }
      button->style |= BUTTON_POINTER_HELD;
      Pointer_Capture(pointer, window);
      Window_Redraw(window);
      if (IsMouse(pointer) || (button->style & BUTTON_STYLE_TOUCH_ON_RELEASE)) return 1;
      Pushed(window);
      return 1;
    }
    case MSG_LBUTTONUP: {
      if (!Pointer_IsLive(pointer) || !(Pointer_GetFlags(pointer) & PF_CAPTURED)) {
        button->style &= ~BUTTON_POINTER_HELD;
        Window_Redraw(window);
        return 0;
      }
      Pointer_ReleaseCapture(pointer);
      if (IsMouse(pointer) || (button->style & BUTTON_STYLE_TOUCH_ON_RELEASE)) {
        const bool held = (button->style & kHeld) == BUTTON_POINTER_HELD;
        button->style &= ~BUTTON_POINTER_HELD;
        Window_Redraw(window);
        if (held && b >= 0 && b < window->rect.width && c >= 0 && c < window->rect.height) Pushed(window);
        return 1;
      }
      button->style &= ~BUTTON_POINTER_HELD;
      Window_Redraw(window);
      return 0;
    }
    case MSG_KEYDOWN:
      if (a == KEY_SPACE || a == KEY_RETURN) {
        button->style |= BUTTON_KEY_HELD;
        Window_Redraw(window);
        return 1;
      }
      if (a == KEY_ESCAPE) {
        if (!HasCapturedPointer(window)) return 0;
        button->style &= ~kHeld;
        Window_ReleaseCaptures(window);
        Window_Redraw(window);
        return 1;
      }
      return (button->style & BUTTON_KEY_HELD) ? 1 : 0;
    case MSG_KEYUP:
      if (a == KEY_SPACE || a == KEY_RETURN) {
        button->style &= ~BUTTON_KEY_HELD;
        Window_Redraw(window);
        if (!(button->style & BUTTON_POINTER_HELD)) Pushed(window);
        return 1;
      }
      if (a == KEY_ESCAPE) return HasCapturedPointer(window) ? 1 : 0;
      return (button->style & BUTTON_KEY_HELD) ? 1 : 0;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_GETHINT:
      return Hint(window);
    case MSG_XML_READ:
      return Control_ReadStyle(button, a, 16);
    case MSG_XML_WRITE:
      return Control_WriteStyle(button, a, 16);
    default:
      return 0;
  }
}

void ButtonPaint(WINDOW* window, int32_t w, int32_t h) {
  BUTTONWINDOW* button = static_cast<BUTTONWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  if (!(button->style & BUTTON_STYLE_NOFILL)) d->fillRect(0, 0, w, h, 0x515151);

  // The caption, cut to 255 bytes and wrapped to the window.
  cstring<256> caption;
  caption.set(window->text.c_str());
  const BitmapFont* font = Caption_WindowFont(window);
  if (font) BitmapFont_WrapText(font, &caption, w, h);
  RenderRect measured;
  BitmapFont_MeasureText(font, &measured, caption.c_str(), -1, BITMAPFONT_SKIP_MNEMONIC);
  const int32_t t = measured.height + 1;

  const bool enabled = Window_IsEnabled(window) != 0;
  const int state = !enabled ? 3 : (button->style & kHeld) ? 2 : (button->style & BUTTON_HIGHLIGHTED) ? 1 : 0;
  Bitmap* bitmap = button->images[state] ? Control_ImageBitmap(button->images[state]) : button->bitmaps[state];
  const uint32_t tint = button->colours[state];

  const uint32_t vertical = window->flags & 0xC0;
  int32_t areaY = 0, areaH = h, captionY = 0, captionH = h;
  if (vertical == 0x40) {
    areaY = t + 4;
    areaH = h - t - 4;
    captionH = t;
  } else if (vertical == 0x80) {
    areaH = h - t - 4;
    captionY = h - t;
    captionH = t;
  }
  if (button->style & BUTTON_STYLE_FRAME) {
    Control_DrawNineSlice(1, areaY + 1, w - 2, areaH - 2, Control_ImageBitmap(g_buttonImages[kButtonTop]), tint,
                          false);
  }
  if (bitmap) {
    const uint32_t mode = button->style & (BUTTON_STYLE_STRETCH | BUTTON_STYLE_PART);
    if (mode == (BUTTON_STYLE_STRETCH | BUTTON_STYLE_PART)) {
      Control_DrawNineSlice(0, areaY, w, areaH, bitmap, tint, false);
    } else if (mode == BUTTON_STYLE_STRETCH) {
      d->drawBitmapStretched(0, areaY, bitmap, w, areaH, tint, 0);
    } else if (mode == BUTTON_STYLE_PART) {
      d->drawBitmapPart(0, areaY, bitmap, w, areaH, tint, 0);
    } else {
      d->drawBitmap((w - Control_BitmapWidth(bitmap)) / 2, areaY + (areaH - Control_BitmapHeight(bitmap)) / 2,
                    bitmap, tint, 0);
    }
  }
  const bool inset = (window->flags & 0xC0) == 0xC0;
  Caption_Draw(button->label, caption.c_str(), inset ? 4 : 0, captionY, inset ? w - 8 : w, captionH,
               window->flags & 0xF0, Caption_FontSize(window), Window_GetColor(window), enabled, true);
}

intptr_t CheckboxMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  (void)c;
  CHECKBOXWINDOW* box = static_cast<CHECKBOXWINDOW*>(window);
  switch (message) {
    case MSG_CREATE:
      box->style = CHECKBOX_STYLE_BOX;
      SetDefaultFont(window);
      Window_SetFlags(window, 0xD0);
      Window_SetTransparent(window, 1);
      return 1;
    case MSG_DESTROY:
      for (Resource*& image : box->images) {
        Resources_Release(image);
        image = nullptr;
      }
      return 0;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      const uint64_t serial = Window_GetSerial(window);
      box->style ^= CHECKBOX_CHECKED;
      Window_SetFocus(window, 1);
      if (!Window_IsAlive(window, serial)) return 1;
      Window_Redraw(window);
      Control_Notify(window, MSG_ITEM_CHECKED, 0, (box->style & CHECKBOX_CHECKED) ? 1 : 0);
      return 1;
    }
    case MSG_KEYDOWN:
      if (a == KEY_SPACE && b == 0) {
        box->style ^= CHECKBOX_CHECKED;
        Window_Redraw(window);
        Control_Notify(window, MSG_ITEM_CHECKED, 0, (box->style & CHECKBOX_CHECKED) ? 1 : 0);
        return 1;
      }
      if (a == KEY_ESCAPE) Window_SetFocus(nullptr, 0);
      return 0;
    case MSG_SETFOCUS: {
      const uint64_t serial = Window_GetSerial(window);
      if (b) Window_SetFocus(nullptr, 0);
      if (Window_IsAlive(window, serial)) Window_Redraw(window);
      return 0;
    }
    case MSG_GETHINT:
      return Hint(window);
    default:
      return 0;
  }
}

// The caption's distance from the box (or images) before it.
constexpr int32_t kCaptionGap = 4;

void CheckboxPaint(WINDOW* window, int32_t w, int32_t h) {
  CHECKBOXWINDOW* box = static_cast<CHECKBOXWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, 0x515151);
  const bool checked = (box->style & CHECKBOX_CHECKED) != 0;
  int32_t y0 = (h - 14) / 2;
  int32_t x = 0;
  if (box->style & CHECKBOX_STYLE_BOX) {
    Bitmap* corner = Control_ImageBitmap(g_checkboxImages[kBoxCorner]);
    if (h > 16) {
      Control_DrawNineSlice(1, y0 + 1, 14, 14, corner, 0x808080, true);
      if (checked) d->drawBitmap(1, y0 + 1, Control_ImageBitmap(g_checkboxImages[kTick]), 0x808080, 0);
      x = 16;
    } else {
      y0 = (h - 11) / 2;
      Control_DrawNineSlice(1, y0 + 1, 10, 10, corner, 0x808080, true);
      if (checked) d->drawBitmap(1, y0 + 1, Control_ImageBitmap(g_checkboxImages[kSmallTick]), 0x808080, 0);
      x = 10;
    }
  }
  const int state = checked ? 0 : 1;
  Bitmap* custom = box->images[state] ? Control_ImageBitmap(box->images[state]) : box->bitmaps[state];
  if (custom) {
    d->drawBitmap(x + (16 - Control_BitmapWidth(custom)) / 2, y0 + (14 - Control_BitmapHeight(custom)) / 2, custom,
                  0x808080, 0);
    x += 16;
  }
  const int32_t left = x ? x + kCaptionGap : 0;
  Caption_Draw(box->label, window->text.c_str(), left, 0, w - left, h, window->flags & 0xF0,
               Caption_FontSize(window), Window_GetColor(window), Window_IsEnabled(window) != 0, false);
}

}  // namespace

int32_t Button_Register() {
  static const char* const names[kButtonImages] = {"api/edit_corner", "api/button_top", "api/button_bottom"};
  for (int n = 0; n < kButtonImages; ++n) {
    if (!Control_LoadImage(&g_buttonImages[n], names[n])) return Control_MissingImage("BUTTON", names[n]);
  }
  return Window_RegisterClass(&*g_buttonPrototype, BUTTON_TAG);
}

int32_t Checkbox_Register() {
  static const char* const names[kCheckboxImages] = {"api/edit_corner", "api/checkbox_small_tick",
                                                     "api/checkbox_tick"};
  for (int n = 0; n < kCheckboxImages; ++n) {
    if (!Control_LoadImage(&g_checkboxImages[n], names[n])) return Control_MissingImage("CHECKBOX", names[n]);
  }
  return Window_RegisterClass(&*g_checkboxPrototype, CHECKBOX_TAG);
}

int32_t Button_SetBitmaps(WINDOW* window, Bitmap* normal, Bitmap* highlighted, Bitmap* pressed, Bitmap* disabled) {
  BUTTONWINDOW* button = Control_As<BUTTONWINDOW>(window, BUTTON_TAG);
  if (!button) return 0;
  Bitmap* v[4] = {normal, highlighted, pressed, disabled};
  Fallbacks(v);
  std::memcpy(button->bitmaps, v, sizeof v);
  Window_Redraw(window);
  return 1;
}

int32_t Button_SetImages(WINDOW* window, Resource* normal, Resource* highlighted, Resource* pressed,
                         Resource* disabled) {
  BUTTONWINDOW* button = Control_As<BUTTONWINDOW>(window, BUTTON_TAG);
  if (!button) return 0;
  Resource* v[4] = {normal, highlighted, pressed, disabled};
  Fallbacks(v);
  // References first, releases after: an image may be stored again.
  for (Resource* r : v) {
    if (r) Resources_AddRef(r);
  }
  for (Resource*& old : button->images) {
    Resources_Release(old);
    old = nullptr;
  }
  std::memcpy(button->images, v, sizeof v);
  Window_Redraw(window);
  return 1;
}

int32_t Button_SetColours(WINDOW* window, uint32_t normal, uint32_t highlighted, uint32_t pressed,
                          uint32_t disabled) {
  BUTTONWINDOW* button = Control_As<BUTTONWINDOW>(window, BUTTON_TAG);
  if (!button) return 0;
  uint32_t v[4] = {normal, highlighted, pressed, disabled};
  Fallbacks(v);
  std::memcpy(button->colours, v, sizeof v);
  Window_Redraw(window);
  return 1;
}

int32_t Button_SetStyle(WINDOW* window, uint32_t style) {
  BUTTONWINDOW* button = Control_As<BUTTONWINDOW>(window, BUTTON_TAG);
  if (!button) return 0;
  button->style = (button->style & CONTROL_STATE_MASK) | (style & 0xFFFFu);
  Window_Redraw(window);
  return 1;
}

int32_t Checkbox_IsChecked(WINDOW* window) {
  CHECKBOXWINDOW* box = AsCheckbox(window);
  return box && (box->style & CHECKBOX_CHECKED) ? 1 : 0;
}

int32_t Checkbox_SetChecked(WINDOW* window, int32_t checked) {
  CHECKBOXWINDOW* box = AsCheckbox(window);
  if (!box) return 0;
  const uint32_t old = box->style;
  if (checked) {
    box->style |= CHECKBOX_CHECKED;
  } else {
    box->style &= ~CHECKBOX_CHECKED;
  }
  if (box->style != old) Window_Redraw(window);
  return 1;
}

int32_t Checkbox_SetBitmaps(WINDOW* window, Bitmap* checked, Bitmap* unchecked) {
  CHECKBOXWINDOW* box = AsCheckbox(window);
  if (!box) return 0;
  box->bitmaps[0] = checked;
  box->bitmaps[1] = unchecked ? unchecked : checked;
  Window_Redraw(window);
  return 1;
}

int32_t Checkbox_SetImages(WINDOW* window, Resource* checked, Resource* unchecked) {
  CHECKBOXWINDOW* box = AsCheckbox(window);
  if (!box) return 0;
  Resource* v[2] = {checked, unchecked ? unchecked : checked};
  for (Resource* r : v) {
    if (r) Resources_AddRef(r);
  }
  for (Resource*& old : box->images) {
    Resources_Release(old);
    old = nullptr;
  }
  box->images[0] = v[0];
  box->images[1] = v[1];
  Window_Redraw(window);
  return 1;
}

int32_t Checkbox_MeasureWidth(const char* caption, int32_t fontSize, int32_t height) {
  // The box is 14 high in rows taller than 16, else 10 (as painted).
  const int32_t box = height > 16 ? 16 : 10;
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(fontSize);
  return box + kCaptionGap + svPomelBridge::FontMetrics_MeasureText(metrics, caption ? caption : "").width;
}

int32_t Checkbox_SetStyle(WINDOW* window, uint32_t style) {
  CHECKBOXWINDOW* box = AsCheckbox(window);
  if (!box) return 0;
  box->style = (box->style & CONTROL_STATE_MASK) | (style & 0xFFFFFFu);
  Window_Redraw(window);
  return 1;
}
