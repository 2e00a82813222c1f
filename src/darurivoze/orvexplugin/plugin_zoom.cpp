// Canvas zoom: the zoom table, the canvas layout for a zoom and the zoom
// steps anchored at a frame position.
#include "darurivoze/orvexplugin/plugin_zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/combo.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "platform/saturate.h"
#include "runtime/runtime.h"

namespace {

const char* const kZoomTexts[ORVEX_ZOOM_COUNT] = {"Fit", "25%", "50%", "75%", "100%", "125%", "150%", "200%"};

// The device size the canvas is laid out for: 0 when a dimension is below 1
// (nothing is laid out then), else bounded to 32..16384.
bool DeviceSize(int32_t* width, int32_t* height) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (runtime.deviceWidth < 1 || runtime.deviceHeight < 1) return false;
  *width = OrvexPlugin_ClampDeviceSize(runtime.deviceWidth);
  *height = OrvexPlugin_ClampDeviceSize(runtime.deviceHeight);
  return true;
}

WINDOW* ZoomCombo() {
  WINDOW* main = Editor_Document().mainWindow;
  return Window_IsValid(main) ? Window_FindById(main, ORVEX_COMBO_ZOOM) : nullptr;
}

void SelectZoomItem(int32_t value) {
  WINDOW* combo = ZoomCombo();
  if (!combo) return;
  ComboItem_Select(Combo_FindItemByData(combo, reinterpret_cast<void*>(static_cast<intptr_t>(value))));
}

}  // namespace

bool OrvexZoom_IsValue(int32_t value) {
  for (int32_t i = 0; i < ORVEX_ZOOM_COUNT; ++i) {
    if (kOrvexZoomTable[i] == value) return true;
  }
  return false;
}

int32_t OrvexZoom_Truncate(double value) { return Math_FloatToInt(value); }

int32_t OrvexZoom_Ceil(double value) { return OrvexZoom_Truncate(std::isnan(value) ? 0.0 : std::ceil(value)); }

int32_t OrvexZoom_Round(double value) {
  if (std::isnan(value)) return 0;
  return OrvexZoom_Truncate(value > 0.0 ? value + 0.5 : value < 0.0 ? value - 0.5 : 0.0);
}

float OrvexZoom_Effective(int32_t selection, bool hasFrame, int32_t frameWidth, int32_t frameHeight,
                          int32_t deviceWidth, int32_t deviceHeight) {
  if (selection != ORVEX_ZOOM_FIT) return static_cast<float>(selection) / 100.0f;
  if (!hasFrame || deviceWidth < 1 || deviceHeight < 1) return 1.0f;
  const int64_t fw = std::max<int64_t>(1, int64_t(frameWidth) - ORVEX_ZOOM_MARGIN);
  const int64_t fh = std::max<int64_t>(1, int64_t(frameHeight) - ORVEX_ZOOM_MARGIN);
  float z = std::min(static_cast<float>(fw) / static_cast<float>(deviceWidth),
                     static_cast<float>(fh) / static_cast<float>(deviceHeight));
  z = std::min(z, 1.0f);
  return z > 0.0f ? z : 1.0f;
}

int32_t OrvexZoom_Step(int32_t selection, float effective, int32_t direction) {
  if (direction == 0) return selection;
  if (selection == ORVEX_ZOOM_FIT) {
    const float percent = effective * 100.0f;
    if (direction > 0) {
      for (int32_t i = 1; i < ORVEX_ZOOM_COUNT; ++i) {
        if (static_cast<float>(kOrvexZoomTable[i]) > percent + 0.01f) return kOrvexZoomTable[i];
      }
    } else {
      for (int32_t i = ORVEX_ZOOM_COUNT - 1; i >= 1; --i) {
        if (static_cast<float>(kOrvexZoomTable[i]) < percent - 0.01f) return kOrvexZoomTable[i];
      }
    }
    return selection;
  }
  for (int32_t i = 1; i < ORVEX_ZOOM_COUNT; ++i) {
    if (kOrvexZoomTable[i] != selection) continue;
    if (direction > 0 && i < ORVEX_ZOOM_COUNT - 1) return kOrvexZoomTable[i + 1];
    if (direction < 0 && i > 1) return kOrvexZoomTable[i - 1];
    return selection;
  }
  return selection;
}

void OrvexPlugin_fillZoomCombo(WINDOW* combo, int32_t selection) {
  if (!Window_IsValid(combo)) return;
  for (int32_t i = 0; i < ORVEX_ZOOM_COUNT; ++i) {
    COMBOITEM* item = Combo_AddItem(combo, kZoomTexts[i], nullptr,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(kOrvexZoomTable[i])), 0);
    if (item && kOrvexZoomTable[i] == selection) ComboItem_Select(item);
  }
}

// ---------------------------------------------------------------------------
// The members.

