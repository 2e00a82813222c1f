// Each action, Undo and Redo of the commands reaches a connected device
// exactly once, as one "/qbml" record holding the text the editor applied:
// a device peer listens on the loopback stream port and reads the records.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands_helper.h"
#include "controls/messagebox.h"
#include "platform/host/net.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "runtime/runtime.h"

using namespace cmdtest;

namespace {

class DeviceChangesTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    // The plug-in answers the changes (and uploads them) instead of the
    // recorder.
    Editor_Plugins().remove(&recorder);
    Editor_Plugins().append(&OrvexPlugin_Instance());
    server_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server_, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(RUNTIME_STREAM_PORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(server_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    ASSERT_EQ(0, listen(server_, 1));
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    ASSERT_TRUE(runtime.connect(0x7F000001, RUNTIME_STREAM_PORT, NETSOCKET_TCP, ""));
    for (int k = 0; k < 2000 && !runtime.isConnected(); k++) runtime.tick();
    ASSERT_TRUE(runtime.isConnected());
    peer_ = accept(server_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
    fcntl(peer_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    OrvexPlugin_Runtime().disconnect();
    Editor_Plugins().remove(&OrvexPlugin_Instance());
    Editor_Plugins().append(&recorder);
    if (peer_ >= 0) close(peer_);
    if (server_ >= 0) close(server_);
    PluginFixture::TearDown();
  }

  // The "/qbml" texts the peer received since the last call (other records,
  // such as "/interface", are skipped).
  std::vector<std::string> Received() {
    for (int k = 0; k < 5; k++) OrvexPlugin_Runtime().tick();
    uint8_t buffer[65536];
    pollfd p{peer_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      stream_.insert(stream_.end(), buffer, buffer + n);
    }
    std::vector<std::string> texts;
    size_t at = 0;
    while (stream_.size() - at >= 4) {
      const uint32_t length = uint32_t(stream_[at]) << 24 | uint32_t(stream_[at + 1]) << 16 |
                              uint32_t(stream_[at + 2]) << 8 | stream_[at + 3];
      if (stream_.size() - at - 4 < length) break;
      const uint8_t* packet = stream_.data() + at + 4;
      if (length >= 20 && std::memcmp(packet, "/qbml\0\0\0,b\0\0", 12) == 0) {
        const uint32_t size = uint32_t(packet[12]) << 24 | uint32_t(packet[13]) << 16 | uint32_t(packet[14]) << 8 |
                              packet[15];
        if (size <= length - 16) texts.emplace_back(reinterpret_cast<const char*>(packet + 16), size);
      }
      at += 4 + length;
    }
    stream_.erase(stream_.begin(), stream_.begin() + long(at));
    return texts;
  }

  int server_ = -1;
  int peer_ = -1;
  std::vector<uint8_t> stream_;
};

TEST_F(DeviceChangesTest, EachActionUndoAndRedoReachesTheDeviceOnce) {
  WINDOW* box = Make("Container", "Box", nullptr, 20, 20, 300, 200);
  ASSERT_NE(nullptr, box);
  Make("Knob", "K1", box, 5, 5, 40, 40);
  Make("Knob", "K2", box, 60, 5, 40, 40);
  Received();

  struct Step {
    const char* name;
    std::function<void()> run;
    bool undo;
  };
  const Step steps[] = {
      {"Make tabbed", [&] { Select(Find("Box")); OrvexPlugin_makeTabbed(); }, false},
      {"Undo", [&] { Editor_undo(); }, true},
      {"Redo", [&] { Editor_redo(); }, false},
      {"Untab", [&] { Select(Find("Box")); QueueAnswer(MB_OK); OrvexPlugin_untab(); }, false},
      {"Undo", [&] { Editor_undo(); }, true},
      {"Redo", [&] { Editor_redo(); }, false},
  };
  for (const Step& s : steps) {
    s.run();
    const UndoEntry* entry = s.undo ? doc.history.redoTop() : doc.history.undoTop();
    ASSERT_NE(nullptr, entry) << s.name;
    const std::vector<std::string> texts = Received();
    ASSERT_EQ(1u, texts.size()) << s.name;
    EXPECT_EQ(Text(s.undo ? entry->undoText : entry->doText), texts[0]) << s.name;
  }
  EXPECT_TRUE(OrvexPlugin_Runtime().isConnected());
}

}  // namespace
