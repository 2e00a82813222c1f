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

// ---------------------------------------------------------------------------
// Input from the native windows, as neutral records.
//
// The driver turns what the system reports into OsEvent records and hands
// each to the installed sink while OsWindow_WaitEvents runs. Positions are
// logical desktop units (the native position divided by the display scale,
// truncated); key codes are virtual-key codes (platform/keys.h).

enum OsEventKind : int32_t {
  OS_EVENT_NONE = 0,
  OS_EVENT_MOUSEMOVE,     // x, y
  OS_EVENT_BUTTONDOWN,    // button, x, y; clicks 1, 2 or 3 for the left button
  OS_EVENT_BUTTONUP,      // button, x, y
  OS_EVENT_WHEEL,         // wheel above 0 away from the user, below 0 towards; x, y
  OS_EVENT_KEYDOWN,       // key (virtual key), modifiers; repeat 1 for auto-repeat
  OS_EVENT_KEYUP,         // key, modifiers
  OS_EVENT_CHAR,          // character: a CP1252 code 1..255
  OS_EVENT_FOCUS,         // focus 1 gained, 0 lost
  OS_EVENT_CLOSE,         // the user asked to close the window
  OS_EVENT_EXPOSE,        // the window's content must be drawn again
  OS_EVENT_MOVING,        // the platform moves the window by the user's drag: the sink may
                          // change *moving (the proposed outer rectangle, physical pixels)
                          // to keep it on the screen; x, y the pointer (physical)
  OS_EVENT_MOVED,         // a drag moved the window: x, y, width, height (logical)
  OS_EVENT_DISPLAY,       // the monitors or their modes changed
  OS_EVENT_SCALE,         // the window's monitor scale changed: scale
  OS_EVENT_DROP,          // a file was dropped: path, pathLength (the first path of a drop)
  OS_EVENT_QUIT,          // the system asked the program to end (a signal)
};

// Mouse buttons of OS_EVENT_BUTTONDOWN / OS_EVENT_BUTTONUP.
constexpr int32_t OS_BUTTON_LEFT = 1;
constexpr int32_t OS_BUTTON_MIDDLE = 2;
constexpr int32_t OS_BUTTON_RIGHT = 3;

// Modifier bits of OsEvent::modifiers and OsWindow_GetModifiers.
constexpr int32_t OS_MOD_SHIFT = 1;
constexpr int32_t OS_MOD_CONTROL = 2;
constexpr int32_t OS_MOD_ALT = 4;

struct OsEvent {
  int32_t kind = OS_EVENT_NONE;
  OSWINDOW* record = nullptr;  // the native window, null when none
  void* owner = nullptr;       // its platform window (as given to create)
  int32_t first = 0;           // 1 when it is the first window (the owner of later ones)
  int32_t key = 0;             // virtual-key code
  int32_t modifiers = 0;       // OS_MOD_* bits at the time of the event
  int32_t repeat = 0;          // 1 for an auto-repeated key-down
  int32_t character = 0;       // CP1252 code
  int32_t x = 0, y = 0;        // logical desktop units
  int32_t width = 0, height = 0;
  int32_t button = 0;          // OS_BUTTON_*
  int32_t clicks = 0;          // left presses: 1 single, 2 double, 3 triple
  int32_t wheel = 0;
  int32_t focus = 0;
  float scale = 1.0f;
  Rect* moving = nullptr;      // OS_EVENT_MOVING only
  const char* path = nullptr;  // the dropped path's bytes, valid during the call only
  int32_t pathLength = 0;      // its length in bytes (no terminator counted)
  uint32_t time = 0;           // milliseconds of the system's event clock
};

// Where events go: installed (copied) before pumping; a null deliver drops
// every event. While accepts answers 0 the driver delivers nothing more and
// leaves the events not yet delivered queued, in order, for a later wait (a
// null accepts takes every event).
struct OsEventSink {
  void (*deliver)(void* user, const OsEvent* event) = nullptr;
  void* user = nullptr;
  int32_t (*accepts)(void* user) = nullptr;
};

