// The rectangle of the platform: x, y, width, height. Windows, monitors and
// the native-window driver all use it.
#pragma once

#include <cstdint>

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
