#include "widgets/stepsequencer.h"

#include <cmath>

#include "graphics/colour.h"
#include "graphics/render.h"
#include "platform/host/clock.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "platform/saturate.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_testing.h"

namespace {

using Event = STEPSEQUENCER::Event;

const char* const kClassNames[3] = {"StepSwitch", "StepSlider", "StepNote"};

enum { IMG_PADS, IMG_SLIDER_TOP, IMG_SLIDER_LEFT, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/pads_corner", "object/multislider_top", "object/multislider_left"};

struct SequencerClass {
  Resource* images[IMG_COUNT] = {};
  bool registered[3] = {false, false, false};
  Event pool[STEPSEQUENCER_POOL];
  Event* free = nullptr;
  int32_t freeCount = 0;
  bool poolMade = false;
};

SequencerClass& Class() {
  static SequencerClass c;
  return c;
}

STEPSEQUENCER& Prototype(int32_t type) {
  static PERMANENT<STEPSEQUENCER> prototypes[3];
  return *prototypes[type];
}

// ---- The event pool and the time-ordered lists ------------------------------

Event* TakeEvent() {
  SequencerClass& k = Class();
  Event* e = k.free;
  if (!e) return nullptr;
  k.free = e->next;
  k.freeCount--;
  e->next = nullptr;
  return e;
}

void GiveEvent(Event* e) {
  SequencerClass& k = Class();
  e->next = k.free;
  k.free = e;
  k.freeCount++;
}

// Inserts after every event that does not come later (ties keep order).
void Insert(Event** list, Event* e) {
  Event** at = list;
  while (*at && Event::compare(*at, e) <= 0) at = &(*at)->next;
  e->next = *at;
  *at = e;
}

// Moves the pending note-offs due at or before time (all with force) to the
// outgoing list.
void ReleaseDue(STEPSEQUENCER* s, float time, bool all) {
  while (s->pending && (all || !(s->pending->time > time))) {
    Event* e = s->pending;
    s->pending = e->next;
    e->velocity = 0.0f;
    Insert(&s->outgoing, e);
  }
}

// ---- Values -----------------------------------------------------------------

int32_t StepsOf(const STEPSEQUENCER* s) { return s->stepsInUse < 1 ? 1 : s->stepsInUse; }

bool HasValues(const RuntimeExpression* v) { return Widget_HasStorage(v) && v->count() > 0; }

// Element i of a per-step list, read cyclically; the fallback without one.
float Cyclic(const RuntimeExpression* v, int64_t i, float fallback) {
  if (!HasValues(v)) return fallback;
  float f = Widget_FreshFloats(v)[StepSequencer_Mod(i, v->count())];
  return std::isfinite(f) ? f : fallback;
}

float Clampf(float v, float lo, float hi) { return !(v > lo) ? lo : (v > hi ? hi : v); }

void WriteStamped(RuntimeExpression* v, int32_t index, float value, int64_t stamp) {
  if (!Widget_HasStorage(v) || index < 0 || index >= v->capacity()) return;
  if (!std::isfinite(value)) value = 0.0f;
  // The current list only: the output pass compares it with what it sent.
  float* fresh = Widget_FreshFloats(v);
  if (index < v->count() && fresh[index] == value) return;
  if (index >= v->count()) RuntimeExpression::setCount(v, index + 1);
  fresh[index] = value;
  RuntimeExpression::markChanged(v, 1, uint32_t(uint64_t(stamp)), uint32_t(uint64_t(stamp) >> 32));
}

void SetStep(STEPSEQUENCER* s, int32_t i, float v) {
  if (!Widget_HasStorage(&s->x) || i < 0 || i >= s->x.capacity()) return;
  if (i >= s->x.count()) RuntimeExpression::setCount(&s->x, i + 1);
  Widget_FreshFloats(&s->x)[i] = v;  // the caller marks x changed
}

float StepValue(const STEPSEQUENCER* s, int32_t i) {
  if (!HasValues(&s->x) || i < 0 || i >= s->x.count()) return 0.0f;
  float v = Widget_FreshFloats(&s->x)[i];
  return std::isfinite(v) ? v : 0.0f;
}

// ---- Sending ----------------------------------------------------------------

// Sends the outgoing events: MIDI for StepNote, the level for StepSwitch.
void Emit(STEPSEQUENCER* s, float e, int64_t h, float tempo, int64_t offset, int32_t target) {
  ControllerRuntime* runtime = s->runtime;
  float best = -1.0f;
  int64_t bestStamp = 0;
  while (Event* ev = s->outgoing) {
    s->outgoing = ev->next;
    int64_t stamp = h + offset;
    // A stopped or backward tempo has no time for a beat: such events go
    // out at the horizon.
    if (tempo > 0.0f && std::isfinite(tempo)) stamp = Math_DoubleToInt64(double(ev->time - e) * 60000000.0 / tempo + double(h) + double(offset));
    float velocity = Clampf(ev->velocity, 0.0f, 1.0f);
    if (s->type == STEP_NOTE) {
      if (runtime && target >= 0 && target < RUNTIME_TARGETS) {
        int32_t channel = ev->channel < 1 ? 1 : (ev->channel > 16 ? 16 : ev->channel);
        int32_t pitch = ev->pitch < 0 ? 0 : (ev->pitch > 127 ? 127 : ev->pitch);
        uint8_t bytes[3] = {uint8_t(0x8F + channel), uint8_t(pitch), uint8_t(int32_t(velocity * 127.0f))};
        runtime->services.midiSend(target, bytes, 3, uint32_t(uint64_t(stamp)), uint32_t(uint64_t(stamp) >> 32));
      }
    } else if (s->type == STEP_SWITCH) {
      if (velocity > best) {
        best = velocity;
        bestStamp = stamp;
      }
    }
    GiveEvent(ev);
  }
  if (best >= 0.0f) WriteStamped(&s->out, 0, best, bestStamp);
}

// Sends every pending note-off now (the widget goes or its target changes).
void FlushPending(STEPSEQUENCER* s, int32_t target) {
  ReleaseDue(s, 0.0f, true);
  int64_t now = Clock_CounterMicroseconds();
  Emit(s, 0.0f, now, 0.0f, 0, target);
}

// ---- Clock watcher ------------------------------------------------------------

TempoClock* ClockOf(STEPSEQUENCER* s, int32_t index) {
  ControllerRuntime* r = s->runtime;
  if (!r || index < 0 || index >= RUNTIME_TARGETS) return nullptr;
  return &r->clocks[index];
}

void LeaveClock(STEPSEQUENCER* s) {
  if (s->watcher.clock) s->watcher.clock->removeWatcher(&s->watcher);
  s->watcher.clock = nullptr;
  s->watchedClock = -1;
}

void JoinClock(STEPSEQUENCER* s) {
  LeaveClock(s);
  if (TempoClock* c = ClockOf(s, s->clock)) {
    c->addWatcher(&s->watcher);
    s->watcher.clock = c;
    s->watchedClock = s->clock;
  }
}

// ---- Layout -----------------------------------------------------------------

int32_t LabelBand(STEPSEQUENCER* s) { return s->label ? Widget_LineHeight(s) + 4 : 0; }

int32_t Columns(const STEPSEQUENCER* s) {
  int32_t rows = s->rowsInUse < 1 ? 1 : s->rowsInUse;
  return (StepsOf(s) + rows - 1) / rows;
}

void ApplyMinimumSize(WINDOW* window, Rect* r) {
  STEPSEQUENCER* s = static_cast<STEPSEQUENCER*>(window);
  int32_t steps = StepsOf(s);
  int32_t minW, minH;
  if (s->type == STEP_SLIDER) {
    minW = steps * 24;
    minH = 24;
  } else {
    minW = Columns(s) * 24;
    minH = (s->rowsInUse < 1 ? 1 : s->rowsInUse) * 24 + LabelBand(s);
  }
  if (r->width < minW) r->width = minW;
  if (r->height < minH) r->height = minH;
}

// ---- Attribute changes -------------------------------------------------------

void ResizeStepVariables(STEPSEQUENCER* s, int32_t n) {
  RuntimeExpression::resize(&s->x, n, 0);
  RuntimeExpression::setCount(&s->x, n);
  RuntimeExpression* lists[] = {&s->ramp, &s->value, &s->length, &s->legato, &s->pitch, &s->channel};
  for (RuntimeExpression* v : lists) {
    if (v->ownerObject) RuntimeExpression::resize(v, n, 0);
  }
}

void AttributesChanged(STEPSEQUENCER* s) {
  s->drawColors[0] = uint32_t(s->colors[0]);
  s->drawColors[1] = uint32_t(s->colors[1]);
  if (s->steps != s->stepsInUse) {
    int32_t n = s->steps < 1 ? 1 : (s->steps > STEPSEQUENCER_MAX_STEPS ? STEPSEQUENCER_MAX_STEPS : s->steps);
    if (s->running && s->divInUse > 0) {
      // Continue from the current step in the new length.
      int64_t k = int64_t(std::floor(double(s->divInUse) * double(s->beatsSincePhase) * 0.25));
      s->phaseOffset += float(StepSequencer_Mod(k, n) - s->currentStep) * 4.0f / float(s->divInUse);
    }
    s->stepsInUse = n;
    ResizeStepVariables(s, n);
    if (s->currentStep >= n) s->currentStep = 0;
    OBJECT::redraw(s);
  }
  if (s->div != s->divInUse) {
    s->divInUse = s->div < 1 ? 1 : (s->div > 256 ? 256 : s->div);
    s->triplet = s->divInUse % 3 == 0;
  }
  int32_t rows = s->row <= 0 ? 1 : (s->row < StepsOf(s) ? s->row : StepsOf(s));
  if (rows != s->rowsInUse) {
    s->rowsInUse = rows;
    OBJECT::redraw(s);
  }
  if (s->clock != s->watchedClock) JoinClock(s);
  if (s->type == STEP_NOTE && s->target != s->sentTarget) {
    // Notes that started on the old target end there.
    FlushPending(s, s->sentTarget);
    s->sentTarget = s->target;
  }
  Rect r = s->rect;
  ApplyMinimumSize(s, &r);
  Widget_ResizeTo(s, r);
}

// ---- Touches (StepSwitch, StepNote) ------------------------------------------

void Toggle(STEPSEQUENCER* s, int32_t i) {
  SetStep(s, i, StepValue(s, i) > 0.0f ? 0.0f : 1.0f);
  RuntimeExpression::markChanged(&s->x, 1, 0, 0);
}

void LocalPoint(STEPSEQUENCER* s, PointerRecord* p, int32_t* x, int32_t* y) {
  Rect screen;
  Window_GetScreenRect(s, &screen);
  *x = Pointer_GetScreenX(p) - screen.x;
  *y = Pointer_GetScreenY(p) - screen.y;
}

intptr_t GridTouchDown(STEPSEQUENCER* s, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p)) return 0;
  uint32_t tag = Pointer_GetOwnerTag(p);
  if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT)) return 0;
  if (s->capture && message == MSG_MOUSEENTER) return 1;
  int32_t x, y;
  LocalPoint(s, p, &x, &y);
  int32_t i = StepSequencer_StepAt(s, x, y);
  if (i >= 0) {
    Toggle(s, i);
    if (s->capture) Pointer_Capture(p, s);
    if (s->paint) {
      intptr_t state = StepValue(s, i) > 0.0f ? 1 : 0;
      Pointer_SetUserData(p, intptr_t(i) | STEPSEQUENCER_PAINTING | (state << 17));
    }
    OBJECT::redraw(s);
  } else if (s->capture && message != MSG_MOUSEENTER) {
    Pointer_Capture(p, s);
  }
  Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
  return 1;
}

