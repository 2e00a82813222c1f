// The project tree panel: its controls, the commands (Delete, Cut, Copy,
// Duplicate, Paste, plug-in codes), the tree's notifications turned into
// type-handler calls and actions, and items whose data is a record or
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_tree.h"
#include "platform/host/clipboard.h"
#include "platform/keys.h"

using namespace edtest;

namespace {

// A handler that records what the panel asks of it; its send flag is the
// window's colour attribute, so a change is a real action.
class RecordingType : public EditorObject {
 public:
  RecordingType() : EditorObject("ITEM", "Item") {}
  void select(EditorItem* item, int32_t exclusive) override {
    calls.push_back("select " + Name(item) + " " + std::to_string(exclusive));
    EditorObject::select(item, exclusive);
  }
  void openEditor(EditorItem* item) override { calls.push_back("open " + Name(item)); }
  void rename(EditorItem* item) override { calls.push_back("rename " + Name(item)); }
  void showContextMenu(EditorItem* item, WINDOW*) override { calls.push_back("menu " + Name(item)); }
  int32_t setSend(EditorItem* item, int32_t on, string* doText, string* undoText) override {
    if (!item->window) return 1;
    cstring<32> now, before;
    now.printf("colour=\"%d\"", on);
    before.printf("colour=\"%u\"", item->window->colour);
    return Editor_writeElement(item->window, doText, item->window->rect, 0, now.c_str()) &&
           Editor_writeElement(item->window, undoText, item->window->rect, 0, before.c_str());
  }
  static std::string Name(EditorItem* item) {
    if (!item) return "-";
    if (EditorRecord* r = dynamic_cast<EditorRecord*>(item)) return static_cast<const char*>(r->record);
    return item->window ? item->window->text.c_str() : "?";
  }
  std::vector<std::string> calls;
};

class TreePanelTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    doc.objects.remove(ItemType());
    doc.objects.append(&type_);
    Window_Move(treeHost_, 1000, 700, 1);
    panel_ = Window_Create("FRAME", "PROJECT", WindowLayout_Of(820, 0, 260, 600), nullptr, 0, {});
    ASSERT_NE(nullptr, panel_);
    Window_SetProc(panel_, Editor_objectTreeProc, 1);
    tree_ = Window_FindById(panel_, EDITOR_TREE_ID);
    ASSERT_NE(nullptr, tree_);
  }
  void TearDown() override {
    for (int32_t key : {KEY_SHIFT, KEY_CONTROL, KEY_ALT}) Key_SetDown(key, 0);
    Editor_DestroyItemsBelow(doc.root, false);
    if (Window_IsValid(panel_)) Window_Destroy(panel_);
    doc.objects.remove(&type_);
    doc.objects.append(ItemType());
    EditorTest::TearDown();
  }
  TREEITEM* TreeItemOf(WINDOW* w) { return Editor_ItemOf(w) ? Editor_ItemOf(w)->treeItem : nullptr; }
  void SelectInTree(std::initializer_list<WINDOW*> windows) {
    Tree_ClearSelection(tree_);
    for (WINDOW* w : windows) Tree_SelectItem(TreeItemOf(w), 0);
  }
  intptr_t Command(uint32_t code) { return Window_SendMessage(panel_, MSG_COMMAND, code, 0, 0); }
  std::string LastLabel() { return doc.history.undoTop() ? Str(doc.history.undoTop()->label) : std::string(); }
  int32_t Actions() { return doc.history.undoList.count; }

  RecordingType type_;
  WINDOW* panel_ = nullptr;
  WINDOW* tree_ = nullptr;
};

