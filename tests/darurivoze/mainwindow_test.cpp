// The main window: z-order actions and their Undo, the title, keyboard
// shortcuts to the editor or the plug-ins, preview while E is held, command
// routing to plug-ins, dropped documents by extension and the close path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_mainwindow.h"
#include "platform/keys.h"

namespace {

// A plug-in recording the keys it hears.
class KeyPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t keyDown(int32_t key, int32_t repeat) override {
    keys.push_back(key * 10 + repeat);
    return 0;
  }
  std::vector<int32_t> keys;
};

class MainWindowTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    edtest::EditorTest::SetUp();
    main_ = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
    ASSERT_NE(nullptr, main_);
    // Without the initialisation: the fixture's root stays the document's.
    Window_SetProc(main_, Editor_mainWindowProc, 0);
    doc.mainWindow = main_;
    Editor_Plugins().append(&keys_);
  }
  void TearDown() override {
    Editor_Plugins().remove(&keys_);
    for (int32_t k : {KEY_CONTROL, KEY_SHIFT, KEY_ALT}) Key_SetDown(k, 0);
    Editor_setPreview(0);
    doc.mainWindow = nullptr;
    edtest::EditorTest::TearDown();
  }
  std::vector<WINDOW*> FourItems() {
    return {Add("ITEM", "A", 0, 0, 10, 10, 1), Add("ITEM", "B", 20, 0, 10, 10, 2), Add("ITEM", "C", 40, 0, 10, 10, 3),
            Add("ITEM", "D", 60, 0, 10, 10, 4)};
  }
  intptr_t Key(int32_t key, int32_t modifiers, int32_t repeat = 0) {
    Key_SetDown(KEY_CONTROL, (modifiers & KEY_CONTROL) != 0);
    Key_SetDown(KEY_SHIFT, (modifiers & KEY_SHIFT) != 0);
    Key_SetDown(KEY_ALT, (modifiers & KEY_ALT) != 0);
    return Window_SendMessage(main_, MSG_KEYDOWN, key, repeat, 0);
  }
  void Clear() {
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
    Editor_PruneItems();
    doc.clearSelection();
  }
  // One recorded action on the item "x" (id 9).
  void Touch() {
    const std::string undo = "<RENAME text=\"x\"><WINDOW class=\"ITEM\" id=\"9\"/></RENAME>";
    Action("Rename", undo, &undo);
  }
  std::string Order() {
    std::string s;
    for (const std::string& t : Children()) s += t;
    return s;
  }
  WINDOW* main_ = nullptr;
  KeyPlugin keys_;
};

TEST_F(MainWindowTest, ZOrderCommandsAndOneUndoRestoringTheOrder) {
  struct Case {
    char code[5];
    std::vector<int> selected;
    const char* after;
  };
  const Case cases[] = {
      {"fron", {1, 2}, "ADBC"}, {"back", {1, 2}, "BCAD"}, {"up  ", {1, 2}, "ADBC"},
      {"up  ", {0, 1}, "CABD"}, {"down", {2, 3}, "ACDB"}, {"down", {1, 2}, "BCAD"},
      {"up  ", {0, 2}, "BADC"}, {"fron", {0, 3}, "BCAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " to " + c.after);
    Clear();
    std::vector<WINDOW*> items = FourItems();
    doc.clearSelection();
    for (int i : c.selected) Editor_toggleSelection(items[size_t(i)], 1);
    ASSERT_EQ(1, Window_SendMessage(main_, MSG_COMMAND, FourCC(c.code), 0, 0));
    EXPECT_EQ(c.after, Order());
    ASSERT_EQ(1, Window_SendMessage(main_, MSG_COMMAND, FourCC("undo"), 0, 0));
    EXPECT_EQ("ABCD", Order()) << "one Undo restores the order";
    ASSERT_EQ(1, Window_SendMessage(main_, MSG_COMMAND, FourCC("redo"), 0, 0));
    EXPECT_EQ(c.after, Order());
    doc.clearSelection();
    doc.history.clear(0);
  }
  EXPECT_EQ(0, Window_SendMessage(main_, MSG_COMMAND, FourCC("undo"), 0, 0)) << "nothing to undo";
}

TEST_F(MainWindowTest, TitleFollowsTheProjectAndItsChanges) {
  struct Case {
    int32_t open;
    const char* path;
    bool change;
    const char* title;
  };
  const Case cases[] = {
      {0, "", false, "Orvex Editor"},
      {1, "", false, "Orvex Editor [Untitled]"},
      {1, "/tmp/live.qbml", false, "Orvex Editor [live.qbml]"},
      {1, "/tmp/live.qbml", true, "Orvex Editor [live.qbml *]"},
      // A UTF-8 file name is shown as text (characters without a CP1252
      // form left out); a name in another encoding keeps its bytes.
      {1, "/tmp/Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC.qbml", false, "Orvex Editor [Gr\xFC\xDF" "e \x80.qbml]"},
      {1, "/tmp/Gr\xFC\xDF" "e.qbml", false, "Orvex Editor [Gr\xFC\xDF" "e.qbml]"},
      {1, "/tmp/\xE4\xB8\xAD-1.qbml", true, "Orvex Editor [-1.qbml *]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    doc.history.clear(0);
    doc.projectOpen = c.open;
    doc.projectPath.set(c.path);
    if (c.change) {
      Add("ITEM", "x", 0, 0, 5, 5, 9);
      Touch();
    }
    Editor_updateTitle();
    cstring<256> title;
    Window_GetText(main_, &title);
    EXPECT_STREQ(c.title, title.c_str());
  }
  doc.projectOpen = 0;
}

TEST_F(MainWindowTest, ShortcutsGoToTheEditorOrElseToThePlugins) {
  struct Case {
    int32_t key, modifiers;
    bool reachesPlugins;
    int32_t undoEntries;  // after the key, starting with one entry
  };
  const Case cases[] = {
      {'Z', KEY_CONTROL, false, 0},
      {'Z', KEY_CONTROL | KEY_SHIFT, false, 1},
      {'Y', KEY_CONTROL, false, 1},
      {'Z', KEY_CONTROL | KEY_ALT, true, 1},
      {'Y', KEY_CONTROL | KEY_SHIFT, true, 0},  // undone first, not redone
      {'Q', 0, true, 1},
  };
  Add("ITEM", "x", 0, 0, 5, 5, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)) + " " + std::to_string(c.modifiers));
    doc.history.clear(0);
    Touch();
    if (c.key == 'Y' || (c.key == 'Z' && (c.modifiers & KEY_SHIFT))) {
      ASSERT_EQ(1, Editor_undo());
    }
    keys_.keys.clear();
    EXPECT_EQ(1, Key(c.key, c.modifiers));
    EXPECT_EQ(c.reachesPlugins, !keys_.keys.empty());
    int32_t entries = 0;
    for (UndoEntry* e = doc.history.undoTop(); e; e = e->previous) ++entries;
    EXPECT_EQ(c.undoEntries, entries);
  }
}

