#include "platform/display_testing.h"
#include "platform/host/host_testing.h"
#include "window/window_helper.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/strings.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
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

// ---------------------------------------------------------------------------
// Window trees as XML.

int64_t g_textRequests = 0;
std::vector<std::string> g_hookCalls;

namespace {

bool RemoveNote(WINDOW* w, int32_t value) {
  for (intptr_t i = 0; i < w->userData[0]; ++i) {
    if (w->userData[1 + i] == value) {
      for (intptr_t j = i; j + 1 < w->userData[0]; ++j) w->userData[1 + j] = w->userData[2 + j];
      --w->userData[0];
      return true;
    }
  }
  return false;
}

intptr_t DataProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_GETTEXT:
      ++g_textRequests;
      return Window_DefaultMessageProc(w, message, a, b, c);
    case MSG_CREATE:
      if (w->windowClass == BoxClass()) w->flags |= WF_CONTAINER;
      return 1;
    case MSG_XML_READ: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      uint32_t colour = 0;
      if (AttributeList_GetUIntList(&tag->attributes, "colour", &colour, 0, UINT32_MAX, 0, 1)) {
        w->colour = colour;
      }
      cstring<256> label;
      if (AttributeList_GetString(&tag->attributes, "label", &label)) w->hint.setString(label);
      return 0;
    }
    case MSG_XML_WRITE: {
      string* out = reinterpret_cast<string*>(a);
      out->appendf("colour=\"%u\" label=\"", w->colour);
      out->appendEscapedString(&w->hint, "\"\\");
      out->append("\"");
      return 0;
    }
    case MSG_XML_WRITE_TAG: {
      string* out = reinterpret_cast<string*>(a);
      for (intptr_t i = 0; i < w->userData[0]; ++i) {
        out->appendf("<NOTE v=\"%d\"/>\n", int(w->userData[1 + i]));
      }
      return 0;
    }
    case MSG_XML_READ_TAG: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      if (std::strcmp(tag->name(), "NOTE") != 0) return 0;
      int32_t v = 0;
      AttributeList_GetIntList(&tag->attributes, "v", &v, INT32_MIN, INT32_MAX, 0, 1);
      if (b & WXML_TAG_IN_DELETE) return RemoveNote(w, v) ? 1 : 0;
      AddNote(w, v);
      if (c) reinterpret_cast<string*>(c)->appendf("<NOTE v=\"%d\"/>\n", int(v));
      return 1;
    }
    default:
      return Window_DefaultMessageProc(w, message, a, b, c);
  }
}

struct DataClass : public WINDOW {
  explicit DataClass(const char* name) {
    text.set(name);
    messageProc = DataProc;
  }
};

WINDOW* ItemClass() {
  static DataClass record("ITEM");
  return &record;
}

bool DescribeFake(Resource* font, string* family, int32_t* size, uint32_t* style) {
  family->set("tahoma");
  *size = AsFake(font)->size;
  *style = uint32_t(AsFake(font)->style);
  return true;
}

}  // namespace

int32_t NoteCount(WINDOW* w) { return int32_t(w->userData[0]); }

void AddNote(WINDOW* w, int32_t value) {
  if (w->userData[0] < 3) w->userData[1 + w->userData[0]++] = value;
}

WINDOW* BoxClass() {
  static DataClass record("BOX");
  return &record;
}

int32_t RecordHook(WINDOW* window, void* user, int32_t deleting) {
  (void)user;
  g_hookCalls.push_back(std::string(window->text.c_str()) + ":" + std::to_string(deleting));
  return 0;
}

void XmlWindowTest::SetUp() {
  WindowTest::SetUp();
  Window_RegisterClass(ItemClass(), FourCC("TITM"));
  Window_RegisterClass(BoxClass(), FourCC("TBOX"));
  WindowXmlFontHooks fonts;
  fonts.describeFont = DescribeFake;
  WindowXml_SetFontHooks(&fonts);
  g_hookCalls.clear();
  root_ = Make("root", nullptr, 0, WindowLayout_Of(0, 0, 1000, 800), "BOX");
  ASSERT_NE(nullptr, root_);
}

void XmlWindowTest::TearDown() {
  WindowXml_SetFontHooks(nullptr);
  WindowTest::TearDown();
}

