// Tempo clocks: a musical position in beats that runs on its own tempo
// (internal mode) or follows MIDI clock messages (external mode).
// Times are microseconds of Clock_CounterMicroseconds; 0 means now.
#pragma once

#include <cstdint>

#include "platform/lists.h"

class TempoClock;
class ClockWatcherList;

// Told when its clock is reset, and when the clock's state changed in any
// other way (started, stopped, moved, a new tempo or offset, a clock
// message). A watcher takes itself out of the list
// (TempoClock::removeWatcher, or by being destroyed) before it goes.
class ClockWatcher : public element<ClockWatcherList, ClockWatcher> {
 public:
  virtual ~ClockWatcher() = default;
  virtual void onReset(TempoClock* clock) = 0;
  virtual void onChange(TempoClock* clock) { (void)clock; }
};

class ClockWatcherList : public list<ClockWatcherList, ClockWatcher> {};

constexpr int32_t CLOCK_MODE_EXTERNAL = 0;
constexpr int32_t CLOCK_MODE_INTERNAL = 1;
constexpr int64_t CLOCK_OFFSET_LIMIT = 100000;

class TempoClock {
 public:
  // Internal or external; the runtime sets it for all its clocks at once.
  int32_t mode = CLOCK_MODE_INTERNAL;
  float tempo = 120.0f;
  int32_t tickCount = 0;
  uint8_t playRequested = 0;
  uint8_t playing = 0;
  int32_t tickCountdown = 2;
  int64_t lastTickTime = 0;
  int64_t offsetMicros = 0;
  float basePosition = 0.0f;
  float position = 0.0f;
  int32_t division = 4;
  uint8_t running = 0;
  int64_t startTime = 0;
  int32_t windowTicks = 0;
  int64_t windowStart = 0;
  float estimates[4] = {0, 0, 0, 0};
  int32_t estimateCount = 0;
  ClockWatcherList watchers;

  float bpm() const { return tempo; }
  bool isRunning() const { return running != 0; }
  int64_t offset() const { return offsetMicros; }
  float beatsAt(int64_t time) const;
  float beatsNow() const { return beatsAt(0); }
  int32_t songPosition();
  void start();
  void stop();
  void reset();
  void stopAndReset();
  // A tempo that is not finite or not above 0 is refused (false).
  bool setBpm(float bpm);
  void setOffset(int64_t microseconds);
  void addWatcher(ClockWatcher* watcher);
  void removeWatcher(ClockWatcher* watcher);
  // True when the bytes were a clock message (external mode only).
  bool receiveMidi(const uint8_t* bytes, int32_t count, int64_t time);
  // External mode: stops the clock when ticks stopped coming.
  void checkTimeout(int64_t now);
  // Clears the tempo measuring.
  void clearMeasuring();

 private:
  // Tells the watchers that the state changed.
  void changed();
};
