// OpenGL rendering contexts over SDL 2, for the OpenGL render back end.
//
// HostGl_Open makes the hidden service window and its context: the first
// context of the process, with which every later context shares its objects
// (textures, programs, renderbuffers). While it is open, native windows of
// the SDL driver are made as OpenGL windows, and each gets its own context
// the first time one is asked for (HostGl_WindowContext); the context goes
// with its window. Pixel format: 32-bit RGBA, double buffered, no depth
// bits, 8 stencil bits where the display has such a format.
//
// The back end sees contexts as opaque records and reaches the GL entry
// points through HostGl_GetProcAddress only; no GL or SDL type leaves this
// layer. User-interface thread only.
#pragma once

#include <cstdint>

struct OSWINDOW;
struct HostGlContext;  // one rendering context

// Opens the service window and its context (SDL's video must be open: the
// SDL native-window driver). 1, or 0 with the last-error text
// "Cannot create an OpenGL context: <reason>". Opening twice is harmless.
[[nodiscard]] int32_t HostGl_Open();
// Destroys every window context, then the service context and window.
void HostGl_Close();
int32_t HostGl_IsOpen();

// The service window's context (null while closed).
HostGlContext* HostGl_ServiceContext();
// The context of a native window of the SDL driver, made (sharing objects
// with the service context) on the first call. Null while closed, for a
// window the driver does not know, or when the context cannot be made.
HostGlContext* HostGl_WindowContext(OSWINDOW* window);
// Makes the context current on this thread; 1, or 0.
[[nodiscard]] int32_t HostGl_MakeCurrent(HostGlContext* context);
// The context current now (one of ours), or null.
HostGlContext* HostGl_CurrentContext();
// 1 for a desktop OpenGL context, 0 for an embedded (ES) one.
int32_t HostGl_IsDesktop(HostGlContext* context);
// Stencil bits of the window's own framebuffer (its back buffer) for a
// window's context: 0 when it has none, and for the service context.
int32_t HostGl_StencilBits(HostGlContext* context);
// The drawable size of the context's window in physical pixels; 1, or 0.
int32_t HostGl_GetDrawableSize(HostGlContext* context, int32_t* width, int32_t* height);
// Shows the back buffer of the window's context (swaps the buffers).
void HostGl_Swap(OSWINDOW* window);
// Shows one part of the back buffer of the window's context (x, y, width,
// height: physical pixels, y from the top) without swapping: the back
// buffer keeps its content. 1, or 0 when the display cannot show a part
// (then only a swap shows the frame).
int32_t HostGl_ShowPart(OSWINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height);

// The address of a GL entry point by name; null when the driver has none.
void* HostGl_GetProcAddress(const char* name);

// Told before a context is destroyed (while it is still current), so that
// the back end forgets what it keeps for it.
struct HostGlObserver {
  void (*contextDestroyed)(void* user, HostGlContext* context) = nullptr;
  void* user = nullptr;
};
// Installs (copies) the observer; null removes it.
void HostGl_SetObserver(const HostGlObserver* observer);
