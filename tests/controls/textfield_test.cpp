// Text fields and text areas driven through the window system's input
// routing: editing periods with their reasons, keys, presses and drags,
// maximum lengths, focus traversal, parents that rebuild their panel in
// answer to a notification, and their pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "controls/controls_helper.h"
#include "controls/textfield.h"
#include "graphics/label.h"
#include "controls/textwin_testing.h"

using namespace ctltest;
using namespace textwin;

namespace {

class TextFieldTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(300, 200);
    first = Make("TEXTFIELD", "", 10, 10, 200, 24, 1);
    second = Make("TEXTFIELD", "", 10, 40, 200, 24, 2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    recorder.install();
  }
  void TearDown() override {
    KeyUp(KEY_CONTROL);
    KeyUp(KEY_SHIFT);
    ControlTest::TearDown();
  }
  std::string TextOf(WINDOW* w) { return TextField_GetText(w); }

  WINDOW* first = nullptr;
  WINDOW* second = nullptr;
  Recorder recorder;
};

TEST_F(TextFieldTest, ClassesRegisterAndFunctionsCheckTheirClass) {
  struct Case {
    const char* className;
    uint32_t tag;
  };
  const Case cases[] = {{"CODEEDITOR", CODEEDITOR_TAG}, {"TEXTFIELD", TEXTFIELD_TAG}, {"TEXTAREA", TEXTAREA_TAG}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.className);
    WINDOW* prototype = Window_FindClass(k.className);
    ASSERT_NE(nullptr, prototype);
    EXPECT_EQ(k.tag, prototype->flags);
    WINDOW* window = Make(k.className, "made", 0, 100, 100, 40, 20);
    EXPECT_EQ(window, Window_AsClass(window, k.tag));
    // The creation text is the text; MSG_GETTEXT answers it with and
    // without a destination.
    cstring<64> out;
    EXPECT_STREQ("made", Window_GetText(window, &out)->c_str());
    const char* buffer = reinterpret_cast<const char*>(Window_SendMessage(window, MSG_GETTEXT, 0, 0, 0));
    EXPECT_STREQ("made", buffer);
    Window_SetText(window, "set");
    EXPECT_STREQ("set", Window_GetText(window, &out)->c_str());
  }
  WINDOW* area = Make("TEXTAREA", "", 0, 0, 50, 50, 21);
  EXPECT_EQ(0, TextField_SetText(area, "x"));
  EXPECT_EQ(0, TextArea_SetText(first, "x"));
  EXPECT_EQ(0, TextArea_SetScrollable(first, 0));
  EXPECT_STREQ("", TextArea_GetText(first));
}

TEST_F(TextFieldTest, EditingPeriodsEndWithTheirReasons) {
  struct Case {
    const char* typed;
    int32_t modifier;  // 0 none
    int32_t key;
    uint32_t end;
    intptr_t reason;
    const char* after;
  };
  const Case cases[] = {
      {"new", 0, KEY_TAB, MSG_CHANGE_END, 3, "new"},
      {"", 0, KEY_TAB, MSG_CHANGE_CANCEL, 3, "old"},
      {"new", KEY_SHIFT, KEY_TAB, MSG_CHANGE_END, 4, "new"},
      {"new", 0, KEY_RETURN, MSG_CHANGE_END, 2, "new"},
      {"new", 0, KEY_ESCAPE, MSG_CHANGE_CANCEL, 0, "old"},
      {"", 0, KEY_ESCAPE, MSG_CHANGE_CANCEL, 0, "old"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.typed) + " then key " + std::to_string(k.key));
    TextField_SetText(first, "old");
    recorder.heard.clear();
    // Tab in: the parent moves the focus on to the first field.
    ASSERT_EQ(first, TextField_FocusNext(parent_));
    ASSERT_EQ(1u, recorder.heard.size());
    EXPECT_EQ(MSG_CHANGE_BEGIN, recorder.heard[0].message);
    EXPECT_EQ(1, recorder.heard[0].id);
    EXPECT_EQ("old", recorder.heard[0].text);
    Type(k.typed);  // replaces the whole text, which the focus selected
    EXPECT_EQ(std::strlen(k.typed), recorder.count(MSG_TEXT_CHANGED));
    if (*k.typed) {
      EXPECT_EQ(k.typed, recorder.last(MSG_TEXT_CHANGED)->text);
    }
    if (k.modifier) Chord(k.modifier, k.key);
    else Hit(k.key);
    const Heard& end = recorder.heard.back();
    EXPECT_EQ(k.end, end.message);
    EXPECT_EQ(k.reason, end.c);
    EXPECT_EQ(k.after, end.text);
    EXPECT_EQ(k.after, TextOf(first));
    EXPECT_EQ(nullptr, Window_GetFocus()) << "the field gives up the focus";
  }
}

