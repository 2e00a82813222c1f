// Project elements joined to the runtime's input and output over real
// loopback sockets: a device answers an OSC request and a DOWNLOAD received
// from an editor peer with one queued record each, SYNCHRO points the reply
// target at that peer, received texts are read with the module hook and the
// schema check, and the OSC built-in reaches a UDP peer through a target
// that an OSC element set.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/control.h"
#include "window/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime_helper.h"
#include "script/compiler.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

int64_t g_linkNow = 0;
int g_modalFrames = 0;

// Runs only inside a modal loop (an upload window): the tests expect none.
int32_t CountModalFrames() {
  g_modalFrames++;
  return 1;
}

// A "/qbml" record as the device link frames an upload: ",b", the length,
// the text and at least one NUL up to a multiple of 4.
Bytes QbmlRecord(const std::string& text) {
  const size_t padded = (text.size() + 4) & ~size_t(3);
  Bytes packet = Cat({Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0), Word(uint32_t(text.size())), Str(text),
                      Bytes(padded - text.size(), 0)});
  return Cat({Word(uint32_t(packet.size())), packet});
}
// What an editor sends: "/qbml" with the text as an OSC string.
Bytes EditorText(const std::string& text) {
  const size_t padded = (text.size() + 4) & ~size_t(3);
  Bytes packet = Cat({Str("/qbml"), Bytes(3, 0), Str(",s"), Bytes(2, 0), Str(text), Bytes(padded - text.size(), 0)});
  return Cat({Word(uint32_t(packet.size())), packet});
}

std::vector<std::string> g_loaded;
int32_t OnWindowLoaded(WINDOW* window, void*, int32_t phase) {
  g_loaded.push_back(std::string(window->text.c_str()) + ":" + std::to_string(phase));
  return 1;
}

class ProjectLinkTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_linkNow = 1000000;
    g_modalFrames = 0;
    g_loaded.clear();
    Window_SetFrameStep(CountModalFrames);
    ASSERT_EQ(1, Controls_RegisterAll());
    Project_SetHooks(runtime_.get(), nullptr);
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    if (udp_ >= 0) close(udp_);
    Window_SetFrameStep(nullptr);
    RuntimeTest::TearDown();
  }
  void Frame() {
    g_linkNow += 16667;
    SetClockMicros(g_linkNow);
    runtime_->tick();
  }
  // A device with the interface "Main" and an editor peer connected to its
  // stream port.
  void StartDevice() {
    Start(RUNTIME_MODE_DEVICE);
    page_ = MakeInterface("Main");
    ASSERT_NE(nullptr, page_);
    peer_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(RUNTIME_STREAM_PORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(peer_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    for (int k = 0; k < 100 && !runtime_->isConnected(); k++) Frame();
    ASSERT_TRUE(runtime_->isConnected());
  }
  void PeerSend(const Bytes& b) { ASSERT_EQ(ssize_t(b.size()), send(peer_, b.data(), b.size(), MSG_NOSIGNAL)); }
  // Ticks a few frames, then reads what the device sent, record by record
  // (keep-alives left out).
  std::vector<Bytes> Replies(bool expectSome = true) {
    for (int k = 0; k < 6; k++) Frame();
    Bytes got;
    uint8_t buffer[65536];
    pollfd p{peer_, POLLIN, 0};
    while (poll(&p, 1, got.empty() && expectSome ? 2000 : 50) > 0) {
      ssize_t n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    std::vector<Bytes> records;
    size_t at = 0;
    while (at + 4 <= got.size()) {
      const uint32_t n = uint32_t(got[at]) << 24 | uint32_t(got[at + 1]) << 16 | uint32_t(got[at + 2]) << 8 | got[at + 3];
      if (at + 4 + n > got.size()) break;
      if (n) records.push_back(Bytes(got.begin() + long(at), got.begin() + long(at + 4 + n)));
      at += 4 + n;
    }
    EXPECT_EQ(at, got.size()) << "a record was cut";
    return records;
  }
  // A UDP socket on the loopback address at port (0: any free one).
  int32_t OpenUdp(int32_t port) {
    udp_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(udp_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    socklen_t len = sizeof at;
    getsockname(udp_, reinterpret_cast<sockaddr*>(&at), &len);
    return ntohs(at.sin_port);
  }
  std::vector<Bytes> Datagrams() {
    std::vector<Bytes> got;
    uint8_t buffer[2048];
    pollfd p{udp_, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? 2000 : 50) > 0) {
      ssize_t n = recv(udp_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.push_back(Bytes(buffer, buffer + n));
    }
    return got;
  }
  bool Apply(const std::string& text) {
    dstring t(int(text.size()) + 16);
    t.set(text.c_str());
    return Project_LoadText(runtime_.get(), &t, nullptr, nullptr, nullptr, 0) == 1;
  }
  WINDOW* page_ = nullptr;
  int peer_ = -1;
  int udp_ = -1;
};

TEST_F(ProjectLinkTest, OscRequestAndDownloadReachTheEditorAsOneQueuedRecordEach) {
  StartDevice();
  // Target 2 first has an address; the host name that follows replaces it
  // (the old address belongs to another host).
  PeerSend(EditorText("<OSC target=\"2\" ip=\"10.1.1.1\"/><OSC target=\"1\" ip=\"127.0.0.1\" port=\"9000\"/>"
                      "<OSC target=\"2\" hostname=\"studio \\\"a\\\"\" port=\"7000\"/><OSC request=\"1\"/>"));
  std::string answer;
  for (int i = 0; i < 8; i++) {
    answer += "<OSC target=\"" + std::to_string(i) + "\" ";
    answer += i == 1   ? "ip=\"127.0.0.1\" port=\"9000\" />"
              : i == 2 ? "hostname=\"studio \\\"a\\\"\" port=\"7000\" />"
                       : "ip=\"0.0.0.0\" port=\"0\" />";
  }
  EXPECT_EQ(std::vector<Bytes>{QbmlRecord(answer)}, Replies());
  // The element wrote the runtime's own targets, which the flush sends to.
  EXPECT_EQ(0x7F000001u, runtime_->osc.targets[1].address);
  EXPECT_EQ(9000, runtime_->osc.targets[1].port);
  EXPECT_STREQ("studio \"a\"", runtime_->osc.targets[2].hostName.c_str());
  EXPECT_EQ(0u, runtime_->osc.targets[2].address);

  PeerSend(EditorText("<VARIABLE name=\"k=2\"/><DOWNLOAD/>"));
  const std::vector<Bytes> replies = Replies();
  ASSERT_EQ(2u, replies.size());
  const std::string download =
      "<RESET/><PROJECT title=\"Untitled\" version=\"5800\" width=\"320\" height=\"240\" osc_target=\"-1\" "
      "midi_target=\"0\" kbmouse_target=\"-1\" midi_mapping_trigger_rule=\"0\"/>"
      "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
      "group=\"0\">\n</WINDOW>\n"
      "<VARIABLE name=\"k=2\" send=\"1\" osc_target=\"0\" osc_trigger=\"1\" osc_message=\"/k\" midi_target=\"-1\" "
      "midi_trigger=\"1\" midi_message=\"0x90,0x90,0,0\" midi_scale=\"0,16383\" kbmouse_target=\"-1\" "
      "kbmouse_trigger=\"1\" kbmouse_message=\"0,0,0\" kbmouse_scale=\"0,1,0,1\"/>\n";
  EXPECT_EQ(QbmlRecord(download), replies[0]) << std::string(replies[0].begin(), replies[0].end());
  EXPECT_EQ(Cat({Word(24), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(4), Str("Main")}), replies[1]);
  // Both went out through the send queue: no upload window, no nested tick.
  EXPECT_EQ(0, g_modalFrames);
  EXPECT_EQ(0, runtime_->tickDepth);
}

TEST_F(ProjectLinkTest, SynchroPointsTheReplyTargetAtTheEditor) {
  StartDevice();
  TestObject* fader = Make("Fader", page_);
  ASSERT_NE(nullptr, fader);
  sockaddr_in local{};
  socklen_t len = sizeof local;
  ASSERT_EQ(0, getsockname(peer_, reinterpret_cast<sockaddr*>(&local), &len));
  const int32_t editorPort = ntohs(local.sin_port);
  ASSERT_EQ(editorPort, OpenUdp(editorPort));
  // Mode 3: the full state once, then every change.
  PeerSend(EditorText("<SYNCHRO mode=\"3\"/>"));
  EXPECT_TRUE(Replies(false).empty());
  EXPECT_EQ(0x7F000001u, runtime_->osc.replyTarget.address);
  EXPECT_EQ(editorPort, runtime_->osc.replyTarget.port);
  EXPECT_EQ(2, runtime_->osc.synchronisation);
  const std::vector<Bytes> got = Datagrams();
  ASSERT_FALSE(got.empty());
  const std::string bundle(got[0].begin(), got[0].end());
  EXPECT_EQ(0u, bundle.find(std::string("#bundle\0", 8)));
  EXPECT_NE(std::string::npos, bundle.find("/Fader/x")) << "the widget's value";
}

TEST_F(ProjectLinkTest, ReceivedTextsUseTheModuleHookAndTheSchemaCheck) {
  StartDevice();
  runtime_->hooks.onWindowLoaded = OnWindowLoaded;
  TestObject* group = Make("Group", page_, true);
  ASSERT_NE(nullptr, group);
  group->objectFlags |= OBJECT_GROUP;
  TestObject* inner = Make("Inner", group);
  ASSERT_NE(nullptr, inner);
  Window_Enable(inner, 0);
  inner->objectFlags &= ~OBJECT_ENABLED;
  // A module of an older schema: the window inside the locked container is
  // enabled again, and the host hears of every window read.
  PeerSend(EditorText("<MODULE version=\"5000\"/><WINDOW class=\"QUIBINTERFACE\" text=\"Main\">"
                      "<WINDOW class=\"TESTOBJ\" text=\"Group\"><WINDOW class=\"TESTOBJ\" text=\"Inner\"/>"
                      "</WINDOW></WINDOW>"));
  EXPECT_TRUE(Replies(false).empty());
  EXPECT_EQ((std::vector<std::string>{"Main:0", "Group:0", "Inner:0"}), g_loaded);
  EXPECT_TRUE(Window_IsEnabled(inner));
  EXPECT_TRUE(inner->objectFlags & OBJECT_ENABLED);
  // A whole project of an older schema is upgraded once it was read.
  PeerSend(EditorText("<RESET/><PROJECT version=\"5799\"/>"));
  EXPECT_TRUE(Replies(false).empty());
  EXPECT_EQ(RUNTIME_SCHEMA_VERSION, runtime_->schemaVersion);
  EXPECT_EQ(1, runtime_->midiTriggerRule);
}

TEST_F(ProjectLinkTest, OscBuiltinReachesTheTargetThatAnOscElementSet) {
  Start(RUNTIME_MODE_EDITOR);
  const int32_t port = OpenUdp(0);
  ASSERT_TRUE(Apply("<OSC target=\"3\" ip=\"127.0.0.1\" port=\"" + std::to_string(port) + "\"/>"));
  EXPECT_EQ(1, runtime_->osc.targetsChanged);
  TestObject* knob = Make("Knob", MakeInterface("Main"));
  ASSERT_NE(nullptr, knob);
  const Bytes header = Cat({Str("#bundle"), Bytes(1, 0), Word(0), Word(1)});
  struct Case {
    const char* call;
    const char* result;
    Bytes message;  // empty: nothing is sent
  } cases[] = {
      {"oscout(3, '/b', {1, 2.5, 'x'})", "1",
       Cat({Str("/b"), Bytes(2, 0), Str(",ifs"), Bytes(4, 0), Word(1), Word(0x40200000), Str("x"), Bytes(3, 0)})},
      {"oscout(3.9, '/t', 7)", "1", Cat({Str("/t"), Bytes(2, 0), Str(",i"), Bytes(2, 0), Word(7)})},
      {"findobject('Knob')", "Knob", {}},
      {"oscout(3, '/o', findobject('Knob'))", "1", Cat({Str("/o"), Bytes(2, 0), Str(",i"), Bytes(2, 0), Word(0)})},
      {"oscout(8, '/b', 1)", "0", {}},
      {"oscout(-1, '/b', 1)", "0", {}},
      {"oscout(2, '/b', 1)", "1", {}},  // target 2 has no address: dropped at the flush
  };
  for (const Case& c : cases) {
    RuntimeExpression* v = OBJECT::newVariable(runtime_->rootObject, "probe", 4, VARIABLE_HEAP | VARIABLE_SEND, 1);
    ASSERT_NE(nullptr, v);
    ASSERT_TRUE(RuntimeExpression::setExpression(v, c.call)) << c.call;
    cstring<64> result;
    Parser_AppendValueText(&result, &v->outputValues()[0]);
    EXPECT_STREQ(c.result, result.c_str()) << c.call;
    RuntimeExpression::destroy(v);
    delete v;
    runtime_->flushOsc();
    if (c.message.empty()) {
      pollfd p{udp_, POLLIN, 0};
      EXPECT_EQ(0, poll(&p, 1, 50)) << c.call;
    } else {
      EXPECT_EQ(std::vector<Bytes>{Cat({header, Word(uint32_t(c.message.size())), c.message})}, Datagrams())
          << c.call;
    }
  }
}

}  // namespace
