// The custom button: Switch and Pad behaviour with real fingers, the
// pictogram table, the light level and golden pictures of texts and
// pictograms (mirrored, at the small and the blended size).
#include <algorithm>
#include <string>

#include "common/golden.h"
#include "widgets/custombutton.h"
#include "element_probe.h"
#include "widgets/widget_testing.h"

namespace {

using wtest::WidgetTest;

class CustomButtonTest : public WidgetTest {
 protected:
  WINDOW* MakeButton(int32_t size = 60) {
    WINDOW* b = Make("CustomButton", "b", 100, 100, size, size);
    EXPECT_NE(nullptr, b);
    return b;
  }
};

TEST_F(CustomButtonTest, SwitchTogglesOncePerTouchAndIgnoresASecondFinger) {
  ASSERT_TRUE(CustomButton_IsRegistered());
  WINDOW* b = MakeButton(20);
  EXPECT_EQ(48, b->rect.width) << "minimum size";
  struct Step {
    const char* what;
    int finger;  // 0..2
    bool down;
    float x;
  } steps[] = {
      {"first finger toggles on", 0, true, 1.0f},   {"second finger changes nothing", 1, true, 1.0f},
      {"raising the second", 1, false, 1.0f},       {"raising the first", 0, false, 1.0f},
      {"a new press toggles back", 2, true, 0.0f},  {"raised", 2, false, 0.0f},
  };
  PointerRecord* fingers[3] = {};
  for (const Step& s : steps) {
    if (s.down) fingers[s.finger] = Down(120, 120);
    else Up(fingers[s.finger]);
    Frames(1);
    EXPECT_FLOAT_EQ(s.x, Value(b, "x")) << s.what;
  }
  EXPECT_EQ(0, static_cast<CUSTOMBUTTON*>(b)->touchCount);
  EXPECT_EQ(0u, static_cast<CUSTOMBUTTON*>(b)->objectFlags & OBJECT_TOUCHED);
}

TEST_F(CustomButtonTest, PadFollowsTheFingerInAndOut) {
  WINDOW* b = MakeButton();
  SetInt(b, "behavior", 1);
  PointerRecord* f = Down(120, 120);
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Value(b, "x"));
  Move(f, 300, 300);  // captured: still the button's cursor, but outside
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(b, "x"));
  Move(f, 110, 150);
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Value(b, "x"));
  Up(f);
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(b, "x"));
}

TEST_F(CustomButtonTest, PictogramTableAndLightLevel) {
  struct {
    int32_t index;
    const char* word;
    uint32_t mirror;
  } rows[] = {{1, "square", 0}, {5, "right", 1}, {8, "up", 2}, {20, "filterbandpass", 2}, {22, "filterlopass", 1},
              {24, "foldright", 1}, {34, "wavesaw", 1}, {41, "plugins", 0}};
  for (auto& r : rows) {
    CustomButtonPictogram p;
    ASSERT_TRUE(CustomButton_Pictogram(r.index, &p)) << r.index;
    EXPECT_STREQ(r.word, p.word) << r.index;
    EXPECT_EQ(r.mirror, p.mirror) << r.index;
  }
  CustomButtonPictogram p;
  EXPECT_FALSE(CustomButton_Pictogram(0, &p));
  EXPECT_FALSE(CustomButton_Pictogram(42, &p));
  CUSTOMBUTTON* b = static_cast<CUSTOMBUTTON*>(MakeButton());
  struct {
    const char* expression;
    int8_t level;
  } lights[] = {{"0.5", 32}, {"-0.25", -16}, {"1000000", 127}, {"-1000000", -128}, {"0", 0}};
  for (auto& l : lights) {
    RuntimeExpression::setExpression(Var(b, "light"), l.expression);
    Frames(1);
    EXPECT_EQ(l.level, b->lightByte) << l.expression;
  }
}

TEST_F(CustomButtonTest, GoldenTextsAndPictograms) {
  WINDOW* t = MakeButton();
  SetInt(t, "outline", 1);
  CUSTOMBUTTON* tb = static_cast<CUSTOMBUTTON*>(t);
  tb->labelOff.set("Off");
  Golden_Expect("custombutton_text", Paint(t, 60, 60), 60, 60);
  {
    probe::TextSpy spy;
    Paint(t, 60, 60);
    EXPECT_EQ(1, probe::TextSpy::Count());
    EXPECT_EQ("Off", svPomelBridge::LabelView_GetText(tb->offLabel));
    // An empty text with index 0 draws only the frame.
    tb->labelOff.set("");
    Paint(t, 60, 60);
    EXPECT_EQ(1, probe::TextSpy::Count());
  }
  WINDOW* small = MakeButton(60);
  SetInt(small, "bitmap", 5);
  std::vector<uint32_t> px = Paint(small, 60, 60);
  Golden_Expect("custombutton_right_mirrored_60", px, 60, 60);
  // 60 x 60: the 32 version at its size, centred at 14..46.
  int32_t minX = 60, maxX = -1;
  for (int32_t y = 12; y < 48; y++)
    for (int32_t x = 12; x < 48; x++)
      if (probe::At(px, 60, x, y) != probe::At(px, 60, 30, 12)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  EXPECT_GE(minX, 14);
  EXPECT_LE(maxX, 46);
  WINDOW* blended = Make("CustomButton", "c", 200, 200, 74, 74);
  SetInt(blended, "bitmap", 5);
  Golden_Expect("custombutton_right_mirrored_74", Paint(blended, 74, 74), 74, 74);
  Assign(blended, "x", 1.0f);
  SetInt(blended, "outline", 0);
  int32_t count = 2;
  Parser_Value v[2];
  v[0].init();
  v[1].init();
  v[0].setInt(5);
  v[1].setInt(31);
  OBJECT::setAttributeValues(blended, "bitmap", v, &count);
  Golden_Expect("custombutton_wavesine_on", Paint(blended, 74, 74), 74, 74);
}

}  // namespace
