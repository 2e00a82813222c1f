// The headless native-window driver: each window is a plain record that
// remembers what the window system asked of it (position, size, visibility,
// capture), so the window system runs and can be observed without a display.
#include "platform/host/oswindow_headless_testing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The driver's own record; the OSWINDOW handles it hands out are its
// address (the interface's handle type is only declared, so every driver
// keeps a record of its own name).
struct HeadlessRecord {
  OsHeadlessWindow state;
  std::vector<uint32_t> surface;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  uint8_t pressed = 0;
  uint8_t moving = 0;
  uint8_t dragging = 0;
};

HeadlessRecord* Record(OSWINDOW* handle) { return reinterpret_cast<HeadlessRecord*>(handle); }
OSWINDOW* Handle(HeadlessRecord* record) { return reinterpret_cast<OSWINDOW*>(record); }

struct HeadlessState {
  std::vector<HeadlessRecord*> live;  // in creation order
  HeadlessRecord* firstPopup = nullptr;
  HeadlessRecord* capture = nullptr;
  int32_t cursor = 0;
  int32_t failCreates = 0;
  int32_t destroyed = 0;
  int32_t dragAnswer = 0;
  OsHeadlessObserver observer;
  std::vector<OsEvent> queue;
  std::vector<std::string> queuePaths;  // the bytes of queued drops
  int32_t modifiers = 0;
  std::vector<OsMonitor> monitors;
};

HeadlessState& State() {
  static HeadlessState* state = new HeadlessState();  // lives for the whole run
  return *state;
}

bool IsLive(const HeadlessRecord* record) {
  if (!record) return false;
  const auto& live = State().live;
  return std::find(live.begin(), live.end(), record) != live.end();
}

// The cursor handles of the headless driver are the addresses of these slots.
int g_cursorHandles[8];

OSWINDOW* Create(void*, const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* window,
                 int32_t kind) {
  HeadlessState& s = State();
  if (s.failCreates > 0) {
    --s.failCreates;
    return nullptr;
  }
  HeadlessRecord* record = new HeadlessRecord();
  record->state.window = window;
  if (title) {
    std::strncpy(record->state.title, title, sizeof(record->state.title) - 1);
  }
  record->state.x = x;
  record->state.y = y;
  record->state.width = width;
  record->state.height = height;
  record->state.kind = kind;
  record->state.owner = Handle(s.firstPopup);
  if (!s.firstPopup) s.firstPopup = record;
  record->state.shown = 1;
  s.live.push_back(record);
  return Handle(record);
}

void SetTitle(void*, OSWINDOW* handle, const char* title) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  std::memset(record->state.title, 0, sizeof(record->state.title));
  std::strncpy(record->state.title, title ? title : "", sizeof(record->state.title) - 1);
  ++record->state.titles;
}

void Destroy(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  HeadlessState& s = State();
  record->state.window = nullptr;
  if (s.firstPopup == record) s.firstPopup = nullptr;
  if (s.capture == record) s.capture = nullptr;
  s.live.erase(std::find(s.live.begin(), s.live.end(), record));
  ++s.destroyed;
  delete record;
}

void Move(void*, OSWINDOW* handle, int32_t x, int32_t y) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  record->state.x = x;
  record->state.y = y;
}

void Resize(void*, OSWINDOW* handle, int32_t width, int32_t height) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  record->state.width = width;
  record->state.height = height;
}

void Show(void*, OSWINDOW* handle, int32_t show) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  if (show) {
    record->state.shown = 1;
    record->state.minimized = 0;
    ++record->state.raised;
  } else {
    record->state.shown = 0;
  }
}

void Raise(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  ++record->state.raised;
}

void Minimize(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  record->state.shown = 1;
  record->state.minimized = 1;
}

int32_t IsShown(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return 0;
  return record->state.shown && !record->state.minimized ? 1 : 0;
}

void SetCapture(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  State().capture = IsLive(record) ? record : nullptr;
}

int32_t BeginDrag(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  // No system move loop without a display: unless a test plays one, the
  // caller moves the window.
  if (!IsLive(record)) return 0;
  ++record->state.drags;
  return State().dragAnswer;
}

int32_t MakeCurrent(void*, OSWINDOW* handle) { return IsLive(Record(handle)) ? 1 : 0; }

int32_t BeginDraw(void*, OSWINDOW* handle) { return IsLive(Record(handle)) ? 1 : 0; }

void EndDraw(void*, OSWINDOW*) {}

void Present(void*, OSWINDOW* handle, const Rect* unpainted, int32_t count) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  ++record->state.presents;
  HeadlessState& s = State();
  if (s.observer.present) s.observer.present(s.observer.user, handle, unpainted, count);
}

void* SetCursor(void*, int32_t index) {
  HeadlessState& s = State();
  if (index < 0 || index > 7 || index == s.cursor) return nullptr;
  void* previous = &g_cursorHandles[s.cursor];
  s.cursor = index;
  return previous;
}