intptr_t GridMove(STEPSEQUENCER* s, PointerRecord* p) {
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG || !s->paint) return 1;
  bool captured = Pointer_IsCaptured(p) && Pointer_GetWindow(p) == s;
  if (s->capture && !captured) return 1;
  int32_t x, y;
  LocalPoint(s, p, &x, &y);
  if (!captured && y < LabelBand(s)) {
    Pointer_SetUserData(p, 0);
    return 1;
  }
  int32_t i = StepSequencer_StepAt(s, x, y);
  if (i < 0) return 1;
  intptr_t drag = Pointer_GetUserData(p);
  int32_t steps = StepsOf(s);
  int32_t from = int32_t(drag & 0xFFFF);
  // A stroke that began before the steps were cut names no step any more.
  if (!(drag & STEPSEQUENCER_PAINTING) || from >= steps) {
    Toggle(s, i);
    intptr_t state = StepValue(s, i) > 0.0f ? 1 : 0;
    if (s->paint) Pointer_SetUserData(p, intptr_t(i) | STEPSEQUENCER_PAINTING | (state << 17));
    OBJECT::redraw(s);
    return 1;
  }
  float state = (drag >> 17) & 1 ? 1.0f : 0.0f;
  int32_t columns = s->rowsInUse < 2 ? steps : Columns(s);
  bool changed = false;
  if (i != from) {
    int32_t lo = i, hi = i;
    if (i / columns == from / columns) {
      lo = i < from ? i : from + 1;
      hi = i < from ? from - 1 : i;
    }
    for (int32_t j = lo; j <= hi && j < steps; j++) {
      if (StepValue(s, j) != state) {
        SetStep(s, j, state);
        changed = true;
      }
    }
  }
  Pointer_SetUserData(p, intptr_t(i) | STEPSEQUENCER_PAINTING | (intptr_t(state > 0.0f) << 17));
  if (changed) {
    RuntimeExpression::markChanged(&s->x, 1, 0, 0);
    OBJECT::redraw(s);
  }
  return 1;
}

