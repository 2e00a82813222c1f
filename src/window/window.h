// The platform's retained-mode window system.
//
// Every control, widget, dialog and editor panel is a WINDOW: a tagged memory
// block ('_WND') that is a node of one tree under the desktop root. Windows
// talk through messages delivered synchronously to their message procedure
// (their own, else their class's). A class is a static WINDOW-derived record
// registered under a name; `CUSTOMWINDOW` is the class form whose behaviour
// lives in virtual operations.
//
// Files of the window system:
//   window_core.cpp     records, class registry, system start and shutdown,
//                       creation, attaching, destruction
//   window_message.cpp  message names, sending, procedures, CUSTOMWINDOW
//                       procedures, the message log and the tree dump
//   window_tree.cpp     tree walks, searches, z-order, re-parenting, flags,
//                       texts, fonts, colours, user slots, properties, the
//                       marked window, class checks
//   window_modal.cpp    modal loops, the frame step seam and the frame hook
//   window_geometry.cpp layout evaluation, rectangles, origins, scroll-bar
//                       flags, placing windows (layouts, moves, resizes,
//                       centring, z order, client areas), conversions,
//                       children bounds, the desktop bounds and monitors
//   window_scroll.cpp   content size, scroll offsets, zoom, scroll-bar fields
//   window_pointer.cpp  pointer records: the pool, create / destroy, moves,
//                       button transitions, hover with enter / leave /
//                       highlight, capture, accessors, hit tests, bubbling
//                       delivery
//   window_input.cpp    the input routing table, the key-state bitmap, key
//                       routing to the focus or the modal window, focus and
//                       focus traversal
//   window_redraw.cpp   invalidation marks, the redraw pass, timers, the
//                       caret period and the hint timer
//   window_rects.cpp    rectangle clipping, lists and mappings
//   window_draw.cpp     the draw walk, drawing contexts, background fills
//   window_cache.cpp    windows drawn through a cached bitmap
//   window_hint.cpp     the hint popup and the built-in class HINT
//   window_perf.cpp     the frame statistics overlay
//
// Every function that takes a window handle first checks that it is a live
// '_WND' block (Mem_IsValid) and answers 0 / null / does nothing otherwise,
// so stale handles are harmless. A window whose destruction has begun stays
// valid until its record is freed.
//
// Every window record gets a serial number that is never given to another
// record. A handle alone can outlive its window and then name a new window
// at the same address; a (window, serial) pair cannot. Code that holds a
// window across any call that can run other code (a message to another
// window or to a parent, a notification, a modal loop, a script) takes
// Window_GetSerial before the call and checks Window_IsAlive(window, serial)
// after it before touching the window again. Everything runs on the user-interface
// thread; nothing here takes a lock.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>

#include "platform/lists.h"
#include "platform/memory.h"
#include "platform/host/oswindow.h"
#include "platform/rect.h"
#include "platform/strings.h"

struct WINDOW;
class CUSTOMWINDOW;
class PROPERTY;
class PROPERTYLIST;
struct PointerRecord;
class POINTERLIST;
struct TimerRecord;
class TIMERLIST;

// Records of other subsystems the window system only refers to.
class Resource;  // a counted font resource of the resource manager
struct Bitmap;   // a render-target bitmap of a cached window

// The former names of the platform's rectangle.
using WindowRect = Rect;

// The changed parts a top-level window keeps of its dirty rectangle.
constexpr int32_t WINDOW_DIRTY_PARTS = 16;

constexpr uint32_t WINDOW_TAG = FourCC("_WND");
constexpr uint32_t POINTER_TAG = FourCC("_CUR");

// ---------------------------------------------------------------------------
// Window flags.

constexpr uint32_t WF_VISIBLE = 0x1;
constexpr uint32_t WF_DISABLED = 0x2;        // no pointer or key input
constexpr uint32_t WF_TRANSPARENT = 0x4;     // does not hide what lies behind
constexpr uint32_t WF_APPLICATION = 0xF0;    // four bits free for class and owner
constexpr uint32_t WF_HSCROLL = 0x100;       // horizontal scroll bar shown
constexpr uint32_t WF_VSCROLL = 0x200;       // vertical scroll bar shown
constexpr uint32_t WF_NOFOCUS = 0x400;
constexpr uint32_t WF_CONTAINER = 0x800;     // holds user objects
constexpr uint32_t WF_TABBAR = 0x1000;       // the container shows a tab bar
constexpr uint32_t WF_HSCROLL_ALWAYS = 0x2000;
constexpr uint32_t WF_VSCROLL_ALWAYS = 0x4000;
constexpr uint32_t WF_DESTROYED = 0x40000;   // Window_Destroy has begun
constexpr uint32_t WF_MODAL = 0x400000;
constexpr uint32_t WF_REDRAW_PENDING = 0x800000;

// ---------------------------------------------------------------------------
// Messages. Arguments a, b, c and the answer are pointer-sized: answers
// such as MSG_GETTEXT's carry pointers; numeric answers keep 32-bit values.

