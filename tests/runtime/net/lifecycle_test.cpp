// The runtime's lifecycle: init in both modes, failures that leave nothing
// behind, init after shutdown, the budget, reset, the tick's order and time.
#include <sys/socket.h>

#include "common/error_text.h"
#include "controls/control.h"
#include "controls/static_text.h"
#include "graphics/render.h"
#include "platform/host/clock.h"
#include "platform/memory.h"
#include "runtime/runtime_testing.h"
#include "runtime_helper.h"
#include "script/compiler.h"
#include "script/value_testing.h"

using namespace rttest;

namespace {

class LifecycleTest : public RuntimeTest {};

NETSOCKET* Block(int32_t kind, int32_t port) {
  NETSOCKET* s = Network.createSocket(kind, 4096, 4096);
  EXPECT_NE(nullptr, s);
  EXPECT_EQ(1, Network.bind(s, port));
  if (kind == NETSOCKET_TCP) {
    EXPECT_EQ(1, Network.listen(s, 1));
  }
  return s;
}

TEST_F(LifecycleTest, EditorModeListensOn8003WithoutAStreamListener) {
  Start(RUNTIME_MODE_EDITOR);
  EXPECT_EQ(RUNTIME_EDITOR_OSC_PORT, Network.getLocalPort(runtime_->osc.socket));
  EXPECT_EQ(nullptr, runtime_->link.listenSocket);
  EXPECT_TRUE(runtime_->budget.open);
  EXPECT_EQ(24u, LivePorts().size());  // 8 x (out, in) MIDI and 8 keyboard-mouse
  EXPECT_STREQ("Orvex Out 7", runtime_->portTargets.midi[7].outputName.c_str());
  EXPECT_STREQ("KbMouse 3", runtime_->portTargets.kbMouse[3].name.c_str());
  EXPECT_EQ(RUNTIME_SCHEMA_VERSION, runtime_->schemaVersion);
  EXPECT_NE(nullptr, Parser_FindSymbol(&runtime_->rootObject->scope, "time"));
}

TEST_F(LifecycleTest, DeviceModeFailsCleanlyWhenAFixedPortIsTaken) {
  struct Case {
    int32_t kind;
    int32_t port;
  } cases[] = {{NETSOCKET_UDP, RUNTIME_DEVICE_OSC_PORT}, {NETSOCKET_TCP, RUNTIME_STREAM_PORT}};
  // The built-in logo images are registered with the resources once per
  // process, at the first start: a first failed start registers them, so
  // the counts below see what a start leaves behind.
  {
    NETSOCKET* blocker = Block(NETSOCKET_UDP, RUNTIME_DEVICE_OSC_PORT);
    runtime_->mode = RUNTIME_MODE_DEVICE;
    runtime_->portTargets.driver = RecordingPorts();
    EXPECT_EQ(0, runtime_->init(host_, 320, 240, 1 << 20));
    Network.close(blocker);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    NETSOCKET* blocker = Block(c.kind, c.port);
    Error_Set("before");  // the thread's error text exists before counting
    // Script references pooled by earlier tests are freed before counting,
    // as they are after.
    RCReference_DrainPool();
    MemStats before;
    Mem_GetStats(&before);
    runtime_->mode = RUNTIME_MODE_DEVICE;
    runtime_->portTargets.driver = RecordingPorts();
    EXPECT_EQ(0, runtime_->init(host_, 320, 240, 1 << 20));
    ASSERT_NE(nullptr, Error_Get());
    EXPECT_NE(std::string::npos, std::string(LastErrorText()).find(std::to_string(c.port)));
    EXPECT_FALSE(runtime_->budget.open);
    EXPECT_EQ(nullptr, runtime_->rootObject);
    EXPECT_EQ(nullptr, runtime_->osc.socket);
    EXPECT_EQ(nullptr, runtime_->link.listenSocket);
    EXPECT_TRUE(LivePorts().empty());
    RCReference_DrainPool();
    MemStats after;
    Mem_GetStats(&after);
    EXPECT_EQ(before.blocks, after.blocks);
    Network.close(blocker);
  }
  // With the ports free it starts.
  Start(RUNTIME_MODE_DEVICE);
  EXPECT_EQ(RUNTIME_DEVICE_OSC_PORT, Network.getLocalPort(runtime_->osc.socket));
  EXPECT_EQ(RUNTIME_STREAM_PORT, Network.getLocalPort(runtime_->link.listenSocket));
}

TEST_F(LifecycleTest, InitShutdownAndInitAgainLeaveNothingBehind) {
  Start(RUNTIME_MODE_DEVICE);
  Stop();
  RCReference_DrainPool();
  MemStats base;
  Mem_GetStats(&base);
  for (int round = 0; round < 2; round++) {
    Start(RUNTIME_MODE_DEVICE);
    WINDOW* page = MakeInterface("Page");
    TestObject* box = Make("Box", page, true);
    TestObject* pad = Make("Pad", box);
    RuntimeExpression* v = OBJECT::newVariable(pad, "v", 8, 0x201, 1);
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(1, RuntimeExpression::setExpression(v, "{1, 2, 3}"));
    SCRIPT* s = MakeScript(box, "tap", SCRIPT_ON_MIDI, "return 1;");
    s->midi.target = 0;
    SCRIPT::setTrigger(s, SCRIPT_ON_MIDI, nullptr);
    EXPECT_EQ(1, MidiMapping_InputCount(&s->midi));
    ASSERT_NE(nullptr, OBJECT::newMidiOutput(pad, "m"));
    runtime_->tick();
    EXPECT_GT(runtime_->budget.used, runtime_->budget.baseline);
    Stop();
    EXPECT_EQ(0, runtime_->budget.used);
    EXPECT_TRUE(LivePorts().empty());
    EXPECT_EQ(nullptr, runtime_->osc.socket);
    EXPECT_EQ(nullptr, runtime_->link.listenSocket);
    EXPECT_EQ(nullptr, host_->getProperty(cstring<16>(RUNTIME_PROPERTY)));
    EXPECT_EQ(nullptr, host_->first);
    for (const MidiInputList& l : runtime_->midiInputs) ASSERT_EQ(0, l.count);
    RCReference_DrainPool();
    MemStats after;
    Mem_GetStats(&after);
    EXPECT_EQ(base.blocks, after.blocks) << "round " << round;
    EXPECT_EQ(0, RCReference_GetStats().allocated);
  }
}

TEST_F(LifecycleTest, ResetBringsTheBudgetBackToItsBaseline) {
  Start();
  const int64_t baseline = runtime_->budget.used;
  EXPECT_EQ(runtime_->budget.baseline, baseline);
  WINDOW* page = MakeInterface("Page");
  TestObject* o = Make("O", page);
  ASSERT_NE(nullptr, OBJECT::newVariable(runtime_->rootObject, "g", 16, 0x201, 1));
  ASSERT_NE(nullptr, OBJECT::newVariable(o, "h", 16, 0x201, 0));
  ASSERT_NE(nullptr, MakeScript(runtime_->rootObject, "s", SCRIPT_ON_FRAME, "g[0] = g[0] + 1;"));
  runtime_->tick();
  EXPECT_GT(runtime_->budget.used, baseline);
  runtime_->reset();
  EXPECT_EQ(baseline, runtime_->budget.used);
  EXPECT_EQ(nullptr, host_->first);
  EXPECT_EQ(0, runtime_->rootObject->variables.count);
  EXPECT_EQ(0, runtime_->rootObject->midiTarget[0]);
}

TEST_F(LifecycleTest, TheBudgetRefusesWhatPassesTheLimitAndAWindowThatDoesNotFit) {
  Start(RUNTIME_MODE_EDITOR, 1 << 20);
  ControllerRuntime& r = *runtime_;
  r.budget.limit = uint64_t(r.budget.used);
  EXPECT_EQ(nullptr, r.alloc(1, 0));
  r.budget.limit += 64;
  void* block = r.alloc(64, 0);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(nullptr, r.alloc(1, 0));
  r.free(block, 0);
  block = r.alloc(1, 0);
  EXPECT_NE(nullptr, block);
  r.free(block, 0);
  // No room for another object window: creation fails and leaves nothing.
  MemStats before;
  Mem_GetStats(&before);
  EXPECT_EQ(nullptr, Make("Big"));
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(before.blocks, after.blocks);
}

TEST_F(LifecycleTest, TheObjectPassRunsChildrenFirstInByteOrderAndTheRootLast) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* box = Make("box", page, true);
  Make("Pad", box);
  Make("Fader", box);
  Make("alpha", box);
  Make("Zed", page);
  ProcessLog().clear();
  runtime_->tick();
  EXPECT_EQ((std::vector<std::string>{"Zed", "Fader", "Pad", "alpha", "box"}), ProcessLog());
  std::vector<std::string> walked;
  Runtime_WalkObjects(
      runtime_->rootObject,
      [](OBJECT* o, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(o->name());
        return 0;
      },
      &walked);
  EXPECT_EQ("", walked.back());  // the root object
}

