// Tempo clocks.
#include "runtime/tempo_clock.h"

#include <cmath>

#include "platform/host/clock.h"

namespace {

int64_t Now(int64_t time) { return time ? time : Clock_CounterMicroseconds(); }

}  // namespace

float TempoClock::beatsAt(int64_t time) const {
  if (!running) return position;
  const int64_t t = Now(time);
  if (mode == CLOCK_MODE_INTERNAL) {
    return float(double(basePosition) + double(t - startTime) * double(tempo) / 60000000.0);
  }
  return float(double(position) + double(t - lastTickTime) * double(tempo) / 60000000.0);
}

int32_t TempoClock::songPosition() {
  if (mode == CLOCK_MODE_INTERNAL) {
    position = beatsAt(0);
    const double p = double(position) * 24.0 / double(division > 0 ? division : 4);
    if (!(p == p) || p > 2147483647.0 || p < -2147483648.0) return 0;
    return int32_t(p);
  }
  return tickCount;
}

void TempoClock::changed() {
  // A watcher may take itself out while it is told: step on first.
  for (ClockWatcher* w = watchers.first; w;) {
    ClockWatcher* next = w->next;
    w->onChange(this);
    w = next;
  }
}

void TempoClock::start() {
  if (mode != CLOCK_MODE_INTERNAL || running) return;
  basePosition = position;
  startTime = Now(0);
  running = 1;
  changed();
}

void TempoClock::stop() {
  if (mode != CLOCK_MODE_INTERNAL) return;
  position = beatsAt(0);
  running = 0;
  changed();
}

void TempoClock::reset() {
  position = 0.0f;
  basePosition = 0.0f;
  startTime = Now(0);
  // A watcher may take itself out while it is told: step on first.
  for (ClockWatcher* w = watchers.first; w;) {
    ClockWatcher* next = w->next;
    w->onReset(this);
    w = next;
  }
  changed();
}

void TempoClock::stopAndReset() {
  if (mode != CLOCK_MODE_INTERNAL) return;
  running = 0;
  reset();
}

bool TempoClock::setBpm(float bpm) {
  if (mode != CLOCK_MODE_INTERNAL || !std::isfinite(bpm) || bpm <= 0.0f) return false;
  if (running) {
    position = beatsAt(0);
    basePosition = position;
    startTime = Now(0);
  }
  tempo = bpm;
  changed();
  return true;
}

void TempoClock::setOffset(int64_t microseconds) {
  offsetMicros = microseconds > CLOCK_OFFSET_LIMIT    ? CLOCK_OFFSET_LIMIT
                 : microseconds < -CLOCK_OFFSET_LIMIT ? -CLOCK_OFFSET_LIMIT
                                                      : microseconds;
  changed();
}

void TempoClock::addWatcher(ClockWatcher* watcher) {
  if (watcher && !watcher->isLinked()) watchers.append(watcher);
}

void TempoClock::removeWatcher(ClockWatcher* watcher) {
  if (watcher && watcher->owner == &watchers) watcher->unlink();
}

void TempoClock::clearMeasuring() {
  windowTicks = 0;
  estimateCount = 0;
  windowStart = 0;
}

bool TempoClock::receiveMidi(const uint8_t* bytes, int32_t count, int64_t time) {
  if (mode != CLOCK_MODE_EXTERNAL || !bytes || count <= 0) return false;
  const bool clockMessage = bytes[0] == 0xF8 || bytes[0] == 0xF2 || (bytes[0] >= 0xFA && bytes[0] <= 0xFC);
  if (clockMessage) changed();
  switch (bytes[0]) {
    case 0xF8: {
      if (!running) {
        if (tickCountdown > 0) tickCountdown--;
        if (tickCountdown == 0) running = 1;
      }
      if (playRequested) playing = 1;
      position = float(double(tickCount) / 24.0);
      tickCount++;
      const int64_t t = Now(time);
      lastTickTime = t;
      if (windowTicks == 0) windowStart = t;
      if (windowTicks == 24) {
        if (t > windowStart) {
          estimates[estimateCount % 4] = float(60000000.0 / double(t - windowStart));
          estimateCount++;
          const int32_t made = estimateCount < 4 ? estimateCount : 4;
          double sum = 0.0;
          for (int32_t k = 0; k < made; k++) sum += estimates[k];
          tempo = float(sum / made);
        }
        windowTicks = 0;
      } else {
        windowTicks++;
      }
      return true;
    }
    case 0xF2: {
      if (count < 3) return true;
      const int32_t value = (bytes[1] & 0x7F) + 128 * (bytes[2] & 0x7F);
      position = float(value) / 4.0f;
      tickCount = value * 6;
      return true;
    }
    case 0xFA:
      playRequested = 1;
      position = 0.0f;
      tickCount = 0;
      return true;
    case 0xFB: playRequested = 1; return true;
    case 0xFC:
      playRequested = 0;
      playing = 0;
      running = 0;
      tickCountdown = 2;
      clearMeasuring();
      return true;
    default: return false;
  }
}

void TempoClock::checkTimeout(int64_t now) {
  if (mode != CLOCK_MODE_EXTERNAL) return;
  const int64_t d = now - lastTickTime;
  const bool late = d > 500000 || (tempo > 0.0f && double(d) > 60000000.0 / double(tempo));
  if (!late) return;
  const bool wasRunning = running != 0;
  running = 0;
  tickCountdown = 2;
  clearMeasuring();
  if (wasRunning) changed();
}
