// The creation palette and the "Create Object" dialog.
//
// The palette lists the widget kinds a project can be given, grouped in six
// categories; dragging a row onto the canvas creates an object of that kind
// at the drop point. The dialog asks for a name and a kind and creates the
// object in the container that was current when it opened (checked again
// when OK is pressed: a container locked or deleted meanwhile is refused).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/rect.h"
#include "window/window.h"

class EditorObject;

// Palette categories, in display order.
constexpr int32_t EDITOR_PALETTE_CATEGORY_COUNT = 6;
// Id of the palette's table view inside the "Palette" frame.
constexpr uint32_t EDITOR_PALETTE_TABLE_ID = 100;
constexpr int32_t EDITOR_PALETTE_MIN_WIDTH = 230;

// Controls of the "Create Object" dialog.
constexpr uint32_t EDITOR_CREATE_OK_ID = 1;
constexpr uint32_t EDITOR_CREATE_CANCEL_ID = 2;
constexpr uint32_t EDITOR_CREATE_NAME_ID = FourCC("name");
constexpr uint32_t EDITOR_CREATE_TREE_ID = FourCC("kind");
constexpr int32_t EDITOR_CREATE_WIDTH = 220;
constexpr int32_t EDITOR_CREATE_HEIGHT = 300;
// Text colour of a name the selected kind refuses.
constexpr uint32_t EDITOR_CREATE_REFUSED_COLOUR = 0x800000;

// The title of a category ("" for an unknown number).
const char* Editor_paletteCategoryTitle(int32_t category);
// The category whose title is the text, or -1.
int32_t Editor_paletteCategoryOf(const char* title);

// Files a kind under a category (0..5), after the kinds already there. A
// kind is filed once; an unknown category or a null kind is ignored (0).
int32_t Editor_fileCreationKind(int32_t category, EditorObject* kind);
// Forgets every filed kind (shutdown, tests).
void Editor_clearCreationKinds();
// Files every widget kind of the editor's own table under the category its
// row names (what the controller plug-in does at its start-up).
void Editor_fileWidgetKinds();

// Builds the palette's sections from the filed kinds and hands them to the
// palette's table view (the document's palette window).
void Editor_buildCreationPalette();

// The "Palette" frame's procedure.
intptr_t Editor_creationTableProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The "Create Object" dialog's procedure.
intptr_t Editor_buildCreationTree(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Creates the dialog under the main window, runs it modally and destroys
// it. 0 with the last-error text when the frame cannot be created.
int32_t Editor_runCreationDialog();

