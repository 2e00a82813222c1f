#include "platform/host/host_testing.h"
#include "widgets_helper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/error_text.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/xml_window.h"
#include "runtime/object.h"
#include "script/value.h"
#include "widgets/widget.h"

namespace wtest {

namespace {
int64_t g_micros = 0;
int64_t TestTime() { return g_micros; }

// The runtime's port driver: one token per port; output ports record what
// is sent on them.
struct PortToken {
  int32_t target;
  int32_t direction;
};
PortToken g_ports[2][RUNTIME_TARGETS];

void* CreateMidiPort(void*, int32_t direction, const char* name, RuntimePortReceive, void*) {
  // "Orvex Out 3", "Orvex In 3": the target index ends the name.
  const size_t n = std::strlen(name);
  if (n == 0 || name[n - 1] < '0' || name[n - 1] > '9') return nullptr;
  const int32_t target = name[n - 1] - '0';
  if (target >= RUNTIME_TARGETS || direction < 0 || direction > 1) return nullptr;
  g_ports[direction][target] = {target, direction};
  return &g_ports[direction][target];
}
void ClosePort(void*, void*) {}
void* CreateKbMousePort(void*, int32_t, const char*) { return nullptr; }
int32_t SendMidi(void*, void* port, const uint8_t* bytes, int32_t length, uint32_t, uint32_t) {
  const PortToken* token = static_cast<const PortToken*>(port);
  if (!token || token->direction != 1 || !bytes || length <= 0) return 0;
  WidgetTest::SentMidi().push_back({token->target, Bytes(bytes, bytes + length)});
  return 1;
}

uint32_t Word(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

bool CollectMessages(const Bytes& packet, std::vector<Bytes>* out, int32_t depth) {
  static const char kBundle[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
  if (packet.empty() || depth > 8) return false;
  if (packet.size() >= 16 && std::memcmp(packet.data(), kBundle, 8) == 0) {
    size_t at = 16;
    while (at < packet.size()) {
      if (packet.size() - at < 4) return false;
      const uint32_t size = Word(packet, at);
      at += 4;
      if (size == 0 || size % 4 != 0 || size > packet.size() - at) return false;
      if (!CollectMessages(Bytes(packet.begin() + long(at), packet.begin() + long(at + size)), out, depth + 1))
        return false;
      at += size;
    }
    return true;
  }
  if (packet[0] != '/') return false;
  out->push_back(packet);
  return true;
}
}  // namespace

UdpPeer::UdpPeer() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_GE(fd_, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at));
  socklen_t len = sizeof at;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
  port_ = ntohs(at.sin_port);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) close(fd_);
}

std::vector<Bytes> UdpPeer::Receive() {
  std::vector<Bytes> got;
  uint8_t buffer[2048];
  pollfd p{fd_, POLLIN, 0};
  while (poll(&p, 1, got.empty() ? 2000 : 0) > 0) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.push_back(Bytes(buffer, buffer + n));
  }
  return got;
}

std::vector<Bytes> OscMessages(const Bytes& packet) {
  std::vector<Bytes> out;
  if (!CollectMessages(packet, &out, 0)) out.clear();
  return out;
}

Bytes OscFloatMessage(const char* address, float value) {
  Bytes b(address, address + std::strlen(address));
  do b.push_back(0);
  while (b.size() % 4);
  b.insert(b.end(), {',', 'f', 0, 0});
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(bits >> s));
  return b;
}

std::vector<WidgetTest::MidiSend>& WidgetTest::SentMidi() {
  static std::vector<MidiSend> sent;
  return sent;
}

bool WidgetTest::LoadProject(const std::string& text) {
  dstring t;
  t.set(text.c_str());
  return Window_LoadXmlText(host_, &t, nullptr, nullptr, nullptr, 0, 0, 0) == 1;
}

namespace {
WINDOW* FindUnder(WINDOW* parent, const char* name) {
  for (WINDOW* w = parent ? parent->first : nullptr; w; w = w->next) {
    OBJECT* o = Object_From(w);
    if (o && std::strcmp(o->name(), name) == 0) return w;
    if (WINDOW* found = FindUnder(w, name)) return found;
  }
  return nullptr;
}
}  // namespace

WINDOW* WidgetTest::Find(const char* name) { return FindUnder(host_, name); }

std::vector<uint32_t> WidgetTest::Paint(WINDOW* window, int32_t w, int32_t h, uint32_t background) {
  EXPECT_EQ(1, ScratchTarget_Install());
  return ScratchTarget_Draw(w, h, ScratchTargetOptions{.background = background, .stencil = true}, [&] {
    WindowPaintProc paint = window->paintProc;
    if (!paint && window->windowClass) paint = window->windowClass->paintProc;
    if (paint) paint(window, window->rect.width, window->rect.height);
  });
}

void WidgetTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  g_micros = micros_;
  Clock_SetTimeSource(TestTime);
  Clock_Start();
  // The built-in fonts: labels lay out and draw with the embedded faces.
  TextEngineHooks_Install();
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  ASSERT_EQ(1, Window_InitSystem());
  host_ = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 640, 480), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, host_);
  runtime_ = std::make_unique<ControllerRuntime>();
  runtime_->mode = mode_;
  runtime_->registerWidgetClasses = Widgets_RegisterClasses;
  SentMidi().clear();
  runtime_->portTargets.driver.createMidiPort = CreateMidiPort;
  runtime_->portTargets.driver.closeMidiPort = ClosePort;
  runtime_->portTargets.driver.createKbMousePort = CreateKbMousePort;
  runtime_->portTargets.driver.closeKbMousePort = ClosePort;
  runtime_->portTargets.driver.sendMidi = SendMidi;
  ASSERT_EQ(1, runtime_->init(host_, 640, 480, 64u << 20)) << LastErrorText();
  page_ = Runtime_FindInterfaceByIndex(host_, 0);
  if (!page_) page_ = Window_Create("QUIBINTERFACE", "Page", WindowLayout_Of(0, 0, 0, 0), host_, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, page_);
}

void WidgetTest::TearDown() {
  if (Render_GetBackend()) Render_Uninstall();

  if (runtime_ && runtime_->initialised) runtime_->shutdown();
  runtime_.reset();
  Window_ShutdownSystem();
  Clock_SetTimeSource(nullptr);
  Window_SetResourceHooks(nullptr);
  Display_ResetState();
  OsHeadless_Reset();
}

WINDOW* WidgetTest::Make(const char* className, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Window_Create(className, name, WindowLayout_Of(x, y, w, h), page_, 0, WindowCreatedCallback());
}

void WidgetTest::SetInt(WINDOW* widget, const char* attribute, int32_t value) {
  Parser_Value v;
  v.init();
  v.setInt(value);
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(widget, attribute, &v, &count)) << attribute;
}

void WidgetTest::SetFloat(WINDOW* widget, const char* attribute, float value) {
  Parser_Value v;
  v.init();
  v.setFloat(value);
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(widget, attribute, &v, &count)) << attribute;
}

void WidgetTest::SetText(WINDOW* widget, const char* attribute, const char* value) {
  Parser_Value v;
  v.init();
  v.setText(value);
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(widget, attribute, &v, &count)) << attribute;
  v.release();
}

PointerRecord* WidgetTest::Down(int32_t x, int32_t y) {
  PointerRecord* p = Pointer_Create(x, y, 0, 1);
  EXPECT_NE(nullptr, p);
  if (p) Pointer_SetButtons(p, PF_LEFT);
  return p;
}

void WidgetTest::Move(PointerRecord* finger, int32_t x, int32_t y) { Pointer_MoveTo(finger, x, y); }

void WidgetTest::Up(PointerRecord* finger) {
  Pointer_SetButtons(finger, 0);
  Pointer_Destroy(finger);
}

void WidgetTest::Frames(int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    g_micros += 16667;
    runtime_->tick();
  }
}

RuntimeExpression* WidgetTest::Var(WINDOW* widget, const char* name) {
  OBJECT* o = Object_From(widget);
  if (!o) return nullptr;
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
    if (std::strcmp(v->name.c_str(), name) == 0) return v;
  }
  return nullptr;
}

float WidgetTest::Value(WINDOW* widget, const char* name) {
  RuntimeExpression* v = Var(widget, name);
  return v ? Widget_ReadFloat(v, -1000.0f) : -2000.0f;
}

void WidgetTest::Assign(WINDOW* widget, const char* name, float value) {
  RuntimeExpression* v = Var(widget, name);
  ASSERT_NE(nullptr, v);
  OBJECT* o = Object_From(widget);
  // Values from outside are ignored while a finger holds the widget.
  if (o->objectFlags & OBJECT_TOUCHED) return;
  v->scriptFloats()[0] = value;
  v->outputFloats()[0] = value;
  o->objectFlags |= OBJECT_ASSIGNED;
  // The object's step runs in the next frame, as after OSC input.
  Runtime_NoteFrameWork(o);
}

std::string LastError() { return Error_Get() ? Error_Get()->c_str() : ""; }

}  // namespace wtest