intptr_t TouchUp(STEPSEQUENCER* s, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
  if (s->capture) {
    bool captured = Pointer_IsCaptured(p) && Pointer_GetWindow(p) == s;
    if (message != MSG_LBUTTONUP || !captured) return 1;
    Pointer_ReleaseCapture(p);
  }
  Pointer_SetUserData(p, 0);
  Pointer_SetOwnerTag(p, 0);
  return 1;
}

// StepSlider: a touch only takes the pointer.
intptr_t SliderTouchDown(STEPSEQUENCER* s, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p)) return 0;
  uint32_t tag = Pointer_GetOwnerTag(p);
  if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT)) return 0;
  if (s->capture && message == MSG_MOUSEENTER) return 1;
  if (s->capture) Pointer_Capture(p, s);
  Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
  Pointer_SetUserData(p, 0);  // no previous position yet
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t StepSequencer_Mod(int64_t k, int32_t n) {
  if (n <= 0) return 0;
  int64_t m = k % n;
  return int32_t(m < 0 ? m + n : m);
}

int32_t StepSequencer_FreeEvents() { return Class().freeCount; }

void STEPSEQUENCER::Watcher::onReset(TempoClock* c) {
  (void)c;
  if (owner) owner->phaseOffset = 0.0f;
}

void STEPSEQUENCER::Watcher::onChange(TempoClock* c) {
  (void)c;
  if (owner) Widget_Wake(owner, &owner->resting);
}

