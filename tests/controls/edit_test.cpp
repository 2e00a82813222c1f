// EDIT driven through Window_DispatchInput: focus periods and their
// notifications, typing, keys, pointer presses and drags, pastes through
// the clipboard, block commands, the buffer's limits, windows destroyed by
// their parent inside a notification, and golden pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/caption.h"
#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/edit.h"
#include "controls/keyrec.h"
#include "graphics/bitmapfont.h"
#include "platform/host/clipboard.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

// Every message the recording parent receives from 256 on, user messages
// included.
struct EditHeard {
  uint32_t message;
  intptr_t a, b, c;
  std::string text;  // MSG_TEXT_CHANGED: the text at the time
};
std::vector<EditHeard> g_heard;

class EditTest : public ControlTest {
 protected:
  void SetUp() override {
    // The clipboard of the video layer's dummy driver: the functions under
    // test are the same as with a desktop, which the host layer's own
    // tests cover.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ControlTest::SetUp();
    g_heard.clear();
    SetParentBehaviour([this](WINDOW*, uint32_t m, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
      if (m >= MSG_TEXT_CHANGED) {
        EditHeard h{m, a, b, c, ""};
        if (m == MSG_TEXT_CHANGED && b) h.text = reinterpret_cast<const string*>(b)->c_str();
        g_heard.push_back(h);
      }
      if (m == MSG_KEYDOWN && a == KEY_TAB && tabTraverses_) {
        Window_FocusNext(parent_);
        return 1;
      }
      return 0;
    });
  }
  void TearDown() override {
    Clipboard_Shutdown();
    Key_SetDown(KEY_CONTROL, 0);
    Key_SetDown(KEY_SHIFT, 0);
    Key_SetDown(KEY_ALT, 0);
    ControlTest::TearDown();
  }

  WINDOW* MakeEdit(const char* text, uint32_t style = 0, int32_t x = 10, int32_t y = 10, int32_t w = 120,
                   int32_t h = 24, uint32_t id = 7) {
    WINDOW* e = Make("EDIT", text, x, y, w, h, id);
    if (e && style) Edit_SetStyle(e, style);
    return e;
  }

  static void Down(int32_t key) { Window_DispatchInput(MSG_KEYDOWN, key, 0); }
  static void Up(int32_t key) { Window_DispatchInput(MSG_KEYUP, key, 0); }
  // One key press as the native layer sends it: the key, its character
  // (Tab, Return, Back and Escape have one), the release.
  static void Key(int32_t key) {
    Down(key);
    const int32_t character = key == KEY_TAB      ? 9
                              : key == KEY_RETURN ? 13
                              : key == KEY_BACK   ? 8
                              : key == KEY_ESCAPE ? 27
                                                  : 0;
    if (character) Window_DispatchInput(MSG_CHAR, character, 0);
    Up(key);
  }
  static void Chord(std::vector<int32_t> modifiers, int32_t key) {
    for (int32_t m : modifiers) Down(m);
    Key(key);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) Up(*m);
  }
  static void Type(const std::string& text) {
    for (char c : text) Window_DispatchInput(MSG_CHAR, uint8_t(c), 0);
  }
  static void Click(int32_t x, int32_t y, uint32_t message = MSG_LBUTTONDOWN) {
    Window_DispatchInput(MSG_MOUSEMOVE, x, y);
    Window_DispatchInput(message, x, y);
    Window_DispatchInput(MSG_LBUTTONUP, x, y);
  }

  // Messages heard (of the listed kinds only, when given).
  static std::vector<uint32_t> Sequence(std::vector<uint32_t> only = {}) {
    std::vector<uint32_t> out;
    for (const EditHeard& h : g_heard) {
      if (only.empty() || std::find(only.begin(), only.end(), h.message) != only.end()) out.push_back(h.message);
    }
    return out;
  }
  static std::vector<EditHeard> HeardOf(uint32_t message) {
    std::vector<EditHeard> out;
    for (const EditHeard& h : g_heard) {
      if (h.message == message) out.push_back(h);
    }
    return out;
  }

  // Grid geometry of a multi-line EDIT: the desktop point inside the cell
  // of (column, row), left or right half.
  static void GridPoint(WINDOW* e, int32_t column, int32_t row, bool rightHalf, int32_t* x, int32_t* y) {
    const BitmapFont* font = Caption_WindowFont(e);
    const int32_t cell = BitmapFont_CharWidth(font, ' ') + 1;
    const int32_t line = BitmapFont_LineHeight(font);
    *x = Window_GetOriginX(e) + 6 + column * cell + (rightHalf ? cell - 1 : 1);
    *y = Window_GetOriginY(e) + 4 + row * line + line / 2;
  }

  bool tabTraverses_ = true;
};

const uint32_t kFocusMessages[] = {MSG_CHANGE_BEGIN, MSG_TEXT_CHANGED, MSG_CHANGE_END, MSG_CHANGE_CANCEL};

