// Images of the button, container, menu, scope and sequencer widgets: the
// frames, the tab-bar pieces and the button pictograms, drawn white so that
// the widgets tint them with their colours.
#pragma once

#include <vector>

#include "images.h"

// Rows to append to the named-image table.
const std::vector<NamedImage>& FrameAndButtonImages();