TEST_F(TreePanelTest, ControlsOfThePanel) {
  EXPECT_EQ(tree_, doc.tree) << "remembered as the document's project tree";
  EXPECT_EQ(EDITOR_TREE_MIN_WIDTH, panel_->layout.minWidth);
  EXPECT_EQ(EDITOR_TREE_MIN_HEIGHT, panel_->layout.minHeight);
  const WindowLayout& t = tree_->layout;
  EXPECT_EQ((std::vector<int32_t>{6, 6, 6, 38, 0x33}), (std::vector<int32_t>{t.x, t.y, t.width, t.height, int32_t(t.flags)}));
  EXPECT_EQ(23u, static_cast<TREEWINDOW*>(tree_)->style & 0xFFFFFF);
  EXPECT_EQ(0x282828u, static_cast<TREEWINDOW*>(tree_)->selectionColour);
  EXPECT_EQ(11, Window_FontSize(Window_GetFont(tree_)));
  WINDOW* button = Window_FindById(panel_, EDITOR_NEW_OBJECT_ID);
  ASSERT_NE(nullptr, button);
  const WindowLayout& b = button->layout;
  EXPECT_EQ((std::vector<int32_t>{40, 6, 24, 24, 0x10}), (std::vector<int32_t>{b.x, b.y, b.width, b.height, int32_t(b.flags)}));
  const std::string hint = std::string("Create Object\n\x03(") + Key_GetName(KEY_CONTROL) + "+" +
                           Key_GetName(KEY_SHIFT) + "+O)";
  dstring made;
  Editor_newObjectHint(&made);
  EXPECT_EQ(hint, Str(made));
  EXPECT_EQ(hint, std::string(button->hint.c_str()));
}

TEST_F(TreePanelTest, DeleteRemovesOnlyTheFirstSelectedItem) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1);
  WINDOW* b = Add("ITEM", "b", 40, 10, 20, 20, 2);
  WINDOW* c = Add("ITEM", "c", 70, 10, 20, 20, 3);
  SelectInTree({b, a, c});
  Command(C("del "));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Children());
  EXPECT_EQ("Delete", LastLabel());
  EXPECT_EQ(tree_, Window_GetFocus()) << "the tree has the focus after a command";
}

TEST_F(TreePanelTest, ControlXCopiesAllThreeAndCutsThemInOneAction) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1);
  WINDOW* b = Add("ITEM", "b", 40, 10, 20, 20, 2);
  WINDOW* c = Add("ITEM", "c", 70, 10, 20, 20, 3);
  Add("ITEM", "keep", 100, 10, 20, 20, 4);
  SelectInTree({a, b, c});
  const int32_t before = Actions();
  Key_SetDown(KEY_CONTROL, 1);
  EXPECT_EQ(1, Window_SendMessage(panel_, MSG_KEYDOWN, 'X', 0, 0));
  Key_SetDown(KEY_CONTROL, 0);
  EXPECT_EQ(before + 1, Actions());
  EXPECT_EQ("Cut", LastLabel());
  EXPECT_EQ(std::vector<std::string>{"keep"}, Children());
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "keep"}), Children());
}

TEST_F(TreePanelTest, CopyPutsTheLibraryTextWithoutATerminatorOnTheClipboard) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1);
  WINDOW* b = Add("ITEM", "b", 40, 10, 20, 20, 2);
  SelectInTree({a, b});
  Key_SetDown(KEY_CONTROL, 1);
  Window_SendMessage(panel_, MSG_KEYDOWN, 'C', 0, 0);
  Key_SetDown(KEY_CONTROL, 0);
  const std::string text = Str(doc.doText);
  EXPECT_EQ(0u, text.find("<QBML>\n<MODULE version="));
  EXPECT_NE(std::string::npos, text.find("text=\"a\""));
  EXPECT_NE(std::string::npos, text.find("text=\"b\""));
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ("</QBML>\n", text.substr(text.size() - 8));
  EXPECT_EQ(0, doc.copyOriginX);
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no desktop clipboard";
  const int32_t size = Clipboard_GetTextSize();
  ASSERT_EQ(int32_t(text.size()) + 1, size) << "the text and one terminator, no NUL inside";
  std::vector<char> read(size_t(size) + 8, 'x');
  EXPECT_EQ(int32_t(text.size()), Clipboard_GetText(read.data(), size + 8));
  EXPECT_EQ(text, std::string(read.data()));
  // Shift or Alt with Control is not a copy.
  doc.doText.clear();
  Key_SetDown(KEY_CONTROL, 1);
  Key_SetDown(KEY_SHIFT, 1);
  EXPECT_EQ(0, Window_SendMessage(panel_, MSG_KEYDOWN, 'C', 0, 0));
  EXPECT_EQ(0, doc.doText.length);
}

