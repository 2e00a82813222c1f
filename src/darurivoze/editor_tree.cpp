// The project tree panel.
#include "darurivoze/editor_tree.h"

intptr_t Editor_objectTreeProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(frame, message, a, b, c);
}
EditorObject* Editor_treeItemType(TREEITEM*) { return nullptr; }
EditorItem* Editor_treeItemData(TREEITEM*) { return nullptr; }
int32_t Editor_treeItemIsSelected(TREEITEM*) { return 0; }
void Editor_newObjectHint(string*) {}
