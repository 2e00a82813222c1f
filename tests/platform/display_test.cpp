// Monitor walk, desktop bounds, rectangle fitting and the "WindowV2"
// placement record against a fixed monitor list.
#include "platform/display.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/display_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"

namespace {

DISPLAYINFO Monitor(const char* name, Rect rect, Rect work, float scale, bool primary) {
  DISPLAYINFO m{};
  std::strncpy(m.name, name, sizeof m.name - 1);
  m.rect = rect;
  m.workRect = work;
  m.scale = scale;
  m.primary = primary ? 1 : 0;
  return m;
}

// A private configuration folder and a recorded application code, so that
// "WindowV2" is read from and written to a fresh preferences file.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-display-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    Prefs_ForgetApplicationCodeForTests();
    Prefs_RecordApplicationCode(FourCC("DSPT"));
    Display_ResetState();
  }
  void TearDown() override {
    Display_SetBackend(nullptr);
    Display_ResetState();
    Prefs_ForgetApplicationCodeForTests();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  void Store(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    DisplayPlacement p{};
    std::strncpy(p.monitor, name, sizeof p.monitor - 1);
    p.x = x, p.y = y, p.width = w, p.height = h;
    uint8_t bytes[DISPLAY_PLACEMENT_SIZE];
    Display_EncodePlacement(&p, bytes);
    ASSERT_EQ(Prefs_WriteBinary(DISPLAY_PLACEMENT_VALUE, bytes, DISPLAY_PLACEMENT_SIZE), 1);
  }
  std::string dir_;
};

struct FitCase {
  const char* what;
  int32_t x, y, w, h, bx, by, bw, bh, mw, mh, partial;
  Rect expected;
};

TEST(DisplayFit, CasesOfBothModes) {
  const FitCase cases[] = {
      {"no width: unchanged", 10, 20, 30, 40, 0, 0, 0, 100, 5, 5, 0, {10, 20, 30, 40}},
      {"height 4: unchanged", 10, 20, 30, 40, 0, 0, 100, 4, 5, 5, 1, {10, 20, 30, 40}},
      {"inside stays", 100, 100, 200, 100, 0, 0, 1920, 1040, 50, 50, 0, {100, 100, 200, 100}},
      {"too large shrinks, 4 free below", -50, -50, 3000, 2000, 0, 0, 1920, 1040, 1, 1, 0, {0, 0, 1920, 1036}},
      {"off the bottom right moves in", 1800, 1000, 400, 300, 0, 0, 1920, 1040, 1, 1, 0, {1520, 740, 400, 300}},
      {"minimum grows", 5, 5, 10, 10, 0, 0, 1920, 1040, 100, 50, 0, {5, 5, 100, 50}},
      {"minimum capped by bounds", 0, 0, 10, 10, 0, 0, 300, 200, 500, 500, 0, {0, 0, 300, 196}},
      {"offset bounds", 0, 0, 100, 100, 100, 50, 800, 600, 1, 1, 0, {100, 50, 100, 100}},
      {"partial: right edge keeps 62", 1900, 100, 400, 300, 0, 0, 1920, 1040, 1, 1, 1, {1858, 100, 400, 300}},
      {"partial: left edge keeps 62", -1000, 100, 400, 300, 0, 0, 1920, 1040, 1, 1, 1, {-338, 100, 400, 300}},
      {"partial: top stays inside", 100, -50, 400, 300, 0, 0, 1920, 1040, 1, 1, 1, {100, 0, 400, 300}},
      {"partial: 62 above the bottom", 100, 1100, 400, 300, 0, 0, 1920, 1040, 1, 1, 1, {100, 978, 400, 300}},
      {"partial: small window wholly", 2000, 2000, 40, 30, 0, 0, 1920, 1040, 1, 1, 1, {1880, 1010, 40, 30}},
      {"partial: offset bounds", -500, 0, 200, 100, 100, 50, 800, 600, 1, 1, 1, {100 - 200 + 62, 50, 200, 100}},
      {"extremes do not overflow", INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX - 10, INT_MIN, INT_MAX, INT_MAX, INT_MIN,
       INT_MIN, 0, {INT_MAX - 10, INT_MIN + 4, INT_MAX, INT_MAX - 4}},
  };
  for (const FitCase& c : cases) {
    Rect out{-1, -1, -1, -1};
    EXPECT_EQ(Display_FitRect(&out, c.x, c.y, c.w, c.h, c.bx, c.by, c.bw, c.bh, c.mw, c.mh, c.partial), &out);
    EXPECT_EQ(out.x, c.expected.x) << c.what;
    EXPECT_EQ(out.y, c.expected.y) << c.what;
    EXPECT_EQ(out.width, c.expected.width) << c.what;
    EXPECT_EQ(out.height, c.expected.height) << c.what;
  }
  EXPECT_EQ(Display_FitRect(nullptr, 0, 0, 1, 1, 0, 0, 10, 10, 1, 1, 0), nullptr);
}

