// The control framework: what every control class shares.
//
// A control class derives from CONTROLWINDOW (a WINDOW with one style word:
// bits 0-23 the class's style flags, bits 24-31 its run-time state) and has
// one static prototype record whose text is the class name and whose four
// procedures are the class procedures. Its register function adds the
// class's built-in images (normal and "@2x") to the resource manager, keeps
// a reference to each in static slots, and registers the prototype under the
// class tag only when every image is present.
//
// Free functions of a control take the window first and check it with
// Window_AsClass and the class tag; a stale, null or foreign handle gives
// the failure value and no effect. A control reports to its parent with
// Control_Notify (message, a = its id, b, c) and, since the parent may run
// any code, re-checks its own window with Window_IsAlive before touching it
// again.
#pragma once

#include <cstdint>
#include <new>

#include "window/window.h"

class Resource;
struct Bitmap;

struct CONTROLWINDOW : public WINDOW {
  uint32_t style = 0;
  CONTROLWINDOW() = default;
  ~CONTROLWINDOW() override = default;
};

// Style word bits 24-31: run-time state.
constexpr uint32_t CONTROL_STATE_MASK = 0xFF000000u;

// Class tags.
constexpr uint32_t FRAME_TAG = FourCC("_WFR");
constexpr uint32_t STATIC_TAG = FourCC("_WST");
constexpr uint32_t EDIT_TAG = FourCC("_WED");
constexpr uint32_t BUTTON_TAG = FourCC("_WBT");
constexpr uint32_t CHECKBOX_TAG = FourCC("_WCB");
constexpr uint32_t TREE_TAG = FourCC("_WTR");
constexpr uint32_t PROGRESS_TAG = FourCC("_WPR");
constexpr uint32_t DOCK_TAG = FourCC("_WDC");
constexpr uint32_t COMBO_TAG = FourCC("_WCB");
constexpr uint32_t MENU_TAG = FourCC("_WMN");
constexpr uint32_t LIST_TAG = FourCC("_WLS");
constexpr uint32_t RGBCOLOR_TAG = FourCC("_WRG");
constexpr uint32_t TABLEVIEW_TAG = FourCC("_WTV");
constexpr uint32_t STACK_TAG = FourCC("_STK");
constexpr uint32_t CODEEDITOR_TAG = FourCC("_SRC");
constexpr uint32_t TEXTFIELD_TAG = FourCC("_TXT");
constexpr uint32_t TEXTAREA_TAG = FourCC("TxAa");
// Owner tag of a pointer that a scroll-bar press took.
constexpr uint32_t SCROLLBAR_POINTER_TAG = FourCC("_SRL");

// The create and destroy procedures of a class whose records are T.
template <class T>
[[nodiscard]] WINDOW* Control_CreateRecord(WINDOW* parent) {
  (void)parent;
  void* block = Window_AllocRecord(sizeof(T));
  if (!block) return nullptr;
  return new (block) T();
}
void Control_DestroyRecord(WINDOW* window);

// Fills a prototype: the class name and the four procedures.
void Control_InitPrototype(WINDOW* prototype, const char* className, WindowCreateProc create,
                           WindowMessageProc message, WindowPaintProc paint);

// Adds "<name>" and "<name>@2x" from the built-in images and acquires the
// plain name into *slot (once: a filled slot is kept). 1 when the reference
// has a bitmap, else 0.
[[nodiscard]] int32_t Control_LoadImage(Resource** slot, const char* name);
// A class that cannot be registered for want of an image: sets the
// last-error text naming both and answers 0.
int32_t Control_MissingImage(const char* className, const char* name);
// The bitmap of an image reference, or null.
Bitmap* Control_ImageBitmap(Resource* image);
// Logical size of a bitmap (0 for null).
int32_t Control_BitmapWidth(const Bitmap* bitmap);
int32_t Control_BitmapHeight(const Bitmap* bitmap);

// The control record behind a window of the class tag, or null.
template <class T>
T* Control_As(WINDOW* window, uint32_t tag) {
  return static_cast<T*>(Window_AsClass(window, tag));
}

// Sends (message, id, b, c) to the parent; 0 without a parent. The answer of
// the parent. The caller re-checks its window afterwards.
intptr_t Control_Notify(WINDOW* window, uint32_t message, intptr_t b, intptr_t c);

// MSG_XML_READ / MSG_XML_WRITE of the "style" attribute. bits is 16 or 24:
// the range read and the bits written. Read keeps bits 24-31. 1 when
// handled, 0 for a null argument.
intptr_t Control_ReadStyle(CONTROLWINDOW* control, intptr_t tag, int32_t bits);
intptr_t Control_WriteStyle(CONTROLWINDOW* control, intptr_t text, int32_t bits);

// Drawing helpers over the render driver. A nine-slice keeps the corners
// of the bitmap at their logical size and stretches edges and middle; with
// mirrored set the bitmap is one top-left corner, mirrored into the other
// three. A three-slice keeps both ends (horizontal: left / right thirds,
// vertical: top / bottom) and stretches the middle.
void Control_DrawNineSlice(int32_t x, int32_t y, int32_t w, int32_t h, Bitmap* bitmap,
                           uint32_t tint, bool mirrored);
void Control_DrawThreeSlice(int32_t x, int32_t y, int32_t length, Bitmap* bitmap, uint32_t tint,
                            bool vertical);

// ---------------------------------------------------------------------------
// Scroll bars of scrolling controls.

// 1 when the eight scroll-bar images are loaded, else 0 with the last-error
// text naming the image that is missing.
int32_t ScrollBar_Register();
intptr_t ScrollBar_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void ScrollBar_Paint(WINDOW* window, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Registration of every control class, in order. 1 when every class is
// registered; 0 with the last-error text when one is not (an image it
// draws with is missing), the others registered as far as they can be.
[[nodiscard]] int32_t Controls_RegisterAll();
