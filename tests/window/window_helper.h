// Test support for the window system: a synthetic desktop (headless native
// windows, a frame step that never waits, counted fake fonts and bitmaps)
// and recording procedures that log every message they receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "window/window_testing.h"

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

}  // namespace wintest

