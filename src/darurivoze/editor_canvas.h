// The canvas: the editor's message procedures and painters of the edited
// windows. Pointer input becomes selection, rubber-band selection, moving,
// resizing and dropping; the selection frames and resize handles are drawn
// over each class's own drawing. While the preview flag is set every message
// goes straight to the window's class.
//
// A drag or a nudge series is always finished: a lost capture or focus, an
// action, Undo, Redo or a command cancels a drag (the windows go back) and
// records a nudge series, and a record destroyed while it is dragged ends
// the drag.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/editor_document.h"
#include "window/window.h"

// Drag states (EditorDocument::dragFlags).
constexpr uint32_t EDITOR_DRAG_IDLE = 0;
constexpr uint32_t EDITOR_DRAG_PRESSED = 1;
constexpr uint32_t EDITOR_DRAG_BAND = 2;
constexpr uint32_t EDITOR_DRAG_MOVE = 4;
constexpr uint32_t EDITOR_EDGE_TOP = 0x08;
constexpr uint32_t EDITOR_EDGE_BOTTOM = 0x10;
constexpr uint32_t EDITOR_EDGE_LEFT = 0x20;
constexpr uint32_t EDITOR_EDGE_RIGHT = 0x40;
constexpr uint32_t EDITOR_EDGES = 0x78;

// Hit-test zones: 0 body, 2 inside a container's client area, else edges.
constexpr int32_t EDITOR_ZONE_BODY = 0;
constexpr int32_t EDITOR_ZONE_CLIENT = 2;

// Owner tag of a pointer the editor handles.
constexpr uint32_t EDITOR_POINTER_TAG = FourCC("EdiC");

// Drag data types between windows.
constexpr uint32_t EDITOR_DRAG_OBJECT = FourCC("obje");
constexpr uint32_t EDITOR_DRAG_XML = FourCC("xml ");
constexpr uint32_t EDITOR_DRAG_COLOUR = FourCC("colo");

// Platform pointer shapes.
constexpr int32_t EDITOR_SHAPE_ARROW = 0;
constexpr int32_t EDITOR_SHAPE_HRESIZE = 2;
constexpr int32_t EDITOR_SHAPE_VRESIZE = 3;
constexpr int32_t EDITOR_SHAPE_MOVE = 4;
constexpr int32_t EDITOR_SHAPE_DIAGONAL1 = 5;  // top-left and bottom-right
constexpr int32_t EDITOR_SHAPE_DIAGONAL2 = 6;  // top-right and bottom-left

// The data of a drag: type 'obje' carries the handler, 'xml ' a text (source
// 0) or a library file path (source 1) with the grab offset, 'colo' a
// colour word.
struct EditorDragData {
  uint32_t type = 0;
  EditorObject* object = nullptr;
  int32_t source = 0;
  const string* text = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t colour = 0;
};

// One step of a move or resize.
struct EditorDragStep {
  PointerRecord* pointer = nullptr;
  WINDOW* window = nullptr;
  EditorItem* item = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t commit = 0;
};

intptr_t Editor_containerProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t Editor_objectProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Editor_paintContainer(WINDOW* window, int32_t width, int32_t height);
void Editor_paintObjectFrame(WINDOW* window, int32_t width, int32_t height);
void Editor_paintRubberBand(WINDOW* window, int32_t width, int32_t height);
// Draws again what shows whether the window is selected (and whether it is
// the current one of the selection): an object whole, the edges of a
// container shown as a tab; a page shows no marks, and nothing of it is
// drawn again.
void Editor_redrawSelectionMarks(WINDOW* window);

// The zone under (x, y) of the window; sets the pointer's shape.
int32_t Editor_handleHitTest(WINDOW* window, PointerRecord* pointer, int32_t x, int32_t y);
// The grip size at the window's scale and size.
int32_t Editor_gripSize(WINDOW* window);

void Editor_dragObjects(const EditorDragStep& step);
void Editor_nudgeSelection(int32_t dx, int32_t dy);
void Editor_commitNudge();

// Adds the children of window overlapping the band (client coordinates) to
// the selection, left to right then top to bottom.
void Editor_bandSelect(WINDOW* window, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Finishes whatever pointer or key work is under way: a drag is cancelled
// (the windows go back to their saved rectangles), a nudge series is
// recorded. Runs before every action, Undo, Redo and command.
void Editor_settleCanvas();

// Gives windows the editor's procedures: installs the document hooks that
// attach them as records are made (kind 0 container, kind 1 object).
void Editor_installCanvas();
void Editor_attachContainer(WINDOW* window);
void Editor_attachObject(WINDOW* window);

// The band being drawn (window-local), for painters and tests.
bool Editor_getBand(WINDOW* window, Rect* out);
