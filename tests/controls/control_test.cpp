// The control framework: registration of the classes and their images,
// handle checks across classes, the "style" attribute in window XML, and
// the scroll bars (wheel, paging, thumb drags, drawing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/control.h"
#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/static_text.h"
#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/resources.h"
#include "window/xml_window.h"

using namespace ctltest;

namespace {

class ControlFrameworkTest : public ControlTest {};

TEST_F(ControlFrameworkTest, RegisteredClassesAndTheirImages) {
  struct Case {
    const char* className;
    uint32_t tag;
  };
  const Case cases[] = {{"BUTTON", BUTTON_TAG},     {"CHECKBOX", CHECKBOX_TAG}, {"button", BUTTON_TAG},
                        {"FRAME", FRAME_TAG},       {"STATIC", STATIC_TAG},     {"PROGRESS", PROGRESS_TAG},
                        {"STACK", STACK_TAG}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.className);
    WINDOW* prototype = Window_FindClass(k.className);
    ASSERT_NE(nullptr, prototype);
    EXPECT_EQ(k.tag, prototype->flags);
    WINDOW* window = Make(k.className, "x", 0, 0, 20, 20);
    EXPECT_EQ(window, Window_AsClass(window, k.tag));
    EXPECT_EQ(nullptr, window->overlayProc);
  }
  // Every image a registered class names loads at both densities, at the
  // logical size of its role.
  struct Image {
    const char* name;
    int32_t w, h;
  };
  const Image images[] = {
      {"api/edit_corner", 4, 4},          {"api/button_top", 4, 4},
      {"api/button_bottom", 8, 8},        {"api/checkbox_small_tick", 12, 12},
      {"api/checkbox_tick", 15, 15},      {"api/scroll_v_upper", 13, 13},
      {"api/scroll_v_lower", 13, 13},     {"api/scroll_v_up", 13, 3},
      {"api/scroll_v_center", 13, 1},     {"api/scroll_h_upper", 13, 13},
      {"api/scroll_h_lower", 13, 13},     {"api/scroll_h_up", 3, 13},
      {"api/scroll_h_center", 1, 13},     {"api/frame_icon_close_on", 10, 10},
      {"api/frame_icon_close", 10, 10},   {"api/frame_icon_reduce_on", 10, 10},
      {"api/frame_icon_reduce", 10, 10},  {"api/frame_icon_enlarge_on", 10, 10},
      {"api/frame_icon_enlarge", 10, 10}, {"api/frame_resize", 12, 12},
      {"api/frame_titlecorner", 2, 2},    {"api/frame_titlecorner_off", 2, 2},
      {"api/frame_topcorner", 4, 4},      {"api/frame_topborder", 2, 2},
      {"api/frame_bottomcorner", 4, 4},
  };
  for (const Image& i : images) {
    SCOPED_TRACE(i.name);
    Bitmap* normal = BuiltinImage_Find(i.name);
    Bitmap* twice = BuiltinImage_Find((std::string(i.name) + "@2x").c_str());
    ASSERT_NE(nullptr, normal);
    ASSERT_NE(nullptr, twice);
    EXPECT_EQ(i.w, normal->width);
    EXPECT_EQ(i.h, normal->height);
    EXPECT_EQ(2 * i.w, twice->width);
    EXPECT_EQ(2 * i.h, twice->height);
    Resource* r = Resources_Get(i.name);
    ASSERT_NE(nullptr, r);
    EXPECT_NE(nullptr, r->bitmap());
    Resources_Release(r);
  }
  EXPECT_EQ(1, ScrollBar_IsReady());
}

