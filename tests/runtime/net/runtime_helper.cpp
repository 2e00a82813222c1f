#include "platform/host/host_testing.h"
#include "runtime_helper.h"

#include <algorithm>

#include "common/error_text.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "script/value.h"

namespace rttest {

namespace {

std::vector<std::string> g_hooks;
std::vector<std::string> g_ports;
std::vector<std::string> g_process;
std::vector<Touch> g_touches;
int64_t g_micros = 0;

int64_t TestTime() { return g_micros; }

std::string NameOf(WINDOW* w) { return Window_IsValid(w) ? w->text.c_str() : "?"; }

void OnObject(OBJECT* o, void*, int32_t e) { g_hooks.push_back("object:" + std::string(o->name()) + ":" + std::to_string(e)); }
void OnInterface(WINDOW* w, void*, int32_t e) { g_hooks.push_back("interface:" + NameOf(w) + ":" + std::to_string(e)); }
void OnSelected(WINDOW* w) { g_hooks.push_back("selected:" + NameOf(w)); }
void OnVariable(RuntimeExpression* v, void*, int32_t e) {
  g_hooks.push_back("variable:" + std::string(v->symbol.name()) + ":" + std::to_string(e));
}
void OnMidiOutput(CUSTOMMIDI* m, void*, int32_t e) { g_hooks.push_back("midiout:" + std::string(m->name()) + ":" + std::to_string(e)); }
void OnScript(SCRIPT* s, void*, int32_t e) { g_hooks.push_back("script:" + std::string(s->name()) + ":" + std::to_string(e)); }
void OnAlias(WINDOW* w, void*, int32_t e) { g_hooks.push_back("alias:" + std::to_string(e)); }

struct Port {
  std::string name;
};

void* CreatePort(void*, int32_t direction, const char* name, RuntimePortReceive, void*) {
  g_ports.push_back(std::string(direction ? "out:" : "in:") + name);
  return new Port{g_ports.back()};
}
void ClosePort(void*, void* port) {
  Port* p = static_cast<Port*>(port);
  auto it = std::find(g_ports.begin(), g_ports.end(), p->name);
  if (it != g_ports.end()) g_ports.erase(it);
  delete p;
}
void* CreateKb(void*, int32_t, const char* name) {
  g_ports.push_back(std::string("kb:") + name);
  return new Port{g_ports.back()};
}

// The test object class.
TestObject& Prototype() {
  static TestObject prototype;
  return prototype;
}

bool g_processLogging = true;

void TestProcess(WINDOW* window) {
  if (g_processLogging) g_process.push_back(static_cast<OBJECT*>(window)->name());
}
// Without the log the process step does nothing.
int32_t TestRest(WINDOW*) { return g_processLogging ? 0 : 1; }

WINDOW* TestCreate(WINDOW* parent) {
  TestObject* o = new (Runtime_OfWindow(parent)) TestObject();
  if (!o) return nullptr;
  Object_UseClassProcs(o);
  return o;
}

intptr_t TestMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  TestObject* o = static_cast<TestObject*>(window);
  if (message == MSG_CREATE) {
    if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
    if (!OBJECT::declareVariable(o, &o->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0)) return 0;
    Object_NotifyHost(window);
    return 1;
  }
  if (message >= MSG_MOUSEMOVE && message <= MSG_MOUSE_HIT) {
    g_touches.push_back({window, message, reinterpret_cast<PointerRecord*>(a), int32_t(b), int32_t(c)});
    return 1;
  }
  return Object_Message(window, message, a, b, c);
}

// A tab class ('qbt ') for tabbed containers.
WINDOW& TabPrototype() {
  static WINDOW prototype;
  return prototype;
}

}  // namespace

std::vector<std::string>& HookLog() { return g_hooks; }
std::vector<std::string>& LivePorts() { return g_ports; }
std::vector<std::string>& ProcessLog() { return g_process; }
void SetProcessLogging(bool on) { g_processLogging = on; }
std::vector<Touch>& TouchLog() { return g_touches; }

std::vector<std::string> HookLogOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : g_hooks) {
    if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
  }
  return out;
}