STEPSEQUENCER::STEPSEQUENCER() {
  createProc = StepSwitch_Create;
  destroyProc = Widget_Delete;
  messageProc = StepSequencer_Message;
  paintProc = StepSequencer_Draw;
  process = StepSequencer_Process;
  restProc = Widget_AtRest<STEPSEQUENCER>;
  nameLabel = svPomelBridge::LabelView_Create();
  watcher.owner = this;
}

STEPSEQUENCER::~STEPSEQUENCER() {
  LeaveClock(this);
  while (Event* e = pending) {
    pending = e->next;
    GiveEvent(e);
  }
  while (Event* e = outgoing) {
    outgoing = e->next;
    GiveEvent(e);
  }
  svPomelBridge::LabelView_Release(nameLabel);
}

bool StepSequencer_IsRegistered(int32_t type) { return type >= 0 && type < 3 && Class().registered[type]; }

int32_t ParametersPhaseAccessor(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode) {
  if (mode != 1 || !values || !count || *count < 1) return 0;
  values[0].setInt(static_cast<STEPSEQUENCER*>(window)->parameterIndex);
  *count = 1;
  return 1;
}

void StepSequencer_RegisterClass(int32_t type) {
  SequencerClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  STEPSEQUENCER& p = Prototype(type);
  p.type = type;
  p.text.set(kClassNames[type]);
  p.createProc = type == STEP_SWITCH ? StepSwitch_Create : (type == STEP_SLIDER ? StepSlider_Create : StepNote_Create);
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.colors, INT32_MIN, INT32_MAX, type == STEP_SLIDER ? 1 : 2, 0);
  OBJECT::addIntAttribute(&p, "clock", &p.clock, 0, 7, 1, 0);
  OBJECT::addIntAttribute(&p, "steps", &p.steps, 1, STEPSEQUENCER_MAX_STEPS, 1, 0);
  OBJECT::addIntAttribute(&p, "div", &p.div, 1, 256, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  if (type == STEP_SLIDER) {
    Widget_AddGridAttributes(&p, &p.grid, &p.gridSteps, 1);
  } else {
    OBJECT::addIntAttribute(&p, "paint", &p.paint, 0, 1, 1, 0);
    OBJECT::addIntAttribute(&p, "row", &p.row, 1, 32, 1, 0);
    if (type == STEP_NOTE) OBJECT::addIntAttribute(&p, "target", &p.target, 0, 7, 1, 0);
    OBJECT::addIntAttribute(&p, "free_run", &p.freeRun, 0, 1, 1, 0);
    OBJECT::addAccessorAttribute(&p, "parameters_phase", ParametersPhaseAccessor, ATTRIBUTE_SCRIPT_ONLY);
  }
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered[type] = true;
}

void StepSwitch_RegisterClass() { StepSequencer_RegisterClass(STEP_SWITCH); }
void StepSlider_RegisterClass() { StepSequencer_RegisterClass(STEP_SLIDER); }
void StepNote_RegisterClass() {
  SequencerClass& k = Class();
  if (!k.poolMade) {
    for (int32_t i = STEPSEQUENCER_POOL - 1; i >= 0; i--) GiveEvent(&k.pool[i]);
    k.poolMade = true;
  }
  StepSequencer_RegisterClass(STEP_NOTE);
}

