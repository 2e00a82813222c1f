// Generated widget graphics shared per size, and the skin style that picks
// their look. Each instance holds a reference on the entry of its size.
#pragma once

#include <cstdint>

struct Bitmap;
struct Resource;

// The largest size (pixels across) a widget's generated graphics are made
// for; past it nothing is made or drawn.
constexpr int32_t WIDGET_GRAPHICS_MAX_SIZE = 2048;
constexpr int32_t WIDGET_GRAPHICS_BITMAPS = 5;

struct WidgetGraphics {
  int32_t size = 0;
  int32_t refs = 0;
  Bitmap* bitmaps[WIDGET_GRAPHICS_BITMAPS] = {};
  WidgetGraphics* next = nullptr;
};

struct WidgetGraphicsCache {
  WidgetGraphics* first = nullptr;
  int32_t style = 1;
  // Fills the bitmaps of an entry for its size and the style.
  void (*generate)(WidgetGraphics* entry, int32_t style) = nullptr;
  Resource* skinText = nullptr;
};

// Reads the style from a skin description: the last "style" element whose
// "name" is "Pixel" (1), "Flat" (2), "Shaded" (3) or "Classic" (0); 1 when
// there is none.
[[nodiscard]] int32_t WidgetSkin_ReadStyle(const char* text);

// Takes a reference on the entry of that size, making it when missing.
// Null for sizes outside 1..WIDGET_GRAPHICS_MAX_SIZE or when memory is short.
[[nodiscard]] WidgetGraphics* WidgetCache_Acquire(WidgetGraphicsCache* cache, int32_t size);
// Gives the reference in *slot back (once: the slot is cleared); an entry
// without references is freed.
void WidgetCache_Release(WidgetGraphicsCache* cache, WidgetGraphics** slot);
// Stores the style and regenerates every entry when it differs.
void WidgetCache_SetStyle(WidgetGraphicsCache* cache, int32_t style);
int32_t WidgetCache_Count(const WidgetGraphicsCache* cache);
// Acquires the skin text, listens to its reloads and reads it once.
void WidgetCache_AttachSkin(WidgetGraphicsCache* cache, const char* textName);
// The current resource scale (0 or 1) for generated bitmaps.
int32_t WidgetCache_Scale();
