// Start-up and shutdown of the program entry, in order, through the native
// layer's seam (the headless driver and an in-memory window surface): what
// the application main finds ready, what is gone afterwards, start-up
// failures, and a second start in the same process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "platform/alloc_refusal.h"
#include "app/app_frame.h"
#include "app/app_main.h"
#include "app/app_testing.h"
#include "platform/error.h"
#include "platform/flash.h"
#include "platform/flash_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/host/session.h"
#include "platform/memory.h"
#include "platform/vfs.h"
#include "window/window.h"

namespace {

struct Record {
  std::vector<std::string> steps;
  std::vector<std::string> errors;
  bool failStart = false;
  // What the application main saw.
  bool mainRan = false;
  std::vector<std::string> arguments;
  bool desktop = false, ffs = false, backend = false, frameStep = false;
  int32_t framesRun = 0;
  // Reads of the input by long work between frames (the frame wait's pump)
  // while main ran.
  int32_t pumps = 0;
  int32_t pumpedByWork = 0;
};
Record g_record;

uint32_t g_pixels[64 * 64];

int32_t SurfaceSize(void*, OSWINDOW* window, int32_t* width, int32_t* height) {
  OsHeadlessWindow w;
  if (!OsHeadless_GetWindow(window, &w)) return 0;
  *width = w.width;
  *height = w.height;
  return 1;
}

int32_t SurfaceLock(void*, OSWINDOW*, RenderSurface* surface) {
  surface->pixels = g_pixels;
  surface->pitch = 64 * 4;
  surface->width = 64;
  surface->height = 64;
  return 1;
}

void SurfaceUnlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

int32_t StartNative(void* user) {
  Record* r = static_cast<Record*>(user);
  r->steps.push_back("native:start");
  if (r->failStart) return Error_Set("Cannot open the display: none in this test");
  OsWindow_SetDriver(nullptr);
  RenderWindowDriver surfaces;
  surfaces.getSize = SurfaceSize;
  surfaces.lockSurface = SurfaceLock;
  surfaces.unlockSurface = SurfaceUnlock;
  Render_SetWindowDriver(&surfaces);
  return 1;
}

void StopNative(void* user) {
  static_cast<Record*>(user)->steps.push_back("native:stop");
  Render_SetWindowDriver(nullptr);
  OsHeadless_Reset();
}

void ShowError(void* user, const char* caption, const char* text) {
  static_cast<Record*>(user)->errors.push_back(std::string(caption) + ": " + text);
}

void OnStep(void* user, const char* name) { static_cast<Record*>(user)->steps.push_back(name); }

int32_t NoWait(void*, uint32_t) { return 0; }

void CountStartupPump(void*) { ++g_record.pumps; }

int32_t RecordingMain(int32_t argc, char** argv) {
  Record& r = g_record;
  r.mainRan = true;
  for (int32_t i = 0; i < argc; ++i) r.arguments.push_back(argv[i]);
  r.desktop = Window_GetDesktop() != nullptr;
  r.ffs = FS_FindDriver("FFS") != nullptr;
  r.backend = Render_GetBackend() == D3D_GetBackend();
  r.frameStep = Window_GetFrameStep() == Platform_Frame;
  // Long work reads the input through the frame's pump.
  r.pumpedByWork = Window_PumpInput();
  // A window the application leaves open: the frame destroys it.
  WINDOW* w = Window_Create("BKG", "left open", WindowLayout_Of(0, 0, 64, 64), nullptr, 0, {});
  if (w) Window_Show(w, 1, 0);
  for (int32_t i = 0; i < 3; ++i) {
    if (!Platform_Frame()) break;
    ++r.framesRun;
  }
  Os_PostQuit(0);
  while (Platform_Frame()) ++r.framesRun;
  return 0;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_record = Record();
    AppNativeSeam native;
    native.start = StartNative;
    native.stop = StopNative;
    native.showError = ShowError;
    native.user = &g_record;
    App_SetNativeSeam(&native);
    AppStepObserver observer;
    observer.step = OnStep;
    observer.user = &g_record;
    App_SetStepObserver(&observer);
    FrameWaitSeam wait;
    wait.wait = NoWait;
    wait.pump = CountStartupPump;
    Platform_SetFrameWait(&wait);
  }
  void TearDown() override {
    App_SetNativeSeam(nullptr);
    App_SetStepObserver(nullptr);
    Platform_SetFrameWait(nullptr);
    Os_ResetSession();
  }

  int32_t Run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return App_Main(int32_t(argv.size()), argv.data(), RecordingMain);
  }

  // Nothing of a run is left: no window system, no back end, no "FFS"
  // driver, the built-in frame step and the headless driver back.
  void ExpectNothingLeft() {
    EXPECT_EQ(nullptr, Window_GetDesktop());
    EXPECT_EQ(nullptr, Render_GetBackend());
    EXPECT_EQ(nullptr, Render_GetWindowDriver()->lockSurface);
    EXPECT_EQ(nullptr, FS_FindDriver("FFS"));
    EXPECT_NE(Window_GetFrameStep(), Platform_Frame);
    EXPECT_EQ(0, Window_PumpInput()) << "no input pump is left installed";
    EXPECT_EQ(OsWindow_HeadlessDriver()->name, OsWindow_GetDriver()->name);
    EXPECT_EQ(0, OsHeadless_GetLiveCount());
    EXPECT_FALSE(Flash_WasAccessed());
  }
};