namespace {
WINDOW* CreateOfType(WINDOW* parent, int32_t type) {
  STEPSEQUENCER* s = new (Runtime_OfWindow(parent)) STEPSEQUENCER();
  if (!s) return nullptr;
  s->type = type;
  s->text.set(kClassNames[type]);
  Object_UseClassProcs(s);
  return s;
}
}  // namespace

WINDOW* StepSwitch_Create(WINDOW* parent) { return CreateOfType(parent, STEP_SWITCH); }
WINDOW* StepSlider_Create(WINDOW* parent) { return CreateOfType(parent, STEP_SLIDER); }
WINDOW* StepNote_Create(WINDOW* parent) { return CreateOfType(parent, STEP_NOTE); }

void StepSequencer_Delete(WINDOW* window) { Widget_Delete(window); }

bool STEPSEQUENCER::declareVariables(STEPSEQUENCER* s) {
  int32_t t = s->type;
  if (!OBJECT::declareVariable(s, &s->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0)) return false;
  if (!OBJECT::declareVariable(s, &s->step, "step", 1, VARIABLE_WIDGET_OUTPUT, 0)) return false;
  if (t == STEP_SLIDER) {
    if (!OBJECT::declareVariable(s, &s->ramp, "ramp", 1, 0, 0)) return false;
    RuntimeExpression::setExpression(&s->ramp, "0.0");
  } else {
    if (!OBJECT::declareVariable(s, &s->length, "length", 1, 0, 0)) return false;
    if (!OBJECT::declareVariable(s, &s->value, t == STEP_NOTE ? "velocity" : "value", 1, 0, 0)) return false;
    if (!OBJECT::declareVariable(s, &s->legato, "legato", 1, 0, 0)) return false;
    if (!OBJECT::declareVariable(s, &s->swing, "swing", 1, 0, 0)) return false;
    RuntimeExpression::setExpression(&s->length, "0.5");
    RuntimeExpression::setExpression(&s->value, "1.0");
    RuntimeExpression::setExpression(&s->legato, "0.0");
    RuntimeExpression::setExpression(&s->swing, "0.0");
    if (t == STEP_NOTE) {
      if (!OBJECT::declareVariable(s, &s->pitch, "pitch", 1, 0, 0)) return false;
      if (!OBJECT::declareVariable(s, &s->channel, "channel", 1, 0, 0)) return false;
      RuntimeExpression::setExpression(&s->pitch, "60");
      RuntimeExpression::setExpression(&s->channel, "1");
    }
  }
  if (t != STEP_NOTE && !OBJECT::declareVariable(s, &s->out, "out", 1, VARIABLE_WIDGET_OUTPUT, 0)) return false;
  return true;
}

