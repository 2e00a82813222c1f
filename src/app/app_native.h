// The desktop's native layer as the program entry starts and stops it: the
// windowing library, the native-window driver and the render back end's
// access to the windows' pixel surfaces.
#pragma once

#include <cstdint>

// 1, or 0 with the last-error text set (no display, for instance).
[[nodiscard]] int32_t AppNative_Start();
// Undoes AppNative_Start; harmless when it did not run.
void AppNative_Stop();
