#include "platform/display.h"
#include "platform/display_testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/host/oswindow.h"
#include "platform/host/prefs.h"
#include "platform/saturate.h"

namespace {

DISPLAYBACKEND g_backend{};
std::vector<DISPLAYINFO> g_testMonitors;

Rect g_desktop{0, 0, 4096, 1536};
float g_scale = 1.0f;
int32_t g_rotation = 0;

// value / scale truncated toward zero, saturating; NaN gives 0.
int32_t DivideTruncate(int64_t value, float scale) { return Math_FloatToInt(double(value) / double(scale)); }

float UsableScale(float scale) { return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f; }

int32_t MonitorCount() {
  if (!g_backend.count) return 0;
  int32_t n = g_backend.count(g_backend.user);
  return n > 0 ? n : 0;
}

// Monitor handles are index + 1, so that the first monitor is not null.
DISPLAYMONITOR* HandleOf(int32_t index) {
  return reinterpret_cast<DISPLAYMONITOR*>(static_cast<uintptr_t>(index) + 1);
}
int32_t IndexOf(DISPLAYMONITOR* monitor) {
  uintptr_t v = reinterpret_cast<uintptr_t>(monitor);
  if (v == 0 || v > uintptr_t(std::numeric_limits<int32_t>::max())) return -1;
  return int32_t(v - 1);
}

void PrepareInfo(DISPLAYINFO* info) {
  *info = DISPLAYINFO{};
  info->scale = 1.0f;
}

int32_t TestCount(void*) { return int32_t(g_testMonitors.size()); }

int32_t TestDescribe(void*, int32_t index, DISPLAYINFO* info) {
  if (index < 0 || size_t(index) >= g_testMonitors.size()) return 0;
  const DISPLAYINFO& m = g_testMonitors[size_t(index)];
  if (m.scale < 0.0f) return 0;
  *info = m;
  info->name[DISPLAY_NAME_SIZE - 1] = 0;
  return 1;
}

void PutLE32(uint8_t* p, int32_t value) {
  uint32_t v = uint32_t(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

int32_t GetLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Area shared by two rectangles (0 when apart) and the squared distance
// between them (0 when they touch or overlap).
int64_t SharedArea(const Rect& a, const Rect& b) {
  int64_t left = std::max<int64_t>(a.x, b.x);
  int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  int64_t top = std::max<int64_t>(a.y, b.y);
  int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

double Distance2(const Rect& a, const Rect& b) {
  double dx = 0, dy = 0;
  double aRight = double(a.x) + a.width, bRight = double(b.x) + b.width;
  double aBottom = double(a.y) + a.height, bBottom = double(b.y) + b.height;
  if (aRight < b.x) dx = b.x - aRight;
  else if (bRight < a.x) dx = a.x - bRight;
  if (aBottom < b.y) dy = b.y - aBottom;
  else if (bBottom < a.y) dy = a.y - bBottom;
  return dx * dx + dy * dy;
}

}  // namespace

void Display_SetBackend(const DISPLAYBACKEND* backend) {
  g_backend = backend ? *backend : DISPLAYBACKEND{};
}

void Display_SetTestMonitors(const DISPLAYINFO* monitors, int32_t count) {
  g_testMonitors.assign(monitors && count > 0 ? monitors : nullptr,
                        monitors && count > 0 ? monitors + count : nullptr);
  DISPLAYBACKEND backend{TestCount, TestDescribe, nullptr};
  Display_SetBackend(&backend);
}

void Display_ResetState() {
  g_desktop = Rect{0, 0, 4096, 1536};
  g_scale = 1.0f;
  OsWindow_SetScale(1.0f);
  g_rotation = 0;
}

// ---------------------------------------------------------------------------

int32_t Display_Refresh() {
  bool found = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (DISPLAYMONITOR* m = Display_FirstMonitor(); m; m = Display_NextMonitor(m)) {
    DISPLAYINFO info;
    if (!Display_GetMonitorInfo(m, &info)) continue;
    int64_t l = info.rect.x, t = info.rect.y;
    int64_t r = l + info.rect.width, b = t + info.rect.height;
    if (!found) {
      left = l, top = t, right = r, bottom = b;
      found = true;
    } else {
      left = std::min(left, l);
      top = std::min(top, t);
      right = std::max(right, r);
      bottom = std::max(bottom, b);
    }
  }
  if (!found) return 0;
  Rect u{Math_SaturateInt(left), Math_SaturateInt(top), Math_SaturateInt(right - left), Math_SaturateInt(bottom - top)};
  if (u.x == g_desktop.x && u.y == g_desktop.y && u.width == g_desktop.width && u.height == g_desktop.height)
    return 0;
  g_desktop = u;
  return 1;
}

void Display_GetDesktopRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (x) *x = g_desktop.x;
  if (y) *y = g_desktop.y;
  if (width) *width = g_desktop.width;
  if (height) *height = g_desktop.height;
}

DISPLAYMONITOR* Display_FirstMonitor() { return MonitorCount() > 0 ? HandleOf(0) : nullptr; }

DISPLAYMONITOR* Display_NextMonitor(DISPLAYMONITOR* monitor) {
  int32_t index = IndexOf(monitor);
  if (index < 0 || index + 1 >= MonitorCount()) return nullptr;
  return HandleOf(index + 1);
}

int32_t Display_GetMonitorInfo(DISPLAYMONITOR* monitor, DISPLAYINFO* info) {
  if (!info) return 0;
  PrepareInfo(info);
  int32_t index = IndexOf(monitor);
  if (index < 0 || index >= MonitorCount() || !g_backend.describe) return 0;
  if (!g_backend.describe(g_backend.user, index, info)) {
    PrepareInfo(info);
    return 0;
  }
  info->name[DISPLAY_NAME_SIZE - 1] = 0;
  return 1;
}

DISPLAYMONITOR* Display_MonitorFromRect(const Rect* rect) {
  if (!rect) return nullptr;
  DISPLAYMONITOR* best = nullptr;
  int64_t bestArea = 0;
  double bestDistance = 0;
  for (DISPLAYMONITOR* m = Display_FirstMonitor(); m; m = Display_NextMonitor(m)) {
    DISPLAYINFO info;
    if (!Display_GetMonitorInfo(m, &info)) continue;
    int64_t area = SharedArea(*rect, info.rect);
    double distance = Distance2(*rect, info.rect);
    bool better = !best || (area > bestArea) || (area == 0 && bestArea == 0 && distance < bestDistance);
    if (better) {
      best = m;
      bestArea = area;
      bestDistance = distance;
    }
  }
  return best;
}

int32_t Display_GetMonitorRectNear(const Rect* window, int32_t workArea, Rect* out) {
  if (!out) return 0;
  *out = Rect{};
  DISPLAYINFO info;
  DISPLAYMONITOR* m = Display_MonitorFromRect(window);
  if (!m || !Display_GetMonitorInfo(m, &info)) return 0;
  const Rect& r = workArea ? info.workRect : info.rect;
  float s = UsableScale(g_scale);
  *out = Rect{DivideTruncate(r.x, s), DivideTruncate(r.y, s), DivideTruncate(r.width, s),
                     DivideTruncate(r.height, s)};
  return 1;
}

// ---------------------------------------------------------------------------

float Display_GetScale() { return g_scale; }

void Display_SetScale(float scale) {
  if (scale > 0.0f && std::isfinite(scale)) g_scale = scale;
  OsWindow_SetScale(g_scale);  // the native windows size and place themselves with it
}

float Display_GetScaleX() { return 1.0f; }
float Display_GetScaleY() { return 1.0f; }

int32_t Display_GetRotation() { return g_rotation; }
void Display_SetRotation(int32_t rotation) { g_rotation = rotation; }

// ---------------------------------------------------------------------------

Rect* Display_FitRect(Rect* out, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bx,
                             int32_t by, int32_t bw, int32_t bh, int32_t mw, int32_t mh, int32_t partial) {
  if (!out) return nullptr;
  if (bw <= 0 || bh <= 4) {
    *out = Rect{x, y, w, h};
    return out;
  }
  int64_t W = std::min<int64_t>(std::max<int64_t>(w, mw), bw);
  int64_t H = std::min<int64_t>(std::max<int64_t>(h, mh), int64_t(bh) - 4);
  int64_t X = x, Y = y;
  if (!partial) {
    X = std::max<int64_t>(std::min<int64_t>(X, int64_t(bx) + bw - W), bx);
    Y = std::max<int64_t>(std::min<int64_t>(Y, int64_t(by) + bh - H), by);
  } else {
    int64_t vw = std::min<int64_t>(W, 62), vh = std::min<int64_t>(H, 62);
    X = std::max<int64_t>(std::min<int64_t>(X, int64_t(bx) + bw - vw), int64_t(bx) - W + vw);
    Y = std::max<int64_t>(std::min<int64_t>(Y, int64_t(by) + bh - vh), by);
  }
  *out = Rect{Math_SaturateInt(X), Math_SaturateInt(Y), Math_SaturateInt(W), Math_SaturateInt(H)};
  return out;
}

// ---------------------------------------------------------------------------

void Display_EncodePlacement(const DisplayPlacement* placement, uint8_t bytes[DISPLAY_PLACEMENT_SIZE]) {
  std::memset(bytes, 0, DISPLAY_PLACEMENT_SIZE);
  if (!placement) return;
  size_t n = strnlen(placement->monitor, DISPLAY_NAME_SIZE - 1);
  std::memcpy(bytes, placement->monitor, n);
  PutLE32(bytes + 512, placement->x);
  PutLE32(bytes + 516, placement->y);
  PutLE32(bytes + 520, placement->width);
  PutLE32(bytes + 524, placement->height);
}

void Display_DecodePlacement(const uint8_t bytes[DISPLAY_PLACEMENT_SIZE], DisplayPlacement* placement) {
  if (!placement) return;
  std::memcpy(placement->monitor, bytes, DISPLAY_NAME_SIZE);
  placement->monitor[DISPLAY_NAME_SIZE - 1] = 0;
  placement->x = GetLE32(bytes + 512);
  placement->y = GetLE32(bytes + 516);
  placement->width = GetLE32(bytes + 520);
  placement->height = GetLE32(bytes + 524);
}

int32_t Display_RestorePlacement(DisplayLayout* out, int32_t width, int32_t height, int32_t minWidth,
                                 int32_t minHeight) {
  if (!out || minWidth <= 0 || minHeight <= 0) return 0;
  bool defaultRequest = width == 0 && height == 0;
  if (!defaultRequest && (width < minWidth || height < minHeight)) return 0;

  uint8_t bytes[DISPLAY_PLACEMENT_SIZE] = {};
  DisplayPlacement stored;
  std::memset(&stored, 0, sizeof stored);
  bool haveStored = false;
  if (Prefs_ReadBinary(DISPLAY_PLACEMENT_VALUE, bytes, DISPLAY_PLACEMENT_SIZE)) {
    Display_DecodePlacement(bytes, &stored);
    haveStored = stored.width > 0 && stored.height > 0;
  }

  // The first monitor, replaced by a later primary one; a monitor with the
  // stored name wins outright.
  bool chosen = false;
  DISPLAYINFO pick{};
  for (DISPLAYMONITOR* m = Display_FirstMonitor(); m; m = Display_NextMonitor(m)) {
    DISPLAYINFO info;
    if (!Display_GetMonitorInfo(m, &info)) continue;
    if (haveStored && stored.monitor[0] && std::strcmp(info.name, stored.monitor) == 0) {
      pick = info;
      chosen = true;
      break;
    }
    if (!chosen || info.primary) {
      if (!chosen || !pick.primary) pick = info;
      chosen = true;
    }
  }
  if (!chosen) return 0;

  float s = UsableScale(pick.scale);
  int64_t wx = DivideTruncate(pick.workRect.x, s), wy = DivideTruncate(pick.workRect.y, s);
  int64_t ww = DivideTruncate(pick.workRect.width, s), wh = DivideTruncate(pick.workRect.height, s);
  if (ww <= 0 || wh - 4 <= 0) return 0;

  int32_t mw = int32_t(std::min<int64_t>(minWidth, ww));
  int32_t mh = int32_t(std::min<int64_t>(minHeight, wh - 4));
  if (!defaultRequest) {
    width = int32_t(std::min<int64_t>(width, ww));
    height = int32_t(std::min<int64_t>(height, wh - 4));
  }

  Rect candidate;
  if (haveStored) {
    candidate = Rect{stored.x, stored.y, stored.width, stored.height};
  } else if (defaultRequest) {
    candidate = Rect{16, 16, int32_t(ww - 32), int32_t(wh - 32)};
    if (candidate.width <= 0 || candidate.height <= 0) return 0;
  } else {
    candidate = Rect{int32_t((ww - width) / 2), int32_t((wh - height) / 2), width, height};
  }

  Rect fitted;
  Display_FitRect(&fitted, candidate.x, candidate.y, candidate.width, candidate.height, 0, 0, int32_t(ww),
                  int32_t(wh), mw, mh, 0);
  if (fitted.width <= 0 || fitted.height <= 0) return 0;

  Display_SetScale(s);
  *out = DisplayLayout{};
  out->x = Math_SaturateInt(int64_t(fitted.x) + wx);
  out->y = Math_SaturateInt(int64_t(fitted.y) + wy);
  out->width = fitted.width;
  out->height = fitted.height;
  out->minWidth = mw;
  out->minHeight = mh;
  out->maxWidth = 2147483647;
  out->maxHeight = 2147483647;
  return 1;
}

int32_t Display_MakePlacement(const Rect* outer, DisplayPlacement* placement) {
  if (!outer || !placement) return 0;
  DISPLAYINFO info;
  DISPLAYMONITOR* m = Display_MonitorFromRect(outer);
  if (!m || !Display_GetMonitorInfo(m, &info)) return 0;
  float s = UsableScale(info.scale);
  DisplayPlacement p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(p.monitor, info.name, strnlen(info.name, DISPLAY_NAME_SIZE - 1));
  p.x = DivideTruncate(int64_t(outer->x) - info.workRect.x, s);
  p.y = DivideTruncate(int64_t(outer->y) - info.workRect.y, s);
  p.width = DivideTruncate(outer->width, s);
  p.height = DivideTruncate(outer->height, s);
  if (p.width <= 0 || p.height <= 0) return 0;
  *placement = p;
  return 1;
}

int32_t Display_SavePlacement(const Rect* outer, int32_t minimised) {
  if (!outer || minimised) return 0;
  DisplayPlacement p;
  if (!Display_MakePlacement(outer, &p)) return 0;
  uint8_t bytes[DISPLAY_PLACEMENT_SIZE];
  Display_EncodePlacement(&p, bytes);
  return Prefs_WriteBinary(DISPLAY_PLACEMENT_VALUE, bytes, DISPLAY_PLACEMENT_SIZE);
}
