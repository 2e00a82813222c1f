// The step sequencers: "StepSwitch" (on/off steps whose output `out` pulses
// as steps fire), "StepSlider" (step values drawn with the finger; `out`
// follows the current step) and "StepNote" (on/off steps that play MIDI
// notes on one of the eight MIDI targets). All follow one of the runtime's
// tempo clocks and work a little ahead of real time.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/tempo_clock.h"
#include "widgets/widget.h"

enum {
  STEP_SWITCH = 0,
  STEP_SLIDER = 1,
  STEP_NOTE = 2,
};

constexpr int32_t STEPSEQUENCER_MAX_STEPS = 64;
constexpr int32_t STEPSEQUENCER_POOL = 128;
// Pointer drag value of a paint stroke: the step, this flag, the state in
// bit 17.
constexpr intptr_t STEPSEQUENCER_PAINTING = 0x10000;

class STEPSEQUENCER;

class STEPSEQUENCER : public OBJECT {
 public:
  // A note event (note-ons carry their velocity, note-offs 0), kept in a
  // time-ordered list; records come from the shared pool.
  struct Event {
    Event* next = nullptr;
    int32_t pitch = 0;
    float velocity = 0.0f;
    int32_t channel = 1;
    float time = 0.0f;  // beats
    // Orders two events by time; equal times keep their insertion order.
    static int32_t compare(const Event* a, const Event* b) { return a->time < b->time ? -1 : (a->time > b->time); }
  };
  // Told when its clock is reset: step 0 falls on the clock's beat 0 again.
  class Watcher : public ClockWatcher {
   public:
    STEPSEQUENCER* owner = nullptr;
    TempoClock* clock = nullptr;  // the clock whose list it is in
    void onReset(TempoClock* clock) override;
    // The clock started, stopped, moved or changed tempo: the step runs.
    void onChange(TempoClock* clock) override;
  };

  int32_t type = STEP_SWITCH;
  int32_t currentStep = 0;
  RuntimeExpression out, x, step, length, legato, value, swing, pitch, channel;
  int32_t target = 0;
  int32_t freeRun = 0;
  int32_t parameterIndex = 0;
  Event* pending = nullptr;   // note-offs waiting for their time
  Event* outgoing = nullptr;  // events of this frame, in time order
  RuntimeExpression ramp;
  int32_t label = 0;
  svPomelBridge::LabelView nameLabel;
  int32_t capture = 1;
  int32_t paint = 0;
  int32_t stepsInUse = 0;
  int32_t steps = 16;
  int32_t divInUse = 0;
  int32_t div = 16;
  int32_t clock = 0;
  int32_t colors[2] = {0x0D343F, 0x185A6D};
  uint32_t drawColors[2] = {0x0D343F, 0x185A6D};
  int32_t grid = 0;
  int32_t gridSteps = 1;
  int32_t rowsInUse = 1;
  int32_t row = 1;
  int32_t barHeights[STEPSEQUENCER_MAX_STEPS] = {};
  uint8_t running = 0;
  uint8_t triplet = 0;
  int64_t horizon = INT64_MIN;
  float beatsSincePhase = 0.0f;
  float phaseOffset = 0.0f;
  Watcher watcher;
  // Working state: the last division handled (absolute count), the target
  // and clock pending notes belong to.
  int64_t lastDivision = 0;
  int32_t sentTarget = 0;
  int32_t watchedClock = -1;
  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  STEPSEQUENCER();
  ~STEPSEQUENCER() override;

  // Declares the variables of the type; false when one cannot be made.
  static bool declareVariables(STEPSEQUENCER* s);
  // The clock step: beats at the horizon, the horizon (us), tempo, offset
  // (us), running. True when the current step changed.
  static bool advance(STEPSEQUENCER* s, float beats, int64_t horizon, float tempo, int64_t offset, bool running);
  static void applyCursors(STEPSEQUENCER* s);
};

void StepSwitch_RegisterClass();
void StepSlider_RegisterClass();
void StepNote_RegisterClass();
void StepSequencer_RegisterClass(int32_t type);
[[nodiscard]] WINDOW* StepSwitch_Create(WINDOW* parent);
[[nodiscard]] WINDOW* StepSlider_Create(WINDOW* parent);
[[nodiscard]] WINDOW* StepNote_Create(WINDOW* parent);
// The delete procedure the three step sequencer classes share.
void StepSequencer_Delete(WINDOW* window);
intptr_t StepSequencer_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void StepSequencer_Draw(WINDOW* window, int32_t width, int32_t height);
void StepSequencer_Process(WINDOW* window);

// The step under a window-local point, or -1 (label band).
int32_t StepSequencer_StepAt(STEPSEQUENCER* s, int32_t x, int32_t y);
// Floored modulo: the result is in 0..n-1 for every k (n > 0).
int32_t StepSequencer_Mod(int64_t k, int32_t n);
