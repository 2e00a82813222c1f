// Random editing sessions against a plain string model, and the layout an
// editor keeps after edits against a fresh whole-text layout.
#include <gtest/gtest.h>

#include <random>

#include "texteditor_helper.h"

namespace {

using K = sv::KeyEvent;

void ExpectInvariants(const sv::TextEditor& ed, const std::string& where) {
  int64_t size = int64_t(ed.text().size());
  int64_t lastEnd = -1;
  for (const TextSelection& s : ed.selections()) {
    for (const TextPosition& p : {s.anchor, s.caret}) {
      ASSERT_GE(p.index, 0) << where;
      ASSERT_TRUE(p.trailing == 0 || p.trailing == 1) << where;
      ASSERT_LE(p.offset(), size) << where;
    }
    ASSERT_GT(s.start().offset(), lastEnd) << where;  // sorted, not touching
    lastEnd = s.end().offset();
  }
}

// The text after replacing every selection by text, as a string would.
std::string ReplaceAtSelections(std::string model, const std::vector<TextSelection>& sels, const std::string& text) {
  for (size_t i = sels.size(); i-- > 0;) {
    size_t a = size_t(sels[i].start().offset()), b = size_t(sels[i].end().offset());
    model.replace(a, b - a, text);
  }
  return model;
}

std::string BackspaceAtSelections(std::string model, const std::vector<TextSelection>& sels) {
  for (size_t i = sels.size(); i-- > 0;) {
    size_t a = size_t(sels[i].start().offset()), b = size_t(sels[i].end().offset());
    if (a == b && a > 0) --a;
    model.erase(a, b - a);
  }
  return model;
}

class TextEditorRandomTest : public ::testing::TestWithParam<int> {
 protected:
  FakeFontHook hook;
};

TEST_P(TextEditorRandomTest, SessionsFollowTheModelAndUndoRestoresTheHistory) {
  std::mt19937 rng{uint32_t(GetParam())};
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const char alphabet[] = "ab Z_9.\n\t\xE9";
  sv::TextEditor ed;
  ed.setBounds(0, 0, 120, 1000);
  std::string model;
  std::string historyStart;
  for (int step = 0; step < 400; ++step) {
    std::string where = "seed " + std::to_string(GetParam()) + " step " + std::to_string(step);
    std::vector<TextSelection> sels = ed.selections();
    int size = int(model.size());
    switch (pick(16)) {
      case 0:
      case 1:
      case 2: {
        char c = alphabet[pick(int(sizeof alphabet) - 1)];
        ed.handleKey(Char(uint8_t(c)));
        if (c != '\n' && c != '\t') model = ReplaceAtSelections(model, sels, std::string(1, c));
        else model = ed.text();  // control bytes: typed as characters too
        break;
      }
      case 3: {
        std::string t(size_t(pick(4)), 'x');
        ed.insertText(t);
        if (!t.empty()) model = ReplaceAtSelections(model, sels, t);
        break;
      }
      case 4: {
        uint32_t from = uint32_t(pick(size + 3)), count = uint32_t(pick(5));
        std::string t(size_t(pick(3)), 'r');
        bool ok = ed.replace(from, count, t);
        bool valid = from <= uint32_t(size) && count <= uint32_t(size) - from;
        if (valid && !(count == t.size() && model.compare(from, count, t) == 0)) {
          EXPECT_TRUE(ok) << where;
          model.replace(from, count, t);
        } else {
          EXPECT_FALSE(ok) << where;
        }
        break;
      }
      case 5:
        ed.handleKey(Key(K::Backspace));
        if (!model.empty()) model = BackspaceAtSelections(model, sels);
        break;
      case 6:
        ed.handleKey(Key(K::Backspace, uint8_t(pick(2) ? 2 : 4)));
        model = ed.text();
        break;
      case 7:
        ed.handleKey(Key(K::Left + pick(4), uint8_t(pick(8))));
        break;
      case 8:
        ed.mouseDown(Mouse(float(pick(140)) - 10, float(pick(200)) - 20, 1 + pick(3)));
        break;
      case 9:
        ed.mouseDrag(Mouse(float(pick(140)) - 10, float(pick(200)) - 20, 1, uint8_t(pick(3) == 0 ? 2 : 0)));
        break;
      case 10: {
        std::vector<TextSelection> list;
        for (int k = pick(4); k > 0; --k)
          list.push_back(TextSelection{TextPosition{pick(size + 8) - 4, pick(3) - 1}, TextPosition{pick(size + 8) - 4, pick(2)}, 0.0f});
        ed.setSelections(list);
        break;
      }
      case 11:
        ed.handleKey(Char('z', 4));
        model = ed.text();
        break;
      case 12:
        ed.handleKey(Char('z', 5));
        model = ed.text();
        break;
      case 13:
        ed.handleKey(Char('a', 4));
        break;
      case 14:
        if (pick(8) == 0) {
          std::string t = pick(2) ? model : std::string("fresh\ntext");
          ed.setText(t);
          if (t != model) historyStart = t;
          model = t;
        } else {
          ed.handleKey(Key(K::Escape));
        }
        break;
      default:
        if (pick(10) == 0) {
          ed.clear();
          if (!model.empty()) historyStart = "";
          model.clear();
        } else {
          ed.updateLayout();
        }
        break;
    }
    ASSERT_EQ(ed.text(), model) << where;
    ExpectInvariants(ed, where);
  }
  std::string last = ed.text();
  sv::UndoManager& m = *ed.undoManager();
  ed.impl().setUndoGroup(sv::TextEditor::Impl::None);
  size_t done = m.undoCount();
  for (size_t i = 0; i < done; ++i) ed.handleKey(Char('z', 4));
  EXPECT_EQ(ed.text(), historyStart);
  for (size_t i = 0; i < done; ++i) ed.handleKey(Char('z', 5));
  EXPECT_EQ(ed.text(), last);
  ExpectInvariants(ed, "end");
}

TEST_P(TextEditorRandomTest, LayoutAfterEditsEqualsAFreshLayout) {
  std::mt19937 rng(uint32_t(GetParam()) * 7919u);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  sv::TextEditor ed;
  ed.setBounds(0, 0, 90, 400);
  ed.setText("one two\nthree four five six\n\nseven");
  ed.setSelections({Caret(3)});
  for (int step = 0; step < 60; ++step) {
    switch (pick(4)) {
      case 0: ed.handleKey(Char(uint8_t("ab \n"[pick(4)]))); break;
      case 1: ed.handleKey(Key(K::Backspace)); break;
      case 2: ed.handleKey(Key(K::Left + pick(4), uint8_t(pick(2)))); break;
      default: ed.mouseDown(Mouse(float(pick(100)), float(pick(150)), 1 + pick(2))); break;
    }
    if (pick(3) == 0) ed.updateLayout();
  }
  const DecoratedLayout& got = ed.updateLayout();
  sv::TextEditor fresh;
  fresh.setBounds(0, 0, 90, 400);
  fresh.setText(ed.text());
  fresh.setSelections(ed.selections());
  const DecoratedLayout& want = fresh.updateLayout();
  ASSERT_EQ(got.layout.glyphs.size(), want.layout.glyphs.size());
  for (size_t i = 0; i < got.layout.glyphs.size(); ++i) {
    EXPECT_EQ(got.layout.glyphs[i].box, want.layout.glyphs[i].box) << i;
    EXPECT_EQ(got.layout.glyphs[i].line, want.layout.glyphs[i].line) << i;
  }
  ASSERT_EQ(got.layout.lines.size(), want.layout.lines.size());
  for (size_t i = 0; i < got.layout.lines.size(); ++i) EXPECT_EQ(got.layout.lines[i].box, want.layout.lines[i].box);
  EXPECT_EQ(got.rectsAfter, want.rectsAfter);
  EXPECT_EQ(got.rectsBefore, want.rectsBefore);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextEditorRandomTest, ::testing::Range(1, 13));

}  // namespace
