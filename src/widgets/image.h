// The image widget: a project image at its natural size, fitted with its
// proportions or stretched over the widget. It takes no touches.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "widgets/widget.h"

class Resource;

enum {
  IMAGE_NATURAL = 0,
  IMAGE_PROPORTIONAL = 1,
  IMAGE_FREE = 2,
};

class IMAGE : public OBJECT {
 public:
  cstring<256> bitmapName;  // the "bitmap" attribute: an image resource name
  cstring<256> loadedName;
  Resource* image = nullptr;
  int32_t resizeable = IMAGE_NATURAL;

  IMAGE();
  ~IMAGE() override;
};

void Image_RegisterClass();
// The class's create and delete procedures: a record charged to the runtime
// of the window it is made in / the record back to that runtime.
[[nodiscard]] WINDOW* Image_Create(WINDOW* parent);
void Image_Delete(WINDOW* window);
intptr_t Image_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Image_Draw(WINDOW* window, int32_t width, int32_t height);
void Image_Process(WINDOW* window);
// The size rule applied to a requested width and height (in place).
void Image_ApplySizeRule(IMAGE* image, int32_t* width, int32_t* height);
