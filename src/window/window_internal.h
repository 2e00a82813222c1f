// State shared by the files of the window system (window_*.cpp) and by
// nothing else. One set of globals, used from the user-interface thread only.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "window/window.h"

struct WindowLoadMarks;

struct WindowSystemState {
  WINDOW* desktop = nullptr;  // parent of every top-level window

  // Pointers.
  POINTERLIST pointerPool;       // free records
  POINTERLIST noWindowPointers;  // live records over no window
  PointerRecord* mouse = nullptr;
  uint32_t mouseButtons = 0;     // PF_LEFT while the left button is down, as last reported

  // Focus, hover and key routing.
  WINDOW* focus = nullptr;
  WINDOW* previousFocus = nullptr;
  WINDOW* hover = nullptr;
  WINDOW* keyTarget = nullptr;
  uint32_t keyState[16] = {};    // bit n set while key code n is down

  // Modal loop.
  WINDOW* modal = nullptr;
  int32_t modalResult = 0;
  // The window of the innermost Window_RunModal loop running (null when
  // none runs).
  WINDOW* modalLoop = nullptr;

  WINDOW* marked = nullptr;

  // Hints.
  WINDOW* hintWindow = nullptr;
  WINDOW* hintOwner = nullptr;
  Resource* hintFont = nullptr;
  int32_t hintsEnabled = 0;
  int32_t hintPending = 0;        // a hint waits for its 700 ms
  uint32_t hintWaitStart = 0;     // ms
  uint32_t hintClosedTime = 0;    // ms, when the last hint closed
  int32_t hintEverClosed = 0;     // hintClosedTime holds a time

  Resource* defaultFont = nullptr;

  // Redraw and timers.
  int32_t redrawRequest = 0;
  int32_t partialRedraw = 1;
  TIMERLIST timers;
  uint32_t timersRemoved = 0;     // counts timer removals (never reset)
  uint32_t timerFrame = 0;        // frame counter of the timer pass
  uint32_t caretStart = 0;        // ms, start of the caret period
  uint32_t activityTime = 0;
  int32_t perfOverlay = 0;        // the statistics overlay is drawn
  WINDOW* cachingWindow = nullptr;  // the window whose cache is being rendered
  // The changed parts (target pixels) the draw walk into walkTarget keeps
  // to, or none: the partial pass of a top-level window with changed parts.
  const WindowDrawTarget* walkTarget = nullptr;
  const WindowRect* walkParts = nullptr;
  int32_t walkPartCount = 0;
  // While window-tree loads run (their nesting depth), a parent whose
  // children would all be marked for a window placed under it is noted
  // once (with its serial) and its children are marked when the outermost
  // load ends: a load that places n windows under one parent marks them
  // once, not n times each.
  int32_t loadDepth = 0;
  std::vector<std::pair<WINDOW*, uint64_t>> loadMarkParents;
  std::unordered_set<WINDOW*> loadMarkSet;
  // The windows made during the load and their parents, invalidated whole
  // when the load ends (not once per window made).
  std::vector<std::pair<WINDOW*, uint64_t>> loadInvalidate;
  std::unordered_set<WINDOW*> loadInvalidateSet;
  uint64_t childrenMarked = 0;  // children marked by WindowRedraw_MarkChildren
  // Live windows with a cache enabled: while there are none, a pass does not
  // walk the tree looking for caches to render.
  int32_t cachedWindows = 0;
  // The window whose children the draw walk leaves out (with its serial),
  // and the load in parts that holds them until it ends; none when null.
  WINDOW* drawHeld = nullptr;
  uint64_t drawHeldSerial = 0;
  const void* drawHeldBy = nullptr;
  // The windows drawn as they look while a modal loop runs (with their
  // serials), drawn again when it ends.
  std::vector<std::pair<WINDOW*, uint64_t>> modalLooks;
  // A window whose children are revealed a band of rows per frame after a
  // hold on a large tree ended (with its serial), the rows of its own
  // coordinates they are drawn in so far and the rows each frame adds; none
  // when null.
  WINDOW* revealRoot = nullptr;
  uint64_t revealSerial = 0;
  int32_t revealRows = 0;
  int32_t revealBand = 0;
  int32_t revealLeastBand = 0;  // the first band's rows: no band is smaller