bool STEPSEQUENCER::advance(STEPSEQUENCER* s, float b, int64_t h, float t, int64_t o, bool r) {
  int32_t steps = StepsOf(s);
  int32_t div = s->divInUse < 1 ? 1 : s->divInUse;
  float e = b - s->phaseOffset;
  if (!std::isfinite(e)) e = 0.0f;
  s->beatsSincePhase = e;
  double kd = double(div) * double(e) * 0.25;
  int64_t k = kd >= 9.0e15 ? int64_t(9.0e15) : (kd <= -9.0e15 ? int64_t(-9.0e15) : int64_t(kd));
  int32_t g = StepSequencer_Mod(k, steps);
  float d0 = float(double(k) * 4.0 / div);
  int32_t previous = s->currentStep;
  bool wasRunning = s->running != 0;
  s->running = r ? 1 : 0;
  if (r) {
    if (s->freeRun) {
      int32_t advanced = g - previous + (g < previous ? steps : 0);
      s->parameterIndex += wasRunning ? advanced : 0;
    } else {
      s->parameterIndex = g;
    }
  }
  if (s->type == STEP_SLIDER) {
    if (r) {
      float w = StepValue(s, g);
      if (Cyclic(&s->ramp, g, 1.0f) > 0.0f) {
        float next = StepValue(s, StepSequencer_Mod(int64_t(g) + 1, steps));
        w = w + (next - w) * (e - d0) * float(div) * 0.25f;
      }
      WriteStamped(&s->out, 0, w, h);
    }
  } else if (r) {
    float swing = 0.0f;
    if (!s->triplet && div >= 2) swing = Clampf(Cyclic(&s->swing, 0, 0.0f), -0.99f, 0.99f) * 4.0f / float(div);
    // The first frame after a start, or after the clock went back, handles
    // the current step itself; a jump handles at most one round of steps.
    int64_t from = s->lastDivision + 1;
    if (!wasRunning || from > k + 1) from = k;
    if (from < k - steps + 1) from = k - steps + 1;
    int32_t startMod = StepSequencer_Mod(from, steps);
    bool wraps = from < k && startMod > g;
    for (int64_t kk = from; kk <= k; kk++) {
      int32_t u = StepSequencer_Mod(kk, steps);
      int32_t counted = u + (wraps && kk > from && u < startMod ? steps : 0);  // g counts as g + steps
      float shift = (counted & 1) ? swing : 0.0f;
      float start = float(double(kk) * 4.0 / div) + shift;
      ReleaseDue(s, start, false);
      if (StepValue(s, u) > 0.0f) {
        int64_t p = int64_t(s->parameterIndex) + u - g;
        // A note-on goes out only with its note-off: both records or none.
        if (Class().freeCount >= 2) {
          Event* on = TakeEvent();
          Event* off = TakeEvent();
          float pitchF = Cyclic(&s->pitch, p, 60.0f);
          float channelF = Cyclic(&s->channel, p, 1.0f);
          on->pitch = off->pitch = Math_FloatToInt(pitchF);
          on->channel = off->channel = Math_FloatToInt(channelF);
          on->velocity = Cyclic(&s->value, p, 0.0f);
          on->time = start;
          off->velocity = 0.0f;
          bool nextOn = StepValue(s, StepSequencer_Mod(int64_t(u) + 1, steps)) > 0.0f;
          if (Cyclic(&s->legato, p, 0.0f) > 0.0f && nextOn) off->time = start + 4.4f / float(div);
          else off->time = start + Clampf(Cyclic(&s->length, p, 1.0f), 0.0f, 1.0f) * 4.0f / float(div) - shift;
          Insert(&s->outgoing, on);
          Insert(&s->pending, off);
        }
      }
    }
    s->lastDivision = k;
    ReleaseDue(s, e, false);
  } else {
    ReleaseDue(s, 0.0f, true);
    if (s->freeRun) s->parameterIndex = 0;
  }
  if (!r) s->lastDivision = k;
  Emit(s, e, h, t, o, s->target);
  s->currentStep = g;
  return g != previous;
}

void STEPSEQUENCER::applyCursors(STEPSEQUENCER* s) {
  int32_t steps = StepsOf(s);
  if (Widget_HasStorage(&s->x) && s->x.count() != steps) RuntimeExpression::setCount(&s->x, steps);
  if (s->type != STEP_SLIDER || !Widget_HasStorage(&s->x)) return;
  int32_t W = s->rect.width, H = s->rect.height;
  if (W < 1 || H < 2) return;
  bool changed = false;
  for (PointerRecord* p = Window_GetFirstPointer(s); p; p = Pointer_GetNext(p)) {
    if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
    int32_t x2, y2;
    LocalPoint(s, p, &x2, &y2);
    x2 = x2 < 0 ? 0 : (x2 > W - 1 ? W - 1 : x2);
    y2 = y2 < 0 ? 0 : (y2 > H - 1 ? H - 1 : y2);
    // The previous position is the one this step saw last frame; a new
    // touch starts where it is.
    intptr_t last = Pointer_GetUserData(p);
    int32_t x1 = x2, y1 = y2;
    if (last & (intptr_t(1) << 40)) {
      x1 = int32_t(last & 0xFFFFF);
      y1 = int32_t((last >> 20) & 0xFFFFF);
    }
    Pointer_SetUserData(p, (intptr_t(1) << 40) | (intptr_t(y2) << 20) | intptr_t(x2));
    int32_t s1 = int32_t(int64_t(x1) * steps / W), s2 = int32_t(int64_t(x2) * steps / W);
    int32_t dir = s2 >= s1 ? 1 : -1;
    for (int32_t i = s1;; i += dir) {
      float y = float(y1);
      if (i != s1 && x2 != x1) {
        float edge = float(int64_t(W) * i / steps);
        y = float(y1) + (float(y2) - float(y1)) * (edge - float(x1)) / float(x2 - x1);
      }
      float v = Clampf((float(H) - y - 1.0f) / float(H - 1), 0.0f, 1.0f);
      if (s->grid && s->gridSteps > 1) {
        float q = float(s->gridSteps - 1) * v;
        q = q < 1.0f ? Math_Round(q) : std::ceil(q);
        v = Clampf(q / float(s->gridSteps - 1), 0.0f, 1.0f);
      }
      if (i >= 0 && i < steps && StepValue(s, i) != v) {
        SetStep(s, i, v);
        changed = true;
      }
      if (i == s2) break;
    }
  }
  if (changed) RuntimeExpression::markChanged(&s->x, 1, 0, 0);
}

