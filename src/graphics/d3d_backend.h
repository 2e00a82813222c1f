// The Direct3D back end of the render driver: every slot drawn with one
// device shared by all native windows. Each platform window is drawn into
// the one back buffer and a rectangle of it is presented into the window.
// The device is SoftDevice (graphics/softdevice/softdevice.h), our software
// implementation of the Direct3D 9 device model.
//
// The platform installs it with Render_Install(D3D_GetBackend(), scale);
// its frame, clip, polygon, present and scale operations are then reached
// through the render dispatch (graphics/render.h). Native windows are
// reached through the render window driver: their size, and a pixel
// surface to present into.
//
// Device loss: the device's cooperative level is tested at the start of
// every frame and before every draw; a lost device is released with
// everything made from it and the back end installs itself again. Bitmaps
// then rebuild their textures from their pixels on their next draw; render
// targets come back empty; glyph textures are made again at the next text
// draw.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "graphics/render.h"

// The operations of this back end for Render_Install.
const RenderBackend* D3D_GetBackend();

// Stores the scale; makes the device with a back buffer that covers the
// whole desktop (every monitor); sets the default states; clears to black;
// fills the slots and the text-engine hooks; resets the view matrix. 1, or
// 0 when the device cannot be made: the first install then reports the
// reason through the message hook ("Direct3D Error"), later installs (after
// device loss) fail silently. The last-error text holds the reason.
[[nodiscard]] int32_t D3D_Install(float displayScale);

// 1 when there is a current device that is usable, re-installing it after
// a loss first; 0 without a current device or when re-installing fails.
[[nodiscard]] int32_t D3D_EnsureDevice();

// Begins drawing a native window of width x height logical units: makes the
// device (when there is none), grows the back buffer when the window needs
// more, begins the scene, projects the window size onto the viewport and
// makes the device current. 1, or 0 when there is no usable device.
int32_t D3D_BeginFrame(OSWINDOW* window, int32_t width, int32_t height);

// Ends the scene of the frame.
void D3D_EndFrame();

// Applies the effective clip (target coordinates): projection and viewport
// of the clip under the context's zoom and scroll; an empty result discards
// later draws until the next clip.
void D3D_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h);

// Sets the device's projection, an identity world and the 2D transform as
// view matrix.
void D3D_ApplyTransforms();

// Presents the dirty rectangle (physical pixels) of the back buffer into the
// window's surface, clamped to the window; leaves no current device. A
// present that finds the device lost resets it.
void D3D_Present(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h);

// A new display scale; ignored unless above 0.
void D3D_SetDpiScale(float scale);
float D3D_GetDpiScale();

// Releases every glyph texture, every texture record (their bitmaps lose
// their textures) and the device. Harmless when nothing was installed.
void D3D_ReleaseAll();

// Polygons of count float (x, y) pairs relative to the window; 3 to 2048
// points, else nothing is drawn. The textured form takes texture
// coordinates in the bitmap's logical pixels, repeats the bitmap, and
// multiplies in mode 3. 1 when drawn.
int32_t D3D_FillPolygon(int32_t count, const float* points, ColourWord colour);
int32_t D3D_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap,
                                const float* textureCoordinates, ColourWord tint);

// Makes the bitmap's texture from its pixels (rounded up to powers of two
// when the device refuses the exact size). 1, or 0 (the bitmap stays
// without texture).
[[nodiscard]] int32_t D3D_CreateTexture(Bitmap* bitmap);

// ---------------------------------------------------------------------------
// Glyph atlas textures (8-bit coverage), keyed by a 64-bit handle the back
// end hands out: the text engine's texture hooks.

// Creates or refreshes the texture of an atlas. handle points at the atlas's
// two handle words; {0, 0} asks for a new handle, which is written there
// (handles never repeat while in use and 0 is never issued). 1, or 0 when
// no texture could be made (the record stays stale, text is skipped).
[[nodiscard]] int32_t D3D_UploadGlyphTexture(uint32_t handle[2], int32_t width, int32_t height,
                               const uint8_t* coverage);
// Releases the texture of a handle; unknown handles are ignored.
void D3D_ReleaseGlyphTexture(const uint32_t handle[2]);

// ---------------------------------------------------------------------------
// Seams.

// Where install failures are shown (the host's message box); without a hook
// they are only kept as the last-error text.
struct D3DMessageHook {
  void (*showError)(void* user, const char* caption, const char* text) = nullptr;
  void* user = nullptr;
};
void D3D_SetMessageHook(const D3DMessageHook* hook);
