// The Direct3D back end: device, install, frames, the view transform,
// presentation and release.
//
// Pixel convention (that of Direct3D 9, kept by SoftDevice): pixel (i, j) is
// the square around the integer point (i, j) and a triangle covers the
// pixel when that centre lies inside it, top-left rule on its edges. A
// rectangle with integer corners (x0, y0)-(x1, y1) in the projection's
// units therefore covers pixels x0..x1-1 by y0..y1-1; textured quads shift
// their texture coordinates by half a pixel so that every pixel centre
// samples the centre of its texel (d3d_slots.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/d3d_internal.h"
#include "platform/display.h"
#include "platform/saturate.h"

namespace {

D3DState* g_state = nullptr;

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

void ApplyDefaultStates(SOFTDEVICE* device) {
  SoftDevice_SetRenderState(device, SD_RS_SRCBLEND, SD_BLEND_SRCALPHA);
  SoftDevice_SetRenderState(device, SD_RS_DESTBLEND, SD_BLEND_INVSRCALPHA);
  SoftDevice_SetRenderState(device, SD_RS_ZENABLE, 0);
  SoftDevice_SetRenderState(device, SD_RS_CULLMODE, SD_CULL_NONE);
  SoftDevice_SetRenderState(device, SD_RS_LIGHTING, 0);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_COLOROP, SD_TOP_MODULATE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_COLORARG1, SD_TA_TEXTURE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_COLORARG2, SD_TA_DIFFUSE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAOP, SD_TOP_MODULATE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAARG1, SD_TA_TEXTURE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAARG2, SD_TA_DIFFUSE);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_ADDRESSV, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_MAGFILTER, SD_FILTER_POINT);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_MINFILTER, SD_FILTER_POINT);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_MIPFILTER, SD_FILTER_POINT);
}

// Reports an install failure: shown only for the first install.
int32_t InstallFailed(const char* text) {
  D3DState& s = D3D_State();
  if (s.firstInstall && s.messageHook.showError)
    s.messageHook.showError(s.messageHook.user, "Direct3D Error", text);
  return Error_Set("%s", text);
}

// The size of the bound colour surface in pixels.
void TargetSize(int32_t* width, int32_t* height) {
  D3DState& s = D3D_State();
  *width = 0;
  *height = 0;
  if (!s.device) return;
  SoftSurfaceDesc desc = {};
  if (SoftDevice_GetSurfaceDesc(SoftDevice_GetRenderTarget(s.device), &desc) == SD_OK) {
    *width = desc.width;
    *height = desc.height;
  }
}

// The frame's projection of its window's logical size.
void ProjectFrame() {
  D3DState& s = D3D_State();
  D3D_Ortho(s.projection, 0.0f, float(s.frameWidth), float(s.frameHeight), 0.0f, -1.0f, 1.0f);
  int32_t tw = 0, th = 0;
  TargetSize(&tw, &th);
  SoftViewport vp = {0, 0, Clamp(Math_FloatToInt(double(s.frameWidth) * s.displayScale), 0, tw),
                     Clamp(Math_FloatToInt(double(s.frameHeight) * s.displayScale), 0, th), 0.0f, 1.0f};
  s.clipEmpty = vp.width < 1 || vp.height < 1;
  if (!s.clipEmpty) SoftDevice_SetViewport(s.device, &vp);
}

// Draws the frames that follow into the window's own pixels when its
// surface lends them (nothing is copied at present, and the back buffer
// keeps no picture of its own), else into the back buffer's storage.
// True when the window's pixels were lent.
bool LendWindowPixels(OSWINDOW* window) {
  D3DState& s = D3D_State();
  s.lentWindow = nullptr;
  s.lentPixels = nullptr;
  const RenderWindowDriver* driver = Render_GetWindowDriver();
  RenderSurface surface;
  if (window && driver->lockSurface && driver->lockSurface(driver->user, window, &surface) && surface.pixels &&
      SoftDevice_LendBackBuffer(s.device, surface.pixels, surface.pitch, surface.width, surface.height) == SD_OK) {
    s.lentWindow = window;
    s.lentPixels = surface.pixels;
    s.lentPitch = surface.pitch;
    s.lentWidth = surface.width;
    s.lentHeight = surface.height;
    return true;
  }
  SoftDevice_LendBackBuffer(s.device, nullptr, 0, 0, 0);
  return false;
}

