// KEYREC driven through Window_DispatchInput: a click takes the focus, key
// presses record the key (and the held modifiers with style 1), the first
// release gives the focus up and reports; the shown text and its pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/golden.h"
#include "controls/controls_helper.h"
#include "controls/keyrec.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "platform/error.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {
class KeyRecRegistrationTest : public ControlTest {};

// The class is unknown until its own call registers it: looked at in a fresh
// run of the program holding this case alone, since a registration outlives
// the case that made it and any earlier case of the process may have made it.
TEST_F(KeyRecRegistrationTest, RegisteredByItsOwnCallUnderTheEditTag) {
  EXPECT_EQ(EDIT_TAG, Window_FindClass("EDIT")->flags) << "EDIT comes with the control registration";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Error_Clear();
        const bool unknown = Window_FindClass("KEYREC") == nullptr;
        std::fprintf(stderr, "%s\n", LastErrorText());
        std::fflush(stderr);
        const bool refused =
            Window_Create("KEYREC", "", WindowLayout_Of(0, 0, 20, 20), Parent(), 1, WindowCreatedCallback()) ==
            nullptr;
        _exit(unknown && refused ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "Unknown Window Type")
      << "KEYREC does not come with the control registration";
  ASSERT_EQ(1, KeyRec_RegisterClass());
  WINDOW* prototype = Window_FindClass("KEYREC");
  ASSERT_NE(nullptr, prototype);
  EXPECT_EQ(EDIT_TAG, prototype->flags);
  WINDOW* rec = Make("KEYREC", "", 0, 0, 40, 20);
  EXPECT_EQ(rec, Window_AsClass(rec, EDIT_TAG)) << "the tag test accepts both kinds";
  EXPECT_EQ(-1, KeyRec_GetKey(rec));
  EXPECT_EQ(nullptr, rec->overlayProc);
}

// Without its image the class is not registered and the answer names the
// image. In a process of its own, with a resource manager of its own.
TEST_F(KeyRecRegistrationTest, AMissingImageIsRefusedWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Resources_ResetManager();
        Resources_AddBuiltinBitmap("api/edit_corner", nullptr);
        Resources_AddBuiltinBitmap("api/edit_corner@2x", nullptr);
        const int32_t answer = KeyRec_RegisterClass();
        std::fprintf(stderr, "%s\n", LastErrorText());
        std::fflush(stderr);
        _exit(answer == 0 && Window_FindClass("KEYREC") == nullptr ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "The control class KEYREC cannot be registered: its image .api/edit_corner. is missing");
}

class KeyRecTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_EQ(1, KeyRec_RegisterClass());
  }
  void TearDown() override {
    for (int32_t key : {KEY_SHIFT, KEY_CONTROL, KEY_ALT}) Key_SetDown(key, 0);
    ControlTest::TearDown();
  }
  WINDOW* MakeKeyRec(uint32_t style, uint32_t id = 9) {
    WINDOW* k = Make("KEYREC", "", 10, 10, 80, 24, id);
    if (k) KeyRec_SetStyle(k, style);
    return k;
  }
  void ClickOn(WINDOW* k) {
    const int32_t x = Window_GetOriginX(k) + 5, y = Window_GetOriginY(k) + 5;
    Window_DispatchInput(MSG_MOUSEMOVE, x, y);
    Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
    Window_DispatchInput(MSG_LBUTTONUP, x, y);
  }
  static std::string Shown(WINDOW* k) {
    char text[64];
    KeyRec_Compose(KeyRec_GetKey(k), KeyRec_GetModifiers(k), static_cast<CONTROLWINDOW*>(k)->style, text,
                   sizeof text);
    return text;
  }
};

