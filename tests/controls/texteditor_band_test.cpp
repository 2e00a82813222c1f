// The text editor with a visible band: paragraph layout, laid out again only
// where edits touched it, and the drawable layout of the band only. Every
// answer must equal that of an editor laying the whole text out.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "controls/controls_testing.h"
#include "texteditor_helper.h"

namespace {

using K = sv::KeyEvent;
constexpr float kInf = __builtin_inff();

bool SameGlyph(const LayoutGlyph& a, const LayoutGlyph& b) {
  return a.codepoint == b.codepoint && a.box == b.box && a.originX == b.originX && a.originY == b.originY &&
         a.visible == b.visible;
}

// The band editor's drawable layout against a whole-text layout of the same
// text and selections: every glyph and line it holds, the lines crossing
// the band, the bounds, and the rectangles and styles of its glyphs.
void ExpectBandMatches(sv::TextEditor& band, sv::TextEditor& whole, float top, float bottom, const std::string& where) {
  const DecoratedLayout& got = band.updateLayout();
  sv::TextBandInfo info = TextEditor_VisibleBandInfo(band);
  const DecoratedLayout& want = whole.updateLayout();
  const TextLayout& g = got.layout;
  const TextLayout& w = want.layout;
  ASSERT_TRUE(info.active) << where;
  ASSERT_EQ(info.lineCount, w.lines.size()) << where;
  ASSERT_EQ(info.endByte - info.firstByte, g.glyphs.size()) << where;
  ASSERT_LE(info.endByte, w.glyphs.size()) << where;
  EXPECT_EQ(g.bounds, w.bounds) << where;
  for (size_t k = 0; k < g.glyphs.size(); ++k) {
    const LayoutGlyph& a = g.glyphs[k];
    const LayoutGlyph& b = w.glyphs[info.firstByte + k];
    ASSERT_TRUE(SameGlyph(a, b)) << where << " glyph " << info.firstByte + k;
    ASSERT_EQ(a.index, k) << where;
    ASSERT_EQ(a.line + info.firstLine, b.line) << where;
    ASSERT_EQ(got.styleOf(k).red, want.styleOf(info.firstByte + k).red) << where;
  }
  ASSERT_LE(info.firstLine + g.lines.size(), w.lines.size()) << where;
  for (size_t k = 0; k < g.lines.size(); ++k) {
    const LayoutLine& a = g.lines[k];
    const LayoutLine& b = w.lines[info.firstLine + k];
    ASSERT_EQ(a.box, b.box) << where << " line " << k;
    ASSERT_EQ(a.first + info.firstByte, b.first) << where;
    ASSERT_EQ(a.end + info.firstByte, b.end) << where;
  }
  // Every line that crosses the band is there.
  for (size_t k = 0; k < w.lines.size(); ++k) {
    const RectF& b = w.lines[k].box;
    if (b.y + b.height <= top || b.y >= bottom) continue;
    ASSERT_GE(k, info.firstLine) << where;
    ASSERT_LT(k, info.firstLine + g.lines.size()) << where;
  }
  std::vector<RectF> before, after;
  for (const TextSelection& s : whole.selections()) {
    int64_t a = std::max<int64_t>(s.start().offset(), info.firstByte);
    int64_t e = std::min<int64_t>(s.end().offset(), info.endByte);
    for (int64_t o = a; o < e; ++o) before.push_back(TextLayout_glyphRect(w, w.glyphs[size_t(o)]));
    int64_t c = s.caret.offset();
    if (c >= info.firstByte && c <= info.endByte)
      after.push_back(TextLayout_caretRect(w, 2.0f, {uint32_t(s.caret.index), uint32_t(s.caret.trailing)}));
  }
  EXPECT_EQ(got.rectsBefore, before) << where;
  EXPECT_EQ(got.rectsAfter, after) << where;
}

void ExpectSameState(const sv::TextEditor& band, const sv::TextEditor& whole, const std::string& where) {
  ASSERT_EQ(band.text(), whole.text()) << where;
  std::vector<TextSelection> a = band.selections(), b = whole.selections();
  ASSERT_EQ(a.size(), b.size()) << where;
  for (size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(a[k].anchor.offset(), b[k].anchor.offset()) << where;
    ASSERT_EQ(a[k].caret.offset(), b[k].caret.offset()) << where;
    ASSERT_EQ(a[k].preferredX, b[k].preferredX) << where;
  }
}

class TextEditorBandTest : public ::testing::TestWithParam<int> {
 protected:
  FakeFontHook hook;
};

// The same random session on an editor with a moving band and on one
// without: text, selections and preferred x agree after every step, and the
// band's layout equals the whole layout's part inside it.
TEST_P(TextEditorBandTest, BandedEditorFollowsTheWholeTextEditor) {
  std::mt19937 rng{uint32_t(GetParam()) * 104729u};
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const char alphabet[] = "ab Zi_9.\n\n\t\xE9";
  sv::TextEditor band, whole;
  int align = GetParam() % 3;  // left, centre and right
  for (sv::TextEditor* e : {&band, &whole}) {
    e->setBounds(3, 7, GetParam() % 2 ? 60 : 120, kInf);
    e->setHorizontalAlignment(align);
    e->setWrapMode(GetParam() % 4 == 3 ? 2 : 1);
    e->setText("one two three\nfour\n\nfive six seven eight nine\nten");
  }
  float top = 0, bottom = 80;
  band.setVisibleBand(top, bottom);
  for (int step = 0; step < 300; ++step) {
    std::string where = "seed " + std::to_string(GetParam()) + " step " + std::to_string(step);
    int op = pick(18);
    int size = int(whole.text().size());
    float x = float(pick(140)) - 10, y = float(pick(400)) - 20;
    uint8_t mods = uint8_t(pick(8));
    char c = alphabet[pick(int(sizeof alphabet) - 1)];
    std::vector<TextSelection> list;
    for (int k = pick(4); k > 0; --k)
      list.push_back(TextSelection{At(pick(size + 4) - 2), At(pick(size + 4) - 2), float(pick(100))});
    uint32_t from = uint32_t(pick(size + 2)), count = uint32_t(pick(4));
    std::string bytes(size_t(pick(3)), "x\nq"[pick(3)]);
    TextStyle style;
    style.red = float(pick(4)) / 4.0f;
    for (sv::TextEditor* e : {&band, &whole}) {
      switch (op) {
        case 0: case 1: case 2: e->handleKey(Char(uint8_t(c))); break;
        case 3: e->insertText(bytes); break;
        case 4: e->replace(from, count, bytes); break;
        case 5: e->handleKey(Key(K::Backspace, uint8_t(mods & 6))); break;
        case 6: case 7: e->handleKey(Key(K::Left + (mods % 4), uint8_t(mods & 5))); break;
        case 8: e->mouseDown(Mouse(x, y, 1 + mods % 3)); break;
        case 9: e->mouseDrag(Mouse(x, y, 1, uint8_t(mods % 3 == 0 ? 2 : 0))); break;
        case 10: e->setSelections(list); break;
        case 11: e->handleKey(Char('z', 4)); break;
        case 12: e->handleKey(Char('z', 5)); break;
        case 13: e->handleKey(Char('a', 4)); break;
        case 14: e->styleRange(style, from, from + count * 3); break;
        case 15:
          if (mods == 0) e->setText("fresh\n\ntext that wraps here");
          else if (mods == 1) e->clear();
          else e->handleKey(Key(K::Return));
          break;
        default: e->handleKey(Key(K::Up + (mods % 2), uint8_t(mods & 5))); break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameState(band, whole, where));
    if (pick(4) == 0) {
      // The band moves, sometimes over the whole text or past its ends.
      int kind = pick(5);
      top = kind == 0 ? -1e9f : float(pick(500)) - 60;
      bottom = kind == 0 ? 1e9f : top + float(pick(120));
      band.setVisibleBand(top, bottom);
    }
    if (pick(3) == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectBandMatches(band, whole, top, bottom, where));
    }
  }
  band.setVisibleBand(-1e9f, 1e9f);
  ASSERT_NO_FATAL_FAILURE(ExpectBandMatches(band, whole, -1e9f, 1e9f, "end"));
  EXPECT_EQ(band.updateLayout().layout.glyphs.size(), whole.text().size());
  EXPECT_EQ(TextEditor_ContentBounds(band), TextEditor_ContentBounds(whole));
}

// After random edits with the band set, the band's layout equals a fresh
// whole-text layout of the final text inside the band.
TEST_P(TextEditorBandTest, LayoutAfterEditsEqualsAFreshLayoutInsideTheBand) {
  std::mt19937 rng(uint32_t(GetParam()) * 7919u);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  sv::TextEditor ed;
  ed.setBounds(0, 0, 90, 400);
  ed.setTruncationMode(0);
  std::string start;
  for (int i = 0; i < 40; ++i) start += "line " + std::to_string(i) + (i % 3 ? " more words here\n" : "\n");
  ed.setText(start);
  float top = 200, bottom = 300;
  ed.setVisibleBand(top, bottom);
  ed.setSelections({Caret(150)});
  for (int step = 0; step < 80; ++step) {
    switch (pick(5)) {
      case 0: ed.handleKey(Char(uint8_t("ab \n"[pick(4)]))); break;
      case 1: ed.handleKey(Key(K::Backspace)); break;
      case 2: ed.handleKey(Key(K::Left + pick(4), uint8_t(pick(2)))); break;
      case 3: ed.handleKey(Char('z', 4)); break;
      default: ed.mouseDown(Mouse(float(pick(100)), float(pick(600)), 1 + pick(2))); break;
    }
    if (pick(3) == 0) ed.updateLayout();
    if (pick(10) == 0) {
      top = float(pick(900));
      bottom = top + float(pick(150));
      ed.setVisibleBand(top, bottom);
    }
  }
  sv::TextEditor fresh;
  fresh.setBounds(0, 0, 90, 400);
  fresh.setTruncationMode(0);
  fresh.setText(ed.text());
  fresh.setSelections(ed.selections());
  ASSERT_LT(ed.updateLayout().layout.glyphs.size(), ed.text().size());
  ExpectBandMatches(ed, fresh, top, bottom, "after edits");
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextEditorBandTest, ::testing::Range(1, 9));

class TextEditorBandApiTest : public ::testing::Test {
 protected:
  FakeFontHook hook;
  sv::TextEditor ed;
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
    ed.setBounds(0, 0, 200, kInf);
    ed.setText(text);
  }
};

