#include "bridge/daemon.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bridge/daemon_testing.h"
#include "platform/host/thread.h"
#include "daemon_fixture.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
constexpr uint32_t kStranger = 0x0A000009u;

// ---------------------------------------------------------------------------
// Message layouts

TEST(DaemonLayoutTest, EachMessageHasItsLayout) {
  Rig rig;
  rig.engine->stop(false);
  rig.transport.sent.clear();
  rig.engine->start(DAEMON_DAEMON_FLAGS & ~(DAEMON_BIND_UDP | DAEMON_BLOCKING_UDP));
  // The start announcement.
  ASSERT_FALSE(rig.transport.sent.empty());
  EXPECT_EQ(kBroadcast, rig.transport.sent[0].address);
  EXPECT_EQ(Bundle({Msg("/hostname").tags(",siii").str("thishost").i(0).i(0).i(-1).b}), rig.transport.sent[0].bytes);
  rig.transport.sent.clear();

  // A bind of a local output answers with a 24-byte state.
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.midi.names[PORT_INPUT] = {"Keys"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(7).str("A out").str("Synth").b);
  ASSERT_EQ(1u, rig.transport.sent.size());
  Bytes state = Msg("/midi/in").tags(",ii").i(7).i(2).b;
  EXPECT_EQ(24u, state.size());
  EXPECT_EQ(Bundle({state}), rig.transport.sent[0].bytes);

  // A state query is 20 bytes and answered on its own address.
  rig.transport.sent.clear();
  Bytes query = Msg("/midi/in").tags(",i").i(7).b;
  EXPECT_EQ(20u, query.size());
  rig.from(kPeerA, query);
  EXPECT_EQ((Strings{"/midi/in ,ii 7 2"}), rig.to(kPeerA));

  // The user's connect sends a bind with the discovery reply first.
  rig.transport.sent.clear();
  ASSERT_EQ(1, rig.engine->setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "alpha", kPeerA, 8001, "A in",
                                             BRIDGE_DATAGRAM, nullptr));
  int32_t id = rig.port(BRIDGE_MIDI_INPUTS, "Keys")->id;
  ASSERT_EQ(1u, rig.transport.sent.size());
  EXPECT_EQ(Bundle({Msg("/hostname").tags(",siii").str("thishost").i(0).i(0).i(-1).b,
                    Msg("/midi/in").tags(",iss").i(id).str("Keys").str("A in").b}),
            rig.transport.sent[0].bytes);

  // Data: once the peer reports the binding open, input leaves as ",ib".
  rig.from(kPeerA, Msg("/midi/in").tags(",ii").i(id).i(2).b);
  rig.transport.sent.clear();
  rig.midi.find("Keys")->input.push_back({{0x90, 0x40, 0x7F}, 0});
  rig.engine->forwardPortInput(BRIDGE_FAMILY_MIDI);
  ASSERT_EQ(1u, rig.transport.sent.size());
  EXPECT_EQ(Msg("/midi/out").tags(",ib").i(id).blob({0x90, 0x40, 0x7F}).b, rig.transport.sent[0].bytes);

  // A port-list request is answered with the names of the present ports.
  rig.transport.sent.clear();
  rig.from(kStranger, Msg("/midi/out").b, 5000);
  EXPECT_EQ(Bundle({Msg("/midi/out").tags(",s").str("Synth").b}), rig.transport.sent.at(0).bytes);

  // Stop says goodbye everywhere with the bare 12-byte address.
  rig.transport.sent.clear();
  EXPECT_EQ(1, rig.engine->stop(false));
  Bytes bye = Msg("/disconnect").b;
  ASSERT_EQ(12u, bye.size());
  int32_t goodbyes = 0;
  for (const Sent& s : rig.transport.sent) goodbyes += s.bytes == bye;
  EXPECT_EQ(3, goodbyes);  // broadcast, loopback, the peer
  EXPECT_EQ(Strings{"/disconnect"}, rig.to(kPeerA));
}

// Stop answers 1 once nothing of the engine is left to receive or send:
// no socket, no peer, and only the configured ports when they are kept; a
// second stop answers the same.
TEST(DaemonStopTest, StopAnswersOneWithEverythingGone) {
  for (const bool keep : {false, true}) {
    Rig rig;
    rig.midi.names[PORT_OUTPUT] = {"Synth", "Drums"};
    rig.engine->refreshMidiPorts();
    rig.peer(kPeerA, "alpha");
    ASSERT_EQ(1, rig.engine->setPortConnection("Synth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "alpha", kPeerA, 8001,
                                               "A in", BRIDGE_DATAGRAM, nullptr));
    ASSERT_NE(0, Daemon_LocalPort(rig.engine)) << "the engine has its socket before the stop";
    ASSERT_EQ(1, rig.engine->peers.count);
    EXPECT_EQ(1, rig.engine->stop(keep)) << "keep " << keep;
    EXPECT_EQ(0, Daemon_LocalPort(rig.engine)) << "keep " << keep;
    EXPECT_EQ(0, rig.engine->peers.count) << "keep " << keep;
    SHAREDPORT* synth = rig.port(BRIDGE_MIDI_OUTPUTS, "Synth");
    EXPECT_EQ(keep, synth != nullptr) << "the configured port stays only when kept";
    if (synth) {
      EXPECT_EQ(nullptr, synth->peer) << "its live link ends";
    }
    EXPECT_EQ(nullptr, rig.port(BRIDGE_MIDI_OUTPUTS, "Drums")) << "keep " << keep;
    EXPECT_EQ(1, rig.engine->stop(false)) << "stopping a stopped engine";
    EXPECT_EQ(0, Daemon_LocalPort(rig.engine));
  }
}

