// Canvas zoom of the controller plug-in: the zoom table's entries, the
// layout of the canvas frame for a zoom (content size, centring, scroll
// position, the device-sized cached bitmap), the zoom steps of the keys and
// the wheel and the anchoring that keeps the point under the pointer in
// place. The layout itself is OrvexPlugin::effectiveZoom, applyZoom,
// zoomTo, zoomStep and selectCurrentResolution (plugin_zoom.cpp); the pure
// computations below serve them and the tests.
//
// Every float-to-int conversion here saturates (NaN gives 0) and device
// sizes are bounded to 32..16384 before they size anything.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

// Pixels of the frame that "Fit" leaves free in each direction.
constexpr int32_t ORVEX_ZOOM_MARGIN = 28;
constexpr int32_t ORVEX_ZOOM_FIT = -1;

// True for one of the eight table values.
bool OrvexZoom_IsValue(int32_t value);

// Saturating conversions: truncation toward zero, ceiling, and rounding
// half away from zero.
[[nodiscard]] int32_t OrvexZoom_Truncate(double value);
int32_t OrvexZoom_Ceil(double value);
int32_t OrvexZoom_Round(double value);

// The zoom factor of a selection for a frame of frameWidth x frameHeight
// and a device of deviceWidth x deviceHeight (hasFrame false: no frame).
float OrvexZoom_Effective(int32_t selection, bool hasFrame, int32_t frameWidth, int32_t frameHeight,
                          int32_t deviceWidth, int32_t deviceHeight);
// The value one step in (direction > 0) or out (direction < 0) from the
// selection, given the zoom in effect; the selection itself when there is no
// step.
int32_t OrvexZoom_Step(int32_t selection, float effective, int32_t direction);

// Fills the 'zoom' combo with the eight entries (text, data = value) in
// table order and selects the entry of the selection (a table value).
void OrvexPlugin_fillZoomCombo(WINDOW* combo, int32_t selection);
