#include "bridge/input_recorder_testing.h"

#include <mutex>

struct InputRecorder {
  std::mutex lock;
  HOSTINPUTSINK sink{};
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool ready = true;
  int32_t flushes = 0;
  std::vector<InputEvent> events;
};

namespace {

InputRecorder* Of(void* user) { return static_cast<InputRecorder*>(user); }

void Record(InputRecorder* r, int32_t kind, int32_t a, int32_t b) {
  std::lock_guard<std::mutex> hold(r->lock);
  r->events.push_back(InputEvent{kind, a, b});
}

int32_t Ready(void* user) {
  std::lock_guard<std::mutex> hold(Of(user)->lock);
  return Of(user)->ready ? 1 : 0;
}

int32_t ScreenSize(void* user, int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> hold(Of(user)->lock);
  if (width) *width = Of(user)->width;
  if (height) *height = Of(user)->height;
  return 1;
}

int32_t Pointer(void* user, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> hold(Of(user)->lock);
  if (x) *x = Of(user)->x;
  if (y) *y = Of(user)->y;
  return 1;
}

void MoveTo(void* user, int32_t x, int32_t y) {
  {
    std::lock_guard<std::mutex> hold(Of(user)->lock);
    Of(user)->x = x;
    Of(user)->y = y;
  }
  Record(Of(user), INPUT_MOVE, x, y);
}

void Button(void* user, int32_t pressed) { Record(Of(user), INPUT_BUTTON, pressed, 0); }

void Key(void* user, int32_t virtualKey, int32_t pressed) {
  Record(Of(user), INPUT_KEY, virtualKey, pressed);
}

void Pause(void* user, uint32_t milliseconds) {
  Record(Of(user), INPUT_PAUSE, int32_t(milliseconds), 0);
}

void Flush(void* user) {
  std::lock_guard<std::mutex> hold(Of(user)->lock);
  Of(user)->flushes++;
}

}  // namespace

InputRecorder* InputRecorder_Create(int32_t width, int32_t height) {
  InputRecorder* r = new InputRecorder();
  r->width = width;
  r->height = height;
  r->sink = HOSTINPUTSINK{Ready, ScreenSize, Pointer, MoveTo, Button, Key, Pause, Flush, r};
  return r;
}

void InputRecorder_Destroy(InputRecorder* recorder) { delete recorder; }

const HOSTINPUTSINK* InputRecorder_Sink(InputRecorder* recorder) {
  return recorder ? &recorder->sink : nullptr;
}

void InputRecorder_SetReady(InputRecorder* recorder, bool ready) {
  std::lock_guard<std::mutex> hold(recorder->lock);
  recorder->ready = ready;
}

void InputRecorder_SetPointer(InputRecorder* recorder, int32_t x, int32_t y) {
  std::lock_guard<std::mutex> hold(recorder->lock);
  recorder->x = x;
  recorder->y = y;
}

std::vector<InputEvent> InputRecorder_Take(InputRecorder* recorder) {
  std::lock_guard<std::mutex> hold(recorder->lock);
  std::vector<InputEvent> events;
  events.swap(recorder->events);
  return events;
}

int32_t InputRecorder_Flushes(InputRecorder* recorder) {
  std::lock_guard<std::mutex> hold(recorder->lock);
  return recorder->flushes;
}
