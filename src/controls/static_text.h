// "STATIC": a text label with an optional border, background and stretched
// picture. "PROGRESS": a horizontal bar filled to a value between 0 and 1
// with an optional percentage text and title line.
#pragma once

#include <cstdint>
#include <string>

#include "controls/control.h"
#include "graphics/label.h"

struct Bitmap;

constexpr uint32_t STATIC_STYLE_BORDER = 0x1;
constexpr uint32_t PROGRESS_STYLE_PERCENT = 0x1;
constexpr uint32_t PROGRESS_STYLE_TITLE = 0x2;

struct STATICWINDOW : public CONTROLWINDOW {
  cstring<256> shown;    // the text broken into lines for the window's font (its first 255 characters)
  std::string setText;   // the text as last set, whole: what the label shows
  Bitmap* picture = nullptr;  // not owned
  uint32_t pictureTint = 0;
  uint32_t background = 0;
  uint32_t border = 0;
  svPomelBridge::LabelView label;
};

struct PROGRESSWINDOW : public CONTROLWINDOW {
  cstring<16> format;
  int32_t formatScale = 0;  // the value is multiplied by it for the format
  float value = 0.0f;
  uint32_t fill = 0;
  uint32_t rest = 0;
  svPomelBridge::LabelView title;
  svPomelBridge::LabelView percent;
  PROGRESSWINDOW();
  ~PROGRESSWINDOW() override = default;
};

int32_t Static_RegisterClass();
// A picture stretched over the window under the text (null: none).
int32_t Static_SetImage(WINDOW* window, Bitmap* bitmap, uint32_t tint);
int32_t Static_SetColors(WINDOW* window, uint32_t background, uint32_t border);
int32_t Static_SetStyle(WINDOW* window, uint32_t style);
// Sets the text the static shows, whole however long (a message that names
// many things); the window's own text keeps its first 255 characters.
void Static_SetText(WINDOW* window, const char* text);
// Brings the label up to date with the set text, the font, the alignment
// and the frame.
void Static_UpdateLabel(WINDOW* window);

int32_t Progress_RegisterClass();
int32_t Progress_SetValue(WINDOW* window, float value);
float Progress_GetValue(WINDOW* window);
int32_t Progress_SetColors(WINDOW* window, uint32_t fill, uint32_t rest);
int32_t Progress_SetFormat(WINDOW* window, const char* format, int32_t scale);
int32_t Progress_SetStyle(WINDOW* window, uint32_t style);
