// A render window driver over the headless native windows: each window's
// frame lands in a surface of the test's own (0x00RRGGBB words, grown to
// the window's size when locked), where the test reads it back.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "graphics/render.h"
#include "platform/host/oswindow_headless_testing.h"

inline std::map<OSWINDOW*, std::vector<uint32_t>>& HeadlessSurfaces() {
  static std::map<OSWINDOW*, std::vector<uint32_t>> surfaces;
  return surfaces;
}

inline RenderWindowDriver HeadlessSurfaces_Driver() {
  RenderWindowDriver driver;
  driver.getSize = [](void*, OSWINDOW* window, int32_t* w, int32_t* h) -> int32_t {
    OsHeadlessWindow state;
    if (!OsHeadless_GetWindow(window, &state)) return 0;
    *w = state.width;
    *h = state.height;
    return 1;
  };
  driver.lockSurface = [](void*, OSWINDOW* window, RenderSurface* out) -> int32_t {
    OsHeadlessWindow state;
    if (!OsHeadless_GetWindow(window, &state)) return 0;
    std::vector<uint32_t>& s = HeadlessSurfaces()[window];
    s.resize(size_t(state.width) * size_t(state.height));
    out->pixels = s.data();
    out->pitch = state.width * 4;
    out->width = state.width;
    out->height = state.height;
    return 1;
  };
  driver.unlockSurface = [](void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {};
  return driver;
}
