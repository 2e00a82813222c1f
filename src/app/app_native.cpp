// The desktop's native layer for the program entry: SDL's native-window
// driver installed in place of the headless one, with the window system's
// side of it (input, monitors, surfaces for the render back end).
#include "app/app_native.h"

#include "platform/host/oswindow.h"
#include "platform/host/oswindow_sdl.h"
#include "platform/host/session.h"
#include "window/window_native.h"

int32_t AppNative_Start() {
  Os_PrepareNativeSession();
  const OsWindowDriver* driver = OsSdl_Open();
  if (!driver) return 0;
  OsWindow_SetDriver(driver);
  WindowNative_Install();
  return 1;
}

void AppNative_Stop() {
  WindowNative_Uninstall();
  OsWindow_SetDriver(nullptr);
  OsSdl_Close();
}
