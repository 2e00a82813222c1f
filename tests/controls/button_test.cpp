// BUTTON and CHECKBOX driven through real pointer records and key messages:
// pushes on release inside, touch pushes at the press, key holds, Escape,
// focus, check toggles, image and colour fallbacks, and their pixels.
#include <gtest/gtest.h>

#include <vector>

#include "controls/button.h"
#include "controls/controls_helper.h"
#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "window/window_testing.h"

using namespace ctltest;

namespace {

class ButtonTest : public ControlTest {};

size_t Pushes() { return NotesOf(MSG_BUTTON_PUSHED).size(); }

TEST_F(ButtonTest, MousePushesOnReleaseInsideOnly) {
  struct Case {
    const char* name;
    int32_t releaseX, releaseY;
    size_t pushes;
  };
  // The button lies at (10, 20), 40 x 20: its right edge is x 50, bottom y 40.
  const Case cases[] = {
      {"inside", 30, 30, 1},
      {"outside", 100, 100, 0},
      {"on the right edge", 50, 30, 0},
      {"on the bottom edge", 30, 40, 0},
      {"last pixel", 49, 39, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 7);
    ClearNotes();
    PointerRecord* mouse = Press(20, 25);
    EXPECT_EQ(0u, Pushes()) << "nothing at the press";
    EXPECT_TRUE(static_cast<BUTTONWINDOW*>(button)->style & BUTTON_POINTER_HELD);
    Move(mouse, k.releaseX, k.releaseY);
    Release(mouse);
    EXPECT_EQ(k.pushes, Pushes());
    if (k.pushes) {
      Note n = NotesOf(MSG_BUTTON_PUSHED)[0];
      EXPECT_EQ(7, n.a);
      EXPECT_EQ(0, n.b);
      EXPECT_EQ(0, n.c);
      EXPECT_EQ(parent_, n.parent);
    }
    EXPECT_FALSE(static_cast<BUTTONWINDOW*>(button)->style & BUTTON_POINTER_HELD);
    EXPECT_FALSE(Pointer_IsCaptured(mouse));
    Window_Destroy(button);
  }
}

TEST_F(ButtonTest, TouchPushesAtPressUnlessStyleAsksForRelease) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  PointerRecord* touch = Press(20, 25, 1);
  EXPECT_EQ(1u, Pushes()) << "a touch pushes at once";
  Release(touch);
  EXPECT_EQ(1u, Pushes()) << "its release sends nothing";

  ClearNotes();
  ASSERT_EQ(1, Button_SetStyle(button, 9 | BUTTON_STYLE_TOUCH_ON_RELEASE));
  touch = Press(20, 25, 1);
  EXPECT_EQ(0u, Pushes());
  Release(touch);
  EXPECT_EQ(1u, Pushes()) << "style 0x20: the release inside pushes";
}

TEST_F(ButtonTest, KeyHoldWinsOverPointerAndPushesOnKeyRelease) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYDOWN, KEY_SPACE, 0, 0));
  PointerRecord* mouse = Press(20, 25);
  Release(mouse);
  EXPECT_EQ(0u, Pushes()) << "the key hold wins: the release does not push";
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYDOWN, 'A', 0, 0)) << "other keys swallowed while held";
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYUP, KEY_SPACE, 0, 0));
  EXPECT_EQ(1u, Pushes()) << "the Space release pushes";
  EXPECT_EQ(0, Window_SendMessage(button, MSG_KEYDOWN, 'A', 0, 0));

  // Space released while a pointer still holds the button: no push.
  ClearNotes();
  mouse = Press(20, 25);
  Window_SendMessage(button, MSG_KEYDOWN, KEY_RETURN, 0, 0);
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYUP, KEY_RETURN, 0, 0));
  EXPECT_EQ(0u, Pushes());
  Release(mouse);
  EXPECT_EQ(1u, Pushes()) << "the pointer release pushes once the key is up";
}

TEST_F(ButtonTest, EscapeCancelsAPointerHold) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  EXPECT_EQ(0, Window_SendMessage(button, MSG_KEYDOWN, KEY_ESCAPE, 0, 0)) << "nothing captured";
  PointerRecord* mouse = Press(20, 25);
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYDOWN, KEY_ESCAPE, 0, 0));
  EXPECT_FALSE(Pointer_IsCaptured(mouse));
  EXPECT_FALSE(static_cast<BUTTONWINDOW*>(button)->style & (BUTTON_POINTER_HELD | BUTTON_KEY_HELD));
  Release(mouse);
  EXPECT_EQ(0u, Pushes());
}

