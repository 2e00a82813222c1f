// The text editor: selections, editing operations, word boundaries, styles,
// layout and hit tests, keys and mouse, over the fixed-metric atlas.
#include "controls/texteditor.h"

#include <gtest/gtest.h>

#include "texteditor_helper.h"

namespace {

using K = sv::KeyEvent;
constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

class TextEditorTest : public ::testing::Test {
 protected:
  FakeFontHook hook;
  sv::TextEditor ed;
  std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
  void SetUp() override { ed.setOwner(owner); }
  void Start(const std::string& text, std::vector<TextSelection> sels) {
    ed.setText(text);
    ed.setSelections(sels);
  }
  // Backspace or Delete with modifiers on a text and its selections: the
  // text and carets after, and Control+Z bringing the text back.
  struct EraseCase {
    const char* name;
    std::string text;
    std::vector<TextSelection> sels;
    uint8_t mods;
    std::string want;
    Pairs carets;
  };
  void RunErase(int32_t type, const std::vector<EraseCase>& cases) {
    for (const EraseCase& c : cases) {
      Start(c.text, c.sels);
      EXPECT_TRUE(ed.handleKey(Key(type, c.mods))) << c.name;
      EXPECT_EQ(ed.text(), c.want) << c.name;
      EXPECT_EQ(Offsets(ed), c.carets) << c.name;
      if (c.want != c.text) {
        ed.handleKey(Char('z', kCtrl));
        EXPECT_EQ(ed.text(), c.text) << c.name;
      }
    }
  }
};

// ---- Selections ---------------------------------------------------------

TEST_F(TextEditorTest, SetSelectionsMergesClampsAndOrders) {
  struct Case {
    const char* name;
    std::vector<TextSelection> given;
    Pairs want;
  } cases[] = {
      {"same caret twice", {Caret(3), Caret(3)}, {{3, 3}}},
      {"(2, leading) beside (1, trailing)", {{{1, 1}, {1, 1}, 0}, {{2, 0}, {2, 0}, 0}}, {{2, 2}}},
      {"touching ranges merge forward", {Sel(5, 2), Sel(8, 5)}, {{2, 8}}},
      {"one swallows two", {Sel(1, 2), Sel(4, 5), Sel(0, 9)}, {{0, 9}}},
      {"sorted by start", {Caret(7), Caret(1), Sel(4, 3)}, {{1, 1}, {4, 3}, {7, 7}}},
      {"beyond the text merge at its end", {Caret(50), Sel(40, 60)}, {{10, 10}}},
      {"negative and overflowing places", {{{-5, 0}, {-1, 1}, 0}, {{INT32_MAX, 1}, {INT32_MAX, 1}, 0}}, {{0, 0}, {10, 10}}},
  };
  for (const Case& c : cases) {
    Start("0123456789", c.given);
    EXPECT_EQ(Offsets(ed), c.want) << c.name;
    for (const TextSelection& s : ed.selections()) {
      EXPECT_GE(s.anchor.index, 0) << c.name;
      EXPECT_GE(s.caret.index, 0) << c.name;
    }
  }
  EXPECT_EQ(owner->selectionCalls, 0);  // setSelections tells nobody
}

TEST_F(TextEditorTest, MergeKeepsThePreferredXOfTheFirstStart) {
  std::vector<TextSelection> list;
  Selections_AddMerged(list, {At(4), At(6), 40.0f});
  Selections_AddMerged(list, {At(1), At(2), 10.0f});
  Selections_AddMerged(list, {At(9), At(0), 90.0f});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].anchor.offset(), 0);
  EXPECT_EQ(list[0].caret.offset(), 9);
  EXPECT_EQ(list[0].preferredX, 90.0f);
  EXPECT_TRUE(sv::Selections_Equal(list, {{At(0), At(9), 1.0f}}));
  EXPECT_FALSE(sv::Selections_Equal(list, {{At(9), At(0), 1.0f}}));
}

