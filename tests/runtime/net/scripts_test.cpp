// Scripts: triggers (frame, expression, clock, load, notifications, OSC and
// MIDI routing), signatures, recompiling callers and custom addresses, and
// the bound of a frame's script work.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/error_text.h"
#include "common/osc_pinger.h"
#include "osc/osc.h"
#include "platform/host/clock.h"
#include "runtime/runtime_testing.h"
#include "runtime/trigger.h"
#include "window/xml_window.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

// A tempo clock that runs at a fixed tempo from time 0.
class FakeClocks : public RuntimeServices {
 public:
  float bpm = 120.0f;
  bool running = true;
  bool clockIsRunning(int32_t clock) override { return running && clock == 0; }
  float clockBpm(int32_t) override { return bpm; }
  float clockBeatsNow(int32_t) override { return float(double(Clock_CounterMicroseconds()) / 1e6 * bpm / 60.0); }
};

std::vector<int64_t> g_stamps;  // script time stamp - now, at each probe() call

void Probe(Parser_Machine* m, const Parser_Word*, int32_t) {
  // The machine's services are the runtime's (the test's clock services).
  ControllerRuntime* r = static_cast<RuntimeServices*>(m->services)->runtime;
  g_stamps.push_back(r->scriptTimeStamp ? r->scriptTimeStamp - Clock_CounterMicroseconds() : 0);
  Parser_PushInt(m, 0);
}

class ScriptTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    SetClockMicros(0);
    Start();
    clocks_.runtime = runtime_.get();
    runtime_->machine.services = &clocks_;
    ASSERT_NE(nullptr, Parser_DefineFunction(&runtime_->machine, "probe", 0, Probe, SYMBOL_VOLATILE, "probe()", "Test"));
    g_stamps.clear();
    page_ = MakeInterface("Page");
    obj_ = Make("Box", page_);
    counter_ = OBJECT::newVariable(obj_, "n", 4, 0x201, 1);
    ASSERT_NE(nullptr, counter_);
  }
  void TearDown() override {
    runtime_->machine.services = &runtime_->services;
    RuntimeTest::TearDown();
  }
  int32_t Count(int32_t i = 0) { return counter_->scriptValues()[i].toInt(); }
  // Reads one element into the object as the project reader does.
  void ReadElement(OBJECT* object, const char* element) {
    XmlDocument doc;
    ASSERT_EQ(1, Xml_Parse(&doc, element, nullptr, nullptr));
    ASSERT_EQ(1, Window_SendMessage(object, MSG_XML_READ_TAG, reinterpret_cast<intptr_t>(doc.tags.first), 0, 0));
  }
  void Frame(int64_t micros) {
    SetClockMicros(micros);
    runtime_->tick();
  }

  FakeClocks clocks_;
  WINDOW* page_ = nullptr;
  TestObject* obj_ = nullptr;
  RuntimeExpression* counter_ = nullptr;
};

TEST_F(ScriptTest, OnFrameRunsEveryFrameWhileEnabled) {
  SCRIPT* s = MakeScript(obj_, "each", SCRIPT_ON_FRAME, "n[0] = n[0] + 1;");
  ASSERT_NE(nullptr, s);
  for (int i = 1; i <= 3; i++) Frame(i * 16667);
  EXPECT_EQ(3, Count());
  s->flags &= ~SCRIPT_ENABLED;
  Frame(4 * 16667);
  EXPECT_EQ(3, Count());
  EXPECT_EQ(0, SCRIPT::run(s, nullptr, nullptr, 0));
}

TEST_F(ScriptTest, OnExpressionRunsOnlyInFramesWhereItsValueChanges) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 1, 0x201, 1);
  SCRIPT* s = MakeScript(obj_, "watch", SCRIPT_MANUAL, "n[0] = n[0] + 1;");
  ASSERT_NE(nullptr, s);
  Script_SetTriggerExpression(s, "v");
  SCRIPT::setTrigger(s, SCRIPT_ON_EXPRESSION, nullptr);
  for (int i = 1; i <= 3; i++) Frame(i * 16667);
  const int32_t settled = Count();
  for (int i = 4; i <= 8; i++) Frame(i * 16667);
  EXPECT_EQ(settled, Count());
  SCRIPT* set = MakeScript(obj_, "set", SCRIPT_MANUAL, "v = 5;");
  SCRIPT::run(set, nullptr, nullptr, 0);
  for (int i = 9; i <= 12; i++) Frame(i * 16667);
  EXPECT_EQ(settled + 1, Count());
  SCRIPT::run(set, nullptr, nullptr, 0);  // the same value again: no run
  for (int i = 13; i <= 16; i++) Frame(i * 16667);
  EXPECT_EQ(settled + 1, Count());
  (void)v;
}

TEST_F(ScriptTest, AnExpressionTriggerKeepsAtMost256PreviousValues) {
  SCRIPT* s = MakeScript(obj_, "wide", SCRIPT_MANUAL, "n[0] = n[0] + 1;");
  Script_SetTriggerExpression(s, "stretch({1, 2}, 256)");
  SCRIPT::setTrigger(s, SCRIPT_ON_EXPRESSION, nullptr);
  s->triggerSymbol.flags |= EVAL_ALWAYS;
  Frame(16667);
  Frame(33333);
  EXPECT_LE(s->previousCount, SCRIPT_PREVIOUS_VALUES);
  EXPECT_EQ(1, Count());  // the first evaluation, then the same values
}

