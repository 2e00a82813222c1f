// The undo store alone, and the editor's groups and actions over it.
#include "controls/controls_testing.h"
#include "controls/undo_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "texteditor_helper.h"

namespace {

struct Log {
  std::string s;
  std::function<void()> add(char c) {
    return [this, c] { s += c; };
  }
};

TEST(UndoManagerTest, StacksGroupsAndRedo) {
  sv::UndoManager m;
  Log log;
  m.addAction(log.add('A'), log.add('a'));
  m.beginGroup();
  m.addAction(log.add('B'), log.add('b'));
  m.beginGroup();
  m.addAction(log.add('C'), log.add('c'));
  m.endGroup();
  m.addAction(log.add('D'), log.add('d'));
  EXPECT_EQ(m.undoCount(), 1u);  // the open group holds its actions
  m.endGroup();
  EXPECT_EQ(m.undoCount(), 2u);
  m.undo();
  EXPECT_EQ(log.s, "dcb");  // a group reverts last to first, nested too
  m.redo();
  EXPECT_EQ(log.s, "dcbBCD");
  m.undo();
  m.undo();
  EXPECT_EQ(m.redoCount(), 2u);
  m.redo();  // the rest of the redo stack stays
  EXPECT_EQ(m.redoCount(), 1u);
  m.addAction(log.add('E'), log.add('e'));  // a new step empties it
  EXPECT_EQ(m.redoCount(), 0u);
}

TEST(UndoManagerTest, EmptyGroupsDisappearDisabledRecordsNothingClearKeepsSettings) {
  sv::UndoManager m;
  m.beginGroup();
  m.endGroup();
  m.endGroup();  // none open: nothing
  EXPECT_EQ(m.undoCount(), 0u);
  Log log;
  m.addAction(log.add('A'), log.add('a'));
  m.undo();
  m.beginGroup();
  m.addAction(log.add('B'), log.add('b'));
  EXPECT_EQ(m.redoCount(), 1u);  // recorded into a group: the redo stack waits for the close
  m.endGroup();
  EXPECT_EQ(m.redoCount(), 0u);
  m.enabled = false;
  m.id = 7;
  m.addAction(log.add('C'), log.add('c'));
  EXPECT_EQ(m.undoCount(), 1u);
  m.beginGroup();
  m.clear();
  EXPECT_EQ(m.undoCount() + m.redoCount() + UndoManager_OpenGroupCount(m), 0u);
  EXPECT_FALSE(m.enabled);
  EXPECT_EQ(m.id, 7u);
  m.undo();
  m.redo();  // empty stacks: nothing
}

TEST(UndoManagerTest, DropRequestedWhileRunningForgetsEverythingAfterTheStep) {
  sv::UndoManager m;
  Log log;
  m.addAction(log.add('A'), log.add('a'));
  m.addAction(log.add('B'), [&m] { m.dropHistory(); });
  m.undo();
  EXPECT_EQ(m.undoCount() + m.redoCount(), 0u);
}

class EditorUndoTest : public ::testing::Test {
 protected:
  FakeFontHook hook;
  sv::TextEditor ed;
  void Type(const std::string& s) {
    for (char c : s) ed.handleKey(Char(uint8_t(c)));
  }
  void Undo() { EXPECT_TRUE(ed.handleKey(Char('z', sv::keyboard::Control))); }
  void Redo() { EXPECT_TRUE(ed.handleKey(Char('Z', sv::keyboard::Control | sv::keyboard::Shift))); }
};

TEST_F(EditorUndoTest, CoalescingTable) {
  using K = sv::KeyEvent;
  struct Case {
    const char* name;
    std::vector<sv::KeyEvent> keys;
    size_t steps;
  } cases[] = {
      {"typing run", {Char('a'), Char('b'), Char('c')}, 1},
      {"move splits", {Char('a'), Char('b'), Key(K::Left), Char('c')}, 2},
      {"typing then deleting", {Char('a'), Char('b'), Key(K::Backspace), Key(K::Backspace)}, 2},
      {"tab between", {Char('a'), Key(K::Tab), Char('b')}, 3},
      {"return between", {Char('a'), Key(K::Return), Char('b')}, 3},
      {"word deletes each own", {Char('a'), Char(' '), Char('b'), Key(K::Backspace, 2), Key(K::Backspace, 2)}, 3},
      {"backspace at 0 changes nothing", {Key(K::Backspace), Key(K::Backspace)}, 0},
  };
  for (const Case& c : cases) {
    ed.setText("");
    ed.undoManager()->clear();
    ed.setSelections({Caret(0)});
    for (const sv::KeyEvent& k : c.keys) ed.handleKey(k);
    ed.impl().setUndoGroup(sv::TextEditor::Impl::None);
    EXPECT_EQ(ed.undoManager()->undoCount(), c.steps) << c.name;
    std::string after = ed.text();
    for (size_t i = 0; i < c.steps; ++i) Undo();
    EXPECT_EQ(ed.text(), "") << c.name;
    for (size_t i = 0; i < c.steps; ++i) Redo();
    EXPECT_EQ(ed.text(), after) << c.name;
  }
}

TEST_F(EditorUndoTest, TypingThenBackspacesUndoRestoresBothDeleted) {
  ed.setSelections({Caret(0)});
  Type("ab");
  ed.handleKey(Key(sv::KeyEvent::Backspace));
  ed.handleKey(Key(sv::KeyEvent::Backspace));
  EXPECT_EQ(ed.text(), "");
  Undo();
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(Offsets(ed), (Pairs{{2, 2}}));
  Undo();
  EXPECT_EQ(ed.text(), "");
  Undo();  // nothing left: still handled
  EXPECT_EQ(ed.text(), "");
}

TEST_F(EditorUndoTest, ThreeCaretsRestoreTextAndEverySelection) {
  ed.setText("one two three");
  ed.setSelections({Sel(0, 3), Caret(5), Sel(13, 8)});
  ed.insertText("X");
  EXPECT_EQ(ed.text(), "X tXwo X");
  Undo();
  EXPECT_EQ(ed.text(), "one two three");
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 3}, {5, 5}, {13, 8}}));
  Redo();
  EXPECT_EQ(ed.text(), "X tXwo X");
  EXPECT_EQ(Offsets(ed), (Pairs{{1, 1}, {4, 4}, {8, 8}}));
}