TEST_F(TextEditorTest, SelectAllAndOwnerCalls) {
  ed.selectAll();
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 0}}));
  ed.selectAll();
  EXPECT_EQ(owner->selectionCalls, 1);
  ed.setText("abc");
  ed.selectAll();
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 3}}));
  EXPECT_EQ(owner->selectionCalls, 2);
  ed.deselectAll();
  EXPECT_TRUE(ed.selections().empty());
  owner.reset();  // a gone owner is skipped
  ed.selectAll();
}

TEST_F(TextEditorTest, DirtyFlags) {
  auto& i = ed.impl();
  ed.updateLayout();
  EXPECT_FALSE(ed.isDirty());
  ed.setFont(ed.font());
  EXPECT_TRUE(i.layoutDirty && i.selectionGeometryDirty && ed.isDirty());
  ed.setBounds(0, 0, 100, 100);
  ed.updateLayout();
  ed.setBounds(0, 0, 100, 100);
  ed.setWrapMode(ed.wrapMode());
  ed.setHorizontalAlignment(ed.horizontalAlignment());
  EXPECT_FALSE(ed.isDirty());
  ed.setVerticalAlignment(1);
  EXPECT_TRUE(i.layoutDirty && ed.isDirty());
  ed.updateLayout();
  ed.styleRange(TextStyle{1, 0, 0, 1, 0}, 0, 2);
  EXPECT_TRUE(ed.isDirty());
  EXPECT_FALSE(i.layoutDirty);
  ed.updateLayout();
  ed.clear();  // empty text: a redraw only
  EXPECT_TRUE(ed.isDirty());
  EXPECT_FALSE(i.layoutDirty);
  ed.setIntOption(-4);
  EXPECT_EQ(ed.intOption(), -4);
  EXPECT_TRUE(ed.handleKeyUp(Char('a')));
  EXPECT_TRUE(ed.mouseUp(Mouse(0, 0)));
}

// ---- Editing ------------------------------------------------------------

TEST_F(TextEditorTest, InsertTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<TextSelection> sels;
    std::string insert;
    std::string want;
    Pairs carets;
  } cases[] = {
      {"two carets", "abcdefg", {Caret(2), Caret(5)}, "xy", "abxycdexyfg", {{4, 4}, {9, 9}}},
      {"over a selection", "abcdefg", {Sel(5, 1)}, "Z", "aZfg", {{2, 2}}},
      {"caret inside a selection merges first", "abcdefg", {Sel(1, 4), Caret(2)}, "Q", "aQefg", {{2, 2}}},
      {"no selection", "abc", {}, "Q", "abc", {}},
  };
  for (const Case& c : cases) {
    Start(c.text, c.sels);
    EXPECT_TRUE(ed.insertText(c.insert)) << c.name;
    EXPECT_EQ(ed.text(), c.want) << c.name;
    EXPECT_EQ(Offsets(ed), c.carets) << c.name;
  }
  EXPECT_TRUE(ed.insertText(""));
}

TEST_F(TextEditorTest, ReplaceTable) {
  struct Case {
    const char* name;
    uint32_t from, count;
    std::string with;
    bool answer;
    std::string want;
    Pairs carets;
  } cases[] = {
      {"same bytes", 1, 2, "bc", false, "abcdef", {{4, 4}}},
      {"past the end", 7, 0, "x", false, "abcdef", {{4, 4}}},
      {"count too long", 5, 2, "x", false, "abcdef", {{4, 4}}},
      {"caret inside goes to from", 2, 4, "XY", true, "abXY", {{2, 2}}},
      {"insert at the caret pushes it", 4, 0, "XY", true, "abcdXYef", {{6, 6}}},
      {"before the caret shifts it", 0, 1, "", true, "bcdef", {{3, 3}}},
  };
  for (const Case& c : cases) {
    Start("abcdef", {Caret(4)});
    EXPECT_EQ(ed.replace(c.from, c.count, c.with), c.answer) << c.name;
    EXPECT_EQ(ed.text(), c.want) << c.name;
    EXPECT_EQ(Offsets(ed), c.carets) << c.name;
  }
  // Carets after, at and before a replaced range.
  Start("abcdefgh", {Caret(2), Caret(4), Caret(6)});
  EXPECT_TRUE(ed.replace(2, 4, "XYZ"));
  EXPECT_EQ(Offsets(ed), (Pairs{{2, 2}, {5, 5}}));
  // Without selections the change is still a step, restoring no selection.
  ed.setText("abcd");
  EXPECT_TRUE(ed.replace(0, 1, "z"));
  EXPECT_EQ(ed.text(), "zbcd");
  ed.undoManager()->undo();
  EXPECT_EQ(ed.text(), "abcd");
  EXPECT_TRUE(ed.selections().empty());
}