TEST_F(TextFieldTest, FocusLossEndsWithReasonOneAndTraversalWraps) {
  TextField_SetText(first, "a");
  TextField_SetText(second, "b");
  ASSERT_EQ(first, TextField_FocusNext(parent_));
  Type("x");
  ASSERT_EQ(second, TextField_FocusNext(parent_));
  const Heard* end = recorder.last(MSG_CHANGE_END);
  ASSERT_NE(nullptr, end);
  EXPECT_EQ(1, end->id);
  EXPECT_EQ(1, end->c);
  EXPECT_EQ("x", end->text);
  // From the last field the next is the first again, and back.
  EXPECT_EQ(first, TextField_FocusNext(parent_));
  EXPECT_EQ(second, TextField_FocusPrevious(parent_));
  // Hidden and disabled fields and their subtrees are skipped.
  Window_Enable(first, 0);
  EXPECT_EQ(second, TextField_FocusNext(parent_));
  EXPECT_EQ(1u, TextField_CollectFocusable(parent_).size());
}

// Tab and Shift+Tab to a field outside the visible part of a scrolled
// panel scroll the panel just enough to show it.
TEST_F(TextFieldTest, TraversalScrollsTheFieldIntoView) {
  WINDOW* third = Make("TEXTFIELD", "", 10, 600, 200, 24, 3);
  WINDOW* fourth = Make("TEXTFIELD", "", 10, 900, 200, 24, 4);
  ASSERT_TRUE(third && fourth);
  Window_SetContentSize(parent_, 300, 1000);
  Window_UpdateScrollBars(parent_);
  ASSERT_TRUE(parent_->flags & WF_VSCROLL);
  const int32_t view = Window_GetVisibleHeight(parent_);
  struct Step {
    int direction;
    WINDOW* focus;
    int32_t scrollY;
  };
  const Step steps[] = {{1, first, 0},       {1, second, 0},       {1, third, 624 - view},
                        {1, fourth, 924 - view}, {1, first, 10},   {-1, fourth, 924 - view}};
  for (const Step& k : steps) {
    SCOPED_TRACE(k.focus->id);
    ASSERT_EQ(k.focus, k.direction > 0 ? TextField_FocusNext(parent_) : TextField_FocusPrevious(parent_));
    int32_t x = 0, y = 0;
    Window_GetScrollPos(parent_, &x, &y);
    EXPECT_EQ(k.scrollY, y);
    const int32_t top = k.focus->originY - parent_->originY;
    EXPECT_GE(top, 0);
    EXPECT_LE(top + k.focus->rect.height, view);
  }
}