TEST_F(ScriptTest, AScriptKeepsATriggerHistoryOnlyForWhatItsTriggerGave) {
  const int64_t before = runtime_->budget.used;
  SCRIPT* s = MakeScript(obj_, "three", SCRIPT_MANUAL, "n[0] = n[0] + 1;");
  ASSERT_NE(nullptr, s);
  // A manual script costs its record and its function's code.
  EXPECT_LE(runtime_->budget.used - before, 3072);
  EXPECT_EQ(nullptr, s->previousValues);
  Script_SetTriggerExpression(s, "{1, 2, 3}");
  SCRIPT::setTrigger(s, SCRIPT_ON_EXPRESSION, nullptr);
  s->triggerSymbol.flags |= EVAL_ALWAYS;
  Frame(16667);
  Frame(33333);
  EXPECT_EQ(3, s->previousCapacity);
  EXPECT_EQ(3, s->previousCount);
  EXPECT_EQ(1, Count());  // the first evaluation, then the same values
  // The project reader sets the trigger (a script's element from a file, an
  // edit, an undo): the same expression keeps its history, another one
  // starts from a cleared history, even when its values begin as the old
  // ones did.
  ReadElement(obj_, "<SCRIPT name=\"three\" trigger_script=\"{1, 2, 3}\"/>");
  EXPECT_EQ(3, s->previousCount);
  Frame(50000);
  EXPECT_EQ(1, Count());
  ReadElement(obj_, "<SCRIPT name=\"three\" trigger_script=\"{1, 2}\"/>");
  EXPECT_STREQ("{1, 2}", s->triggerExpression.c_str());
  EXPECT_EQ(nullptr, s->previousValues);
  Frame(66667);
  EXPECT_EQ(2, Count()) << "the new trigger's first evaluation";
  Frame(83333);
  EXPECT_EQ(2, Count());
}

TEST_F(ScriptTest, OnClockRunsOncePerBeatInTheFrameBeforeIt) {
  SCRIPT* s = MakeScript(obj_, "beat", SCRIPT_ON_CLOCK, "n[0] = n[0] + 1; probe();");
  ASSERT_NE(nullptr, s);
  s->clock = 0;
  s->clockDivision = 4;
  const int64_t frame = 1000000 / 60;
  std::vector<int32_t> runFrames;
  for (int i = 1; i <= 180; i++) {
    const int32_t before = Count();
    Frame(i * frame);
    if (Count() != before) runFrames.push_back(i);
  }
  // The first frame counts tick 0; then one run per beat (every half
  // second at 120 beats per minute), in the last frame that starts before
  // the beat, with the stamp the time left to it.
  ASSERT_EQ(7u, runFrames.size());
  ASSERT_EQ(7u, g_stamps.size());
  for (size_t m = 1; m < runFrames.size(); m++) {
    const int64_t beat = int64_t(m) * 500000;
    const int64_t at = runFrames[m] * frame;
    EXPECT_LT(at, beat) << m;
    EXPECT_GE(at + frame + 100, beat) << m;
    EXPECT_NEAR(double(beat - at), double(g_stamps[m]), 200.0) << m;
  }
  EXPECT_EQ(0, runtime_->scriptTimeStamp);  // back to "now" after the run

  struct Off {
    int32_t clock, division;
    bool running;
  } offs[] = {{8, 4, true}, {-1, 4, true}, {0, 0, true}, {0, 4, false}};
  for (const Off& o : offs) {
    s->clock = o.clock;
    s->clockDivision = o.division;
    clocks_.running = o.running;
    s->lastClockTick = -1;
    const int32_t before = Count();
    Frame(200 * frame);
    EXPECT_EQ(before, Count()) << o.clock << " " << o.division;
  }
}