TEST(DaemonLayoutTest, SyncAndTimedData) {
  Rig rig;
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha", -1);  // -1: the port the reply came from
  {
    OsMutexLock lock(rig.engine->peersLock);
    ASSERT_EQ(1, rig.engine->peers.count);
    EXPECT_EQ(8001, rig.engine->peers.first->syncPort);
    EXPECT_EQ(1, rig.engine->peers.first->syncState);
  }
  rig.transport.sent.clear();
  rig.from(kPeerA, Msg("/sync").tags(",h").h(1234).b);
  Strings sync = rig.to(kPeerA);
  ASSERT_EQ(1u, sync.size());
  EXPECT_EQ(0u, sync[0].find("/sync ,hhh h1234 h5000000 h"));
  EXPECT_EQ(3, rig.engine->peers.first->syncState);
  // "/sync" that announces more times than it carries is ignored.
  rig.from(kPeerA, Msg("/sync").tags(",hhhh").h(1).b);
  EXPECT_EQ(3, rig.engine->peers.first->syncState);
  rig.from(kPeerA, Msg("/sync").tags(",hhhh").h(1).h(2).h(3).h(4).b);
  EXPECT_EQ(4, rig.engine->peers.first->syncState);
  // From an unknown address nothing happens.
  rig.transport.sent.clear();
  rig.from(kStranger, Msg("/sync").tags(",h").h(1).b);
  EXPECT_TRUE(rig.transport.sent.empty());

  // Timed data: records after the first that overruns are not delivered;
  // times move onto this machine's clock.
  rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(3).str("A out").str("Synth").b);
  Bytes records = Msg("").b;
  records.clear();
  auto record = [&](int64_t t, const Bytes& data, uint32_t claimed) {
    Msg m("");
    m.b.clear();
    m.h(t).i(int32_t(claimed));
    records.insert(records.end(), m.b.begin(), m.b.end());
    records.insert(records.end(), data.begin(), data.end());
  };
  record(1000, {0x90, 1, 2}, 3);
  record(1500, {0x80, 1, 0}, 3);
  record(2000, {0xB0, 7}, 40);  // claims more than is left
  rig.midi.log.clear();
  rig.time = 9000;
  rig.from(kPeerA, Msg("/midi/out").tags(",ihb").i(3).h(500).blob(records).b);
  EXPECT_EQ((Strings{"send Synth 900102 9500", "send Synth 800100 10000"}), rig.midi.log);
}

// ---------------------------------------------------------------------------
// Who may bind and send

struct SecurityCase {
  const char* what;
  std::function<void(Rig&)> act;
  Strings kbmouseLog;  // what reached the synthesiser
  Strings toSender;    // what the engine answered at 10.0.0.3:8001
};

// Configures "Mouse and Keyboard" for host "alpha" at 10.0.0.2 whose port
// is "remote", and lets that peer bind it with id 9.
void BindSynthesiser(Rig& rig) {
  rig.engine->setPortConnection("Mouse and Keyboard", BRIDGE_FAMILY_KBMOUSE, PORT_OUTPUT, "alpha", kPeerA, 8001,
                                "remote", BRIDGE_DATAGRAM, nullptr);
  rig.from(kPeerA, Msg("/kbms/in").tags(",iss").i(9).str("remote").str("Mouse and Keyboard").b);
  rig.kbmouse.log.clear();
  rig.transport.sent.clear();
}

Bytes KeyData(int32_t id) { return Msg("/kbms/out").tags(",ib").i(id).blob({0, 0, 0, 6, 0, 0, 0, 65}).b; }