TEST_F(ControlFrameworkTest, EditCornerHasItsFixedPixels) {
  // Grey 229 with an alpha ramp; the fully transparent pixels are white.
  const uint8_t normal[16] = {0x00, 0x90, 0xFF, 0xFF, 0x90, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t twice[5][8] = {{0x00, 0x00, 0x00, 0x40, 0xB0, 0xFF, 0xFF, 0xFF},
                               {0x00, 0x00, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                               {0x00, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                               {0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                               {0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  auto check = [](Bitmap* b, int32_t x, int32_t y, uint8_t alpha) {
    const uint32_t* p = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(b));
    const uint32_t grey = alpha == 0 ? 0xFFFFFFu : 0xE5E5E5u;
    EXPECT_EQ((uint32_t(alpha) << 24) | grey, p[y * b->width + x]) << x << "," << y;
  };
  Bitmap* a = BuiltinImage_Find("api/edit_corner");
  ASSERT_NE(nullptr, a);
  for (int32_t i = 0; i < 16; ++i) check(a, i % 4, i / 4, normal[i]);
  Bitmap* b = BuiltinImage_Find("api/edit_corner@2x");
  ASSERT_NE(nullptr, b);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) check(b, x, y, y < 5 ? twice[y][x] : 0xFF);
  }
}

TEST_F(ControlFrameworkTest, FunctionsRefuseForeignStaleAndNullHandles) {
  WINDOW* button = Make("BUTTON", "b", 0, 0, 20, 20);
  WINDOW* box = Make("CHECKBOX", "c", 0, 30, 20, 20);
  const uint32_t buttonStyle = static_cast<CONTROLWINDOW*>(button)->style;
  EXPECT_EQ(0, Checkbox_SetChecked(button, 1));
  EXPECT_EQ(0, Checkbox_IsChecked(button));
  EXPECT_EQ(0, Checkbox_SetStyle(button, 0));
  EXPECT_EQ(buttonStyle, static_cast<CONTROLWINDOW*>(button)->style) << "nothing changed";
  EXPECT_EQ(0, Button_SetStyle(box, 0));
  EXPECT_EQ(0, Button_SetColours(box, 1, 1, 1, 1));
  EXPECT_EQ(0, Button_SetImages(box, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, Button_SetBitmaps(parent_, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, Button_SetStyle(nullptr, 0));
  EXPECT_EQ(CHECKBOX_STYLE_BOX, static_cast<CONTROLWINDOW*>(box)->style);
  Window_Destroy(button);
  EXPECT_EQ(0, Button_SetStyle(button, 0)) << "a destroyed button";
  uint32_t notAWindow[64] = {};
  EXPECT_EQ(0, Button_SetStyle(reinterpret_cast<WINDOW*>(notAWindow), 0)) << "not a window block";
}

TEST_F(ControlFrameworkTest, StyleAttributeIsClampedAndKeepsTheStateBits) {
  Parent();
  struct Case {
    const char* value;
    uint32_t low;
  };
  const Case cases[] = {{"70000", 0xFFFF}, {"12", 12}, {"0", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    WINDOW* button = Make("BUTTON", "b", 0, 0, 20, 20, 5);
    Window_SendMessage(button, MSG_HIGHLIGHT, 1, 0, 0);
    cstring<256> xml;
    xml.printf("<WINDOW class=\"BUTTON\" text=\"b\" id=\"5\" style=\"%s\"/>", k.value);
    ASSERT_EQ(1, Window_LoadXmlText(parent_, &xml, nullptr, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(k.low | BUTTON_HIGHLIGHTED, static_cast<CONTROLWINDOW*>(button)->style);
    dstring out;
    ASSERT_EQ(1, Window_SendMessage(button, MSG_XML_WRITE, reinterpret_cast<intptr_t>(&out), 0, 0));
    EXPECT_EQ(" style=\"" + std::to_string(k.low) + "\"", std::string(out.c_str()));
    Window_Destroy(button);
  }
  WINDOW* button = Make("BUTTON", "b", 0, 0, 20, 20, 5);
  EXPECT_EQ(0, Window_SendMessage(button, MSG_XML_READ, 0, 0, 0));
  EXPECT_EQ(0, Window_SendMessage(button, MSG_XML_WRITE, 0, 0, 0));
}

// A scrolling test class: the scroll-bar half first, then its own.
intptr_t g_vscrollAnswer = 0;
int32_t g_vscrollMessages = 0;

intptr_t ScrollerProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
  if (message == MSG_CREATE) return 1;
  if (message == MSG_VSCROLL_DOWN || message == MSG_VSCROLL_UP) {
    ++g_vscrollMessages;
    return g_vscrollAnswer;
  }
  return 0;
}

void ScrollerPaint(WINDOW* window, int32_t w, int32_t h) { ScrollBar_Paint(window, w, h); }

struct ScrollerClass : public CONTROLWINDOW {
  ScrollerClass() { Control_InitPrototype(this, "SCROLLER", Control_CreateRecord<CONTROLWINDOW>, ScrollerProc, ScrollerPaint); }
};

TEST_F(ControlFrameworkTest, StaticPictureStretchesOverTheWindowInItsTint) {
  WINDOW* label = Make("STATIC", "", 0, 0, 40, 20);
  Bitmap* picture = Bitmap_Create(BITMAP_FORMAT_8888, 2, 2, 0);
  ASSERT_NE(nullptr, picture);
  uint32_t* words = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(picture));
  for (int i = 0; i < 4; ++i) words[i] = 0xFFFFFFFFu;
  const std::vector<uint32_t> plain = Paint(label, 40, 20);
  struct Case {
    const char* name;
    uint32_t tint;
  };
  const Case cases[] = {{"red", 0x7F0000}, {"green", 0x007F00}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(1, Static_SetImage(label, picture, k.tint));
    const std::vector<uint32_t> drawn = Paint(label, 40, 20);
    // A white picture takes the tint's colour all over.
    for (size_t at : {size_t(40 * 2 + 2), size_t(40 * 10 + 20), size_t(40 * 17 + 37)}) {
      const uint32_t p = drawn[at];
      const uint32_t strong = k.tint == 0x7F0000 ? (p >> 16) & 0xFF : (p >> 8) & 0xFF;
      EXPECT_GT(strong, (p & 0xFF) + 60) << std::hex << p;
      EXPECT_NE(plain[at], p);
    }
  }
  ASSERT_EQ(1, Static_SetImage(label, nullptr, 0));
  EXPECT_EQ(plain, Paint(label, 40, 20)) << "no picture: the plain label";
  EXPECT_EQ(0, Static_SetImage(Make("BUTTON", "b", 0, 30, 20, 20), picture, 0)) << "a button is no STATIC";
  Window_Destroy(label);
  Bitmap_Free(picture);
}

class ScrollBarTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    static ScrollerClass prototype;
    Window_RegisterClass(&prototype, FourCC("TSCR"));
    g_vscrollAnswer = 0;
    g_vscrollMessages = 0;
    // 100 x 100 at (0, 0) of the parent, content 100 x 400: a vertical bar
    // of 13 at x 87, visible height 100.
    scroller = Make("SCROLLER", "", 0, 0, 100, 100);
    Window_SetContentSize(scroller, 100, 400);
  }
  WINDOW* scroller = nullptr;
};

TEST_F(ScrollBarTest, CreateSetsTheBarThicknessAndTheWheelScrolls) {
  EXPECT_EQ(13, Window_GetScrollBarSize(scroller));
  ASSERT_TRUE(Window_GetFlags(scroller) & WF_VSCROLL);
  EXPECT_EQ(87, Window_GetVisibleWidth(scroller));
  EXPECT_EQ(1, Window_SendMessage(scroller, MSG_VWHEELDOWN, 0, 0, 0));
  EXPECT_EQ(10, scroller->scrollY);
  EXPECT_EQ(1, g_vscrollMessages);
  g_vscrollAnswer = 1;
  EXPECT_EQ(1, Window_SendMessage(scroller, MSG_VWHEELDOWN, 0, 0, 0));
  EXPECT_EQ(10, scroller->scrollY) << "the control took MSG_VSCROLL_DOWN";
  g_vscrollAnswer = 0;
  Window_SendMessage(scroller, MSG_VWHEELUP, 0, 0, 0);
  Window_SendMessage(scroller, MSG_VWHEELUP, 0, 0, 0);
  EXPECT_EQ(0, scroller->scrollY) << "clamped at 0";
}

TEST_F(ScrollBarTest, PagingPressMovesOneVisibleLengthAndStartsNoDrag) {
  // Track 100 - 13 - 13 = 74; thumb from 74 * 0 / 400 - 3 + 13 = 10 to
  // 10 + 74 * 100 / 400 + 6 = 34.
  PointerRecord* mouse = Press(93, 60);
  EXPECT_EQ(100, scroller->scrollY);
  EXPECT_EQ(255, Window_GetScrollDragPart(scroller));
  EXPECT_EQ(SCROLLBAR_POINTER_TAG, Pointer_GetOwnerTag(mouse));
  EXPECT_TRUE(Pointer_IsCaptured(mouse));
  Move(mouse, 93, 90);
  EXPECT_EQ(100, scroller->scrollY) << "a paging press ignores moves";
  Release(mouse);
  EXPECT_EQ(0u, Pointer_GetOwnerTag(mouse));
  EXPECT_EQ(0, Window_GetScrollDragPart(scroller));
  EXPECT_FALSE(Pointer_IsCaptured(mouse));
  // Above the thumb (now at 74 * 100 / 400 - 3 + 13 = 28): page back.
  mouse = Press(93, 5);
  EXPECT_EQ(0, scroller->scrollY);
  Release(mouse);
  // A press left of the bar is the control's own.
  mouse = Press(50, 50);
  EXPECT_EQ(0u, Pointer_GetOwnerTag(mouse));
  Release(mouse);
}

TEST_F(ScrollBarTest, ThumbDragFollowsAndFreezesFarFromTheBar) {
  PointerRecord* mouse = Press(93, 20);  // on the thumb (10..34), grab 10
  EXPECT_EQ(4, Window_GetScrollDragPart(scroller));
  EXPECT_EQ(10, Window_GetScrollDragOffset(scroller));
  // sy = 400 * (c - (10 + 13 - 3)) / 74.
  Move(mouse, 93, 57);
  EXPECT_EQ(400 * (57 - 20) / 74, scroller->scrollY);
  const int32_t kept = scroller->scrollY;
  Move(mouse, 87 - 101, 70);  // more than 100 pixels left of the bar
  EXPECT_EQ(kept, scroller->scrollY) << "frozen";
  Move(mouse, 87 - 100, 70);  // back within reach
  EXPECT_EQ(400 * (70 - 20) / 74, scroller->scrollY);
  Move(mouse, 93, 500);
  EXPECT_EQ(300, scroller->scrollY) << "never past content less visible";
  Release(mouse);
  EXPECT_EQ(10, Window_GetScrollDragOffset(scroller)) << "the grab offset is kept";
}

TEST_F(ScrollBarTest, ParentDestroyingTheControlOnAScrollMessage) {
  SetParentBehaviour(nullptr);
  Window_SetScrollY(scroller, 0);
  const uint64_t serial = Window_GetSerial(scroller);
  // The control's handler destroys it while the wheel is handled.
  Window_SetProc(scroller,
                 [](WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
                   if (m == MSG_VSCROLL_DOWN) {
                     Window_Destroy(w);
                     return 0;
                   }
                   return ScrollerProc(w, m, a, b, c);
                 },
                 0);
  EXPECT_EQ(1, Window_SendMessage(scroller, MSG_VWHEELDOWN, 0, 0, 0));
  EXPECT_FALSE(Window_IsAlive(scroller, serial));
}

// The wheel turned over a window with nothing to scroll (a frame, a text
// field in it) goes on to the nearest window around it that scrolls: the
// scroller moves, however deep the pointer's window lies inside it.
TEST_F(ScrollBarTest, TheWheelOverAWindowWithNothingToScrollScrollsTheWindowAroundIt) {
  WINDOW* frame = Make("FRAME", "", 10, 10, 70, 60, 8, scroller);
  ASSERT_NE(nullptr, frame);
  WINDOW* field = Make("TEXTFIELD", "", 5, 5, 50, 20, 9, frame);
  ASSERT_NE(nullptr, field);
  struct Case {
    const char* name;
    int32_t x, y;
    WINDOW* under;
  };
  const Case cases[] = {{"over the frame", 75, 65, frame}, {"over the frame's text field", 30, 55, field}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Window_SetScrollY(scroller, 0);
    ASSERT_EQ(k.under, Window_FromPoint(k.x, k.y));
    Move(Pointer_GetMouse(), k.x, k.y);
    Window_DispatchInput(MSG_VWHEELDOWN, k.x, k.y);
    EXPECT_EQ(10, scroller->scrollY);
    EXPECT_EQ(0, frame->scrollY);
    Window_DispatchInput(MSG_VWHEELUP, k.x, k.y);
    EXPECT_EQ(0, scroller->scrollY);
  }
}

TEST_F(ScrollBarTest, PaintsTrackEndsAndThumb) {
  std::vector<uint32_t> pixels = Paint(scroller, 100, 100);
  auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * 100 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(0u, at(40, 50)) << "the content is left alone";
  EXPECT_NE(0u, at(93, 6)) << "the upper end";
  EXPECT_NE(0u, at(93, 95)) << "the lower end";
  // The thumb at y 13 .. 13 + ceil(68 * 100 / 400) + 6 = 13 + 17 + 6.
  EXPECT_NE(at(93, 60), at(93, 20)) << "thumb and track differ";
}

TEST_F(ScrollBarTest, ShortTrackDrawsTheEndsAndATwoEndThumb) {
  Window_SetRect(scroller, 0, 0, 100, 30, 0);
  Window_SetContentSize(scroller, 100, 400);
  // t = 30 - 13 - 6 - 13 < 0: no middle; the thumb is 6 long at y 13.
  std::vector<uint32_t> pixels = Paint(scroller, 100, 30);
  auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * 100 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_NE(0u, at(93, 15));
  EXPECT_NE(0u, at(93, 3));
}

}  // namespace
