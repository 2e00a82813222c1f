// The device link over real loopback sockets: a device peer on TCP 8002
// with its own framing code, uploads with golden bytes, keep-alive, split,
// merged and hostile records, cancel, uploads asked inside the tick, and
// device mode accepting an editor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "controls/control.h"
#include "runtime/runtime_testing.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

int64_t g_now = 0;
int g_cancelAfter = -1;

// The runtime's tick count at the start of each frame step (when watched).
ControllerRuntime* g_watched = nullptr;
std::vector<uint32_t> g_ticksAtFrame;

int32_t TestStep() {
  g_now += 16667;
  SetClockMicros(g_now);
  if (g_watched) g_ticksAtFrame.push_back(g_watched->tickCount);
  if (g_cancelAfter >= 0 && g_cancelAfter-- == 0) {
    if (WINDOW* modal = Window_GetModal()) Window_SendMessage(modal, MSG_BUTTON_PUSHED, 2, 0, 0);
  }
  return 1;
}

std::vector<int32_t> g_connection;
std::vector<std::string> g_applied;

void OnConnection(int32_t state, void*) { g_connection.push_back(state); }

int32_t Apply(ControllerRuntime*, const char* text, int32_t length) {
  g_applied.push_back(std::string(text, size_t(length)));
  return RUNTIME_TEXT_APPLIED;
}

class DeviceLinkTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_now = 1000000;
    g_cancelAfter = -1;
    g_connection.clear();
    g_applied.clear();
    g_watched = nullptr;
    g_ticksAtFrame.clear();
    Window_SetFrameStep(TestStep);
    ASSERT_EQ(1, Controls_RegisterAll());
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    if (server_ >= 0) close(server_);
    g_watched = nullptr;
    Window_SetFrameHook(nullptr, nullptr);
    Window_SetFrameStep(nullptr);
    RuntimeTest::TearDown();
  }
  void Frame() {
    TestStep();
    runtime_->tick();
  }
  // Editor connected to a device peer listening on 8002.
  void Connect() {
    Start(RUNTIME_MODE_EDITOR);
    runtime_->hooks.onConnectionChanged = OnConnection;
    runtime_->applyProjectText = Apply;
    page_ = MakeInterface("Main");
    second_ = MakeInterface("Second");
    server_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(server_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(RUNTIME_STREAM_PORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(server_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    ASSERT_EQ(0, listen(server_, 1));
    ASSERT_TRUE(runtime_->connect(0x7F000001, RUNTIME_STREAM_PORT, NETSOCKET_TCP, ""));
    for (int k = 0; k < 100 && g_connection.empty(); k++) Frame();
    ASSERT_EQ(std::vector<int32_t>{1}, g_connection);
    peer_ = accept(server_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
    fcntl(peer_, F_SETFL, O_NONBLOCK);
  }
  Bytes PeerRead() {
    Bytes got;
    uint8_t buffer[65536];
    pollfd p{peer_, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? 2000 : 20) > 0) {
      ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  void PeerSend(const Bytes& b) { ASSERT_EQ(ssize_t(b.size()), send(peer_, b.data(), b.size(), MSG_NOSIGNAL)); }
  // Ticks until the peer's bytes were read (bounded).
  void Settle() {
    for (int k = 0; k < 5; k++) Frame();
  }
  int server_ = -1;
  int peer_ = -1;
  WINDOW* page_ = nullptr;
  WINDOW* second_ = nullptr;
};

TEST_F(DeviceLinkTest, UploadsInterfaceAndKeepAliveGoldenBytes) {
  Connect();
  EXPECT_EQ(UPLOAD_SENT, runtime_->uploadXml("0123456789", 10));
  EXPECT_EQ(UPLOAD_SENT, runtime_->uploadXml("0123456789ab", 12));
  runtime_->switchInterface(page_);
  EXPECT_TRUE(runtime_->sendCurrentInterface());
  const Bytes qbml = Cat({Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0)});
  const Bytes expected = Cat({Word(28), qbml, Word(10), Str("0123456789"), Bytes(2, 0),
                              Word(32), qbml, Word(12), Str("0123456789ab"), Bytes(4, 0),
                              Word(24), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(4), Str("Main")});
  EXPECT_EQ(expected, PeerRead());
  // Idle for more than 10 s: one zero-length record.
  for (int k = 0; k < 610; k++) Frame();
  EXPECT_EQ(Word(0), PeerRead());
}

TEST_F(DeviceLinkTest, RecordsSplitMergedAndHostile) {
  Connect();
  const Bytes interfaceRecord =
      Cat({Word(26), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(6), Str("Second")});
  // Split over frames, with a keep-alive in front.
  const Bytes stream = Cat({Word(0), interfaceRecord});
  PeerSend(Bytes(stream.begin(), stream.begin() + 9));
  Settle();
  EXPECT_NE(second_, runtime_->currentInterface);
  PeerSend(Bytes(stream.begin() + 9, stream.end()));
  Settle();
  EXPECT_EQ(second_, runtime_->currentInterface);
  // Merged: two texts in one send; ",s" without NUL ends at the packet; ",b"
  // whose length passes the packet is refused whole (never applied as an
  // empty text), with its reason kept for the host.
  const Bytes s = Cat({Str("/qbml"), Bytes(3, 0), Str(",s"), Bytes(2, 0), Str("<RESET/>")});
  const Bytes b = Cat({Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0), Word(1000), Str("abcd")});
  PeerSend(Cat({Word(uint32_t(s.size())), s, Word(uint32_t(b.size())), b}));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"<RESET/>"}), g_applied);
  EXPECT_EQ(1, runtime_->link.refusedTexts);
  EXPECT_STREQ("The device sent a project text of 1000 bytes in a packet of 20 bytes; the text was not applied.",
               runtime_->link.refusal.c_str());
  // A length of 0xFFFFFFFF drops the connection.
  PeerSend(Word(0xFFFFFFFF));
  Settle();
  EXPECT_EQ((std::vector<int32_t>{1, 0}), g_connection);
  EXPECT_FALSE(runtime_->isConnected());
}