TEST_F(ScriptTest, TheClockTickIndexSaturates) {
  SCRIPT* s = MakeScript(obj_, "beat", SCRIPT_ON_CLOCK, "n[0] = n[0] + 1;");
  ASSERT_NE(nullptr, s);
  struct Case {
    float bpm;
    int32_t tick;
  } cases[] = {{1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {std::nanf(""), 0}};
  int64_t now = 16667;
  for (const Case& c : cases) {
    clocks_.bpm = c.bpm;
    s->lastClockTick = 12345;
    now += 16667;
    Frame(now);
    EXPECT_EQ(c.tick, s->lastClockTick) << c.bpm;
  }
}

TEST_F(ScriptTest, OnLoadRunsOncePerLoad) {
  SCRIPT* s = MakeScript(obj_, "start", SCRIPT_ON_LOAD, "n[1] = n[1] + 1;");
  ASSERT_NE(nullptr, s);
  runtime_->runLoadScripts();
  runtime_->runLoadScripts();
  EXPECT_EQ(1, Count(1));
  SCRIPT::compile(s);  // compiling again marks it pending
  runtime_->runLoadScripts();
  EXPECT_EQ(2, Count(1));
}

TEST_F(ScriptTest, NotificationsCallTheirSubscribersInOrderWithArguments) {
  Notification* tap = OBJECT::addNotification(obj_, "onTap", "Tap", "a,b");
  ASSERT_NE(nullptr, tap);
  SCRIPT* first = OBJECT::newScript(obj_, "first");
  SCRIPT* second = OBJECT::newScript(obj_, "second");
  SCRIPT::setTrigger(first, SCRIPT_ON_NOTIFICATION, "onTap");
  SCRIPT::setTrigger(second, SCRIPT_ON_NOTIFICATION, "onTap");
  EXPECT_EQ(1, SCRIPT::setText(first, "n[2] = n[2] * 10 + a;"));
  EXPECT_EQ(1, SCRIPT::setText(second, "n[2] = n[2] * 10 + b;"));
  EXPECT_EQ(2, first->functionSymbol.argumentCount);
  EXPECT_EQ(tap, first->subscriber.notification());
  Parser_Value args[2] = {Parser_MakeInt(1), Parser_MakeInt(2)};
  tap->fire(args, nullptr, 2);
  EXPECT_EQ(12, Count(2));
  // Another trigger leaves the notification.
  SCRIPT::setTrigger(first, SCRIPT_ON_FRAME, nullptr);
  EXPECT_EQ(nullptr, first->subscriber.notification());
  tap->fire(args, nullptr, 2);
  EXPECT_EQ(122, Count(2));
}

TEST_F(ScriptTest, ATriggerChangeRedefinesTheSignatureAndTheRouting) {
  SCRIPT* s = MakeScript(obj_, "recv", SCRIPT_ON_FRAME, "return 0;");
  EXPECT_EQ(0, s->functionSymbol.argumentCount);
  s->flags |= SCRIPT_CUSTOM_OSC;
  SCRIPT::setOscAddress(s, "/custom");
  EXPECT_EQ(0, runtime_->osc.addresses.count);  // listed only while "onOSC"
  SCRIPT::setTrigger(s, SCRIPT_ON_OSC, nullptr);
  EXPECT_EQ(1, s->functionSymbol.argumentCount);
  EXPECT_EQ(1, SCRIPT::setText(s, "n[3] = OSC_ARGS;"));
  EXPECT_EQ(&s->oscAddress, runtime_->osc.addresses.find("/custom"));
  s->midi.target = 0;
  SCRIPT::setTrigger(s, SCRIPT_ON_MIDI, nullptr);
  EXPECT_EQ(0, runtime_->osc.addresses.count);
  EXPECT_EQ(1, MidiMapping_InputCount(&s->midi));
  EXPECT_EQ(1, runtime_->midiInputs[MidiIndex_Head(0x90, 0)].count);
  delete s;  // a deleted "onMIDI" script leaves the index
  EXPECT_EQ(0, runtime_->midiInputs[MidiIndex_Head(0x90, 0)].count);
  EXPECT_STREQ("onOSC", Script_TriggerName(SCRIPT_ON_OSC));
  EXPECT_EQ(nullptr, Script_TriggerName(SCRIPT_ON_NOTIFICATION));
}

TEST_F(ScriptTest, RecompilingCallersVisitsEachOnceEvenWhenTheyCallEachOther) {
  SCRIPT* a = OBJECT::newScript(obj_, "a()");
  SCRIPT* b = OBJECT::newScript(obj_, "b()");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(1, SCRIPT::setText(a, "if (n[0] > 3) { return 1; } n[0] = n[0] + 1; return b();"));
  EXPECT_EQ(1, SCRIPT::setText(b, "return a();"));
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 1, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "a() * 0 + 7"));
  HookLog().clear();
  EXPECT_EQ(1, SCRIPT::setText(a, "return b() + 0;"));
  // a itself, then its callers b and v, each once; b's caller a is done.
  EXPECT_EQ((std::vector<std::string>{"script:a:0", "script:b:0"}), HookLogOf("script:"));
  EXPECT_EQ(1u, HookLogOf("variable:v:0").size());
  EXPECT_EQ(PARSER_CODE_COMPILED, b->functionSymbol.code.status);
  EXPECT_EQ(1, SCRIPT::run(a, nullptr, nullptr, 0));  // mutual recursion stops at the depth limit
}

TEST_F(ScriptTest, ARenameRecomputesDefaultAddressesAndKeepsCustomOnes) {
  RuntimeExpression* plain = OBJECT::newVariable(obj_, "plain", 1, 0x201, 1);
  RuntimeExpression* custom = OBJECT::newVariable(obj_, "custom", 1, 0x201 | VARIABLE_CUSTOM_OSC, 1);
  RuntimeExpression::setOscAddress(custom, "/mine");
  SCRIPT* s = MakeScript(obj_, "recv", SCRIPT_ON_OSC, "return 0;");
  SCRIPT* t = MakeScript(obj_, "other", SCRIPT_ON_OSC, "return 0;");
  t->flags |= SCRIPT_CUSTOM_OSC;
  SCRIPT::setOscAddress(t, "/theirs");
  EXPECT_TRUE(OBJECT::rename(obj_, "Knob"));
  EXPECT_STREQ("/Knob/plain", plain->oscAddress.address());
  EXPECT_STREQ("/Knob/recv", s->oscAddress.address());
  EXPECT_STREQ("/mine", custom->oscAddress.address());
  EXPECT_STREQ("/theirs", t->oscAddress.address());
  EXPECT_EQ(2, runtime_->osc.addresses.count);
  EXPECT_FALSE(HookLogOf("object:Knob:0").empty());
}