TEST_F(EditorUndoTest, MultiCaretReplaceChangesTextOnceAndRestoresCarets) {
  ed.setText("abcdef");
  ed.setSelections({Caret(1), Caret(5)});
  EXPECT_TRUE(ed.replace(2, 2, "XYZ"));
  EXPECT_EQ(ed.text(), "abXYZef");
  EXPECT_EQ(Offsets(ed), (Pairs{{1, 1}, {6, 6}}));
  Undo();
  EXPECT_EQ(ed.text(), "abcdef");
  EXPECT_EQ(Offsets(ed), (Pairs{{1, 1}, {5, 5}}));
}

TEST_F(EditorUndoTest, ClearOfTheManagerWhileTypingMakesEachCharacterAStep) {
  ed.setSelections({Caret(0)});
  Type("a");
  ed.undoManager()->clear();
  Type("bc");
  EXPECT_EQ(ed.undoManager()->undoCount(), 2u);
}

TEST_F(EditorUndoTest, ActionsOfADestroyedEditorDropTheHistory) {
  auto shared = std::make_shared<sv::UndoManager>();
  {
    sv::TextEditor other;
    other.setUndoManager(shared);
    other.setText("abc");
    other.setSelections({Caret(3)});
    other.insertText("d");
  }
  ed.setUndoManager(shared);
  ed.setText("");
  EXPECT_EQ(shared->undoCount(), 1u);  // the same (empty-to-empty) text keeps it
  shared->undo();
  EXPECT_EQ(shared->undoCount() + shared->redoCount(), 0u);
  EXPECT_EQ(ed.text(), "");
}

TEST_F(EditorUndoTest, SetTextAndClearWithOtherTextDropTheHistory) {
  ed.setSelections({Caret(0)});
  Type("hello");
  ed.setText("hello");  // the text the history ends at: kept
  EXPECT_EQ(ed.undoManager()->undoCount(), 1u);
  ed.setText("x");
  EXPECT_EQ(ed.undoManager()->undoCount(), 0u);
  ed.setSelections({Caret(1)});
  Type("yz");
  ed.clear();
  EXPECT_EQ(ed.undoManager()->undoCount(), 0u);
  Undo();
  EXPECT_EQ(ed.text(), "");
}

TEST_F(EditorUndoTest, CallerGroupAroundReplacesIsOneStep) {
  ed.setText("abc");
  ed.setSelections({Caret(0)});
  ed.undoManager()->beginGroup();
  ed.replace(0, 1, "X");
  ed.replace(2, 1, "Y");
  ed.undoManager()->endGroup();
  EXPECT_EQ(ed.undoManager()->undoCount(), 1u);
  Undo();
  EXPECT_EQ(ed.text(), "abc");
}

TEST_F(EditorUndoTest, SetUndoManagerClosesTheOpenGroupInTheOldManager) {
  auto oldShared = std::make_shared<sv::UndoManager>();
  ed.setUndoManager(oldShared);
  ed.setSelections({Caret(0)});
  Type("ab");
  sv::UndoManager* old = oldShared.get();
  auto next = std::make_shared<sv::UndoManager>();
  next->beginGroup();
  ed.setUndoManager(next);
  EXPECT_EQ(UndoManager_OpenGroupCount(*old), 0u);
  EXPECT_EQ(old->undoCount(), 1u);
  EXPECT_EQ(UndoManager_OpenGroupCount(*next), 1u);
  ed.setUndoManager(nullptr);
  EXPECT_NE(ed.undoManager(), nullptr);
  EXPECT_NE(ed.undoManager(), next.get());
  EXPECT_TRUE(ed.undoManager()->enabled);
}

}  // namespace