TEST_F(LifecycleTest, EditorTimeStandsStillWhileADeviceIsConnected) {
  Start(RUNTIME_MODE_EDITOR);
  RuntimeExpression* v = OBJECT::newVariable(runtime_->rootObject, "t", 1, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "time"));
  SetClockMicros(3000000);
  runtime_->tick();
  EXPECT_FLOAT_EQ(2.0f, runtime_->timeValue.toFloat());
  EXPECT_FLOAT_EQ(2.0f, v->outputValues()[0].toFloat());  // readers of time run again
  // A connection: time and frame stand still.
  runtime_->link.connectionSocket = Network.createSocket(NETSOCKET_SERVICE, 0, 0);
  SetClockMicros(5000000);
  runtime_->tick();
  EXPECT_FLOAT_EQ(2.0f, runtime_->timeValue.toFloat());
  Network.close(runtime_->link.connectionSocket);
  runtime_->link.connectionSocket = nullptr;
  runtime_->tick();
  EXPECT_FLOAT_EQ(4.0f, runtime_->timeValue.toFloat());
  EXPECT_FLOAT_EQ(2.0f, runtime_->frameValue.toFloat());
}

TEST_F(LifecycleTest, NullHooksAreSkippedAndNotifyHostAllReportsEveryRecord) {
  Start();
  runtime_->hooks = RuntimeHostHooks();
  WINDOW* page = MakeInterface("Page");
  TestObject* o = Make("O", page);
  ASSERT_NE(nullptr, OBJECT::newVariable(o, "v", 2, 0x201, 1));
  ASSERT_NE(nullptr, MakeScript(o, "s", SCRIPT_MANUAL, "return 2;"));
  Window_SetText(o, "P");
  EXPECT_TRUE(HookLog().empty());
  runtime_->hooks.onVariableChanged = [](RuntimeExpression* v, void*, int32_t e) {
    HookLog().push_back(std::string("variable:") + v->symbol.name() + ":" + std::to_string(e));
  };
  runtime_->notifyHostAll();
  EXPECT_EQ((std::vector<std::string>{"variable:x:0", "variable:v:0"}), HookLog());
}