TEST_F(ButtonTest, ParentThatDestroysTheButtonOnPush) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  SetParentBehaviour([&](WINDOW*, uint32_t message, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (message == MSG_BUTTON_PUSHED) Window_Destroy(button);
    return 0;
  });
  PointerRecord* touch = Press(20, 25, 1);
  EXPECT_EQ(1u, Pushes());
  EXPECT_FALSE(Window_IsValid(button));
  Release(touch);
  SetParentBehaviour(nullptr);
  button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  SetParentBehaviour([&](WINDOW*, uint32_t message, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (message == MSG_BUTTON_PUSHED) Window_Destroy(button);
    return 0;
  });
  Window_SendMessage(button, MSG_KEYDOWN, KEY_SPACE, 0, 0);
  EXPECT_EQ(1, Window_SendMessage(button, MSG_KEYUP, KEY_SPACE, 0, 0));
  EXPECT_FALSE(Window_IsValid(button));
}

TEST_F(ButtonTest, DefaultsHighlightAndFocusStyle) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  BUTTONWINDOW* b = static_cast<BUTTONWINDOW*>(button);
  EXPECT_EQ(9u, b->style);
  EXPECT_EQ(0x3F608080u, b->colours[1]);
  EXPECT_EQ(0x3F608080u, b->colours[2]);
  EXPECT_EQ(0u, b->colours[0]);
  EXPECT_EQ(0xF0u, Window_GetFlags(button) & 0xF0);
  EXPECT_EQ(10, Window_FontSize(Window_GetFont(button)));
  EXPECT_EQ(1, Window_SendMessage(button, MSG_HIGHLIGHT, 1, 0, 0));
  EXPECT_TRUE(b->style & BUTTON_HIGHLIGHTED);
  Window_SendMessage(button, MSG_HIGHLIGHT, 0, 0, 0);
  EXPECT_FALSE(b->style & BUTTON_HIGHLIGHTED);

  PointerRecord* mouse = Press(20, 25);
  Release(mouse);
  EXPECT_NE(button, Window_GetFocus()) << "no focus without style 0x40";
  Button_SetStyle(button, 9 | BUTTON_STYLE_FOCUS);
  mouse = Press(20, 25);
  Release(mouse);
  EXPECT_EQ(button, Window_GetFocus());

  Window_SetHint(button, "Saves");
  EXPECT_STREQ("Saves", reinterpret_cast<string*>(Window_SendMessage(button, MSG_GETHINT, 0, 0, 0))->c_str());
}

TEST_F(ButtonTest, SetStyleKeepsStateBitsAndClearsBits16To23) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  BUTTONWINDOW* b = static_cast<BUTTONWINDOW*>(button);
  Window_SendMessage(button, MSG_HIGHLIGHT, 1, 0, 0);
  ASSERT_EQ(1, Button_SetStyle(button, 0x00FF1234u | 0x0F000000u));
  EXPECT_EQ(0x1234u | BUTTON_HIGHLIGHTED, b->style);
}

TEST_F(ButtonTest, ImageBitmapAndColourFallbacks) {
  WINDOW* button = Make("BUTTON", "OK", 10, 20, 40, 20, 3);
  BUTTONWINDOW* b = static_cast<BUTTONWINDOW*>(button);
  Resource* tick = Resources_Get("api/checkbox_tick");
  Resource* top = Resources_Get("api/button_top");
  const int32_t before = tick->references;
  ASSERT_EQ(1, Button_SetImages(button, tick, nullptr, nullptr, nullptr));
  for (Resource* r : b->images) EXPECT_EQ(tick, r);
  EXPECT_EQ(before + 4, tick->references) << "one reference per stored entry";
  ASSERT_EQ(1, Button_SetImages(button, tick, top, nullptr, nullptr));
  EXPECT_EQ(tick, b->images[0]);
  EXPECT_EQ(top, b->images[1]);
  EXPECT_EQ(top, b->images[2]) << "pressed takes highlighted";
  EXPECT_EQ(tick, b->images[3]) << "disabled takes normal";
  EXPECT_EQ(before + 2, tick->references);

  Bitmap* n = reinterpret_cast<Bitmap*>(0x1000);
  ASSERT_EQ(1, Button_SetBitmaps(button, n, nullptr, nullptr, nullptr));
  for (Bitmap* x : b->bitmaps) EXPECT_EQ(n, x);
  ASSERT_EQ(1, Button_SetColours(button, 1, 0, 0, 0));
  for (uint32_t c : b->colours) EXPECT_EQ(1u, c);
  Button_SetBitmaps(button, nullptr, nullptr, nullptr, nullptr);

  Window_Destroy(button);
  EXPECT_EQ(before, tick->references) << "the destroyed button gave its references back";
  Resources_Release(tick);
  Resources_Release(top);
}

