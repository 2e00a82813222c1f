#include "platform/display_testing.h"
#include "platform/host/host_testing.h"
#include "window/window_helper.h"

#include <memory>

#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/strings.h"
#include "window/window_testing.h"

namespace wintest {

namespace {

std::vector<Event> g_events;
std::map<WINDOW*, Behaviour> g_behaviours;
std::map<std::string, Behaviour> g_textBehaviours;
std::vector<FakeFont*> g_fonts;
std::vector<std::unique_ptr<FakeFont>> g_fontStore;
std::map<Bitmap*, int32_t> g_bitmapReleases;
std::vector<std::unique_ptr<char>> g_bitmapStore;
std::vector<std::function<int32_t()>> g_frameActions;
size_t g_nextFrame = 0;
int32_t g_framesRun = 0;

struct RecClassRecord : public WINDOW {
  RecClassRecord() {
    text.set("REC");
    messageProc = RecordingProc;
  }
};

Resource* FakeGetFont(int32_t size, int32_t style) {
  g_fontStore.push_back(std::make_unique<FakeFont>());
  FakeFont* f = g_fontStore.back().get();
  f->size = size;
  f->style = style;
  f->refs = 1;
  g_fonts.push_back(f);
  return reinterpret_cast<Resource*>(f);
}

void FakeAddRef(Resource* font) { ++AsFake(font)->refs; }

void FakeRelease(Resource* font) {
  FakeFont* f = AsFake(font);
  if (f->refs <= 0) {
    ++f->releasesAtZero;
  } else {
    --f->refs;
  }
}

void FakeReleaseBitmap(Bitmap* bitmap) { ++g_bitmapReleases[bitmap]; }

int32_t TestFrameStep() {
  ++g_framesRun;
  if (g_nextFrame < g_frameActions.size()) {
    // A copy: the action may install new actions while it runs.
    std::function<int32_t()> action = g_frameActions[g_nextFrame++];
    return action();
  }
  return 1;
}

}  // namespace

std::vector<Event>& Events() { return g_events; }

std::vector<std::string> EventList(uint32_t message) {
  std::vector<std::string> out;
  for (const Event& e : g_events) {
    if (message == 0 || e.message == message) {
      out.push_back(e.text + ":" + Window_MessageNameOrUnknown(e.message));
    }
  }
  return out;
}

void ClearEvents() { g_events.clear(); }

void SetBehaviour(WINDOW* window, Behaviour behaviour) { g_behaviours[window] = std::move(behaviour); }

void SetBehaviourByText(const std::string& text, Behaviour behaviour) {
  g_textBehaviours[text] = std::move(behaviour);
}

intptr_t RecordingProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  g_events.push_back(Event{window, window->text.c_str(), message, a, b, c});
  auto it = g_behaviours.find(window);
  if (it != g_behaviours.end()) {
    Behaviour copy = it->second;  // the behaviour may replace itself
    intptr_t answer = copy(window, message, a, b, c);
    if (message == MSG_DESTROY) g_behaviours.erase(window);
    return answer;
  }
  auto byText = g_textBehaviours.find(window->text.c_str());
  if (byText != g_textBehaviours.end()) {
    Behaviour copy = byText->second;
    return copy(window, message, a, b, c);
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}

WINDOW* RecClass() {
  static RecClassRecord record;
  return &record;
}

WindowResourceHooks FakeHooks() {
  WindowResourceHooks hooks;
  hooks.getFont = FakeGetFont;
  hooks.addFontRef = FakeAddRef;
  hooks.releaseFont = FakeRelease;
  hooks.releaseBitmap = FakeReleaseBitmap;
  hooks.fontSize = [](Resource* font) { return AsFake(font)->size; };
  return hooks;
}

FakeFont* AsFake(Resource* font) { return reinterpret_cast<FakeFont*>(font); }

std::vector<FakeFont*>& Fonts() { return g_fonts; }

Bitmap* NewFakeBitmap() {
  g_bitmapStore.push_back(std::unique_ptr<char>(new char(0)));
  Bitmap* b = reinterpret_cast<Bitmap*>(g_bitmapStore.back().get());
  g_bitmapReleases[b] = 0;
  return b;
}

int32_t BitmapReleases(Bitmap* bitmap) { return g_bitmapReleases[bitmap]; }

void SetFrameActions(std::vector<std::function<int32_t()>> actions) {
  g_frameActions = std::move(actions);
  g_nextFrame = 0;
}

int32_t FramesRun() { return g_framesRun; }

void RecordingCustom::onCreate() {
  if (log) log->push_back(std::string(text.c_str()) + ":onCreate");
}

void RecordingCustom::onSize(const Rect* rectangle) {
  if (log) log->push_back(std::string(text.c_str()) + (rectangle ? ":onSize" : ":onSize(null)"));
}

int32_t RecordingCustom::onPaint(int32_t width, int32_t height) {
  if (log) log->push_back(std::string(text.c_str()) + ":onPaint " + std::to_string(width) + "x" +
                          std::to_string(height));
  return 0;
}

void RecordingCustom::onDestroy() {
  if (log) log->push_back(std::string(text.c_str()) + ":onDestroy");
}

intptr_t RecordingCustom::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (log) log->push_back(std::string(text.c_str()) + ":" + Window_MessageNameOrUnknown(message));
  if (message == MSG_USER && messageAnswer) return messageAnswer;
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

void WindowTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(nullptr);
  g_events.clear();
  g_behaviours.clear();
  g_textBehaviours.clear();
  g_fonts.clear();
  g_frameActions.clear();
  g_nextFrame = 0;
  g_framesRun = 0;
  WindowResourceHooks hooks = FakeHooks();
  Window_SetResourceHooks(&hooks);
  Window_SetFrameStep(TestFrameStep);
  Window_SetFrameHook(nullptr, nullptr);
  ASSERT_EQ(1, Window_InitSystem());
  Window_RegisterClass(RecClass(), kRecTag);
}

void WindowTest::TearDown() {
  Window_ShutdownSystem();
  Window_SetFrameHook(nullptr, nullptr);
  Window_SetFrameStep(nullptr);
  Window_SetFrameSleep(nullptr);
  Window_SetResourceHooks(nullptr);
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(nullptr);
  Window_SetFillObserver(nullptr);
  OsWindow_SetDriver(nullptr);
  // Every font reference the window system took has been given back.
  for (FakeFont* f : g_fonts) {
    EXPECT_EQ(0, f->refs) << "font size " << f->size;
    EXPECT_EQ(0, f->releasesAtZero) << "font size " << f->size;
  }
  g_behaviours.clear();
  g_textBehaviours.clear();
  EXPECT_EQ(0, OsHeadless_GetLiveCount());
  OsHeadless_Reset();
}

WINDOW* WindowTest::Make(const char* text, WINDOW* parent, uint32_t id, WindowLayout layout,
                         const char* className) {
  return Window_Create(className, text, layout, parent, id, WindowCreatedCallback());
}

std::string LastError() {
  const string* e = Error_Get();
  return e ? e->c_str() : "";
}

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

std::map<WINDOW*, uint32_t> g_colours;

void FillPaint(WINDOW* window, int32_t width, int32_t height) {
  Window_FillBackground(window, 0, 0, width, height, g_colours[window]);
}

}  // namespace wintest
