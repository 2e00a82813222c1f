#include "controls/caption.h"

#include <string>

#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "window/window.h"

using namespace svPomelBridge;

const BitmapFont* Caption_WindowFont(WINDOW* window) {
  Resource* font = Window_GetFont(window);
  return font ? font->font() : nullptr;
}

int32_t Caption_FontSize(WINDOW* window) {
  int32_t size = Window_FontSize(Window_GetFont(window));
  return size > 0 ? size : 10;
}

namespace {

std::string WithoutMnemonics(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        out.push_back('&');
        ++p;
      }
      continue;
    }
    out.push_back(*p);
  }
  return out;
}

void DrawOnce(LabelView& label, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  LabelView_SetBounds(label, x, y, w, h);
  LabelView_SetPackedColor(label, colour);
  LabelView_Draw(label, 0, 0);
}

}  // namespace

void Caption_Draw(LabelView& label, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint32_t alignment, int32_t size, uint32_t colour, bool enabled, bool mnemonic) {
  if (!text || !*text || w <= 0 || h <= 0) return;
  LabelView_SetText(label, mnemonic ? WithoutMnemonics(text).c_str() : text);
  LabelView_SetFontSize(label, size);
  LabelView_SetPackedAlignment(label, uint8_t(alignment & 0xF0));
  if (enabled) {
    DrawOnce(label, x, y, w, h, colour);
  } else {
    DrawOnce(label, x + 1, y + 1, w, h, 0x606060);
    DrawOnce(label, x, y, w, h, 0x282828);
  }
}