TEST(DisplayPlacementRecord, GoldenBytes) {
  DisplayPlacement p{};
  std::strcpy(p.monitor, "DELL U2415");
  p.x = -8;
  p.y = 16;
  p.width = 800;
  p.height = 600;
  uint8_t bytes[DISPLAY_PLACEMENT_SIZE];
  std::memset(bytes, 0xAA, sizeof bytes);
  Display_EncodePlacement(&p, bytes);

  std::vector<uint8_t> expected(528, 0);
  std::memcpy(expected.data(), "DELL U2415", 10);
  const uint8_t tail[16] = {0xF8, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0};
  std::memcpy(expected.data() + 512, tail, 16);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 528), expected);

  DisplayPlacement back{};
  Display_DecodePlacement(bytes, &back);
  EXPECT_STREQ(back.monitor, "DELL U2415");
  EXPECT_EQ(back.x, -8);
  EXPECT_EQ(back.y, 16);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 600);
}

TEST(DisplayPlacementRecord, LongNameIsCutAt511AndAlwaysTerminated) {
  DisplayPlacement p{};
  std::memset(p.monitor, 'M', sizeof p.monitor);  // no terminator at all
  uint8_t bytes[DISPLAY_PLACEMENT_SIZE];
  Display_EncodePlacement(&p, bytes);
  EXPECT_EQ(bytes[510], 'M');
  EXPECT_EQ(bytes[511], 0);

  std::memset(bytes, 'Z', 512);  // a stored record without terminator
  DisplayPlacement back{};
  Display_DecodePlacement(bytes, &back);
  EXPECT_EQ(std::strlen(back.monitor), 511u);
}

TEST_F(DisplayTest, MonitorWalkAndDesktopBounds) {
  int32_t x, y, w, h;
  Display_GetDesktopRect(&x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 1536);
  EXPECT_EQ(Display_FirstMonitor(), nullptr);
  EXPECT_EQ(Display_Refresh(), 0);  // no monitor: the defaults stay

  DISPLAYINFO monitors[] = {
      Monitor("Left", {-1280, 100, 1280, 1024}, {-1280, 100, 1280, 984}, 1.0f, false),
      Monitor("Broken", {0, 0, 1, 1}, {0, 0, 1, 1}, -1.0f, false),  // gives no information
      Monitor("Main", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.25f, true),
  };
  Display_SetTestMonitors(monitors, 3);
  DISPLAYMONITOR* first = Display_FirstMonitor();
  ASSERT_NE(first, nullptr);
  DISPLAYMONITOR* second = Display_NextMonitor(first);
  DISPLAYMONITOR* third = Display_NextMonitor(second);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Display_NextMonitor(third), nullptr);
  EXPECT_EQ(Display_NextMonitor(nullptr), nullptr);

  DISPLAYINFO info;
  EXPECT_EQ(Display_GetMonitorInfo(second, &info), 0);
  EXPECT_EQ(info.name[0], 0);
  EXPECT_EQ(info.scale, 1.0f);
  EXPECT_EQ(Display_GetMonitorInfo(nullptr, &info), 0);
  ASSERT_EQ(Display_GetMonitorInfo(third, &info), 1);
  EXPECT_STREQ(info.name, "Main");
  EXPECT_EQ(info.scale, 1.25f);
  EXPECT_EQ(info.primary, 1);

  EXPECT_EQ(Display_Refresh(), 1);
  Display_GetDesktopRect(&x, &y, &w, &h);
  EXPECT_EQ(x, -1280);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1280 + 2560);
  EXPECT_EQ(h, 1440);
  EXPECT_EQ(Display_Refresh(), 0);  // unchanged

  // The nearest monitor: the larger overlap, else the closer one.
  Rect straddling{-200, 200, 1000, 500};  // 200 on Left, 800 on Main
  EXPECT_EQ(Display_MonitorFromRect(&straddling), third);
  Rect farLeft{-5000, 300, 100, 100};
  EXPECT_EQ(Display_MonitorFromRect(&farLeft), first);

  Display_SetScale(1.25f);
  Rect work;
  ASSERT_EQ(Display_GetMonitorRectNear(&straddling, 1, &work), 1);
  EXPECT_EQ(work.width, 2048);  // 2560 / 1.25
  EXPECT_EQ(work.height, 1120);
  Display_SetTestMonitors(nullptr, 0);
  EXPECT_EQ(Display_GetMonitorRectNear(&straddling, 0, &work), 0);
  EXPECT_EQ(work.width, 0);
}