TEST_F(TextEditorBandApiTest, TheBandHoldsItsParagraphsOnly) {
  EXPECT_FALSE(TextEditor_HasVisibleBand(ed));
  EXPECT_FALSE(TextEditor_VisibleBandInfo(ed).active);
  size_t all = ed.updateLayout().layout.glyphs.size();
  EXPECT_EQ(all, ed.text().size());
  ed.setVisibleBand(10010, 10090);  // lines are 20 high: lines 500 to 504
  const DecoratedLayout& l = ed.updateLayout();
  sv::TextBandInfo info = TextEditor_VisibleBandInfo(ed);
  EXPECT_TRUE(info.active);
  EXPECT_EQ(info.firstLine, 500u);
  EXPECT_EQ(l.layout.lines.size(), 5u);
  EXPECT_EQ(info.lineCount, 1001u);
  EXPECT_EQ(l.layout.bounds.height, 1001.0f * 20.0f);
  EXPECT_EQ(ed.text().compare(info.firstByte, 9, "line 500\n"), 0);
  // A click in the band and one far below it, and Control+End, land where
  // the whole layout would put them.
  ed.mouseDown(Mouse(0, 10050));
  EXPECT_EQ(ed.text().compare(size_t(ed.selections()[0].caret.offset()), 8, "line 502"), 0);
  ed.mouseDown(Mouse(0, 19990));
  EXPECT_EQ(ed.text().compare(size_t(ed.selections()[0].caret.offset()), 8, "line 999"), 0);
  ed.handleKey(Key(K::Down, 4));
  EXPECT_EQ(ed.selections()[0].caret.offset(), int64_t(ed.text().size()));
  // Only the caret on the band's lines has a rectangle.
  EXPECT_TRUE(ed.updateLayout().rectsAfter.empty());
  ed.clearVisibleBand();
  EXPECT_EQ(ed.updateLayout().layout.glyphs.size(), all);
  EXPECT_EQ(ed.updateLayout().rectsAfter.size(), 1u);
}

