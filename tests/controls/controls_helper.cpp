#include "controls/controls_helper.h"

#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "platform/display_testing.h"
#include "platform/host/host_testing.h"
#include "platform/keys.h"
#include <cstdlib>
#include <deque>
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless_testing.h"

namespace ctltest {

namespace {

std::vector<Note> g_notes;
ParentBehaviour g_behaviour;
std::vector<std::function<int32_t()>> g_actions;
size_t g_nextAction = 0;
int32_t g_idleFrames = 0;

struct Answer {
  bool key;
  int32_t value;
};
std::deque<Answer> g_answers;
std::vector<std::string> g_answered;

WINDOW* FindById(WINDOW* root, uint32_t id) {
  for (WINDOW* c = root->first; c; c = c->next) {
    if (c->id == id) return c;
    if (WINDOW* found = FindById(c, id)) return found;
  }
  return nullptr;
}

void AnswerDialog(void*, WINDOW* dialog, const char* kind) {
  if (g_answers.empty()) {
    ADD_FAILURE() << "unexpected dialog: " << kind << " \"" << dialog->text.c_str() << "\"";
    Window_EndModal(dialog, 0);
    return;
  }
  Answer answer = g_answers.front();
  g_answers.pop_front();
  g_answered.push_back(kind);
  if (answer.key) {
    Window_SendMessage(dialog, MSG_KEYDOWN, answer.value, 0, 0);
    return;
  }
  WINDOW* button = FindById(dialog, uint32_t(answer.value));
  if (!button) {
    ADD_FAILURE() << "the dialog has no button " << answer.value;
    Window_EndModal(dialog, 0);
    return;
  }
  Window_SendMessage(button, MSG_KEYDOWN, KEY_SPACE, 0, 0);
  if (Window_IsValid(button)) Window_SendMessage(button, MSG_KEYUP, KEY_SPACE, 0, 0);
}

intptr_t ParentProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message >= MSG_TEXT_CHANGED && message < MSG_USER) g_notes.push_back({window, message, a, b, c});
  if (g_behaviour) {
    // A copy: the behaviour may replace itself.
    ParentBehaviour behaviour = g_behaviour;
    intptr_t answer = behaviour(window, message, a, b, c);
    if (answer || message != MSG_CREATE) return answer;
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}

struct ParentClass : public WINDOW {
  ParentClass() {
    text.set("CTLPARENT");
    messageProc = ParentProc;
  }
};

ParentClass& ParentPrototype() {
  static ParentClass record;
  return record;
}

int32_t FrameStep() {
  if (g_nextAction < g_actions.size()) {
    std::function<int32_t()> action = g_actions[g_nextAction++];
    return action();
  }
  if (++g_idleFrames < 10000) return 1;
  ADD_FAILURE() << "a modal loop ran 10000 frames without ending";
  g_idleFrames = 0;
  WINDOW* modal = Window_GetModal();
  if (modal) Window_EndModal(modal, 0);
  return 0;
}

}  // namespace

std::vector<Note>& Notes() { return g_notes; }

std::vector<Note> NotesOf(uint32_t message) {
  std::vector<Note> out;
  for (const Note& n : g_notes) {
    if (n.message == message) out.push_back(n);
  }
  return out;
}

void ClearNotes() { g_notes.clear(); }
void SetParentBehaviour(ParentBehaviour behaviour) { g_behaviour = std::move(behaviour); }

void SetFrameActions(std::vector<std::function<int32_t()>> actions) {
  g_actions = std::move(actions);
  g_nextAction = 0;
}

void QueueButton(int32_t id) { g_answers.push_back({false, id}); }
void QueueKey(int32_t key) { g_answers.push_back({true, key}); }
size_t PendingAnswers() { return g_answers.size(); }
std::vector<std::string>& AnsweredDialogs() { return g_answered; }

void ControlTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(nullptr);
  g_notes.clear();
  g_behaviour = nullptr;
  g_actions.clear();
  g_nextAction = 0;
  g_idleFrames = 0;
  g_answers.clear();
  g_answered.clear();
  DialogAnswerSeam seam;
  seam.onFrame = AnswerDialog;
  Dialog_SetAnswerSeam(&seam);
  TextEngineHooks_Install();
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  Window_SetFrameStep(FrameStep);
  ASSERT_EQ(1, Window_InitSystem());
  Window_RegisterClass(&ParentPrototype(), FourCC("CTLP"));
  ASSERT_EQ(1, Controls_RegisterAll());
}

void ControlTest::TearDown() {
  EXPECT_EQ(0u, g_answers.size()) << "queued dialog answers left unused";
  g_answers.clear();
  Dialog_SetAnswerSeam(nullptr);
  Window_ShutdownSystem();
  Window_SetFrameStep(nullptr);
  Window_SetResourceHooks(nullptr);
  Display_ResetState();
  g_behaviour = nullptr;
  if (Render_GetBackend()) {
    Render_ReleaseAll();
    Render_Uninstall();
    Render_SetWindowDriver(nullptr);
  }
  EXPECT_EQ(0, OsHeadless_GetLiveCount());
  OsHeadless_Reset();
}

WINDOW* ControlTest::Parent(int32_t w, int32_t h) {
  parent_ = Window_Create("CTLPARENT", "parent", WindowLayout_Of(0, 0, w, h), nullptr, 0,
                          WindowCreatedCallback());
  EXPECT_NE(nullptr, parent_);
  return parent_;
}

WINDOW* ControlTest::Make(const char* className, const char* text, int32_t x, int32_t y, int32_t w,
                          int32_t h, uint32_t id, WINDOW* parent) {
  if (!parent) parent = parent_ ? parent_ : Parent();
  WINDOW* window =
      Window_Create(className, text, WindowLayout_Of(x, y, w, h), parent, id, WindowCreatedCallback());
  EXPECT_NE(nullptr, window) << className;
  return window;
}

PointerRecord* ControlTest::Press(int32_t x, int32_t y, int32_t kind) {
  PointerRecord* p = kind == 0 ? Pointer_GetMouse() : Pointer_Create(x, y, 0, kind);
  Pointer_MoveTo(p, x, y);
  Pointer_SetButtons(p, PF_LEFT);
  return p;
}

void ControlTest::Move(PointerRecord* pointer, int32_t x, int32_t y) { Pointer_MoveTo(pointer, x, y); }

void ControlTest::Release(PointerRecord* pointer) {
  Pointer_SetButtons(pointer, 0);
  if (Pointer_IsLive(pointer) && pointer != Pointer_GetMouse()) Pointer_Destroy(pointer);
}

std::vector<uint32_t> ControlTest::Paint(WINDOW* window, int32_t w, int32_t h, uint32_t background) {
  EXPECT_EQ(1, ScratchTarget_Install());
  return ScratchTarget_Draw(w, h, ScratchTargetOptions{.background = background}, [&] {
    WindowPaintProc paint = window->paintProc;
    if (!paint && window->windowClass) paint = window->windowClass->paintProc;
    if (paint) paint(window, w, h);
  });
}

bool Near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

}  // namespace ctltest
