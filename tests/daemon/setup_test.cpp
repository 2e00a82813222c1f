// The stored bindings ("Setup"): what is written reads back to the same
// bindings, whatever bytes the names hold; a name can never add a line or
// an attribute; whole lines only within the size limit; the restore rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "daemon/daemon_setup.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/strings.h"

namespace {

struct Binding {
  int32_t list;
  std::string local, host, remote;
  uint32_t address;
  int32_t port = 0;
};

// Makes configured bindings in an engine, as the stored setup does.
void Configure(DAEMON* engine, const Binding& b, int32_t id) {
  ASSERT_NE(nullptr, engine->restoreConfiguredPort(b.list, b.local.c_str(), b.host.c_str(), b.address, b.port,
                                                    b.remote.c_str(), id));
}

std::string Format(DAEMON* engine, int32_t* leftOut = nullptr) {
  dstring text;
  int32_t n = DaemonSetup_Format(engine, &text);
  if (leftOut) *leftOut = n;
  return text.c_str();
}

std::vector<Binding> Configured(DAEMON* engine) {
  std::vector<Binding> out;
  for (int32_t list = 0; list < 4; ++list) {
    for (SHAREDPORT* p = engine->ports[list].first; p; p = p->next) {
      if (p->configured) {
        out.push_back({list, p->name(), p->host.c_str(), p->remoteName.c_str(), p->address, p->port});
      }
    }
  }
  return out;
}

TEST(DaemonSetupTest, EveryNameReadsBackUnchanged) {
  struct Case {
    const char* what;
    Binding binding;
  };
  const std::string longName(255, 'n');
  const std::vector<Case> cases = {
      {"plain", {BRIDGE_MIDI_OUTPUTS, "Out A", "studio", "Port 1", 0x0A000002u, 9001}},
      {"an address without its port", {BRIDGE_MIDI_OUTPUTS, "Out A", "studio", "Port 1", 0x0A000002u, 0}},
      {"quotes", {BRIDGE_MIDI_INPUTS, "In \"1\"", "ho\"st", "\"", 0}},
      {"backslashes", {BRIDGE_MIDI_OUTPUTS, "a\\", "\\\\", "x\\\"y", 0}},
      {"injection", {BRIDGE_MIDI_OUTPUTS, "Out", "evil\"/><KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"evil\" remote=\"x\"/><X a=\"",
                     "P", 0}},
      {"cp1252", {BRIDGE_MIDI_INPUTS, "Caf\xE9 \x80\x9F", "h\xF6st", "\xFF\xA0", 0}},
      {"255 characters", {BRIDGE_KBMOUSE_OUTPUTS, longName, longName, longName, 0x7F000001u, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DAEMON written;
    Configure(&written, c.binding, 7);
    std::string text = Format(&written);
    // One line per binding: nothing a name holds starts another.
    EXPECT_EQ(1u, size_t(std::count(text.begin(), text.end(), '\n'))) << text;
    DAEMON read;
    EXPECT_EQ(1, DaemonSetup_RestoreText(&read, text.c_str())) << text;
    std::vector<Binding> back = Configured(&read);
    ASSERT_EQ(1u, back.size()) << text;
    EXPECT_EQ(c.binding.list, back[0].list);
    EXPECT_EQ(c.binding.local, back[0].local);
    EXPECT_EQ(c.binding.host, back[0].host);
    EXPECT_EQ(c.binding.remote, back[0].remote);
    EXPECT_EQ(c.binding.address, back[0].address);
    EXPECT_EQ(c.binding.port, back[0].port);
    // Written again, the text is the same.
    EXPECT_EQ(text, Format(&read));
  }
}

TEST(DaemonSetupTest, GoldenLinesInListOrder) {
  DAEMON engine;
  Configure(&engine, {BRIDGE_KBMOUSE_OUTPUTS, "Mouse and Keyboard", "pad", "Keys", 0x0A000002u, 8001}, 3);
  Configure(&engine, {BRIDGE_MIDI_OUTPUTS, "Out A", "studio", "Port 1", 0}, 2);
  Configure(&engine, {BRIDGE_MIDI_OUTPUTS, "Out B", "studio", "Port 3", 0x0A000003u}, 4);
  Configure(&engine, {BRIDGE_MIDI_INPUTS, "In \"B\"", "studio", "Port 2", 0}, 1);
  EXPECT_EQ(
      "<MIDITARGET type=\"0\" local=\"In \\\"B\\\"\" host=\"studio\" remote=\"Port 2\"/>\n"
      "<MIDITARGET type=\"1\" local=\"Out A\" host=\"studio\" remote=\"Port 1\"/>\n"
      "<MIDITARGET type=\"1\" local=\"Out B\" host=\"studio\" remote=\"Port 3\" address=\"10.0.0.3\"/>\n"
      "<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"pad\" remote=\"Keys\" address=\"10.0.0.2\" "
      "port=\"8001\"/>\n",
      Format(&engine));
}

TEST(DaemonSetupTest, RestoresTheStoredCaseWithItsIdAndIgnoresOtherElements) {
  RecordingHandler midi;
  midi.names[PORT_OUTPUT] = {"Out A", "Out B"};
  DAEMON engine;
  engine.setHandlers(&midi, nullptr);
  const char* text =
      "<MIDITARGET type=\"1\" local=\"Out A\" host=\"studio\" remote=\"Port 1\"/>\n"
      "<OTHER type=\"0\" local=\"In\" host=\"h\" remote=\"r\"/>\n"
      "<MIDITARGET type=\"7\" local=\"In X\" host=\"h\" remote=\"R\"/>\n"
      "<MIDITARGET type=\"0\" local=\"No remote\" host=\"h\"/>\n"
      "<MIDITARGET type=\"1\" local=\"Out B\" host=\"studio\" remote=\"Port 2\" address=\"10.0.0.5\" port=\"9001\"/>\n";
  EXPECT_EQ(3, DaemonSetup_RestoreText(&engine, text));
  SHAREDPORT* out = engine.ports[BRIDGE_MIDI_OUTPUTS].find("Out A");
  ASSERT_NE(nullptr, out);
  EXPECT_TRUE(out->configured);
  EXPECT_EQ(1000, out->id);
  EXPECT_STREQ("studio", out->host.c_str());
  EXPECT_STREQ("Port 1", out->remoteName.c_str());
  EXPECT_EQ(0u, out->address);
  EXPECT_EQ(nullptr, out->peer);
  EXPECT_EQ(nullptr, out->localPort) << "a binding without the peer's address waits for the user, closed";
  // The binding with its peer's address and port opens its present device.
  SHAREDPORT* located = engine.ports[BRIDGE_MIDI_OUTPUTS].find("Out B");
  ASSERT_NE(nullptr, located);
  EXPECT_EQ(1002, located->id);
  EXPECT_EQ(0x0A000005u, located->address);
  EXPECT_EQ(9001, located->port);
  EXPECT_NE(nullptr, located->localPort) << "a present device is opened for its binding";
  // A type beyond 1 is clamped to an output; a binding without remote name
  // makes no port.
  SHAREDPORT* clamped = engine.ports[BRIDGE_MIDI_OUTPUTS].find("In X");
  ASSERT_NE(nullptr, clamped);
  EXPECT_EQ(1001, clamped->id);
  EXPECT_EQ(nullptr, engine.ports[BRIDGE_MIDI_INPUTS].find("No remote"));
  EXPECT_EQ(nullptr, engine.ports[BRIDGE_MIDI_INPUTS].find("In"));
}

TEST(DaemonSetupTest, AbsentDeviceBindingSurvivesRefreshesAndIsWrittenBack) {
  RecordingHandler midi;
  DAEMON engine;
  engine.setHandlers(&midi, nullptr);
  const std::string line = "<MIDITARGET type=\"1\" local=\"Gone\" host=\"studio\" remote=\"P\"/>\n";
  ASSERT_EQ(1, DaemonSetup_RestoreText(&engine, line.c_str()));
  for (int i = 0; i < 3; ++i) engine.refreshMidiPorts();
  ASSERT_NE(nullptr, engine.ports[BRIDGE_MIDI_OUTPUTS].find("Gone"));
  EXPECT_EQ(line, Format(&engine));
}

TEST(DaemonSetupTest, OnlyConfiguredBindingsWithHostAreWritten) {
  RecordingHandler midi;
  midi.names[PORT_INPUT] = {"Local only"};
  DAEMON engine;
  engine.setHandlers(&midi, nullptr);
  engine.refreshMidiPorts();
  Configure(&engine, {BRIDGE_MIDI_OUTPUTS, "No host", "", "R", 0}, 1);
  ASSERT_NE(nullptr, engine.ports[BRIDGE_MIDI_INPUTS].find("Local only"));
  EXPECT_EQ("", Format(&engine));
}

TEST(DaemonSetupTest, TooManyBindingsKeepWholeLinesWithinTheLimit) {
  DAEMON engine;
  const std::string longName(200, 'x');
  int32_t id = 1;
  // 4 lists of 256 long bindings: far more than the value holds.
  for (int32_t list = 0; list < 4; ++list) {
    for (int32_t i = 0; i < BRIDGE_MAX_PORTS; ++i) {
      std::string n = std::to_string(i) + longName;
      Configure(&engine, {list, n, longName + "\"\\", longName, 0}, id++);
    }
  }
  EXPECT_EQ(nullptr, engine.restoreConfiguredPort(0, "one more", "h", 0, 0, "r", id)) << "a list holds 256";
  int32_t leftOut = 0;
  std::string text = Format(&engine, &leftOut);
  EXPECT_GT(leftOut, 0);
  EXPECT_LE(text.size(), size_t(DAEMON_SETUP_MAX));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ('\n', text.back()) << "no line is cut";
  size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(size_t(4 * BRIDGE_MAX_PORTS - leftOut), lines);
  DAEMON read;
  EXPECT_EQ(int32_t(lines), DaemonSetup_RestoreText(&read, text.c_str()));
}

TEST(DaemonSetupTest, WritesAndReadsThePreference) {
  char folder[] = "/tmp/orvex-setup-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  setenv("XDG_CONFIG_HOME", folder, 1);
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  DAEMON engine;
  Configure(&engine, {BRIDGE_MIDI_INPUTS, "In", "studio", "Port \"9\"", 0x0A000005u}, 1);
  ASSERT_EQ(1, DaemonSetup_Write(&engine));
  DAEMON read;
  EXPECT_EQ(1, DaemonSetup_Restore(&read));
  std::vector<Binding> back = Configured(&read);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ("Port \"9\"", back[0].remote);
  EXPECT_EQ(0x0A000005u, back[0].address);
  Prefs_ForgetApplicationCodeForTests();
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace

namespace {

// A stored binding binds only at the address and port it was made with,
// whether the engine finds the peer or the peer asks; a look-alike of the
// host elsewhere, or another process at the peer's address, gets nothing.
// One stored without an address binds nobody and is written back as it
// was: the user connects it in the setup window. One stored with an address
// but without its port takes the port of its first peer at that address.
TEST(DaemonSetupTest, StoredBindingsBindOnlyAtTheirPeersAddressAndPort) {
  struct Case {
    const char* what;
    int32_t list;
    uint32_t stored;
    int32_t storedPort;
    uint32_t announcer;
    int32_t announcerPort;
    bool binds;
    const char* written;  // the address and port attributes written back ("" for none)
  };
  const Case cases[] = {
      {"synthesiser, older value without address", BRIDGE_KBMOUSE_OUTPUTS, 0, 0, kPeerA, 8001, false, ""},
      {"synthesiser, the address it was made with", BRIDGE_KBMOUSE_OUTPUTS, kPeerA, 8001, kPeerA, 8001, true,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"synthesiser, a look-alike host elsewhere", BRIDGE_KBMOUSE_OUTPUTS, kPeerA, 8001, kPeerB, 8001, false,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"synthesiser, another port at the peer's address", BRIDGE_KBMOUSE_OUTPUTS, kPeerA, 8001, kPeerA, 5000, false,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"MIDI, older value without address", BRIDGE_MIDI_OUTPUTS, 0, 0, kPeerA, 8001, false, ""},
      {"MIDI, the address it was made with", BRIDGE_MIDI_OUTPUTS, kPeerA, 8001, kPeerA, 8001, true,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"MIDI, a look-alike host elsewhere", BRIDGE_MIDI_OUTPUTS, kPeerA, 8001, kPeerB, 8001, false,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"MIDI, another port at the peer's address", BRIDGE_MIDI_OUTPUTS, kPeerA, 8001, kPeerA, 5000, false,
       " address=\"10.0.0.2\" port=\"8001\""},
      {"MIDI, an address stored without its port", BRIDGE_MIDI_OUTPUTS, kPeerA, 0, kPeerA, 5000, true,
       " address=\"10.0.0.2\" port=\"5000\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool midi = c.list == BRIDGE_MIDI_OUTPUTS;
    const char* local = midi ? "Synth" : "Mouse and Keyboard";
    DAEMON engine;
    Rig rig(&engine);
    rig.midi.names[PORT_OUTPUT] = {"Synth"};
    rig.kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
    engine.refreshMidiPorts();
    engine.refreshKbMousePorts();
    ASSERT_NE(nullptr, engine.restoreConfiguredPort(c.list, local, "pad", c.stored, c.storedPort, "Keys",
                                                     DAEMON_SETUP_FIRST_ID));
    const std::string before = Format(&engine);
    rig.from(c.announcer, Reply("pad"), c.announcerPort);
    engine.servicePorts(midi ? BRIDGE_FAMILY_MIDI : BRIDGE_FAMILY_KBMOUSE);
    // The peer asks for the binding itself too.
    rig.from(c.announcer, Msg(midi ? "/midi/in" : "/kbms/in").tags(",iss").i(5).str("Keys").str(local).b,
             c.announcerPort);
    SHAREDPORT* p = rig.port(c.list, local);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.binds, p->peer != nullptr);
    const std::vector<std::string> binds = [&] {
      std::vector<std::string> out;
      for (const std::string& m : rig.to(c.announcer, c.announcerPort)) {
        if (m.find(",iss") != std::string::npos) out.push_back(m);
      }
      return out;
    }();
    EXPECT_EQ(c.binds, !binds.empty()) << "the engine sends its bind only to the peer it binds";
    if (!c.binds) {
      // A MIDI binding with its peer's address keeps its device open while
      // it waits; the synthesiser and a binding without address stay shut.
      if (!midi || c.stored == 0) {
        EXPECT_TRUE((midi ? rig.midi : rig.kbmouse).open.empty()) << "left closed";
      }
      EXPECT_EQ(before, Format(&engine)) << "nothing of the announcer is stored";
    }
    const std::string text = Format(&engine);
    EXPECT_EQ(std::string(midi ? "<MIDITARGET" : "<KBMOUSETARGET") + " type=\"1\" local=\"" + local +
                  "\" host=\"pad\" remote=\"Keys\"" + c.written + "/>\n",
              text);
  }
}

}  // namespace