// Releases everything and installs again; after a loss in the middle of a
// frame the new device continues the frame (scene, projection, clip), in
// the window's pixels when the frame drew there. What a frame drew into its
// window's pixels stays to be shown.
int32_t Reinstall() {
  D3DState& s = D3D_State();
  bool inFrame = s.inScene != 0;
  bool wasCurrent = s.current != nullptr;
  OSWINDOW* lentWindow = s.lentWindow;
  void* lentPixels = s.lentPixels;
  const int32_t lentPitch = s.lentPitch, lentWidth = s.lentWidth, lentHeight = s.lentHeight;
  D3D_ReleaseAll();
  if (!D3D_Install(s.displayScale)) return 0;
  if (inFrame && lentWindow) {
    if (LendWindowPixels(lentWindow)) SoftDevice_SetRenderTarget(s.device, s.backBuffer);
  } else {
    s.lentWindow = lentWindow;
    s.lentPixels = lentPixels;
    s.lentPitch = lentPitch;
    s.lentWidth = lentWidth;
    s.lentHeight = lentHeight;
  }
  if (inFrame && SoftDevice_BeginScene(s.device) == SD_OK) {
    s.inScene = 1;
    ProjectFrame();
    const DrawContext* dc = Render_Context();
    if (dc->clip.width > 0 && dc->clip.height > 0)
      D3D_SetViewTransform(dc->clip.x, dc->clip.y, dc->clip.width, dc->clip.height);
  }
  if (wasCurrent) s.current = s.device;
  return 1;
}

const RenderBackend kBackend = {
    "directx",      D3D_Install,     D3D_BeginFrame, D3D_SetViewTransform, D3D_FillPolygon,
    D3D_FillTexturedPolygon, D3D_EndFrame, D3D_Present, D3D_SetDpiScale, D3D_ReleaseAll,
};

}  // namespace

D3DState& D3D_State() {
  // Made on first use and kept for the life of the process (the vertex
  // buffers live in it).
  if (!g_state) g_state = new D3DState();
  return *g_state;
}

const RenderBackend* D3D_GetBackend() { return &kBackend; }

void D3D_SetMessageHook(const D3DMessageHook* hook) {
  D3D_State().messageHook = hook ? *hook : D3DMessageHook{};
}

// ---------------------------------------------------------------------------
// Matrices and colours

void D3D_Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void D3D_Ortho(float* m, float l, float r, float b, float t, float n, float f) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = 1.0f / (f - n);
  m[12] = (l + r) / (l - r);
  m[13] = (t + b) / (b - t);
  m[14] = n / (n - f);
  m[15] = 1.0f;
}

namespace {
uint32_t Channel(uint32_t byte) { return ((byte & 0x80u) ? 127u : byte) * 2u; }
}  // namespace

uint32_t D3D_PlainColour(ColourWord c) {
  uint32_t alpha = (c & (1u << 29)) ? 127u : ((c >> 24) & 0x1Fu) * 4u;
  return ((alpha * 2u) << 24) | (Channel((c >> 16) & 0xFF) << 16) | (Channel((c >> 8) & 0xFF) << 8) |
         Channel(c & 0xFF);
}

