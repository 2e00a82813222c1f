// Test-only seam of the widget classes: where built-in images are looked up.
#pragma once

struct Bitmap;

struct WidgetImageSeam {
  // The record of that name, or null to make the image missing.
  Bitmap* (*find)(void* user, const char* name) = nullptr;
  void* user = nullptr;
};

// Installs the seam (null restores the built-in table).
void Widget_SetImageSeam(const WidgetImageSeam* seam);