TEST_F(TextEditorTest, BackspaceTable) {
  RunErase(K::Backspace, {
      {"at 0", "abc", {Caret(0)}, 0, "abc", {{0, 0}}},
      {"one byte of UTF-8", "a\xC3\xA9", {Caret(3)}, 0, "a\xC3", {{2, 2}}},
      {"two carets apart by one", "abcd", {Caret(2), Caret(3)}, 0, "ad", {{1, 1}}},
      {"selection", "abcdef", {Sel(4, 1)}, 0, "aef", {{1, 1}}},
      {"word fooBar", "x fooBar", {Caret(8)}, kAlt, "x foo", {{5, 5}}},
      {"word after a space", "foo_bar ", {Caret(8)}, kAlt, "foo_bar", {{7, 7}}},
      {"line start", "ab\ncdef", {Caret(6)}, kCtrl, "ab\nf", {{3, 3}}},
      {"line start at its start", "ab\ncd", {Caret(3)}, kCtrl, "ab\ncd", {{3, 3}}},
      {"line start, carets on one line", "ab\ncdefg", {Caret(5), Caret(7)}, kCtrl, "ab\ng", {{3, 3}}},
      {"line start, carets on two lines", "abc\ndef", {Caret(2), Caret(6)}, kCtrl, "c\nf", {{0, 0}, {2, 2}}},
  });
  EXPECT_FALSE(ed.handleKey(Key(K::Backspace, kShift)));
  // An empty text: one caret at 0 and no styles, even without a caret.
  ed.setText("");
  ed.styleRange(TextStyle{1, 0, 0, 1, 0}, 0, 3);
  EXPECT_TRUE(ed.handleKey(Key(K::Backspace)));
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 0}}));
  EXPECT_EQ(ed.styleAt(1).red, 0.0f);
}

TEST_F(TextEditorTest, DeleteTable) {
  RunErase(K::Delete, {
      {"the byte after the caret", "Label", {Caret(3)}, 0, "Labl", {{3, 3}}},
      {"at the end", "abc", {Caret(3)}, 0, "abc", {{3, 3}}},
      {"two carets", "abcd", {Caret(1), Caret(2)}, 0, "ad", {{1, 1}}},
      {"selection", "abcdef", {Sel(4, 1)}, 0, "aef", {{1, 1}}},
      {"the line break", "ab\ncd", {Caret(2)}, 0, "abcd", {{2, 2}}},
      {"word", "foo bar", {Caret(0)}, kAlt, " bar", {{0, 0}}},
      {"line end", "ab\ncdef\ng", {Caret(4)}, kCtrl, "ab\nc\ng", {{4, 4}}},
      {"line end, carets on two lines", "abc\ndef", {Caret(1), Caret(5)}, kCtrl, "a\nd", {{1, 1}, {3, 3}}},
  });
  Start("abc", {Caret(1)});
  EXPECT_FALSE(ed.handleKey(Key(K::Delete, kShift)));
  EXPECT_EQ(ed.text(), "abc");
}

