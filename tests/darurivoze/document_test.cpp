// Document, records, selection and the XML command language as the editor
// uses it: the edge cases of creation, deletion, paste, locking, snapping
// and the freed references.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <algorithm>
#include <set>

#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_testing.h"
#include "platform/error.h"

using namespace edtest;

namespace {

class DocumentTest : public EditorTest {};

TEST_F(DocumentTest, ItemAtClampsToTheSelection) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 10, 10, 1);
  WINDOW* b = Add("ITEM", "b", 0, 0, 10, 10, 2);
  WINDOW* c = Add("ITEM", "c", 0, 0, 10, 10, 3);
  for (WINDOW* w : {a, b, c}) Editor_selectItem(w, 0);
  struct Case {
    int32_t index;
    WINDOW* expected;
  };
  const Case cases[] = {{5, c}, {-1, a}, {0, a}, {1, b}, {3, c}};
  for (const Case& k : cases) EXPECT_EQ(k.expected, doc.selection.itemAt(k.index)->window) << k.index;
  EXPECT_EQ(2, doc.currentItem);
  EXPECT_EQ(3, Tree_GetSelectionCount(doc.tree));
}

TEST_F(DocumentTest, CreationTakesTheNextIdBelowTheCodes) {
  struct Case {
    std::vector<uint32_t> ids;
    uint32_t expected;
  };
  const Case cases[] = {{{1, 2, 7}, 8}, {{FourCC("qgro")}, 1}, {{}, 1}};
  for (const Case& k : cases) {
    WINDOW* box = Add("BOX", "box", 0, 0, 300, 300, 50);
    for (uint32_t id : k.ids) Add("ITEM", "c", 0, 0, 5, 5, id, box);
    dstring out;
    ASSERT_EQ(1, ItemType()->writeCreation("new", box, &out, 0, 10, 20));
    EXPECT_NE(std::string::npos, Str(out).find("id=\"" + std::to_string(k.expected) + "\"")) << Str(out);
    Action("Create Object", Str(out));
    WINDOW* created = Child("new", box);
    ASSERT_NE(nullptr, created);
    // The reader then raises the id above every sibling's, codes included.
    uint32_t highest = 0;
    for (uint32_t id : k.ids) highest = std::max(highest, id);
    EXPECT_EQ(std::max(k.expected, highest + 1), created->id);
    EXPECT_EQ(60, created->rect.width);
    EXPECT_EQ(created, doc.lastCreatedObject());
    dstring del;
    del.set("<DELETE><WINDOW class=\"BOX\" id=\"50\"></WINDOW></DELETE>");
    doc.doAction("Delete", &del, nullptr);  // no UNDO: applied, not recorded
    EXPECT_EQ(nullptr, Child("box"));
    EXPECT_EQ(nullptr, doc.lastCreatedObject());
  }
  EXPECT_EQ(3, doc.history.undoList.count) << "only the creations were recorded";
}

TEST_F(DocumentTest, RefusedCreationLeavesNoReferenceToTheFreedWindow) {
  plugin.accept = 0;
  plugin.refusal = "Device busy";
  dstring out;
  ASSERT_EQ(1, ItemType()->writeCreation("x", doc.root, &out, 0, 1, 1));
  QueueBox(MB_OK);
  doc.doAction("Create Object", &out, nullptr);
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(nullptr, doc.lastCreatedObject());
  EXPECT_EQ(0, Editor_ItemCount());
  EXPECT_EQ("Device busy", BoxesSeen().back().text);
}

TEST_F(DocumentTest, DeleteInsidePathDestroysOnlyThatChild) {
  Load("<WINDOW class=\"BOX\" text=\"box\" id=\"1\"><WINDOW class=\"ITEM\" text=\"a\" id=\"2\"/>"
       "<WINDOW class=\"BOX\" text=\"inner\" id=\"3\"><WINDOW class=\"ITEM\" text=\"deep\" id=\"1\"/></WINDOW>"
       "<WINDOW class=\"ITEM\" text=\"b\" id=\"4\"/></WINDOW>");
  EXPECT_EQ(5, Editor_ItemCount());
  WINDOW* box = Child("box");
  Editor_selectItem(Child("deep", Child("inner", box)), 1);
  Action("Delete", "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<WINDOW class=\"BOX\" id=\"3\"></WINDOW>\n</DELETE>\n"
                   "</WINDOW>\n",
         nullptr);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Children(box));
  EXPECT_EQ(3, Editor_ItemCount()) << "the records inside went with it";
  EXPECT_EQ(0, doc.selection.count);
}