// One monitor as the system describes it (physical pixels).
struct OsMonitor {
  char name[512];           // friendly name, UTF-8, NUL-terminated; "" when unknown
  Rect rect;                // monitor rectangle in the virtual screen
  Rect workRect;            // work area (without panels)
  int32_t preferredWidth;   // native resolution; 0 when unknown
  int32_t preferredHeight;
  float scale;              // the desktop's scale for the monitor; 1.0 when it gives none
  int32_t primary;          // 1 for the primary monitor
};

// What a top-level window is to the desktop, fixed when its native window
// is made. A normal window made while a first window exists is a dialog of
// it: it stays over the first window (transient for it) and has no taskbar
// entry of its own. Popups and hints never have one either, take no
// window-manager frame and never take the focus from the window they open
// over.
enum OsWindowKind : int32_t {
  OS_WINDOW_NORMAL = 0,   // the main window, or a dialog of it
  OS_WINDOW_POPUP = 1,    // a drop-down list or a menu
  OS_WINDOW_TOOLTIP = 2,  // a hint
};

struct OsWindowDriver {
  const char* name;
  // Creates the native window of a top-level window with the given title
  // (CP1252), position and size in logical desktop units and kind
  // (OS_WINDOW_*); owner is the platform window it belongs to (handed back
  // with its events). Null on failure.
  OSWINDOW* (*create)(void* user, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                      void* owner, int32_t kind);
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
  // Waits up to timeoutMs (0: not at all) for input, then hands every
  // queued event to the sink. 1 when events were delivered, 0 when none
  // arrived, -1 when the system asked the program to end (the events
  // before that request are delivered).
  int32_t (*waitEvents)(void* user, uint32_t timeoutMs, const OsEventSink* sink);
  // OS_MOD_* bits of the modifier keys held now.
  int32_t (*getModifiers)(void* user);
  // The drawing surface of a window: 32-bit pixels 0xAARRGGBB, rows of
  // pitch bytes, width x height physical pixels. lockSurface answers the
  // pixels (null when there is no surface); unlockSurface ends the access
  // and shows the rectangles given (all of it for count 0).
  void* (*lockSurface)(void* user, OSWINDOW* record, int32_t* width, int32_t* height, int32_t* pitch);
  void (*unlockSurface)(void* user, OSWINDOW* record, const Rect* shown, int32_t count);
  // The physical outer rectangle of the window; 0 when it cannot be read.
  int32_t (*getOuterRect)(void* user, OSWINDOW* record, Rect* out);
  // 1 while the window is minimised.
  int32_t (*isMinimized)(void* user, OSWINDOW* record);
  // The platform window given to create; null once destroyed.
  void* (*getOwner)(void* user, OSWINDOW* record);
  // Monitors: their number now, and a description of monitor index
  // (1, or 0 when the system gives none).
  int32_t (*monitorCount)(void* user);
  int32_t (*describeMonitor)(void* user, int32_t index, OsMonitor* out);
  // Gives the native window a new title (CP1252): the desktop shows it in
  // its taskbar and window lists.
  void (*setTitle)(void* user, OSWINDOW* record, const char* title);
  // Lets the desktop (a window manager's edges and keys) resize the window
  // down to the minimum size in logical units (resizable 1), or pins it at
  // the size it has (resizable 0, as every window starts).
  void (*setResizable)(void* user, OSWINDOW* record, int32_t resizable, int32_t minWidth, int32_t minHeight);
  // Reads the input the system has for the program into the driver's own
  // queue without handing any of it on (the next waitEvents delivers it, in
  // order), and answers what the system asks of a live program meanwhile.
  void (*pumpEvents)(void* user);
  void* user;
};