int32_t XmlWindowTest::Load(const std::string& text, std::string* undo, WINDOW* root, uint32_t flags,
                            int32_t offsetX, int32_t offsetY) {
  dstring source(4096);
  source.appendN(text.data(), int(text.size()));
  dstring undoText(4096);
  int32_t result = Window_LoadXmlText(root ? root : root_, &source, RecordHook, nullptr,
                                      undo ? &undoText : nullptr, flags, offsetX, offsetY);
  if (undo) *undo = Str(undoText);
  return result;
}

std::string XmlWindowTest::Str(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

std::string XmlWindowTest::Write(WINDOW* window, uint32_t mask) {
  dstring out(4096);
  EXPECT_EQ(1, Window_WriteXml(window, &out, mask, 0, 0));
  return Str(out);
}

std::string XmlWindowTest::WriteChildren(WINDOW* window) {
  std::string text;
  for (WINDOW* c = window->first; c; c = c->next) text += Write(c);
  return text;
}

std::string XmlWindowTest::Path(WINDOW* window, int32_t* depth) {
  dstring out(1024);
  *depth = Window_WriteXmlPath(window, &out, root_);
  return Str(out);
}

std::vector<WINDOW*> XmlWindowTest::Children(WINDOW* window) {
  std::vector<WINDOW*> out;
  for (WINDOW* c = window->first; c; c = c->next) out.push_back(c);
  return out;
}

std::vector<std::string> XmlWindowTest::ChildTexts(WINDOW* window) {
  std::vector<std::string> out;
  for (WINDOW* c = window->first; c; c = c->next) out.push_back(c->text.c_str());
  return out;
}

// ---------------------------------------------------------------------------
// The redraw pass.

bool operator==(const WindowRect& a, const WindowRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Str(const WindowRect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height) + ")";
}

std::vector<std::string> g_paints;
std::vector<Present> g_presents;
std::vector<std::unique_ptr<FakeLabel>> g_labels;
std::vector<std::string> g_labelDraws;
int32_t g_scaleLevel = 0;
std::vector<std::string> g_draws;
int32_t g_texturesReleased = 0;
bool g_loseTextureOnDraw = false;

namespace {

int32_t g_labelsLive = 0;
int32_t g_textureDummy = 0;

void CountingPaint(WINDOW* window, int32_t width, int32_t height) {
  g_paints.push_back(window->text.c_str());
  Window_FillBackground(window, 0, 0, width, height, 0x102030);
}

void RecordPresent(void*, OSWINDOW* record, const WindowRect* list, int32_t count) {
  g_presents.push_back(Present{record, std::vector<WindowRect>(list, list + count)});
}

FakeLabel* L(void* label) { return static_cast<FakeLabel*>(label); }

void InstallLabelHooks(WindowResourceHooks* hooks) {
  hooks->labelCreate = []() -> void* {
    g_labels.push_back(std::make_unique<FakeLabel>());
    ++g_labelsLive;
    return g_labels.back().get();
  };
  hooks->labelDestroy = [](void*) { --g_labelsLive; };
  hooks->labelSetText = [](void* l, const char* text) { L(l)->text = text; };
  hooks->labelSetFontSize = [](void* l, int32_t size) { L(l)->fontSize = size; };
  hooks->labelSetBox = [](void* l, int32_t x, int32_t y, int32_t w, int32_t h) {
    L(l)->box = WindowRect{x, y, w, h};
  };
  hooks->labelSetAlignment = [](void* l, uint32_t packed) { L(l)->alignment = packed; };
  hooks->labelSetColour = [](void* l, uint32_t colour) { L(l)->colour = colour; };
  hooks->labelDraw = [](void* l, int32_t x, int32_t y) {
    char colour[16];
    std::snprintf(colour, sizeof(colour), "%X", L(l)->colour);
    g_labelDraws.push_back(L(l)->text + "@" + std::to_string(x) + "," + std::to_string(y) + "#" +
                           colour);
  };
  // Eight units a character, twelve high.
  hooks->measureText = [](Resource*, const char* text, int32_t* w, int32_t* h) {
    *w = int32_t(std::strlen(text)) * 8;
    *h = 12;
  };
}

std::string Origin() {
  DrawContext* c = Render_Context();
  return "@" + std::to_string(c->originX) + "," + std::to_string(c->originY);
}

void ReleaseTexture(void*) { ++g_texturesReleased; }

int32_t RecInstall(float) {
  RenderDriver* d = Render_Driver();
  d->fillRect = [](int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
    char c[16];
    std::snprintf(c, sizeof(c), "%X", colour);
    g_draws.push_back("fill " + Str(WindowRect{x, y, w, h}) + " " + c + Origin());
  };
  d->clearRect = [](int32_t x, int32_t y, int32_t w, int32_t h, ColourWord) {
    g_draws.push_back("clear " + Str(WindowRect{x, y, w, h}));
  };
  d->createRenderTarget = [](Bitmap* b) {
    b->texture = &g_textureDummy;
    b->release = ReleaseTexture;
    g_draws.push_back("target " + std::to_string(b->width) + "x" + std::to_string(b->height) +
                      " shift " + std::to_string(b->scaleShift));
  };
  d->beginRenderTarget = [](Bitmap*) { g_draws.push_back("begin"); };
  d->endRenderTarget = [](Bitmap* b) -> Bitmap* {
    g_draws.push_back("end");
    return b;
  };
  d->drawBitmapStretched = [](int32_t x, int32_t y, Bitmap* b, int32_t w, int32_t h, ColourWord,
                              uint32_t flags) -> int32_t {
    DrawContext* c = Render_Context();
    char line[160];
    std::snprintf(line, sizeof(line), "stretch %d,%d %dx%d flags %X zoom %.2f scroll %.1f,%.1f", x,
                  y, w, h, flags, c->zoom, c->scrollX, c->scrollY);
    g_draws.push_back(line);
    if (g_loseTextureOnDraw) {
      b->texture = nullptr;  // a device reset dropped it
      b->release = nullptr;
    }
    return 1;
  };
  return 1;
}

}  // namespace

const RenderBackend kRecordingBackend = {
    "recording",
    RecInstall,
    [](OSWINDOW*, int32_t, int32_t) -> int32_t { return 1; },
    nullptr,
    nullptr,
    nullptr,
    []() {},
    nullptr,
    nullptr,
    nullptr,
};

std::vector<std::string> DrawsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& d : g_draws) {
    if (d.compare(0, prefix.size(), prefix) == 0) out.push_back(d);
  }
  return out;
}