constexpr uint32_t MSG_CREATE = 1;
constexpr uint32_t MSG_DESTROY = 2;
constexpr uint32_t MSG_MOVE = 3;
constexpr uint32_t MSG_SIZE = 4;
constexpr uint32_t MSG_SETTEXT = 5;
constexpr uint32_t MSG_GETTEXT = 6;
constexpr uint32_t MSG_SETFOCUS = 7;
constexpr uint32_t MSG_HIGHLIGHT = 8;
constexpr uint32_t MSG_CARET = 9;
constexpr uint32_t MSG_TIMER = 10;
constexpr uint32_t MSG_SETFONT = 11;
constexpr uint32_t MSG_SIZEAUTO = 12;
constexpr uint32_t MSG_CLOSE = 13;
constexpr uint32_t MSG_COMMAND = 14;
constexpr uint32_t MSG_SHOW = 15;
constexpr uint32_t MSG_INIT = 16;
constexpr uint32_t MSG_GET_INIT = 17;
constexpr uint32_t MSG_GET_CONFIG = 18;
// MSG_GET_TEXT_AREA (a: WindowRect*, in the window's own coordinates, as
// its paint procedure sees them): a class that shows the window's text in a
// part of the window only (a frame's title strip) sets that part (empty
// when the text shows nowhere in the window) and answers 1; a new text then
// draws that part again instead of the whole window and its children.
constexpr uint32_t MSG_GET_TEXT_AREA = 19;
constexpr uint32_t MSG_XML_READ = 26;
constexpr uint32_t MSG_XML_WRITE = 27;
constexpr uint32_t MSG_XML_READ_TAG = 28;
// MSG_XML_WRITE_TAG (a: the output string): the window appends its own
// child elements. An answer of -1 says they could not be written whole (the
// last-error text tells why); the writers then fail instead of writing a
// text that lacks them.
constexpr uint32_t MSG_XML_WRITE_TAG = 29;
constexpr intptr_t XML_WRITE_FAILED = -1;
constexpr uint32_t MSG_MOUSEMOVE = 32;
constexpr uint32_t MSG_LBUTTONDOWN = 33;
constexpr uint32_t MSG_LBUTTONDBLCLK = 34;
constexpr uint32_t MSG_LBUTTONTRPLCLK = 35;
constexpr uint32_t MSG_LBUTTONUP = 36;
constexpr uint32_t MSG_MBUTTONDOWN = 37;
constexpr uint32_t MSG_MBUTTONUP = 38;
constexpr uint32_t MSG_RBUTTONDOWN = 39;
constexpr uint32_t MSG_RBUTTONUP = 40;
constexpr uint32_t MSG_VWHEELDOWN = 41;
constexpr uint32_t MSG_VWHEELUP = 42;
constexpr uint32_t MSG_VWHEELLEFT = 43;
constexpr uint32_t MSG_VWHEELRIGHT = 44;
constexpr uint32_t MSG_MOUSEENTER = 45;
constexpr uint32_t MSG_MOUSELEAVE = 46;
constexpr uint32_t MSG_MOUSE_HIT = 47;
constexpr uint32_t MSG_KEYDOWN = 48;
constexpr uint32_t MSG_KEYUP = 49;
constexpr uint32_t MSG_CHAR = 50;
constexpr uint32_t MSG_SETHINT = 64;
constexpr uint32_t MSG_GETHINT = 65;
constexpr uint32_t MSG_TEXT_CHANGED = 256;
constexpr uint32_t MSG_TEXTPOS_CHANGED = 257;
constexpr uint32_t MSG_ROW_SELECTED = 272;
constexpr uint32_t MSG_ROW_DLBCLICKED = 273;
constexpr uint32_t MSG_COLUMN_SELECTED = 288;
constexpr uint32_t MSG_COLUMN_DLBCLICKED = 289;
constexpr uint32_t MSG_ITEM_DELETE = 304;
constexpr uint32_t MSG_ITEM_SELECTED = 305;
constexpr uint32_t MSG_ITEM_OPENED = 306;
constexpr uint32_t MSG_ITEM_CHECKED = 307;
constexpr uint32_t MSG_ITEM_MENU = 308;
constexpr uint32_t MSG_ITEM_DRAGGED = 309;
constexpr uint32_t MSG_ITEM_DRAGENTER = 310;
constexpr uint32_t MSG_ITEM_DRAGLEAVE = 311;
constexpr uint32_t MSG_ITEM_DRAGDROP = 312;
constexpr uint32_t MSG_BUTTON_PUSHED = 320;
constexpr uint32_t MSG_POS_CHANGED = 336;
constexpr uint32_t MSG_CHANGE_BEGIN = 352;
constexpr uint32_t MSG_CHANGE_END = 353;
constexpr uint32_t MSG_CHANGE_CANCEL = 354;
constexpr uint32_t MSG_HSCROLL_SET = 368;
constexpr uint32_t MSG_HSCROLL_LEFT = 369;
constexpr uint32_t MSG_HSCROLL_RIGHT = 370;
constexpr uint32_t MSG_VSCROLL_SET = 371;
constexpr uint32_t MSG_VSCROLL_UP = 372;
constexpr uint32_t MSG_VSCROLL_DOWN = 373;
constexpr uint32_t MSG_CONTENT_MOVED = 384;
constexpr uint32_t MSG_DOCUMENT_OPEN = 512;
constexpr uint32_t MSG_DOCUMENT_DROP = 513;
constexpr uint32_t MSG_DRAG_ENTER = 768;
constexpr uint32_t MSG_DRAG_MOVE = 769;
constexpr uint32_t MSG_DRAG_LEAVE = 770;
constexpr uint32_t MSG_DRAG_DROP = 771;
constexpr uint32_t MSG_USER = 61440;
constexpr uint32_t MSG_OSWINDOW_MESSAGE = 61441;

// ---------------------------------------------------------------------------
// Procedures.

// Makes a record of the class for a window about to be linked under the
// parent (the window it is made in: a class whose records are paid for by
// whoever owns that window finds the owner there).
typedef WINDOW* (*WindowCreateProc)(WINDOW* parent);
typedef void (*WindowDestroyProc)(WINDOW* window);
typedef intptr_t (*WindowMessageProc)(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                                     intptr_t c);
typedef void (*WindowPaintProc)(WINDOW* window, int32_t width, int32_t height);

// Called with the new window once it is created; may be empty.
typedef std::function<void(WINDOW*)> WindowCreatedCallback;

// ---------------------------------------------------------------------------
// Layout: how a rectangle follows its container.

constexpr uint32_t LAYOUT_LEFT = 0x0;
constexpr uint32_t LAYOUT_RIGHT = 0x1;       // x: right edge's distance from the right
constexpr uint32_t LAYOUT_HCENTER = 0x2;     // x ignored
constexpr uint32_t LAYOUT_HSTRETCH = 0x3;    // width: right edge's distance from the right
constexpr uint32_t LAYOUT_HMASK = 0x3;
constexpr uint32_t LAYOUT_XPERCENT = 0x4;
constexpr uint32_t LAYOUT_WPERCENT = 0x8;
constexpr uint32_t LAYOUT_TOP = 0x00;
constexpr uint32_t LAYOUT_BOTTOM = 0x10;
constexpr uint32_t LAYOUT_VCENTER = 0x20;
constexpr uint32_t LAYOUT_VSTRETCH = 0x30;
constexpr uint32_t LAYOUT_VMASK = 0x30;
constexpr uint32_t LAYOUT_YPERCENT = 0x40;
constexpr uint32_t LAYOUT_HPERCENT = 0x80;
constexpr uint32_t LAYOUT_STRETCH = LAYOUT_HSTRETCH | LAYOUT_VSTRETCH;  // 51

struct WindowLayout {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = INT_MAX;
  int32_t maxHeight = INT_MAX;
  uint32_t flags = 0;
  int32_t marginLeft = 0;
  int32_t marginTop = 0;
  int32_t marginRight = 0;
  int32_t marginBottom = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
};

// Fills layout with the defaults and the five given values; returns it.
WindowLayout* WindowLayout_Make(WindowLayout* layout, int32_t x, int32_t y, int32_t width,
                                int32_t height, uint32_t flags);
// The same as a value.
WindowLayout WindowLayout_Of(int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t flags = 0);

// ---------------------------------------------------------------------------
// Named properties: a window's PROPERTYLIST, keyed by name (at most 15
// characters, compared byte by byte). Elements are untagged blocks.

