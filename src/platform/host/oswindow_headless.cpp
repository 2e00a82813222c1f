// The headless native-window driver: each OSWINDOW is a plain record that
// remembers what the window system asked of it (position, size, visibility,
// capture), so the window system runs and can be observed without a display.
#include "platform/host/oswindow_headless.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct OSWINDOW {
  OsHeadlessWindow state;
  uint8_t pressed = 0;
  uint8_t moving = 0;
  uint8_t dragging = 0;
};

namespace {

struct HeadlessState {
  std::vector<OSWINDOW*> live;  // in creation order
  OSWINDOW* firstPopup = nullptr;
  OSWINDOW* capture = nullptr;
  int32_t cursor = 0;
  int32_t failCreates = 0;
  int32_t destroyed = 0;
  int32_t dragAnswer = 0;
};

HeadlessState& State() {
  static HeadlessState* state = new HeadlessState();  // lives for the whole run
  return *state;
}

bool IsLive(const OSWINDOW* record) {
  if (!record) return false;
  const auto& live = State().live;
  return std::find(live.begin(), live.end(), record) != live.end();
}

// The cursor handles of the headless driver are the addresses of these slots.
int g_cursorHandles[8];

OSWINDOW* Create(void*, const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* window) {
  HeadlessState& s = State();
  if (s.failCreates > 0) {
    --s.failCreates;
    return nullptr;
  }
  OSWINDOW* record = new OSWINDOW();
  record->state.window = window;
  if (title) {
    std::strncpy(record->state.title, title, sizeof(record->state.title) - 1);
  }
  record->state.x = x;
  record->state.y = y;
  record->state.width = width;
  record->state.height = height;
  record->state.owner = s.firstPopup;
  if (!s.firstPopup) s.firstPopup = record;
  record->state.shown = 1;
  s.live.push_back(record);
  return record;
}

void Destroy(void*, OSWINDOW* record) {
  if (!IsLive(record)) return;
  HeadlessState& s = State();
  record->state.window = nullptr;
  if (s.firstPopup == record) s.firstPopup = nullptr;
  if (s.capture == record) s.capture = nullptr;
  s.live.erase(std::find(s.live.begin(), s.live.end(), record));
  ++s.destroyed;
  delete record;
}

void Move(void*, OSWINDOW* record, int32_t x, int32_t y) {
  if (!IsLive(record)) return;
  record->state.x = x;
  record->state.y = y;
}

void Resize(void*, OSWINDOW* record, int32_t width, int32_t height) {
  if (!IsLive(record)) return;
  record->state.width = width;
  record->state.height = height;
}

void Show(void*, OSWINDOW* record, int32_t show) {
  if (!IsLive(record)) return;
  if (show) {
    record->state.shown = 1;
    record->state.minimized = 0;
    ++record->state.raised;
  } else {
    record->state.shown = 0;
  }
}

void Raise(void*, OSWINDOW* record) {
  if (!IsLive(record)) return;
  ++record->state.raised;
}

void Minimize(void*, OSWINDOW* record) {
  if (!IsLive(record)) return;
  record->state.shown = 1;
  record->state.minimized = 1;
}

int32_t IsShown(void*, OSWINDOW* record) {
  if (!IsLive(record)) return 0;
  return record->state.shown && !record->state.minimized ? 1 : 0;
}

void SetCapture(void*, OSWINDOW* record) {
  State().capture = IsLive(record) ? record : nullptr;
}

int32_t BeginDrag(void*, OSWINDOW* record) {
  // No system move loop without a display: unless a test plays one, the
  // caller moves the window.
  if (!IsLive(record)) return 0;
  ++record->state.drags;
  return State().dragAnswer;
}

int32_t MakeCurrent(void*, OSWINDOW* record) { return IsLive(record) ? 1 : 0; }

int32_t BeginDraw(void*, OSWINDOW* record) { return IsLive(record) ? 1 : 0; }

void EndDraw(void*, OSWINDOW*) {}

void Present(void*, OSWINDOW* record, const Rect*, int32_t) {
  if (!IsLive(record)) return;
  ++record->state.presents;
}

void* SetCursor(void*, int32_t index) {
  HeadlessState& s = State();
  if (index < 0 || index > 7 || index == s.cursor) return nullptr;
  void* previous = &g_cursorHandles[s.cursor];
  s.cursor = index;
  return previous;
}

const OsWindowDriver kHeadlessDriver = {
    "headless", Create,   Destroy,   Move,      Resize,  Show,    Raise,     Minimize,
    IsShown,    SetCapture, BeginDrag, MakeCurrent, BeginDraw, EndDraw, Present, SetCursor,
    nullptr};

}  // namespace

const OsWindowDriver* OsWindow_HeadlessDriver() { return &kHeadlessDriver; }

void OsHeadless_SetDragAnswer(int32_t answer) { State().dragAnswer = answer ? 1 : 0; }

int32_t OsHeadless_GetWindow(OSWINDOW* record, OsHeadlessWindow* out) {
  if (!IsLive(record)) return 0;
  if (out) *out = record->state;
  return 1;
}

int32_t OsHeadless_GetLiveCount() { return int32_t(State().live.size()); }

int32_t OsHeadless_GetDestroyCount() { return State().destroyed; }

OSWINDOW* OsHeadless_GetCapture() { return State().capture; }

int32_t OsHeadless_GetCursor() { return State().cursor; }

void OsHeadless_FailNextCreates(int32_t count) { State().failCreates = count > 0 ? count : 0; }

void OsHeadless_Reset() {
  HeadlessState& s = State();
  for (OSWINDOW* record : s.live) delete record;
  s.live.clear();
  s.firstPopup = nullptr;
  s.capture = nullptr;
  s.cursor = 0;
  s.failCreates = 0;
  s.destroyed = 0;
  s.dragAnswer = 0;
}