TEST_F(TextEditorTest, ClearAndSetText) {
  Start("abc", {Caret(1)});
  ed.clear();
  EXPECT_EQ(ed.text(), "");
  EXPECT_TRUE(ed.selections().empty());
  ASSERT_EQ(owner->changes.size(), 1u);
  EXPECT_EQ(owner->changes[0].oldText, "abc");
  EXPECT_TRUE(ed.handleKey(Char('x')));
  EXPECT_EQ(ed.text(), "");  // no caret: nothing typed
  ed.setText("abc");
  EXPECT_TRUE(ed.selections().empty());
}

TEST(WordBoundaryTest, Table) {
  struct Case {
    std::string text;
    std::vector<uint32_t> next;  // from each offset 0..size
    std::vector<uint32_t> prev;
  } cases[] = {
      {"aBC", {1, 2, 3, 3}, {0, 0, 1, 2}},
      {"myURL", {2, 2, 3, 5, 5, 5}, {0, 0, 0, 2, 3, 3}},
      {"GETValue", {8, 8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"fooBar", {3, 3, 3, 6, 6, 6, 6}, {0, 0, 0, 0, 3, 3, 3}},
      {"foo_bar x", {7, 7, 7, 7, 7, 7, 7, 8, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 7, 8}},
      {"\xE9t\xE9 a", {1, 2, 4, 4, 5, 5}, {0, 0, 1, 2, 2, 4}},
  };
  for (const Case& c : cases) {
    for (uint32_t o = 0; o <= c.text.size(); ++o) {
      EXPECT_EQ(sv::TextEditor_nextWordBoundary(c.text, o), c.next[o]) << c.text << " next " << o;
      EXPECT_EQ(sv::TextEditor_previousWordBoundary(c.text, o), c.prev[o]) << c.text << " prev " << o;
    }
  }
  EXPECT_EQ(sv::TextEditor_nextWordBoundary("ab", UINT32_MAX), 2u);
  EXPECT_EQ(sv::TextEditor_previousWordBoundary("a b", UINT32_MAX), 2u);
  EXPECT_EQ(sv::TextEditor_charClass('_'), 0);
  EXPECT_EQ(sv::TextEditor_charClass(0xE9), 2);
  EXPECT_EQ(sv::TextEditor_charClass('\t'), 1);
  EXPECT_EQ(sv::TextEditor_charClass('\r'), 3);
}

// ---- Styles --------------------------------------------------------------

TEST_F(TextEditorTest, StylesFollowEditsAndUndo) {
  TextStyle red{1, 0, 0, 1, 7}, blue{0, 0, 1, 1, 0};
  ed.setText("abcde");
  ed.styleRange(red, 3, 10);
  EXPECT_EQ(ed.impl().styles.length(), 10u);
  EXPECT_EQ(ed.styleAt(8).extra, 7u);
  EXPECT_EQ(ed.styleAt(12).red, 0.0f);
  ed.setSpanStyle(blue);
  EXPECT_EQ(ed.styleAt(0).blue, 1.0f);
  // Typing inside a styled word takes the style of the byte before.
  ed.setSelections({Caret(4)});
  ed.handleKey(Char('x'));
  EXPECT_EQ(ed.styleAt(4).extra, 7u);
  ed.setSelections({Caret(0)});
  ed.handleKey(Char('y'));
  EXPECT_EQ(ed.styleAt(0).blue, 1.0f);  // at 0: no style of its own
  // Deleting styled bytes and undoing restores styles and set flags.
  ed.setSelections({Sel(2, 6)});
  ed.handleKey(Key(K::Backspace));
  ed.handleKey(Char('z', kCtrl));
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(ed.styleAt(i).extra, i >= 4 ? 7u : 0u) << i;
  ed.clearStyles(5, 6);
  EXPECT_EQ(ed.styleAt(5).extra, 0u);
  EXPECT_EQ(ed.styleAt(6).extra, 7u);
  // One run whatever the range.
  ed.styleRange(red, 0, 0xFFFFFFFFu);
  EXPECT_EQ(ed.impl().styles.runs().size(), 1u);
  const DecoratedLayout& l = ed.updateLayout();
  EXPECT_EQ(l.spansFront.size(), ed.text().size());
  EXPECT_EQ(l.styleOf(2).extra, 7u);
  ed.clearAllStyles();
  EXPECT_EQ(ed.updateLayout().spansFront.size(), 0u);
  // copyRange never grows the store.
  sv::StyleBuffer b;
  auto runs = b.copyRange(5, 4);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, 4u);
  EXPECT_EQ(b.length(), 0u);
}

