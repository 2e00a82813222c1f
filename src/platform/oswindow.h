// The native window layer under the window system.
//
// Every top-level platform window (a child of the desktop root) owns one
// native window, an OSWINDOW. The window system reaches the operating system
// only through the calls below; everything else (drawing, input routing,
// layout) is its own. The implementation behind them is chosen at link time:
// oswindow_headless.cpp keeps native windows as plain records so that the
// whole window system runs without a display (tests, tools); the desktop
// implementation creates real windows.
//
// All calls are made on the user-interface thread. Every call accepts a null
// record and then does nothing (answers 0 or null).
#pragma once

#include <cstdint>

struct WINDOW;
struct OSWINDOW;

// A rectangle in logical units (x, y, width, height).
struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Creates the native window of a top-level platform window with the given
// title, position and size in logical desktop units; window is the owning
// platform window. Null when the native window cannot be made.
OSWINDOW* OsWindow_Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                          WINDOW* window);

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
// gets the rectangles that were NOT painted this frame. With a render back
// end installed, begin and end drawing begin and end its frame and present
// hands every painted part of the window to its present; without one,
// drawing always begins and nothing reaches a screen.
int32_t OsWindow_MakeCurrent(OSWINDOW* record);
int32_t OsWindow_BeginDraw(OSWINDOW* record);
void OsWindow_EndDraw(OSWINDOW* record);
void OsWindow_Present(OSWINDOW* record, const WindowRect* unpainted, int32_t count);

// Sets the system cursor to shape index 0..7 (0 arrow, 1 text beam,
// 2 horizontal resize, 3 vertical resize, 4 move, 5 and 6 diagonal resize,
// 7 hand). Returns the previous cursor handle, or null when index equals the
// current one or is outside 0..7 (nothing changes then).
void* Os_SetCursor(int32_t index);

// ---------------------------------------------------------------------------
// Inspection and control of the headless implementation, for tests. These
// exist only in the headless build.

struct OsHeadlessWindow {
  WINDOW* window = nullptr;  // owning platform window; null once destroyed
  char title[256] = {};
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t shown = 0;
  int32_t minimized = 0;
  int32_t raised = 0;        // number of raises (Show and Raise)
  int32_t presents = 0;      // number of presents
  int32_t drags = 0;         // number of OsWindow_BeginDrag calls
  OSWINDOW* owner = nullptr;  // the first popup when this window was made
};

// Copies the state of a live record; 0 for null or an unknown record.
int32_t OsHeadless_GetWindow(OSWINDOW* record, OsHeadlessWindow* out);

// Number of live native windows.
int32_t OsHeadless_GetLiveCount();

// Total number of OsWindow_Destroy calls that freed a record.
int32_t OsHeadless_GetDestroyCount();

// The record that holds the mouse capture, or null.
OSWINDOW* OsHeadless_GetCapture();

// The current cursor index.
int32_t OsHeadless_GetCursor();

// What OsWindow_BeginDrag answers from now on: 1 plays a system move loop
// that takes the drag over, 0 (the initial answer) leaves it to the caller.
void OsHeadless_SetDragAnswer(int32_t answer);

// Makes the next count calls of OsWindow_Create fail.
void OsHeadless_FailNextCreates(int32_t count);

// Frees every live record and restores the initial state (tests only).
void OsHeadless_Reset();

// Sees every present: the window and the rectangles the window system
// reported as not painted this frame. Installed (copied) before use; null
// removes it.
struct OsHeadlessObserver {
  void (*present)(void* user, OSWINDOW* record, const WindowRect* unpainted, int32_t count) =
      nullptr;
  void* user = nullptr;
};
void OsHeadless_SetObserver(const OsHeadlessObserver* observer);
