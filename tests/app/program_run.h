// Runs a program's application main inside the shared program entry with
// the headless native layer and an in-memory window surface, and records,
// at the first frame, which control classes the running program has
// registered. The first frame asks the program to quit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/control.h"
#include "graphics/render.h"
#include "app/app_main.h"
#include "app/app_testing.h"
#include "platform/host/oswindow.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/host/session.h"
#include "window/window.h"

namespace programrun {

struct ClassTag {
  const char* name;
  uint32_t tag;
};

// Every class that Controls_RegisterAll registers so far.
inline const std::vector<ClassTag>& ControlClasses() {
  static const std::vector<ClassTag> classes = {
      {"FRAME", FRAME_TAG},   {"STATIC", STATIC_TAG}, {"BUTTON", BUTTON_TAG},     {"CHECKBOX", CHECKBOX_TAG},
      {"PROGRESS", PROGRESS_TAG}, {"COMBO", COMBO_TAG}, {"MENU", MENU_TAG},     {"RGBCOLOR", RGBCOLOR_TAG},
      {"STACK", STACK_TAG}, {"EDIT", EDIT_TAG}, {"CODEEDITOR", CODEEDITOR_TAG}, {"TEXTFIELD", TEXTFIELD_TAG},
      {"TEXTAREA", TEXTAREA_TAG}, {"TREE", TREE_TAG}, {"DOCK", DOCK_TAG}, {"LIST", LIST_TAG},
      {"TABLEVIEW", TABLEVIEW_TAG}};
  return classes;
}

struct Seen {
  int32_t frames = 0;
  std::vector<std::string> registered;  // "NAME" of each class found with its tag
  int32_t windows = 0;                  // top-level windows at the first frame
};

inline Seen& Record() {
  static Seen seen;
  return seen;
}

inline uint32_t* Pixels() {
  static uint32_t pixels[64 * 64];
  return pixels;
}

inline int32_t SurfaceSize(void*, OSWINDOW* window, int32_t* width, int32_t* height) {
  OsHeadlessWindow w;
  if (!OsHeadless_GetWindow(window, &w)) return 0;
  *width = w.width;
  *height = w.height;
  return 1;
}

inline int32_t SurfaceLock(void*, OSWINDOW*, RenderSurface* surface) {
  surface->pixels = Pixels();
  surface->pitch = 64 * 4;
  surface->width = 64;
  surface->height = 64;
  return 1;
}

inline void SurfaceUnlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

inline int32_t StartNative(void*) {
  OsWindow_SetDriver(nullptr);
  RenderWindowDriver surfaces;
  surfaces.getSize = SurfaceSize;
  surfaces.lockSurface = SurfaceLock;
  surfaces.unlockSurface = SurfaceUnlock;
  Render_SetWindowDriver(&surfaces);
  return 1;
}

inline void StopNative(void*) {
  Render_SetWindowDriver(nullptr);
  OsHeadless_Reset();
}

inline void ShowError(void*, const char* caption, const char* text) {
  ADD_FAILURE() << "start-up failed: " << caption << ": " << text;
}

// Each frame's wait: the first one looks at the classes and asks to quit.
inline int32_t LookAndQuit(void*, uint32_t) {
  Seen& seen = Record();
  if (seen.frames++ == 0) {
    for (const ClassTag& c : ControlClasses()) {
      WINDOW* prototype = Window_FindClass(c.name);
      if (prototype && prototype->flags == c.tag) seen.registered.push_back(c.name);
    }
    WINDOW* desktop = Window_GetDesktop();
    for (WINDOW* w = desktop ? desktop->first : nullptr; w; w = w->next) ++seen.windows;
    Os_PostQuit(0);
  }
  return 0;
}

// Runs main as the program and answers its exit code.
inline int32_t Run(AppMainFunction main, const char* path) {
  Record() = Seen();
  AppNativeSeam native;
  native.start = StartNative;
  native.stop = StopNative;
  native.showError = ShowError;
  App_SetNativeSeam(&native);
  FrameWaitSeam wait;
  wait.wait = LookAndQuit;
  Platform_SetFrameWait(&wait);
  std::string word = path;
  char* argv[] = {word.data()};
  const int32_t code = App_Main(1, argv, main);
  App_SetNativeSeam(nullptr);
  Platform_SetFrameWait(nullptr);
  Os_ResetSession();
  return code;
}

// The names of the classes in ControlClasses().
inline std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const ClassTag& c : ControlClasses()) names.push_back(c.name);
  return names;
}

}  // namespace programrun