void RedrawTest::SetUp() {
  WindowTest::SetUp();
  g_now = 1000000000;  // 1000 s
  Clock_SetTimeSource(FakeNow);
  Clock_Start();
  WindowResourceHooks hooks = FakeHooks();
  hooks.releaseBitmap = nullptr;  // cache bitmaps are real: Bitmap_Free
  hooks.scaleLevel = []() { return g_scaleLevel; };
  InstallLabelHooks(&hooks);
  Window_SetResourceHooks(&hooks);
  OsHeadlessObserver observer;
  observer.present = RecordPresent;
  OsHeadless_SetObserver(&observer);
  g_paints.clear();
  g_presents.clear();
  g_labels.clear();
  g_labelsLive = 0;
  g_labelDraws.clear();
  g_draws.clear();
  g_scaleLevel = 0;
  g_texturesReleased = 0;
  g_loseTextureOnDraw = false;
  Window_ResetCaretBlink();
}

void RedrawTest::TearDown() {
  WindowTest::TearDown();
  OsHeadless_SetObserver(nullptr);
  Render_Uninstall();
  EXPECT_EQ(0, g_labelsLive) << "every label view is given back";
}

WINDOW* RedrawTest::Painted(const char* text, WINDOW* parent, WindowRect r) {
  WINDOW* w = Make(text, parent, 0, WindowLayout_Of(r.x, r.y, r.width, r.height));
  EXPECT_NE(nullptr, w);
  Window_SetPaintProc(w, CountingPaint);
  return w;
}

void RedrawTest::Frame(int32_t ms) {
  g_now += int64_t(ms) * 1000;
  Window_RedrawAll(0);
}

void RedrawTest::CleanFrame(int32_t ms) {
  g_paints.clear();
  g_presents.clear();
  g_draws.clear();
  Frame(ms);
}

}  // namespace wintest