TEST(DaemonSecurityTest, OnlyTheBoundPeerReachesTheSynthesiser) {
  const std::string keys = "send Mouse and Keyboard 0000000600000041 0";
  SecurityCase cases[] = {
      {"id 0 from a stranger", [](Rig& r) { r.from(kStranger, KeyData(0), 5000); }, {}, {}},
      {"id 0 from a peer", [](Rig& r) { r.from(kPeerB, KeyData(0)); }, {}, {"/kbms/in ,ii 0 0"}},
      {"the bound id from a peer that is not bound", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerB, KeyData(9));
       }, {}, {"/kbms/in ,ii 9 0"}},
      {"the bound id from the peer's address but another port", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, KeyData(9), 5000);
       }, {}, {}},
      {"the bound id from the bound peer", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, KeyData(9));
       }, {keys}, {}},
      {"a peer's bind without a configured binding", [](Rig& r) {
         r.from(kPeerB, Msg("/kbms/in").tags(",iss").i(4).str("x").str("Mouse and Keyboard").b);
         r.from(kPeerB, KeyData(4));
       }, {}, {"/kbms/in ,ii 4 0", "/kbms/in ,ii 4 0"}},
      {"the configured host name from another address", [](Rig& r) {
         BindSynthesiser(r);
         r.peer(kPeerB, "alpha");
         r.from(kPeerB, Msg("/kbms/in").tags(",iss").i(5).str("remote").str("Mouse and Keyboard").b);
         r.from(kPeerB, KeyData(5));
       }, {}, {"/kbms/in ,ii 5 0", "/kbms/in ,ii 5 0"}},
      {"the configured host at the bound peer's address, another port", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, Reply("alpha"), 5000);
         r.from(kPeerA, Msg("/kbms/in").tags(",iss").i(5).str("remote").str("Mouse and Keyboard").b, 5000);
         r.from(kPeerA, Msg("/kbms/out").tags(",ib").i(5).blob({0, 0, 0, 6, 0, 0, 0, 66}).b, 5000);
         r.from(kPeerA, KeyData(9));  // the bound peer's keys still arrive
       }, {keys}, {}},
      {"the configured peer renews the id", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, Msg("/kbms/in").tags(",iss").i(11).str("remote").str("Mouse and Keyboard").b);
         r.from(kPeerA, KeyData(9));
         r.from(kPeerA, KeyData(11));
       }, {keys}, {}},
      {"the configured peer with another remote port", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, Msg("/kbms/in").tags(",iss").i(12).str("other").str("Mouse and Keyboard").b);
         r.from(kPeerA, KeyData(12));
       }, {}, {}},
      {"an unbind ends the live link and releases the keys", [](Rig& r) {
         BindSynthesiser(r);
         r.from(kPeerA, Msg("/kbms/in").tags(",iss").i(9).str("").str("Mouse and Keyboard").b);
         r.from(kPeerA, KeyData(9));
         SHAREDPORT* p = r.port(BRIDGE_KBMOUSE_OUTPUTS, "Mouse and Keyboard");
         EXPECT_TRUE(p->configured);
         EXPECT_EQ("alpha", std::string(p->host.c_str()));
         EXPECT_EQ(nullptr, p->peer);
       }, {"close Mouse and Keyboard"}, {}},
  };
  for (const SecurityCase& c : cases) {
    Rig rig;
    rig.kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
    rig.engine->refreshKbMousePorts();
    rig.peer(kPeerA, "alpha");
    rig.peer(kPeerB, "beta");
    rig.transport.sent.clear();
    rig.kbmouse.log.clear();
    c.act(rig);
    Strings heard;
    for (const std::string& l : rig.kbmouse.log) {
      if (l.rfind("open", 0) != 0) heard.push_back(l);
    }
    EXPECT_EQ(c.kbmouseLog, heard) << c.what;
    EXPECT_EQ(c.toSender, rig.to(kPeerB)) << c.what;
  }
}

TEST(DaemonSecurityTest, RemotesNeverRedirectOrPruneConfiguredBindings) {
  Rig rig;
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.peer(kPeerB, "beta");
  rig.engine->setPortConnection("Synth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "alpha", kPeerA, 8001, "A in",
                                BRIDGE_DATAGRAM, nullptr);
  SHAREDPORT* p = rig.port(BRIDGE_MIDI_OUTPUTS, "Synth");
  ASSERT_EQ(rig.engine->peers.last, p->peer);  // alpha answered first
  // Another peer's bind is refused.
  rig.from(kPeerB, Msg("/midi/in").tags(",iss").i(40).str("B out").str("Synth").b);
  EXPECT_EQ("alpha", std::string(p->host.c_str()));
  EXPECT_NE(40, p->id);
  // The configured peer's unbind drops the live link only.
  rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(p->id).str("").str("Synth").b);
  EXPECT_EQ(nullptr, p->peer);
  EXPECT_TRUE(p->configured);
  EXPECT_EQ("A in", std::string(p->remoteName.c_str()));
  // A device absent at start-up keeps its stored binding through a prune,
  // and the binding comes back when the peer does.
  rig.midi.names[PORT_OUTPUT].clear();
  rig.engine->refreshMidiPorts();
  ASSERT_EQ(p, rig.port(BRIDGE_MIDI_OUTPUTS, "Synth"));
  rig.engine->servicePorts(BRIDGE_FAMILY_MIDI);
  EXPECT_EQ(rig.engine->peers.last, p->peer);
  // Counts follow the ports: one binding, one bound port at alpha.
  EXPECT_EQ(1, p->bindings);
  EXPECT_EQ(1, rig.engine->peers.last->boundPorts);
  EXPECT_EQ(0, rig.engine->peers.first->boundPorts);
}

// A peer elsewhere that announces the configured host's name (10.0.0.3,
// also "alpha"), or another process at alpha's address, against the user's
// binding of "Synth" to alpha at 10.0.0.2:8001.
struct LookAlikeCase {
  const char* what;
  std::function<void(Rig&, int32_t id)> act;
  Strings synth;        // what reached the local output
  Strings toLookAlike;  // what the engine answered the look-alike; "{id}" is the binding's id
  uint32_t boundAt;     // the bound peer's address afterwards, 0 for none
};