// Ranges set one after another leave, for every record, the last range
// over it, kept as the fewest runs (equal neighbours joined), whether a
// range starts inside the last run and reaches the end (set in place) or
// not.
TEST_F(TextEditorTest, StyleRangesLeaveTheLastRangeOverEachRecordInTheFewestRuns) {
  const TextStyle red{1, 0, 0, 1, 0}, blue{0, 0, 1, 1, 0};
  struct Range {
    uint64_t first, end;
    const TextStyle* style;  // null: cleared
  };
  struct Case {
    const char* what;
    uint64_t length;  // the store's length first (unset records)
    std::vector<Range> ranges;
    size_t runs;
  };
  const Case cases[] = {
      {"rising to the end", 20, {{0, 20, &red}, {4, 20, &blue}, {9, 20, &red}, {9, 20, &blue}, {15, 20, &red}}, 3},
      {"the same style again joins", 20, {{0, 20, &red}, {5, 20, &red}, {12, 20, &blue}, {16, 20, &blue}}, 2},
      {"a falling start", 20, {{2, 20, &red}, {10, 20, &blue}, {6, 20, &red}}, 2},
      {"past the end grows", 10, {{3, 10, &red}, {8, 14, &blue}, {10, 30, &red}}, 4},
      {"at the end", 10, {{10, 16, &blue}}, 2},
      {"inside, then to the end", 20, {{0, 20, &blue}, {5, 8, &red}, {6, 20, &red}}, 2},
      {"after a cleared tail", 20, {{0, 20, &red}, {12, 20, nullptr}, {15, 20, &blue}}, 3},
      {"from an empty store", 0, {{0, 6, &red}, {2, 6, &blue}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv::StyleBuffer b;
    b.ensureSize(c.length);
    std::vector<const TextStyle*> model(c.length, nullptr);
    for (const Range& r : c.ranges) {
      if (r.style) {
        b.setRange(*r.style, r.first, r.end);
      } else {
        b.clearRange(r.first, r.end);
      }
      if (model.size() < r.end) model.resize(r.end, nullptr);
      for (uint64_t i = r.first; i < r.end; ++i) model[i] = r.style;
    }
    ASSERT_EQ(model.size(), b.length());
    for (uint64_t i = 0; i < model.size(); ++i) {
      const StyleSpan span = b.at(i);
      ASSERT_EQ(model[i] != nullptr, span.set) << i;
      if (model[i]) {
        EXPECT_EQ(model[i]->red, span.style.red) << i;
      }
    }
    EXPECT_EQ(c.runs, b.runs().size());
  }
}

// ---- Layout and hit tests ----------------------------------------------

TEST_F(TextEditorTest, GeometryAndLines) {
  Start("ab\ncd", {Sel(1, 4), Caret(3)});
  ed.setSelections({Sel(1, 2), {{2, 1}, {2, 1}, 0}});
  const DecoratedLayout& l = ed.updateLayout();
  ASSERT_EQ(l.rectsBefore.size(), 1u);
  EXPECT_EQ(l.rectsBefore[0], (RectF{10, 0, 10, 20}));
  ASSERT_EQ(l.rectsAfter.size(), 2u);
  EXPECT_EQ(l.rectsAfter[1], (RectF{-1, 20, 2, 20}));  // after the line feed: next line
  auto& i = ed.impl();
  EXPECT_EQ(i.lineOfPosition({2, 1}), 1u);
  EXPECT_EQ(i.lineOfPosition({2, 0}), 0u);
  EXPECT_EQ(i.verticalMove({2, 1}, -1, -1).offset(), 0);
  EXPECT_EQ(i.verticalMove({0, 1}, -1, 9).offset(), 0);
  EXPECT_EQ(i.verticalMove({3, 0}, +1, 9).offset(), 5);
  EXPECT_EQ(i.lineStart(At(4)).offset(), 3);
  EXPECT_EQ(i.lineEnd(At(1)).offset(), 2);
  // A caret past the laid-out glyphs adds no rectangle.
  i.selections = {Caret(9)};
  i.selectionGeometryDirty = true;
  i.refreshSelectionGeometry();
  EXPECT_TRUE(l.rectsAfter.empty());
}

// New carets take their x from the text after the edit: typing at the end
// of a line and going down keeps the column, with or without a band.
TEST_F(TextEditorTest, CaretsAfterAnEditKeepTheirColumn) {
  for (bool band : {false, true}) {
    if (band) ed.setVisibleBand(0, 100);
    Start("abc\nabcdefgh", {Caret(3)});
    ed.updateLayout();
    ed.handleKey(Char('x'));
    EXPECT_EQ(ed.selections()[0].preferredX, 39.0f) << band;  // not the next line's start
    ed.handleKey(Key(K::Down));
    EXPECT_EQ(Offsets(ed), (Pairs{{9, 9}})) << band;
    ed.handleKey(Key(K::Backspace));
    EXPECT_EQ(ed.selections()[0].preferredX, 29.0f) << band;
  }
}

// ---- Keys ----------------------------------------------------------------

TEST_F(TextEditorTest, KeyTable) {
  struct Case {
    const char* name;
    std::vector<TextSelection> sels;
    sv::KeyEvent key;
    bool answer;
    Pairs want;
    std::string text = "ab cd\nefgh\nij";
  } cases[] = {
      {"left", {Caret(5)}, Key(K::Left), true, {{4, 4}}},
      {"left collapses a range", {Sel(6, 2)}, Key(K::Left), true, {{2, 2}}},
      {"left at 0", {Caret(0)}, Key(K::Left), true, {{0, 0}}},
      {"ctrl left", {Caret(9)}, Key(K::Left, kCtrl), true, {{6, 6}}},
      {"alt left", {Caret(5)}, Key(K::Left, kAlt), true, {{3, 3}}},
      {"shift left", {Caret(5)}, Key(K::Left, kShift), true, {{5, 4}}},
      {"ctrl shift left", {Caret(9)}, Key(K::Left, kCtrl | kShift), true, {{9, 6}}},
      {"alt shift left", {Caret(5)}, Key(K::Left, kAlt | kShift), true, {{5, 3}}},
      {"ctrl alt left", {Caret(5)}, Key(K::Left, kCtrl | kAlt), false, {{5, 5}}},
      {"right", {Caret(5)}, Key(K::Right), true, {{6, 6}}},
      {"right collapses", {Sel(6, 2)}, Key(K::Right), true, {{6, 6}}},
      {"ctrl right", {Caret(7)}, Key(K::Right, kCtrl), true, {{10, 10}}},
      {"alt right", {Caret(0)}, Key(K::Right, kAlt), true, {{2, 2}}},
      {"shift right", {Caret(5)}, Key(K::Right, kShift), true, {{5, 6}}},
      {"ctrl shift right", {Caret(7)}, Key(K::Right, kCtrl | kShift), true, {{7, 10}}},
      {"alt shift right", {Caret(0)}, Key(K::Right, kAlt | kShift), true, {{0, 2}}},
      {"right at the end", {Caret(13)}, Key(K::Right), true, {{13, 13}}},
      {"down", {Caret(1)}, Key(K::Down), true, {{7, 7}}},
      {"up from line 0", {Caret(3)}, Key(K::Up), true, {{0, 0}}},
      {"down from the last line", {Caret(11), Caret(12)}, Key(K::Down), true, {{13, 13}}},
      {"ctrl up", {Caret(2), Caret(7), Caret(12)}, Key(K::Up, kCtrl), true, {{0, 0}}},
      {"ctrl shift up", {Caret(2), Caret(7), Caret(12)}, Key(K::Up, kCtrl | kShift), true, {{0, 12}}},
      {"ctrl shift up one", {Caret(7)}, Key(K::Up, kCtrl | kShift), true, {{7, 0}}},
      {"ctrl down", {Caret(2), Caret(7)}, Key(K::Down, kCtrl), true, {{13, 13}}},
      {"ctrl shift down", {Caret(7)}, Key(K::Down, kCtrl | kShift), true, {{7, 13}}},
      {"shift up", {Caret(8)}, Key(K::Up, kShift), true, {{8, 2}}},
      {"alt up", {Caret(8)}, Key(K::Up, kAlt), false, {{8, 8}}},
      {"escape one", {Sel(1, 2)}, Key(K::Escape), true, {{1, 2}}},
      {"escape three", {Caret(1), Sel(4, 5), Sel(9, 7)}, Key(K::Escape), true, {{7, 7}}},
      {"escape shift", {Caret(1), Caret(4)}, Key(K::Escape, kShift), false, {{1, 1}, {4, 4}}},
      {"ctrl a", {Caret(1)}, Char('a', kCtrl), true, {{0, 13}}},
      {"ctrl b", {Caret(1)}, Char('b', kCtrl), false, {{1, 1}}},
      {"fourth bit", {Caret(1)}, Char('b', 8), false, {{1, 1}}},
      {"modifier keys", {Caret(1)}, Key(K::ShiftKey, kShift), true, {{1, 1}}},
      {"type 2", {Caret(1)}, Key(2), true, {{1, 1}}},
      {"home", {Caret(9)}, Key(K::Home), true, {{6, 6}}},
      {"shift home", {Caret(9)}, Key(K::Home, kShift), true, {{9, 6}}},
      {"ctrl home", {Caret(2), Caret(9)}, Key(K::Home, kCtrl), true, {{0, 0}}},
      {"ctrl shift home", {Caret(9)}, Key(K::Home, kCtrl | kShift), true, {{9, 0}}},
      {"end", {Caret(7)}, Key(K::End), true, {{10, 10}}},
      {"shift end", {Caret(7)}, Key(K::End, kShift), true, {{7, 10}}},
      {"ctrl end", {Caret(1), Caret(7)}, Key(K::End, kCtrl), true, {{13, 13}}},
      {"ctrl shift end", {Caret(7)}, Key(K::End, kCtrl | kShift), true, {{7, 13}}},
      {"alt home", {Caret(9)}, Key(K::Home, kAlt), false, {{9, 9}}},
      {"beyond the table", {Caret(1)}, Key(16), false, {{1, 1}}},
      {"negative type", {Caret(1)}, Key(-1), false, {{1, 1}}},
      {"return alt", {Caret(1)}, Key(K::Return, kAlt), false, {{1, 1}}},
      {"tab shift", {Caret(1)}, Key(K::Tab, kShift), false, {{1, 1}}},
  };
  for (const Case& c : cases) {
    Start(c.text, c.sels);
    EXPECT_EQ(ed.handleKey(c.key), c.answer) << c.name;
    EXPECT_EQ(Offsets(ed), c.want) << c.name;
    EXPECT_EQ(ed.text(), c.text) << c.name;
  }
  struct Typing {
    sv::KeyEvent key;
    std::string want;
  } typing[] = {
      {Char('b', kAlt), "xby"},     {Char('B', kShift), "xBy"}, {Key(K::Return, kShift), "x\ny"},
      {Key(K::Return), "x\ny"}, {Key(K::Tab), "x\ty"},
  };
  for (const Typing& t : typing) {
    Start("xy", {Caret(1)});
    EXPECT_TRUE(ed.handleKey(t.key));
    EXPECT_EQ(ed.text(), t.want);
  }
}

TEST_F(TextEditorTest, ShiftMovesKeepOrSetPreferredX) {
  Start("abcdefgh", {Caret(5)});
  ed.handleKey(Key(K::Left, kShift));
  EXPECT_EQ(Offsets(ed), (Pairs{{5, 4}}));
  EXPECT_EQ(ed.selections()[0].preferredX, 49.0f);  // kept from the caret rectangle at 5
  ed.handleKey(Key(K::Right, kShift));
  EXPECT_EQ(Offsets(ed), (Pairs{{5, 5}}));
  ed.handleKey(Key(K::Right, kShift));
  EXPECT_EQ(Offsets(ed), (Pairs{{5, 6}}));
  EXPECT_EQ(ed.selections()[0].preferredX, 59.0f);
  // Up and Down keep the column over a short line.
  Start("abcdef\nab\nabcdef", {Caret(5)});
  ed.handleKey(Key(K::Down));
  EXPECT_EQ(Offsets(ed), (Pairs{{9, 9}}));
  ed.handleKey(Key(K::Down));
  EXPECT_EQ(Offsets(ed), (Pairs{{15, 15}}));
}

// ---- Mouse ---------------------------------------------------------------

TEST_F(TextEditorTest, ClicksAndDrags) {
  struct Case {
    const char* name;
    sv::MouseEvent press;
    Pairs want;
  } cases[] = {
      {"far right of line 0", Mouse(500, 10), {{5, 5}}},
      {"above the text", Mouse(30, -50), {{0, 0}}},
      {"below the text", Mouse(30, 500), {{14, 14}}},
      {"double on a word", Mouse(14, 30, 2), {{6, 10}}},
      {"double on a space", Mouse(21, 10, 2), {{2, 3}}},
      {"double on other", Mouse(12, 50, 2), {{13, 14}}},
      {"triple", Mouse(14, 30, 3), {{6, 10}}},
      {"NaN point", Mouse(__builtin_nanf(""), __builtin_nanf(""), 1), {{0, 0}}},
  };
  for (const Case& c : cases) {
    Start("ab cd\nefgh\nij.", {Caret(1), Caret(4)});
    EXPECT_TRUE(ed.mouseDown(c.press)) << c.name;
    EXPECT_EQ(Offsets(ed), c.want) << c.name;
  }
  // A plain drag extends from the anchor by single bytes.
  Start("ab cd\nefgh\nij.", {});
  ed.mouseDown(Mouse(14, 30, 2));
  ed.mouseDrag(Mouse(40, 50));
  EXPECT_EQ(Offsets(ed), (Pairs{{6, 14}}));
  ed.mouseDrag(Mouse(0, 50));
  EXPECT_EQ(Offsets(ed), (Pairs{{6, 11}}));
  ed.mouseDrag(Mouse(1.0f, 50));  // below the threshold (10 / 8): nothing
  EXPECT_EQ(Offsets(ed), (Pairs{{6, 11}}));
  // An Alt drag over three lines: one selection per line.
  ed.mouseDown(Mouse(4, 5));
  ed.mouseDrag(Mouse(25, 55, 1, kAlt));
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 3}, {6, 9}, {12, 14}}));
  EXPECT_EQ(ed.selections()[0].preferredX, 25.0f);
  // Entirely above the text: no selection; a plain drag then warns.
  ed.mouseDown(Mouse(5, -100));
  ed.mouseDrag(Mouse(25, -60, 1, kAlt));
  EXPECT_TRUE(ed.selections().empty());
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ed.mouseDrag(Mouse(25, 10)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[WARNING] TextEditor Drag failed: initial caret was not set at mouse down\n");
  // Other modifiers leave the list alone.
  ed.mouseDown(Mouse(4, 5));
  ed.mouseDrag(Mouse(45, 5, 1, kCtrl));
  EXPECT_EQ(Offsets(ed), (Pairs{{0, 0}}));
}

}  // namespace