TEST_F(LifecycleTest, TargetsInheritFromParentsAndTheRoot) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* box = Make("Box", page, true);
  TestObject* leaf = Make("Leaf", box);
  box->midiTarget[0] = 5;
  runtime_->rootObject->midiTarget[0] = 2;
  RuntimeExpression* v = OBJECT::newVariable(leaf, "v", 1, 0x201, 1);
  v->midi.target = -2;
  v->midi.listener = v;
  Runtime_PropagateMidiTargets(runtime_->rootObject);
  EXPECT_EQ(5, leaf->midiTarget[1]);
  EXPECT_EQ(5, v->midi.effectiveTarget);
  EXPECT_EQ(1, MidiMapping_InputCount(&v->midi));  // registered as it became active
  leaf->midiTarget[0] = -3;
  Runtime_PropagateMidiTargets(runtime_->rootObject);
  EXPECT_EQ(2, Runtime_TargetMidiOf(leaf));
  box->midiTarget[0] = -1;
  leaf->midiTarget[0] = -2;
  Runtime_PropagateMidiTargets(runtime_->rootObject);
  EXPECT_EQ(-1, v->midi.effectiveTarget);
  EXPECT_EQ(0, MidiMapping_InputCount(&v->midi));
}

TEST_F(LifecycleTest, SwitchingInterfacesShowsOneAndStoresItsIndex) {
  Start();
  WINDOW* a = MakeInterface("A");
  WINDOW* b = MakeInterface("B");
  runtime_->switchInterface(b);
  EXPECT_EQ(b, runtime_->currentInterface);
  EXPECT_FALSE(Window_IsVisible(a));
  EXPECT_TRUE(Window_IsVisible(b));
  EXPECT_EQ(1, runtime_->currentInterfaceValue.toInt());
  EXPECT_EQ((std::vector<std::string>{"selected:B"}), HookLogOf("selected:"));
  runtime_->machine.services->selectInterface(reinterpret_cast<OBJECT*>(a));
  EXPECT_EQ(a, runtime_->currentInterface);
  EXPECT_EQ(2, runtime_->machine.services->interfaceCount());
}

}  // namespace

