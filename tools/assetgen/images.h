// The table of named images: each row is drawn at normal and "@2x" density
// by the asset generator. Add a row for every image a part of the programs
// names; the name may contain folders ("object/fader_bar_top").
#pragma once

#include <vector>

#include "draw.h"

struct NamedImage {
  const char* name;
  int width;   // logical pixels
  int height;  // logical pixels
  void (*draw)(Canvas& canvas);
};

const std::vector<NamedImage>& NamedImages();
