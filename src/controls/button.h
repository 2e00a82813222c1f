// "BUTTON": push button with a caption, an image per state and an optional
// frame, reporting MSG_BUTTON_PUSHED. "CHECKBOX": a two-state box with a
// caption reporting every toggle with MSG_ITEM_CHECKED (c = new state).
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

struct Bitmap;
class Resource;

// Button style bits.
constexpr uint32_t BUTTON_STYLE_STRETCH = 0x2;
constexpr uint32_t BUTTON_STYLE_PART = 0x4;
constexpr uint32_t BUTTON_STYLE_FRAME = 0x8;
constexpr uint32_t BUTTON_STYLE_NOFILL = 0x10;
constexpr uint32_t BUTTON_STYLE_TOUCH_ON_RELEASE = 0x20;
constexpr uint32_t BUTTON_STYLE_FOCUS = 0x40;
constexpr uint32_t BUTTON_HIGHLIGHTED = 0x10000000u;
constexpr uint32_t BUTTON_KEY_HELD = 0x20000000u;
constexpr uint32_t BUTTON_POINTER_HELD = 0x40000000u;

// Check-box style bits.
constexpr uint32_t CHECKBOX_STYLE_BOX = 0x2;
constexpr uint32_t CHECKBOX_CHECKED = 0x80000000u;

struct BUTTONWINDOW : public CONTROLWINDOW {
  Bitmap* bitmaps[4] = {};   // normal, highlighted, pressed, disabled
  Resource* images[4] = {};  // the same states; an image wins over its bitmap
  uint32_t colours[4] = {};  // tints of the state's image and of the frame
  svPomelBridge::LabelView label;
};

struct CHECKBOXWINDOW : public CONTROLWINDOW {
  Bitmap* bitmaps[2] = {};   // checked, unchecked
  Resource* images[2] = {};
  svPomelBridge::LabelView label;
};

int32_t Button_Register();
int32_t Checkbox_Register();

int32_t Button_SetBitmaps(WINDOW* window, Bitmap* normal, Bitmap* highlighted, Bitmap* pressed,
                          Bitmap* disabled);
int32_t Button_SetImages(WINDOW* window, Resource* normal, Resource* highlighted, Resource* pressed,
                         Resource* disabled);
int32_t Button_SetColours(WINDOW* window, uint32_t normal, uint32_t highlighted, uint32_t pressed,
                          uint32_t disabled);
int32_t Button_SetStyle(WINDOW* window, uint32_t style);

int32_t Checkbox_IsChecked(WINDOW* window);
int32_t Checkbox_SetChecked(WINDOW* window, int32_t checked);
int32_t Checkbox_SetImages(WINDOW* window, Resource* checked, Resource* unchecked);
// Raw bitmaps for the two states (not owned); a missing unchecked one takes
// the checked one. Images set with Checkbox_SetImages win over them.
int32_t Checkbox_SetBitmaps(WINDOW* window, Bitmap* checked, Bitmap* unchecked);
int32_t Checkbox_SetStyle(WINDOW* window, uint32_t style);
// The width a check box (box style) needs for its caption at the font size
// in a row of the given height: the box, the gap after it, the caption.
int32_t Checkbox_MeasureWidth(const char* caption, int32_t fontSize, int32_t height);