// Installs a driver (copied; every function must be set, else the headless
// driver is installed); null installs the
// headless driver again. Native windows made by the previous driver must be
// gone first.
void OsWindow_SetDriver(const OsWindowDriver* driver);
// The headless driver.
const OsWindowDriver* OsWindow_HeadlessDriver();

// Creates the native window of a top-level platform window with the given
// title (CP1252), position and size in logical desktop units and kind
// (OS_WINDOW_*); owner is the owning platform window. Null when the native
// window cannot be made.
[[nodiscard]] OSWINDOW* OsWindow_Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* owner,
                          int32_t kind = OS_WINDOW_NORMAL);

// Sets the native window's title (CP1252; null counts as empty).
void OsWindow_SetTitle(OSWINDOW* record, const char* title);

// Lets the desktop resize the window down to minWidth x minHeight (logical
// units), or (resizable 0) pins it at its size. A native window starts
// pinned.
void OsWindow_SetResizable(OSWINDOW* record, int32_t resizable, int32_t minWidth, int32_t minHeight);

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
[[nodiscard]] int32_t OsWindow_MakeCurrent(OSWINDOW* record);
int32_t OsWindow_BeginDraw(OSWINDOW* record);
void OsWindow_EndDraw(OSWINDOW* record);
void OsWindow_Present(OSWINDOW* record, const Rect* unpainted, int32_t count);

// Sets the system cursor to shape index 0..7 (0 arrow, 1 text beam,
// 2 horizontal resize, 3 vertical resize, 4 move, 5 and 6 diagonal resize,
// 7 hand). Returns the previous cursor handle, or null when index equals the
// current one or is outside 0..7 (nothing changes then).
void* Os_SetCursor(int32_t index);

// ---------------------------------------------------------------------------
// Events, surfaces, monitors.

// The logical-to-physical factor of native sizes and positions (1.0 at
// start). Values that are NaN, infinite or not above 0 are ignored. The
// display state keeps it in step with its display scale.
float OsWindow_GetScale();
void OsWindow_SetScale(float scale);

// Installs (copies) the sink that receives the events; null removes it.
void OsWindow_SetEventSink(const OsEventSink* sink);

// Waits up to timeoutMs milliseconds (0: does not wait) for input and
// delivers every queued event to the sink, as long as it accepts them (it
// returns at once, without waiting, while it does not). 1 when events were
// delivered, 0 when nothing arrived, -1 when the system asked the program to
// end.
int32_t OsWindow_WaitEvents(uint32_t timeoutMs);

// OS_MOD_* bits of the modifier keys held now, as the system knows them.
int32_t OsWindow_GetModifiers();

// Reads the input that came into the driver's queue without delivering it:
// a long piece of work that calls it now and then keeps the desktop's link
// served, and its keys and clicks wait, in order, for the next
// OsWindow_WaitEvents.
void OsWindow_PumpEvents();

// Surface access for a render back end presenting into a window (see the
// driver table). Null / 0 for a null record.
[[nodiscard]] void* OsWindow_LockSurface(OSWINDOW* record, int32_t* width, int32_t* height, int32_t* pitch);
void OsWindow_UnlockSurface(OSWINDOW* record, const Rect* shown, int32_t count);

// The physical outer rectangle of a window; 0 when it cannot be read.
int32_t OsWindow_GetOuterRect(OSWINDOW* record, Rect* out);
// 1 while the window is minimised.
int32_t OsWindow_IsMinimized(OSWINDOW* record);
// The platform window a native window belongs to (null once destroyed or
// for null).
void* OsWindow_GetOwner(OSWINDOW* record);

// The monitors as the system describes them now.
int32_t OsWindow_GetMonitorCount();
// Fills *out (prepared first: name empty, rectangles and preferred size 0,
// scale 1.0, primary 0); 1, or 0 when the system gives no description.
int32_t OsWindow_DescribeMonitor(int32_t index, OsMonitor* out);

// The number of presents so far (every OsWindow_Present of a record).
uint32_t OsWindow_GetPresentCount();