TEST_F(EditTest, TabInTypeTabOutReportsOneEditingPeriod) {
  struct Case {
    const char* name;
    uint32_t style;
    std::string typed;
    std::vector<uint32_t> expected;  // focus-period messages
    std::string finalText;
  };
  const Case cases[] = {
      {"typing, live notifications", EDIT_STYLE_NOTIFY, "xy",
       {MSG_CHANGE_BEGIN, MSG_TEXT_CHANGED, MSG_TEXT_CHANGED, MSG_TEXT_CHANGED, MSG_CHANGE_END}, "xy"},
      {"typing, quiet", 0, "xy", {MSG_CHANGE_BEGIN, MSG_TEXT_CHANGED, MSG_CHANGE_END}, "xy"},
      {"nothing typed", EDIT_STYLE_NOTIFY, "", {MSG_CHANGE_BEGIN, MSG_CHANGE_CANCEL}, "abc"},
      {"control characters are not typed", 0, "\x01\x1b", {MSG_CHANGE_BEGIN, MSG_CHANGE_CANCEL}, "abc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Parent();
    WINDOW* first = MakeEdit("abc", k.style, 10, 10, 120, 24, 3);
    WINDOW* second = MakeEdit("", 0, 10, 40, 120, 24, 4);
    g_heard.clear();
    Key(KEY_TAB);
    ASSERT_EQ(first, Window_GetFocus());
    EXPECT_EQ(0, Edit_GetAnchor(first)) << "tabbing in selects everything";
    EXPECT_EQ(3, Edit_GetCaret(first));
    Type(k.typed);
    Key(KEY_TAB);
    EXPECT_EQ(second, Window_GetFocus()) << "Tab leaves a single-line EDIT";
    std::vector<uint32_t> period;
    for (const EditHeard& h : g_heard) {
      if (h.a == 3 && std::find(std::begin(kFocusMessages), std::end(kFocusMessages), h.message) !=
                          std::end(kFocusMessages)) {
        period.push_back(h.message);
      }
    }
    EXPECT_EQ(k.expected, period);
    EXPECT_STREQ(k.finalText.c_str(), Edit_GetText(first));
    const std::vector<EditHeard> changed = HeardOf(MSG_TEXT_CHANGED);
    if (!changed.empty()) {
      EXPECT_EQ(1, changed.back().c) << "the report at the focus loss is final";
      EXPECT_EQ(k.finalText, changed.back().text);
      for (size_t i = 0; i + 1 < changed.size(); ++i) EXPECT_EQ(0, changed[i].c);
    }
    EXPECT_EQ(0, Edit_GetCaret(first)) << "losing the focus resets the caret";
    Window_Destroy(parent_);
    parent_ = nullptr;
  }
}

TEST_F(EditTest, TypingReportsCaretAndReplacesSelectionAndOverwrites) {
  WINDOW* e = MakeEdit("hello");
  Window_SetFocus(e, 0);
  Edit_SetSelection(e, 4, 1);  // "ell"
  g_heard.clear();
  Type("a");
  EXPECT_STREQ("hao", Edit_GetText(e));
  ASSERT_EQ(1u, HeardOf(MSG_TEXTPOS_CHANGED).size());
  EXPECT_EQ(2, HeardOf(MSG_TEXTPOS_CHANGED)[0].b);

  Edit_SetSelection(e, 1, 1);
  Key(KEY_INSERT);
  Type("XY");
  EXPECT_STREQ("hXY", Edit_GetText(e)) << "overwrite mode replaces the next characters";
  Type("Z");
  EXPECT_STREQ("hXYZ", Edit_GetText(e)) << "at the end it appends";
  Key(KEY_INSERT);
  Edit_SetSelection(e, 0, 0);
  Type("_");
  EXPECT_STREQ("_hXYZ", Edit_GetText(e)) << "insert mode again";
}

TEST_F(EditTest, KeysMoveDeleteAndAskForUndo) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t style;
    int32_t caret, anchor;
    std::vector<int32_t> modifiers;
    int32_t key;
    const char* after;
    int32_t caretAfter, anchorAfter;
  };
  const int32_t C = KEY_CONTROL, S = KEY_SHIFT, A = KEY_ALT;
  const uint32_t M = EDIT_STYLE_MULTILINE;
  const Case cases[] = {
      {"back", "abc", 0, 2, 2, {}, KEY_BACK, "ac", 1, 1},
      {"back at the start", "abc", 0, 0, 0, {}, KEY_BACK, "abc", 0, 0},
      {"back deletes the selection", "abcd", 0, 1, 3, {}, KEY_BACK, "ad", 1, 1},
      {"control back deletes the word", "foo bar", 0, 7, 7, {C}, KEY_BACK, "foo ", 4, 4},
      {"delete", "abc", 0, 1, 1, {}, KEY_DELETE, "ac", 1, 1},
      {"delete at the end", "abc", 0, 3, 3, {}, KEY_DELETE, "abc", 3, 3},
      {"control delete deletes the word", "foo bar", 0, 0, 0, {C}, KEY_DELETE, "bar", 0, 0},
      {"read-only back", "abc", EDIT_STYLE_READONLY, 2, 2, {}, KEY_BACK, "abc", 2, 2},
      {"home", "abc", 0, 2, 2, {}, KEY_HOME, "abc", 0, 0},
      {"shift end", "abc", 0, 1, 1, {S}, KEY_END, "abc", 3, 1},
      {"left", "abc", 0, 2, 2, {}, KEY_LEFT, "abc", 1, 1},
      {"left at 0", "abc", 0, 0, 0, {}, KEY_LEFT, "abc", 0, 0},
      {"alt left", "foo bar", 0, 6, 6, {A}, KEY_LEFT, "foo bar", 4, 4},
      {"control left", "ab\ncd", M, 4, 4, {C}, KEY_LEFT, "ab\ncd", 3, 3},
      {"alt right", "foo bar", 0, 1, 1, {A}, KEY_RIGHT, "foo bar", 4, 4},
      {"control right", "ab\ncd", M, 0, 0, {C}, KEY_RIGHT, "ab\ncd", 2, 2},
      {"up, single-line", "abc", 0, 2, 2, {}, KEY_UP, "abc", 0, 0},
      {"down, single-line", "abc", 0, 1, 1, {}, KEY_DOWN, "abc", 3, 3},
      {"up keeps the column", "abcd\nef\nghij", M, 11, 11, {}, KEY_UP, "abcd\nef\nghij", 7, 7},
      {"down keeps the column", "abcd\nef\nghij", M, 1, 1, {}, KEY_DOWN, "abcd\nef\nghij", 6, 6},
      {"up from the first line", "abcd\nef", M, 2, 2, {}, KEY_UP, "abcd\nef", 0, 0},
      {"down from the last line", "abcd\nef", M, 6, 6, {}, KEY_DOWN, "abcd\nef", 7, 7},
      {"control A", "abc", 0, 1, 1, {C}, 'A', "abc", 3, 0},
      {"control X", "abcd", 0, 1, 3, {C}, 'X', "ad", 1, 1},
      {"control X read-only", "abcd", EDIT_STYLE_READONLY, 1, 3, {C}, 'X', "abcd", 1, 3},
      {"return, multi-line", "ab", M, 1, 1, {}, KEY_RETURN, "a\nb", 2, 2},
      {"control return, multi-line", "ab", M, 1, 1, {C}, KEY_RETURN, "ab", 1, 1},
      {"tab, multi-line: one tab", "ab", M, 1, 1, {}, KEY_TAB, "a\tb", 2, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* e = MakeEdit(k.text, k.style, 10, 10, 120, 60);
    Window_SetFocus(e, 0);
    Edit_SetSelection(e, k.caret, k.anchor);
    Chord(k.modifiers, k.key);
    EXPECT_STREQ(k.after, Edit_GetText(e));
    EXPECT_EQ(k.caretAfter, Edit_GetCaret(e));
    EXPECT_EQ(k.anchorAfter, Edit_GetAnchor(e));
    Window_Destroy(e);
  }

  WINDOW* e = MakeEdit("abc");
  Window_SetFocus(e, 0);
  g_heard.clear();
  Chord({KEY_CONTROL}, 'Z');
  Chord({KEY_CONTROL, KEY_SHIFT}, 'Z');
  Chord({KEY_CONTROL}, 'Y');
  EXPECT_EQ((std::vector<uint32_t>{EDIT_MSG_UNDO, EDIT_MSG_REDO, EDIT_MSG_REDO}),
            Sequence({EDIT_MSG_UNDO, EDIT_MSG_REDO}));
}

