// "DOCK": arranges child windows in a tree of horizontal and vertical
// splits whose leaves are tab groups. Windows are docked by calls or by
// dragging a tab to a drop zone; splitters resize by proportions; a group
// can collapse to its tab strip; the arrangement is saved to and read from
// a small XML text. A dock without parent floats with its own title strip,
// border and edge resizing.
//
// Nodes are tagged blocks ('_WDA') with serial numbers. Every docked window
// carries its leaf in its window property "DOCK"; a leaf whose window is
// gone or no longer points back is removed before the dock works on its
// tree. Proportions and shares are computed in 64 bits.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

struct DOCKNODE;
struct DOCKWINDOW;

constexpr uint32_t DOCKNODE_TAG = FourCC("_WDA");

// Node types.
constexpr int32_t DOCKNODE_HORIZONTAL = 0;
constexpr int32_t DOCKNODE_VERTICAL = 1;
constexpr int32_t DOCKNODE_GROUP = 2;
constexpr int32_t DOCKNODE_WINDOW = 3;

// Node flags.
constexpr uint32_t DOCKNODE_ACTIVE = 0x1;
constexpr uint32_t DOCKNODE_PINNED = 0x2;
constexpr uint32_t DOCKNODE_COLLAPSED = 0x4;

// Dock flags.
constexpr uint32_t DOCK_LARGE = 0x1;
constexpr uint32_t DOCK_NOBACKGROUND = 0x2;

// Drop zones.
constexpr int32_t DOCK_ZONE_NONE = 0;
constexpr int32_t DOCK_ZONE_JOIN = 2;
constexpr int32_t DOCK_ZONE_TAB = 3;
constexpr int32_t DOCK_ZONE_LEFT = 4;
constexpr int32_t DOCK_ZONE_RIGHT = 5;
constexpr int32_t DOCK_ZONE_TOP = 6;
constexpr int32_t DOCK_ZONE_BOTTOM = 7;
constexpr int32_t DOCK_ZONE_COLLAPSE = 8;

// Sent to the dock itself when a tab is clicked: a = the tab's window.
constexpr uint32_t MSG_DOCK_TAB_CLICKED = 61450;  // MSG_USER + 10

constexpr int32_t DOCK_GAP = 4;
constexpr int32_t DOCK_TITLE_SIZE = 64;
constexpr int64_t DOCK_FULL_SHARE = 1000000;

struct DockNodeList {
  int32_t count = 0;
  DOCKNODE* first = nullptr;
  DOCKNODE* last = nullptr;
};

struct DOCKNODE {
  DockNodeList children;
  DockNodeList* list = nullptr;
  DOCKNODE* previous = nullptr;
  DOCKNODE* next = nullptr;
  DOCKNODE* parent = nullptr;
  DOCKWINDOW* dock = nullptr;
  int32_t type = 0;
  uint32_t flags = 0;
  uint32_t stamp = 0;
  int32_t group = 0;
  WINDOW* window = nullptr;
  uint64_t windowSerial = 0;
  uint64_t serial = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t minWidth = 0, minHeight = 0;
  int32_t maxWidth = 0, maxHeight = 0;
  char title[DOCK_TITLE_SIZE] = {};
  int32_t tabWidth = 0;
  svPomelBridge::LabelView* label = nullptr;
  int64_t proportion = 0;  // millionths of the parent's length
};

// Drag modes.
constexpr int32_t DOCK_DRAG_NONE = 0;
constexpr int32_t DOCK_DRAG_PRESSED = 1;
constexpr int32_t DOCK_DRAG_TAB = 2;
constexpr int32_t DOCK_DRAG_SPLITTER = 3;
constexpr int32_t DOCK_DRAG_EDGE = 4;

struct DOCKWINDOW : public CONTROLWINDOW {
  int32_t floating = 0;
  int32_t pressX = 0, pressY = 0;            // client coordinates
  int32_t pressDesktopX = 0, pressDesktopY = 0;
  Rect pressRect;                            // the dock's rectangle at the press
  int32_t dragMode = DOCK_DRAG_NONE;
  DOCKNODE* dragNode = nullptr;              // the pressed node or the splitter's node
  uint64_t dragSerial = 0;
  int32_t splitterIndex = 0;
  int32_t splitterStart = 0;
  int32_t edge = 0;                          // floating: edge under the pointer
  DOCKNODE* dropNode = nullptr;
  uint64_t dropSerial = 0;
  int32_t dropZone = DOCK_ZONE_NONE;
  Rect zoneRect;
  DOCKNODE root;                             // horizontal; its child is the top-level node
  DOCKNODE* filling = nullptr;
  uint32_t dockFlags = 0;
  uint32_t stampCounter = 0;
  uint32_t version = 0;                      // counts changes of the tree
  svPomelBridge::FontMetrics* metrics = nullptr;
  ~DOCKWINDOW() override;
};

int32_t Dock_Register();

int32_t Dock_AddWindow(WINDOW* target, WINDOW* window, int32_t zone, int32_t size, uint32_t flags);
int32_t Dock_AddWindowAt(WINDOW* dock, WINDOW* window, int32_t x, int32_t y, uint32_t flags);
int32_t Dock_RemoveWindow(WINDOW* window);
[[nodiscard]] int32_t Dock_LoadLayout(WINDOW* dock, const char* text);
[[nodiscard]] int32_t Dock_SaveLayout(WINDOW* dock, string* out);
int32_t Dock_SetFlags(WINDOW* dock, uint32_t flags);
int32_t Dock_ActivateWindow(WINDOW* dock, WINDOW* window);
int32_t Dock_ShowWindow(WINDOW* window);
int32_t Dock_ShowGroup(WINDOW* dock, int32_t group);
int32_t DockNode_SetFlags(WINDOW* window, uint32_t flags);
int32_t DockNode_SetGroup(WINDOW* window, int32_t group);
int32_t DockNode_SetTitle(WINDOW* window, const char* title);

// The leaf of a docked window (null when it is not docked or its leaf is
// stale).
DOCKNODE* Dock_GetLeaf(WINDOW* window);