TEST_F(DocumentTest, UndoOfDeletionRestoresStackingOrder) {
  Load("<WINDOW class=\"ITEM\" text=\"back\" id=\"1\"/><WINDOW class=\"ITEM\" text=\"mid\" id=\"2\"/>"
       "<WINDOW class=\"ITEM\" text=\"front\" id=\"3\"/>");
  const std::string before = ProjectText();
  for (std::vector<const char*> selected : {std::vector<const char*>{"back"}, {"back", "front"}, {"mid", "back"}}) {
    doc.clearSelection();
    for (const char* t : selected) Editor_selectItem(Child(t), 0);
    Command("cut ");
    EXPECT_EQ(3 - selected.size(), Children().size());
    dstring undo;
    undo.setString(&doc.history.undoTop()->undoText);
    Action("Undo", Str(undo), &before);  // apply the UNDO text as Undo does
    EXPECT_EQ(before, ProjectText());
  }
}

TEST_F(DocumentTest, PasteSelectsExactlyThePastedObjects) {
  WINDOW* box = Add("BOX", "box", 0, 0, 300, 300, 1);
  WINDOW* first = Add("ITEM", "first", 0, 0, 10, 10, 1, box);
  Add("ITEM", "second", 0, 0, 10, 10, 2, box);
  Editor_selectItem(first, 1);
  dstring text;
  text.set("<QBML><MODULE version=\"5800\"/><WINDOW class=\"ITEM\" text=\"p1\" x=\"0\" y=\"0\" group=\"3\"/>"
           "<WINDOW class=\"ITEM\" text=\"p2\" x=\"5\" y=\"0\" group=\"3\"/></QBML>");
  Editor_pasteXml("Paste", &text);
  ASSERT_EQ(2, doc.selection.count);
  for (int i = 0; i < 2; ++i) {
    WINDOW* w = doc.selection.items[i]->window;
    EXPECT_EQ(box, Window_GetParent(w));
    EXPECT_EQ('p', w->text.c_str()[0]);
  }
  // Pasted twice: new ids, one new group per paste, each undone by one Undo.
  Editor_pasteXml("Paste", &text);
  EXPECT_EQ(6u, Children(box).size());
  std::set<uint32_t> ids;
  std::set<int32_t> groups;
  for (WINDOW* c = box->first; c; c = c->next) {
    ids.insert(c->id);
    if (c->group) groups.insert(c->group);
  }
  EXPECT_EQ(6u, ids.size());
  EXPECT_EQ(2u, groups.size());
  EXPECT_EQ(2, doc.history.undoList.count);
}

TEST_F(DocumentTest, CopyWithNoContainerUpToTheRootCreatesNothing) {
  // A text applied below a window with no container at or above it, up to
  // the text's root, creates nothing.
  Window_SetContainer(doc.root, 0);
  WINDOW* item = Add("ITEM", "solo", 0, 0, 10, 10, 1);
  Action("Paste", "<WINDOW class=\"ITEM\" id=\"1\"><COPY><WINDOW class=\"ITEM\" text=\"x\"/></COPY></WINDOW>");
  EXPECT_EQ((std::vector<std::string>{"solo"}), Children());
  EXPECT_EQ(nullptr, Child("x", Window_GetDesktop())) << "nothing above the root";
  EXPECT_EQ(nullptr, item->first);
  EXPECT_EQ(0, doc.history.undoList.count);
}

TEST_F(DocumentTest, LockingHidesChildrenAndDropsTheirSelection) {
  WINDOW* box = Add("BOX", "box", 0, 0, 300, 300, 1);
  WINDOW* a = Add("ITEM", "a", 0, 0, 10, 10, 1, box);
  WINDOW* b = Add("ITEM", "b", 20, 0, 10, 10, 2, box);
  Editor_selectItem(a, 0);
  Editor_selectItem(b, 0);
  int rebuilds = 0;
  doc.hooks.user = &rebuilds;
  doc.hooks.rebuildInspector = [](void* u) { ++*static_cast<int*>(u); };
  doc.setItemLocked(box, 1);
  EXPECT_EQ(0, doc.selection.count);
  EXPECT_EQ(1, rebuilds) << "one rebuild for the whole lock";
  EXPECT_EQ(1, Editor_ItemOf(box)->locked);
  doc.setItemLocked(box, 0);
  EXPECT_EQ(0, doc.selection.count) << "unlocking selects nothing";
}

