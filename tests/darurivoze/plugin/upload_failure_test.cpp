// The project uploads against a device played by its own process: a project
// larger than the upload's first buffer reaches the device whole, and a
// project whose image cannot be written is not sent at all -- the editor
// says why, as for a failed save, and drops the link rather than leave a
// device running a project without the image.
#include <string>
#include <vector>

#include "controls/messagebox.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "platform/alloc_refusal.h"
#include "platform/base64.h"
#include "runtime/runtime.h"

using namespace plugtest;

namespace {

// Runs 'conn' with the manual address 127.0.0.1.
int32_t Connect() {
  int32_t step = 0;
  OnDialog("connection", [&step](WINDOW* dialog) { ManualStep(dialog, &step); });
  return OrvexPlugin_connectCommand();
}

std::string Base64Of(const std::vector<uint8_t>& bytes) {
  std::vector<char> out(Base64_EncodedSize(bytes.size()));
  Base64_Encode(out.data(), bytes.data(), bytes.size());
  return out.data();
}

class UploadFailureTest : public PluginTest {
 protected:
  // Imports a PNG file as the project image "pic".
  void ImportPicture(const std::vector<uint8_t>& png) {
    const std::string path = (dir_ / "pic.png").string();
    ASSERT_TRUE(tooltest::WriteFile(path, png));
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(1, OrvexPlugin_importResources(paths, 1));
  }
};

TEST_F(UploadFailureTest, AProjectLargerThanTheFirstBufferIsUploadedWhole) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    // About 120 KB of image data: twice the upload's first buffer.
    const std::vector<uint8_t> png = tooltest::MakePng(150, 150, 3);
    ImportPicture(png);
    ASSERT_EQ(1, Connect());
    ASSERT_TRUE(Rt().isConnected());
    EXPECT_EQ("connected", peer.NextEvent());
    const std::string upload = peer.NextText();
    EXPECT_GT(upload.size(), size_t(64 * 1024));
    EXPECT_EQ(0u, upload.find("<RESET/>"));
    EXPECT_NE(std::string::npos, upload.find("name=\"pic\" scale=\"0\" type=\"png\" data=\"" + Base64Of(png) + "\""))
        << "the whole image reached the device";
  });
}

// The image's encoding cannot be had while the connect upload is built:
// nothing goes to the device, the link is dropped and the reason is shown
// in the error box; with memory again the next connection uploads it all.
TEST_F(UploadFailureTest, AnImageThatCannotBeWrittenStopsTheUpload) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    const std::vector<uint8_t> png = tooltest::MakePng(21, 13, 5);
    ImportPicture(png);
    const int32_t encoded = int32_t(Base64_EncodedSize(png.size()));
    // The box may show while the frames that wait for the peer run.
    QueueBox(MB_OK);
    {
      alloctest::AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
      EXPECT_EQ(1, Connect());
      EXPECT_GT(refuse.refused(), 0) << "the image's encoding was not asked for";
    }
    EXPECT_EQ("connected", peer.NextEvent());
    EXPECT_EQ("closed", peer.NextEvent()) << "no project record before the link went";
    EXPECT_FALSE(Rt().isConnected());
    ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 10));
    EXPECT_EQ("Error", BoxesSeen().back().title);
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("'pic' could not be written")) << BoxesSeen().back().text;
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("not uploaded")) << BoxesSeen().back().text;

    ASSERT_EQ(1, Connect());
    EXPECT_EQ("connected", peer.NextEvent());
    const std::string upload = peer.NextText();
    EXPECT_NE(std::string::npos, upload.find("data=\"" + Base64Of(png) + "\"")) << upload.substr(0, 200);
  });
}

}  // namespace