TEST_F(ButtonTest, CheckboxTogglesByPressAndFreshSpace) {
  WINDOW* box = Make("CHECKBOX", "Loop", 10, 20, 80, 20, 9);
  EXPECT_TRUE(Window_GetFlags(box) & WF_TRANSPARENT);
  EXPECT_EQ(0xD0u, Window_GetFlags(box) & 0xF0);
  EXPECT_EQ(0, Checkbox_IsChecked(box));
  PointerRecord* mouse = Press(20, 25);
  Release(mouse);
  EXPECT_EQ(1, Checkbox_IsChecked(box));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_CHECKED).size());
  EXPECT_EQ(9, NotesOf(MSG_ITEM_CHECKED)[0].a);
  EXPECT_EQ(1, NotesOf(MSG_ITEM_CHECKED)[0].c);
  EXPECT_EQ(nullptr, Window_GetFocus()) << "a press leaves no window focused";

  EXPECT_EQ(1, Window_SendMessage(box, MSG_KEYDOWN, KEY_SPACE, 0, 0));
  EXPECT_EQ(0, Checkbox_IsChecked(box));
  EXPECT_EQ(0, NotesOf(MSG_ITEM_CHECKED)[1].c);
  EXPECT_EQ(0, Window_SendMessage(box, MSG_KEYDOWN, KEY_SPACE, 1, 0)) << "a repeat does not toggle";
  EXPECT_EQ(0, Checkbox_IsChecked(box));
  EXPECT_EQ(2u, NotesOf(MSG_ITEM_CHECKED).size());

  // A focus given with flag 0 stays; Escape drops it.
  Window_SetFocus(box, 0);
  EXPECT_EQ(box, Window_GetFocus());
  EXPECT_EQ(0, Window_SendMessage(box, MSG_KEYDOWN, KEY_ESCAPE, 0, 0));
  EXPECT_EQ(nullptr, Window_GetFocus());
}

TEST_F(ButtonTest, CheckboxSetCheckedIsQuietAndRedrawsOnlyOnChange) {
  WINDOW* box = Make("CHECKBOX", "Loop", 10, 20, 80, 20, 9);
  Window_RedrawAll(1);
  Window_TakeRedrawRequest();
  ASSERT_EQ(1, Checkbox_SetChecked(box, 0));
  EXPECT_EQ(0, Window_TakeRedrawRequest()) << "the same state does not redraw";
  ASSERT_EQ(1, Checkbox_SetChecked(box, 1));
  EXPECT_EQ(1, Window_TakeRedrawRequest());
  EXPECT_EQ(1, Checkbox_IsChecked(box));
  EXPECT_TRUE(NotesOf(MSG_ITEM_CHECKED).empty());
  ASSERT_EQ(1, Checkbox_SetStyle(box, 0));
  EXPECT_EQ(1, Checkbox_IsChecked(box)) << "the state bit survives a style change";
}

TEST_F(ButtonTest, ButtonFillsItsBackgroundUnlessStyleSaysNo) {
  WINDOW* button = Make("BUTTON", "", 0, 0, 12, 10, 3);
  Button_SetStyle(button, 0x1);
  std::vector<uint32_t> pixels = Paint(button, 12, 10);
  // 0x51 of 127 on each channel: 0xA2 on the device.
  for (uint32_t p : pixels) EXPECT_NEAR(0xA2, int(p & 0xFF), 2);
  Button_SetStyle(button, 0x1 | BUTTON_STYLE_NOFILL);
  pixels = Paint(button, 12, 10);
  for (uint32_t p : pixels) EXPECT_EQ(0u, p & 0xFFFFFF);
}

}  // namespace

TEST_F(ButtonTest, CheckboxRawBitmapsForBothStates) {
  Bitmap* tick = BuiltinImage_Find("api/checkbox_tick");
  Bitmap* top = BuiltinImage_Find("api/button_top");
  ASSERT_TRUE(tick && top);
  struct Case {
    const char* name;
    Bitmap* checked;
    Bitmap* unchecked;
    int32_t state;
    Bitmap* shown;
  };
  const Case cases[] = {
      {"unchecked takes the checked one", tick, nullptr, 0, tick},
      {"checked", tick, nullptr, 1, tick},
      {"unchecked of its own", tick, top, 0, top},
      {"checked beside its own unchecked", tick, top, 1, tick},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* box = Make("CHECKBOX", "", 0, 0, 60, 20, 9);
    Checkbox_SetChecked(box, k.state);
    const std::vector<uint32_t> plain = Paint(box, 60, 20);
    ASSERT_EQ(1, Checkbox_SetBitmaps(box, k.checked, k.unchecked));
    EXPECT_EQ(k.shown, static_cast<CHECKBOXWINDOW*>(box)->bitmaps[k.state ? 0 : 1]);
    const std::vector<uint32_t> drawn = Paint(box, 60, 20);
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != plain[i] ? 1 : 0;
    EXPECT_GT(differing, 0) << "the bitmap is drawn beside the box";
    Window_Destroy(box);
  }
  EXPECT_EQ(0, Checkbox_SetBitmaps(Make("BUTTON", "b", 0, 0, 20, 20), tick, tick)) << "a button is no checkbox";
}
