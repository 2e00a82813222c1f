// The code editor: its line commands and font steps as tables of keys, its
// editing period, the update lock counted in redraw requests, script
// histories shared by two windows and kept across a closed one, and its
// pixels with highlighted ranges.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "controls/codeeditor.h"
#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/texteditor_window.h"
#include "controls/textwin_testing.h"
#include "window/window_testing.h"

using namespace ctltest;
using namespace textwin;

namespace {

TextSelection SelAt(int64_t anchor, int64_t caret) {
  auto at = [](int64_t o) { return o <= 0 ? TextPosition{0, 0} : TextPosition{int32_t(o - 1), 1}; };
  return {at(anchor), at(caret), 0.0f};
}

class CodeEditorTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(400, 300);
    editor = Make("CODEEDITOR", "", 0, 0, 300, 200, 3);
    ASSERT_NE(nullptr, editor);
    recorder.install();
  }
  void TearDown() override {
    KeyUp(KEY_CONTROL);
    KeyUp(KEY_SHIFT);
    CodeEditor_ReleaseUndoStacks();
    ControlTest::TearDown();
  }
  CODEEDITORWINDOW* Ed(WINDOW* w = nullptr) { return static_cast<CODEEDITORWINDOW*>(w ? w : editor); }
  std::string TextOf(WINDOW* w = nullptr) { return CodeEditor_GetText(w ? w : editor); }

  WINDOW* editor = nullptr;
  Recorder recorder;
};

TEST_F(CodeEditorTest, LineCommandsAreOneUndoStepEach) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<TextSelection> selections;
    int32_t key;
    const char* after;
  };
  const Case cases[] = {
      {"three carets, indent", "ab\ncd\nef\ngh", {SelAt(1, 1), SelAt(4, 4), SelAt(7, 7)}, ']', "\tab\n\tcd\n\tef\ngh"},
      {"indent by key code", "ab\ncd", {SelAt(0, 0)}, 221, "\tab\ncd"},
      {"selection to a line start", "l1\nl2xx\nl3\nl4", {SelAt(5, 11)}, ']', "l1\n\tl2xx\n\tl3\nl4"},
      {"two carets on one line", "abc\ndef", {SelAt(1, 1), SelAt(2, 2)}, ']', "\tabc\ndef"},
      {"unindent six spaces", "      x", {SelAt(7, 7)}, '[', "  x"},
      {"unindent tab then spaces", "\t  x", {SelAt(0, 0)}, 219, "  x"},
      {"unindent text", "x\n y", {SelAt(0, 3)}, '[', "x\ny"},
      {"toggle mixed", "//a\nb", {SelAt(0, 5)}, '/', "////a\n//b"},
      {"toggle all", "//a\n//b", {SelAt(0, 7)}, 191, "a\nb"},
      {"toggle caret on empty last line", "//a\n", {SelAt(0, 0), SelAt(4, 4)}, '/', "////a\n//"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CodeEditor_SetText(editor, k.text);
    Window_SetFocus(editor, 0);
    Ed()->editor->setSelections(k.selections);
    recorder.heard.clear();
    Chord(KEY_CONTROL, k.key);
    EXPECT_EQ(k.after, TextOf());
    EXPECT_EQ(1u, recorder.count(MSG_TEXT_CHANGED));
    if (std::string(k.after) != k.text) {
      Chord(KEY_CONTROL, 'Z');
      EXPECT_EQ(k.text, TextOf()) << "one undo reverts the whole command";
    }
    Window_SetFocus(nullptr, 0);
  }
}

TEST_F(CodeEditorTest, FontSizeStepsStayBetweenNineAndTwentyOne) {
  Window_SetFocus(editor, 0);
  struct Case {
    int32_t start, key, after;
  };
  const Case cases[] = {{20, '=', 21}, {21, '=', 21}, {12, '+', 14}, {10, '-', 9}, {9, '-', 9}, {11, KEY_MINUS, 9}};
  for (const Case& k : cases) {
    CodeEditor_SetFontSize(editor, k.start);
    Chord(KEY_CONTROL, k.key);
    EXPECT_EQ(k.after, CodeEditor_GetFontSize(editor)) << k.start << " " << k.key;
  }
  CodeEditor_SetFontSize(editor, 12);
  CodeEditor_SetFontSize(editor, 8);
  CodeEditor_SetFontSize(editor, 22);
  EXPECT_EQ(12, CodeEditor_GetFontSize(editor));
  EXPECT_EQ("Menlo-Regular", Ed()->editor->font().family) << "the family stays";
}