const std::vector<std::string> kFullRun = {
    "text-engine-hooks", "platform-init", "native-start", "native:start", "flash-medium",
    "displays", "renderer-directx", "services", "app-frame", "window-system", "main",
    "ffs-unregister", "window-shutdown", "shutdown", "flash-shutdown", "direct3d-release",
    "native-stop", "native:stop"};

TEST_F(StartupTest, StartsRunsMainAndShutsDownInOrder) {
  ASSERT_EQ(0, Run({"/usr/bin/orvex-editor", "-gpu=DirectX", "song.qbml"}));
  EXPECT_EQ(kFullRun, g_record.steps);
  EXPECT_TRUE(g_record.errors.empty());
  ASSERT_TRUE(g_record.mainRan);
  EXPECT_EQ((std::vector<std::string>{"/usr/bin/orvex-editor", "song.qbml"}), g_record.arguments);
  EXPECT_TRUE(g_record.desktop);
  EXPECT_TRUE(g_record.ffs);
  EXPECT_TRUE(g_record.backend);
  EXPECT_TRUE(g_record.frameStep);
  EXPECT_EQ(1, g_record.pumpedByWork) << "long work between frames reads the input";
  EXPECT_EQ(1, g_record.pumps);
  EXPECT_EQ(3, g_record.framesRun) << "frames run until the quit, none after";
  ExpectNothingLeft();
}

TEST_F(StartupTest, SecondStartInTheSameProcessLeavesNothingBehind) {
  ASSERT_EQ(0, Run({"/p"}));
  MemStats afterFirst;
  Mem_GetStats(&afterFirst);
  g_record = Record();
  ASSERT_EQ(0, Run({"/p", "x"}));
  EXPECT_EQ(kFullRun, g_record.steps);
  EXPECT_EQ(3, g_record.framesRun) << "the quit of the first run does not end the second";
  ExpectNothingLeft();
  MemStats afterSecond;
  Mem_GetStats(&afterSecond);
  EXPECT_EQ(afterFirst.blocks, afterSecond.blocks);
  EXPECT_EQ(afterFirst.bytes, afterSecond.bytes);
}

TEST_F(StartupTest, NoDisplayShowsTheMessageAndFails) {
  g_record.failStart = true;
  EXPECT_EQ(1, Run({"/p"}));
  EXPECT_FALSE(g_record.mainRan);
  ASSERT_EQ(1u, g_record.errors.size());
  EXPECT_NE(std::string::npos, g_record.errors[0].find("Cannot open the display")) << g_record.errors[0];
  const std::vector<std::string> expected = {"text-engine-hooks", "platform-init", "native-start",
                                             "native:start", "shutdown", "flash-shutdown",
                                             "direct3d-release"};
  EXPECT_EQ(expected, g_record.steps);
  ExpectNothingLeft();
}

// Without a display to open an OpenGL context on, the start ends with a
// message naming OpenGL.
TEST_F(StartupTest, OpenGlThatCannotOpenEndsTheStartWithAMessage) {
  EXPECT_EQ(1, Run({"/p", "-gpu=OpenGL"}));
  EXPECT_EQ(APP_RENDERER_OPENGL, App_GetRenderer());
  EXPECT_FALSE(g_record.mainRan);
  ASSERT_EQ(1u, g_record.errors.size());
  EXPECT_NE(std::string::npos, g_record.errors[0].find("OpenGL")) << g_record.errors[0];
  EXPECT_EQ("native:stop", g_record.steps.back());
  ExpectNothingLeft();
}

TEST_F(StartupTest, RefusedCommandLineStartsNothing) {
  std::vector<std::string> words = {"/p"};
  for (int32_t i = 0; i < APP_ARGUMENT_COUNT; ++i) words.push_back("a");
  EXPECT_EQ(1, Run(words));
  EXPECT_FALSE(g_record.mainRan);
  ASSERT_EQ(1u, g_record.errors.size());
  EXPECT_NE(std::string::npos, g_record.errors[0].find("Too many")) << g_record.errors[0];
  EXPECT_EQ((std::vector<std::string>{"text-engine-hooks"}), g_record.steps);
}

// A main that reads the flash medium while the device's memory is refused.
int32_t g_flashRead = -1;
int32_t g_flashRefused = 0;
int32_t FlashWithoutMemoryMain(int32_t, char**) {
  alloctest::AllocRefusal refusal(FLASH_DEVICE_SIZE, FLASH_DEVICE_SIZE);
  uint8_t word[2] = {};
  g_flashRead = Flash_Read(nullptr, word, 0, 2);
  g_flashRefused = refusal.refused();
  return 0;
}

TEST_F(StartupTest, FlashWithoutMemoryShowsTheSystemErrorBox) {
  g_flashRead = -1;
  g_flashRefused = 0;
  std::vector<std::string> words = {"/p"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ASSERT_EQ(0, App_Main(int32_t(argv.size()), argv.data(), FlashWithoutMemoryMain));
  EXPECT_EQ(1, g_flashRefused) << "the device's buffer was asked for and refused";
  EXPECT_EQ(0, g_flashRead) << "the read fails";
  EXPECT_EQ((std::vector<std::string>{"System Error: Not Enough Memory"}), g_record.errors);
  ExpectNothingLeft();
}

}  // namespace