TEST_F(KeyRecTest, RecordsOneKeyPressAndReportsOnRelease) {
  struct Case {
    const char* name;
    uint32_t style;
    std::vector<int32_t> pressed;   // pressed in order, then released in reverse
    int32_t key;
    uint32_t reported;              // modifiers in the report
    const char* shown;
  };
  const Case cases[] = {
      {"control, shift and A", 1, {KEY_CONTROL, KEY_SHIFT, 'A'}, 'A', 3, "Cmd-Sh-A"},
      {"alt and F1: no name", 1, {KEY_ALT, KEY_F1}, KEY_F1, 4, "Alt-"},
      {"shift alone, style 0", 0, {KEY_SHIFT}, KEY_SHIFT, 0, "Shift"},
      {"shift alone, style 1: no key", 1, {KEY_SHIFT}, -1, 0, ""},
      {"modifiers ignored, style 0", 0, {KEY_CONTROL, 'B'}, 'B', 0, "B"},
      {"tab", 1, {KEY_TAB}, KEY_TAB, 0, "Tab"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* rec = MakeKeyRec(k.style);
    ClickOn(rec);
    ASSERT_EQ(rec, Window_GetFocus()) << "a click takes the focus";
    ClearNotes();
    for (int32_t key : k.pressed) Window_DispatchInput(MSG_KEYDOWN, key, 0);
    EXPECT_TRUE(NotesOf(MSG_ITEM_SELECTED).empty()) << "nothing before a release";
    for (auto key = k.pressed.rbegin(); key != k.pressed.rend(); ++key) Window_DispatchInput(MSG_KEYUP, *key, 0);
    EXPECT_EQ(nullptr, Window_GetFocus()) << "the first release ends the recording";
    const std::vector<Note> reports = NotesOf(MSG_ITEM_SELECTED);
    ASSERT_EQ(1u, reports.size()) << "one report: later releases go elsewhere";
    EXPECT_EQ(9, reports[0].a);
    EXPECT_EQ(k.key, reports[0].b);
    EXPECT_EQ(intptr_t(k.reported), reports[0].c);
    EXPECT_EQ(k.key, KeyRec_GetKey(rec));
    EXPECT_EQ(k.shown, Shown(rec));
    Window_Destroy(rec);
  }
}

TEST_F(KeyRecTest, ReleasingAModifierReportsTheKeyHeldBefore) {
  WINDOW* rec = MakeKeyRec(1);
  KeyRec_SetKey(rec, 'Q');
  KeyRec_SetModifiers(rec, KEYREC_ALT);
  ClickOn(rec);
  ClearNotes();
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_SELECTED).size());
  EXPECT_EQ('Q', NotesOf(MSG_ITEM_SELECTED)[0].b);
  EXPECT_EQ(intptr_t(KEYREC_ALT), NotesOf(MSG_ITEM_SELECTED)[0].c);
  EXPECT_EQ("Alt-Q", Shown(rec));
  EXPECT_EQ(1, KeyRec_SetKey(rec, -1));
  EXPECT_EQ("", Shown(rec)) << "no key: a blank field";
}

TEST_F(KeyRecTest, ComposedTexts) {
  struct Case {
    int32_t key;
    uint32_t modifiers, style;
    const char* text;
  };
  const Case cases[] = {
      {'A', 7, 1, "Cmd-Alt-Sh-A"}, {'A', 7, 0, "A"},          {KEY_RETURN, 2, 1, "Cmd-Return"},
      {KEY_DELETE, 0, 1, "Delete"}, {'$', 1, 1, "Sh-"},      {-1, 7, 1, ""},
      {KEY_HOME, 4, 1, "Alt-Begin"}, {KEY_SPACE, 0, 0, "Space"},
  };
  for (const Case& k : cases) {
    char text[64];
    KeyRec_Compose(k.key, k.modifiers, k.style, text, sizeof text);
    EXPECT_STREQ(k.text, text) << k.key;
  }
  char small[4];
  KeyRec_Compose('A', 7, 1, small, sizeof small);
  EXPECT_STREQ("Cmd", small) << "cut to the buffer";
}

TEST_F(KeyRecTest, GoldenShowsTheRecordedChord) {
  WINDOW* rec = MakeKeyRec(1);
  ClickOn(rec);
  for (int32_t key : {KEY_CONTROL, KEY_SHIFT, int32_t('A')}) Window_DispatchInput(MSG_KEYDOWN, key, 0);
  std::vector<uint32_t> focused = Paint(rec, 80, 24);
  const uint32_t recording = focused[size_t(12) * 80 + 3];
  EXPECT_GT(int32_t(recording & 0xFF), int32_t((recording >> 16) & 0xFF) + 40)
      << std::hex << recording << ": a recording field is blue";
  for (int32_t key : {int32_t('A'), KEY_SHIFT, KEY_CONTROL}) Window_DispatchInput(MSG_KEYUP, key, 0);
  ASSERT_EQ(nullptr, Window_GetFocus());
  std::vector<uint32_t> pixels = Paint(rec, 80, 24);
  const uint32_t idle = pixels[size_t(12) * 80 + 3];
  EXPECT_EQ((idle >> 16) & 0xFF, idle & 0xFF) << std::hex << idle << ": an idle field is grey";
  Golden_Expect("keyrec_cmd_sh_a", pixels, 80, 24);
}

}  // namespace