TEST_F(DeviceLinkTest, CancelForgetsTheConnectionAndKeepsTheOscPort) {
  Connect();
  const int32_t localPort = Network.getLocalPort(runtime_->link.connectionSocket);
  EXPECT_EQ(localPort, Network.getLocalPort(runtime_->osc.socket));
  std::string big(8 << 20, 'x');
  g_cancelAfter = 3;
  EXPECT_EQ(UPLOAD_CANCELLED, runtime_->uploadXml(big.c_str(), int32_t(big.size())));
  EXPECT_FALSE(runtime_->isConnected());
  EXPECT_EQ(localPort, Network.getLocalPort(runtime_->osc.socket));
  EXPECT_EQ(std::vector<int32_t>{1}, g_connection);
  EXPECT_TRUE(runtime_->disconnect());
  EXPECT_EQ(RUNTIME_EDITOR_OSC_PORT, Network.getLocalPort(runtime_->osc.socket));
}

// The editor's own frame hook, which ticks the runtime every frame.
int32_t EditorFrameHook(WINDOW*, void* user) {
  static_cast<ControllerRuntime*>(user)->tick();
  return 1;
}

TEST_F(DeviceLinkTest, UploadTicksOncePerFrameWithOrWithoutTheEditorsHook) {
  Connect();
  const std::string big(8 << 20, 'x');
  for (bool editorHook : {false, true}) {
    SCOPED_TRACE(editorHook ? "editor's hook ticks too" : "upload's hook alone");
    Window_SetFrameHook(editorHook ? EditorFrameHook : nullptr, runtime_.get());
    g_watched = runtime_.get();
    g_ticksAtFrame.clear();
    // The peer does not read: the upload spans frames until cancelled.
    g_cancelAfter = 8;
    EXPECT_EQ(UPLOAD_CANCELLED, runtime_->uploadXml(big.c_str(), int32_t(big.size())));
    g_watched = nullptr;
    ASSERT_GE(g_ticksAtFrame.size(), 8u);
    for (size_t k = 1; k < g_ticksAtFrame.size(); k++) EXPECT_EQ(1u, g_ticksAtFrame[k] - g_ticksAtFrame[k - 1]) << k;
    // Cancel forgot the link: reach the device again for the next round.
    close(peer_);
    peer_ = -1;
    g_connection.clear();
    ASSERT_TRUE(runtime_->connect(0x7F000001, RUNTIME_STREAM_PORT, NETSOCKET_TCP, ""));
    for (int k = 0; k < 100 && g_connection.empty(); k++) Frame();
    ASSERT_EQ(std::vector<int32_t>{1}, g_connection);
    peer_ = accept(server_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
    fcntl(peer_, F_SETFL, O_NONBLOCK);
  }
}

int g_depthSeen = 0;
int32_t ApplyAndAnswer(ControllerRuntime* runtime, const char*, int32_t) {
  g_depthSeen = runtime->tickDepth;
  EXPECT_EQ(UPLOAD_SENT, runtime->uploadXml("ok", 2));
  runtime->tick();  // a nested tick does nothing
  return RUNTIME_TEXT_APPLIED;
}

TEST_F(DeviceLinkTest, UploadAskedInsideTheTickIsQueued) {
  Connect();
  runtime_->applyProjectText = ApplyAndAnswer;
  const Bytes s = Cat({Str("/qbml"), Bytes(3, 0), Str(",s"), Bytes(2, 0), Str("<X/>"), Bytes(4, 0)});
  PeerSend(Cat({Word(uint32_t(s.size())), s}));
  Settle();
  EXPECT_EQ(1, g_depthSeen);
  const Bytes qbml = Cat({Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0)});
  EXPECT_EQ(Cat({Word(20), qbml, Word(2), Str("ok"), Bytes(2, 0)}), PeerRead());
}

