// Single, double and triple clicks from press times and positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clicks.h"

namespace {

struct Press {
  uint32_t time;
  int32_t x, y;
  int32_t kind;  // expected
  bool otherButtonFirst = false;
};

struct Case {
  const char* name;
  std::vector<Press> presses;
};

constexpr int32_t S = CLICK_SINGLE;
constexpr int32_t D = CLICK_DOUBLE;
constexpr int32_t T = CLICK_TRIPLE;

TEST(Clicks, Sequences) {
  const Case cases[] = {
      {"three then more at one spot",
       {{1000, 50, 60, S}, {1200, 50, 60, D}, {1400, 50, 60, T}, {1600, 50, 60, D},
        {1800, 50, 60, T}, {2000, 50, 60, D}}},
      {"too slow", {{1000, 50, 60, S}, {1600, 50, 60, S}, {2200, 50, 60, S}}},
      {"the double-click time itself is too late",
       {{1000, 50, 60, S}, {1500, 50, 60, S}, {1999, 50, 60, D}, {2499, 50, 60, S}}},
      {"inside the rectangle: double; the triple needs the exact spot",
       {{1000, 100, 100, S}, {1100, 102, 98, D}, {1200, 102, 98, T}, {1300, 104, 97, D},
        {1400, 104, 98, S}}},
      {"outside the rectangle",
       {{1000, 100, 100, S}, {1100, 103, 100, S}, {1200, 103, 100, D}, {1300, 100, 97, S}}},
      {"a quick press elsewhere after a double starts over",
       {{1000, 10, 10, S}, {1100, 10, 10, D}, {1200, 200, 10, S}, {1300, 200, 10, D}}},
      {"the very first click at time 0 and the origin is single",
       {{0, 0, 0, S}, {100, 0, 0, D}}},
      {"the millisecond counter wraps",
       {{0xFFFFFF00u, 5, 5, S}, {0x00000010u, 5, 5, D}, {0x00000100u, 5, 5, T}}},
      {"another button closes the pair",
       {{1000, 30, 30, S}, {1100, 31, 30, S, true}, {1200, 31, 30, D}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickClassifier classifier;
    int32_t index = 0;
    for (const Press& p : c.presses) {
      if (p.otherButtonFirst) Click_OtherButton(&classifier);
      EXPECT_EQ(p.kind, Click_Classify(&classifier, p.time, p.x, p.y)) << "press " << index;
      ++index;
    }
  }
}

TEST(Clicks, SettingsAndNull) {
  ClickClassifier slow;
  slow.doubleClickTime = 900;
  slow.doubleClickWidth = 20;
  slow.doubleClickHeight = 0;
  EXPECT_EQ(S, Click_Classify(&slow, 0, 100, 100));
  EXPECT_EQ(D, Click_Classify(&slow, 800, 110, 100));  // 10 across a width of 20
  EXPECT_EQ(S, Click_Classify(&slow, 1000, 110, 101));  // no height to move in
  EXPECT_EQ(S, Click_Classify(nullptr, 0, 0, 0));
  Click_OtherButton(nullptr);
}

}  // namespace