TEST_F(ScriptTest, ANameClashFailsWithTheMachinesText) {
  EXPECT_EQ(nullptr, OBJECT::newScript(obj_, "n"));
  EXPECT_NE(std::string::npos, std::string(LastErrorText()).find("already exist"));
  EXPECT_EQ(0, obj_->scripts.count);
}

// A store flags the scripts and expressions that read the variable; a
// frame's cost grows with the steps its scripts run, not with the stores
// times the readers: the walks over a variable's readers in a frame are as
// many when twenty scripts store one shared root variable two hundred times
// each as when they store it ten times, or each stores a variable of its
// own; and so when they never end (the frame bound cuts them). An
// expression that reads the shared variable still sees every frame's
// stores in the next frame.
TEST_F(ScriptTest, AFrameWalksTheReadersOfAVariableOnceNotAtEveryStore) {
  constexpr int kScripts = 20;
  OBJECT* root = runtime_->rootObject;
  RuntimeExpression* shared = OBJECT::newVariable(root, "v", 1, 0x201, 1);
  ASSERT_NE(nullptr, shared);
  for (int k = 0; k < kScripts; k++) {
    ASSERT_NE(nullptr, OBJECT::newVariable(root, ("v" + std::to_string(k)).c_str(), 1, 0x201, 1));
  }
  // Visited before the scripts' objects ("R" < "S").
  TestObject* reader = Make("Reader", page_);
  RuntimeExpression* twice = OBJECT::newVariable(reader, "twice", 1, 0x201, 1);
  ASSERT_NE(nullptr, twice);
  ASSERT_EQ(1, RuntimeExpression::setExpression(twice, "v * 2"));
  struct Case {
    const char* name;
    bool shared;
    int passes;  // 0: a loop that never ends
  };
  const Case cases[] = {{"SharedTen", true, 10},  {"SharedTwoHundred", true, 200}, {"OwnTen", false, 10},
                        {"OwnTwoHundred", false, 200}, {"SharedEndless", true, 0}};
  std::map<std::string, int64_t> visits;
  int64_t clock = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WINDOW*> objects;
    for (int k = 0; k < kScripts; k++) {
      TestObject* o = Make(("S" + std::to_string(k)).c_str(), page_);
      ASSERT_NE(nullptr, o);
      objects.push_back(o);
      const std::string v = c.shared ? "v" : "v" + std::to_string(k);
      const std::string body = c.passes ? "decl i = 0; while (i < " + std::to_string(c.passes) + ") { " + v + " = " +
                                              v + " + 1; i = i + 1; }"
                                        : "while (1) { " + v + " = " + v + " + 1; }";
      MakeScript(o, "s", SCRIPT_ON_FRAME, body.c_str());
    }
    Frame(clock += 16667);
    Frame(clock += 16667);
    for (int frame = 0; frame < 3; frame++) {
      const int32_t before = shared->scriptValues()[0].toInt();
      const int64_t visited = Runtime_ReaderVisits();
      Frame(clock += 16667);
      visits[c.name] = Runtime_ReaderVisits() - visited;
      if (c.shared && c.passes) {
        // Every script ran its loop; the reader saw the frame before.
        EXPECT_EQ(before + kScripts * c.passes, shared->scriptValues()[0].toInt());
        EXPECT_EQ(2 * before, twice->scriptValues()[0].toInt());
      }
      if (!c.passes) {
        // Three budgets, and the few steps of the reader expression's run.
        EXPECT_LE(runtime_->machine.frame.steps, 3 * PARSER_STEP_BUDGET + 100);
      }
      // Each variable's readers (call sites: a load and a store in each
      // script that uses it, one load in the expression) once a frame.
      const int64_t sites = c.shared ? 2 * kScripts + 1 : 2 * kScripts;
      EXPECT_LE(visits[c.name], 2 * sites) << "frame " << frame;
    }
    for (WINDOW* o : objects) Window_Destroy(o);
    Frame(clock += 16667);
  }
  EXPECT_EQ(visits["SharedTen"], visits["SharedTwoHundred"]);
  EXPECT_EQ(visits["OwnTen"], visits["OwnTwoHundred"]);
  EXPECT_LE(visits["SharedTwoHundred"], 2 * visits["OwnTwoHundred"]);
}

// Frames: runs that never end cost a frame at most three step budgets
// however many there are, the records cut so are reported as stopped, and
// a project whose runs all end is not limited at all. Every loop pass
// below adds one to a counter, so a counter tells how many steps the runs
// of a frame took.
class FrameBoundTest : public ScriptTest {
 protected:
  static constexpr int kRecords = 40;

  // The counters of an object of its own: n[0] for the endless loops,
  // n[1] for the loops that end.
  struct Box {
    TestObject* object = nullptr;
    RuntimeExpression* n = nullptr;
    int32_t Count(int32_t i) const { return n->scriptValues()[i].toInt(); }
  };
  Box MakeBox(const char* name) {
    Box b;
    b.object = Make(name, page_);
    b.n = b.object ? OBJECT::newVariable(b.object, "n", 4, 0x201, 1) : nullptr;
    EXPECT_NE(nullptr, b.n);
    return b;
  }

  // Loop passes of one endless run alone with its whole budget.
  int32_t PassesPerBudget() {
    Box b = MakeBox("Alone");
    SCRIPT* s = MakeScript(b.object, "spin", SCRIPT_MANUAL, "while (1) { n[0] = n[0] + 1; }");
    Frame(1000);
    SCRIPT::run(s, nullptr, nullptr, 0);
    const int32_t passes = b.Count(0);
    Window_Destroy(b.object);
    return passes;
  }
};

