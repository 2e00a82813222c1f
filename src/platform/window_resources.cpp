// The window system's resource hooks backed by the resource manager: fonts
// of the default family, their bitmap fonts for measuring, and the current
// scale level for cache bitmaps.
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "platform/window_internal.h"

namespace {

Resource* GetFont(int32_t size, int32_t style) { return Resources_GetFont(nullptr, size, style); }

void AddFontRef(Resource* font) { Resources_AddRef(font); }

void ReleaseFont(Resource* font) { Resources_Release(font); }

void MeasureText(Resource* font, const char* text, int32_t* width, int32_t* height) {
  DisplayRect r;
  BitmapFont_MeasureText(font ? font->font() : nullptr, &r, text, -1, 0);
  if (width) *width = r.width;
  if (height) *height = r.height;
}

int32_t FontSize(Resource* font) { return font ? font->request.size : 0; }

int32_t ScaleLevel() {
  int32_t level = 0;
  if (!Resources_GetOption(RESOURCE_OPTION_SCALE, &level)) return 0;
  return level;
}

}  // namespace

WindowResourceHooks Window_ResourceManagerHooks() {
  WindowResourceHooks hooks;
  hooks.getFont = GetFont;
  hooks.addFontRef = AddFontRef;
  hooks.releaseFont = ReleaseFont;
  hooks.measureText = MeasureText;
  hooks.fontSize = FontSize;
  hooks.scaleLevel = ScaleLevel;
  return hooks;
}
