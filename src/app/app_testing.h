// Seams and inspection of the program entry and the frame step, for tests
// only (no program code includes this header).
#pragma once

#include <cstdint>

#include "app/app_main.h"

// The frame step's wait for input: waits up to timeoutMs milliseconds while
// delivering native input; answers like OsWindow_WaitEvents (-1: the system
// asked the program to end). The default waits on the native-window driver.
// Installed (copied) before use; null restores the default.
struct FrameWaitSeam {
  int32_t (*wait)(void* user, uint32_t timeoutMs) = nullptr;
  // OS_MOD_* bits of the modifiers held now (default: the driver's).
  int32_t (*modifiers)(void* user) = nullptr;
  // Reads the native input into the driver's queue without delivering it
  // (default: the driver's pump), as long work does between two frames.
  void (*pump)(void* user) = nullptr;
  void* user = nullptr;
};
void Platform_SetFrameWait(const FrameWaitSeam* seam);

// The current deadline in microseconds of the clock (0: unset).
double Platform_GetFrameDeadline();

// Frame steps (Platform_Frame calls) the process has run so far.
uint64_t Platform_GetFrameCount();

// The native layer that the entry starts and stops, and where it shows
// start-up errors. The default starts SDL and installs the desktop drivers;
// tests install the headless driver and an in-memory window surface.
// Installed (copied) before use; null restores the default.
struct AppNativeSeam {
  // 1, or 0 with the last-error text set.
  int32_t (*start)(void* user) = nullptr;
  void (*stop)(void* user) = nullptr;
  void (*showError)(void* user, const char* caption, const char* text) = nullptr;
  void* user = nullptr;
};
void App_SetNativeSeam(const AppNativeSeam* seam);

// Sees every start-up and shutdown step by name, in order.
struct AppStepObserver {
  void (*step)(void* user, const char* name) = nullptr;
  void* user = nullptr;
};
void App_SetStepObserver(const AppStepObserver* observer);

// The renderer chosen on the command line (APP_RENDERER_*).
int32_t App_GetRenderer();
