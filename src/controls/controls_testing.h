// Inspection of the controls, for tests only (no program code includes
// this header).
#pragma once

#include "controls/codeeditor.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/dock.h"
#include "controls/drag.h"
#include "controls/edit.h"
#include "controls/list.h"
#include "controls/menu.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "controls/tableview.h"
#include "controls/texteditor.h"
#include "controls/tree.h"
#include "controls/undo_manager.h"

// Forgets every script history the code editors keep (between cases). The
// editor keeps them for its whole session, dropping one with its script.
void CodeEditor_ReleaseUndoStacks();

// The box's open list window, or null.
WINDOW* Combo_GetListWindow(WINDOW* window);

// An edit control's selection anchor (the end that stays while the caret
// moves).
int32_t Edit_GetAnchor(WINDOW* window);
// An edit control's text ("" for a bad handle).
const char* Edit_GetText(WINDOW* window);

// The row's index among the shown rows, or -1.
int32_t ListRow_GetIndex(LISTROW* row);

// The next item in tree order (children of open items only when openOnly).
TREEITEM* TreeItem_GetNextInOrder(TREEITEM* item, int32_t openOnly);

// The top-level node, or null for an empty dock.
DOCKNODE* Dock_GetTopNode(WINDOW* dock);

// The drop zone under a client point for a dragged size; the target node
// and the preview rectangle.
int32_t Dock_FindZone(WINDOW* dock, int32_t x, int32_t y, int32_t dw, int32_t dh, DOCKNODE** target, Rect* preview);

// 1 while a drag runs.
int32_t Drag_IsBusy();

// The hovered entry's index, or -1.
int32_t Menu_GetHovered(WINDOW* menu);

// The default mode of new pickers.
int32_t RGBColor_GetDefaultMode();

// A swatch's open pop-up, or null.
WINDOW* RGBColor_GetPopup(WINDOW* window);

// The hue field's bitmap (mode 4), or null.
Bitmap* RGBColor_GetHueField(WINDOW* window);

// 1 when the eight scroll-bar images are loaded.
int32_t ScrollBar_IsReady();

// The cell at an index of the display order, or null.
TableViewCellRecord* TableView_GetCell(WINDOW* window, int32_t index);
// The number of cells of the view.
int32_t TableView_GetCellCount(WINDOW* window);

// The item under a window point and the part hit: 0 label, 1 expander,
// 2 icon, 3 check box. Null when none.
TREEITEM* Tree_HitTest(WINDOW* tree, int32_t x, int32_t y, int32_t* part);

// Runs a pending layout now.
void Tree_Layout(WINDOW* tree);

// The text editor's visible band: whether one is set and what the last
// layout put in the drawable layout; and the whole text's laid-out bounds,
// band or not (laying out what changed).
bool TextEditor_HasVisibleBand(sv::TextEditor& editor);
sv::TextBandInfo TextEditor_VisibleBandInfo(sv::TextEditor& editor);
RectF TextEditor_ContentBounds(sv::TextEditor& editor);

// Called once a frame while a dialog runs modally, with the dialog's frame
// and its kind ("messagebox", ...).
struct DialogAnswerSeam {
  void (*onFrame)(void* user, WINDOW* dialog, const char* kind) = nullptr;
  void* user = nullptr;
};
// Installs the seam (copied); null removes it.
void Dialog_SetAnswerSeam(const DialogAnswerSeam* seam);

namespace sv {
// The undo groups an undo manager holds open.
size_t UndoManager_OpenGroupCount(const UndoManager& manager);
}  // namespace sv