// A parent that answers every end with TextField_FocusAfterEnd: Tab and
// Shift+Tab move on to the next and previous field, changed or not, and
// the text typed next lands there; Return and Escape leave no field with
// the focus.
TEST_F(TextFieldTest, TheEndByTabMovesTheFocusOnThroughItsParent) {
  recorder.extra = [this](uint32_t message, intptr_t) {
    if (message != MSG_CHANGE_END && message != MSG_CHANGE_CANCEL) return;
    TextField_FocusAfterEnd(parent_, recorder.heard.back().c);
  };
  struct Step {
    const char* typed;  // into the focused field before the key
    int32_t modifier;   // 0 none
    int32_t key;
    int focus;  // after the key: 1 first, 2 second, 0 none
  };
  const Step steps[] = {
      {"a", 0, KEY_TAB, 2},          // changed, Tab
      {"b", KEY_SHIFT, KEY_TAB, 1},  // changed, Shift+Tab
      {"", 0, KEY_TAB, 2},           // unchanged, Tab
      {"", KEY_SHIFT, KEY_TAB, 1},   // unchanged, Shift+Tab
      {"", KEY_SHIFT, KEY_TAB, 2},   // from the first back to the last
      {"c", 0, KEY_RETURN, 0},       // Return moves nothing
  };
  ASSERT_EQ(first, TextField_FocusNext(parent_));
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + " then key " + std::to_string(k.key));
    Type(k.typed);
    if (k.modifier) Chord(k.modifier, k.key);
    else Hit(k.key);
    WINDOW* want = k.focus == 1 ? first : k.focus == 2 ? second : nullptr;
    EXPECT_EQ(want, Window_GetFocus());
  }
  EXPECT_EQ("a", TextOf(first));
  EXPECT_EQ("c", TextOf(second)) << "what was typed after each move went to the field moved to";
  // Escape ends without a move.
  ASSERT_EQ(first, TextField_FocusNext(parent_));
  Hit(KEY_ESCAPE);
  recorder.extra = nullptr;
  EXPECT_EQ(nullptr, Window_GetFocus());
}

// With one field under the parent, Tab and Shift+Tab (changed or not)
// end the period and begin another in the same field: it keeps the focus,
// its text selected, so what is typed next (and Delete) edits it.
TEST_F(TextFieldTest, TheEndByTabInTheOnlyFieldKeepsTheFocusThere) {
  Window_Show(second, 0, 0);
  recorder.extra = [this](uint32_t message, intptr_t) {
    if (message != MSG_CHANGE_END && message != MSG_CHANGE_CANCEL) return;
    TextField_FocusAfterEnd(parent_, recorder.heard.back().c);
  };
  ASSERT_EQ(first, TextField_FocusNext(parent_));
  struct Step {
    const char* typed;
    int32_t modifier;
    uint32_t end;  // the end the key reports
  };
  const Step steps[] = {{"ab", 0, MSG_CHANGE_END},
                        {"", 0, MSG_CHANGE_CANCEL},
                        {"cd", KEY_SHIFT, MSG_CHANGE_END},
                        {"", KEY_SHIFT, MSG_CHANGE_CANCEL}};
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + (k.modifier ? " then Shift+Tab" : " then Tab"));
    Type(k.typed);
    const size_t begins = recorder.count(MSG_CHANGE_BEGIN), ends = recorder.count(k.end);
    if (k.modifier) Chord(k.modifier, KEY_TAB);
    else Hit(KEY_TAB);
    EXPECT_EQ(ends + 1, recorder.count(k.end));
    EXPECT_EQ(first, Window_GetFocus()) << "the only field lost the focus";
    EXPECT_EQ(begins + 1, recorder.count(MSG_CHANGE_BEGIN)) << "no new editing period began";
  }
  // The whole text is selected: Delete clears it, and what is typed then
  // replaces it.
  Hit(KEY_DELETE);
  Type("e");
  EXPECT_EQ("e", TextOf(first));
  Hit(KEY_RETURN);
  recorder.extra = nullptr;
  EXPECT_EQ(nullptr, Window_GetFocus()) << "Return still leaves no field with the focus";
}