TEST_F(CodeEditorTest, EditingPeriodKeysAndReports) {
  CodeEditor_SetText(editor, "ab");
  Window_SetFocus(editor, 0);
  ASSERT_EQ(1u, recorder.count(MSG_CHANGE_BEGIN));
  Hit(KEY_RIGHT);  // a caret move reports a change too
  EXPECT_EQ(1u, recorder.count(MSG_TEXT_CHANGED));
  Hit(KEY_RETURN);
  EXPECT_EQ("a\nb", TextOf());
  Hit(KEY_LEFT);
  Hit(KEY_DELETE);
  EXPECT_EQ("ab", TextOf()) << "Delete erases what follows the caret";
  Chord(KEY_CONTROL, KEY_RETURN);
  EXPECT_EQ(MSG_CHANGE_END, recorder.heard.back().message);
  EXPECT_EQ(nullptr, Window_GetFocus());
  // Unchanged text still ends with MSG_CHANGE_END.
  Window_SetFocus(editor, 0);
  Hit(KEY_ESCAPE);
  EXPECT_EQ(MSG_CHANGE_END, recorder.heard.back().message);
  EXPECT_EQ("ab", recorder.heard.back().text);
  EXPECT_EQ(nullptr, Window_GetFocus());
  // The history stays across periods.
  Window_SetFocus(editor, 0);
  Type("x");
  Window_SetFocus(nullptr, 0);
  Window_SetFocus(editor, 0);
  Chord(KEY_CONTROL, 'Z');
  EXPECT_EQ("ab", TextOf());
  // Disabled: nothing.
  Window_Enable(editor, 0);
  Type("q");
  EXPECT_EQ("ab", TextOf());
  // A press begins a period with the caret where it landed.
  Window_Enable(editor, 1);
  Window_SetFocus(nullptr, 0);
  recorder.heard.clear();
  PointerRecord* p = ControlTest::Press(150, 12);
  Release(p);
  EXPECT_EQ(editor, Window_GetFocus());
  EXPECT_EQ(1u, recorder.count(MSG_CHANGE_BEGIN));
  Type("!");
  EXPECT_EQ("ab!", TextOf());
  // Other classes are refused.
  EXPECT_EQ(0, CodeEditor_SetText(parent_, "x"));
  EXPECT_STREQ("", CodeEditor_GetText(parent_));
}

TEST_F(CodeEditorTest, UpdateLockNestsAndRedrawsOnceAtTheOutermostEnd) {
  CodeEditor_SetText(editor, "let a = 1;");
  Window_TakeRedrawRequest();
  EXPECT_EQ(editor, CodeEditor_BeginUpdate(editor));
  CodeEditor_BeginUpdate(editor);
  CodeEditor_ClearHighlights(editor);
  CodeEditor_HighlightRange(editor, 0, 0x7F0000);
  CodeEditor_HighlightRange(editor, 4, 0x007F00);
  EXPECT_EQ(0, Window_TakeRedrawRequest());
  CodeEditor_EndUpdate(editor);
  EXPECT_EQ(0, Window_TakeRedrawRequest());
  CodeEditor_EndUpdate(editor);
  EXPECT_EQ(1, Window_TakeRedrawRequest());
  // An unbalanced end sets the lock to 0 and redraws.
  CodeEditor_EndUpdate(editor);
  EXPECT_EQ(0, Ed()->updateLock);
  EXPECT_EQ(1, Window_TakeRedrawRequest());
  // The range colours each character from its start on.
  const TextStyle s3 = Ed()->editor->styleAt(3), s4 = Ed()->editor->styleAt(9);
  EXPECT_FLOAT_EQ(1.0f, s3.red);
  EXPECT_FLOAT_EQ(0.0f, s3.green);
  EXPECT_FLOAT_EQ(1.0f, s4.green);
}

TEST_F(CodeEditorTest, OneHistoryInTwoEditors) {
  WINDOW* other = Make("CODEEDITOR", "", 0, 210, 300, 80, 4);
  CodeEditor_SetText(editor, "abc");
  CodeEditor_SetText(other, "xyz");
  CodeEditor_SetUndoStack(editor, 77);
  CodeEditor_SetUndoStack(other, 77);
  Window_SetFocus(editor, 0);
  Type("1");
  EXPECT_EQ("1abc", TextOf());
  Window_SetFocus(other, 0);
  Chord(KEY_CONTROL, 'Z');
  EXPECT_EQ("abc", TextOf()) << "undo in one reverts the edit made in the other";
  EXPECT_EQ("xyz", TextOf(other));
  // Dropping the stack gives the window the shared default history.
  CodeEditor_DropUndoStack(other, 77);
  EXPECT_NE(Ed(other)->editor->undoManager(), Ed()->editor->undoManager());
}

