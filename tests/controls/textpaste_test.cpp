// Control+V into the three text windows: a table of clipboard texts by
// window, with and without a maximum length; Control+X where the clipboard
// cannot be reached. The clipboard is a stand-in (common/fake_clipboard.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "controls/codeeditor.h"
#include "controls/edit.h"
#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/textfield.h"
#include "controls/textwin_testing.h"
#include "common/fake_clipboard.h"

using namespace ctltest;
using namespace textwin;

using fakeclipboard::g_refuse;

namespace {

class TextPasteTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(400, 300);
    recorder.install();
  }
  void TearDown() override {
    g_refuse = false;
    KeyUp(KEY_CONTROL);
    Clipboard_Shutdown();
    ControlTest::TearDown();
  }
  Recorder recorder;
};

std::string HighBytes() {
  std::string s;
  for (int c = 0x80; c <= 0xFF; ++c) s += char(c);
  return s;
}

TEST_F(TextPasteTest, ClipboardTextsByWindow) {
  const std::string mega(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string clip;
    int32_t maxLength;  // field and area; 0 none
    std::string field, area, code;
  };
  const Case cases[] = {
      {"NUL inside", std::string("ab\0cd", 5), 0, "ab", "ab", "ab"},
      {"CR LF and tabs", "a\r\nb\tc", 0, "a  b c", "a\r\nb\tc", "a\r\nb\tc"},
      {"bytes 0x80 to 0xFF", HighBytes(), 0, HighBytes(), HighBytes(), HighBytes()},
      {"1 MB", mega, 0, std::string(4095, 'x'), std::string(4095, 'x'), std::string(4016, 'x')},
      {"empty", "", 0, "", "", ""},
      {"longer than the maximum", "0123456789AB", 10, "", "0123456789", "0123456789AB"},
      {"within the maximum", "a\tb", 10, "a b", "a\tb", "a\tb"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(Clipboard_SetText(k.clip.data(), int32_t(k.clip.size())));
    WINDOW* field = Make("TEXTFIELD", "", 0, 0, 200, 24, 1);
    WINDOW* area = Make("TEXTAREA", "", 0, 30, 200, 100, 2);
    WINDOW* code = Make("CODEEDITOR", "", 0, 140, 200, 100, 3);
    TextField_SetMaxLength(field, k.maxLength);
    TextArea_SetMaxLength(area, k.maxLength);
    for (WINDOW* w : {field, area, code}) {
      if (w == area) {
        // A text area takes its caret from a press.
        Release(ControlTest::Press(100, 60));
      } else {
        Window_SetFocus(w, 0);
      }
      recorder.heard.clear();
      Chord(KEY_CONTROL, 'V');
      const std::string& want = w == field ? k.field : w == area ? k.area : k.code;
      const std::string got = w == field ? TextField_GetText(w) : w == area ? TextArea_GetText(w) : CodeEditor_GetText(w);
      EXPECT_EQ(want.size(), got.size()) << "window " << Window_GetId(w);
      EXPECT_TRUE(want == got) << "window " << Window_GetId(w);
      EXPECT_EQ(want.empty() ? 0u : 1u, recorder.count(MSG_TEXT_CHANGED)) << "window " << Window_GetId(w);
    }
    Window_SetFocus(nullptr, 0);
    Window_DestroyChildren(parent_);
  }
}

TEST_F(TextPasteTest, AllOrNothingAgainstTheRemainingLength) {
  WINDOW* field = Make("TEXTFIELD", "", 0, 0, 200, 24, 1);
  TextField_SetMaxLength(field, 5);
  TextField_SetText(field, "abc");
  Window_SetFocus(field, 0);
  EXPECT_TRUE(Clipboard_SetText("defgh", 5));
  Hit(KEY_RIGHT);
  Chord(KEY_CONTROL, 'V');
  EXPECT_STREQ("abc", TextField_GetText(field));
  // With "de" selected in "abcde" there is room for two.
  TextField_SetText(field, "abcde");
  static_cast<TextEditorWindowBase*>(field)->editor->setSelections(
      {TextSelection{TextPosition{2, 1}, TextPosition{4, 1}, 0.0f}});
  EXPECT_TRUE(Clipboard_SetText("xy", 2));
  Chord(KEY_CONTROL, 'V');
  EXPECT_STREQ("abcxy", TextField_GetText(field));
  // Copy and cut put the first selection on the clipboard.
  static_cast<TextEditorWindowBase*>(field)->editor->selectAll();
  Chord(KEY_CONTROL, 'X');
  EXPECT_STREQ("", TextField_GetText(field));
  char buffer[16] = {};
  EXPECT_EQ(5, Clipboard_GetText(buffer, sizeof buffer));
  EXPECT_STREQ("abcxy", buffer);
  // A cut with nothing selected leaves the text alone.
  TextField_SetText(field, "kept");
  Hit(KEY_RIGHT);
  Chord(KEY_CONTROL, 'X');
  EXPECT_STREQ("kept", TextField_GetText(field));
}

// Control+X where the clipboard cannot be reached: the text stays in every
// kind of text window, and the clipboard keeps what it held.
TEST_F(TextPasteTest, CutKeepsTheTextWhenTheClipboardRefusesIt) {
  EXPECT_TRUE(Clipboard_SetText("before", 6));
  g_refuse = true;
  WINDOW* field = Make("TEXTFIELD", "field", 0, 0, 200, 24, 1);
  WINDOW* area = Make("TEXTAREA", "area", 0, 30, 200, 100, 2);
  WINDOW* code = Make("CODEEDITOR", "code", 0, 140, 200, 100, 3);
  WINDOW* edit = Make("EDIT", "edit", 0, 250, 200, 24, 4);
  for (WINDOW* w : {field, area, code, edit}) {
    SCOPED_TRACE(Window_GetId(w));
    if (w == area) {
      Release(ControlTest::Press(100, 60));  // a text area takes its caret from a press
    } else {
      Window_SetFocus(w, 0);
    }
    Chord(KEY_CONTROL, 'A');
    Chord(KEY_CONTROL, 'X');
    const char* text = w == field  ? TextField_GetText(w)
                       : w == area ? TextArea_GetText(w)
                       : w == code ? CodeEditor_GetText(w)
                                   : Edit_GetText(w);
    EXPECT_STREQ(w == field ? "field" : w == area ? "area" : w == code ? "code" : "edit", text);
  }
  EXPECT_EQ("before", fakeclipboard::g_text);
  // Reached again, the cut takes the text out.
  g_refuse = false;
  Window_SetFocus(edit, 0);
  Chord(KEY_CONTROL, 'A');
  Chord(KEY_CONTROL, 'X');
  EXPECT_STREQ("", Edit_GetText(edit));
  EXPECT_EQ("edit", fakeclipboard::g_text);
}

}  // namespace