Bytes NoteData(int32_t id) { return Msg("/midi/out").tags(",ib").i(id).blob({0x90, 0x3C, 0x64}).b; }

TEST(DaemonSecurityTest, ALookAlikeElsewhereNeverTakesAConfiguredMidiBinding) {
  const LookAlikeCase cases[] = {
      {"the look-alike's bind and data, with its own id and the binding's",
       [](Rig& r, int32_t id) {
         r.from(kPeerB, Msg("/midi/in").tags(",iss").i(40).str("A in").str("Synth").b);
         r.from(kPeerB, NoteData(40));
         r.from(kPeerB, NoteData(id));
       },
       {},
       {"/midi/in ,ii 40 0", "/midi/in ,ii 40 0", "/midi/in ,ii {id} 0"},
       kPeerA},
      {"the real peer still renews the id and its data still arrives",
       [](Rig& r, int32_t) {
         r.from(kPeerA, Msg("/midi/in").tags(",iss").i(41).str("A in").str("Synth").b);
         r.from(kPeerA, NoteData(41));
       },
       {"send Synth 903c64 0"},
       {},
       kPeerA},
      {"the user connects again: the peer at the chosen address, not the newest of that name",
       [](Rig& r, int32_t) {
         r.engine->setPortConnection("Synth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "alpha", kPeerA, 8001, "A in",
                                     BRIDGE_DATAGRAM, nullptr);
       },
       {},
       {},
       kPeerA},
      {"a process at the peer's address on another port asks for the binding and sends data",
       [](Rig& r, int32_t id) {
         r.from(kPeerA, Reply("alpha"), 5000);
         r.from(kPeerA, Msg("/midi/in").tags(",iss").i(43).str("A in").str("Synth").b, 5000);
         r.from(kPeerA, Msg("/midi/out").tags(",ib").i(43).blob({0x80, 0x3C, 0}).b, 5000);
         r.from(kPeerA, Msg("/midi/out").tags(",ib").i(id).blob({0x80, 0x3C, 0}).b, 5000);
         r.from(kPeerA, NoteData(id));  // the real peer's data still arrives
         EXPECT_EQ((Strings{"/midi/in ,ii 43 0", "/midi/in ,ii 43 0", "/midi/in ,ii " + std::to_string(id) + " 0"}),
                   r.to(kPeerA, 5000));
       },
       {"send Synth 903c64 0"},
       {},
       kPeerA},
      {"the real peer leaves: the look-alike is not bound in its place",
       [](Rig& r, int32_t id) {
         r.from(kPeerA, Msg("/disconnect").b);
         r.clock.advanceMs(2000);
         r.engine->servicePeers();
         r.from(kPeerB, Msg("/midi/in").tags(",iss").i(42).str("A in").str("Synth").b);
         r.from(kPeerB, NoteData(id));
       },
       {},
       {"/midi/in ,ii 42 0", "/midi/in ,ii {id} 0"},
       0},
  };
  for (const LookAlikeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.midi.names[PORT_OUTPUT] = {"Synth"};
    rig.engine->refreshMidiPorts();
    rig.peer(kPeerA, "alpha");
    ASSERT_EQ(1, rig.engine->setPortConnection("Synth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "alpha", kPeerA, 8001,
                                               "A in", BRIDGE_DATAGRAM, nullptr));
    rig.peer(kPeerB, "alpha");
    SHAREDPORT* p = rig.port(BRIDGE_MIDI_OUTPUTS, "Synth");
    ASSERT_NE(nullptr, p->peer);
    ASSERT_EQ(kPeerA, p->peer->address);
    const int32_t id = p->id;
    rig.transport.sent.clear();
    rig.midi.log.clear();
    c.act(rig, id);
    Strings synth;
    for (const std::string& l : rig.midi.log) {
      if (l.rfind("send ", 0) == 0) synth.push_back(l);
    }
    EXPECT_EQ(c.synth, synth);
    Strings expected;
    for (std::string m : c.toLookAlike) {
      size_t at = m.find("{id}");
      if (at != std::string::npos) m.replace(at, 4, std::to_string(p->id));
      expected.push_back(m);
    }
    EXPECT_EQ(expected, rig.to(kPeerB));
    EXPECT_EQ(c.boundAt, p->peer ? p->peer->address : 0u);
    if (p->peer) {
      EXPECT_EQ(8001, p->peer->port);
    }
    EXPECT_EQ(kPeerA, p->address) << "the binding keeps the address it was made with";
    EXPECT_EQ(8001, p->port) << "and its port";
    EXPECT_EQ("alpha", std::string(p->host.c_str()));
    EXPECT_TRUE(p->configured);
  }
}

