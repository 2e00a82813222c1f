// Generated widget graphics shared per size, and the skin style that picks
// their look. Each instance holds a reference on the entry of its size.
//
// The bitmaps of all entries together stay within a byte budget: when made
// bitmaps pass it, those of the entries drawn least recently are dropped
// (the entries and their references stay) and made again when drawn, so a
// project with many distinct sizes costs at most the budget.
#pragma once

#include <cstdint>

struct Bitmap;
class Resource;

// The largest size (pixels across) a widget's generated graphics are made
// for; past it nothing is made or drawn. A file may give a widget any
// width: the images of one such size cost up to 4 MiB (at double density)
// and milliseconds to make, so the bound keeps a project of many distinct
// sizes quick to show.
constexpr int32_t WIDGET_GRAPHICS_MAX_SIZE = 1024;
constexpr int32_t WIDGET_GRAPHICS_BITMAPS = 5;
// The pixel bytes of made bitmaps one class keeps.
constexpr uint64_t WIDGET_GRAPHICS_BUDGET = uint64_t(48) << 20;

struct WidgetGraphics {
  int32_t size = 0;
  int32_t refs = 0;
  Bitmap* bitmaps[WIDGET_GRAPHICS_BITMAPS] = {};
  WidgetGraphics* next = nullptr;
  // Whether the bitmaps are made, their pixel bytes, and the cache's use
  // count when the entry was last made or drawn.
  bool made = false;
  uint64_t bytes = 0;
  uint64_t lastUse = 0;
};

struct WidgetGraphicsCache {
  WidgetGraphics* first = nullptr;
  int32_t style = 1;
  // Fills the bitmaps of an entry for its size and the style.
  void (*generate)(WidgetGraphics* entry, int32_t style) = nullptr;
  Resource* skinText = nullptr;
  // Pixel bytes kept at most, pixel bytes of the made bitmaps, and the use
  // count that orders the entries by their last use.
  uint64_t budget = WIDGET_GRAPHICS_BUDGET;
  uint64_t bytes = 0;
  uint64_t uses = 0;
};

// Reads the style from a skin description: the last "style" element whose
// "name" is "Pixel" (1), "Flat" (2), "Shaded" (3) or "Classic" (0); 1 when
// there is none.
[[nodiscard]] int32_t WidgetSkin_ReadStyle(const char* text);

// Takes a reference on the entry of that size, making it when missing (and
// its bitmaps too while the cache is below its budget). Null for sizes
// outside 1..WIDGET_GRAPHICS_MAX_SIZE or when memory is short.
[[nodiscard]] WidgetGraphics* WidgetCache_Acquire(WidgetGraphicsCache* cache, int32_t size);
// The entry ready to draw: its bitmaps are made again when they were
// dropped, it counts as used now, and other entries' bitmaps are dropped,
// least recently used first, until the cache fits its budget. Answers the
// entry (null for none).
WidgetGraphics* WidgetCache_Use(WidgetGraphicsCache* cache, WidgetGraphics* entry);
// Gives the reference in *slot back (once: the slot is cleared); an entry
// without references is freed.
void WidgetCache_Release(WidgetGraphicsCache* cache, WidgetGraphics** slot);
// Stores the style and, when it differs, makes again the bitmaps of every
// entry that has them (the others are made in the new style when drawn).
void WidgetCache_SetStyle(WidgetGraphicsCache* cache, int32_t style);
// Acquires the skin text, listens to its reloads and reads it once.
void WidgetCache_AttachSkin(WidgetGraphicsCache* cache, const char* textName);
// The current resource scale (0 or 1) for generated bitmaps.
int32_t WidgetCache_Scale();