TEST_F(DocumentTest, SelectionKeepsSiblingsAndGroups) {
  WINDOW* box = Add("BOX", "box", 0, 0, 300, 300, 1);
  WINDOW* a = Add("ITEM", "a", 0, 0, 10, 10, 1, box);
  WINDOW* g1 = Add("ITEM", "g1", 0, 0, 10, 10, 2, box);
  WINDOW* g2 = Add("ITEM", "g2", 0, 0, 10, 10, 3, box);
  WINDOW* outside = Add("ITEM", "out", 0, 0, 10, 10, 2);
  Window_SetGroup(g1, 4);
  Window_SetGroup(g2, 4);
  Editor_selectItem(a, 0);
  Editor_toggleSelection(g2, 1);
  EXPECT_EQ(3, doc.selection.count) << "the group came along";
  EXPECT_EQ(1, doc.currentItem) << "the clicked one is current";
  Editor_selectItem(outside, 0);
  EXPECT_EQ(1, doc.selection.count) << "only siblings are selected together";
  Editor_toggleSelection(outside, 0);
  EXPECT_EQ(0, doc.selection.count);
  EXPECT_EQ(0, Editor_selectItem(treeHost_, 0)) << "a window without a record";
}

TEST_F(DocumentTest, SnappingPicksTheClosestLineWithinSixScreenPixels) {
  WINDOW* box = Add("BOX", "box", 0, 0, 400, 300, 1);
  WINDOW* moving = Add("ITEM", "m", 23, 100, 10, 10, 1, box);
  Add("ITEM", "s", 20, 50, 30, 30, 2, box);  // edges 20 and 50
  int32_t dx = INT32_MAX, dy = INT32_MAX;
  Editor_snapOffset(moving, 23, 100, &dx, &dy, 0, 0);
  EXPECT_EQ(-3, dx);
  EXPECT_TRUE(Editor_snapApplies(moving, dx));
  Window_SetZoom(box, 3.0f);
  EXPECT_FALSE(Editor_snapApplies(moving, dx)) << "9 screen pixels";
}

TEST_F(DocumentTest, GatheredSnapLinesAnswerAsEveryCornerAskedOnItsOwn) {
  // A moving selection snaps all its corners against lines gathered once;
  // the answer must be the one of asking corner by corner, ties included
  // (the first line tried wins: the parent's edges, then the siblings in
  // order, the earlier corner before the later).
  WINDOW* box = Add("BOX", "box", 0, 0, 400, 300, 1);
  WINDOW* moving = Add("ITEM", "m", 23, 100, 10, 10, 1, box);
  Add("ITEM", "s", 20, 50, 30, 30, 2, box);     // x 20, 50; y 50, 80
  Add("ITEM", "t", 26, 110, 4, 44, 3, box);     // x 26, 30; y 110, 154
  WINDOW* picked = Add("ITEM", "u", 60, 5, 9, 9, 4, box);
  Editor_toggleSelection(picked, 1);              // selected: not a line
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> corners;
  } cases[] = {
      {"tie between two siblings", {{23, 107}}},
      {"tie with the parent's edge", {{3, 297}}},
      {"the earlier corner keeps a tie", {{23, 52}, {17, 77}}},
      {"a later corner comes closer", {{100, 200}, {49, 111}}},
      {"only the selected sibling is near", {{62, 7}}},
  };
  EditorSnapLines lines;
  Editor_collectSnapLines(moving, 0, &lines);
  for (const Case& c : cases) {
    int32_t dx = INT32_MAX, dy = INT32_MAX, gx = INT32_MAX, gy = INT32_MAX;
    for (const auto& [x, y] : c.corners) {
      Editor_snapOffset(moving, x, y, &dx, &dy, 0, 0);
      Editor_snapToLines(lines, x, y, &gx, &gy);
    }
    EXPECT_EQ(dx, gx) << c.name;
    EXPECT_EQ(dy, gy) << c.name;
  }
  int32_t dx = INT32_MAX, dy = INT32_MAX;
  Editor_snapToLines(lines, 23, 107, &dx, &dy);
  EXPECT_EQ(-3, dx) << "the first sibling's edge 20 before the second's 26";
  EXPECT_EQ(3, dy) << "110 is the only line within reach";
  dx = dy = INT32_MAX;
  Editor_snapToLines(lines, 62, 7, &dx, &dy);
  EXPECT_EQ(-12, dx) << "50, not the selected sibling's 60";
  Editor_collectSnapLines(nullptr, 0, &lines);
  EXPECT_TRUE(lines.xs.empty() && lines.ys.empty());
}