// A MIDI binding stored without its peer's address binds nobody, whoever
// answers with its host name first, until the user connects it; the local
// port stays closed meanwhile. Both directions: the look-alike's notes do
// not reach the local output, and the local input is not forwarded to it.
TEST(DaemonSecurityTest, AStoredMidiBindingWithoutAddressWaitsForTheUser) {
  struct Case {
    const char* what;
    int32_t list;
    uint32_t claimant;
  };
  const Case cases[] = {
      {"output, a look-alike answers first", BRIDGE_MIDI_OUTPUTS, kPeerB},
      {"output, the host's own machine answers first", BRIDGE_MIDI_OUTPUTS, kPeerA},
      {"input, a look-alike answers first", BRIDGE_MIDI_INPUTS, kPeerB},
      {"input, the host's own machine answers first", BRIDGE_MIDI_INPUTS, kPeerA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool output = c.list == BRIDGE_MIDI_OUTPUTS;
    const char* local = output ? "Synth" : "Keys";
    Rig rig;
    rig.midi.names[PORT_OUTPUT] = {"Synth"};
    rig.midi.names[PORT_INPUT] = {"Keys"};
    rig.engine->refreshMidiPorts();
    SHAREDPORT* p = rig.engine->restoreConfiguredPort(c.list, local, "alpha", 0, 0, "A port", 1000);
    ASSERT_NE(nullptr, p);
    rig.peer(c.claimant, "alpha");
    for (int32_t round = 0; round < 3; ++round) {
      rig.engine->servicePeers();
      rig.clock.advanceMs(1500);
    }
    // The claimant asks for the binding and sends data under the stored id
    // and its own.
    const char* bindAddress = output ? "/midi/in" : "/midi/out";
    rig.from(c.claimant, Msg(bindAddress).tags(",iss").i(40).str("A port").str(local).b);
    rig.from(c.claimant, NoteData(40));
    rig.from(c.claimant, NoteData(1000));
    rig.engine->forwardPortInput(BRIDGE_FAMILY_MIDI);
    EXPECT_EQ(nullptr, p->peer);
    EXPECT_EQ(0u, p->address);
    EXPECT_EQ(nullptr, p->localPort) << "nothing opens the local port";
    for (const std::string& m : rig.to(c.claimant)) {
      EXPECT_EQ(std::string::npos, m.find(",iss")) << "a bind was sent: " << m;
      EXPECT_NE(0u, m.rfind("/midi/out ,ib", 0)) << "input was forwarded: " << m;
    }
    EXPECT_EQ(Strings{}, rig.midi.log) << "no local port was opened or played";
    // The user connects it in the setup window: now it binds, there only.
    rig.transport.sent.clear();
    ASSERT_EQ(1, rig.engine->setPortConnection(local, BRIDGE_FAMILY_MIDI, output ? PORT_OUTPUT : PORT_INPUT, "alpha",
                                               kPeerA, 8001, "A port", BRIDGE_DATAGRAM, nullptr));
    rig.peer(kPeerA, "alpha");
    rig.engine->servicePorts(BRIDGE_FAMILY_MIDI);
    ASSERT_NE(nullptr, p->peer);
    EXPECT_EQ(kPeerA, p->peer->address);
    EXPECT_EQ(kPeerA, p->address);
    EXPECT_EQ(8001, p->port);
  }
}

TEST(DaemonSecurityTest, SelfRepliesAndPeerLimits) {
  Rig rig;
  // This host's name from a foreign address is an ordinary peer.
  rig.peer(kStranger, "thishost");
  rig.clock.advanceMs(1);
  ASSERT_EQ(1, rig.engine->peers.count);
  EXPECT_FALSE(rig.engine->peers.first->isSelf);
  EXPECT_EQ(kStranger, rig.engine->peers.first->address);
  // From a local address it is the self peer, at 127.0.0.1, once.
  rig.peer(kLocalIp, "thishost");
  rig.from(0x7F000001u, Reply("thishost"), 8001);
  ASSERT_EQ(2, rig.engine->peers.count);
  EXPECT_TRUE(rig.engine->peers.first->isSelf);
  EXPECT_EQ(0x7F000001u, rig.engine->peers.first->address);
  // Link-local repliers are never peers.
  rig.peer(0xA9FE0A14u, "linklocal");
  EXPECT_EQ(2, rig.engine->peers.count);

  // With 256 peers, a configured host still gets a place.
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.engine->refreshMidiPorts();
  rig.engine->setPortConnection("Synth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "wanted", 0x0B000001u, 8001, "in",
                                BRIDGE_DATAGRAM, nullptr);
  for (uint32_t i = 0; rig.engine->peers.count < BRIDGE_MAX_PEERS; ++i) {
    rig.clock.advanceMs(1);
    rig.peer(0x0C000000u + i, ("filler" + std::to_string(i)).c_str());
  }
  rig.peer(0x0B000002u, "unknown");
  PacketSource unknown = FromAddress(0x0B000002u, 8001);
  EXPECT_EQ(nullptr, rig.engine->findPeerBySource(&unknown));
  PacketSource wanted = FromAddress(0x0B000001u, 8001);
  rig.packet(Reply("wanted"), wanted);
  EXPECT_NE(nullptr, rig.engine->findPeerBySource(&wanted));
  EXPECT_EQ(BRIDGE_MAX_PEERS, rig.engine->peers.count);
  // The longest-silent one made room: the first stranger.
  PacketSource oldest = FromAddress(kStranger, 8001);
  EXPECT_EQ(nullptr, rig.engine->findPeerBySource(&oldest));

  // Peers make at most 32 ports per list.
  for (int32_t i = 0; i < 40; ++i) {
    rig.from(0x0C000005u, Msg("/midi/out").tags(",iss").i(100 + i).str("x").str(("made" + std::to_string(i)).c_str()).b);
  }
  EXPECT_EQ(BRIDGE_MAX_PEER_MADE_PORTS, rig.engine->peerMadePorts(BRIDGE_MIDI_INPUTS));
}

TEST(DaemonSecurityTest, AnswersToStrangersAreLimited) {
  Rig rig;
  for (int32_t i = 0; i < 80; ++i) rig.from(kStranger, Msg("/hostname").b, 4000 + i);
  EXPECT_EQ(size_t(BRIDGE_NON_PEER_ANSWERS_PER_SECOND), rig.transport.sent.size());
  rig.clock.advanceMs(1001);
  rig.from(kStranger, Msg("/hostname").b, 7000);
  EXPECT_EQ(size_t(BRIDGE_NON_PEER_ANSWERS_PER_SECOND) + 1, rig.transport.sent.size());
}

// ---------------------------------------------------------------------------
// Peers, ports and forwarding

TEST(DaemonPeerTest, SilentPeersArePingedAndDropped) {
  Rig rig;
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.peer(kPeerB, "beta");
  rig.from(kPeerB, Msg("/midi/in").tags(",iss").i(7).str("B out").str("Synth").b);
  rig.transport.sent.clear();
  rig.clock.advanceMs(4001);
  rig.engine->servicePeers();
  // The unbound peer is gone after just over 4 s; the bound one is pinged.
  ASSERT_EQ(1, rig.engine->peers.count);
  EXPECT_EQ(kPeerB, rig.engine->peers.first->address);
  EXPECT_EQ((Strings{"/orvex"}), rig.to(kPeerB));
  rig.clock.advanceMs(500);
  rig.engine->servicePeers();
  EXPECT_EQ(1u, rig.to(kPeerB).size());  // not again within a second
  rig.clock.advanceMs(2500);
  rig.engine->servicePeers();
  EXPECT_EQ(0, rig.engine->peers.count);
  SHAREDPORT* p = rig.port(BRIDGE_MIDI_OUTPUTS, "Synth");
  ASSERT_NE(nullptr, p);  // present, so it stays, unbound and closed
  EXPECT_EQ(0, p->bindings);
  EXPECT_EQ(nullptr, p->localPort);
  EXPECT_EQ(0, p->id);
}

// A discovery reply must carry every argument its type tags announce; one
// cut short makes no peer and names none, and the next whole reply from that
// address is taken, name and all.
TEST(DaemonPeerTest, RepliesShorterThanTheirTagsAreRefused) {
  struct Case {
    const char* what;
    Bytes reply;
    const char* name;  // the peer made, null for none
    int32_t version;
  };
  const Case cases[] = {
      {"integers announced, none sent", Msg("/orvex").tags(",siii").str("evil").b, nullptr, 0},
      {"three integers announced, two sent", Msg("/orvex").tags(",siii").str("evil").i(1).i(2).b, nullptr, 0},
      {"one integer announced, none sent", Msg("/orvex").tags(",si").str("evil").b, nullptr, 0},
      {"a name announced, none sent", Msg("/orvex").tags(",s").b, nullptr, 0},
      {"a string after the integers announced, none sent", Msg("/orvex").tags(",sis").str("evil").i(3).b, nullptr,
       0},
      {"a name cut inside its text", Bytes{'/', 'o', 'r', 'v', 'e', 'x', 0, 0, ',', 's', 'i', 0, 'e', 'v', 'i'},
       nullptr, 0},
      {"the whole reply", Reply("good", 2500, -1), "good", 2500},
      {"only the name, as announced", Msg("/orvex").tags(",s").str("good").b, "good", 0},
      {"one integer, as announced", Msg("/orvex").tags(",si").str("good").i(7).b, "good", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.from(kPeerA, c.reply);
    if (!c.name) {
      EXPECT_EQ(0, rig.engine->peers.count);
      rig.from(kPeerA, Reply("good", 2500, -1));
    }
    ASSERT_EQ(1, rig.engine->peers.count);
    const DaemonPeer* peer = rig.engine->peers.first;
    EXPECT_EQ("good", std::string(peer->hostName.c_str()));
    EXPECT_EQ(c.name ? c.version : 2500, peer->version);
  }
  // A later reply from the same address renames the peer it already is.
  Rig rig;
  rig.peer(kPeerA, "first");
  rig.peer(kPeerA, "second");
  ASSERT_EQ(1, rig.engine->peers.count);
  EXPECT_EQ("second", std::string(rig.engine->peers.first->hostName.c_str()));
}

TEST(DaemonPortTest, UnpluggedAndReplugged) {
  Rig rig;
  rig.midi.names[PORT_OUTPUT] = {"Synth", "Spare"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(7).str("A out").str("Synth").b);
  rig.transport.sent.clear();
  rig.midi.names[PORT_OUTPUT].clear();
  rig.engine->refreshMidiPorts();
  EXPECT_EQ(Strings{"/midi/in ,ii 7 1"}, rig.to(kPeerA));
  EXPECT_EQ(nullptr, rig.port(BRIDGE_MIDI_OUTPUTS, "Spare"));  // unbound and gone
  ASSERT_NE(nullptr, rig.port(BRIDGE_MIDI_OUTPUTS, "Synth"));  // bound: stays listed
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.transport.sent.clear();
  rig.engine->refreshMidiPorts();
  EXPECT_EQ(Strings{"/midi/in ,ii 7 2"}, rig.to(kPeerA));
  EXPECT_NE(nullptr, rig.port(BRIDGE_MIDI_OUTPUTS, "Synth")->localPort);
}

TEST(DaemonPortTest, ConnectingBeforeThePeerIsKnown) {
  Rig rig;
  rig.midi.names[PORT_INPUT] = {"Keys"};
  rig.engine->refreshMidiPorts();
  rig.engine->setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "alpha", kPeerA, 8001, "A in",
                                BRIDGE_DATAGRAM, nullptr);
  SHAREDPORT* p = rig.port(BRIDGE_MIDI_INPUTS, "Keys");
  EXPECT_EQ(1, p->bindings);
  rig.engine->servicePorts(BRIDGE_FAMILY_MIDI);
  rig.clock.advanceMs(500);
  rig.engine->servicePorts(BRIDGE_FAMILY_MIDI);
  EXPECT_EQ(Strings{"/orvex"}, rig.to(kBroadcast));  // at most once a second
  rig.peer(kPeerA, "alpha");
  rig.engine->servicePorts(BRIDGE_FAMILY_MIDI);
  EXPECT_EQ(rig.engine->peers.first, p->peer);
  // Binding when the peer answers counts once: a disconnect closes the port.
  EXPECT_EQ(1, p->bindings);
  EXPECT_EQ(1, rig.engine->peers.first->boundPorts);
  rig.engine->setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "", 0, 0, nullptr, BRIDGE_DATAGRAM, nullptr);
  EXPECT_EQ(0, p->bindings);
  EXPECT_EQ(nullptr, p->localPort);
  EXPECT_EQ(0, rig.engine->peers.first->boundPorts);
}

