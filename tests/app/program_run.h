// Runs a program's application main inside the shared program entry with
// the headless native layer and an in-memory window surface (Run: records,
// at the first frame, which control classes the running program has
// registered, and asks it to quit; RunUnder: the same entry under a test's
// own frame wait, monitor and dialog answers).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/controls_testing.h"
#include "graphics/render.h"
#include "app/app_main.h"
#include "app/app_testing.h"
#include "platform/host/oswindow.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/host/session.h"
#include "window/window.h"
#include "window/window_native.h"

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

// How a program runs under the seams: its frame wait, where its start-up
// errors go, who answers its dialogs, and the desktop it sees.
struct Harness {
  int32_t (*wait)(void* user, uint32_t timeoutMs) = LookAndQuit;
  void* waitUser = nullptr;
  void (*showError)(void* user, const char* caption, const char* text) = ShowError;
  // Null: no dialog seam.
  void (*answerDialog)(void* user, WINDOW* dialog, const char* kind) = nullptr;
  // One monitor of this size and the window system's native layer, so that
  // a main window can be placed; 0: no monitor.
  int32_t monitorWidth = 0;
  int32_t monitorHeight = 0;
  // False: the program's own native layer (a real display).
  bool headless = true;
};

// Gives the headless windows one primary monitor of width x height at the
// origin and installs the window system's native layer over them.
inline void InstallMonitor(int32_t width, int32_t height) {
  OsMonitor monitor{};
  monitor.rect = {0, 0, width, height};
  monitor.workRect = monitor.rect;
  monitor.scale = 1.0f;
  monitor.primary = 1;
  OsHeadless_SetMonitors(&monitor, 1);
  WindowNative_Install();
}

inline int32_t StartHarness(void* user) {
  StartNative(user);
  const Harness* harness = static_cast<const Harness*>(user);
  if (harness->monitorWidth > 0) InstallMonitor(harness->monitorWidth, harness->monitorHeight);
  return 1;
}

inline void StopHarness(void* user) {
  if (static_cast<const Harness*>(user)->monitorWidth > 0) WindowNative_Uninstall();
  StopNative(user);
}

// Runs main as the program with its path and arguments (words) under the
// harness's seams, takes every seam back, and answers App_Main's exit code.
inline int32_t RunUnder(const Harness& harness, AppMainFunction main, std::vector<std::string> words) {
  AppNativeSeam native;
  native.start = StartHarness;
  native.stop = StopHarness;
  native.showError = harness.showError;
  native.user = const_cast<Harness*>(&harness);
  App_SetNativeSeam(harness.headless ? &native : nullptr);
  FrameWaitSeam wait;
  wait.wait = harness.wait;
  wait.user = harness.waitUser;
  Platform_SetFrameWait(&wait);
  DialogAnswerSeam dialogs;
  dialogs.onFrame = harness.answerDialog;
  if (harness.answerDialog) Dialog_SetAnswerSeam(&dialogs);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const int32_t code = App_Main(int32_t(argv.size()), argv.data(), main);
  App_SetNativeSeam(nullptr);
  Platform_SetFrameWait(nullptr);
  if (harness.answerDialog) Dialog_SetAnswerSeam(nullptr);
  Os_ResetSession();
  return code;
}

// Runs main as the program from a fresh record and answers its exit code.
inline int32_t Run(AppMainFunction main, const char* path, const Harness& harness = Harness()) {
  Record() = Seen();
  return RunUnder(harness, main, {path});
}

// The names of the classes in ControlClasses().
inline std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const ClassTag& c : ControlClasses()) names.push_back(c.name);
  return names;
}

}  // namespace programrun