TEST_F(MainWindowTest, PreviewLastsWhileEIsHeldAndRepeatsDoNotToggleIt) {
  Key('E', 0);
  EXPECT_EQ(1, doc.preview);
  Key('E', 0, 1);
  Key('E', 0, 1);
  EXPECT_EQ(1, doc.preview) << "auto-repeat keeps it on";
  EXPECT_EQ((std::vector<int32_t>{'E' * 10, 'E' * 10 + 1, 'E' * 10 + 1}), keys_.keys) << "the plug-ins hear E";
  Window_SendMessage(main_, MSG_KEYUP, 'E', 0, 0);
  EXPECT_EQ(0, doc.preview);
}

TEST_F(MainWindowTest, DeleteKeyDeletesTheSelectionAsOneAction) {
  std::vector<WINDOW*> items = FourItems();
  Editor_toggleSelection(items[1], 1);
  Editor_toggleSelection(items[3], 1);
  Key(KEY_DELETE, 0);
  EXPECT_EQ("AC", Order());
  ASSERT_EQ(1, Window_SendMessage(main_, MSG_COMMAND, FourCC("undo"), 0, 0));
  EXPECT_EQ("ABCD", Order());
  Key(KEY_DELETE, KEY_SHIFT);
  EXPECT_EQ("ABCD", Order()) << "with a modifier it goes to the plug-ins";
}

TEST_F(MainWindowTest, UnknownCommandsGoToThePlugins) {
  plugin.commands.clear();
  EXPECT_EQ(1, Window_SendMessage(main_, MSG_COMMAND, FourCC("zzzz"), 0, 0));
  EXPECT_EQ((std::vector<uint32_t>{FourCC("zzzz")}), plugin.commands);
}

TEST_F(MainWindowTest, DroppedFilesOpenByExtension) {
  struct Case {
    const char* name;
    intptr_t result;
  };
  const Case cases[] = {{"notes.txt", 0}, {"PROJECT.QBML", 1}, {"other.xml", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("<QBML>\n<WINDOW class=\"ITEM\" text=\"dropped\" id=\"7\" x=\"1\" y=\"1\" width=\"4\" height=\"4\"/>\n</QBML>\n", f);
    fclose(f);
    Clear();
    doc.history.clear(0);
    EXPECT_EQ(c.result, Window_SendMessage(main_, MSG_DOCUMENT_DROP, reinterpret_cast<intptr_t>(path.c_str()),
                                           intptr_t(path.size()), 0));
    EXPECT_EQ(c.result ? "dropped" : "", Order());
  }
}

TEST_F(MainWindowTest, ADocumentDroppedDuringAnActionWaitsForItsEnd) {
  const std::string path = dir_ + "/late.qbml";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fputs("<QBML>\n<WINDOW class=\"ITEM\" text=\"late\" id=\"7\" x=\"1\" y=\"1\" width=\"4\" height=\"4\"/>\n</QBML>\n", f);
  fclose(f);
  Add("ITEM", "A", 0, 0, 10, 10, 1);
  doc.inCommand = 1;
  EXPECT_EQ(1, Editor_openDocument(path.c_str()));
  EXPECT_EQ("A", Order()) << "held while the action runs";
  Editor_openHeldDocument();
  EXPECT_EQ("A", Order());
  doc.inCommand = 0;
  Editor_openHeldDocument();
  EXPECT_EQ("late", Order());
}

}  // namespace