int32_t StepSequencer_StepAt(STEPSEQUENCER* s, int32_t x, int32_t y) {
  int32_t band = LabelBand(s);
  if (y < band) return -1;
  int32_t steps = StepsOf(s);
  int32_t W = s->rect.width > 0 ? s->rect.width : 1;
  int32_t H = s->rect.height - band > 0 ? s->rect.height - band : 1;
  int64_t i;
  if (s->rowsInUse < 2) {
    i = int64_t(x) * steps / W;
  } else {
    int32_t c = Columns(s);
    i = int64_t(c) * (int64_t(y - band) * s->rowsInUse / H) + int64_t(x) * c / W;
  }
  return int32_t(i < 0 ? 0 : (i > steps - 1 ? steps - 1 : i));
}

intptr_t StepSequencer_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  STEPSEQUENCER* s = static_cast<STEPSEQUENCER*>(window);
  // Touches and attributes change what the step reads (cursors, steps,
  // clock, target).
  if (message == MSG_WIDGET_ATTRIBUTES || (message >= MSG_MOUSEMOVE && message <= MSG_LBUTTONUP) ||
      message == MSG_MOUSEENTER || message == MSG_MOUSELEAVE)
    Widget_Wake(s, &s->resting);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      if (!STEPSEQUENCER::declareVariables(s)) return 0;
      s->label = 0;
      if (s->type == STEP_SLIDER) {
        s->colors[0] = 0x185A6D;
      } else {
        s->colors[0] = 0x0D343F;
        s->colors[1] = 0x185A6D;
      }
      s->clock = 0;
      s->steps = 16;
      s->div = 16;
      s->capture = 1;
      s->grid = 0;
      s->gridSteps = 1;
      s->paint = 0;
      s->row = 1;
      s->currentStep = 0;
      s->running = 0;
      s->target = 0;
      s->sentTarget = 0;
      s->freeRun = 0;
      s->parameterIndex = 0;
      s->horizon = INT64_MIN;
      s->stepsInUse = 0;
      s->divInUse = 0;
      s->rowsInUse = 0;
      s->watchedClock = -1;
      s->watcher.owner = s;
      AttributesChanged(s);
      ApplyMinimumSize(s, &s->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      // Notes that are sounding end now; the watcher leaves its clock.
      if (s->type == STEP_NOTE) FlushPending(s, s->sentTarget);
      LeaveClock(s);
      return Object_Message(window, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES:
      AttributesChanged(s);
      OBJECT::redraw(s);
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER:
      if (s->type == STEP_SLIDER) return SliderTouchDown(s, message, reinterpret_cast<PointerRecord*>(a));
      return GridTouchDown(s, message, reinterpret_cast<PointerRecord*>(a));
    case MSG_MOUSEMOVE:
      if (s->type == STEP_SLIDER) return 1;
      return GridMove(s, reinterpret_cast<PointerRecord*>(a));
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return TouchUp(s, message, reinterpret_cast<PointerRecord*>(a));
    default:
      return Widget_CommonMessage(window, ApplyMinimumSize, message, a, b, c);
  }
}

void StepSequencer_Process(WINDOW* window) {
  STEPSEQUENCER* s = static_cast<STEPSEQUENCER*>(window);
  s->resting = 0;
  if (!Widget_HasStorage(&s->x) || !Widget_HasStorage(&s->step)) return;
  ControllerRuntime* runtime = s->runtime;
  // Look-ahead: 60 ms for a 16 ms frame, at most a second.
  float frame = runtime ? runtime->frameValue.floatValue() : 0.0f;
  double ahead = std::isfinite(frame) && frame > 0.0f ? double(frame) * 60000.0 / 0.016 : 0.0;
  if (ahead > 1000000.0) ahead = 1000000.0;
  int64_t candidate = Clock_CounterMicroseconds() + int64_t(ahead);
  if (candidate > s->horizon) s->horizon = candidate;
  STEPSEQUENCER::applyCursors(s);
  float beats = 0.0f, tempo = 0.0f;
  bool running = false;
  int64_t offset = 0;
  if (TempoClock* c = ClockOf(s, s->clock)) {
    beats = c->beatsAt(s->horizon);
    tempo = c->bpm();
    running = c->isRunning();
    offset = c->offset();
  }
  bool changed = STEPSEQUENCER::advance(s, beats, s->horizon, tempo, offset, running);
  const bool stepWritten = Widget_WriteOutput(&s->step, 0, float(s->currentStep)) != 0;
  if (s->type == STEP_SLIDER) {
    int32_t H = s->rect.height;
    for (int32_t i = 0; i < StepsOf(s) && i < STEPSEQUENCER_MAX_STEPS; i++) {
      int32_t bar = Math_FloatToInt(float(H) * StepValue(s, i));
      if (bar != s->barHeights[i]) {
        s->barHeights[i] = bar;
        changed = true;
      }
    }
  }
  if (changed) OBJECT::redraw(s);
  // A stopped clock with no note waiting and no finger: the next step would
  // find the same step and send nothing, until the clock changes (its
  // watcher wakes the step), a touch or an attribute.
  s->resting = uint8_t(!s->running && !s->pending && !s->outgoing && !changed && !stepWritten && !Widget_HasCursor(s));
}

