// Monitors, the desktop bounds, the display scale, and the placement of an
// application's main window.
//
// The monitors come from a display backend that the native window layer
// installs (Display_SetBackend); without one there are no monitors, so
// Display_Refresh keeps its defaults and no placement can be made. Tests
// install a fixed list (platform/display_testing.h).
//
// The placement of a main window is kept in the preference "WindowV2": the
// name of the monitor that showed it and the outer rectangle in logical
// units relative to that monitor's work area, so the window comes back on
// the same monitor at the same place (or on the primary monitor, fitted,
// when that monitor is gone).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/rect.h"

// The former name of the platform's rectangle.
using DisplayRect = Rect;

// Bytes of a monitor's name, terminator included.
constexpr int32_t DISPLAY_NAME_SIZE = 512;

// One monitor.
struct DISPLAYINFO {
  char name[DISPLAY_NAME_SIZE];  // friendly name, UTF-8, NUL-terminated; empty when unknown
  Rect rect;              // monitor rectangle, physical pixels of the virtual screen
  Rect workRect;          // work area (without panels), physical pixels
  int32_t preferredWidth;        // native resolution; 0 when unknown
  int32_t preferredHeight;
  float scale;                   // effective DPI / 96; 1.0 when unknown
  uint8_t primary;               // 1 for the primary monitor
};

// A monitor handle: a place in the backend's enumeration order. It holds no
// memory and is only meaningful until the display configuration changes.
struct DISPLAYMONITOR;

// The source of the monitor list. Every query asks afresh; nothing is
// cached.
struct DISPLAYBACKEND {
  // The number of monitors now, in the system's enumeration order.
  int32_t (*count)(void* user);
  // Describes monitor `index` into *info, which arrives prepared (name
  // empty, rectangles and preferred size 0, scale 1.0, primary 0). 1, or 0
  // when the system does not describe that monitor.
  int32_t (*describe)(void* user, int32_t index, DISPLAYINFO* info);
  void* user;
};

// Installs the backend (copied); null removes it (no monitors).
void Display_SetBackend(const DISPLAYBACKEND* backend);

// ---------------------------------------------------------------------------
// Monitors and desktop bounds

// Recomputes the desktop bounds as the union of every monitor's rectangle.
// 1 when they changed; 0 when they stayed or no monitor was found (the old
// bounds stay).
int32_t Display_Refresh();

// The desktop bounds in physical pixels; null outputs are skipped.
void Display_GetDesktopRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// The first monitor, or null when there is none.
DISPLAYMONITOR* Display_FirstMonitor();

// The monitor after `monitor` in enumeration order; null at the end or for
// a null argument.
DISPLAYMONITOR* Display_NextMonitor(DISPLAYMONITOR* monitor);

// Fills *info for the monitor: 1, or 0 for a null argument or when the
// system does not describe the monitor (info is then prepared but empty).
int32_t Display_GetMonitorInfo(DISPLAYMONITOR* monitor, DISPLAYINFO* info);

// The monitor nearest to a rectangle in physical pixels: the one that
// shares the largest area with it, else the one closest to it; among
// equals the first. Monitors without information are skipped. Null when
// there is none.
DISPLAYMONITOR* Display_MonitorFromRect(const Rect* rect);

// The rectangle (workArea 0) or work area (workArea 1) of the monitor
// nearest to a window's outer rectangle in physical pixels, each value
// divided by the display scale and truncated, into *out. 1, or 0 with all
// four values 0 when the rectangle or the monitor is missing.
int32_t Display_GetMonitorRectNear(const Rect* window, int32_t workArea, Rect* out);

// ---------------------------------------------------------------------------
// Scale and rotation

// The logical-to-physical factor of every native window.
float Display_GetScale();
// Values that are NaN, infinite or not above 0 are ignored.
void Display_SetScale(float scale);

// Horizontal and vertical scale of native windows on top of the display
// scale: always 1.0.
float Display_GetScaleX();
float Display_GetScaleY();

// Quarter turns of the display (0 unless a back end sets it).
int32_t Display_GetRotation();
void Display_SetRotation(int32_t rotation);

// ---------------------------------------------------------------------------
// Fitting

// Fits (x, y, w, h) into the bounds (bx, by, bw, bh) and returns out:
//   - bw <= 0 or bh <= 4: the rectangle unchanged;
//   - w = min(max(w, mw), bw), h = min(max(h, mh), bh - 4) (the 4 units
//     below the bounds stay free);
//   - full mode (partial 0): moved to lie wholly inside;
//   - partial mode: at least min(w, 62) units stay inside horizontally, the
//     top edge stays inside and at least min(h, 62) units stay above the
//     bottom.
// Computed without overflow; results saturate to the 32-bit range. A null
// out returns null.
Rect* Display_FitRect(Rect* out, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bx,
                             int32_t by, int32_t bw, int32_t bh, int32_t mw, int32_t mh, int32_t partial);

// ---------------------------------------------------------------------------
// Window placement ("WindowV2")

// Name of the preference and its exact size in bytes.
constexpr const char* DISPLAY_PLACEMENT_VALUE = "WindowV2";
constexpr int32_t DISPLAY_PLACEMENT_SIZE = 528;

// The content of "WindowV2". Offsets in the 528 stored bytes: 0 the name
// (UTF-8, NUL-terminated, at most 511 bytes, the rest zero), 512 x, 516 y,
// 520 width, 524 height (little-endian i32, logical units; x and y relative
// to the top-left corner of the monitor's work area).
struct DisplayPlacement {
  char monitor[DISPLAY_NAME_SIZE];
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The stored bytes of a placement (the name is cut at 511 bytes and
// zero-filled after its end).
void Display_EncodePlacement(const DisplayPlacement* placement, uint8_t bytes[DISPLAY_PLACEMENT_SIZE]);

// A placement from its stored bytes; the name always comes back terminated.
void Display_DecodePlacement(const uint8_t bytes[DISPLAY_PLACEMENT_SIZE], DisplayPlacement* placement);

// Where a main window goes: position and size in logical desktop units,
// its minimum size, and the maximum size 2147483647.
struct DisplayLayout {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
};

// Chooses the place of the main window. width and height both 0 ask for a
// large default window (16 units inside the work area); otherwise they are
// the wanted size, centred. A stored "WindowV2" whose size is above 0 wins:
// it goes back on the monitor of that name (or on the primary monitor when
// no monitor has that name) at the stored offsets, fitted wholly into the
// work area. On success the display scale becomes the chosen monitor's
// scale and 1 is returned. 0 (and *out untouched) for a null out, a minimum
// of 0 or below, a wanted size below the minimum, no monitor, a work area
// too small, or a result without size.
[[nodiscard]] int32_t Display_RestorePlacement(DisplayLayout* out, int32_t width, int32_t height, int32_t minWidth,
                                 int32_t minHeight);

// The placement of a window whose outer rectangle (physical pixels) is
// `outer`, relative to the work area of the monitor nearest to it and
// divided by that monitor's scale (truncated). 1, or 0 when there is no
// monitor or the size comes out 0 or below.
[[nodiscard]] int32_t Display_MakePlacement(const Rect* outer, DisplayPlacement* placement);

// Stores the placement of a window as "WindowV2". Nothing is saved for a
// null rectangle, a minimised window, no monitor, a size of 0 or below, or
// before the application code is known. 1 when the value was written,
// else 0.
[[nodiscard]] int32_t Display_SavePlacement(const Rect* outer, int32_t minimised);
