// The control-surface display: the editor's sample texts, the display
// memory fed through the runtime's MIDI input (LCD SysEx, time-code and
// assignment controllers), the segment conversion, transparency and golden
// pictures of the three displays.
#include <string>

#include "common/golden.h"
#include "runtime/midi_in.h"
#include "runtime/runtime_testing.h"
#include "widgets/surfacelcd.h"
#include "element_probe.h"

namespace {

using wtest::WidgetTest;

class SurfaceLcdTest : public WidgetTest {
 protected:
  MACKIEDISPLAY* MakeLcd(int32_t w = 300, int32_t h = 40) {
    MACKIEDISPLAY* m = static_cast<MACKIEDISPLAY*>(Make("SurfaceLCD", "lcd", 10, 10, w, h));
    EXPECT_NE(nullptr, m);
    return m;
  }
  void Feed(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> b(bytes);
    Runtime_ReceiveMidiBuffer(runtime_.get(), 0, b.data(), int32_t(b.size()), 0);
  }
};

TEST_F(SurfaceLcdTest, SegmentConversion) {
  struct {
    std::string codes;
    const char* shown;
  } rows[] = {{"\x71", "1."}, {"\x05", "E"}, {"\x30", "0"}, {"\x20", " "}, {"\x41", "A."}, {"\x7F", "?."}};
  for (auto& r : rows) {
    cstring<16> out;
    SurfaceLCD_AppendSegments(&out, r.codes.data(), int32_t(r.codes.size()));
    EXPECT_STREQ(r.shown, out.c_str()) << int(uint8_t(r.codes[0]));
  }
}

TEST_F(SurfaceLcdTest, EditorShowsSampleTexts) {
  runtime_->mode = RUNTIME_MODE_EDITOR;
  MACKIEDISPLAY* m = MakeLcd(10, 10);
  EXPECT_EQ(50, m->rect.width);
  EXPECT_EQ(28, m->rect.height);
  EXPECT_EQ(-1, Window_SendMessage(m, MSG_MOUSE_HIT, 0, 0, 0));
  Frames(1);
  EXPECT_EQ(112, m->shown.length);
  EXPECT_EQ(0, std::string(m->shown.c_str()).find("Track1 Track2"));
  SetInt(m, "display", 1);
  Frames(1);
  EXPECT_STREQ("00.00.000.000", m->shown.c_str());
  SetInt(m, "display", 2);
  Frames(1);
  EXPECT_STREQ("Tr.", m->shown.c_str());
}

TEST_F(SurfaceLcdTest, DeviceShowsTheDisplayMemoryFedByMidi) {
  MACKIEDISPLAY* m = MakeLcd();
  // LCD text at position 56: the start of the second line.
  Feed({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 56, 'H', 'e', 'l', 'l', 'o', 0xF7});
  Frames(1);
  ASSERT_EQ(112, m->shown.length);
  EXPECT_EQ("Hello", std::string(m->shown.c_str() + 56, 5));
  EXPECT_EQ(std::string(56, ' '), std::string(m->shown.c_str(), 56));
  // Time code controllers: 73 is the leftmost digit.
  SetInt(m, "display", 1);
  Feed({0xB0, 73, 0x71, 0xB0, 72, 0x05});
  Frames(1);
  EXPECT_EQ(0, std::string(m->shown.c_str()).find("1.E")) << m->shown.c_str();
  SetInt(m, "display", 2);
  Feed({0xB0, 75, 0x14, 0xB0, 74, 0x72});
  Frames(1);
  EXPECT_STREQ("T2.", m->shown.c_str());
}

TEST_F(SurfaceLcdTest, GoldenDisplaysAndTransparency) {
  runtime_->mode = RUNTIME_MODE_EDITOR;
  MACKIEDISPLAY* m = MakeLcd(200, 40);
  const char* names[3] = {"surfacelcd_lcd", "surfacelcd_timecode", "surfacelcd_assignment"};
  for (int32_t d = 0; d < 3; d++) {
    SetInt(m, "display", d);
    Frames(1);
    Golden_Expect(names[d], Paint(m, 200, 40), 200, 40);
  }
  std::vector<uint32_t> opaque = Paint(m, 200, 40);
  Window_SetTransparent(m, 1);
  std::vector<uint32_t> clear = Paint(m, 200, 40);
  EXPECT_NE(probe::At(opaque, 200, 199, 39), probe::At(clear, 200, 199, 39)) << "no background when transparent";
  // Without its background the text still draws.
  EXPECT_GT(probe::Inked(clear), 0);
  EXPECT_LT(probe::Inked(clear), probe::Inked(opaque));
}

}  // namespace
