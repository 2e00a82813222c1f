// "RGBCOLOR": the colour control. A picker shows colour bars or a hue field,
// a preview strip and optionally a palette of the recent colours; a swatch
// shows a colour and opens a picker pop-up when tapped. It edits one colour
// word (red, green, blue on 0..127) and reports to its parent with
// MSG_POS_CHANGED (id, colour), MSG_CHANGE_END (id, 0) and
// MSG_CHANGE_CANCEL (id); a pop-up reports with its swatch's id to the
// swatch's parent. Five modes (RGB, HSV, hue, grey, 2D field) are chosen
// from a context menu; the preview strip drags the colour out as {'colo',
// colour}. The recent colours (at most 16) are program-wide.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/colour.h"

struct Bitmap;

constexpr int32_t RGBCOLOR_MODE_RGB = 0;
constexpr int32_t RGBCOLOR_MODE_HSV = 1;
constexpr int32_t RGBCOLOR_MODE_HUE = 2;
constexpr int32_t RGBCOLOR_MODE_GREY = 3;
constexpr int32_t RGBCOLOR_MODE_FIELD = 4;

constexpr uint32_t RGBCOLOR_STYLE_SWATCH = 0x1;
constexpr uint32_t RGBCOLOR_STYLE_PALETTE = 0x2;

constexpr int32_t RGBCOLOR_MAX_RECENT = 16;
constexpr int32_t RGBCOLOR_POPUP_WIDTH = 196;
constexpr int32_t RGBCOLOR_POPUP_HEIGHT = 80;
constexpr int32_t RGBCOLOR_FIELD_HEIGHT = 48;

// Mode commands of the context menu.
constexpr uint32_t RGBCOLOR_CMD_RGB = FourCC("rgb ");
constexpr uint32_t RGBCOLOR_CMD_HSV = FourCC("hsv ");
constexpr uint32_t RGBCOLOR_CMD_HUE = FourCC("hue ");
constexpr uint32_t RGBCOLOR_CMD_GREY = FourCC("grs ");
constexpr uint32_t RGBCOLOR_CMD_FIELD = FourCC("2d  ");

// The drag data of a colour dragged out of a picker or a swatch.
constexpr uint32_t RGBCOLOR_DRAG_TAG = FourCC("colo");
struct RGBColorDragData {
  uint32_t tag;
  ColourWord colour;
};

struct RGBCOLORWINDOW : public CONTROLWINDOW {
  int32_t mode = 0;
  // Components of the mode: RGB as 0..254 (twice the 7-bit channels); hue
  // in whole degrees, saturation and value 0..1; grey level 0..255.
  int32_t rgb[3] = {};
  int32_t hue = 0;
  float saturation = 0.0f;
  float value = 0.0f;
  int32_t grey = 0;
  ColourWord edited = 0;  // the colour being edited (WINDOW::colour is the control's own)
  ColourWord startColour = 0;  // restored by Escape
  PointerRecord* sliders[3] = {};  // bar 1 (also the 2D field), 2, 3
  PointerRecord* preview = nullptr;
  PointerRecord* menuPointer = nullptr;
  RGBCOLORWINDOW* ownerSwatch = nullptr;  // a pop-up's swatch
  uint64_t ownerSerial = 0;
  RGBCOLORWINDOW* popup = nullptr;  // a swatch's open pop-up
  uint64_t popupSerial = 0;
  uint32_t pending = 0;  // MSG_CHANGE_END owed to the swatch's parent
  Bitmap* hueField = nullptr;
  // A pop-up's small swatch under a dragged preview pointer.
  bool previewShown = false;
  int32_t previewX = 0, previewY = 0;
};

int32_t RGBColor_Register();
ColourWord RGBColor_GetColour(WINDOW* window);
int32_t RGBColor_SetColour(WINDOW* window, ColourWord colour);
// Modes 0..3 only; also the default mode of new pickers.
int32_t RGBColor_SetMode(WINDOW* window, int32_t mode);
int32_t RGBColor_SetFlags(WINDOW* window, uint32_t style);
// The number copied: min(n, count); 0 for n <= 0 or a null buffer.
int32_t RGBColor_GetRecentColours(ColourWord* buffer, int32_t n);
// Count n clamped to 0..16 (a null array gives 0).
void RGBColor_SetRecentColours(const ColourWord* colours, int32_t n);

// Hue in degrees (taken modulo 360; a negative remainder gives black, NaN
// counts as 0), saturation and value 0..1 (clamped) to a colour word on
// 0..127.
ColourWord Colour_FromHSV(float hue, float saturation, float value);
// A colour word's hue (whole degrees 0..359), saturation and value.
void Colour_ToHSV(ColourWord colour, int32_t* hue, float* saturation, float* value);
