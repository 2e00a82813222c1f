// Drawing functions of the images of the grid widgets (pads, switches,
// leds), the multiball and the multi-slider. Each image is drawn light so
// that the widgets tint it with their colours.
#pragma once

#include "draw.h"

void PadsCorner(Canvas& c);
void SwitchUpperLeft(Canvas& c);
void SwitchLeft(Canvas& c);
void SwitchLowerLeftOdd(Canvas& c);
void SwitchLowerLeftEven(Canvas& c);
void Led(Canvas& c);
void AreaCorner(Canvas& c);
void AreaArrowUpLeft(Canvas& c);
void AreaArrowUp(Canvas& c);
void AreaArrowUpRight(Canvas& c);
void AreaArrowLeft(Canvas& c);
void AreaArrowRight(Canvas& c);
void AreaArrowDownLeft(Canvas& c);
void AreaArrowDown(Canvas& c);
void AreaArrowDownRight(Canvas& c);
void MultiSliderTop(Canvas& c);
void MultiSliderLeft(Canvas& c);