TEST_F(FrameBoundTest, RunsThatNeverEndCostAFrameAtMostThreeBudgetsAndAreReported) {
  const int32_t perBudget = PassesPerBudget();
  ASSERT_GT(perBudget, 1000);
  // Three budgets of steps, each a budget's passes (give or take the last
  // pass of each run).
  const int32_t bound = 3 * perBudget + 3;
  struct Case {
    const char* name;
    bool variables;  // expression variables calling an endless manual script, else "onFrame" scripts
  };
  const Case cases[] = {{"OnFrame", false}, {"Variables", true}};
  int64_t clock = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame(clock += 16667);
    Box b = MakeBox(c.name);
    ASSERT_NE(nullptr, b.n);
    std::vector<SCRIPT*> scripts;
    std::vector<RuntimeExpression*> variables;
    SCRIPT* spin = nullptr;
    HookLog().clear();
    if (c.variables) {
      spin = MakeScript(b.object, "spin()", SCRIPT_MANUAL, "while (1) { n[0] = n[0] + 1; }");
      for (int i = 0; i < kRecords; i++) {
        RuntimeExpression* v = OBJECT::newVariable(b.object, ("v" + std::to_string(i)).c_str(), 1, 0x201, 1);
        ASSERT_NE(nullptr, v);
        // Compiling evaluates it at once: the records made within one frame
        // (a project's load) are bounded together.
        EXPECT_EQ(1, RuntimeExpression::setExpression(v, "spin() + 7"));
        variables.push_back(v);
      }
      EXPECT_LE(b.Count(0), bound) << "making " << kRecords << " records";
    } else {
      for (int i = 0; i < kRecords; i++) {
        scripts.push_back(
            MakeScript(b.object, ("s" + std::to_string(i)).c_str(), SCRIPT_ON_FRAME, "while (1) { n[0] = n[0] + 1; }"));
      }
    }
    for (int frame = 0; frame < 4; frame++) {
      const int32_t before = b.Count(0);
      Frame(clock += 16667);
      EXPECT_LE(b.Count(0) - before, bound) << "frame " << frame;
      EXPECT_GT(b.Count(0) - before, 0) << "frame " << frame;
    }
    // Each record stops short of its end (spent its budget, or was cut)
    // and was reported so.
    for (SCRIPT* s : scripts) {
      EXPECT_TRUE(SCRIPT::stopped(s)) << s->name();
      EXPECT_FALSE(HookLogOf(std::string("script:") + s->name() + ":0").empty()) << s->name();
    }
    for (RuntimeExpression* v : variables) {
      EXPECT_TRUE(v->symbol.code.stopped()) << v->name.c_str();
      EXPECT_FALSE(HookLogOf(std::string("variable:") + v->name.c_str() + ":0").empty()) << v->name.c_str();
      // A cut evaluation leaves the variable as it was: never 7.
      EXPECT_NE(7, v->scriptValues()[0].toInt());
    }

    // Texts that end run in full again, and are reported as no longer
    // stopped.
    HookLog().clear();
    if (c.variables) {
      EXPECT_EQ(1, SCRIPT::setText(spin, "n[1] = n[1] + 1; return 5;"));
    } else {
      for (SCRIPT* s : scripts) EXPECT_EQ(1, SCRIPT::setText(s, "n[1] = n[1] + 1;"));
    }
    Frame(clock += 16667);
    Frame(clock += 16667);
    for (SCRIPT* s : scripts) EXPECT_FALSE(SCRIPT::stopped(s)) << s->name();
    for (RuntimeExpression* v : variables) {
      EXPECT_FALSE(v->symbol.code.stopped()) << v->name.c_str();
      EXPECT_EQ(12, v->scriptValues()[0].toInt()) << v->name.c_str();
    }
    if (!c.variables) {
      EXPECT_EQ(2 * kRecords, b.Count(1));
    }
    Window_Destroy(b.object);
  }
}