TEST_F(DeviceLinkTest, DeviceModeAcceptsOneEditor) {
  Start(RUNTIME_MODE_DEVICE);
  runtime_->hooks.onConnectionChanged = OnConnection;
  page_ = MakeInterface("Main");
  second_ = MakeInterface("Second");
  peer_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(RUNTIME_STREAM_PORT);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::connect(peer_, reinterpret_cast<sockaddr*>(&at), sizeof at));
  for (int k = 0; k < 100 && g_connection.empty(); k++) Frame();
  EXPECT_EQ(std::vector<int32_t>{1}, g_connection);
  EXPECT_EQ(0x7F000001u, runtime_->link.peerAddress);
  PeerSend(Cat({Word(26), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(6), Str("Second")}));
  Settle();
  EXPECT_EQ(second_, runtime_->currentInterface);
  close(peer_);
  peer_ = -1;
  Settle();
  EXPECT_EQ((std::vector<int32_t>{1, 0}), g_connection);
}

// What the runtime did, in order: texts applied, projects reported
// received, interfaces selected.
std::vector<std::string> g_events;
int32_t ApplyLogged(ControllerRuntime*, const char* text, int32_t length) {
  g_events.push_back("apply:" + std::string(text, size_t(length)));
  return RUNTIME_TEXT_APPLIED;
}
void ReceivedLogged(void*) { g_events.push_back("received"); }
void SelectedLogged(WINDOW* w) { g_events.push_back(std::string("selected:") + w->text.c_str()); }
void ConnectionLogged(int32_t state, void* user) {
  OnConnection(state, user);
  g_events.push_back("connection:" + std::to_string(state));
}

// An empty "/qbml" text as an editor frames it: 24 bytes with its length.
Bytes EmptyText() {
  return Cat({Word(20), Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0), Word(0), Bytes(4, 0)});
}
Bytes TextRecord(const std::string& text) {
  const size_t padded = (text.size() + 4) & ~size_t(3);
  const Bytes packet = Cat({Str("/qbml"), Bytes(3, 0), Str(",s"), Bytes(2, 0), Str(text), Bytes(padded - text.size(), 0)});
  return Cat({Word(uint32_t(packet.size())), packet});
}

class ReceivedPassesTest : public DeviceLinkTest {
 protected:
  void SetUp() override {
    DeviceLinkTest::SetUp();
    g_events.clear();
  }
  void ConnectLogged() {
    Connect();
    runtime_->applyProjectText = ApplyLogged;
    runtime_->hooks.onProjectReceived = ReceivedLogged;
    runtime_->hooks.onInterfaceSelected = SelectedLogged;
    runtime_->hooks.onConnectionChanged = ConnectionLogged;
  }
  std::vector<std::string> Events(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& e : g_events) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }
};