TEST_F(DocumentTest, ModuleVersionsAreCheckedPerText) {
  struct Case {
    const char* text;
    int32_t version;
  };
  const Case cases[] = {{"<QBML><MODULE version=\"5801\"/></QBML>", 5801},
                        {"<MODULE  version=\"12\">", 12},
                        {"<MODULES version=\"3\"/>", -1},
                        {"<MODULE/>", -1},
                        {"plain", -1}};
  for (const Case& k : cases) {
    dstring t;
    t.set(k.text);
    EXPECT_EQ(k.version, Editor_ModuleVersionOf(&t)) << k.text;
  }
  dstring text;
  text.set("<QBML><MODULE version=\"5801\"/><WINDOW class=\"ITEM\" text=\"new\"/></QBML>");
  QueueBox(MB_OK);
  Editor_pasteXml("Paste", &text);
  EXPECT_EQ("Module schema version 5801 is newer than supported version 5800", BoxesSeen().back().text);
  EXPECT_EQ(1u, Children().size()) << "applied all the same";
}

TEST_F(DocumentTest, ActionsAreNotReenteredAndRebuildsRunOnce) {
  int rebuilds = 0;
  doc.hooks.user = &rebuilds;
  doc.hooks.rebuildInspector = [](void* u) { ++*static_cast<int*>(u); };
  std::string text = "<QBML>";
  for (int i = 1; i <= 50; ++i) text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\"/>";
  text += "</QBML>";
  dstring t;
  t.set(text.c_str());
  Editor_pasteXml("Paste", &t);
  EXPECT_EQ(50, doc.selection.count);
  rebuilds = 0;
  doc.doText.clear();
  doc.undoText.clear();
  ASSERT_EQ(1, Editor_deleteSelection(&doc.doText, &doc.undoText));
  doc.doAction("Delete", &doc.doText, &doc.undoText);
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(1, rebuilds) << "one rebuild after the action";
  // A plug-in that starts an action while asked about one is ignored.
  struct Nested : public TestPlugin {
    int32_t documentChanged(const string* text) override {
      dstring d;
      d.set("<COPY><WINDOW class=\"ITEM\" text=\"nested\"/></COPY>");
      Editor_Document().doAction("Nested", &d, nullptr);
      return TestPlugin::documentChanged(text);
    }
  } nested;
  Editor_Plugins().append(&nested);
  Action("Create", "<COPY><WINDOW class=\"ITEM\" text=\"outer\"/></COPY>");
  Editor_Plugins().remove(&nested);
  EXPECT_EQ((std::vector<std::string>{"outer"}), Children());
}

}  // namespace

namespace {

TEST_F(DocumentTest, PanelsBeyondSixteenAndDestroyedPanelsLeaveTheList) {
  std::vector<WINDOW*> panels;
  for (int i = 0; i < 17; ++i) {
    panels.push_back(Window_Create("FRAME", "panel", WindowLayout_Of(0, 0, 10, 10), treeHost_, uint32_t(100 + i),
                                   WindowCreatedCallback()));
    doc.addInspectorPanel(panels.back());
  }
  EXPECT_EQ(16, doc.panelCount) << "a 17th panel is ignored";
  WINDOW* item = Add("ITEM", "a", 0, 0, 5, 5, 1);
  EditorItem* record = Editor_ItemOf(item);
  ASSERT_TRUE(record->addPage(panels[0]));
  ASSERT_TRUE(record->addPage(panels[1]));
  Window_Destroy(panels[0]);
  doc.rebuildInspector();
  EXPECT_EQ(15, doc.panelCount);
  EXPECT_EQ(panels[1], doc.panels[0]);
  EXPECT_EQ(1, record->pageCount);
  EXPECT_EQ(panels[1], record->pages[0]);
  EXPECT_EQ(&Editor_xmlCommandHook, doc.xmlCommandHookSlot);
}

}  // namespace
