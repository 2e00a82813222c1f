// The undo history: limits, redo, merging, entry layout and modification
// by state (not by counting).
#include "darurivoze/editor_testing.h"
#include "darurivoze/undo_history.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

void Record(UndoHistory& h, const std::string& label) {
  dstring d, u;
  d.set(("do " + label).c_str());
  u.set(("undo " + label).c_str());
  ASSERT_EQ(1, h.push(label.c_str(), &d, &u));
  ASSERT_EQ(1, h.commit());
}

TEST(UndoHistoryTest, LimitsTrimTheOldestEntries) {
  struct Case {
    int32_t limitBefore, entries, limitAfter, expected;
    const char* oldest;
  };
  const Case cases[] = {
      {100, 101, 1000, 100, "2"},  // the 101st commit frees the oldest
      {200, 150, 100, 99, "52"},  // setting the limit leaves limit - 1
      {100, 3, -5, 0, nullptr},   // a negative limit is stored as 0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entries);
    UndoHistory h;
    h.setLimit(k.limitBefore);
    for (int i = 1; i <= k.entries; ++i) Record(h, std::to_string(i));
    h.setLimit(k.limitAfter);
    EXPECT_EQ(k.limitAfter < 0 ? 0 : k.limitAfter, h.limit);
    EXPECT_EQ(k.expected, h.undoList.count);
    if (k.oldest) {
      EXPECT_EQ(k.oldest, S(h.undoList.first->label));
    }
  }
  UndoHistory zero;
  zero.setLimit(0);
  Record(zero, "a");
  Record(zero, "b");
  EXPECT_EQ(1, zero.undoList.count) << "a limit of 0 keeps only the new entry";
}

TEST(UndoHistoryTest, UndoRedoAndTheirTexts) {
  UndoHistory h;
  h.setLimit(100);
  EXPECT_EQ(0, h.undo(nullptr));
  EXPECT_EQ(0, h.redo(nullptr));
  EXPECT_EQ(0, h.commit()) << "nothing pending";
  Record(h, "a");
  Record(h, "b");
  dstring out;
  ASSERT_EQ(1, h.undo(&out));
  EXPECT_EQ("undo b", S(out));
  EXPECT_EQ("b", S(h.redoTop()->label));
  ASSERT_EQ(1, h.redo(&out));
  EXPECT_EQ("do b", S(out));
  ASSERT_EQ(1, h.undo(nullptr));
  Record(h, "c");
  EXPECT_EQ(nullptr, h.redoTop()) << "a new action frees the redo list";
  EXPECT_EQ(2, h.changeCount);
}

TEST(UndoHistoryTest, ModifiedFollowsTheStateNotTheCount) {
  UndoHistory h;
  h.setLimit(100);
  EXPECT_FALSE(h.isModified());
  Record(h, "a");
  EXPECT_TRUE(h.isModified());
  h.markSaved();
  EXPECT_FALSE(h.isModified());
  h.undo(nullptr);
  EXPECT_TRUE(h.isModified());
  h.redo(nullptr);
  EXPECT_FALSE(h.isModified()) << "redo returns to the saved state";
  // Save, undo, a new action: the count is back at the saved value but the
  // project differs.
  h.undo(nullptr);
  Record(h, "b");
  EXPECT_EQ(h.savedCount, h.changeCount);
  EXPECT_TRUE(h.isModified());
  // Saved with an empty history, entries trimmed away, everything undone:
  // still not the saved state.
  UndoHistory t;
  t.setLimit(2);
  t.markSaved();
  Record(t, "x");
  Record(t, "y");
  Record(t, "z");
  while (t.undo(nullptr)) {
  }
  EXPECT_TRUE(t.isModified());
  t.clear(0);
  EXPECT_FALSE(t.isModified());
}

TEST(UndoHistoryTest, MergeJoinsTheNewestEntries) {
  UndoHistory h;
  h.setLimit(100);
  Record(h, "a");
  EXPECT_EQ(0, h.mergeLast(2)) << "only one entry";
  EXPECT_EQ(1, h.undoList.count);
  Record(h, "b");
  Record(h, "c");
  h.markSaved();
  ASSERT_EQ(1, h.mergeLast(2));
  ASSERT_EQ(2, h.undoList.count);
  EXPECT_EQ("a", S(h.undoList.first->label));
  EXPECT_EQ("b", S(h.undoTop()->label));
  EXPECT_EQ("do bdo c", S(h.undoTop()->doText));
  EXPECT_EQ("undo cundo b", S(h.undoTop()->undoText));
  EXPECT_EQ(3, h.changeCount);
  EXPECT_FALSE(h.isModified()) << "the merged entry leads to the same state";
  h.undo(nullptr);
  EXPECT_TRUE(h.isModified());
}

TEST(UndoHistoryTest, TextAreasHoldTheTerminatorAndASpareByte) {
  EXPECT_EQ(4, UndoEntry_AreaSize(0));
  EXPECT_EQ(4, UndoEntry_AreaSize(3));
  EXPECT_EQ(8, UndoEntry_AreaSize(4));
  EXPECT_EQ(UndoEntry_BlockSize(0, 0, 0) + 4, UndoEntry_BlockSize(0, 4, 0));
  UndoHistory h;
  dstring d, u;
  d.set("1234");
  ASSERT_EQ(1, h.push("", &d, &u));
  EXPECT_EQ(8, h.pending->doText.capacity);
  EXPECT_EQ(4, h.pending->undoText.capacity);
  h.discardPending();
  EXPECT_EQ(nullptr, h.pending);
}

}  // namespace