TEST(DaemonForwardTest, InputLeavesInWholeDatagrams) {
  Rig rig;
  rig.midi.names[PORT_INPUT] = {"Keys"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.engine->setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "alpha", kPeerA, 8001, "A in",
                                BRIDGE_DATAGRAM, nullptr);
  SHAREDPORT* p = rig.port(BRIDGE_MIDI_INPUTS, "Keys");
  RecordingHandler::Port* keys = rig.midi.find("Keys");
  ASSERT_NE(nullptr, keys);
  // Before the peer reports the binding open, input is discarded.
  keys->input.push_back({Bytes(3, 0x90), 0});
  rig.transport.sent.clear();
  rig.engine->forwardPortInput(BRIDGE_FAMILY_MIDI);
  EXPECT_TRUE(rig.transport.sent.empty());
  EXPECT_TRUE(keys->input.empty());
  rig.from(kPeerA, Msg("/midi/in").tags(",ii").i(p->id).i(2).b);
  rig.transport.sent.clear();
  rig.engine->forwardPortInput(BRIDGE_FAMILY_MIDI);
  EXPECT_TRUE(rig.transport.sent.empty());  // nothing stale replayed
  // 2000 bytes of input: two datagrams, none over 1472 bytes.
  keys->input.push_back({Bytes(1000, 0xF0), 0});
  keys->input.push_back({Bytes(1000, 0xF0), 0});
  // A message longer than the read buffer is dropped, not sent cut.
  keys->input.push_back({Bytes(1500, 0xF0), 0});
  keys->input.push_back({{0xC0, 5}, 0});
  rig.engine->forwardPortInput(BRIDGE_FAMILY_MIDI);
  ASSERT_EQ(2u, rig.transport.sent.size());
  size_t total = 0;
  for (const Sent& s : rig.transport.sent) {
    EXPECT_LE(s.bytes.size(), size_t(BRIDGE_DATAGRAM_SIZE));
    total += s.bytes.size() - 24;
  }
  EXPECT_EQ(2004u, total);  // 1000 + 1000 + 2 padded to 4
}