class PROPERTYLIST : public bs_stringlist<PROPERTYLIST, PROPERTY> {};

class PROPERTY : public bs_cstring<16, PROPERTYLIST, PROPERTY> {
 public:
  void* value = nullptr;
};

// ---------------------------------------------------------------------------
// Pointer records (tag '_CUR'): the mouse and touch contacts. A record is in
// exactly one list: the pool, the list of pointers over no window, or the
// pointer list of the window it is attached to.

constexpr uint32_t PF_LEFT = 0x1;
constexpr uint32_t PF_MIDDLE = 0x2;
constexpr uint32_t PF_RIGHT = 0x4;
constexpr uint32_t PF_DOUBLE = 0x8;        // Pointer_SetButtons: the left press is a double click
constexpr uint32_t PF_NOHOVER = 0x2000;    // hover tracking off
constexpr uint32_t PF_CAPTURED = 0x4000;
constexpr uint32_t PF_INSIDE = 0x8000;     // over the window it is attached to

class POINTERLIST : public list<POINTERLIST, PointerRecord> {};

struct PointerTransform {
  float matrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  uint8_t flag = 0;
};

struct PointerRecord : public element<POINTERLIST, PointerRecord> {
  WINDOW* window = nullptr;   // attached window (under it, or capturing it)
  uint32_t flags = 0;
  int32_t x = 0, y = 0;       // in the drawing space of the last handling window
  int32_t previousX = 0, previousY = 0;
  int32_t desktopX = 0, desktopY = 0;
  int32_t previousDesktopX = 0, previousDesktopY = 0;
  int32_t hasDesktopPosition = 0;
  uint32_t ownerTag = 0;      // four-character tag of the drag's owner
  intptr_t userData = 0;
  int32_t shape = 0;          // cursor shape code
  int32_t kind = 0;           // 1 touch contact, 0 mouse
  PointerTransform transforms[4];

  PointerRecord() = default;
  // Clears window, flags, ownerTag, userData, shape and kind and unlinks.
  void detach();
};

// ---------------------------------------------------------------------------
// Window timers: one per window at most, all in one global list.

class TIMERLIST : public list<TIMERLIST, TimerRecord> {};

struct TimerRecord : public element<TIMERLIST, TimerRecord> {
  WINDOW* window = nullptr;
  uint32_t lastFired = 0;   // milliseconds
  uint32_t interval = 0;    // milliseconds
  uint32_t frameStamp = 0;
};

// ---------------------------------------------------------------------------
// The window record.

struct WINDOW : public list<WINDOW, WINDOW>, public element<WINDOW, WINDOW> {
  // list base: children in drawing order (the last one lies on top).
  // element base: owner is the parent, previous / next the siblings.
  WINDOW* windowClass = nullptr;  // class record, null without class
  uint32_t flags = 0;             // WF_* bits; a class record keeps its tag here
  Rect rect;                // in the parent's client coordinates
  WindowLayout layout;
  Rect clientRect;          // in the window's own coordinates
  WindowLayout clientLayout;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  float zoom = 1.0f;              // of the children; 0 or below counts as 1
  float scale = 1.0f;             // accumulated drawing scale
  float translateX = 0.0f;
  float translateY = 0.0f;
  Rect dirtyRect;           // of a top-level window: still to redraw
  uint8_t dirty = 0;
  // Of a top-level window while dirty: the parts of dirtyRect that changed,
  // disjoint (0: all of dirtyRect). The partial pass repaints only these;
  // the rest of dirtyRect was marked without a change of its pixels (the
  // siblings and parent that a move or resize marks).
  uint8_t dirtyPartCount = 0;
  Rect dirtyParts[WINDOW_DIRTY_PARTS];
  // Set with WF_REDRAW_PENDING when only something beside or below the
  // window changed (its own pixels stay): a pass limited to changed parts
  // that does not reach the window clears its mark without drawing it.
  uint8_t redrawMarkOnly = 0;
  Bitmap* cacheBitmap = nullptr;
  int32_t cacheWidth = 0;
  int32_t cacheHeight = 0;
  int32_t cacheStamp = -1;
  uint8_t cacheEnabled = 0;
  uint8_t cacheStale = 0;
  // Its paint leaves parts of its rectangle to what lies beneath (images
  // with clear edges over its parent's background): the parent fills under
  // it and repaints there whenever the window is redrawn, as for a
  // transparent window, while the window still takes the pointer.
  uint8_t paintsPartly = 0;
  uint8_t scrollBarSize = 0;
  uint8_t scrollDragPart = 0;
  uint16_t scrollDragOffset = 0;
  PROPERTYLIST properties;
  POINTERLIST pointers;           // attached pointers, newest first
  TimerRecord* timer = nullptr;
  uint32_t id = 0;
  int32_t group = 0;              // radio group 1..255, 0 none
  Resource* font = nullptr;       // counted reference
  uint32_t colour = 0;            // ColourWord
  intptr_t userData[4] = {};
  OSWINDOW* nativeWindow = nullptr;
  cstring<256> text;
  cstring<256> hint;
  WindowCreateProc createProc;
  WindowDestroyProc destroyProc;
  WindowMessageProc messageProc;
  WindowPaintProc paintProc;
  WindowPaintProc overlayProc = nullptr;
  uint64_t serial;                // never reused; see Window_IsAlive

  WINDOW();
  // Runs releaseMembers; a record made with new is then freed as '_WND'.
  virtual ~WINDOW();

  // Releases hint and text, the attached pointer records, the properties,
  // the window's place among its siblings and (unlinked, not deleted) the
  // children.
  void releaseMembers();

  // Window_SetProperty / Window_GetProperty without handle validation.
  int32_t setProperty(const string& key, void* value);
  void* getProperty(const string& key) const;

  // Records are zero-filled '_WND' blocks.
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept;
  static void operator delete(void*, void*) noexcept {}
};

// Zero-filled '_WND' block, or null.
[[nodiscard]] void* Window_AllocRecord(std::size_t size);
void Window_FreeRecord(void* record);

// Default procedures of a plain WINDOW.
WINDOW* Window_DefaultCreateProc(WINDOW* parent);
void Window_DefaultDestroyProc(WINDOW* window);
intptr_t Window_DefaultMessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                                  intptr_t c);
void Window_DefaultPaint(WINDOW* window, int32_t width, int32_t height);

// The record MSG_CREATE receives as a. It begins with the window text, so a
// procedure can read a as a `string*` in every case (Window_Attach passes
// the window's own text instead of this record).
struct WindowCreateParams {
  cstring<256> text;
  WindowLayout layout;
  WINDOW* parent = nullptr;
  uint32_t id = 0;
  const WindowCreatedCallback* onCreated = nullptr;
};