void InstallAllHooks(ControllerRuntime* runtime) {
  runtime->hooks.onObjectChanged = OnObject;
  runtime->hooks.onInterfaceChanged = OnInterface;
  runtime->hooks.onInterfaceSelected = OnSelected;
  runtime->hooks.onVariableChanged = OnVariable;
  runtime->hooks.onMidiOutputChanged = OnMidiOutput;
  runtime->hooks.onScriptChanged = OnScript;
  runtime->hooks.onAliasChanged = OnAlias;
}

RuntimePortDriver RecordingPorts() {
  RuntimePortDriver d;
  d.createMidiPort = CreatePort;
  d.closeMidiPort = ClosePort;
  d.createKbMousePort = CreateKb;
  d.closeKbMousePort = ClosePort;
  return d;
}

void SetClockMicros(int64_t micros) { g_micros = micros; }

void RegisterTestClasses(ControllerRuntime*) {
  TestObject& p = Prototype();
  if (!p.attributes) {
    p.text.set("TESTOBJ");
    p.createProc = TestCreate;
    p.messageProc = TestMessage;
    p.process = TestProcess;
    p.restProc = TestRest;
    p.attributes = new ATTRIBUTE_LIST();
    OBJECT::addIntAttribute(&p, "ints", p.ints, 0, 100, 4, 0);
    OBJECT::addFloatAttribute(&p, "level", &p.level, 0.0f, 1.0f, 1, 0);
    OBJECT::addTextAttribute(&p, "label", &p.label, 0);
    OBJECT::addCommonAttributes(&p, 1, 1, 1);
  }
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  WINDOW& tab = TabPrototype();
  tab.text.set("TESTTAB");
  Window_RegisterClass(&tab, RUNTIME_TAB_TAG);
}

void RuntimeTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  g_micros = 1000000;
  Clock_SetTimeSource(TestTime);
  Clock_Start();
  g_hooks.clear();
  g_process.clear();
  g_touches.clear();
  Window_SetResourceHooks(nullptr);
  ASSERT_EQ(1, Window_InitSystem());
  host_ = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 320, 240), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, host_);
  runtime_ = std::make_unique<ControllerRuntime>();
}

void RuntimeTest::Start(int32_t mode, uint64_t limit) {
  runtime_->mode = mode;
  runtime_->portTargets.driver = RecordingPorts();
  runtime_->registerWidgetClasses = RegisterTestClasses;
  InstallAllHooks(runtime_.get());
  ASSERT_EQ(1, runtime_->init(host_, 320, 240, limit)) << LastErrorText();
}

void RuntimeTest::Stop() {
  if (runtime_ && runtime_->initialised) runtime_->shutdown();
}

void RuntimeTest::TearDown() {
  Stop();
  runtime_.reset();
  Window_ShutdownSystem();
  Clock_SetTimeSource(nullptr);
  Display_ResetState();
  EXPECT_TRUE(g_ports.empty());
  g_ports.clear();
  OsHeadless_Reset();
}

TestObject* RuntimeTest::Make(const char* name, WINDOW* parent, bool container) {
  WINDOW* w = Window_Create("TESTOBJ", name, WindowLayout_Of(0, 0, 40, 30), parent ? parent : host_, 0,
                            [container](WINDOW* made) {
                              if (container) Window_SetContainer(made, 1);
                            });
  if (w && container) Window_SetContainer(w, 1);
  return static_cast<TestObject*>(w);
}

WINDOW* RuntimeTest::MakeInterface(const char* name) {
  return Window_Create("QUIBINTERFACE", name, WindowLayout_Of(0, 0, 0, 0), host_, 0, WindowCreatedCallback());
}

SCRIPT* RuntimeTest::MakeScript(OBJECT* obj, const char* name, int32_t trigger, const char* body) {
  SCRIPT* s = OBJECT::newScript(obj, name);
  EXPECT_NE(nullptr, s) << LastErrorText();
  if (!s) return nullptr;
  s->triggerType = trigger;
  EXPECT_EQ(1, SCRIPT::setText(s, body)) << Parser_GetError(&runtime_->machine);
  if (trigger != SCRIPT_MANUAL) SCRIPT::setTrigger(s, trigger, nullptr);
  return s;
}

std::vector<uint8_t> Word(uint32_t w) { return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}; }

std::vector<uint8_t> Str(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace rttest
