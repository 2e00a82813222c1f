// Canvas zoom: the steps, the fitted zoom, saturating conversions, the
// canvas layout for a zoom, bounded device sizes and the anchor that keeps
// the point under the pointer in place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "commands_helper.h"
#include "controls/combo.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "darurivoze/orvexplugin/plugin_zoom.h"
#include "runtime/runtime.h"

using namespace cmdtest;

namespace {

TEST(ZoomTableTest, StepsInAndOut) {
  struct Case {
    int32_t selection;
    float effective;
    int32_t direction;
    int32_t expected;
  };
  const float fitted = std::min(472.0f / 667.0f, 272.0f / 331.0f);  // 667 x 331 in 500 x 300
  const Case cases[] = {
      {-1, fitted, 1, 75}, {-1, fitted, -1, 50},  {-1, 1.0f, 1, 125},  {-1, 1.0f, -1, 75},  {-1, 0.25f, -1, -1},
      {-1, 0.2f, 1, 25},   {-1, 0.2f, -1, -1},    {-1, 0.5f, 1, 75},   {-1, 0.5f, -1, 25},  {100, 1.0f, 1, 125},
      {100, 1.0f, -1, 75}, {200, 2.0f, 1, 200},   {25, 0.25f, -1, 25}, {25, 0.25f, 1, 50},  {150, 1.5f, 1, 200},
      {33, 0.33f, 1, 33},  {33, 0.33f, -1, 33},   {75, 0.75f, 0, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, OrvexZoom_Step(c.selection, c.effective, c.direction))
        << c.selection << " " << c.effective << " " << c.direction;
  }
}

TEST(ZoomTableTest, EffectiveZoom) {
  EXPECT_NEAR(0.708, OrvexZoom_Effective(-1, true, 500, 300, 667, 331), 0.001);
  EXPECT_FLOAT_EQ(1.0f, OrvexZoom_Effective(-1, true, 2000, 1000, 667, 331)) << "Fit never enlarges";
  EXPECT_FLOAT_EQ(1.5f, OrvexZoom_Effective(150, true, 500, 300, 667, 331));
  EXPECT_FLOAT_EQ(0.25f, OrvexZoom_Effective(25, false, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(1.0f, OrvexZoom_Effective(-1, false, 500, 300, 667, 331)) << "no frame";
  EXPECT_FLOAT_EQ(1.0f, OrvexZoom_Effective(-1, true, 500, 300, 0, 331)) << "no device";
  EXPECT_FLOAT_EQ(1.0f / 667.0f, OrvexZoom_Effective(-1, true, 10, 10, 667, 331)) << "the free part is at least 1";
  EXPECT_FLOAT_EQ(1.0f, OrvexZoom_Effective(-1, true, INT32_MIN, INT32_MIN, 667, 331) * 667.0f)
      << "a frame size that would wrap";
}

TEST(ZoomTableTest, ConversionsSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(0, OrvexZoom_Ceil(nan));
  EXPECT_EQ(0, OrvexZoom_Round(nan));
  EXPECT_EQ(0, OrvexZoom_Truncate(nan));
  EXPECT_EQ(INT32_MAX, OrvexZoom_Ceil(1e20));
  EXPECT_EQ(INT32_MIN, OrvexZoom_Round(-1e20));
  EXPECT_EQ(INT32_MAX, OrvexZoom_Round(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(3, OrvexZoom_Round(2.5));
  EXPECT_EQ(-3, OrvexZoom_Round(-2.5));
  EXPECT_EQ(-2, OrvexZoom_Round(-2.4));
  EXPECT_EQ(472, OrvexZoom_Ceil(471.01f));
  EXPECT_EQ(-1, OrvexZoom_Truncate(-1.9));
}

class ZoomTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    OrvexPlugin_buildToolbar();
    ASSERT_NE(nullptr, Combo());
  }
  WINDOW* Combo() { return Window_FindById(doc.mainWindow, ORVEX_COMBO_ZOOM); }
  int32_t ComboValue() {
    COMBOITEM* item = Combo_GetSelectedItem(Combo());
    return item ? int32_t(reinterpret_cast<intptr_t>(ComboItem_GetData(item))) : 0;
  }
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
};

TEST_F(ZoomTest, TheComboHoldsTheTableAndFollowsTheSelection) {
  std::vector<std::pair<std::string, intptr_t>> items;
  for (COMBOITEM* i = Combo_GetFirstItem(Combo()); i; i = ComboItem_GetNext(i)) {
    dstring t;
    ComboItem_GetText(i, &t);
    items.emplace_back(Text(t), reinterpret_cast<intptr_t>(ComboItem_GetData(i)));
  }
  const std::vector<std::pair<std::string, intptr_t>> expected = {
      {"Fit", -1}, {"25%", 25}, {"50%", 50}, {"75%", 75}, {"100%", 100}, {"125%", 125}, {"150%", 150}, {"200%", 200}};
  EXPECT_EQ(expected, items);
  EXPECT_EQ(100, ComboValue());
  plugin.zoomTo(150, -1, -1);
  EXPECT_EQ(150, ComboValue());
  EXPECT_EQ(1, plugin.itemSelected(ORVEX_COMBO_ZOOM, Combo_FindItemByData(Combo(), reinterpret_cast<void*>(intptr_t(50)))));
  EXPECT_EQ(50, plugin.zoomSelection);
  EXPECT_EQ(0, plugin.itemSelected(ORVEX_COMBO_ZOOM, nullptr));
  plugin.zoomTo(33, -1, -1);
  EXPECT_EQ(50, plugin.zoomSelection) << "33 is not a zoom of the table";
  plugin.zoomTo(-1, -1, -1);
  EXPECT_EQ(-1, plugin.zoomSelection);
  EXPECT_EQ(-1, ComboValue());
}

TEST_F(ZoomTest, LayoutCentresASmallDeviceAndKeepsTheScrollOfALargeOne) {
  WINDOW* frame = doc.root;
  plugin.zoomTo(100, -1, -1);
  const int32_t vw = Window_GetVisibleWidth(frame), vh = Window_GetVisibleHeight(frame);
  Rect client;
  Window_GetClientRect(frame, &client);
  EXPECT_EQ((vw - 667) / 2, client.x);
  EXPECT_EQ((vh - 331) / 2, client.y);
  EXPECT_EQ(667, client.width);
  EXPECT_EQ(331, client.height);
  EXPECT_FLOAT_EQ(1.0f, Window_GetZoom(frame));
  EXPECT_EQ(1, frame->cacheEnabled);
  EXPECT_EQ(667, frame->cacheWidth);
  EXPECT_EQ(331, frame->cacheHeight);

  plugin.zoomTo(200, -1, -1);
  Window_GetClientRect(frame, &client);
  int32_t sx = 0, sy = 0;
  Window_GetScrollPos(frame, &sx, &sy);
  EXPECT_EQ(0, client.x);
  EXPECT_EQ(Window_GetVisibleWidth(frame), client.width);
  EXPECT_FLOAT_EQ(2.0f, Window_GetZoom(frame));
  EXPECT_GT(sx, 0) << "anchored at the centre, the view scrolled";
  Window_SetScrollX(frame, 40);
  plugin.applyZoom();
  Window_GetScrollPos(frame, &sx, &sy);
  EXPECT_EQ(40, sx) << "a content larger than the view keeps its scroll";
  EXPECT_EQ(667, frame->cacheWidth) << "the cache keeps the device size";

  plugin.zoomTo(-1, -1, -1);
  EXPECT_FLOAT_EQ(1.0f, plugin.effectiveZoom()) << "the frame is larger than the device and the margin";
  Window_GetClientRect(frame, &client);
  EXPECT_EQ((Window_GetVisibleWidth(frame) - 667) / 2, client.x);
}

TEST_F(ZoomTest, DeviceSizesOutsideTheRangeNeverSizeTheCache) {
  struct Case {
    int32_t width, height, cacheWidth, cacheHeight;
  };
  const Case cases[] = {{100000, 100000, 16384, 16384}, {5, 7, 32, 32}, {INT32_MAX, 40, 16384, 40},
                        {640, 480, 640, 480}};
  for (const Case& c : cases) {
    runtime.deviceWidth = c.width;
    runtime.deviceHeight = c.height;
    for (int32_t value : {-1, 25, 200}) {
      plugin.zoomTo(value, -1, -1);
      EXPECT_EQ(c.cacheWidth, doc.root->cacheWidth) << c.width << " at " << value;
      EXPECT_EQ(c.cacheHeight, doc.root->cacheHeight) << c.height << " at " << value;
      EXPECT_GE(doc.root->contentWidth, 1);
      EXPECT_LE(doc.root->contentWidth, 2 * 16384);
    }
  }
  // A device without size lays nothing out.
  runtime.deviceWidth = 0;
  doc.root->cacheWidth = 123;
  plugin.applyZoom();
  EXPECT_EQ(123, doc.root->cacheWidth);
  runtime.deviceWidth = 667;
  runtime.deviceHeight = 331;
}

// The device point under the pointer stays under it (within a pixel)
// whenever the view can scroll that far.
TEST_F(ZoomTest, WheelAnchorKeepsThePointUnderThePointer) {
  std::mt19937 rng(37);
  int32_t checked = 0;
  for (int32_t round = 0; round < 300; ++round) {
    runtime.deviceWidth = 200 + int32_t(rng() % 1800);
    runtime.deviceHeight = 150 + int32_t(rng() % 1200);
    Window_Resize(doc.root, 300 + int32_t(rng() % 900), 250 + int32_t(rng() % 600), 1);
    static const int32_t kValues[] = {-1, 25, 50, 75, 100, 125, 150, 200};
    plugin.zoomTo(kValues[rng() % 8], -1, -1);
    Window_SetScrollX(doc.root, int32_t(rng() % 400));
    Window_SetScrollY(doc.root, int32_t(rng() % 400));
    Rect client;
    Window_GetClientRect(doc.root, &client);
    const int32_t x = client.x + int32_t(rng() % uint32_t(std::max(1, client.width)));
    const int32_t y = client.y + int32_t(rng() % uint32_t(std::max(1, client.height)));
    int32_t sx = 0, sy = 0;
    Window_GetScrollPos(doc.root, &sx, &sy);
    const double z = Window_GetZoom(doc.root);
    const double ax = (x - client.x + sx) / z, ay = (y - client.y + sy) / z;
    const int32_t direction = (rng() & 1) ? 1 : -1;
    plugin.zoomStep(direction, x, y);
    Window_GetClientRect(doc.root, &client);
    Window_GetScrollPos(doc.root, &sx, &sy);
    const double z2 = Window_GetZoom(doc.root);
    const double wantX = z2 * ax + client.x - x, wantY = z2 * ay + client.y - y;
    // Only where the view can scroll that far (0 .. content - visible).
    int32_t cw = 0, ch = 0;
    Window_GetScrollInfo(doc.root, nullptr, nullptr, &cw, &ch);
    const int32_t maxX = std::max(0, cw - Window_GetVisibleWidth(doc.root));
    const int32_t maxY = std::max(0, ch - Window_GetVisibleHeight(doc.root));
    if (wantX < -0.5 || wantY < -0.5 || wantX > maxX + 0.5 || wantY > maxY + 0.5) continue;
    ++checked;
    EXPECT_NEAR(x, client.x + ax * z2 - sx, 1.0) << "round " << round;
    EXPECT_NEAR(y, client.y + ay * z2 - sy, 1.0) << "round " << round;
  }
  EXPECT_GT(checked, 30) << "enough rounds could keep the anchor";
}

TEST_F(ZoomTest, ControlWheelAndKeysStepFromTheTable) {
  plugin.zoomTo(100, -1, -1);
  plugin.zoomStep(1, 10, 10);
  EXPECT_EQ(125, plugin.zoomSelection);
  plugin.zoomStep(-1, -1, -1);
  plugin.zoomStep(-1, -1, -1);
  EXPECT_EQ(75, plugin.zoomSelection);
  plugin.zoomTo(200, -1, -1);
  plugin.zoomStep(1, -1, -1);
  EXPECT_EQ(200, plugin.zoomSelection);
}

}  // namespace
