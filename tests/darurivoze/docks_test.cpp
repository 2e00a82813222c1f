// The dock layout built inside the main window: which windows exist, where
// they are docked and what the document remembers of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/dock.h"
#include "darurivoze/editor_docks.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_tree.h"

namespace {

class DocksTest : public edtest::EditorTest {};

TEST_F(DocksTest, TheRootHoldsCanvasObjectDockProjectAndCreationDock) {
  WINDOW* fixtureRoot = doc.root;
  WINDOW* fixtureTree = doc.tree;
  WINDOW* main = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
  ASSERT_NE(nullptr, main);
  WINDOW* creation = Editor_createDocks(main, 0x21, 0x10);
  ASSERT_NE(nullptr, creation);
  WINDOW* dockRoot = doc.dockRoot;
  ASSERT_NE(nullptr, dockRoot);
  EXPECT_EQ(main, Window_GetParent(dockRoot));

  struct Row {
    std::string className, text;
    uint32_t id;
  };
  std::vector<Row> pages;
  for (WINDOW* w = dockRoot->first; w; w = w->next) {
    EXPECT_NE(nullptr, Dock_GetLeaf(w)) << w->text.c_str() << " is docked";
    pages.push_back({w->windowClass->text.c_str(), w->text.c_str(), w->id});
  }
  ASSERT_EQ(4u, pages.size());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FRAME", "ORVEX"}, {"DOCK", "OBJECT"}, {"FRAME", "PROJECT"}, {"DOCK", "CREATION"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].first, pages[i].className);
    EXPECT_EQ(expected[i].second, pages[i].text);
  }
  EXPECT_EQ(EDITOR_OBJECT_DOCK_ID, pages[1].id);
  EXPECT_EQ(EDITOR_CREATION_DOCK_ID, pages[3].id);

  WINDOW* canvas = dockRoot->first;
  EXPECT_EQ(canvas, doc.root) << "the canvas frame is the document root";
  EditorItem* item = Editor_ItemOf(canvas);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(nullptr, item->type);
  ASSERT_GE(doc.panelCount, 1);
  EXPECT_STREQ("Properties", doc.panels[doc.panelCount - 1]->text.c_str());
  EXPECT_EQ(EDITOR_PROPERTIES_ID, doc.panels[doc.panelCount - 1]->id);
  EXPECT_STREQ("PROJECT", doc.treePanel->text.c_str());
  ASSERT_NE(nullptr, doc.palette);
  EXPECT_STREQ("Palette", doc.palette->text.c_str());
  EXPECT_EQ(creation, Window_GetParent(doc.palette));
  EXPECT_NE(nullptr, Dock_GetLeaf(doc.palette));

  // The docked windows sit side by side inside the root's area.
  Rect canvasRect, projectRect;
  Window_GetRect(canvas, &canvasRect);
  Window_GetRect(doc.treePanel, &projectRect);
  EXPECT_GT(canvasRect.width, 0);
  EXPECT_GT(projectRect.width, 0);

  // The project frame runs the tree panel, the palette frame the palette.
  EXPECT_EQ(Editor_objectTreeProc, Window_GetProc(doc.treePanel));
  ASSERT_NE(nullptr, doc.tree);
  EXPECT_EQ(doc.treePanel, Window_GetParent(doc.tree));
  EXPECT_EQ(EDITOR_TREE_ID, Window_GetId(doc.tree));
  EXPECT_EQ(Editor_creationTableProc, Window_GetProc(doc.palette));
  EXPECT_NE(nullptr, Window_FindById(doc.palette, EDITOR_PALETTE_TABLE_ID));

  Editor_DestroyItemsBelow(canvas, true);
  doc.clearSelection();
  doc.panelCount = 0;
  Window_Destroy(main);
  doc.root = fixtureRoot;
  doc.tree = fixtureTree;
  doc.dockRoot = nullptr;
  doc.treePanel = nullptr;
  doc.palette = nullptr;
}

}  // namespace