// The runs marked as not ending take turns at the frame's share: one that
// never ends cannot keep those behind it from starting, so a record whose
// data (not its text) now lets it end runs to its end within a few frames
// and is no longer reported as stopped. Three records that never end stand
// before it, as "onFrame" scripts and as expression variables calling
// endless functions.
TEST_F(FrameBoundTest, ARecordBehindOnesThatNeverEndRunsOnceItsDataLetsItEnd) {
  constexpr int kSpinners = 3;
  struct Case {
    const char* name;
    bool variables;
  };
  const Case cases[] = {{"OnFrame", false}, {"Variables", true}};
  int64_t clock = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame(clock += 16667);
    Box b = MakeBox(c.name);
    ASSERT_NE(nullptr, b.n);
    RuntimeExpression* gate = OBJECT::newVariable(b.object, "gate", 1, 0x201, 1);
    ASSERT_NE(nullptr, gate);
    std::vector<SCRIPT*> spinners;
    std::vector<RuntimeExpression*> spinning;
    SCRIPT* hold = nullptr;
    RuntimeExpression* held = nullptr;
    if (c.variables) {
      MakeScript(b.object, "spin()", SCRIPT_MANUAL, "while (1) { n[0] = n[0] + 1; }");
      MakeScript(b.object, "hold()", SCRIPT_MANUAL, "while (gate == 0) { n[2] = n[2] + 1; } return 5;");
      for (int i = 0; i < kSpinners; i++) {
        RuntimeExpression* v = OBJECT::newVariable(b.object, ("s" + std::to_string(i)).c_str(), 1, 0x201, 1);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(1, RuntimeExpression::setExpression(v, "spin() + 0 * n[3]"));
        spinning.push_back(v);
      }
      held = OBJECT::newVariable(b.object, "held", 1, 0x201, 1);
      ASSERT_NE(nullptr, held);
      EXPECT_EQ(1, RuntimeExpression::setExpression(held, "hold() + 0 * n[3]"));
      // n[3] changes every frame, so every variable is evaluated again.
      MakeScript(b.object, "ticker", SCRIPT_ON_FRAME, "n[3] = n[3] + 1;");
    } else {
      for (int i = 0; i < kSpinners; i++) {
        spinners.push_back(MakeScript(b.object, ("spin" + std::to_string(i)).c_str(), SCRIPT_ON_FRAME,
                                      "while (1) { n[0] = n[0] + 1; }"));
      }
      hold = MakeScript(b.object, "hold", SCRIPT_ON_FRAME, "while (gate == 0) { n[2] = n[2] + 1; } n[1] = n[1] + 1;");
    }
    auto holdStopped = [&] { return c.variables ? held->symbol.code.stopped() : SCRIPT::stopped(hold); };
    auto holdEnded = [&] { return c.variables ? !held->symbol.code.stopped() : b.Count(1) > 0; };
    SCRIPT* open = MakeScript(b.object, "open", SCRIPT_MANUAL, "gate = 1;");
    for (int frame = 0; frame < 3; frame++) Frame(clock += 16667);
    EXPECT_TRUE(holdStopped());
    EXPECT_FALSE(holdEnded());
    // Its data changes, its text does not.
    EXPECT_EQ(1, SCRIPT::run(open, nullptr, nullptr, 0));
    EXPECT_EQ(1, gate->scriptValues()[0].toInt());
    HookLog().clear();
    int frames = 0;
    while (frames < kSpinners + 2 && !holdEnded()) {
      Frame(clock += 16667);
      frames++;
    }
    EXPECT_TRUE(holdEnded()) << "not within " << frames << " frames";
    EXPECT_FALSE(holdStopped());
    const std::string report = c.variables ? "variable:held:0" : "script:hold:0";
    EXPECT_FALSE(HookLogOf(report).empty());
    // From then on it runs to its end every frame; the others still do not end.
    const int32_t ran = b.Count(1);
    Frame(clock += 16667);
    Frame(clock += 16667);
    if (c.variables) {
      EXPECT_EQ(5, held->scriptValues()[0].toInt());
    } else {
      EXPECT_EQ(ran + 2, b.Count(1));
    }
    EXPECT_FALSE(holdStopped());
    for (SCRIPT* s : spinners) EXPECT_TRUE(SCRIPT::stopped(s)) << s->name();
    for (RuntimeExpression* v : spinning) EXPECT_TRUE(v->symbol.code.stopped()) << v->name.c_str();
    Window_Destroy(b.object);
  }
}

// Every record that does not end gets its turn: with eight endless
// "onFrame" scripts, each one runs within eight frames.
TEST_F(FrameBoundTest, EveryRecordThatDoesNotEndTakesItsTurn) {
  constexpr int kScripts = 8;
  Box b = MakeBox("Turns");
  ASSERT_NE(nullptr, b.n);
  RuntimeExpression* runs = OBJECT::newVariable(b.object, "runs", kScripts, 0x201, 1);
  ASSERT_NE(nullptr, runs);
  for (int i = 0; i < kScripts; i++) {
    const std::string body = "runs[" + std::to_string(i) + "] = runs[" + std::to_string(i) + "] + 1; while (1) { n[0] = n[0] + 1; }";
    MakeScript(b.object, ("s" + std::to_string(i)).c_str(), SCRIPT_ON_FRAME, body.c_str());
  }
  int64_t clock = 10000;
  // The first frames mark them all.
  for (int frame = 0; frame < kScripts; frame++) Frame(clock += 16667);
  std::vector<int32_t> before(kScripts);
  for (int i = 0; i < kScripts; i++) before[size_t(i)] = runs->scriptValues()[i].toInt();
  for (int frame = 0; frame < kScripts; frame++) Frame(clock += 16667);
  for (int i = 0; i < kScripts; i++) {
    EXPECT_GT(runs->scriptValues()[i].toInt(), before[size_t(i)]) << "script " << i;
  }
  Window_Destroy(b.object);
}