uint32_t D3D_FloatColour(float red, float green, float blue, float alpha) {
  auto channel = [](float v) {
    if (!(v > 0.0f)) return 0u;  // NaN too
    if (v >= 1.0f) return 255u;
    return uint32_t(v * 255.0f + 0.5f);
  };
  return (channel(alpha) << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

bool D3D_FormatHasAlpha(const Bitmap* bitmap) {
  return bitmap && (bitmap->format == BITMAP_FORMAT_8888 || bitmap->format == BITMAP_FORMAT_3454);
}

uint32_t D3D_TintColour(ColourWord tint, const Bitmap* bitmap) {
  return D3D_TintColourFor(tint, D3D_FormatHasAlpha(bitmap));
}

uint32_t D3D_TintColourFor(ColourWord tint, bool sourceHasAlpha) {
  if ((tint & 0x3FFFFFFFu) == 0) return 0xFFFFFFFFu;
  if (sourceHasAlpha && (tint >> 30) == 0 && ((tint >> 24) & 0x3F) == 0)
    tint |= 1u << 29;  // full alpha
  return D3D_PlainColour(tint);
}

void D3D_SetBlend(uint32_t mode, bool multiply, bool sourceHasAlpha) {
  SOFTDEVICE* d = D3D_State().device;
  mode &= 3u;
  if (mode == 0 && !sourceHasAlpha) {
    SoftDevice_SetRenderState(d, SD_RS_ALPHABLENDENABLE, 0);
    return;
  }
  SoftDevice_SetRenderState(d, SD_RS_ALPHABLENDENABLE, 1);
  if (mode == 3 && multiply) {
    SoftDevice_SetRenderState(d, SD_RS_SRCBLEND, SD_BLEND_DESTCOLOR);
    SoftDevice_SetRenderState(d, SD_RS_DESTBLEND, SD_BLEND_ZERO);
    return;
  }
  SoftDevice_SetRenderState(d, SD_RS_SRCBLEND, SD_BLEND_SRCALPHA);
  SoftDevice_SetRenderState(d, SD_RS_DESTBLEND, mode == 2 ? SD_BLEND_ONE : SD_BLEND_INVSRCALPHA);
}

void D3D_RestoreBlend() { SoftDevice_SetRenderState(D3D_State().device, SD_RS_SRCBLEND, SD_BLEND_SRCALPHA); }

// ---------------------------------------------------------------------------
// Install and release

int32_t D3D_Install(float displayScale) {
  D3DState& s = D3D_State();
  if (displayScale > 0.0f && std::isfinite(displayScale)) s.displayScale = displayScale;
  if (s.device) D3D_ReleaseAll();
  s.object = true;  // the software adapter is always there

  // A frame draws into its window's own pixels; the back buffer's storage
  // is only drawn into for a window whose surface lends none, and grows to
  // the largest such window. It starts at one pixel.
  int32_t dx = 0, dy = 0, dw = 0, dh = 0;
  Display_GetDesktopRect(&dx, &dy, &dw, &dh);
  if (dw <= 0 || dh <= 0) {
    s.object = false;
    return InstallFailed("Unable to configure Direct3D, please install DirectX correctly");
  }
  s.params.backBufferWidth = 1;
  s.params.backBufferHeight = 1;
  s.params.backBufferFormat = SD_FMT_X8R8G8B8;
  s.params.autoDepthStencil = 1;

  SOFTDEVICE* device = nullptr;
  SoftResult result = SoftDevice_Create(&s.params, &device);
  if (result != SD_OK) result = SoftDevice_Create(&s.params, &device);  // the second way of making it
  if (result != SD_OK || !device) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Unable to use Direct3D, please install DirectX (error 0x%08X, backbuffer %dx%d:%d, "
                  "window 0x%08X)",
                  uint32_t(result), Clamp(dw, 1, 16384), Clamp(dh, 1, 16384),
                  int32_t(s.params.backBufferFormat), 0u);
    s.object = false;
    return InstallFailed(text);
  }
  s.device = device;
  s.backBuffer = SoftDevice_GetBackBuffer(device);
  s.depthStencil = SoftDevice_GetAutoDepthStencil(device);
  ApplyDefaultStates(device);
  SoftDevice_Clear(device, 0, nullptr, SD_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  D3D_InstallSlots();
  D3D_InstallTextHooks();
  D3D_Identity(s.view);
  D3D_Identity(s.projection);
  s.firstInstall = 0;
  return 1;
}

void D3D_ReleaseAll() {
  if (!g_state) return;
  D3DState& s = *g_state;
  D3D_ReleaseGlyphTextures();
  while (s.textures.first) D3D_FreeTextureRecord(s.textures.first);
  s.backBuffer = nullptr;
  s.depthStencil = nullptr;
  s.lentWindow = nullptr;
  s.lentPixels = nullptr;
  if (s.device) SoftDevice_Destroy(s.device);
  s.device = nullptr;
  s.current = nullptr;
  s.object = false;
  s.inScene = 0;
  s.target = nullptr;
  s.targetScale = 0.0f;
}

int32_t D3D_EnsureDevice() {
  D3DState& s = D3D_State();
  if (!s.current || !s.device) return 0;
  if (SoftDevice_TestCooperativeLevel(s.device) == SD_OK) return 1;
  if (!Reinstall()) return 0;
  s.current = s.device;
  return 1;
}

bool D3D_ReadyToDraw() {
  D3DState& s = D3D_State();
  if (!s.current || s.clipEmpty) return false;
  if (!D3D_EnsureDevice() || s.clipEmpty) return false;
  D3D_ApplyTransforms();
  return true;
}

// ---------------------------------------------------------------------------
// Frames

int32_t D3D_BeginFrame(OSWINDOW* window, int32_t width, int32_t height) {
  D3DState& s = D3D_State();
  s.current = nullptr;
  s.targetScale = 0.0f;
  if (!s.device && !D3D_Install(s.displayScale)) return 0;
  if (SoftDevice_TestCooperativeLevel(s.device) != SD_OK && !Reinstall()) return 0;
  if (s.inScene) {  // a frame that was never ended
    SoftDevice_EndScene(s.device);
    s.inScene = 0;
  }
  // Without the window's pixels, grow the back buffer when this window
  // needs more than it has.
  int32_t needW = Clamp(Math_FloatToInt(std::ceil(double(width) * s.displayScale)), 0, 16384);
  int32_t needH = Clamp(Math_FloatToInt(std::ceil(double(height) * s.displayScale)), 0, 16384);
  if (!LendWindowPixels(window) && (needW > s.params.backBufferWidth || needH > s.params.backBufferHeight)) {
    int32_t w = needW > s.params.backBufferWidth ? needW : s.params.backBufferWidth;
    int32_t h = needH > s.params.backBufferHeight ? needH : s.params.backBufferHeight;
    if (SoftDevice_ResizeBackBuffer(s.device, w, h) == SD_OK) {
      s.params.backBufferWidth = w;
      s.params.backBufferHeight = h;
    }
  }
  SoftDevice_SetRenderTarget(s.device, s.backBuffer);
  SoftDevice_SetDepthStencilSurface(s.device, s.depthStencil);
  s.target = nullptr;
  if (SoftDevice_BeginScene(s.device) != SD_OK) return 0;
  s.inScene = 1;
  s.frameWidth = width < 0 ? 0 : width;
  s.frameHeight = height < 0 ? 0 : height;
  ProjectFrame();
  s.current = s.device;
  return 1;
}

void D3D_EndFrame() {
  D3DState& s = D3D_State();
  if (s.device && s.inScene) {
    while (SoftDevice_SceneDepth(s.device) > 0) SoftDevice_EndScene(s.device);
  }
  s.inScene = 0;
  // The window's pixels go back to it (the present shows them); the device
  // holds no pointer into a window between frames.
  if (s.device && SoftDevice_SceneDepth(s.device) == 0) SoftDevice_LendBackBuffer(s.device, nullptr, 0, 0, 0);
}

void D3D_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DState& s = D3D_State();
  const DrawContext* dc = Render_Context();
  double zoom = dc->zoom > 0.0f ? dc->zoom : 1.0;
  double scale = s.targetScale > 0.0f ? s.targetScale : s.displayScale;
  double fx = Display_GetScaleX(), fy = Display_GetScaleY();
  // Corners to device pixels: (scroll + zoom p) x scale.
  double left = (dc->scrollX + zoom * (double(x) * fx)) * scale;
  double top = (dc->scrollY + zoom * (double(y) * fy)) * scale;
  double right = (dc->scrollX + zoom * ((double(x) + w) * fx)) * scale;
  double bottom = (dc->scrollY + zoom * ((double(y) + h) * fy)) * scale;
  int32_t limitW = Math_FloatToInt(double(dc->targetWidth) * fx * scale);
  int32_t limitH = Math_FloatToInt(double(dc->targetHeight) * fy * scale);
  int32_t surfaceW = 0, surfaceH = 0;
  TargetSize(&surfaceW, &surfaceH);
  if (s.device) {
    if (limitW > surfaceW) limitW = surfaceW;
    if (limitH > surfaceH) limitH = surfaceH;
  }
  if (limitW < 0) limitW = 0;
  if (limitH < 0) limitH = 0;
  int32_t L = Clamp(Math_FloatToInt(std::floor(left)), 0, limitW);
  int32_t T = Clamp(Math_FloatToInt(std::floor(top)), 0, limitH);
  int32_t R = Clamp(Math_FloatToInt(std::ceil(right)), 0, limitW);
  int32_t B = Clamp(Math_FloatToInt(std::ceil(bottom)), 0, limitH);
  if (R <= L || B <= T) {
    s.clipEmpty = true;
    return;
  }
  s.clipEmpty = false;
  // The logical coordinates that map onto the pixel rectangle.
  auto back = [&](double pixel, double scroll, double factor) {
    return float((pixel / scale - scroll) / zoom / factor);
  };
  D3D_Ortho(s.projection, back(L, dc->scrollX, fx), back(R, dc->scrollX, fx), back(B, dc->scrollY, fy),
            back(T, dc->scrollY, fy), -1.0f, 1.0f);
  SoftViewport vp = {L, T, R - L, B - T, 0.0f, 1.0f};
  if (s.device) SoftDevice_SetViewport(s.device, &vp);
}

void D3D_ApplyTransforms() {
  D3DState& s = D3D_State();
  if (!s.device) return;
  float identity[16];
  D3D_Identity(identity);
  SoftDevice_SetTransform(s.device, SD_TS_PROJECTION, s.projection);
  SoftDevice_SetTransform(s.device, SD_TS_WORLD, identity);
  SoftDevice_SetTransform(s.device, SD_TS_VIEW, s.view);
}

void D3D_Present(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DState& s = D3D_State();
  s.current = nullptr;
  const RenderWindowDriver* driver = Render_GetWindowDriver();
  if (!window || !driver->getSize || !driver->lockSurface) return;
  int32_t ww = 0, wh = 0;
  if (!driver->getSize(driver->user, window, &ww, &wh)) return;
  int32_t pw = Math_FloatToInt(double(ww) * Display_GetScaleX() * s.displayScale);
  int32_t ph = Math_FloatToInt(double(wh) * Display_GetScaleY() * s.displayScale);
  int64_t px = x, py = y, sw = w, sh = h;
  if (px < 0) {
    sw += px;
    px = 0;
  }
  if (py < 0) {
    sh += py;
    py = 0;
  }
  if (px + sw > pw) sw = pw - px;
  if (py + sh > ph) sh = ph - py;
  if (sw < 1 || sh < 1) return;
  // The device itself decides, not the current-device mark that was just
  // cleared: a lost device is installed again first.
  if (!s.device) return;
  if (SoftDevice_TestCooperativeLevel(s.device) != SD_OK && !Reinstall()) return;
  RenderSurface surface;
  if (!driver->lockSurface(driver->user, window, &surface) || !surface.pixels) return;
  SoftRect rect = {int32_t(px), int32_t(py), int32_t(px + sw), int32_t(py + sh)};
  SoftResult result = SD_OK;
  if (window == s.lentWindow && surface.pixels == s.lentPixels && surface.pitch == s.lentPitch) {
    // The frame was drawn in place: the part shown is made opaque, as a
    // copy out of the back buffer makes it.
    result = SoftDevice_TestCooperativeLevel(s.device) == SD_OK ? SD_OK : SD_ERR_DEVICELOST;
    rect.right = std::min(rect.right, std::min(surface.width, s.lentWidth));
    rect.bottom = std::min(rect.bottom, std::min(surface.height, s.lentHeight));
    for (int32_t y = rect.top; result == SD_OK && y < rect.bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface.pixels) + size_t(y) * size_t(surface.pitch));
      for (int32_t x = rect.left; x < rect.right; ++x) row[x] |= 0xFF000000u;
    }
  } else if (window == s.lentWindow) {
    // The window's surface changed since its frame began: nothing drawn
    // is left to show.
    result = SD_ERR_INVALIDCALL;
  } else {
    SoftPresentTarget target = {surface.pixels, surface.pitch, surface.width, surface.height, SD_FMT_X8R8G8B8};
    result = SoftDevice_Present(s.device, &rect, &rect, &target);
  }
  if (driver->unlockSurface)
    driver->unlockSurface(driver->user, window, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top);
  if (result == SD_ERR_DEVICELOST && SoftDevice_Reset(s.device, &s.params) == SD_OK) {
    ApplyDefaultStates(s.device);
    s.target = nullptr;
    s.targetScale = 0.0f;
  }
}

void D3D_SetDpiScale(float scale) {
  if (scale > 0.0f && std::isfinite(scale)) D3D_State().displayScale = scale;
}

float D3D_GetDpiScale() { return D3D_State().displayScale; }