  // Frame hook.
  WindowFrameCallback frameHook = nullptr;
  void* frameHookData = nullptr;

  // Frame pacing: the installed step and sleep (null: the paced default and
  // the system sleep) and the next deadline in microseconds (0: not
  // anchored yet).
  WindowFrameStep frameStep = nullptr;
  WindowFrameSleep frameSleep = nullptr;
  double frameDeadline = 0.0;

  // The input pump of long work and when it last ran (microseconds of the
  // clock).
  WindowInputPump inputPump = nullptr;
  int64_t inputPumpedAt = 0;

  // The fonts windows draw with come through these.
  WindowResourceHooks resourceHooks;

  // The serial of the next window record.
  uint64_t nextSerial = 1;

  // Shift, Control and Alt as the native window last reported them.
  int32_t reportedModifiers[3] = {};

  // The tray icon: where its menu's choices go, the icon's pixels (kept
  // while the tray shows them) and its title.
  WindowMessageProc trayCallback = nullptr;
  std::vector<uint32_t> trayPixels;
  std::string trayTitle;
};

WindowSystemState& WindowSystem();

// The installed resource hooks (never null; fields may be null).
const WindowResourceHooks& Window_ResourceHooks();

// The message procedure that serves the window: its own, else its class's.
WindowMessageProc Window_EffectiveProc(WINDOW* window);

// Rounds half away from zero in double precision (saturating; NaN gives 0).
int32_t Window_RoundDouble(double value);
// The top-level ancestor of a window (the window itself when it is one);
// null for the desktop root, a window in no tree, or an invalid handle.
WINDOW* Window_TopLevelOf(WINDOW* window);
// Window_Invalidate for a window whose pixels stay as they are (marked
// because something beside or below it changed): the same marks and dirty
// rectangle, without adding its rectangle to the changed parts of its
// top-level window.
void WindowRedraw_Mark(WINDOW* window, int32_t includeSelf);
// WindowRedraw_Mark(child, 1) for every child of parent but except. Inside
// a window-tree load the parent is only noted, and all its children are
// marked when the outermost load ends.
void WindowRedraw_MarkChildren(WINDOW* parent, WINDOW* except);
// A window-tree load begins and ends (nested loads count); the end of the
// outermost marks the children of every parent noted meanwhile.
void WindowRedraw_BeginLoad();
void WindowRedraw_EndLoad();
// Inside a load (not at the desktop root): a window just made and its
// parent are invalidated when the load ends; answers false outside one,
// when the caller invalidates them now.
bool WindowRedraw_DeferCreated(WINDOW* window, WINDOW* parent);
// Ends one part of a load in parts: what it would mark and invalidate is
// added to `marks` (kept by the load) instead of being done now.
void WindowRedraw_EndLoadPart(WindowLoadMarks* marks);
// Marks and invalidates what a load in parts kept, each window once (those
// that went meanwhile are skipped).
void WindowRedraw_MarkLoadParents(WindowLoadMarks* marks);

// A dying window's cache: its bitmap released and the window no longer
// counted among the cached ones.
void Window_DropCache(WINDOW* window);
// Whether the draw walk leaves out window's children: a load in parts
// holds them until its text is whole.
bool WindowRedraw_ChildrenHeld(const WINDOW* window);
// Ends the hold `holder` (a load in parts) has on the drawing of its root's
// children, if it has one: the root is invalidated whole, so that what the
// load made is drawn once.
void WindowRedraw_ReleaseHold(const void* holder);
// While window's children are revealed in bands: clip (target pixels) is
// cut to the rows revealed so far; false when nothing of it is left.
bool WindowRedraw_RevealClip(WINDOW* window, const WindowDrawTarget* target, WindowRect* clip);
// While window's children are revealed in bands: local (window-local, as
// its paint procedure sees it) is cut to the rows revealed so far; false
// when nothing of it is left.
bool WindowRedraw_RevealLocal(const WINDOW* window, WindowRect* local);
// Adds a desktop rectangle to the dirty rectangle and the changed parts of
// window's top-level window when window is visible (the area a window left
// when it moved or shrank).
void WindowRedraw_AddChangedArea(WINDOW* window, const WindowRect* desktopRect);
// Shows an open hint owned by window again at the window's new place.
void Window_ReshowOwnedHint(WINDOW* window);
