// What the SDL native-window driver and the OpenGL contexts tell each other
// inside the host layer (no code outside platform/host/ includes this).
#pragma once

#include <SDL.h>

#include <cstdint>

struct OSWINDOW;

// The SDL window of a live record of the SDL driver, else null.
SDL_Window* OsSdl_NativeWindow(OSWINDOW* record);

// Destroys an SDL window of the program's. On X11 the process then knows
// its window as one it destroyed (OsX11_NoteDestroyedWindow): a wake-up
// that SDL sent to it from another thread just before is no fault.
void OsSdl_DestroyNativeWindow(SDL_Window* window);

// Window flags that native windows get while OpenGL contexts are open
// (SDL_WINDOW_OPENGL), else 0.
uint32_t HostGl_WindowFlags();
// The native window goes: its context (if any) is destroyed first.
void HostGl_ForgetWindow(OSWINDOW* record);
