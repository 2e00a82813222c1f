// Inspection and control of the headless native-window driver, for tests
// only (no program code includes this header).
#pragma once

#include <cstdint>

#include "platform/host/oswindow.h"

struct OsHeadlessWindow {
  void* window = nullptr;    // owning platform window; null once destroyed
  char title[256] = {};      // as made, then as last set
  int32_t titles = 0;        // number of title changes
  int32_t kind = 0;          // OS_WINDOW_* given when it was made
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t shown = 0;
  int32_t minimized = 0;
  int32_t raised = 0;        // number of raises (Show and Raise)
  int32_t presents = 0;      // number of presents
  int32_t drags = 0;         // number of OsWindow_BeginDrag calls
  int32_t resizable = 0;     // as OsWindow_SetResizable last left it
  int32_t minWidth = 0, minHeight = 0;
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

// Sees every present: the window and the rectangles the window system
// reported as not painted this frame. Installed (copied) before use; null
// removes it.
struct OsHeadlessObserver {
  void (*present)(void* user, OSWINDOW* record, const Rect* unpainted, int32_t count) = nullptr;
  void* user = nullptr;
};
void OsHeadless_SetObserver(const OsHeadlessObserver* observer);

// Queues an event (copied, a drop's path bytes too) for the next
// OsWindow_WaitEvents, which delivers the queue in order with each
// record's owner filled in; events of destroyed records are dropped; an
// OS_EVENT_QUIT ends the delivery and makes the wait answer -1.
void OsHeadless_PushEvent(const OsEvent* event);

// The monitors the headless driver describes (copied); none at start.
void OsHeadless_SetMonitors(const OsMonitor* monitors, int32_t count);

// Frees every live record and restores the initial state. The programs draw
// on the desktop's driver; only tests run on this one, case after case.
void OsHeadless_Reset();
