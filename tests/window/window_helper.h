// Test support for the window system: a synthetic desktop (headless native
// windows, a frame step that never waits, counted fake fonts and bitmaps)
// and recording procedures that log every message they receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/render.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "window/window_testing.h"
#include "window/xml_window.h"

namespace wintest {

// One delivered message.
struct Event {
  WINDOW* window;
  std::string text;  // the window's text when the message arrived
  uint32_t message;
  intptr_t a, b, c;
};

// Messages received by recording procedures, in order.
std::vector<Event>& Events();
// "text:MSG_NAME" for each event with that message (all when 0).
std::vector<std::string> EventList(uint32_t message = 0);
void ClearEvents();

// Per-window behaviour for the recording procedure: when set, its answer is
// returned; otherwise the default procedure answers.
using Behaviour = std::function<intptr_t(WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t)>;
void SetBehaviour(WINDOW* window, Behaviour behaviour);
// Behaviour for windows not created yet, looked up by text (MSG_CREATE
// arrives before a test can know the handle).
void SetBehaviourByText(const std::string& text, Behaviour behaviour);

// Records the message, then runs the behaviour or the default procedure.
intptr_t RecordingProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Class "REC" (tag 'TREC') whose procedure is RecordingProc, registered by
// the fixture.
constexpr uint32_t kRecTag = FourCC("TREC");
WINDOW* RecClass();

// Counted fake fonts: getFont makes one with one reference.
struct FakeFont {
  int32_t size = 0;
  int32_t style = 0;
  int32_t refs = 0;
  int32_t releasesAtZero = 0;  // releases beyond the last reference (faults)
};
FakeFont* AsFake(Resource* font);
// Fonts made since the last reset.
std::vector<FakeFont*>& Fonts();
// The resource hooks the fixture installs (fake fonts, fake bitmap
// release), for tests that install them again with changes.
WindowResourceHooks FakeHooks();
// Bitmaps: a fresh handle and how often it was released.
Bitmap* NewFakeBitmap();
int32_t BitmapReleases(Bitmap* bitmap);

// Frames: the fixture's frame step runs these in order; once they are used
// up it answers 1 (keep running). Each call is counted.
void SetFrameActions(std::vector<std::function<int32_t()>> actions);
int32_t FramesRun();

// A CUSTOMWINDOW that records its virtual operations.
class RecordingCustom : public CUSTOMWINDOW {
 public:
  std::vector<std::string>* log = nullptr;
  int32_t messageAnswer = 0;  // returned from onMessage for MSG_USER
  void onCreate() override;
  void onSize(const Rect* rectangle) override;
  int32_t onPaint(int32_t width, int32_t height) override;
  void onDestroy() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
};

// Fixture: fresh headless desktop and window system for every test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of class REC (or of className) with the given text under parent.
  WINDOW* Make(const char* text, WINDOW* parent = nullptr, uint32_t id = 0,
               WindowLayout layout = WindowLayout_Of(0, 0, 100, 50),
               const char* className = "REC");
};

// The calling thread's last-error text, "" when none is set.
std::string LastError();

// A time source the test moves by hand: FakeNow answers g_now.
extern int64_t g_now;
int64_t FakeNow();

// A paint procedure that fills the window with its colour in g_colours.
extern std::map<WINDOW*, uint32_t> g_colours;
void FillPaint(WINDOW* window, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Window trees as XML (xml_window_*_test.cpp). Test classes: BOX is a
// container, ITEM is not. Both keep class data that travels through the
// writer and the reader: a colour (attribute "colour"), a label kept in the
// hint (attribute "label", escaped) and up to three NOTE child elements
// (userData[0] the count, userData[1..3] the values). A NOTE directly inside
// COPY is added and its UNDO fragment written; a NOTE inside DELETE removes
// the note with that value.

int32_t NoteCount(WINDOW* w);
void AddNote(WINDOW* w, int32_t value);
WINDOW* BoxClass();
// MSG_GETTEXT messages the test classes received (lookups ask for texts).
extern int64_t g_textRequests;
// Hook calls of RecordHook as "text:deleting".
extern std::vector<std::string> g_hookCalls;
int32_t RecordHook(WINDOW* window, void* user, int32_t deleting);

// Fixture: the classes BOX and ITEM registered, fake fonts described as
// "tahoma", and a root BOX of 1000 x 800.
class XmlWindowTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads text under root (the test root when null) with the hook.
  int32_t Load(const std::string& text, std::string* undo = nullptr, WINDOW* root = nullptr,
               uint32_t flags = 0, int32_t offsetX = 0, int32_t offsetY = 0);
  static std::string Str(const string& s);
  static std::string Write(WINDOW* window, uint32_t mask = WXML_TREE);
  static std::string WriteChildren(WINDOW* window);
  std::string Path(WINDOW* window, int32_t* depth);
  static std::vector<WINDOW*> Children(WINDOW* window);
  static std::vector<std::string> ChildTexts(WINDOW* window);

  WINDOW* root_ = nullptr;
};

// ---------------------------------------------------------------------------
// The redraw pass (window_redraw_test.cpp, window_timer_test.cpp): paints,
// presents and label views recorded, and a recording render back end.

bool operator==(const WindowRect& a, const WindowRect& b);
// "(x,y,width,height)".
std::string Str(const WindowRect& r);

// The texts of the windows RedrawTest::Painted windows painted, in order.
extern std::vector<std::string> g_paints;

// One present of a native window, with the rectangles left unpainted.
struct Present {
  OSWINDOW* record;
  std::vector<WindowRect> unpainted;
};
extern std::vector<Present> g_presents;

// The label views the window system made (the fixture's label hooks).
struct FakeLabel {
  std::string text;
  int32_t fontSize = -1;
  WindowRect box;
  uint32_t alignment = 0;
  uint32_t colour = 0;
};
extern std::vector<std::unique_ptr<FakeLabel>> g_labels;
// "text@x,y#colour" for each label draw.
extern std::vector<std::string> g_labelDraws;

// The scale level the fixture's resource hooks answer.
extern int32_t g_scaleLevel;

// The recording render back end: every slot the window system uses writes
// a line to g_draws with the drawing context's origin; render targets get a
// dummy texture, whose releases g_texturesReleased counts.
// g_loseTextureOnDraw drops a bitmap's texture when it is drawn (as a
// device reset would).
extern const RenderBackend kRecordingBackend;
extern std::vector<std::string> g_draws;
extern int32_t g_texturesReleased;
extern bool g_loseTextureOnDraw;
// The lines of g_draws that begin with prefix.
std::vector<std::string> DrawsStartingWith(const std::string& prefix);

// Fixture: the clock at 1000 s and moved by hand, the fake resources with
// real cache bitmaps and recorded label views, presents recorded, and every
// record above cleared.
class RedrawTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of class REC that paints its text to g_paints.
  WINDOW* Painted(const char* text, WINDOW* parent, WindowRect r);
  // One frame of ms milliseconds.
  void Frame(int32_t ms = 16);
  // A frame that draws, with the records of earlier frames dropped first.
  void CleanFrame(int32_t ms = 16);
};

}  // namespace wintest