// One paragraph of many wrapped lines: the band shows its own lines only,
// and edits, clicks and moves in it agree with the whole layout.
TEST_F(TextEditorBandApiTest, ALongParagraphShowsTheBandsLinesOnly) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "word" + std::to_string(i % 97) + " ";
  sv::TextEditor whole;
  whole.setBounds(0, 0, 200, kInf);
  for (sv::TextEditor* e : {&ed, &whole}) {
    e->setText(text);
    e->setSelections({Caret(5003)});
  }
  ed.setVisibleBand(4000, 4100);
  ASSERT_NO_FATAL_FAILURE(ExpectBandMatches(ed, whole, 4000, 4100, "start"));
  EXPECT_LE(ed.updateLayout().layout.lines.size(), 6u);
  auto step = [&](auto&& op, const char* what) {
    op(ed);
    op(whole);
    ASSERT_NO_FATAL_FAILURE(ExpectSameState(ed, whole, what));
    ASSERT_NO_FATAL_FAILURE(ExpectBandMatches(ed, whole, 4000, 4100, what));
  };
  step([](sv::TextEditor& e) { e.handleKey(Char('Q')); }, "typed");
  step([](sv::TextEditor& e) { e.handleKey(Key(K::Down)); }, "down");
  step([](sv::TextEditor& e) { e.handleKey(Key(K::Right, 4)); }, "line end");
  step([](sv::TextEditor& e) { e.mouseDown(Mouse(37, 4051, 3)); }, "triple click");
  step([](sv::TextEditor& e) { e.mouseDrag(Mouse(150, 4210, 1, 2)); }, "block drag");
  step([](sv::TextEditor& e) { e.handleKey(Char('z', 4)); }, "undo");
}

