// The runtime's tempo clocks at work: the tick's clock step, the change of
// the clocks' mode and the clock services of the script machine.
#include "platform/host/clock.h"
#include "runtime/midi_in.h"
#include "runtime/runtime.h"
#include "runtime/runtime_clocks.h"

namespace {

TempoClock* ClockOf(ControllerRuntime* runtime, int32_t clock) {
  return runtime ? Clocks_Get(&runtime->clocks, clock) : nullptr;
}

}  // namespace

void ControllerRuntime::advanceClocks() {
  // MIDI that arrived on other threads reaches the mappings and the clocks
  // here, on the user-interface thread.
  Runtime_DeliverQueuedMidi(this);
  Clocks_CheckTimeouts(&clocks, Clock_CounterMicroseconds());
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) midiClockValues[i].setInt(clocks[i].songPosition());
}

void ControllerRuntime::setClockMode(int32_t mode) {
  if (!Clock_SetMode(&clocks, mode)) return;
  for (TempoClock& c : clocks.clock) {
    if (c.mode == CLOCK_MODE_INTERNAL) {
      c.stopAndReset();
    } else {
      c.clearMeasuring();
    }
    c.reset();
  }
}

float RuntimeServices::clockBpm(int32_t clock) {
  TempoClock* c = ClockOf(runtime, clock);
  return c ? c->bpm() : 0.0f;
}
float RuntimeServices::clockBeatsNow(int32_t clock) {
  TempoClock* c = ClockOf(runtime, clock);
  return c ? c->beatsNow() : 0.0f;
}
bool RuntimeServices::clockIsRunning(int32_t clock) {
  TempoClock* c = ClockOf(runtime, clock);
  return c && c->isRunning();
}
void RuntimeServices::clockStart(int32_t clock) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->start();
}
void RuntimeServices::clockStop(int32_t clock) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->stop();
}
void RuntimeServices::clockStopAndReset(int32_t clock) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->stopAndReset();
}
void RuntimeServices::clockReset(int32_t clock) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->reset();
}
void RuntimeServices::clockSetBpm(int32_t clock, float bpm) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->setBpm(bpm);
}
void RuntimeServices::clockSetOffset(int32_t clock, int64_t microseconds) {
  if (TempoClock* c = ClockOf(runtime, clock)) c->setOffset(microseconds);
}
