#include "controls/controls_testing.h"
#include "darurivoze/common/test_desktop.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/control.h"
#include "controls/static_text.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"

namespace {

int32_t g_frames = 0;

int32_t GuardedFrameStep() {
  if (++g_frames < 10000) return 1;
  ADD_FAILURE() << "a modal loop ran 10000 frames";
  g_frames = 0;
  if (WINDOW* modal = Window_GetModal()) Window_EndModal(modal, 0);
  return 0;
}

}  // namespace

void TestDesktop_Start(void (*onModalFrame)(void* user, WINDOW* dialog, const char* kind)) {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(nullptr);
  g_frames = 0;
  DialogAnswerSeam seam;
  seam.onFrame = onModalFrame;
  Dialog_SetAnswerSeam(&seam);
  DialogAnswers_Enable(1);
  TextEngineHooks_Install();
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  Window_SetFrameStep(GuardedFrameStep);
  ASSERT_EQ(1, Window_InitSystem());
  ASSERT_EQ(1, Controls_RegisterAll());
}

void TestDesktop_Stop() {
  Dialog_SetAnswerSeam(nullptr);
  DialogAnswers_Enable(0);
  Window_SetFrameStep(nullptr);
  Window_SetResourceHooks(nullptr);
  Display_ResetState();
  OsHeadless_Reset();
}

std::string TestDesktop_FirstStatic(WINDOW* dialog) {
  std::vector<WINDOW*> stack{dialog};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w != dialog && w->windowClass && std::string(w->windowClass->text.c_str()) == "STATIC") {
      // What its label shows: the whole text (the window's own keeps 255
      // characters).
      return static_cast<STATICWINDOW*>(w)->setText;
    }
    for (WINDOW* c = w->last; c; c = c->previous) stack.push_back(c);
  }
  return "";
}

void TestDesktop_PushButton(WINDOW* dialog, int32_t button) {
  const uint64_t serial = Window_GetSerial(dialog);
  Window_SendMessage(dialog, MSG_BUTTON_PUSHED, button, 0, 0);
  if (Window_IsAlive(dialog, serial) && Window_GetModal() == dialog) Window_EndModal(dialog, button);
}

std::string TestDesktop_Text(const string& s) { return std::string(s.c_str(), size_t(s.length)); }