TEST_F(DisplayTest, ScaleAndRotationState) {
  EXPECT_EQ(Display_GetScaleX(), 1.0f);
  EXPECT_EQ(Display_GetScaleY(), 1.0f);
  Display_SetScale(2.0f);
  Display_SetScale(0.0f);
  Display_SetScale(-1.0f);
  Display_SetScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Display_GetScale(), 2.0f);
  Display_SetRotation(1);
  EXPECT_EQ(Display_GetRotation(), 1);
}

TEST_F(DisplayTest, RestoreWithoutStoredPlacement) {
  DISPLAYINFO monitors[] = {
      Monitor("Side", {-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1.0f, false),
      Monitor("Main", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1.0f, true),
  };
  Display_SetTestMonitors(monitors, 2);
  DisplayLayout layout;
  // The default request: 16 units inside the primary monitor's work area.
  ASSERT_EQ(Display_RestorePlacement(&layout, 0, 0, 200, 100), 1);
  EXPECT_EQ(layout.x, 16);
  EXPECT_EQ(layout.y, 40 + 16);
  EXPECT_EQ(layout.width, 1920 - 32);
  EXPECT_EQ(layout.height, 1040 - 32);
  EXPECT_EQ(layout.minWidth, 200);
  EXPECT_EQ(layout.maxWidth, 2147483647);
  EXPECT_EQ(layout.maxHeight, 2147483647);

  // A wanted size is centred.
  monitors[1].workRect = {0, 0, 1920, 1040};
  Display_SetTestMonitors(monitors, 2);
  ASSERT_EQ(Display_RestorePlacement(&layout, 800, 600, 200, 100), 1);
  EXPECT_EQ(layout.x, 560);
  EXPECT_EQ(layout.y, 220);
  EXPECT_EQ(layout.width, 800);
  EXPECT_EQ(layout.height, 600);

  // Refusals.
  EXPECT_EQ(Display_RestorePlacement(&layout, 100, 600, 200, 100), 0);  // below the minimum
  EXPECT_EQ(Display_RestorePlacement(&layout, 800, 600, 0, 100), 0);
  EXPECT_EQ(Display_RestorePlacement(nullptr, 800, 600, 200, 100), 0);
  Display_SetTestMonitors(nullptr, 0);
  EXPECT_EQ(Display_RestorePlacement(&layout, 800, 600, 200, 100), 0);  // no monitor
}

TEST_F(DisplayTest, RestoreStoredPlacement) {
  DISPLAYINFO monitors[] = {
      Monitor("Main", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f, true),
      Monitor("Tablet", {1920, 0, 3000, 2000}, {1920, 0, 3000, 1950}, 1.5f, false),
  };
  Display_SetTestMonitors(monitors, 2);
  DisplayLayout layout;

  // Back on the named monitor, in its logical work area, with its scale.
  Store("Tablet", 100, 50, 800, 600);
  ASSERT_EQ(Display_RestorePlacement(&layout, 0, 0, 200, 100), 1);
  EXPECT_EQ(layout.x, 1280 + 100);  // 1920 / 1.5 + 100
  EXPECT_EQ(layout.y, 50);
  EXPECT_EQ(layout.width, 800);
  EXPECT_EQ(layout.height, 600);
  EXPECT_EQ(Display_GetScale(), 1.5f);

  // A monitor that is gone: the primary one, same offsets, fitted.
  Store("Projector", 1500, 700, 800, 600);
  ASSERT_EQ(Display_RestorePlacement(&layout, 0, 0, 200, 100), 1);
  EXPECT_EQ(layout.x, 1920 - 800);
  EXPECT_EQ(layout.y, 1040 - 600);
  EXPECT_EQ(Display_GetScale(), 1.0f);

  // Larger than the work area: the work area's width and height - 4.
  Store("Main", -30, -30, 5000, 5000);
  ASSERT_EQ(Display_RestorePlacement(&layout, 640, 480, 200, 100), 1);
  EXPECT_EQ(layout.x, 0);
  EXPECT_EQ(layout.y, 0);
  EXPECT_EQ(layout.width, 1920);
  EXPECT_EQ(layout.height, 1036);

  // A stored size of 0 does not count: the request decides.
  Store("Main", 10, 10, 0, 600);
  ASSERT_EQ(Display_RestorePlacement(&layout, 800, 600, 200, 100), 1);
  EXPECT_EQ(layout.x, 560);
  EXPECT_EQ(layout.y, 220);

  // A value of the wrong size does not count either.
  uint8_t shortValue[100] = {};
  ASSERT_EQ(Prefs_WriteBinary(DISPLAY_PLACEMENT_VALUE, shortValue, sizeof shortValue), 1);
  ASSERT_EQ(Display_RestorePlacement(&layout, 800, 600, 200, 100), 1);
  EXPECT_EQ(layout.x, 560);
}

TEST_F(DisplayTest, SaveOnAScaledMonitorAndRestoreIt) {
  DISPLAYINFO monitors[] = {
      Monitor("Main", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f, true),
      Monitor("HiDPI", {1920, 0, 2880, 1620}, {1920, 0, 2880, 1560}, 1.5f, false),
  };
  Display_SetTestMonitors(monitors, 2);
  Rect outer{1920 + 300, 150, 1200, 900};
  DisplayPlacement p;
  ASSERT_EQ(Display_MakePlacement(&outer, &p), 1);
  EXPECT_STREQ(p.monitor, "HiDPI");
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 100);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);

  EXPECT_EQ(Display_SavePlacement(&outer, 1), 0);  // minimised: nothing saved
  uint8_t bytes[DISPLAY_PLACEMENT_SIZE];
  EXPECT_EQ(Prefs_ReadBinary(DISPLAY_PLACEMENT_VALUE, bytes, sizeof bytes), 0);

  ASSERT_EQ(Display_SavePlacement(&outer, 0), 1);
  ASSERT_EQ(Prefs_ReadBinary(DISPLAY_PLACEMENT_VALUE, bytes, sizeof bytes), 1);
  DisplayPlacement stored;
  Display_DecodePlacement(bytes, &stored);
  EXPECT_STREQ(stored.monitor, "HiDPI");
  EXPECT_EQ(stored.width, 800);

  DisplayLayout layout;
  ASSERT_EQ(Display_RestorePlacement(&layout, 0, 0, 100, 100), 1);
  EXPECT_EQ(layout.x, 1280 + 200);
  EXPECT_EQ(layout.y, 100);
  EXPECT_EQ(layout.width, 800);
  EXPECT_EQ(layout.height, 600);

  // A window of no size saves nothing.
  Rect empty{10, 10, 0, 100};
  EXPECT_EQ(Display_SavePlacement(&empty, 0), 0);
}

TEST_F(DisplayTest, NothingIsSavedBeforeTheApplicationCodeIsKnown) {
  DISPLAYINFO monitors[] = {Monitor("Main", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f, true)};
  Display_SetTestMonitors(monitors, 1);
  Prefs_ForgetApplicationCodeForTests();
  Rect outer{10, 10, 800, 600};
  EXPECT_EQ(Display_SavePlacement(&outer, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/Tollivarne"));
}

}  // namespace