// ---------------------------------------------------------------------------
// CUSTOMWINDOW: the class form of a window. It has no class record; Window_Attach
// installs CUSTOMWINDOW_MessageProc and CUSTOMWINDOW_PaintProc, which map
// messages onto the virtual operations below.

class CUSTOMWINDOW : public WINDOW {
 public:
  CUSTOMWINDOW() = default;
  ~CUSTOMWINDOW() override = default;
  // Builds child controls; nothing by default.
  virtual void onCreate() {}
  // The new rectangle; nothing by default.
  virtual void onSize(const Rect* rectangle) { (void)rectangle; }
  // Draws the content; answers 0 by default.
  virtual int32_t onPaint(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return 0;
  }
  virtual void onDestroy() {}
  // MSG_CREATE, MSG_DESTROY and MSG_SIZE answer 0; every other message goes
  // on to the parent (0 when the parent is missing or the desktop root).
  virtual intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c);
};

intptr_t CUSTOMWINDOW_MessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b,
                                 intptr_t c);
void CUSTOMWINDOW_PaintProc(WINDOW* window, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Seams to subsystems that are not part of the window system. Until the
// resource manager installs its functions there is no font and no text.

struct WindowResourceHooks {
  // A new reference to a font of the default family, or null.
  Resource* (*getFont)(int32_t size, int32_t style) = nullptr;
  void (*addFontRef)(Resource* font) = nullptr;
  void (*releaseFont)(Resource* font) = nullptr;
  // Frees a window's cache bitmap (null: Bitmap_Free, which releases its
  // texture first).
  void (*releaseBitmap)(Bitmap* bitmap) = nullptr;
  // Width and height of text in the bitmap font of a font resource.
  void (*measureText)(Resource* font, const char* text, int32_t* width, int32_t* height) = nullptr;
  // The size a font resource was requested with.
  int32_t (*fontSize)(Resource* font) = nullptr;
  // The resource manager's current scale level (option 0); 0 without it.
  int32_t (*scaleLevel)() = nullptr;
  // Label views: text laid out in a box and drawn through the render
  // driver's text slot. The hint popup and the statistics overlay draw
  // their texts with them; without them no text is drawn.
  void* (*labelCreate)() = nullptr;
  void (*labelDestroy)(void* label) = nullptr;
  void (*labelSetText)(void* label, const char* text) = nullptr;
  void (*labelSetFontSize)(void* label, int32_t size) = nullptr;
  void (*labelSetBox)(void* label, int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
  // Packed alignment: bits 4-5 horizontal, 6-7 vertical.
  void (*labelSetAlignment)(void* label, uint32_t packed) = nullptr;
  void (*labelSetColour)(void* label, uint32_t colour) = nullptr;
  // Draws the label with its box at (x, y) of the current window.
  void (*labelDraw)(void* label, int32_t x, int32_t y) = nullptr;
};

// Installs the hooks (null: none). Take effect for later calls.
void Window_SetResourceHooks(const WindowResourceHooks* hooks);
// Hooks backed by the resource manager: fonts of the default family with
// their bitmap fonts, its scale level (option 0), and label views that draw
// their text in the bitmap font of the default family at the label's size
// through RenderDriver::drawGlyphQuads (the label handles of the text engine
// may replace them). Cache bitmaps are freed with Bitmap_Free. Start-up
// installs these before Window_InitSystem.
WindowResourceHooks Window_ResourceManagerHooks();

// A new counted font reference of the given size and style through the
// hooks, or null; a reference is given back with Window_ReleaseFont.
[[nodiscard]] Resource* Window_AcquireFont(int32_t size, int32_t style);
void Window_AddFontRef(Resource* font);
void Window_ReleaseFont(Resource* font);
// The requested size of a font resource through the hooks; 0 without one.
int32_t Window_FontSize(Resource* font);

// ---------------------------------------------------------------------------
// System start, registry, creation and destruction.

// Builds the window-system state: default font, desktop root, the pointer
// pool and the mouse, the desktop bounds, the hint font and the built-in
// classes BKG and HINT. 1 on success, 0 on failure.
[[nodiscard]] int32_t Window_InitSystem();
// Gives back the pointers, destroys every top-level window and the root.
void Window_ShutdownSystem();

// Stores the tag in the record's flags and puts the record first among the
// classes. 0 for a null record.
int32_t Window_RegisterClass(WINDOW* classRecord, uint32_t tag);
// The class record of that name (first 15 characters, without regard to
// case), or null with the last error "Unknown Window Type".
WINDOW* Window_FindClass(const char* name);

// What the desktop makes of a top-level window of a class (its native
// window's kind): a normal window (the main window, or a dialog of it), a
// drop-down list or menu, or a hint. Classes are normal until set.
constexpr int32_t WINDOW_KIND_NORMAL = 0;
constexpr int32_t WINDOW_KIND_POPUP = 1;
constexpr int32_t WINDOW_KIND_TOOLTIP = 2;
// Sets the kind of the registered class of that name; 0 when there is none.
int32_t Window_SetClassKind(const char* name, int32_t kind);
// The kind of a class record; WINDOW_KIND_NORMAL for null.
int32_t Window_GetClassKind(const WINDOW* classRecord);
// The desktop root, or null before Window_InitSystem.
WINDOW* Window_GetDesktop();

WINDOW* Window_CreateByClass(const char* className, const string& text, WindowLayout layout,
                             WINDOW* parent, uint32_t id, const WindowCreatedCallback& onCreated);
WINDOW* Window_Create(const char* className, const char* text, WindowLayout layout,
                      WINDOW* parent, uint32_t id, const WindowCreatedCallback& onCreated);
WINDOW* Window_Attach(CUSTOMWINDOW* window, const char* text, WindowLayout layout, WINDOW* parent,
                      uint32_t id, const WindowCreatedCallback& onCreated);

// The window's answer to MSG_DESTROY; 0 for an invalid window or one
// already being destroyed.
intptr_t Window_Destroy(WINDOW* window);
// Destroys the first child until none is left; 1, or 0 for a null handle.
int32_t Window_DestroyChildren(WINDOW* window);

// True when window is a live window record.
inline bool Window_IsValid(const WINDOW* window) { return Mem_IsValid(window, WINDOW_TAG); }

// The window's serial number (never reused, never 0), or 0 for an invalid
// handle.
uint64_t Window_GetSerial(const WINDOW* window);
// True when window is a live window record with that serial: the same window
// that serial was taken from, not a later one at the same address. A window
// whose destruction has begun is still alive until its record is freed (test
// WF_DESTROYED for that). False for serial 0.
bool Window_IsAlive(const WINDOW* window, uint64_t serial);

// ---------------------------------------------------------------------------
// Messages and procedures.

intptr_t Window_SendMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t Window_CallClassProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Window_CallClassPaint(WINDOW* window, int32_t width, int32_t height);
intptr_t Window_SetProc(WINDOW* window, WindowMessageProc proc, int32_t initialise);
intptr_t Window_SetProcs(WINDOW* window, WindowMessageProc proc, WindowPaintProc paint,
                        int32_t initialise);
void Window_SetPaintProc(WINDOW* window, WindowPaintProc paint);
void Window_SetOverlayProc(WINDOW* window, WindowPaintProc overlay);
WindowMessageProc Window_GetProc(WINDOW* window);
WindowPaintProc Window_GetPaintProc(WINDOW* window);
WindowPaintProc Window_GetOverlayProc(WINDOW* window);

// "MSG_CREATE" etc.; null for numbers without a name (MSG_USER has none
// here, MSG_OSWINDOW_MESSAGE has).
const char* Window_MessageName(uint32_t message);
// The name, or "Unknown window message" (MSG_USER named, MSG_OSWINDOW_MESSAGE not).
const char* Window_MessageNameOrUnknown(uint32_t message);

// Debug output on the standard error stream, prefixed "[WINLOG] ".
void WinLog_Message(uint32_t message, const char* file, int32_t line, const char* function);
void WinLog_DumpTree(WINDOW* target, const char* file, int32_t line, const char* function);
#define WINLOG_MESSAGE(message) WinLog_Message((message), __FILE__, __LINE__, __func__)
#define WINLOG_TREE(window) WinLog_DumpTree((window), __FILE__, __LINE__, __func__)

// ---------------------------------------------------------------------------
// Tree, attributes, properties, class checks.

WINDOW* Window_GetParent(WINDOW* window);  // null for a top-level window
WINDOW* Window_GetNext(WINDOW* window);
WINDOW* Window_GetPrevious(WINDOW* window);
WINDOW* Window_GetFirstSibling(WINDOW* window);
WINDOW* Window_GetLastSibling(WINDOW* window);
int32_t Window_GetIndex(WINDOW* window);
PointerRecord* Window_GetFirstPointer(WINDOW* window);
PointerRecord* Window_GetLastPointer(WINDOW* window);

WINDOW* Window_FindChild(WINDOW* parent, const string& className, const string& text, uint32_t id);
WINDOW* Window_FindById(WINDOW* window, uint32_t id);
int32_t Window_FindFreeGroup(WINDOW* window);

int32_t Window_MoveAfter(WINDOW* window, WINDOW* reference);
int32_t Window_MoveBefore(WINDOW* window, WINDOW* reference);
int32_t Window_SetParent(WINDOW* window, WINDOW* newParent);

uint32_t Window_GetFlags(WINDOW* window);
int32_t Window_IsVisible(WINDOW* window);
int32_t Window_IsEnabled(WINDOW* window);
int32_t Window_IsTransparent(WINDOW* window);
int32_t Window_IsContainer(WINDOW* window);
int32_t Window_HasTabBar(WINDOW* window);
void Window_Enable(WINDOW* window, int32_t enable);
void Window_EnableChildren(WINDOW* window, int32_t enable);
void Window_ShowChildren(WINDOW* window, int32_t show);
// Shows or hides one window (show with exclusive first hides every
// sibling). When the visibility already is the asked one, answers it and
// does nothing else; otherwise 0.
int32_t Window_Show(WINDOW* window, int32_t show, int32_t exclusive);
void Window_SetTransparent(WINDOW* window, int32_t transparent);
void Window_SetFlags(WINDOW* window, uint32_t value);  // the application bits only
void Window_SetContainer(WINDOW* window, int32_t on);
void Window_SetTabBar(WINDOW* window, int32_t on);
void Window_SetNoFocus(WINDOW* window);

// The window when it has a class whose tag equals tag; null otherwise. A
// window without class fails every check: control functions validate their
// handle this way and then treat the record as their own class's.
WINDOW* Window_AsClass(WINDOW* window, uint32_t tag);
int32_t Window_IsOfClass(WINDOW* window, uint32_t tag);

uint32_t Window_GetId(WINDOW* window);
void Window_SetId(WINDOW* window, uint32_t id);
int32_t Window_GetGroup(WINDOW* window);
void Window_SetGroup(WINDOW* window, int32_t group);
void Window_GetRect(WINDOW* window, Rect* out);
int32_t Window_GetX(WINDOW* window);
int32_t Window_GetY(WINDOW* window);
int32_t Window_GetWidth(WINDOW* window);
int32_t Window_GetHeight(WINDOW* window);
uint32_t Window_GetColor(WINDOW* window);
void Window_SetColor(WINDOW* window, uint32_t colour);
intptr_t Window_GetUserData(WINDOW* window, int32_t index);
void Window_SetUserData(WINDOW* window, int32_t index, intptr_t value);
void Window_GetUserDataRange(WINDOW* window, int32_t first, intptr_t* values, int32_t count);
void Window_SetUserDataRange(WINDOW* window, int32_t first, const intptr_t* values, int32_t count);

string* Window_GetText(WINDOW* window, string* out);
void Window_SetText(WINDOW* window, const char* text);
void Window_SetTextString(WINDOW* window, const string& text);
void Window_SetHintString(WINDOW* window, const string& hint);
void Window_SetHint(WINDOW* window, const char* hint);

Resource* Window_GetFont(WINDOW* window);
intptr_t Window_SetFont(WINDOW* window, Resource* font);
Resource* Window_GetDefaultFont();
void Window_SetDefaultFont(Resource* font);

int32_t Window_SetProperty(WINDOW* window, const string& key, void* value);
void* Window_GetProperty(WINDOW* window, const string& key);

int32_t Window_SetMarked(WINDOW* window);
WINDOW* Window_GetMarked();

void Window_Minimize(WINDOW* window);

// ---------------------------------------------------------------------------
// Modal loops and the frame hook.

typedef int32_t (*WindowFrameCallback)(WINDOW* window, void* userData);
// One frame of the application: answers 0 once the program is quitting.
typedef int32_t (*WindowFrameStep)();

int32_t Window_RunModal(WINDOW* window, int32_t reserved, WindowFrameCallback callback,
                        void* userData);
void Window_EndModal(WINDOW* window, int32_t result);
int32_t Window_BeginModal(WINDOW* window);
WINDOW* Window_GetModal();
// 1 from the moment the innermost running modal loop's window ends its
// modality (or goes) until that loop has returned to its caller. Input is
// held back meanwhile: read then, it would reach the ended modal window
// instead of the windows its caller brings back (a drag's release followed
// at once by the next press).
int32_t Window_IsModalEnding();
int32_t Window_IsInsideModal(WINDOW* window);
void Window_SetFrameHook(WindowFrameCallback hook, void* userData);
intptr_t Window_RunFrameHook(WINDOW* window);
// Replaces the frame step the modal loop runs (null: the built-in step,
// which waits for the next 60 Hz deadline). The frame loop installs its own
// step; tests install one that does not wait.
void Window_SetFrameStep(WindowFrameStep step);
WindowFrameStep Window_GetFrameStep();
// The input pump that long work runs now and then between two frames (null:
// none). The frame loop installs one that reads the native input into its
// queue without delivering it: a load of many windows keeps the desktop's
// link served (a window manager's pings answered), and the keys and clicks
// that come meanwhile wait, in order, for the next frame.
typedef void (*WindowInputPump)();
void Window_SetInputPump(WindowInputPump pump);
// Runs the installed pump when a frame period (1/60 s of the clock) or
// more has passed since the input was last read (by it or by a frame);
// cheap to call often. 1 when it ran.
int32_t Window_PumpInput();
// The frame step read the input now.
void Window_NoteInputRead();
// The sleep of the built-in step, in microseconds (null: the system's
// sleep). It must let the clock's time source advance. Installing one also
// lets the built-in step start a new frame grid at its next call.
typedef void (*WindowFrameSleep)(int64_t microseconds);

// ---------------------------------------------------------------------------
// Geometry and layout (window_geometry.cpp, window_scroll.cpp).
//
// A point (x, y) local to a window lies on the desktop at
// ((x + originX) * scale + translateX, (y + originY) * scale + translateY).
// A top-level window has scale 1, translation 0 and its rectangle's position
// as origin. Single coordinates round half away from zero; rectangles map
// with floor for the start and ceiling for the end.

// Evaluates a layout against a container's width and height (its x and y
// are not used); the result is relative to the container's top-left.
void Window_LayoutRect(Rect* out, const WindowLayout* layout, const Rect* container);
// Copies the position and clamps the size into the layout's bounds.
void WindowLayout_ClampSize(Rect* out, const WindowLayout* layout, int32_t x, int32_t y,
                            int32_t width, int32_t height);
// 0 unchanged, 1 applied, -1 the window was destroyed meanwhile. Origins are
// not recomputed; callers run Window_UpdateOrigins after a 1.
int32_t Window_ApplyRect(WINDOW* window, const Rect* rectangle);
// Stores the client rectangle and lays the children out in it: 1, or -1
// when the window died on the way.
int32_t Window_ApplyClientRect(WINDOW* window, const Rect* rectangle);
// Recomputes origin, scale and translation of the window and its subtree.
void Window_UpdateOrigins(WINDOW* window);
// Scroll-bar flags from content size, size and offsets; 1 when they changed.
int32_t Window_UpdateScrollBars(WINDOW* window);

// Replaces the whole layout and applies it against the parent's client
// rectangle. The result of Window_ApplyRect.
int32_t Window_SetLayout(WINDOW* window, const WindowLayout* layout);
// Replaces x, y, width, height and flags of the layout (bounds, margins and
// offsets stay) and applies it. The result of Window_ApplyRect.
int32_t Window_SetRect(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t flags);
// Moves the window (its layout loses anchors and percentages); quiet 0
// tells the parent with MSG_CONTENT_MOVED. 1 moved, 0 nothing to do or the
// native layer took the move over, -1 the window died.
int32_t Window_Move(WINDOW* window, int32_t x, int32_t y, int32_t quiet);
// Clamps the size into the layout's bounds and applies it; quiet 0 tells
// the parent with MSG_CONTENT_MOVED. The result of Window_ApplyRect.
int32_t Window_Resize(WINDOW* window, int32_t width, int32_t height, int32_t quiet);
// Moves the window to the middle of its parent's client area.
int32_t Window_Center(WINDOW* window);
// Whether the desktop (a window manager) may resize a top-level window:
// allowed, down to its layout's minimum size; otherwise its native window
// keeps the size the window gives it. Nothing for other windows.
void Window_AllowDesktopResize(WINDOW* window, int32_t allow);
// Raises a top-level window's native window and puts the window last
// (topmost) among its siblings.
void Window_BringToFront(WINDOW* window);
// Sets the client rectangle directly (children are not laid out again).
void Window_SetClientRect(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height);
// Sets the client layout and applies it to the window and its children.
void Window_SetClientLayout(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t flags);

// Scrolling and zoom. Offsets are in zoomed pixels and never negative.
void Window_SetContentSize(WINDOW* window, int32_t width, int32_t height);
void Window_ScrollTo(WINDOW* window, int32_t x, int32_t y);
void Window_SetScrollX(WINDOW* window, int32_t x);
void Window_SetScrollY(WINDOW* window, int32_t y);
void Window_SetZoom(WINDOW* window, float zoom);
// 1.0 for an invalid window or a value of 0 or below.
float Window_GetZoom(WINDOW* window);
float Window_GetScale(WINDOW* window);
void Window_SetScrollBarSize(WINDOW* window, int32_t size);
int32_t Window_GetScrollBarSize(WINDOW* window);
// Stores the dragged part and, when offset is not negative, the offset.
void Window_SetScrollDrag(WINDOW* window, int32_t part, int32_t offset);
int32_t Window_GetScrollDragPart(WINDOW* window);
int32_t Window_GetScrollDragOffset(WINDOW* window);

// Queries: 0 or a zero rectangle for an invalid window unless stated.
void Window_GetClientRect(WINDOW* window, Rect* out);
int32_t Window_GetClientWidth(WINDOW* window);
int32_t Window_GetClientHeight(WINDOW* window);
void Window_GetScrollPos(WINDOW* window, int32_t* x, int32_t* y);
void Window_GetScrollInfo(WINDOW* window, int32_t* x, int32_t* y, int32_t* contentWidth,
                          int32_t* contentHeight);
int32_t Window_GetOriginX(WINDOW* window);
int32_t Window_GetOriginY(WINDOW* window);
// Width less the scroll-bar size when the vertical bar is shown; height
// less it when the horizontal bar is shown.
int32_t Window_GetVisibleWidth(WINDOW* window);
int32_t Window_GetVisibleHeight(WINDOW* window);
// The window's rectangle at its origin, on the desktop.
void Window_GetScreenRect(WINDOW* window, Rect* out);
// Desktop point to window-local and back; an invalid window copies the point.
void Window_ScreenToClient(WINDOW* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
void Window_ClientToScreen(WINDOW* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// Maps a rectangle in the window's drawing space (origin included) to the
// desktop: floor for the start, ceiling for the end. No window: unchanged.
void Window_RectToDesktop(Rect* out, WINDOW* window, int32_t x, int32_t y, int32_t width,
                          int32_t height);
// Bounding rectangle of the children's rectangles. GetChildrenBounds zeroes
// the output first (a zero rectangle without children); MeasureChildren
// leaves it untouched for an invalid window and gives
// (2147483647, 2147483647, 0, 0) without children.
void Window_GetChildrenBounds(WINDOW* window, Rect* out);
void Window_MeasureChildren(WINDOW* window, Rect* out);
// 1 when window is ancestor or lies inside it.
int32_t Window_IsDescendant(WINDOW* ancestor, WINDOW* window);

struct WindowRectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};
// Floor of x and y, ceiling of width and height, each taken separately
// (saturating; NaN gives 0).
void Rect_Enclose(Rect* out, const WindowRectF* rectangle);

// The desktop root's geometry from the display layout, in logical units.
void Window_UpdateDesktopBounds();
void Window_GetDesktopRect(Rect* out);
// Rectangle or work area of the monitor that shows the native window of the
// window's top-level ancestor, in logical units; zero when there is none.
void Window_GetMonitorRect(Rect* out, WINDOW* window);
void Window_GetWorkArea(Rect* out, WINDOW* window);
// Rounds half away from zero (saturating; NaN gives 0).
int32_t Window_Round(float value);

// ---------------------------------------------------------------------------
// Pointers (window_pointer.cpp).
//
// A record is live while it is a '_CUR' block outside the pool; accessors
// answer 0 or null for records that are stale, foreign or given back.

[[nodiscard]] PointerRecord* Pointer_Alloc(std::size_t size);
void Pointer_Free(PointerRecord* record);
// Takes a record from the pool, puts it over no window, presses buttons
// (when any) and moves it to (x, y). Null when the pool is empty or a
// handler gave the record back meanwhile.
[[nodiscard]] PointerRecord* Pointer_Create(int32_t x, int32_t y, uint32_t buttons, int32_t kind);
// Releases the left button, lowers the highlight and gives the record back.
void Pointer_Destroy(PointerRecord* record);
void Pointer_MoveTo(PointerRecord* record, int32_t x, int32_t y);
// One button transition per call (PF_LEFT / PF_MIDDLE / PF_RIGHT, PF_DOUBLE
// marking the left press as a double click).
void Pointer_SetButtons(PointerRecord* record, uint32_t buttons);
void Pointer_EnableHover(PointerRecord* record, int32_t on);
// Captures the record for window (null: the window it is attached to).
// 1, or 0 for a stale record or an invalid window.
int32_t Pointer_Capture(PointerRecord* record, WINDOW* window);
// A null record stands for the mouse.
void Pointer_ReleaseCapture(PointerRecord* record);
void Window_ReleaseCaptures(WINDOW* window);
int32_t Window_HasCapture(WINDOW* window);
void Pointer_UpdateHover(PointerRecord* record);
void Pointer_UpdateLocal(PointerRecord* record);
inline bool Pointer_IsValid(const PointerRecord* record) { return Mem_IsValid(record, POINTER_TAG); }
// A valid record that is not in the pool.
bool Pointer_IsLive(const PointerRecord* record);

PointerRecord* Pointer_GetMouse();
WINDOW* Pointer_GetWindow(PointerRecord* record);
uint32_t Pointer_GetFlags(PointerRecord* record);
// 1 when the record (null: the mouse) is captured.
int32_t Pointer_IsCaptured(PointerRecord* record);
int32_t Pointer_GetX(PointerRecord* record);
int32_t Pointer_GetY(PointerRecord* record);
int32_t Pointer_GetPreviousX(PointerRecord* record);
int32_t Pointer_GetPreviousY(PointerRecord* record);
int32_t Pointer_GetScreenX(PointerRecord* record);
int32_t Pointer_GetScreenY(PointerRecord* record);
uint32_t Pointer_GetOwnerTag(PointerRecord* record);
void Pointer_SetOwnerTag(PointerRecord* record, uint32_t tag);
intptr_t Pointer_GetUserData(PointerRecord* record);
void Pointer_SetUserData(PointerRecord* record, intptr_t value);
int32_t Pointer_GetShape(PointerRecord* record);
// Stores the shape and sets the system cursor to it.
void Pointer_SetShape(PointerRecord* record, int32_t shape);
PointerRecord* Pointer_GetNext(PointerRecord* record);
PointerRecord* Pointer_GetPrevious(PointerRecord* record);

// Deepest window under a desktop position at or below window.
WINDOW* Window_HitTest(WINDOW* window, int32_t x, int32_t y);
WINDOW* Window_FromPoint(int32_t x, int32_t y);
// As Window_HitTest from window (null: the desktop root), but null when the
// hit is that window itself.
WINDOW* Window_ChildFromPoint(WINDOW* window, int32_t x, int32_t y);
WINDOW* Window_GetHover();
uint32_t Window_GetActivityTime();
// Delivers a pointer message with a desktop position and bubbles it: an
// answer above 0 ends it, 0 goes on to the parent, below 0 to the window
// now under the pointer.
void Window_DispatchToTarget(WINDOW* window, uint32_t message, PointerRecord* pointer, int32_t x,
                             int32_t y);

// ---------------------------------------------------------------------------
// Input routing, keys and focus (window_input.cpp).

// Routes one input event of the native layer: pointer events carry desktop
// x and y, key events the key or character code, MSG_SETFOCUS whether the
// application got (1) or lost (0) the focus, MSG_DOCUMENT_OPEN and
// MSG_DOCUMENT_DROP a text and its length, MSG_OSWINDOW_MESSAGE an event
// code (0 display change, 1 the first native window moved or resized, b
// then points at its new Rect). Nothing happens before the desktop
// root exists.
void Window_DispatchInput(uint32_t message, intptr_t a, intptr_t b);

// The key-state bitmap: bit n set while key code n (0..511) is down, as the
// window system saw it. Codes outside 0..511 read 0 and are not stored.
int32_t Key_IsDown(int32_t code);
void Key_SetDown(int32_t code, int32_t down);

// Focus: the focus window afterwards (see window_input.cpp).
WINDOW* Window_SetFocus(WINDOW* window, intptr_t value);
WINDOW* Window_GetFocus();
WINDOW* Window_GetPreviousFocus();
// Moves the focus to the next / previous focusable window (visible,
// enabled, not no-focus) of the container; the newly focused window or null.
WINDOW* Window_FocusNext(WINDOW* container);
WINDOW* Window_FocusPrevious(WINDOW* container);

// ---------------------------------------------------------------------------
// Redraw, timers, caret and hints (window_redraw.cpp, window_rects.cpp,
// window_draw.cpp, window_cache.cpp, window_hint.cpp, window_perf.cpp).
//
// Drawing is retained: a window that changes marks itself (Window_Redraw,
// Window_Invalidate); once a frame Window_RedrawAll fires the timers, the
// caret and the hint and paints the marked windows of every top-level
// window, clipped to its dirty rectangle, then presents what was painted.

// Marks the window's area dirty on its top-level window, the caches above it
// (and its own with includeSelf) stale and the redraw request. A hidden
// window only gets the cache marks.
void Window_Invalidate(WINDOW* window, int32_t includeSelf);
void Window_Redraw(WINDOW* window);
// A window whose painter drew it as it looks while a modal loop runs that
// it is no part of (a frame's title dimmed) notes so: when that loop ends,
// the window is drawn again where it shows its text (MSG_GET_TEXT_AREA;
// whole when its class tells no part).
void Window_NoteModalLook(WINDOW* window);
// Window_Invalidate for a part of the window only (its own coordinates, as
// its paint procedure sees them): the window, its children and the windows
// above it are drawn again where they meet the part.
void Window_InvalidateArea(WINDOW* window, const WindowRect* area);

// The redraw pass: desktop bounds, timers, caret, hint, then every top-level
// window drawn (all of it with full, else what is marked) and presented.
void Window_RedrawAll(int32_t full);
// The timer, caret and hint steps of the pass, without drawing.
void Window_RunTimers();
// Draws a top-level window at once, outside the frame's pass.
void Window_RedrawNow(WINDOW* window);
// 1 (the default): only marked windows inside each top-level window's dirty
// rectangle are painted; otherwise a top-level window repaints whole
// whenever anything inside it changed.
void Window_SetPartialRedraw(int32_t mode);

// Rectangle lists: fixed arrays of up to WINDOW_RECTLIST_CAPACITY entries
// with a count, holding the parts of a target still unpainted or uncovered.
constexpr int32_t WINDOW_RECTLIST_CAPACITY = 1024;

// Clips the rectangle in place; 1 when width and height stay above 0.
int32_t Rect_Intersect(WindowRect* rectangle, const WindowRect* clip);
// Replaces every entry that overlaps the rectangle by the up to four pieces
// of it outside the rectangle (band above, left and right beside, band
// below). An entry whose pieces do not all fit within the capacity stays
// whole, so the list never loses an area. The new count.
int32_t RectList_Subtract(WindowRect* list, int32_t count, int32_t capacity,
                          const WindowRect* rectangle);

// Where a draw walk paints: desktop coordinates map to target pixels as
// (desktop - (x, y)) / scale. The stop window (null for a native window)
// bounds the search for windows drawn above.
struct WindowDrawTarget {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
  WINDOW* stopWindow = nullptr;
};

// A rectangle of the window's drawing space (origin included) in target
// pixels: floor of the start, ceiling of the end.
void Window_RectToTarget(WindowRect* out, WINDOW* window, int32_t x, int32_t y, int32_t width,
                         int32_t height, const WindowDrawTarget* target);
// A desktop rectangle in window-local coordinates: (x - translation) / scale
// - origin, floor of the start, ceiling of the end.
void Window_RectFromDesktop(WindowRect* out, WINDOW* window, const WindowRect* rectangle);

// The draw walk: paints the window when it is forced (or marked) and walks
// its children, removing what it paints from the list of unpainted parts.
// clip is in target pixels. The new count.
int32_t Window_DrawTree(WINDOW* window, WindowRect* list, int32_t count, int32_t capacity,
                        const WindowRect* clip, int32_t force, const WindowDrawTarget* target);
// Prepares the drawing context for the window's paint procedure; clip is in
// target pixels.
void Window_SetDrawContext(WINDOW* window, const WindowRect* clip, const WindowDrawTarget* target);

// Cached windows: a zoomed window with a cache draws its children once into
// a render-target bitmap of width x height logical pixels and then draws
// that bitmap every frame until something inside it changes.
void Window_SetCache(WINDOW* window, int32_t enable, int32_t width, int32_t height);
// The resource scale level a cache bitmap is made for (0 when negative).
int32_t Window_GetCacheScale();
// 1 when some cached window at or below window must be rendered again.
int32_t Window_NeedsCacheRender(WINDOW* window, int32_t full);
// Renders the stale caches at or below window, children first.
void Window_RenderCaches(WINDOW* window, int32_t full);
void Window_RenderCache(WINDOW* window);
// Releases the cache bitmap (its texture first); cacheStamp becomes -1.
void Window_FreeCache(WINDOW* window);

// Fills (x, y, width, height) of the window with a colour word, leaving out
// what visible opaque children and the windows drawn after it cover.
void Window_FillBackground(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t colour);
// Window_FillBackground that fills under the window's own children too, for
// a parent whose children may leave parts of their rectangles unpainted
// (widget frames with soft corners and margins): those parts then show the
// parent's background instead of whatever the back buffer held before. The
// windows drawn after it are still left out.
void Window_FillUnderChildren(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t colour);
// Calls paint for each uncovered part of the window, clipped to it.
void Window_PaintUncovered(WINDOW* window, WindowPaintProc paint);

// Timers: one per window, fired as MSG_TIMER by the pass at most once a
// frame when more than interval milliseconds passed since the last firing.
int32_t Window_SetTimer(WINDOW* window, uint32_t interval, int32_t fireNow);
int32_t Window_KillTimer(WINDOW* window);
// The caret period (500 ms) starts again now.
void Window_ResetCaretBlink();

// Shows the hint popup for owner with text; null owner or text closes it.
void Window_ShowHint(WINDOW* owner, const char* text);
WINDOW* Window_GetHintOwner();
// Hints are off at start. Off closes an open hint.
void Window_EnableHints(int32_t on);
int32_t Window_GetHintsEnabled();
// A pointer came over a window while hints are on: within 800 ms of the
// last closed hint the hover window's hint shows at once, otherwise a
// 700 ms wait starts (the redraw pass shows it when the wait is over).
void Window_StartHintTimer();
// Shows the hint of the hover window (its MSG_GETHINT answer, else its
// stored hint); an empty text shows nothing.
void Window_ShowHoverHint();
// Closes the open hint and drops one still waiting to show: a window that
// opens over the hinted control (a drop-down list) takes its place.
void Window_CancelHint();

// The frame statistics overlay, drawn at the end of each top-level window's
// redraw while on (off at start).
void Window_SetPerfOverlay(int32_t on);
int32_t Window_GetPerfOverlay();
// Draws the overlay on top-level window and takes its column out of the
// window's list of unpainted parts; the new count.
int32_t Perf_DrawOverlay(WINDOW* window, WindowRect* list, int32_t count, int32_t capacity);
