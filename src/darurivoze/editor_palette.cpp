// The creation palette and the "Create Object" dialog.
#include "darurivoze/editor_palette.h"

#include "platform/error.h"

void Editor_buildCreationPalette() {}
int32_t Editor_fileCreationKind(int32_t, EditorObject*) { return 0; }
int32_t Editor_creationKindCount(int32_t) { return 0; }
EditorObject* Editor_creationKind(int32_t, int32_t) { return nullptr; }
void Editor_clearCreationKinds() {}
void Editor_fileWidgetKinds() {}
const char* Editor_paletteCategoryTitle(int32_t) { return ""; }
int32_t Editor_paletteCategoryOf(const char*) { return -1; }
intptr_t Editor_creationTableProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(frame, message, a, b, c);
}
intptr_t Editor_buildCreationTree(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(dialog, message, a, b, c);
}
int32_t Editor_runCreationDialog() { return 0; }
Rect Editor_creationDialogRect() { return Rect{}; }
WINDOW* Editor_creationDialogTarget() { return nullptr; }
void Editor_resetCreationDialog() {}
