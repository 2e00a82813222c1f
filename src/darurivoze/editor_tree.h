// The project tree panel: the "PROJECT" frame with the project's TREE and
// the "Create Object" button. The tree's notifications and the frame's
// commands become calls of the items' type handlers and actions.
//
// Every tree item carries the thing it stands for as its data and the
// thing's type handler (an EditorObject) as its value; items without either
// are skipped. Window items carry an EditorItem; variables, MIDI outputs,
// scripts and resources carry their EditorRecord; only the type handler
// knows which, so the panel asks the handler (never the data itself).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

struct TREEITEM;
class EditorObject;
class EditorItem;

constexpr uint32_t EDITOR_TREE_ID = 100;
constexpr uint32_t EDITOR_NEW_OBJECT_ID = FourCC("nobj");
constexpr int32_t EDITOR_TREE_MIN_WIDTH = 194;
constexpr int32_t EDITOR_TREE_MIN_HEIGHT = 116;

// The colours of the editor's panel trees (this panel's project tree and
// the plug-in's errors list), set where each tree is made: light labels on
// the dark of the panels around them, and a selection fill between the two
// so that a selected label reads as well. A label's colour-selection bytes
// (its dimmed expression, a red error) keep readable on both.
constexpr uint32_t EDITOR_TREE_TEXT_COLOUR = 0x808080;        // white
constexpr uint32_t EDITOR_TREE_BACKGROUND_COLOUR = 0x121212;  // #242424
constexpr uint32_t EDITOR_TREE_SELECTION_COLOUR = 0x282828;   // #505050

// The "PROJECT" frame's procedure.
intptr_t Editor_objectTreeProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The type handler and the data of a tree item (null when it has none).
EditorObject* Editor_treeItemType(TREEITEM* item);
EditorItem* Editor_treeItemData(TREEITEM* item);

// The selected flag of a tree item's data, read through its type handler:
// 1 when the thing it stands for is selected on the canvas or in its
// inspector, 0 otherwise (and for an item without a type or data).
int32_t Editor_treeItemIsSelected(TREEITEM* item);

// The "Create Object" button's hint text ("Create Object\n\x03(Ctrl+Shift+O)"
// with the key names of the platform) into out.
void Editor_newObjectHint(string* out);