float OrvexPlugin::effectiveZoom() {
  WINDOW* frame = OrvexPlugin_Canvas();
  int32_t dw = 0, dh = 0;
  const bool device = DeviceSize(&dw, &dh);
  return OrvexZoom_Effective(zoomSelection, frame != nullptr && device, Window_GetWidth(frame),
                             Window_GetHeight(frame), dw, dh);
}

void OrvexPlugin::applyZoom() {
  WINDOW* frame = OrvexPlugin_Canvas();
  int32_t dw = 0, dh = 0;
  if (!frame || !DeviceSize(&dw, &dh)) return;
  const float z = effectiveZoom();
  // Single precision as the layout has always been computed, then the
  // ceiling, saturated.
  int32_t w = OrvexZoom_Ceil(static_cast<float>(dw) * z);
  int32_t h = OrvexZoom_Ceil(static_cast<float>(dh) * z);
  if (zoomSelection == ORVEX_ZOOM_FIT) {
    w = std::min<int32_t>(w, std::max<int32_t>(1, Window_GetWidth(frame) - ORVEX_ZOOM_MARGIN));
    h = std::min<int32_t>(h, std::max<int32_t>(1, Window_GetHeight(frame) - ORVEX_ZOOM_MARGIN));
  }
  const uint64_t serial = Window_GetSerial(frame);
  Window_SetContentSize(frame, w, h);
  if (!Window_IsAlive(frame, serial)) return;
  int32_t sx = 0, sy = 0;
  Window_GetScrollPos(frame, &sx, &sy);
  const int32_t vw = Window_GetVisibleWidth(frame);
  const int32_t vh = Window_GetVisibleHeight(frame);
  int32_t x0 = 0, y0 = 0, cw = vw, ch = vh;
  bool resetX = false, resetY = false;
  if (vw >= w) {
    x0 = (vw - w) / 2;
    cw = w;
    resetX = true;
  }
  if (vh >= h) {
    y0 = (vh - h) / 2;
    ch = h;
    resetY = true;
  }
  if (resetX) Window_SetScrollX(frame, 0);
  if (resetY && Window_IsAlive(frame, serial)) Window_SetScrollY(frame, 0);
  if (!Window_IsAlive(frame, serial)) return;
  Window_SetClientRect(frame, x0, y0, cw, ch);
  Window_SetZoom(frame, z);
  Window_SetCache(frame, 1, dw, dh);
}

void OrvexPlugin::zoomTo(int32_t value, int32_t x, int32_t y) {
  if (!OrvexZoom_IsValue(value)) return;
  WINDOW* frame = OrvexPlugin_Canvas();
  if (!frame) {
    zoomSelection = value;
    SelectZoomItem(value);
    return;
  }
  Rect client;
  Window_GetClientRect(frame, &client);
  if (x < 0) x = Window_GetWidth(frame) / 2;
  if (y < 0) y = Window_GetHeight(frame) / 2;
  int32_t sx = 0, sy = 0;
  Window_GetScrollPos(frame, &sx, &sy);
  float z = Window_GetZoom(frame);
  if (!(z > 0.0f)) z = 1.0f;
  int32_t dw = 0, dh = 0;
  if (!DeviceSize(&dw, &dh)) dw = dh = 0;
  const double ax = std::clamp((double(x) - client.x + sx) / z, 0.0, double(dw));
  const double ay = std::clamp((double(y) - client.y + sy) / z, 0.0, double(dh));
  zoomSelection = value;
  SelectZoomItem(value);
  applyZoom();
  frame = OrvexPlugin_Canvas();
  if (!frame) return;
  Window_GetClientRect(frame, &client);
  const double z2 = Window_GetZoom(frame);
  const uint64_t serial = Window_GetSerial(frame);
  Window_SetScrollX(frame, OrvexZoom_Round(z2 * ax + client.x - x));
  if (Window_IsAlive(frame, serial)) Window_SetScrollY(frame, OrvexZoom_Round(z2 * ay + client.y - y));
}

void OrvexPlugin::zoomStep(int32_t direction, int32_t x, int32_t y) {
  const int32_t value = OrvexZoom_Step(zoomSelection, effectiveZoom(), direction);
  if (value != zoomSelection) zoomTo(value, x, y);
}

void OrvexPlugin::selectCurrentResolution() {
  WINDOW* main = Editor_Document().mainWindow;
  WINDOW* combo = Window_IsValid(main) ? Window_FindById(main, ORVEX_COMBO_SIZE) : nullptr;
  if (!combo) return;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  DeviceResolution* found = nullptr;
  for (DeviceResolutionList* list : {&builtinResolutions, &userResolutions}) {
    for (DeviceResolution* r = list->first; r && !found; r = r->next) {
      if (r->width == runtime.deviceWidth && r->height == runtime.deviceHeight) found = r;
    }
    if (found) break;
  }
  COMBOITEM* item = found ? Combo_FindItemByData(combo, found) : nullptr;
  if (item) {
    ComboItem_Select(item);
    return;
  }
  // A size no entry has: the box names none (not the entry chosen last).
  Combo_ClearSelection(combo);
  Window_SetText(combo, "");
}