TEST(DaemonDispatchTest, BundleOfRequestsIsAnsweredTogether) {
  Rig rig;
  rig.midi.names[PORT_OUTPUT] = {"Synth"};
  rig.engine->refreshMidiPorts();
  rig.peer(kPeerA, "alpha");
  rig.transport.sent.clear();
  rig.from(kPeerA, Bundle({Msg("/midi/out").b, Msg("/midi/out").tags(",i").i(3).b}));
  // The state answer leaves at once; the port list with the packet's answers.
  ASSERT_EQ(2u, rig.transport.sent.size());
  EXPECT_EQ(Strings{"/midi/out ,ii 3 0"}, DecodePacket(rig.transport.sent[0].bytes));
  EXPECT_EQ(Strings{"/midi/out ,s 'Synth'"}, DecodePacket(rig.transport.sent[1].bytes));
  // Gates and exact addresses.
  rig.transport.sent.clear();
  rig.from(kPeerA, Msg("/midi/inx").tags(",i").i(3).b);
  rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(1).str("x").str("Synth").b, 9999);  // not a peer there
  EXPECT_TRUE(rig.transport.sent.empty());
  EXPECT_EQ(nullptr, rig.port(BRIDGE_MIDI_OUTPUTS, "Synth")->peer);
}

TEST(DaemonDispatchTest, PortListReplyKeepsWholeNamesThatFit) {
  Rig rig;
  for (int32_t i = 0; i < 255; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "A port with a long name %03d", i);
    rig.midi.names[PORT_OUTPUT].push_back(name);
  }
  rig.engine->refreshMidiPorts();
  rig.from(kStranger, Msg("/midi/out").b, 5000);
  ASSERT_EQ(1u, rig.transport.sent.size());
  EXPECT_LE(rig.transport.sent[0].bytes.size(), size_t(BRIDGE_DATAGRAM_SIZE));
  Strings m = DecodePacket(rig.transport.sent[0].bytes);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(std::string::npos, m[0].find('?'));
  EXPECT_NE(std::string::npos, m[0].find("'A port with a long name 000'"));
}