TEST_F(TreePanelTest, AltCheckBoxSetsTheSendFlagOfTheWholeListInOneAction) {
  WINDOW* box = Add("BOX", "box", 0, 0, 300, 300, 1);
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1, box);
  WINDOW* b = Add("ITEM", "b", 40, 10, 20, 20, 2, box);
  WINDOW* c = Add("ITEM", "c", 70, 10, 20, 20, 3, box);
  WINDOW* top = Add("ITEM", "top", 100, 100, 20, 20, 2);
  const int32_t before = Actions();
  Key_SetDown(KEY_ALT, 1);
  Window_SendMessage(panel_, MSG_ITEM_CHECKED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(TreeItemOf(b)), 1);
  Key_SetDown(KEY_ALT, 0);
  EXPECT_EQ(before + 1, Actions());
  EXPECT_EQ("Edit Property", LastLabel());
  EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 0}), (std::vector<uint32_t>{a->colour, b->colour, c->colour, top->colour}));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), (std::vector<uint32_t>{a->colour, b->colour, c->colour}));
  // Without Alt: the item alone.
  Window_SendMessage(panel_, MSG_ITEM_CHECKED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(TreeItemOf(c)), 1);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), (std::vector<uint32_t>{a->colour, b->colour, c->colour}));
}

TEST_F(TreePanelTest, SelectingFromTheTreeReplacesOrAddsByTheSelectedFlag) {
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1);
  WINDOW* b = Add("ITEM", "b", 40, 10, 20, 20, 2);
  Editor_selectItem(a, 1);
  Window_SendMessage(panel_, MSG_ITEM_SELECTED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(TreeItemOf(b)), 0);
  ASSERT_EQ(1, doc.selection.count) << "an unselected object replaces the selection";
  EXPECT_EQ(b, doc.selection.items[0]->window);
  Editor_toggleSelection(a, 1);
  ASSERT_EQ(2, doc.selection.count);
  Window_SendMessage(panel_, MSG_ITEM_SELECTED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(TreeItemOf(a)), 0);
  EXPECT_EQ(2, doc.selection.count) << "a selected object keeps the others";
  EXPECT_EQ((std::vector<std::string>{"select b 1", "select a 0"}), type_.calls);
}