int32_t WaitEvents(void*, uint32_t, const OsEventSink* sink) {
  // Never waits: only events a test queued arrive.
  HeadlessState& s = State();
  auto accepts = [sink] { return !sink || !sink->accepts || sink->accepts(sink->user); };
  if (s.queue.empty() || !accepts()) return 0;
  std::vector<OsEvent> events;
  std::vector<std::string> paths;
  events.swap(s.queue);
  paths.swap(s.queuePaths);
  int32_t result = 1;
  for (size_t i = 0; i < events.size(); ++i) {
    OsEvent& e = events[i];
    if (e.kind == OS_EVENT_QUIT) {
      result = -1;
      break;
    }
    if (e.kind == OS_EVENT_DROP) {
      e.path = paths[i].data();
      e.pathLength = int32_t(paths[i].size());
    }
    HeadlessRecord* record = Record(e.record);
    if (record && !IsLive(record)) continue;
    e.owner = record ? record->state.window : nullptr;
    e.first = record && record == s.firstPopup ? 1 : 0;
    if (sink && sink->deliver) sink->deliver(sink->user, &e);
    if (i + 1 < events.size() && !accepts()) {
      // The rest goes back before anything queued meanwhile.
      s.queue.insert(s.queue.begin(), events.begin() + std::ptrdiff_t(i + 1), events.end());
      s.queuePaths.insert(s.queuePaths.begin(), paths.begin() + std::ptrdiff_t(i + 1), paths.end());
      break;
    }
  }
  return result;
}

int32_t GetModifiers(void*) { return State().modifiers; }

void* LockSurface(void*, OSWINDOW* handle, int32_t* width, int32_t* height, int32_t* pitch) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return nullptr;
  float scale = OsWindow_GetScale();
  int32_t w = int32_t(float(record->state.width) * scale);
  int32_t h = int32_t(float(record->state.height) * scale);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
  if (w != record->surfaceWidth || h != record->surfaceHeight) {
    record->surface.assign(size_t(w) * size_t(h), 0u);
    record->surfaceWidth = w;
    record->surfaceHeight = h;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (pitch) *pitch = w * 4;
  return record->surface.data();
}

void UnlockSurface(void*, OSWINDOW*, const Rect*, int32_t) {}

int32_t GetOuterRect(void*, OSWINDOW* handle, Rect* out) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return 0;
  float scale = OsWindow_GetScale();
  *out = Rect{int32_t(float(record->state.x) * scale), int32_t(float(record->state.y) * scale),
              int32_t(float(record->state.width) * scale), int32_t(float(record->state.height) * scale)};
  return 1;
}

int32_t IsMinimized(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  return IsLive(record) ? record->state.minimized : 0;
}

void* GetOwner(void*, OSWINDOW* handle) {
  HeadlessRecord* record = Record(handle);
  return IsLive(record) ? record->state.window : nullptr;
}

int32_t MonitorCount(void*) { return int32_t(State().monitors.size()); }

int32_t DescribeMonitor(void*, int32_t index, OsMonitor* out) {
  const auto& monitors = State().monitors;
  if (index < 0 || size_t(index) >= monitors.size()) return 0;
  *out = monitors[size_t(index)];
  return 1;
}

void SetResizable(void*, OSWINDOW* handle, int32_t resizable, int32_t minWidth, int32_t minHeight) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return;
  record->state.resizable = resizable;
  record->state.minWidth = resizable ? minWidth : 0;
  record->state.minHeight = resizable ? minHeight : 0;
}

// Headless windows get their input from the tests, delivered as it comes.
void PumpEvents(void*) {}

const OsWindowDriver kHeadlessDriver = {
    "headless", Create,     Destroy,       Move,         Resize,      Show,         Raise,
    Minimize,   IsShown,    SetCapture,    BeginDrag,    MakeCurrent, BeginDraw,    EndDraw,
    Present,    SetCursor,  WaitEvents,    GetModifiers, LockSurface, UnlockSurface, GetOuterRect,
    IsMinimized, GetOwner,  MonitorCount,  DescribeMonitor, SetTitle, SetResizable, PumpEvents, nullptr};

}  // namespace

const OsWindowDriver* OsWindow_HeadlessDriver() { return &kHeadlessDriver; }

void OsHeadless_SetDragAnswer(int32_t answer) { State().dragAnswer = answer ? 1 : 0; }

int32_t OsHeadless_GetWindow(OSWINDOW* handle, OsHeadlessWindow* out) {
  HeadlessRecord* record = Record(handle);
  if (!IsLive(record)) return 0;
  if (out) *out = record->state;
  return 1;
}

int32_t OsHeadless_GetLiveCount() { return int32_t(State().live.size()); }

int32_t OsHeadless_GetDestroyCount() { return State().destroyed; }

OSWINDOW* OsHeadless_GetCapture() { return Handle(State().capture); }

int32_t OsHeadless_GetCursor() { return State().cursor; }

void OsHeadless_FailNextCreates(int32_t count) { State().failCreates = count > 0 ? count : 0; }

void OsHeadless_SetObserver(const OsHeadlessObserver* observer) {
  State().observer = observer ? *observer : OsHeadlessObserver();
}

void OsHeadless_Reset() {
  HeadlessState& s = State();
  for (HeadlessRecord* record : s.live) delete record;
  s.live.clear();
  s.firstPopup = nullptr;
  s.capture = nullptr;
  s.cursor = 0;
  s.failCreates = 0;
  s.destroyed = 0;
  s.dragAnswer = 0;
  s.observer = OsHeadlessObserver();
  s.queue.clear();
  s.queuePaths.clear();
  s.modifiers = 0;
  s.monitors.clear();
}

void OsHeadless_PushEvent(const OsEvent* event) {
  if (!event) return;
  HeadlessState& s = State();
  s.queue.push_back(*event);
  s.queuePaths.emplace_back(event->kind == OS_EVENT_DROP && event->path
                                ? std::string(event->path, size_t(event->pathLength > 0 ? event->pathLength : 0))
                                : std::string());
}

void OsHeadless_SetMonitors(const OsMonitor* monitors, int32_t count) {
  auto& list = State().monitors;
  list.clear();
  for (int32_t i = 0; monitors && i < count; ++i) list.push_back(monitors[i]);
}