namespace {

std::vector<std::vector<int32_t>> g_fills;
void RecordFill(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
  g_fills.push_back({x, y, w, h, int32_t(colour)});
}

TEST_F(LifecycleTest, TheHostPaintsBlackBandsAroundTheDeviceArea) {
  Start();
  EXPECT_NE(nullptr, host_->paintProc);
  RenderDriver* d = Render_Driver();
  ASSERT_NE(nullptr, d);
  RenderDriver saved = *d;
  d->fillRect = RecordFill;
  g_fills.clear();
  host_->paintProc(host_, 400, 300);
  *d = saved;
  // The device area (320 x 240) lies at the host's client origin: the band
  // below it across the whole window, then the band to its right.
  ASSERT_GE(g_fills.size(), 2u);
  EXPECT_EQ((std::vector<int32_t>{0, 240, 400, 60, 0}), g_fills[0]);
  EXPECT_EQ((std::vector<int32_t>{320, 0, 80, 240, 0}), g_fills[1]);
  // Shutdown gives the host its own procedures back.
  WindowPaintProc during = host_->paintProc;
  Stop();
  EXPECT_NE(during, host_->paintProc);
}

}  // namespace

namespace {

TEST_F(LifecycleTest, TheUploadHookRunsTheTickAndEndsWhenThePayloadIsOut) {
  Start();
  ASSERT_EQ(1, Controls_RegisterAll());
  WINDOW* window = Window_Create(nullptr, "upload", WindowLayout_Of(0, 0, 200, 80), nullptr, 0, WindowCreatedCallback());
  WINDOW* bar = Window_Create("PROGRESS", "", WindowLayout_Of(0, 0, 100, 10), window, 10, WindowCreatedCallback());
  ASSERT_NE(nullptr, bar);
  Window_Show(window, 0, 0);
  // No connection: done at once.
  EXPECT_EQ(0, Upload_FrameHook(window, runtime_.get()));
  runtime_->link.connectionSocket = Network.createSocket(NETSOCKET_SERVICE, 0, 0);
  runtime_->link.headerLength = 8;
  runtime_->link.headerSent = 8;
  runtime_->link.payloadLength = 1000;
  runtime_->link.payloadSent = 250;
  SetClockMicros(1000000);
  runtime_->link.uploadStartMs = Clock_Milliseconds();
  runtime_->link.uploadProgressMs = runtime_->link.uploadStartMs - 100;
  ProcessLog().clear();
  MakeInterface("Page");
  Make("Pad");
  EXPECT_EQ(1, Upload_FrameHook(window, runtime_.get()));
  EXPECT_EQ((std::vector<std::string>{"Pad"}), ProcessLog());  // the tick ran
  EXPECT_FLOAT_EQ(0.25f, Progress_GetValue(bar));
  EXPECT_FALSE(Window_IsVisible(window));
  // Within 100 ms the bar stays; after 200 ms the window shows.
  runtime_->link.payloadSent = 500;
  SetClockMicros(1050000);
  EXPECT_EQ(1, Upload_FrameHook(window, runtime_.get()));
  EXPECT_FLOAT_EQ(0.25f, Progress_GetValue(bar));
  SetClockMicros(1250000);
  EXPECT_EQ(1, Upload_FrameHook(window, runtime_.get()));
  EXPECT_FLOAT_EQ(0.5f, Progress_GetValue(bar));
  EXPECT_TRUE(Window_IsVisible(window));
  runtime_->link.payloadSent = 1000;
  EXPECT_EQ(0, Upload_FrameHook(window, runtime_.get()));
  Network.close(runtime_->link.connectionSocket);
  runtime_->link.connectionSocket = nullptr;
  Window_Destroy(window);
}

}  // namespace