// ---------------------------------------------------------------------------
// A random walk of binds, unbinds, states, disconnects, time-outs and ports
// against a model of who is bound to what.

TEST(DaemonModelTest, RandomWalkKeepsCountsAndBounds) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    Rig rig;
    const char* names[] = {"P0", "P1", "P2", "P3"};
    rig.midi.names[PORT_OUTPUT] = {"P0", "P1", "P2", "P3"};
    rig.engine->refreshMidiPorts();
    const uint32_t addresses[] = {kPeerA, kPeerB, 0x0A000004u};
    const char* hosts[] = {"a", "b", "c"};
    for (int32_t step = 0; step < 400; ++step) {
      uint32_t peer = random() % 3;
      const char* port = names[random() % 4];
      int32_t id = int32_t(random() % 5);
      switch (random() % 9) {
        case 0:
          rig.peer(addresses[peer], hosts[peer]);
          break;
        case 1:
          rig.from(addresses[peer], Msg("/midi/in").tags(",iss").i(id).str("r").str(port).b);
          break;
        case 2:
          rig.from(addresses[peer], Msg("/midi/in").tags(",iss").i(id).str("").str(port).b);
          break;
        case 3:
          rig.from(addresses[peer], Msg("/midi/in").tags(",ii").i(id).i(int32_t(random() % 4) - 1).b);
          break;
        case 4:
          rig.from(addresses[peer], Msg("/disconnect").b);
          break;
        case 5:
          rig.clock.advanceMs(int32_t(random() % 3000));
          rig.engine->servicePeers();
          break;
        case 6: {
          std::vector<std::string> present;
          for (const char* n : names) {
            if (random() % 2) present.push_back(n);
          }
          rig.midi.names[PORT_OUTPUT] = present;
          rig.engine->refreshMidiPorts();
          break;
        }
        case 7:
          rig.engine->setPortConnection(port, BRIDGE_FAMILY_MIDI, PORT_OUTPUT, hosts[peer], addresses[peer], 8001,
                                        random() % 2 ? "r" : nullptr, BRIDGE_DATAGRAM, nullptr);
          break;
        default:
          rig.from(addresses[peer], Msg("/midi/out").tags(",ib").i(id).blob({0x90, 1, 1}).b);
          break;
      }
      // Invariants: counts derive from the ports, local ports are open
      // exactly while wanted, every bound peer is alive.
      std::map<DaemonPeer*, int32_t> bound;
      for (SHAREDPORT* p = rig.engine->ports[BRIDGE_MIDI_OUTPUTS].first; p; p = p->next) {
        ASSERT_TRUE(p->bindings == 0 || p->bindings == 1);
        if (p->peer) {
          bool alive = false;
          for (DaemonPeer* q = rig.engine->peers.first; q; q = q->next) alive |= q == p->peer;
          ASSERT_TRUE(alive) << "seed " << seed << " step " << step;
          bound[p->peer]++;
          ASSERT_NE(0, p->id);
        }
        if (!p->bindings) {
          ASSERT_EQ(nullptr, p->localPort);
        }
        if (p->localPort) {
          ASSERT_TRUE(p->present || p->peer);
        }
      }
      for (DaemonPeer* q = rig.engine->peers.first; q; q = q->next) ASSERT_EQ(bound[q], q->boundPorts);
      ASSERT_LE(rig.engine->peers.count, BRIDGE_MAX_PEERS);
      ASSERT_EQ(int32_t(rig.midi.open.size()), [&] {
        int32_t n = 0;
        for (SHAREDPORT* p = rig.engine->ports[BRIDGE_MIDI_OUTPUTS].first; p; p = p->next) n += p->localPort != nullptr;
        return n;
      }());
    }
  }
}

}  // namespace