TEST_F(TreePanelTest, RecordsAndHelpEntriesAreReadThroughTheirTypeOnly) {
  // A record item (a variable's, say), a help entry without data and an
  // item whose data is no record at all.
  EditorRecord record;
  static char name[] = "var";
  record.record = name;
  int32_t notARecord = 0;
  TREEITEM* recordItem = Tree_InsertItemText(tree_, "var", nullptr, nullptr, nullptr,
                                             reinterpret_cast<intptr_t>(static_cast<EditorItem*>(&record)),
                                             reinterpret_cast<intptr_t>(&type_), nullptr, nullptr);
  TREEITEM* help = Tree_InsertItemText(tree_, "help", nullptr, nullptr, nullptr, 0,
                                       reinterpret_cast<intptr_t>(&type_), nullptr, nullptr);
  TREEITEM* bogus = Tree_InsertItemText(tree_, "bogus", nullptr, nullptr, nullptr,
                                        reinterpret_cast<intptr_t>(&notARecord), reinterpret_cast<intptr_t>(&type_),
                                        nullptr, nullptr);
  ASSERT_TRUE(recordItem && help && bogus);
  EXPECT_EQ(0, Editor_treeItemIsSelected(recordItem));
  EXPECT_EQ(0, Editor_treeItemIsSelected(help));
  EXPECT_EQ(0, Editor_treeItemIsSelected(bogus));
  EXPECT_EQ(nullptr, Editor_treeItemData(bogus));
  EXPECT_EQ(nullptr, Editor_treeItemType(nullptr));
  for (TREEITEM* item : {recordItem, help, bogus}) {
    Window_SendMessage(panel_, MSG_ITEM_SELECTED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(item), 0);
    Window_SendMessage(panel_, MSG_ITEM_OPENED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(item), 0);
    Window_SendMessage(panel_, MSG_ITEM_MENU, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(item), 0);
  }
  Tree_SelectItem(recordItem, 1);
  Command(C("rena"));
  EXPECT_EQ((std::vector<std::string>{"select var 1", "open var", "menu var", "rename var"}), type_.calls)
      << "items without data are skipped";
  EXPECT_EQ(1, Window_SendMessage(panel_, MSG_ITEM_DRAGGED, EDITOR_TREE_ID, 0, 0));
  EXPECT_EQ(1, Window_SendMessage(panel_, MSG_ITEM_DRAGENTER, EDITOR_TREE_ID, 0, 0));
  Tree_DeleteItem(recordItem);
  Tree_DeleteItem(help);
  Tree_DeleteItem(bogus);
}

TEST_F(TreePanelTest, DuplicateLandsInTheObjectsContainerNotTheCanvasSelection) {
  WINDOW* first = Add("BOX", "first", 0, 0, 300, 300, 1);
  WINDOW* second = Add("BOX", "second", 400, 0, 300, 300, 2);
  WINDOW* a = Add("ITEM", "a", 10, 10, 20, 20, 1, first);
  Editor_selectItem(second, 1);
  SelectInTree({a});
  Window_SetFocus(panel_, 0);
  Command(C("dupl"));
  EXPECT_EQ("Duplicate", LastLabel());
  EXPECT_EQ((std::vector<std::string>{"a", "a"}), Children(first));
  EXPECT_TRUE(Children(second).empty());
  EXPECT_EQ(panel_, Window_GetFocus()) << "the focus goes back where it was";
}

// The main window stand-in records what reaches it.
std::vector<uint32_t> g_forwarded;
intptr_t MainProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_COMMAND || message == MSG_BUTTON_PUSHED) {
    g_forwarded.push_back(uint32_t(a));
    return 1;
  }
  return Window_CallClassProc(w, message, a, b, c);
}

TEST_F(TreePanelTest, PasteGoesToTheMainWindowAndOtherCodesToTheControlsPlugin) {
  g_forwarded.clear();
  doc.mainWindow = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, 400, 300), nullptr, 0, {});
  Window_SetProc(doc.mainWindow, MainProc, 0);
  Command(C("past"));
  EXPECT_EQ(std::vector<uint32_t>{C("past")}, g_forwarded);
  Window_Destroy(doc.mainWindow);
  doc.mainWindow = nullptr;

  WINDOW* owned = Window_Create("BUTTON", "", WindowLayout_Of(0, 0, 10, 10), panel_, C("zzzz"), {});
  WINDOW* plain = Window_Create("BUTTON", "", WindowLayout_Of(0, 0, 10, 10), panel_, C("yyyy"), {});
  ASSERT_TRUE(owned && plain);
  dstring key;
  key.set("PLUGIN");
  Window_SetProperty(owned, key, static_cast<EditorPlugin*>(&plugin));
  Window_SendMessage(panel_, MSG_BUTTON_PUSHED, C("zzzz"), 0, 0);
  Command(C("yyyy"));
  Command(C("qqqq"));
  EXPECT_EQ(std::vector<uint32_t>{C("zzzz")}, plugin.commands);
}

}  // namespace