TEST_F(ReceivedPassesTest, ManyTextsInOneFrameRunThePassesOnce) {
  ConnectLogged();
  // Objects whose expressions call functions: every recompile pass costs.
  for (int k = 0; k < 20; k++) {
    TestObject* o = Make(("Obj" + std::to_string(k)).c_str(), page_);
    ASSERT_NE(nullptr, o);
    ASSERT_TRUE(RuntimeExpression::setExpression(&o->x, "sin(time) * 0.5"));
  }
  const RuntimePassCounts before = Runtime_PassCounts(*runtime_);
  constexpr int kTexts = 3000;
  Bytes stream;
  for (int k = 0; k < kTexts; k++) {
    const Bytes one = EmptyText();
    stream.insert(stream.end(), one.begin(), one.end());
  }
  // The peer writes what its socket takes; each frame reads what came.
  // Count the frames that applied texts.
  size_t sent = 0;
  int framesWithTexts = 0;
  for (int k = 0; k < 400 && Events("apply").size() < size_t(kTexts); k++) {
    if (sent < stream.size()) {
      const ssize_t n = send(peer_, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += size_t(n);
    }
    const size_t applied = Events("apply").size();
    Frame();
    if (Events("apply").size() > applied) framesWithTexts++;
  }
  ASSERT_EQ(size_t(kTexts), Events("apply").size());
  EXPECT_LT(framesWithTexts * 50, kTexts) << "frames take many texts each";
  const RuntimePassCounts after = Runtime_PassCounts(*runtime_);
  // One run of every pass and one report per frame that applied texts.
  EXPECT_EQ(before.notifyHostAll + framesWithTexts, after.notifyHostAll);
  EXPECT_EQ(before.recompileAll + framesWithTexts, after.recompileAll);
  EXPECT_EQ(before.resolveAliases + framesWithTexts, after.resolveAliases);
  EXPECT_EQ(before.runLoadScripts + framesWithTexts, after.runLoadScripts);
  EXPECT_EQ(before.showCurrentInterface + framesWithTexts, after.showCurrentInterface);
  EXPECT_EQ(size_t(framesWithTexts), Events("received").size());
  EXPECT_EQ("received", g_events.back()) << "the report follows the texts";
}

TEST_F(ReceivedPassesTest, PassesRunBeforeAPacketOfAnotherKindAndAfterTheLastText) {
  ConnectLogged();
  const Bytes selectSecond =
      Cat({Word(26), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(6), Str("Second")});
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::string> events;
    uint32_t passes;
  } cases[] = {
      {"one text", TextRecord("<A/>"), {"apply:<A/>", "received"}, 1},
      {"two texts",
       Cat({TextRecord("<A/>"), TextRecord("<B/>")}),
       {"apply:<A/>", "apply:<B/>", "received"},
       1},
      {"texts around a page change",
       Cat({TextRecord("<A/>"), TextRecord("<B/>"), selectSecond, TextRecord("<C/>")}),
       {"apply:<A/>", "apply:<B/>", "received", "selected:Second", "apply:<C/>", "received"},
       2},
      {"a keep-alive between texts", Cat({TextRecord("<A/>"), Word(0), TextRecord("<B/>")}),
       {"apply:<A/>", "apply:<B/>", "received"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_->switchInterface(page_);
    g_events.clear();
    const RuntimePassCounts before = Runtime_PassCounts(*runtime_);
    PeerSend(c.stream);
    Settle();
    EXPECT_EQ(c.events, g_events);
    EXPECT_EQ(before.recompileAll + c.passes, Runtime_PassCounts(*runtime_).recompileAll);
    EXPECT_EQ(before.runLoadScripts + c.passes, Runtime_PassCounts(*runtime_).runLoadScripts);
  }
}

void PacketLogged(const uint8_t* packet, int32_t length) {
  g_events.push_back("packet:" + std::string(reinterpret_cast<const char*>(packet), size_t(length)));
}

// Texts that alternate with records of other kinds: a frame runs the
// passes once whatever the kinds, and every packet that something sees
// (a page change, a packet for the host's hook) meets the project as the
// texts before it left it, their passes run. Packets nothing takes wait
// for nothing.
TEST_F(ReceivedPassesTest, MixedRecordsRunThePassesOncePerFrameInTheirOrder) {
  ConnectLogged();
  const Bytes selectSecond =
      Cat({Word(26), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(6), Str("Second")});
  const Bytes selectMain = Cat({Word(24), Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(4), Str("Main")});
  const Bytes oneByte = Cat({Word(1), Str("x")});
  struct Case {
    const char* name;
    bool hostTakesPackets;
    Bytes other;       // follows each text (alternating with other2)
    Bytes other2;
    const char* seen;  // the event of each other record ("": none)
    int32_t maxFrames; // frames the lot may take
  } cases[] = {
      {"texts and page changes", false, selectSecond, selectMain, "selected:", 200},
      {"texts and packets the host takes", true, oneByte, oneByte, "packet:", 200},
      {"texts and packets nobody takes", false, oneByte, oneByte, "", 2},
  };
  constexpr int kPairs = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_->switchInterface(page_);
    runtime_->hooks.onStreamPacket = c.hostTakesPackets ? PacketLogged : nullptr;
    g_events.clear();
    Bytes stream;
    for (int k = 0; k < kPairs; k++) {
      const Bytes text = TextRecord("<T" + std::to_string(k) + "/>");
      stream.insert(stream.end(), text.begin(), text.end());
      const Bytes& other = k % 2 ? c.other2 : c.other;
      stream.insert(stream.end(), other.begin(), other.end());
    }
    PeerSend(stream);
    // Frames until every text is in; each runs the passes at most once.
    int frames = 0;
    while (Events("apply").size() < size_t(kPairs) && frames < 400) {
      const uint32_t before = Runtime_PassCounts(*runtime_).recompileAll;
      Frame();
      frames++;
      EXPECT_GE(before + 1, Runtime_PassCounts(*runtime_).recompileAll) << "frame " << frames;
    }
    ASSERT_EQ(size_t(kPairs), Events("apply").size());
    EXPECT_LE(frames, c.maxFrames);
    Settle();
    if (c.seen[0]) {
      ASSERT_EQ(size_t(kPairs), Events(c.seen).size());
    } else {
      EXPECT_GE(size_t(frames), Events("received").size()) << "nothing waits for packets nobody takes";
    }
    // In order, and no packet seen before the passes of the texts ahead of it.
    int applied = 0;
    int unreported = 0;
    for (const std::string& e : g_events) {
      if (e.rfind("apply:", 0) == 0) {
        EXPECT_EQ("apply:<T" + std::to_string(applied) + "/>", e);
        applied++;
        unreported++;
      } else if (e == "received") {
        unreported = 0;
      } else {
        EXPECT_EQ(0, unreported) << e << " after text " << applied;
      }
    }
    EXPECT_EQ(0, unreported) << "the last texts are followed by their passes";
    runtime_->hooks.onStreamPacket = nullptr;
  }
}

// The texts a device sent during an upload wait for its end and then form
// one batch.
TEST_F(ReceivedPassesTest, TextsHeldDuringAnUploadAreAppliedAsOneBatch) {
  ConnectLogged();
  static int s_peer = -1;
  static int s_frames = 0;
  s_peer = peer_;
  s_frames = 0;
  Window_SetFrameHook(
      [](WINDOW*, void*) -> int32_t {
        if (++s_frames == 3) {
          Bytes texts = Cat({TextRecord("<A/>"), TextRecord("<B/>"), TextRecord("<C/>")});
          send(s_peer, texts.data(), texts.size(), MSG_NOSIGNAL);
        }
        return 1;
      },
      nullptr);
  const RuntimePassCounts before = Runtime_PassCounts(*runtime_);
  // The peer does not read: the upload spans frames until cancelled.
  const std::string big(8 << 20, 'x');
  g_cancelAfter = 12;
  EXPECT_EQ(UPLOAD_CANCELLED, runtime_->uploadXml(big.c_str(), int32_t(big.size())));
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_GE(s_frames, 3);
  EXPECT_EQ((std::vector<std::string>{"apply:<A/>", "apply:<B/>", "apply:<C/>", "received"}), g_events);
  EXPECT_EQ(before.recompileAll + 1, Runtime_PassCounts(*runtime_).recompileAll);
}

// A stream broken after texts in the same read: the texts' passes and the
// report come before the host hears of the loss.
TEST_F(ReceivedPassesTest, TextsBeforeABrokenStreamAreReportedBeforeTheLoss) {
  ConnectLogged();
  const RuntimePassCounts before = Runtime_PassCounts(*runtime_);
  PeerSend(Cat({TextRecord("<A/>"), TextRecord("<B/>"), Word(0xFFFFFFFF)}));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"apply:<A/>", "apply:<B/>", "received", "connection:0"}), g_events);
  EXPECT_EQ(before.recompileAll + 1, Runtime_PassCounts(*runtime_).recompileAll);
  EXPECT_EQ((std::vector<int32_t>{1, 0}), g_connection);
}

}  // namespace