TEST_F(TextEditorBandApiTest, CutOrAlignedLayoutsStayWhole) {
  struct Case {
    const char* name;
    float height;
    int32_t truncation, wrap, vertical;
    bool band;
  } cases[] = {
      {"open box", kInf, 1, 1, 0, true},
      {"no cut", 300, 0, 1, 0, true},
      {"cut at the bottom", 300, 1, 1, 0, false},
      {"cut at the right without wrap", kInf, 1, 0, 0, false},
      {"centred vertically", kInf, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    ed.setBounds(0, 0, 200, c.height);
    ed.setTruncationMode(c.truncation);
    ed.setWrapMode(c.wrap);
    ed.setVerticalAlignment(c.vertical);
    ed.setVisibleBand(100, 200);
    ed.updateLayout();
    EXPECT_EQ(TextEditor_VisibleBandInfo(ed).active, c.band) << c.name;
    // NaN and reversed bands are put in order.
    ed.setVisibleBand(std::nanf(""), -50);
    ed.updateLayout();
    EXPECT_EQ(TextEditor_VisibleBandInfo(ed).active, c.band) << c.name;
    if (c.band) {
      EXPECT_EQ(TextEditor_VisibleBandInfo(ed).firstLine, 0u) << c.name;
    }
  }
}

}  // namespace
