// OSC that reaches the editor while a device's project text is applied in
// parts: every ping sent during the apply runs once the text is whole (the
// whole editor, a device played by its own process, pings over UDP on
// loopback); and when more arrived while a project was held than the
// runtime keeps, the user is told once how many were dropped; so too when
// more pings wait for their script's turn than it keeps, or when datagrams
// longer than a receive takes were dropped.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/osc_pinger.h"
#include "controls/control.h"
#include "controls/messagebox.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "osc/osc.h"
#include "platform/host/net.h"
#include "runtime/expression.h"
#include "runtime/held_input.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "runtime/script_messages.h"
#include "script/symbol.h"

using namespace plugtest;

namespace {

// The project's "cnt" (-1 while the project has none).
int32_t Count() {
  SYMBOL* symbol = Rt().rootObject ? Parser_FindSymbol(&Rt().rootObject->scope, "cnt") : nullptr;
  if (!symbol || symbol->ownerTag != SYMBOL_OWNER_EXPRESSION) return -1;
  RuntimeExpression* v = static_cast<RuntimeExpression*>(symbol->ownerRecord);
  if (!v->outputArray || v->count() < 1) return -1;
  return int32_t(v->holdsValues() ? v->outputValues()[0].toFloat() : v->outputFloats()[0]);
}

// A project with the counter and its "/ping" script, and a page "Big" of
// `count` texts: more start tags than one part.
std::string CountingProject(int32_t count) {
  std::string text =
      "<RESET/><VARIABLE name=\"cnt=\" value=\"0\"/><SCRIPT name=\"counter()\" script=\"cnt = cnt + 1;\" "
      "trigger_type=\"2\" osc_message=\"/ping\" flag=\"9\"/><WINDOW class=\"QUIBINTERFACE\" text=\"Big\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Text\" text=\"t" + std::to_string(k) + "\" x=\"" + std::to_string(k % 40 * 30) +
            "\" y=\"" + std::to_string(k / 40 * 20) + "\" width=\"28\" height=\"18\"/>";
  }
  return text + "</WINDOW>";
}

// A script of the project's root; an "onOSC" one listens to "/ping".
SCRIPT* RootScript(const char* name, int32_t trigger, const char* body) {
  SCRIPT* s = OBJECT::newScript(Rt().rootObject, name);
  if (!s) return s;
  s->triggerType = trigger;
  EXPECT_EQ(1, SCRIPT::setText(s, body));
  if (trigger == SCRIPT_ON_OSC) {
    s->flags |= SCRIPT_CUSTOM_OSC;
    SCRIPT::setOscAddress(s, "/ping");
  }
  SCRIPT::setTrigger(s, trigger, nullptr);
  return s;
}

class HeldInputEditorTest : public PluginTest {};

// 2 000 pings, a few hundred a frame, while the device's text of 20 000
// windows is applied in parts: none runs on the half-applied project, and
// every one runs once it is whole.
TEST_F(HeldInputEditorTest, PingsSentWhileADeviceTextIsAppliedInPartsAllRun) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    OscPinger pinger(Network.getLocalPort(Rt().osc.socket));
    constexpr int32_t kPings = 2000;
    constexpr int32_t kPerFrame = 200;
    constexpr int32_t kWindows = 20000;
    int32_t sent = 0;
    int32_t ranWhileHeld = 0;
    OnFrame([&] {
      if (Rt().projectHeld <= 0) return;
      ranWhileHeld = std::max(ranWhileHeld, Count());
      for (int32_t k = 0; k < kPerFrame && sent < kPings; k++) pinger.Send(sent++);
    });
    peer.Send("qbml " + CountingProject(kWindows));
    ASSERT_TRUE(FramesUntil([&] { return BigPageCount() == kWindows && !Rt().projectHeld; }, 4000));
    OnFrame(nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Count() >= sent; }, 200)) << Count() << " of " << sent;
    std::printf("pings sent while the text was applied: %d, run: %d\n", sent, Count());
    EXPECT_GT(sent, 1000) << "more than the system keeps for a socket nobody reads";
    EXPECT_EQ(sent, Count());
    EXPECT_LE(ranWhileHeld, 0) << "a ping ran on the half-applied project";
  });
}

