// Golden pictures of an empty project's canvas through SoftDevice, inside
// the border around the device area: at 50% the plug-in lays the view
// black and draws the logo scaled to the zoom; at exactly 100% it adds
// nothing, and the runtime's own picture shows: the device area in its
// background colour with the logo at its own size in the middle.
// ORVEX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "commands_helper.h"
#include "controls/dock.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "runtime/runtime.h"

using namespace cmdtest;

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 140;

class CanvasZoomGoldenTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ASSERT_EQ(1, ScratchTarget_Install());
    // The canvas frame paints as the plug-in installs it: the runtime's
    // painter first, then the plug-in's.
    OrvexPlugin_State().runtimePaint = doc.root->paintProc;
    Dock_RemoveWindow(doc.root);
    Window_Resize(doc.root, kWidth, kHeight, 1);
    OrvexPlugin_Runtime().deviceWidth = 160;
    OrvexPlugin_Runtime().deviceHeight = 100;
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    PluginFixture::TearDown();
  }

  std::vector<uint32_t> Paint() {
    return ScratchTarget_Draw(kWidth, kHeight, ScratchTargetOptions{}, [&] {
      OrvexPlugin_rootPaintProc(doc.root, kWidth, kHeight);
    });
  }
};

TEST_F(CanvasZoomGoldenTest, EmptyProjectAtHalfAndFullSize) {
  ASSERT_EQ(nullptr, doc.root->first) << "an empty project";
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  plugin.zoomTo(50, -1, -1);
  Rect client;
  Window_GetClientRect(doc.root, &client);
  EXPECT_EQ(80, client.width);
  EXPECT_EQ(50, client.height);
  const std::vector<uint32_t> half = Paint();
  Golden_Expect("empty_50", half, kWidth, kHeight);
  // The border (colour word 0x404040) hugs the device area, two pixels wide.
  EXPECT_EQ(0x808080u, half[size_t(client.y - 1) * kWidth + size_t(client.x + 10)] & 0xFFFFFFu);
  auto at = [&](const std::vector<uint32_t>& picture, int32_t x, int32_t y) {
    return picture[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
  };
  EXPECT_EQ(0u, at(half, client.x + 3, client.y + 3)) << "black around the logo at 50%";
  plugin.zoomTo(100, -1, -1);
  Window_GetClientRect(doc.root, &client);
  EXPECT_EQ(160, client.width);
  const std::vector<uint32_t> full = Paint();
  Golden_Expect("empty_100", full, kWidth, kHeight);
  EXPECT_EQ(0x808080u, full[size_t(client.y - 2) * kWidth + size_t(client.x)] & 0xFFFFFFu);
  const uint32_t background = at(full, client.x + 3, client.y + 3);
  EXPECT_NE(0u, background) << "at 100% the device area keeps its background";
  EXPECT_EQ(background, at(full, client.x + client.width - 4, client.y + client.height - 4));
  EXPECT_NE(background, at(full, client.x + client.width / 2, client.y + client.height / 2))
      << "the logo in the middle";
  EXPECT_NE(half, full);
}

}  // namespace
