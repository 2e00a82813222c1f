// Click classification (see clicks.h).
#include "platform/clicks.h"

namespace {

int64_t Distance(int32_t a, int32_t b) { return a > b ? int64_t(a) - b : int64_t(b) - a; }

}  // namespace

int32_t Click_Classify(ClickClassifier* classifier, uint32_t now, int32_t x, int32_t y) {
  if (!classifier) return CLICK_SINGLE;
  ClickClassifier& c = *classifier;
  int32_t kind = CLICK_SINGLE;
  if (c.pairOpen && uint32_t(now - c.pairTime) < c.doubleClickTime &&
      Distance(x, c.pairX) * 2 <= c.doubleClickWidth &&
      Distance(y, c.pairY) * 2 <= c.doubleClickHeight) {
    kind = CLICK_DOUBLE;
    c.pairOpen = 0;
  } else {
    c.pairOpen = 1;
    c.pairTime = now;
    c.pairX = x;
    c.pairY = y;
    // The very first click has no predecessor to be the third of.
    if (c.hasLastClick && x == c.lastX && y == c.lastY &&
        uint32_t(now - c.lastTime) < c.doubleClickTime) {
      kind = CLICK_TRIPLE;
    }
  }
  c.hasLastClick = 1;
  c.lastTime = now;
  c.lastX = x;
  c.lastY = y;
  return kind;
}

void Click_OtherButton(ClickClassifier* classifier) {
  if (classifier) classifier->pairOpen = 0;
}