// Past the bound the oldest go; once the project is whole the rest run and
// a box tells how many went, once.
TEST_F(HeldInputEditorTest, PingsPastTheBoundAreDroppedAndTheUserIsToldOnce) {
  RunEditor([&] {
    QueueBox(MB_OK);
    // Held as the applier holds it, and let go on every way out.
    struct Hold {
      Hold() { Rt().projectHeld++; }
      ~Hold() { Release(); }
      void Release() {
        if (held) Rt().projectHeld--;
        held = false;
      }
      bool held = true;
    } hold;
    OscPinger pinger(Network.getLocalPort(Rt().osc.socket));
    constexpr int32_t kDropped = 300;
    const int32_t pings = RUNTIME_HELD_INPUT_RECORDS + kDropped;
    for (int32_t sent = 0; sent < pings;) {
      for (int32_t k = 0; k < 100 && sent < pings; k++) pinger.Send(sent++);
      ASSERT_TRUE(FramesUntil(
          [&] {
            return Rt().heldInput.records.size() == size_t(std::min(sent, RUNTIME_HELD_INPUT_RECORDS)) &&
                   Rt().heldInput.droppedOsc == std::max(0, sent - RUNTIME_HELD_INPUT_RECORDS);
          },
          1))
          << "after " << sent;
    }
    hold.Release();
    ASSERT_TRUE(FramesUntil([&] { return Rt().heldInput.records.empty() && !BoxesSeen().empty(); }, 5));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Input", BoxesSeen()[0].title);
    EXPECT_EQ(std::to_string(kDropped) + " OSC messages received while a project was applied were dropped.",
              BoxesSeen()[0].text);
  });
}

// Pings to an "onOSC" script whose runs never end (with an endless
// "onFrame" script beside it, they start at most once a frame), eight a
// frame: the script keeps what its bound holds and runs it in its turns;
// once nothing waits, a box tells how many went, once.
TEST_F(HeldInputEditorTest, PingsPastTheBoundOfTheirScriptsTurnAreDroppedAndTheUserIsToldOnce) {
  RunEditor([&] {
    QueueBox(MB_OK);
    OBJECT* root = Rt().rootObject;
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, OBJECT::newVariable(root, "cnt", 1, 0x201, 1));
    ASSERT_NE(nullptr, RootScript("spin", SCRIPT_ON_FRAME, "while (1) { }"));
    SCRIPT* hit = RootScript("hit", SCRIPT_ON_OSC, "cnt = cnt + 1; while (1) { }");
    ASSERT_NE(nullptr, hit);
    OscPinger pinger(Network.getLocalPort(Rt().osc.socket));
    constexpr int32_t kPings = 4 * SCRIPT_MESSAGES_PER_RECORD;
    for (int32_t sent = 0; sent < kPings;) {
      for (int32_t k = 0; k < 8; k++) pinger.Send(sent++);
      MainFrame();
    }
    ASSERT_TRUE(FramesUntil([&] { return !BoxesSeen().empty(); }, 4 * SCRIPT_MESSAGES_PER_RECORD));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    EXPECT_FALSE(hit->messagesWaiting);
    const int32_t ran = Count();
    ASSERT_GE(ran, SCRIPT_MESSAGES_PER_RECORD);
    ASSERT_LT(ran, kPings);
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Input", BoxesSeen()[0].title);
    EXPECT_EQ(std::to_string(kPings - ran) + " OSC messages that waited for their script's turn were dropped.",
              BoxesSeen()[0].text);
  });
}

// Datagrams longer than the 1472 bytes a receive takes are dropped, never
// run cut short: a box tells how many, once, and the pings around them run.
TEST_F(HeldInputEditorTest, DatagramsLongerThanTheBufferAreDroppedAndTheUserIsToldOnce) {
  RunEditor([&] {
    QueueBox(MB_OK);
    ASSERT_NE(nullptr, Rt().rootObject);
    ASSERT_NE(nullptr, OBJECT::newVariable(Rt().rootObject, "cnt", 1, 0x201, 1));
    ASSERT_NE(nullptr, RootScript("hit", SCRIPT_ON_OSC, "cnt = cnt + 1;"));
    OscPinger pinger(Network.getLocalPort(Rt().osc.socket));
    pinger.Send(0);
    pinger.SendPadded(1, OSC_DATAGRAM_SIZE + 4);
    pinger.SendPadded(2, OSC_DATAGRAM_SIZE);
    pinger.SendPadded(3, 9000);
    pinger.Send(4);
    ASSERT_TRUE(FramesUntil([&] { return Count() == 3 && !BoxesSeen().empty(); }, 100)) << Count();
    for (int32_t k = 0; k < 5; k++) MainFrame();
    EXPECT_EQ(3, Count());
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Input", BoxesSeen()[0].title);
    EXPECT_EQ("2 OSC datagrams longer than 1472 bytes were dropped.", BoxesSeen()[0].text);
  });
}

}  // namespace