void StepSequencer_Draw(WINDOW* window, int32_t w, int32_t h) {
  STEPSEQUENCER* s = static_cast<STEPSEQUENCER*>(window);
  SequencerClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  int32_t steps = StepsOf(s);
  int32_t line = s->label ? Widget_LineHeight(s) : 0;
  auto drawName = [&](int32_t y) {
    const char* name = s->name();
    if (svPomelBridge::LabelView_GetText(s->nameLabel) != name) svPomelBridge::LabelView_SetText(s->nameLabel, name);
    svPomelBridge::LabelView_SetPackedColor(s->nameLabel, 0x808080);
    svPomelBridge::LabelView_SetPackedAlignment(s->nameLabel, 0x50);
    svPomelBridge::LabelView_SetBounds(s->nameLabel, 3, y, w - 3, line);
    svPomelBridge::LabelView_Draw(s->nameLabel, 0, 0);
  };
  if (s->type == STEP_SLIDER) {
    Bitmap* column = Widget_Bitmap(k.images[IMG_SLIDER_LEFT]);
    uint32_t c = s->drawColors[0];
    uint32_t quarter = (c & 0xFF000000u) | ((c >> 2) & 0x3F3F3F);
    for (int32_t i = 0; i < steps; i++) {
      int32_t x0 = int32_t(int64_t(w) * i / steps), x1 = int32_t(int64_t(w) * (i + 1) / steps);
      int32_t bar = i < STEPSEQUENCER_MAX_STEPS ? s->barHeights[i] : 0;
      if (bar > h) bar = h;
      if (bar < 0) bar = 0;
      bool current = i == s->currentStep;
      d->drawBitmapStretched(x0, 0, column, x1 - x0, h - bar, current ? Colour_Brighten(quarter, 64) : quarter, 0);
      d->drawBitmapStretched(x0, h - bar, column, x1 - x0, bar, current ? Colour_Brighten(c, 128) : c, 0);
    }
    if (s->grid && s->gridSteps > 2) {
      for (int32_t j = 1; j <= s->gridSteps - 2; j++) {
        int32_t y = h - int32_t(int64_t(h) * j / (s->gridSteps - 1));
        d->fillRect(0, y, w, 1, Colour_Brighten(c, -60));
      }
    }
    if (s->label) drawName(h - line - 2);
    return;
  }
  int32_t band = s->label ? line + 4 : 0;
  if (s->label) drawName(0);
  int32_t rows = s->rowsInUse < 1 ? 1 : s->rowsInUse;
  int32_t columns = Columns(s);
  int32_t gridH = h - band;
  Bitmap* pad = Widget_Bitmap(k.images[IMG_PADS]);
  for (int32_t i = 0; i < steps; i++) {
    int32_t r = i / columns, col = i % columns;
    int32_t x0 = int32_t(int64_t(w) * col / columns), x1 = int32_t(int64_t(w) * (col + 1) / columns);
    int32_t y0 = band + int32_t(int64_t(gridH) * r / rows), y1 = band + int32_t(int64_t(gridH) * (r + 1) / rows);
    float v = StepValue(s, i);
    uint32_t colour;
    if (v > 0.0f) {
      float level = Cyclic(&s->value, i, 0.0f);
      colour = Colour_Brighten(s->drawColors[1], Math_FloatToInt((v * level - 1.0f) * 64.0f));
    } else {
      colour = s->drawColors[0];
    }
    if (i == s->currentStep) colour = Colour_Brighten(colour, 128);
    d->drawQuadrantBitmap(x0, y0, pad, x1 - x0, y1 - y0, colour, 3);
  }
}