TEST_F(TextFieldTest, DisabledOrUnfocusedFieldTakesNoKeys) {
  TextField_SetText(first, "abc");
  Window_Enable(first, 0);
  Window_SetFocus(first, 0);
  recorder.heard.clear();
  Type("zz");
  Hit(KEY_BACK);
  EXPECT_EQ("abc", TextOf(first));
  EXPECT_EQ(0u, recorder.count(MSG_TEXT_CHANGED));
  PointerRecord* p = ControlTest::Press(20, 20);
  Release(p);
  EXPECT_EQ(0u, recorder.count(MSG_CHANGE_BEGIN));
  // Enabled but not the focus: a key sent straight to it is refused.
  Window_Enable(first, 1);
  Window_SetFocus(nullptr, 0);
  EXPECT_EQ(0, Window_SendMessage(first, MSG_CHAR, 'q', 0, 0));
  EXPECT_EQ("abc", TextOf(first));
}

TEST_F(TextFieldTest, PressBeginsWithTheCaretAtThePointAndDragSelects) {
  TextField_SetText(first, "abcdef");
  PointerRecord* p = ControlTest::Press(200, 20);  // right of the text
  EXPECT_EQ(first, Window_GetFocus());
  ASSERT_EQ(1u, recorder.count(MSG_CHANGE_BEGIN));
  Release(p);
  Type("g");
  EXPECT_EQ("abcdefg", TextOf(first)) << "the press placed the caret instead of selecting all";
  // A drag from the end to the left edge selects the text; typing replaces it.
  p = ControlTest::Press(200, 20);
  Move(p, 12, 20);
  Release(p);
  Type("z");
  EXPECT_EQ("z", TextOf(first));
  // A double click selects all.
  Window_DispatchInput(MSG_LBUTTONDBLCLK, 30, 20);
  Window_DispatchInput(MSG_LBUTTONUP, 30, 20);
  Type("q");
  EXPECT_EQ("q", TextOf(first));
  EXPECT_EQ(1u, recorder.count(MSG_CHANGE_BEGIN));
}

TEST_F(TextFieldTest, MaximumLengthAndSetTextFilter) {
  TextField_SetMaxLength(first, 5);
  TextField_SetText(first, "abcdefgh");
  EXPECT_EQ("abcde", TextOf(first));
  TextField_SetMaxLength(first, 3);
  EXPECT_EQ("abc", TextOf(first));
  TextField_SetMaxLength(first, -4);
  TextField_SetText(first, "a\tb\r\nc");
  EXPECT_EQ("a b  c", TextOf(first)) << "tabs and line breaks become spaces";
  // A full field takes no more characters but still ends its period.
  TextField_SetMaxLength(first, 3);
  TextField_SetText(first, "abc");
  Window_SetFocus(first, 0);
  Hit(KEY_RIGHT);
  Type("d");
  EXPECT_EQ("abc", TextOf(first));
  Hit(KEY_RETURN);
  EXPECT_EQ(nullptr, Window_GetFocus());
  EXPECT_EQ(2, recorder.heard.back().c);
}