// A record whose trigger fires only on some frames takes its turn among
// records that never end as well, whichever records come in a frame: an
// endless "onFrame" script, then one that does not end until a gate opens,
// triggered every few frames (an "onExpression" trigger whose value changes,
// or an "onClock" tick), then another endless "onFrame" script. Once the
// gate is open, every fire of its trigger starts it within as many frames
// as there are records that do not end, for every period, and a fire whose
// start had to wait is kept until it starts. A witness with the same
// trigger, whose body ends, shows the frames where the trigger fired.
TEST_F(FrameBoundTest, ARecordWhoseTriggerFiresOnSomeFramesTakesItsTurn) {
  constexpr int kGate = 20;           // frames before the gate opens
  constexpr int kWindow = 60;         // frames counted after it
  constexpr int kBound = 3;           // the records that do not end
  constexpr int64_t kFrame = 20000;   // fifty frames a second
  struct Kind {
    const char* name;
    int32_t trigger;
  };
  const Kind kinds[] = {{"onExpression", SCRIPT_ON_EXPRESSION}, {"onClock", SCRIPT_ON_CLOCK}};
  // Half a frame off the clock's beats, so no frame falls on a tick.
  int64_t clock = 10 * kFrame + kFrame / 2;
  for (const Kind& kind : kinds) {
    for (int period = 1; period <= 6; period++) {
      const std::string name = std::string(kind.name) + " every " + std::to_string(period) + " frames";
      SCOPED_TRACE(name);
      // One tick every period frames: a beat at division 4.
      clocks_.bpm = 3000.0f / float(period);
      Box b = MakeBox("Some");
      ASSERT_NE(nullptr, b.n);
      RuntimeExpression* gate = OBJECT::newVariable(b.object, "gate", 1, 0x201, 1);
      RuntimeExpression* seen = OBJECT::newVariable(b.object, "seen", 1, 0x201, 1);
      RuntimeExpression* starts = OBJECT::newVariable(b.object, "starts", 1, 0x201, 1);
      ASSERT_TRUE(gate && seen && starts);
      MakeScript(b.object, "ticker", SCRIPT_ON_FRAME, "n[3] = n[3] + 1;");
      auto triggered = [&](const char* script, const char* body) {
        SCRIPT* s = MakeScript(b.object, script, SCRIPT_MANUAL, body);
        if (!s) return s;
        const std::string changes = "floor(n[3] / " + std::to_string(period) + ")";
        EXPECT_EQ(1, Script_SetTriggerExpression(s, changes.c_str()));
        s->clock = 0;
        s->clockDivision = 4;
        SCRIPT::setTrigger(s, kind.trigger, nullptr);
        return s;
      };
      ASSERT_NE(nullptr, triggered("witness", "seen = seen + 1;"));
      SCRIPT* first = MakeScript(b.object, "first", SCRIPT_ON_FRAME, "while (1) { n[0] = n[0] + 1; }");
      SCRIPT* middle = triggered("middle", "starts = starts + 1; while (gate == 0) { n[0] = n[0] + 1; }");
      SCRIPT* last = MakeScript(b.object, "last", SCRIPT_ON_FRAME, "while (1) { n[0] = n[0] + 1; }");
      ASSERT_TRUE(first && middle && last);
      SCRIPT* open = MakeScript(b.object, "open", SCRIPT_MANUAL, "gate = 1;");
      for (int frame = 0; frame < kGate; frame++) Frame(clock += kFrame);
      EXPECT_TRUE(SCRIPT::stopped(middle));
      EXPECT_EQ(1, SCRIPT::run(open, nullptr, nullptr, 0));
      // The frames (counted from the gate) where the trigger fired and
      // where the script started.
      std::vector<int> fires, started;
      for (int frame = 1; frame <= kWindow; frame++) {
        const int32_t seenBefore = seen->scriptValues()[0].toInt();
        const int32_t startsBefore = starts->scriptValues()[0].toInt();
        Frame(clock += kFrame);
        if (seen->scriptValues()[0].toInt() != seenBefore) fires.push_back(frame);
        if (starts->scriptValues()[0].toInt() != startsBefore) started.push_back(frame);
      }
      std::printf("%s: %zu starts, %zu fires in %d frames after the gate\n", name.c_str(), started.size(),
                  fires.size(), kWindow);
      ASSERT_GE(fires.size(), size_t(kWindow / period - 1));
      // The fires that did not start it within the bound.
      std::vector<int> unserved;
      for (int fire : fires) {
        if (fire + kBound - 1 > kWindow) break;
        bool startedSoon = false;
        for (int at : started) startedSoon = startedSoon || (at >= fire && at < fire + kBound);
        if (!startedSoon) unserved.push_back(fire);
      }
      EXPECT_EQ(std::vector<int>{}, unserved) << "fires not started within " << kBound << " frames";
      // Never without a fire (one may be pending from before the gate).
      EXPECT_LE(started.size(), fires.size() + 1);
      // It ended, the others still do not.
      EXPECT_FALSE(SCRIPT::stopped(middle));
      EXPECT_TRUE(SCRIPT::stopped(first));
      EXPECT_TRUE(SCRIPT::stopped(last));
      Window_Destroy(b.object);
      Frame(clock += kFrame);
    }
  }
}