TEST_F(CodeEditorTest, AStepOfAClosedWindowNeverRunsInTheOneStillOpen) {
  WINDOW* other = Make("CODEEDITOR", "", 0, 210, 300, 80, 4);
  CodeEditor_SetText(editor, "abc");
  CodeEditor_SetText(other, "abc");
  CodeEditor_SetUndoStack(editor, 78);
  CodeEditor_SetUndoStack(other, 78);
  Window_SetFocus(editor, 0);
  Type("1");
  Window_SetFocus(nullptr, 0);
  sv::UndoManager* shared = Ed(other)->editor->undoManager();
  ASSERT_EQ(1u, shared->undoCount());
  Window_Destroy(editor);
  Window_SetFocus(other, 0);
  Chord(KEY_CONTROL, 'Z');
  EXPECT_EQ("abc", TextOf(other));
  EXPECT_EQ(0u, shared->undoCount() + shared->redoCount()) << "the closed window's step dropped the history";
  // The window goes on with a working history of its own steps.
  Type("2");
  Chord(KEY_CONTROL, 'Z');
  EXPECT_EQ("abc", TextOf(other));
}

TEST_F(CodeEditorTest, HistoryMovesToTheNextWindowShowingTheScriptOrIsDropped) {
  struct Case {
    const char* reopenedWith;
    const char* afterUndo;
  };
  const Case cases[] = {{"abcd", "abc"}, {"something else", "something else"}};
  uint32_t id = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reopenedWith);
    ++id;
    WINDOW* first = Make("CODEEDITOR", "", 0, 0, 300, 100, 11);
    CodeEditor_SetText(first, "abc");
    CodeEditor_SetUndoStack(first, id);
    Window_SetFocus(first, 0);
    Hit(KEY_RIGHT);
    Hit(KEY_RIGHT);
    Hit(KEY_RIGHT);
    Type("d");
    ASSERT_EQ("abcd", TextOf(first));
    Window_Destroy(first);
    WINDOW* second = Make("CODEEDITOR", "", 0, 0, 300, 100, 12);
    CodeEditor_SetText(second, k.reopenedWith);
    CodeEditor_SetUndoStack(second, id);
    Window_SetFocus(second, 0);
    Chord(KEY_CONTROL, 'Z');
    EXPECT_EQ(k.afterUndo, TextOf(second));
    Chord(KEY_CONTROL, 'Z');
    EXPECT_EQ(k.afterUndo, TextOf(second));
    // Typing goes on with a working history.
    Type("!");
    Chord(KEY_CONTROL, 'Z');
    EXPECT_EQ(k.afterUndo, TextOf(second));
    Window_Destroy(second);
  }
}

TEST_F(CodeEditorTest, CaretMovesScrollTheTextAndTheContentFollowsIt) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  CodeEditor_SetText(editor, text.c_str());
  EXPECT_GT(editor->contentHeight, editor->rect.height);
  Window_SetFocus(editor, 0);
  EXPECT_EQ(0, editor->scrollY);
  for (int i = 0; i < 40; ++i) Hit(KEY_DOWN);
  const int32_t down = editor->scrollY;
  EXPECT_GT(down, 0);
  EXPECT_LE(down, editor->contentHeight - Window_GetVisibleHeight(editor));
  // The caret's line lies inside the visible band.
  const RectF caret = Ed()->editor->updateLayout().rectsAfter.back();
  EXPECT_GE(caret.y, float(down));
  EXPECT_LE(caret.y + caret.height, float(down + Window_GetVisibleHeight(editor)));
  for (int i = 0; i < 40; ++i) Hit(KEY_UP);
  EXPECT_LE(editor->scrollY, editor->clientRect.y) << "back at the first line (its top at the client inset)";
  // A press lands on the text under it, scrolled: after scrolling down a
  // press at the top selects a later line.
  for (int i = 0; i < 40; ++i) Hit(KEY_DOWN);
  Release(ControlTest::Press(200, 12));
  Type("#");
  EXPECT_EQ(std::string::npos, TextOf().find("line 0#"));
  EXPECT_NE(std::string::npos, TextOf().find("#")) << TextOf().substr(0, 40);
  EXPECT_GT(TextOf().find("#"), size_t(40));
  // Clear empties the text and its history.
  CodeEditor_Clear(editor);
  EXPECT_EQ("", TextOf());
  EXPECT_LE(editor->contentHeight, editor->rect.height);
}

