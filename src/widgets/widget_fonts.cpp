#include "widgets/widget_fonts.h"

void Widget_SetDefaultFont(WINDOW* window, int32_t size) {
  Resource* font = Window_AcquireFont(size, 0);
  if (!font) return;
  Window_SetFont(window, font);
  Window_ReleaseFont(font);
}