// A record started by OSC messages takes its turn among records that never
// end, and each message waits with it: an "onOSC" script whose runs never
// end stands between two endless "onFrame" scripts, so it starts in about
// one frame of three, and takes pings (each with its number, over UDP to
// the runtime's socket) at every frame, every other frame, or four a
// frame. Every ping runs once, in the order sent, with its own argument,
// as long as the messages waiting stay within the bound; past it the
// oldest go, and how many went is told once. A witness at the same
// address, whose body ends, shows that every ping was read.
TEST_F(FrameBoundTest, EveryMessageToARecordWhoseTurnIsDelayedRunsOnceInOrder) {
  constexpr int64_t kFrame = 20000;
  struct Case {
    int pings, period, perFrame;
  };
  const Case cases[] = {{60, 1, 1}, {30, 2, 1}, {200, 1, 4}};
  OscPinger pinger(RUNTIME_EDITOR_OSC_PORT);
  ASSERT_TRUE(pinger.open());
  int64_t clock = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pings << " pings, " << c.perFrame << " every " << c.period << " frames");
    Box b = MakeBox("Pinged");
    ASSERT_NE(nullptr, b.n);
    RuntimeExpression* got = OBJECT::newVariable(b.object, "got", 256, 0x201, 1);
    RuntimeExpression* k = OBJECT::newVariable(b.object, "k", 1, 0x201, 1);
    RuntimeExpression* seen = OBJECT::newVariable(b.object, "seen", 1, 0x201, 1);
    ASSERT_TRUE(got && k && seen);
    auto atPing = [&](const char* name, const char* body) {
      SCRIPT* s = MakeScript(b.object, name, SCRIPT_ON_OSC, body);
      if (!s) return s;
      s->flags |= SCRIPT_CUSTOM_OSC;
      SCRIPT::setOscAddress(s, "/ping");
      return s;
    };
    ASSERT_NE(nullptr, atPing("witness", "seen = seen + 1;"));
    SCRIPT* first = MakeScript(b.object, "first", SCRIPT_ON_FRAME, "while (1) { n[0] = n[0] + 1; }");
    SCRIPT* middle = atPing("middle", "got[k] = OSC_ARGS; k = k + 1; while (1) { n[0] = n[0] + 1; }");
    SCRIPT* last = MakeScript(b.object, "last", SCRIPT_ON_FRAME, "while (1) { n[0] = n[0] + 1; }");
    ASSERT_TRUE(first && middle && last);
    for (int frame = 0; frame < 4; frame++) Frame(clock += kFrame);
    auto count = [](RuntimeExpression* v) { return v->scriptValues()[0].toInt(); };
    int sent = 0;
    int frames = 0;
    while (sent < c.pings) {
      if (frames++ % c.period == 0) {
        for (int i = 0; i < c.perFrame && sent < c.pings; i++) pinger.Send(sent++);
      }
      Frame(clock += kFrame);
      // Read in this frame, as a rule; a datagram the system hands on late
      // is read in a later one.
      for (int late = 0; late < 100 && count(seen) < sent; late++) Frame(clock += kFrame);
      ASSERT_EQ(sent, count(seen));
    }
    // What waits runs in its turns (one in about three frames here).
    for (int frame = 0; frame < 3 * (SCRIPT_MESSAGES_PER_RECORD + 2); frame++) Frame(clock += kFrame);
    EXPECT_FALSE(middle->messagesWaiting);
    EXPECT_EQ(0, ScriptMessages_Count(&runtime_->scriptMessages, middle));
    const int ran = count(k);
    std::vector<int32_t> order;
    for (int i = 0; i < ran && i < 256; i++) order.push_back(got->scriptValues()[i].toInt());
    std::string report;
    if (c.perFrame == 1) {
      std::vector<int32_t> every(size_t(c.pings));
      for (int i = 0; i < c.pings; i++) every[size_t(i)] = i;
      EXPECT_EQ(every, order) << "each ping once, in order, with its number";
      EXPECT_FALSE(ScriptMessages_TakeDropReport(&runtime_->scriptMessages, &report)) << report;
    } else {
      // Past the bound the oldest went: the rest ran once each, in order,
      // the newest last.
      ASSERT_GT(ran, SCRIPT_MESSAGES_PER_RECORD);
      ASSERT_LT(ran, c.pings);
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
      EXPECT_EQ(order.end(), std::adjacent_find(order.begin(), order.end()));
      EXPECT_EQ(c.pings - 1, order.back());
      ASSERT_TRUE(ScriptMessages_TakeDropReport(&runtime_->scriptMessages, &report));
      EXPECT_EQ(std::to_string(c.pings - ran) + " OSC messages that waited for their script's turn were dropped.",
                report);
      EXPECT_FALSE(ScriptMessages_TakeDropReport(&runtime_->scriptMessages, &report)) << "told once";
    }
    Window_Destroy(b.object);
    Frame(clock += kFrame);
  }
}

TEST_F(FrameBoundTest, RunsThatEndAreNeverLimited) {
  // Forty "onFrame" scripts of a thousand passes each take far more steps
  // in a frame than the bound gives runs that do not end: all of them run
  // to their end every frame, and none is reported.
  Box b = MakeBox("Busy");
  ASSERT_NE(nullptr, b.n);
  std::vector<SCRIPT*> scripts;
  for (int i = 0; i < kRecords; i++) {
    scripts.push_back(MakeScript(b.object, ("s" + std::to_string(i)).c_str(), SCRIPT_ON_FRAME,
                                 "decl i = 0; while (i < 1000) { n[1] = n[1] + 1; i += 1; }"));
  }
  HookLog().clear();
  for (int frame = 1; frame <= 3; frame++) {
    Frame(frame * 16667);
    EXPECT_EQ(frame * kRecords * 1000, b.Count(1));
  }
  EXPECT_GT(runtime_->machine.frame.steps, 3 * PARSER_STEP_BUDGET);
  for (SCRIPT* s : scripts) EXPECT_FALSE(SCRIPT::stopped(s)) << s->name();
  EXPECT_TRUE(HookLogOf("script:").empty());
}

}  // namespace