int R(uint32_t p) { return int((p >> 16) & 0xFF); }
int G(uint32_t p) { return int((p >> 8) & 0xFF); }

TEST_F(CodeEditorTest, PixelsOfHighlightedRanges) {
  const int32_t w = 300, h = 60;
  WINDOW* small = Make("CODEEDITOR", "", 0, 0, w, h, 5);
  CodeEditor_SetText(small, "MMMMMMMMMM");
  CodeEditor_HighlightRange(small, 5, 0x7F0000);  // red from the sixth character on
  std::vector<uint32_t> px = Paint(small, w, h);
  // The dark background 0x0A0A0D.
  EXPECT_NEAR(0x14, R(px[size_t(50 * w + 200)]), 3);
  int white = 0, red = 0, redLeft = 0;
  for (int y = 8; y < 26; ++y) {
    for (int x = 8; x < 150; ++x) {
      const uint32_t p = px[size_t(y * w + x)];
      const bool isRed = R(p) > 0x80 && G(p) < 0x40;
      const bool isWhite = R(p) > 0x80 && G(p) > 0x80;
      white += isWhite;
      red += isRed;
      if (isRed && x < 30) ++redLeft;
    }
  }
  EXPECT_GT(white, 10) << "the first five characters in the default white";
  EXPECT_GT(red, 10) << "the rest in red";
  EXPECT_EQ(0, redLeft);
}

// Ranges set inside an update, as a compile's tokens set them: each colours
// from its position to the end, so a character shows the last range that
// starts at or before it; the window is redrawn once, at the end.
TEST_F(CodeEditorTest, RangesInAnUpdateColourFromEachPositionWithOneRedraw) {
  const std::string text = "decl a = 2.5; // c";
  CodeEditor_SetText(editor, text.c_str());
  const uint32_t positions[] = {0, 4, 5, 6, 7, 9, 12, 14, 14, 3, 16, 40};
  const uint32_t colours[] = {0x7F0000, 0x404040, 0x007F00, 0x404040, 0x404040, 0x00007F,
                              0x404040, 0x7F7F00, 0x007F7F, 0x7F007F, 0x7F007F, 0x007F00};
  Window_TakeRedrawRequest();
  CodeEditor_BeginUpdate(editor);
  CodeEditor_ClearHighlights(editor);
  for (size_t k = 0; k < std::size(positions); k++) EXPECT_EQ(1, CodeEditor_HighlightRange(editor, positions[k], colours[k]));
  EXPECT_EQ(0, Window_TakeRedrawRequest());
  CodeEditor_EndUpdate(editor);
  EXPECT_EQ(1, Window_TakeRedrawRequest());
  const TextStyle base = Ed()->editor->spanStyle();
  for (uint32_t i = 0; i < text.size(); i++) {
    uint32_t colour = 0;
    for (size_t k = 0; k < std::size(positions); k++) {
      if (positions[k] <= i) colour = colours[k];
    }
    const TextStyle want = TextEditorWindow_StyleOf(colour, base), got = Ed()->editor->styleAt(i);
    EXPECT_EQ(want.red, got.red) << i;
    EXPECT_EQ(want.green, got.green) << i;
    EXPECT_EQ(want.blue, got.blue) << i;
  }
  // Cleared, the text keeps no colour; another window answers 0.
  CodeEditor_ClearHighlights(editor);
  EXPECT_EQ(base.red, Ed()->editor->styleAt(9).red);
  EXPECT_EQ(base.blue, Ed()->editor->styleAt(9).blue);
  EXPECT_EQ(0, CodeEditor_HighlightRange(parent_, 0, 0x7F0000));
}

TEST_F(CodeEditorTest, FocusTakesTheKeysFromAnotherWindow) {
  WINDOW* field = Make("TEXTFIELD", "", 0, 220, 100, 24, 4);
  Window_SetFocus(field, 0);
  ASSERT_EQ(field, Window_GetFocus());
  ASSERT_EQ(1, CodeEditor_Focus(editor));
  EXPECT_EQ(editor, Window_GetFocus());
  Type("k");
  EXPECT_EQ("k", TextOf()) << "typing reaches the editor";
  EXPECT_EQ(0, CodeEditor_Focus(field)) << "a text field is no code editor";
  EXPECT_EQ(editor, Window_GetFocus());
}

}  // namespace