TEST_F(TextFieldTest, SetIntAndSetFloatIgnoreTheLocaleAndClampDecimals) {
  struct Case {
    double value;
    int32_t decimals;
    const char* text;
  };
  const Case cases[] = {{1.5, 2, "1.50"}, {-0.25, 0, "-0"}, {2.0, 15, "2.000000000"}, {3.14159, -3, "3"},
                        {1e6, 1, "1000000.0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    ASSERT_EQ(1, TextField_SetFloat(first, k.value, k.decimals));
    EXPECT_EQ(k.text, TextOf(first));
  }
  TextField_SetInt(first, -42);
  EXPECT_EQ("-42", TextOf(first));
  TextField_SetInt(first, INT32_MIN);
  EXPECT_EQ("-2147483648", TextOf(first));
  // Other classes are refused.
  EXPECT_EQ(0, TextField_SetFloat(parent_, 1.0, 1));
  EXPECT_STREQ("", TextField_GetText(parent_));
}

TEST_F(TextFieldTest, RightAlignedLongTextKeepsGlyphsNearTheClientArea) {
  TextField_SetAlignment(first, 0x20);
  std::string longText(3000, 'w');
  TextField_SetText(first, longText.c_str());
  Window_SetFocus(first, 0);
  Hit(KEY_RIGHT);  // caret at the end
  TEXTFIELDWINDOW* field = static_cast<TEXTFIELDWINDOW*>(first);
  const RectF box = field->editor->bounds();
  const DecoratedLayout& l = field->editor->updateLayout();
  EXPECT_LT(box.width, 1.0e6f) << "the editing box is as wide as the text, not INT_MAX";
  ASSERT_FALSE(l.layout.glyphs.empty());
  // Neighbouring glyphs keep whole-pixel distances.
  const float a = l.layout.glyphs[10].box.x, b = l.layout.glyphs[11].box.x;
  EXPECT_GT(b - a, 1.0f);
  EXPECT_EQ(std::floor(b - a), std::floor(l.layout.glyphs[21].box.x - l.layout.glyphs[20].box.x));
  // The caret at the end is scrolled into view.
  EXPECT_GT(first->scrollX, 0);
  EXPECT_LE(first->scrollX, first->contentWidth);
}

// Inspectors rebuild their panel in answer to notifications: the field must
// never touch itself after its parent destroyed it.
TEST_F(TextFieldTest, ParentThatDestroysTheFieldOnANotification) {
  struct Case {
    uint32_t message;
    std::function<void()> drive;
  };
  const Case cases[] = {
      {MSG_CHANGE_END, [] { Hit(KEY_TAB); }},
      {MSG_CHANGE_CANCEL, [] { Hit(KEY_ESCAPE); }},
      {MSG_TEXT_CHANGED, [] { Type("x"); }},
      {MSG_CHANGE_END, [this] { Window_SetFocus(second, 0); }},  // a focus change ends the period
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    WINDOW* field = Make("TEXTFIELD", "", 10, 70, 200, 24, 9);
    second = Make("TEXTFIELD", "", 10, 100, 200, 24, 10);
    Window_SetFocus(field, 0);
    Type("a");
    const uint64_t serial = Window_GetSerial(field);
    recorder.extra = [&](uint32_t message, intptr_t id) {
      if (message == k.message && id == 9) Window_DestroyChildren(parent_);
    };
    k.drive();
    recorder.extra = nullptr;
    EXPECT_FALSE(Window_IsAlive(field, serial));
    EXPECT_NE(field, Window_GetFocus());
  }
  // A press that begins a period, answered by a rebuild.
  WINDOW* field = Make("TEXTFIELD", "", 10, 10, 200, 24, 9);
  recorder.extra = [&](uint32_t message, intptr_t) {
    if (message == MSG_CHANGE_BEGIN) Window_DestroyChildren(parent_);
  };
  const uint64_t serial = Window_GetSerial(field);
  PointerRecord* p = ControlTest::Press(20, 20);
  Release(p);
  EXPECT_FALSE(Window_IsAlive(field, serial));
}

TEST_F(TextFieldTest, TextAreaPeriodsAndUndoWithinOnePeriod) {
  WINDOW* area = Make("TEXTAREA", "", 10, 70, 200, 100, 5);
  TextArea_SetText(area, "line");
  recorder.heard.clear();
  PointerRecord* p = ControlTest::Press(150, 80);
  Release(p);
  EXPECT_EQ(area, Window_GetFocus());
  ASSERT_EQ(1u, recorder.count(MSG_CHANGE_BEGIN));
  // Escape with the text unchanged reports a cancel and drops the focus.
  Hit(KEY_ESCAPE);
  EXPECT_EQ(MSG_CHANGE_CANCEL, recorder.heard.back().message);
  EXPECT_EQ(nullptr, Window_GetFocus());
  // Typing, Control+Return: an end; undo in a new period finds nothing.
  p = ControlTest::Press(150, 80);
  Release(p);
  Type("s");
  Hit(KEY_RETURN);  // plain Return inserts a line break
  Type("x");
  Chord(KEY_CONTROL, KEY_RETURN);
  EXPECT_EQ(MSG_CHANGE_END, recorder.heard.back().message);
  EXPECT_EQ("lines\nx", recorder.heard.back().text);
  p = ControlTest::Press(150, 80);
  Release(p);
  Chord(KEY_CONTROL, 'Z');
  EXPECT_EQ("lines\nx", std::string(TextArea_GetText(area)));
  // Entered from the keyboard, typing goes to the end of the text.
  Window_SetFocus(nullptr, 0);
  Window_SetFocus(area, 0);
  Type("!");
  EXPECT_EQ("lines\nx!", std::string(TextArea_GetText(area)));
  Hit(KEY_BACK);
  Window_SetFocus(nullptr, 0);
  p = ControlTest::Press(150, 80);
  Release(p);
  // Delete erases what follows the caret (the press put the caret at the
  // end of the first line).
  Hit(KEY_DELETE);
  EXPECT_EQ("linesx", std::string(TextArea_GetText(area)));
}

TEST_F(TextFieldTest, TextAreaMiddleAlignedScrollableKeepsAModestBox) {
  WINDOW* area = Make("TEXTAREA", "", 10, 10, 200, 100, 5);
  TEXTAREAWINDOW* a = static_cast<TEXTAREAWINDOW*>(area);
  TextArea_SetAlignment(area, 0xC0 | 0x10);
  EXPECT_EQ(0xD0u, TextArea_GetAlignment(area));
  TextArea_SetText(area, "one\ntwo");
  const RectF box = a->editor->bounds();
  EXPECT_EQ(float(area->clientRect.height), box.height) << "short text: the client area";
  const DecoratedLayout& l = a->editor->updateLayout();
  ASSERT_FALSE(l.layout.glyphs.empty());
  EXPECT_GT(l.layout.glyphs[0].box.y, float(area->clientRect.y)) << "centred in the client area";
  EXPECT_LT(l.layout.glyphs[0].box.y, float(area->clientRect.y + area->clientRect.height));
  std::string many;
  for (int i = 0; i < 200; ++i) many += "row\n";
  TextArea_SetText(area, many.c_str());
  EXPECT_LT(a->editor->bounds().height, 1.0e5f);
  EXPECT_GT(area->contentHeight, area->rect.height);
  // Not scrollable: the client rectangle.
  TextArea_SetScrollable(area, 0);
  EXPECT_EQ(float(area->clientRect.height), a->editor->bounds().height);
  EXPECT_LE(area->contentHeight, 1);
}

// Colour words carry 7-bit channels: 0x69 is 0xD2 on the device.
int Channel(uint32_t pixel) { return int(pixel & 0xFF); }

TEST_F(TextFieldTest, PixelsOfHintTextAndDisabledField) {
  const int32_t w = 120, h = 24;
  TextField_SetHintText(first, "Name");
  EXPECT_STREQ("Name", TextField_GetHintText(first));
  auto count = [&](const std::vector<uint32_t>& px, int lo, int hi) {
    int n = 0;
    for (int y = 4; y < h - 4; ++y)
      for (int x = 6; x < 60; ++x) n += Channel(px[size_t(y * w + x)]) >= lo && Channel(px[size_t(y * w + x)]) <= hi;
    return n;
  };
  // Empty with a hint: the background 0x696969 and hint-grey glyph pixels.
  std::vector<uint32_t> px = Paint(first, w, h);
  EXPECT_NEAR(0xD2, Channel(px[size_t(12 * w + 110)]), 3);
  EXPECT_GT(count(px, 0x90, 0xC4), 5) << "the hint shows";
  EXPECT_EQ(0, count(px, 0, 0x60));
  // With a text the hint goes and the text draws dark.
  TextField_SetText(first, "Bob");
  px = Paint(first, w, h);
  EXPECT_GT(count(px, 0, 0x60), 5);
  // Disabled: 0x5A5A5A behind the text, which turns dark grey.
  Window_Enable(first, 0);
  px = Paint(first, w, h);
  EXPECT_NEAR(0xB4, Channel(px[size_t(12 * w + 110)]), 3);
  EXPECT_GT(count(px, 0x40, 0x70), 5) << "dark grey text";
  EXPECT_EQ(0, count(px, 0, 0x20)) << "no black text";
  // Disabled and empty: the hint alone.
  TextField_SetText(first, "");
  px = Paint(first, w, h);
  EXPECT_GT(count(px, 0x90, 0xB0), 0);
  EXPECT_EQ(0, count(px, 0, 0x70));
}

// Pixels whose red channel stands above green and blue by 60.
int Reddish(const std::vector<uint32_t>& pixels) {
  int n = 0;
  for (uint32_t p : pixels) {
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    n += r > g + 60 && r > b + 60 ? 1 : 0;
  }
  return n;
}

// Rows of the field that hold dark text ink.
int InkRows(const std::vector<uint32_t>& pixels, int w, int h) {
  int rows = 0;
  for (int y = 0; y < h; ++y) {
    bool ink = false;
    for (int x = 4; x < w - 4; ++x) ink = ink || (pixels[size_t(y * w + x)] & 0xFF) < 0x60;
    rows += ink ? 1 : 0;
  }
  return rows;
}

TEST_F(TextFieldTest, TextAreaOptionsColourAndClear) {
  WINDOW* area = Make("TEXTAREA", "", 10, 70, 120, 60, 5);
  TEXTAREAWINDOW* a = static_cast<TEXTAREAWINDOW*>(area);
  struct Case {
    int32_t wrap, truncation;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {0, 2}, {1, 1}};
  for (const Case& k : cases) {
    const uint32_t options = TextLayoutFlags_Pack(k.wrap, k.truncation);
    ASSERT_EQ(1, TextArea_SetOptions(area, options));
    EXPECT_EQ(k.wrap, a->editor->wrapMode());
    EXPECT_EQ(k.truncation, a->editor->truncationMode());
    EXPECT_EQ(options, TextArea_GetOptions(area));
  }
  EXPECT_EQ(0u, TextArea_GetOptions(first)) << "a text field is no text area";

  TextArea_SetText(area, "Red text");
  EXPECT_EQ(0, Reddish(Paint(area, 120, 60)));
  ASSERT_EQ(1, TextArea_SetTextColor(area, 0x7F0000));
  EXPECT_GT(Reddish(Paint(area, 120, 60)), 5) << "the text draws in the colour";

  // Typed text, then cleared: empty, and undo has nothing to bring back.
  Window_SetFocus(area, 0);
  Type("abc");
  ASSERT_EQ(1, TextArea_Clear(area));
  EXPECT_STREQ("", TextArea_GetText(area));
  Chord(KEY_CONTROL, 'Z');
  EXPECT_STREQ("", TextArea_GetText(area));
  EXPECT_EQ(0, TextArea_Clear(first));
  EXPECT_STREQ("", TextField_GetText(first)) << "the text field was not touched";
}

TEST_F(TextFieldTest, HintColourAndFontSizeOfAField) {
  const int32_t w = 120, h = 40;
  WINDOW* field = Make("TEXTFIELD", "", 10, 100, w, h, 6);
  TextField_SetHintText(field, "Name");
  EXPECT_EQ(0, Reddish(Paint(field, w, h)));
  ASSERT_EQ(1, TextField_SetHintColor(field, 0x7F0000));
  EXPECT_GT(Reddish(Paint(field, w, h)), 5) << "the hint draws in the colour";
  EXPECT_EQ(0, TextField_SetHintColor(parent_, 0x7F0000));

  TextField_SetText(field, "Hg");
  ASSERT_EQ(1, TextField_SetFontSize(field, 9));
  const int small = InkRows(Paint(field, w, h), w, h);
  ASSERT_EQ(1, TextField_SetFontSize(field, 20));
  const int large = InkRows(Paint(field, w, h), w, h);
  EXPECT_GT(small, 3);
  EXPECT_GT(large, small + 4) << "larger type";
  EXPECT_EQ(0, TextField_SetFontSize(parent_, 20));
}

}  // namespace