TEST_F(EditTest, EscapeAndReturnGiveTheFocusAway) {
  WINDOW* e = MakeEdit("abc", EDIT_STYLE_NOTIFY);
  Window_SetFocus(e, 0);
  Type("d");
  g_heard.clear();
  Key(KEY_ESCAPE);
  EXPECT_EQ(nullptr, Window_GetFocus()) << "Escape leaves no window focused";
  const std::vector<uint32_t> focusMessages(std::begin(kFocusMessages), std::end(kFocusMessages));
  EXPECT_EQ((std::vector<uint32_t>{MSG_TEXT_CHANGED, MSG_CHANGE_END}), Sequence(focusMessages));

  // Escape during a drag releases the capture.
  const int32_t x = Window_GetOriginX(e) + 20, y = Window_GetOriginY(e) + 12;
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  ASSERT_EQ(e, Window_GetFocus());
  ASSERT_TRUE(Pointer_IsCaptured(Pointer_GetMouse()));
  Key(KEY_ESCAPE);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  Window_DispatchInput(MSG_LBUTTONUP, x, y);

  // Return in a single-line EDIT gives the focus to the parent.
  tabTraverses_ = false;
  Window_SetFocus(e, 0);
  g_heard.clear();
  Chord({KEY_CONTROL}, KEY_RETURN);
  EXPECT_EQ(parent_, Window_GetFocus());
  EXPECT_EQ((std::vector<uint32_t>{MSG_CHANGE_CANCEL}), Sequence({MSG_CHANGE_END, MSG_CHANGE_CANCEL}));
}

