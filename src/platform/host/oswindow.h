// Native windows, chosen at run time.
//
// Every top-level platform window (a child of the desktop root) owns one
// native window, an OSWINDOW. The window system, and a render back end that
// presents into a window, reach the operating system only through the calls
// below. They go to the installed OsWindowDriver: a table of functions plus
// a user pointer, so a program picks its driver when it starts (the headless
// driver keeps native windows as plain records, so the whole window system
// runs without a display: tests and tools; the desktop driver makes real
// windows). The headless driver is installed until another is.
//
// All calls are made on the user-interface thread. Every call accepts a null
// record and then does nothing (answers 0 or null).
#pragma once

#include <cstdint>

#include "platform/rect.h"

struct OSWINDOW;  // a driver's own record

struct OsWindowDriver {
  const char* name;
  // Creates the native window of a top-level window with the given title,
  // position and size in logical desktop units; owner is the platform
  // window it belongs to (handed back with its events). Null on failure.
  OSWINDOW* (*create)(void* user, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                      void* owner);
  // Destroys the native window and frees the record.
  void (*destroy)(void* user, OSWINDOW* record);
  void (*move)(void* user, OSWINDOW* record, int32_t x, int32_t y);
  void (*resize)(void* user, OSWINDOW* record, int32_t width, int32_t height);
  void (*show)(void* user, OSWINDOW* record, int32_t show);
  void (*raise)(void* user, OSWINDOW* record);
  void (*minimize)(void* user, OSWINDOW* record);
  int32_t (*isShown)(void* user, OSWINDOW* record);
  // Null releases the capture.
  void (*setCapture)(void* user, OSWINDOW* record);
  int32_t (*beginDrag)(void* user, OSWINDOW* record);
  int32_t (*makeCurrent)(void* user, OSWINDOW* record);
  int32_t (*beginDraw)(void* user, OSWINDOW* record);
  void (*endDraw)(void* user, OSWINDOW* record);
  void (*present)(void* user, OSWINDOW* record, const Rect* unpainted, int32_t count);
  void* (*setCursor)(void* user, int32_t index);
  void* user;
};

// Installs a driver (copied; every function must be set); null installs the
// headless driver again. Native windows made by the previous driver must be
// gone first.
void OsWindow_SetDriver(const OsWindowDriver* driver);
// The installed driver.
const OsWindowDriver* OsWindow_GetDriver();
// The headless driver.
const OsWindowDriver* OsWindow_HeadlessDriver();

// Creates the native window of a top-level platform window with the given
// title, position and size in logical desktop units; owner is the owning
// platform window. Null when the native window cannot be made.
OSWINDOW* OsWindow_Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* owner);

// Destroys the native window and frees the record; null is ignored.
void OsWindow_Destroy(OSWINDOW* record);

// Moves the outer window to (x, y) logical units, without resizing.
void OsWindow_Move(OSWINDOW* record, int32_t x, int32_t y);

// Stores the logical size and resizes the native window, without moving it.
void OsWindow_Resize(OSWINDOW* record, int32_t width, int32_t height);

// show 0 hides the window; otherwise shows it and raises it to the top.
void OsWindow_Show(OSWINDOW* record, int32_t show);

// Raises the window to the top of the z-order without showing it.
void OsWindow_Raise(OSWINDOW* record);

// Shows the window minimised.
void OsWindow_Minimize(OSWINDOW* record);

// 1 when the record exists and its window is visible and not minimised.
int32_t OsWindow_IsShown(OSWINDOW* record);

// A record captures the mouse for its window; null releases the capture.
void OsWindow_SetCapture(OSWINDOW* record);

// Lets the system move the window by the user's drag; 1 when the window was
// moved, 0 when the caller must move it itself.
int32_t OsWindow_BeginDrag(OSWINDOW* record);

// Drawing hooks of the redraw pass: make the rendering context current,
// begin and end drawing into the window, present the painted part. Present
// gets the rectangles that were NOT painted this frame.
int32_t OsWindow_MakeCurrent(OSWINDOW* record);
int32_t OsWindow_BeginDraw(OSWINDOW* record);
void OsWindow_EndDraw(OSWINDOW* record);
void OsWindow_Present(OSWINDOW* record, const Rect* unpainted, int32_t count);

// Sets the system cursor to shape index 0..7 (0 arrow, 1 text beam,
// 2 horizontal resize, 3 vertical resize, 4 move, 5 and 6 diagonal resize,
// 7 hand). Returns the previous cursor handle, or null when index equals the
// current one or is outside 0..7 (nothing changes then).
void* Os_SetCursor(int32_t index);