TEST_F(EditTest, ClickPlacesTheCaretAndDragsSelect) {
  WINDOW* e = MakeEdit("abcdef\nghijkl\nmnop", EDIT_STYLE_MULTILINE | EDIT_STYLE_NOTIFY, 10, 10, 160, 80);
  int32_t x, y;
  GridPoint(e, 2, 1, false, &x, &y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  EXPECT_EQ(e, Window_GetFocus());
  EXPECT_EQ(9, Edit_GetCaret(e)) << "left half of the cell: before the character";
  EXPECT_EQ(9, Edit_GetAnchor(e)) << "a click selects nothing, the focus keeps it";
  EXPECT_EQ((std::vector<uint32_t>{MSG_TEXTPOS_CHANGED, EDIT_MSG_CHANGE, MSG_CHANGE_BEGIN}),
            Sequence({MSG_TEXTPOS_CHANGED, EDIT_MSG_CHANGE, MSG_CHANGE_BEGIN}));
  EXPECT_EQ(EDIT_CHANGE_MOVE, HeardOf(EDIT_MSG_CHANGE)[0].b);

  GridPoint(e, 3, 2, true, &x, &y);
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  EXPECT_EQ(18, Edit_GetCaret(e)) << "right half: after the character";
  EXPECT_EQ(9, Edit_GetAnchor(e));
  GridPoint(e, 30, 0, false, &x, &y);
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  EXPECT_EQ(6, Edit_GetCaret(e)) << "right of a line: its newline";
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  GridPoint(e, 1, 0, false, &x, &y);
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  EXPECT_EQ(6, Edit_GetCaret(e)) << "moves without the button do not select";

  Window_DispatchInput(MSG_LBUTTONDOWN, Window_GetOriginX(e) + 100, Window_GetOriginY(e) + 78);
  Window_DispatchInput(MSG_LBUTTONUP, Window_GetOriginX(e) + 100, Window_GetOriginY(e) + 78);
  EXPECT_EQ(18, Edit_GetCaret(e)) << "below the last line: the end";

  GridPoint(e, 2, 1, false, &x, &y);
  Click(x, y, MSG_LBUTTONTRPLCLK);
  EXPECT_EQ(7, Edit_GetAnchor(e));
  EXPECT_EQ(14, Edit_GetCaret(e)) << "a triple click takes the line and its newline";
}

TEST_F(EditTest, DoubleClickSelectsAWord) {
  struct Case {
    const char* text;
    int32_t column;
    int32_t anchor, caret;
  };
  const Case cases[] = {
      {"foo, bar baz", 6, 5, 8},    // bar
      {"foo, bar baz", 1, 0, 4},    // foo, with the comma
      {"a_1 + b", 5, 4, 5},         // "+" runs up to the word after the space
      {"caf\xE9 ok", 1, 0, 3},      // bytes from 0x80 are not word characters
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    WINDOW* e = MakeEdit(k.text, EDIT_STYLE_MULTILINE, 10, 10, 200, 40);
    int32_t x, y;
    GridPoint(e, k.column, 0, false, &x, &y);
    Click(x, y, MSG_LBUTTONDBLCLK);
    EXPECT_EQ(k.anchor, Edit_GetAnchor(e));
    EXPECT_EQ(k.caret, Edit_GetCaret(e));
    Window_Destroy(e);
  }
}

TEST_F(EditTest, WordBoundariesReadBytesUnsigned) {
  WINDOW* e = MakeEdit("ab\xE9\xFF cd \x80x");
  EXPECT_EQ(2, Edit_WordEnd(e, 0));
  EXPECT_EQ(2, Edit_WordStart(e, 4)) << "0xE9 0xFF form a run of other characters";
  EXPECT_EQ(5, Edit_WordEnd(e, 2));
  EXPECT_EQ(8, Edit_WordEnd(e, 5));
  EXPECT_EQ(8, Edit_WordStart(e, 9));
  EXPECT_EQ(9, Edit_WordStart(e, 10));
  EXPECT_EQ(0, Edit_WordStart(e, 0));
  EXPECT_EQ(10, Edit_WordEnd(e, 99)) << "positions are clamped";
}

TEST_F(EditTest, DisabledEditTakesNoInput) {
  WINDOW* e = MakeEdit("abc", EDIT_STYLE_NOTIFY);
  Window_Enable(e, 0);
  g_heard.clear();
  Click(Window_GetOriginX(e) + 20, Window_GetOriginY(e) + 12);
  EXPECT_NE(e, Window_GetFocus());
  Key(KEY_TAB);
  EXPECT_NE(e, Window_GetFocus()) << "Tab passes over a disabled EDIT";
  Type("x");
  EXPECT_STREQ("abc", Edit_GetText(e));
  EXPECT_TRUE(Sequence({MSG_CHANGE_BEGIN, MSG_TEXTPOS_CHANGED, MSG_TEXT_CHANGED}).empty());
}

TEST_F(EditTest, BlockCommands) {
  struct Case {
    const char* name;
    const char* text;
    int32_t caret, anchor;
    int32_t key;
    const char* after;
    int32_t caretAfter, anchorAfter;
  };
  const Case cases[] = {
      {"indent three lines", "a\nb\nc", 5, 0, ']', "\ta\n\tb\n\tc", 8, 0},
      {"indent keeps a reversed selection", "a\nb\nc", 0, 5, ']', "\ta\n\tb\n\tc", 0, 8},
      {"indent the caret's line", "ab\ncd", 4, 4, ']', "ab\n\tcd", 5, 5},
      {"indent an empty caret line", "ab\n\ncd", 3, 3, ']', "ab\n\t\ncd", 4, 4},
      {"a selection ending after a newline", "a\nb\nc", 2, 0, ']', "\ta\nb\nc", 2, 0},
      {"an empty line after an affected one is passed over", "a\n\nb", 4, 0, ']', "\ta\n\n\tb", 6, 0},
      {"unindent", "\ta\n\tb\nc", 0, 7, '[', "a\nb\nc", 0, 5},
      {"unindent the caret's line", "x\n\tab", 4, 4, '[', "x\nab", 3, 3},
      {"unindent at the line start", "x\n\tab", 2, 2, '[', "x\nab", 2, 2},
      {"unindent without a tab", "ab", 1, 1, '[', "ab", 1, 1},
      {"comment two lines", "//a\nb", 5, 0, '/', "////a\n//b", 9, 0},
      {"uncomment two lines", "////a\n//b", 9, 0, '/', "//a\nb", 5, 0},
      {"comment from the middle of a line", "abc", 1, 1, '/', "//abc", 5, 5},
      {"comment from the line start", "abc", 0, 0, '/', "//abc", 0, 0},
      {"uncomment from the middle of a line", "x\n//abc", 5, 5, '/', "x\nabc", 5, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* e = MakeEdit(k.text, EDIT_STYLE_MULTILINE | EDIT_STYLE_NOTIFY, 10, 10, 200, 80);
    Window_SetFocus(e, 0);
    Edit_SetSelection(e, k.caret, k.anchor);
    g_heard.clear();
    Chord({KEY_CONTROL}, k.key);
    EXPECT_STREQ(k.after, Edit_GetText(e));
    EXPECT_EQ(k.caretAfter, Edit_GetCaret(e));
    EXPECT_EQ(k.anchorAfter, Edit_GetAnchor(e));
    if (std::string(k.after) != k.text) {
      EXPECT_EQ((std::vector<uint32_t>{MSG_TEXT_CHANGED, MSG_TEXTPOS_CHANGED, EDIT_MSG_CHANGE}),
                Sequence({MSG_TEXT_CHANGED, MSG_TEXTPOS_CHANGED, EDIT_MSG_CHANGE}));
      EXPECT_EQ(EDIT_CHANGE_TYPED, HeardOf(EDIT_MSG_CHANGE)[0].b);
    } else {
      EXPECT_TRUE(Sequence({MSG_TEXT_CHANGED}).empty());
    }
    Window_Destroy(e);
  }
}

TEST_F(EditTest, BlockCommandsThatWouldNotFitChangeNothing) {
  // Three lines filling the buffer but for one byte: three tabs do not fit.
  std::string full(EDIT_MAX_TEXT - 1, 'x');
  full[1000] = full[2000] = '\n';
  struct Case {
    const char* name;
    std::string text;
    int32_t maxLength;
    int32_t key;
    std::string after;
  };
  const Case cases[] = {
      {"buffer: indent", full, EDIT_CAPACITY, ']', full},
      {"buffer: comment", full, EDIT_CAPACITY, '/', full},
      {"maximum length: comment", "abc\ndef", 10, '/', "abc\ndef"},
      {"maximum length: indent fits", "abc\ndef", 9, ']', "\tabc\n\tdef"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* e = MakeEdit("", EDIT_STYLE_MULTILINE, 10, 10, 200, 80);
    EditState state;
    state.text.set(k.text.c_str());
    Edit_SetState(e, state);
    Edit_SetMaxLength(e, k.maxLength);
    Window_SetFocus(e, 0);  // selects everything
    Chord({KEY_CONTROL}, k.key);
    EXPECT_EQ(k.after, std::string(Edit_GetText(e)));
    Window_Destroy(e);
  }
}

TEST_F(EditTest, TheBufferStopsInsertionsWhateverTheMaximumLength) {
  for (int32_t maxLength : {EDIT_CAPACITY, 5000, 0}) {
    SCOPED_TRACE(maxLength);
    WINDOW* e = MakeEdit("");
    Edit_SetMaxLength(e, maxLength);
    EXPECT_EQ(maxLength == 0 ? 1 : EDIT_CAPACITY, Edit_GetMaxLength(e));
    EditState state;
    state.text.set(std::string(EDIT_MAX_TEXT - 1, 'a').c_str());
    state.caret = state.anchor = EDIT_MAX_TEXT - 1;
    Edit_SetState(e, state);
    Window_SetFocus(e, 1);
    Type("xyz");
    const std::string text = Edit_GetText(e);
    const size_t expected = maxLength == 0 ? size_t(EDIT_MAX_TEXT - 1) : size_t(EDIT_MAX_TEXT);
    EXPECT_EQ(expected, text.size());
    EXPECT_LE(Edit_GetCaret(e), int32_t(text.size()));
    EXPECT_EQ(Edit_GetCaret(e), Edit_GetAnchor(e));
    Window_Destroy(e);
  }
}

TEST_F(EditTest, SetStateClampsAndGetStateSnapshots) {
  WINDOW* e = MakeEdit("x");
  EditState state;
  state.text.set("hello");
  state.caret = 9999;
  state.anchor = -5;
  ASSERT_EQ(1, Edit_SetState(e, state));
  EXPECT_EQ(5, Edit_GetCaret(e));
  EXPECT_EQ(0, Edit_GetAnchor(e));
  EditState back = Edit_GetState(e);
  EXPECT_STREQ("hello", back.text.c_str());
  EXPECT_EQ(5, back.caret);
  // The snapshot marks the text changed: losing the focus reports it.
  Window_SetFocus(e, 1);
  Edit_SetState(e, state);
  g_heard.clear();
  Window_SetFocus(nullptr, 0);
  EXPECT_EQ((std::vector<uint32_t>{MSG_TEXT_CHANGED, MSG_CHANGE_END}), Sequence({MSG_TEXT_CHANGED, MSG_CHANGE_END}));

  Edit_SetInt(e, -42);
  EXPECT_STREQ("-42", Edit_GetText(e));
  EXPECT_EQ(0, Edit_GetCaret(e));
}

TEST_F(EditTest, FunctionsAcceptOnlyEditWindows) {
  ASSERT_EQ(1, KeyRec_RegisterClass());
  WINDOW* keyrec = Make("KEYREC", "", 0, 0, 60, 20);
  WINDOW* button = Make("BUTTON", "b", 0, 30, 60, 20);
  ASSERT_NE(nullptr, keyrec);
  KeyRec_SetKey(keyrec, 65);
  const uint32_t keyrecStyle = static_cast<CONTROLWINDOW*>(keyrec)->style;
  for (WINDOW* w : {keyrec, button, static_cast<WINDOW*>(nullptr)}) {
    EXPECT_EQ(0, Edit_SetStyle(w, 0xFFFFFF));
    EXPECT_EQ(0, Edit_SetMaxLength(w, 3));
    EXPECT_EQ(0, Edit_SetSelection(w, 1, 2));
    EXPECT_EQ(0, Edit_SetInt(w, 5));
    EXPECT_EQ(0, Edit_SetState(w, EditState()));
    EXPECT_EQ(0, Edit_InsertText(w, "abc", 3, 1));
    EXPECT_EQ(0, Edit_IndentLines(w));
    EXPECT_EQ(0, Edit_GetMaxLength(w));
    EXPECT_STREQ("", Edit_GetText(w));
  }
  EXPECT_EQ(65, KeyRec_GetKey(keyrec)) << "the KEYREC was not written as an EDIT";
  EXPECT_EQ(keyrecStyle, static_cast<CONTROLWINDOW*>(keyrec)->style);
  EXPECT_STREQ("", keyrec->text.c_str());

  WINDOW* e = Make("EDIT", "edit", 0, 60, 60, 20);
  const EditState before = Edit_GetState(e);
  EXPECT_EQ(0, KeyRec_SetKey(e, 1000));
  EXPECT_EQ(0, KeyRec_SetModifiers(e, 0xFFFFFFFF));
  EXPECT_EQ(0, KeyRec_SetStyle(e, 0xFFFFFFFF));
  EXPECT_EQ(0, KeyRec_GetKey(e));
  EXPECT_EQ(0u, KeyRec_GetModifiers(e));
  EXPECT_STREQ(before.text.c_str(), Edit_GetText(e));
  EXPECT_EQ(EDIT_CAPACITY, Edit_GetMaxLength(e));
  EXPECT_EQ(0u, static_cast<CONTROLWINDOW*>(e)->style & 0xFFFFFFu);
}

// A parent that destroys the EDIT when it hears one message: the EDIT must
// not touch itself afterwards (AddressSanitizer checks the record).
TEST_F(EditTest, ParentMayDestroyTheEditInsideAnyNotification) {
  const uint32_t messages[] = {MSG_CHANGE_BEGIN, MSG_TEXT_CHANGED, MSG_TEXTPOS_CHANGED, EDIT_MSG_CHANGE,
                               MSG_CHANGE_END, MSG_CHANGE_CANCEL, EDIT_MSG_UNDO};
  for (uint32_t message : messages) {
    SCOPED_TRACE(message);
    WINDOW* e = MakeEdit("ab\ncd", EDIT_STYLE_MULTILINE | EDIT_STYLE_NOTIFY, 10, 10, 120, 60);
    WINDOW* target = e;
    SetParentBehaviour([&target, message](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
      if (m == message && Window_IsValid(target)) Window_Destroy(target);
      return 0;
    });
    int32_t x, y;
    GridPoint(e, 1, 0, false, &x, &y);
    Click(x, y);
    if (Window_IsValid(e)) Type("x\n");
    if (Window_IsValid(e)) Chord({KEY_CONTROL}, ']');
    if (Window_IsValid(e)) Chord({KEY_CONTROL}, 'Z');
    if (Window_IsValid(e)) Key(KEY_ESCAPE);
    if (Window_IsValid(e)) {
      Window_SetFocus(e, 0);
      Window_SetFocus(nullptr, 0);
    }
    EXPECT_FALSE(Window_IsValid(e)) << "the parent heard the message";
    SetParentBehaviour(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Pastes through the clipboard.

class EditPasteTest : public EditTest {};

TEST_F(EditPasteTest, PasteTable) {
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high.push_back(char(c));
  const std::string big(1 << 20, 'q');
  struct Case {
    const char* name;
    std::string clip;      // bytes handed to Clipboard_SetText
    bool multiline;
    int32_t maxLength;     // 0: the default
    std::string expected;  // text after pasting into "<>" between the brackets
  };
  const std::vector<Case> cases = {
      {"NUL inside", std::string("ab\0cd", 5), false, 0, "<ab>"},
      {"CR LF single-line stops at the break", "one\r\ntwo", false, 0, "<one>"},
      {"LF single-line stops at the break", "host\nport", false, 0, "<host>"},
      {"CR LF multi-line becomes LF", "one\r\ntwo\rthree", true, 0, "<one\ntwo\nthree>"},
      {"tabs stay", "a\tb", false, 0, "<a\tb>"},
      {"tabs stay, multi-line", "a\tb", true, 0, "<a\tb>"},
      {"empty: nothing changes", "", false, 0, "<>"},
      {"maximum length", "12345", false, 5, "<123>"},
      {"maximum length, multi-line", "1\r\n2345", true, 4, "<1\n>"},
      {"1 MB", big, false, 0, "<" + std::string(EDIT_MAX_TEXT - 2, 'q') + ">"},
      {"1 MB, small maximum", big, true, 6, "<qqqq>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(Clipboard_SetText(k.clip.data(), int32_t(k.clip.size())));
    WINDOW* e = MakeEdit("<>", k.multiline ? EDIT_STYLE_MULTILINE | EDIT_STYLE_NOTIFY : 0, 10, 10, 200, 60);
    if (k.maxLength) Edit_SetMaxLength(e, k.maxLength);
    Window_SetFocus(e, 0);
    Edit_SetSelection(e, 1, 1);
    g_heard.clear();
    Chord({KEY_CONTROL}, 'V');
    EXPECT_EQ(k.expected, std::string(Edit_GetText(e)));
    EXPECT_EQ(Edit_GetCaret(e), int32_t(k.expected.size()) - 1);
    if (k.multiline && k.expected != "<>") {
      ASSERT_FALSE(HeardOf(EDIT_MSG_CHANGE).empty());
      EXPECT_EQ(EDIT_CHANGE_PASTE, HeardOf(EDIT_MSG_CHANGE)[0].b);
    }
    Window_Destroy(e);
  }

  // Bytes 0x80 to 0xFF arrive as the clipboard gives them back (CP1252
  // through the desktop's UTF-8), in order and unharmed.
  EXPECT_TRUE(Clipboard_SetText(high.data(), int32_t(high.size())));
  char expected[256];
  const int32_t n = Clipboard_GetText(expected, sizeof expected);
  EXPECT_GT(n, 100);
  WINDOW* e = MakeEdit("");
  Window_SetFocus(e, 0);
  Chord({KEY_CONTROL}, 'V');
  EXPECT_EQ(std::string(expected, size_t(n)), std::string(Edit_GetText(e)));
}

TEST_F(EditPasteTest, CopyCutAndReadOnly) {
  WINDOW* e = MakeEdit("hello world", EDIT_STYLE_READONLY);
  Window_SetFocus(e, 0);
  Edit_SetSelection(e, 5, 0);
  Chord({KEY_CONTROL}, 'C');
  char clip[64];
  EXPECT_EQ(5, Clipboard_GetText(clip, sizeof clip));
  EXPECT_STREQ("hello", clip);
  Edit_SetSelection(e, 11, 6);
  Chord({KEY_CONTROL}, 'X');
  Clipboard_GetText(clip, sizeof clip);
  EXPECT_STREQ("world", clip) << "a read-only EDIT copies on Control+X";
  Chord({KEY_CONTROL}, 'V');
  Type("zz");
  EXPECT_STREQ("hello world", Edit_GetText(e)) << "and never changes";

  Edit_SetStyle(e, 0);
  Edit_SetSelection(e, 0, 0);
  Chord({KEY_CONTROL}, 'X');
  Clipboard_GetText(clip, sizeof clip);
  EXPECT_STREQ("world", clip) << "an empty selection leaves the clipboard";
  Edit_SetSelection(e, 11, 5);
  Chord({KEY_CONTROL}, 'X');
  EXPECT_STREQ("hello", Edit_GetText(e));
  Clipboard_GetText(clip, sizeof clip);
  EXPECT_STREQ(" world", clip);
}

// ---------------------------------------------------------------------------
// Pixels.

TEST_F(EditTest, GoldenSingleLineWithSelectionAndCaret) {
  WINDOW* e = MakeEdit("Hello world", 0, 0, 0, 120, 24);
  Window_SetFocus(e, 1);
  Edit_SetSelection(e, 11, 6);  // "world", caret at the end
  std::vector<uint32_t> pixels = Paint(e, 120, 24, 0xFF303030u);
  Golden_Expect("edit_single_line", pixels, 120, 24);
  // The caret inverts a 2-pixel column right of the selection.
  const EDITWINDOW* record = Edit_From(e);
  ASSERT_NE(nullptr, record);
  const int32_t caretX = record->box[0] + record->box[2];
  const uint32_t caret = pixels[size_t(12) * 120 + size_t(caretX)];
  EXPECT_LT(caret & 0xFF, 0x40u) << std::hex << caret << ": inverted light background";
  // The selection is filled with the bluish selection colour.
  int32_t selected = 0;
  for (uint32_t p : pixels) selected += (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
  EXPECT_GT(selected, 50);
}

TEST_F(EditTest, GoldenScrolledMultiLine) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\tx\n";
  WINDOW* e = MakeEdit("", EDIT_STYLE_MULTILINE, 0, 0, 90, 60);
  EditState state;
  state.text.set(text.c_str());
  state.caret = state.anchor = int32_t(text.size());
  Edit_SetState(e, state);
  Window_SetFocus(e, 1);
  Edit_SetSelection(e, int32_t(text.size()), int32_t(text.size()) - 12);
  Edit_ScrollToCaret(e);
  int32_t sx, sy;
  Window_GetScrollPos(e, &sx, &sy);
  EXPECT_GT(sy, 0) << "scrolled to the caret on the last line";
  std::vector<uint32_t> pixels = Paint(e, 90, 60, 0xFF303030u);
  Golden_Expect("edit_multi_line_scrolled", pixels, 90, 60);
  EXPECT_TRUE(Window_GetFlags(e) & WF_VSCROLL) << "the content is taller than the window";
}

}  // namespace

namespace {

TEST_F(EditTest, LongSingleLineScrollsToKeepTheCaretInside) {
  WINDOW* e = MakeEdit("", 0, 0, 0, 80, 24);
  EditState state;
  state.text.set("the quick brown fox jumps over the lazy dog");
  Edit_SetState(e, state);
  Window_SetFocus(e, 0);  // caret at the end
  Paint(e, 80, 24);
  const EDITWINDOW* record = Edit_From(e);
  ASSERT_NE(nullptr, record);
  EXPECT_GT(record->box[2], 80) << "the text is wider than the window";
  EXPECT_EQ(80 - 4, record->box[0] + record->box[2]) << "the caret at the end sits at w - 4";
  Key(KEY_HOME);
  Paint(e, 80, 24);
  EXPECT_EQ(6, record->box[0]) << "the caret at the start sits at 6";
  // A click now hits the characters where they are drawn.
  const int32_t x = Window_GetOriginX(e) + 6 + BitmapFont_CharWidth(Caption_WindowFont(e), 't') + 1;
  Click(x, Window_GetOriginY(e) + 12);
  EXPECT_EQ(1, Edit_GetCaret(e));
}

}  // namespace

namespace {

TEST_F(EditTest, MultiLineTypingReportsKindsAndScrollsToTheCaret) {
  WINDOW* e = MakeEdit("", EDIT_STYLE_MULTILINE | EDIT_STYLE_NOTIFY, 0, 0, 90, 40);
  Window_SetFocus(e, 0);
  g_heard.clear();
  Type("a");
  Key(KEY_RETURN);
  Key(KEY_BACK);
  Key(KEY_LEFT);
  std::vector<intptr_t> kinds;
  for (const EditHeard& h : HeardOf(EDIT_MSG_CHANGE)) kinds.push_back(h.b);
  EXPECT_EQ((std::vector<intptr_t>{EDIT_CHANGE_TYPED, EDIT_CHANGE_NEWLINE, EDIT_CHANGE_DELETE, EDIT_CHANGE_MOVE}),
            kinds);
  for (const EditHeard& h : HeardOf(EDIT_MSG_CHANGE)) EXPECT_EQ(7, h.a);

  Key(KEY_END);
  for (int i = 0; i < 12; ++i) {
    Type("line");
    Key(KEY_RETURN);
  }
  int32_t sx, sy;
  Window_GetScrollPos(e, &sx, &sy);
  const int32_t line = BitmapFont_LineHeight(Caption_WindowFont(e));
  const int32_t caretTop = 4 + 12 * line - sy;
  EXPECT_GT(sy, 0);
  EXPECT_GE(caretTop, 0) << "the caret's line is inside the window";
  EXPECT_LE(caretTop + line, 40);
  // The scroll offsets move the hit test with the text.
  const int32_t x = Window_GetOriginX(e) + 7, y = Window_GetOriginY(e) + caretTop + line / 2;
  Click(x, y);
  EXPECT_EQ(Edit_GetCaret(e), int32_t(std::string(Edit_GetText(e)).size()));
  Click(x, y - line);
  EXPECT_EQ(int32_t(std::string(Edit_GetText(e)).size()) - 5, Edit_GetCaret(e));
}

}  // namespace

namespace {

TEST_F(EditTest, DisabledEditDrawsDarkerFrameAndNoSelection) {
  WINDOW* e = MakeEdit("text", 0, 0, 0, 60, 20);
  const std::vector<uint32_t> enabled = Paint(e, 60, 20);
  Window_Enable(e, 0);
  const std::vector<uint32_t> disabled = Paint(e, 60, 20);
  const uint32_t a = enabled[size_t(3) * 60 + 50], b = disabled[size_t(3) * 60 + 50];
  EXPECT_GT(a & 0xFF, b & 0xFF) << std::hex << a << " " << b << ": the frame of a disabled EDIT is darker";

  // The focus EDIT draws its selection, every other EDIT does not.
  Window_Enable(e, 1);
  Edit_SetSelection(e, 4, 0);
  auto bluish = [](const std::vector<uint32_t>& pixels) {
    int32_t n = 0;
    for (uint32_t p : pixels) n += (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
    return n;
  };
  EXPECT_EQ(0, bluish(Paint(e, 60, 20)));
  Window_SetFocus(e, 1);
  EXPECT_GT(bluish(Paint(e, 60, 20)), 20);
}

TEST_F(EditTest, LineBoundariesAndTheSelectionAndFrameColours) {
  WINDOW* e = MakeEdit("ab\ncd\n\nef", EDIT_STYLE_MULTILINE, 0, 0, 60, 60);
  struct Case {
    int32_t position, start, end;
  };
  const Case cases[] = {{0, 0, 2}, {2, 0, 2}, {4, 3, 5}, {6, 6, 6}, {8, 7, 9}, {99, 7, 9}, {-5, 0, 2}};
  for (const Case& k : cases) {
    EXPECT_EQ(k.start, Edit_LineStart(e, k.position)) << k.position;
    EXPECT_EQ(k.end, Edit_LineEnd(e, k.position)) << k.position;
  }
  EXPECT_EQ(0, Edit_LineEnd(parent_, 1)) << "not an EDIT";

  // A reddish selection instead of the bluish one; 0 brings that back.
  WINDOW* one = MakeEdit("text", 0, 0, 70, 60, 20);
  Window_SetFocus(one, 1);
  Edit_SetSelection(one, 4, 0);
  auto count = [](const std::vector<uint32_t>& pixels, int shift) {
    int32_t n = 0;
    for (uint32_t p : pixels) n += ((p >> shift) & 0xFF) > (((p >> (16 - shift)) & 0xFF) + 40) ? 1 : 0;
    return n;
  };
  const std::vector<uint32_t> standard = Paint(one, 60, 20);
  ASSERT_EQ(1, Edit_SetSelectionColour(one, 0x7F0000));
  EXPECT_GT(count(Paint(one, 60, 20), 16), 20) << "red over blue";
  ASSERT_EQ(1, Edit_SetSelectionColour(one, 0));
  EXPECT_EQ(standard, Paint(one, 60, 20)) << "the default again";

  // The frame takes its tint; 0 is the grey default.
  Window_SetFocus(one, 0);
  const uint32_t frame = Paint(one, 60, 20)[size_t(3) * 60 + 50];
  ASSERT_EQ(1, Edit_SetFrameTint(one, 0x7F0000));
  const uint32_t tinted = Paint(one, 60, 20)[size_t(3) * 60 + 50];
  EXPECT_GT((tinted >> 16) & 0xFF, (tinted & 0xFF) + 40) << std::hex << tinted;
  ASSERT_EQ(1, Edit_SetFrameTint(one, 0));
  EXPECT_EQ(frame, Paint(one, 60, 20)[size_t(3) * 60 + 50]);
  EXPECT_EQ(0, Edit_SetFrameTint(parent_, 0x7F0000)) << "not an EDIT";
  EXPECT_EQ(0, Edit_SetSelectionColour(nullptr, 0x7F0000));
}

}  // namespace
