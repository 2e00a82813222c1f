// The flat walk order of the object tree and the output pass's work list.
#include "runtime/walk_order.h"
#include "runtime/runtime_testing.h"

#include <algorithm>
#include <cstring>

#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "script/scope_stamp.h"
#include "script/symbol.h"

namespace {

// Children of a scope before its object, siblings in list order, as
// Runtime_WalkObjects visits them.
void Collect(OBJECT* object, RuntimeWalkOrder& w) {
  for (SCOPE* c = object->scope.firstChild(); c; c = c->nextSibling()) {
    if (c->window) Collect(c->window, w);
  }
  object->walkIndex = int32_t(w.objects.size());
  w.objects.push_back(object);
  if (object->midiOutputs.first) w.midiOutputPlaces.push_back(object->walkIndex);
}

bool IsCurrent(const ControllerRuntime* runtime) {
  const RuntimeWalkOrder& w = runtime->walkOrder;
  return w.valid && w.root == runtime->rootObject && w.treeStamp == Scope_TreeStamp();
}

// Makes the list again when the tree changed; false without a root object.
bool Refresh(ControllerRuntime* runtime) {
  RuntimeWalkOrder& w = runtime->walkOrder;
  if (!runtime->rootObject) {
    w.objects.clear();
    w.midiOutputPlaces.clear();
    w.valid = false;
    return false;
  }
  if (IsCurrent(runtime)) return true;
  w.objects.clear();
  w.midiOutputPlaces.clear();
  w.treeStamp = Scope_TreeStamp();
  Collect(runtime->rootObject, w);
  w.root = runtime->rootObject;
  w.valid = true;
  w.fullOutputDue = true;
  w.fullFrameDue = true;
  return true;
}

// The object at a place of the current list that is still there.
bool InPlace(const RuntimeWalkOrder& w, const OBJECT* object) {
  const int32_t k = object->walkIndex;
  return k >= 0 && k < int32_t(w.objects.size()) && w.objects[size_t(k)] == object;
}

// The records of a project lie far apart and each pass reads a few words
// of each: what the passes read first is fetched some objects ahead, so
// that the waits for memory overlap.
constexpr size_t kObjectsAhead = 16;
constexpr size_t kVariablesAhead = 6;

// (The variables, the process step, the walk fields and the scripts share
// one line of the object record.)
inline void PrefetchObject(const OBJECT* o) {
  __builtin_prefetch(&o->walkPass);
  __builtin_prefetch(&o->windowClass);
}

inline void PrefetchVariable(const RuntimeExpression* v) {
  __builtin_prefetch(v);
  __builtin_prefetch(&v->symbol.flags);
  __builtin_prefetch(&v->symbol.code.status);
  __builtin_prefetch(&v->flags);
}

// Fetches ahead of place k of the current list.
inline void PrefetchAhead(const RuntimeWalkOrder& w, size_t k) {
  const size_t n = w.objects.size();
  if (k + kObjectsAhead < n) PrefetchObject(w.objects[k + kObjectsAhead]);
  if (k + kVariablesAhead < n) {
    if (const RuntimeExpression* v = w.objects[k + kVariablesAhead]->variables.first) PrefetchVariable(v);
  }
}

// Visits the objects of the current list not visited in this pass.
void WalkRest(ControllerRuntime* runtime, uint32_t pass, RuntimeWalkProc callback, void* user) {
  RuntimeWalkOrder& w = runtime->walkOrder;
  if (Refresh(runtime)) {
    for (size_t k = 0; k < kObjectsAhead && k < w.objects.size(); k++) PrefetchObject(w.objects[k]);
  }
  for (size_t k = 0; Refresh(runtime) && k < w.objects.size();) {
    PrefetchAhead(w, k);
    OBJECT* o = w.objects[k++];
    if (o->walkPass == pass) continue;
    o->walkPass = pass;
    callback(o, user);
    // The callback changed the tree: the new order, from its start (the
    // objects visited are skipped).
    if (!IsCurrent(runtime)) k = 0;
  }
}

}  // namespace

void WalkOrder_Invalidate(ControllerRuntime* runtime) {
  if (runtime) runtime->walkOrder.valid = false;
}

void Runtime_WalkInOrder(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user) {
  if (!runtime || !callback || !Refresh(runtime)) return;
  WalkRest(runtime, ++runtime->walkOrder.pass, callback, user);
}

namespace {

// One kind of work list: the list and each object's mark of being on it.
struct WorkKind {
  std::vector<OBJECT*> RuntimeWalkOrder::*list;
  uint8_t OBJECT::*pending;
  bool RuntimeWalkOrder::*fullDue;
  // Whether the pass after one in which the tree changed visits every
  // object (the objects woken behind the walk's place were let go).
  bool fullAfterTreeChange;
  // Whether a list that holds a quarter of the objects or more is walked
  // as a walk over every object (a visit of an object without work does
  // nothing in the object pass; the full walk reads ahead further).
  bool denseFullWalk;
};

constexpr WorkKind kOutputWork{&RuntimeWalkOrder::outputWork, &OBJECT::outputPending, &RuntimeWalkOrder::fullOutputDue,
                               false, false};
constexpr WorkKind kFrameWork{&RuntimeWalkOrder::frameWork, &OBJECT::framePending, &RuntimeWalkOrder::fullFrameDue,
                              true, true};

// The longest work list searched for an object that goes.
constexpr size_t kForgetSearchLimit = 256;

void ClearWork(RuntimeWalkOrder& w, const WorkKind& kind) {
  std::vector<OBJECT*>& list = w.*kind.list;
  // Objects leave the list: a store wakes them again.
  Runtime_ReadersChanged();
  for (OBJECT* o : list) o->*kind.pending = 0;
  list.clear();
}

// Visits the listed objects of the tree and the objects of the extra
// places, in walk order, the list emptied (see Runtime_WalkOutputWork).
void WalkWork(ControllerRuntime* runtime, const WorkKind& kind, const std::vector<int32_t>* extra,
              RuntimeWalkProc callback, void* user, bool everyObject) {
  RuntimeWalkOrder& w = runtime->walkOrder;
  std::vector<OBJECT*>& list = w.*kind.list;
  if (!Refresh(runtime)) {
    ClearWork(w, kind);
    return;
  }
  const uint32_t pass = ++w.pass;
  // The work of this pass: the listed objects of the tree and the extra
  // ones, by place. Listed objects outside the tree do no work (a walk of
  // the tree does not find them either).
  const bool dense = kind.denseFullWalk && list.size() * 4 >= w.objects.size();
  if (w.*kind.fullDue || everyObject || dense) {
    w.*kind.fullDue = false;
    ClearWork(w, kind);
    WalkRest(runtime, pass, callback, user);
    return;
  }
  // The places due in this walk, one byte each: listing, and joining the
  // walk from a visit, cost the same whatever their number.
  std::vector<uint8_t>& due = w.due;
  due.assign(w.objects.size(), 0);
  // The listed objects leave the list for this walk: a store wakes them
  // again. (Those that join it later are due in this walk: a store that
  // wakes them again while they wait changes nothing, and one after their
  // visit finds the reader bits the visit spent reported by
  // Runtime_ReaderCleared, or still set, which keeps them listed.)
  Runtime_ReadersChanged();
  for (OBJECT* o : list) {
    o->*kind.pending = 0;
    if (InPlace(w, o)) due[size_t(o->walkIndex)] = 1;
  }
  list.clear();
  if (extra) {
    for (int32_t place : *extra) due[size_t(place)] = 1;
  }
  const uint8_t* first = due.data();
  const size_t n = due.size();
  auto nextDue = [&](size_t from) -> size_t {
    if (from >= n) return n;
    const void* hit = std::memchr(first + from, 1, n - from);
    return hit ? size_t(static_cast<const uint8_t*>(hit) - first) : n;
  };
  size_t waiting = 0;  // list[0 .. waiting): listed during this walk for the next one
  for (size_t place = nextDue(0); place < n; place = nextDue(place + 1)) {
    OBJECT* o = w.objects[place];
    const size_t ahead = nextDue(place + 1);
    if (ahead < n) PrefetchObject(w.objects[ahead]);
    if (o->walkPass == pass) continue;
    o->walkPass = pass;
    callback(o, user);
    if (!IsCurrent(runtime)) {
      // The tree changed: every object not visited yet, in the new order
      // (an object without work does nothing in either pass).
      ClearWork(w, kind);
      WalkRest(runtime, pass, callback, user);
      w.*kind.fullDue = kind.fullAfterTreeChange;
      return;
    }
    if (list.size() == waiting) continue;
    // Objects listed while this one was visited: those further on join
    // this walk, the others wait for the next one (in the order they came;
    // the ones already waiting are not looked at again).
    size_t kept = waiting;
    for (size_t i = waiting; i < list.size(); i++) {
      OBJECT* q = list[i];
      if (InPlace(w, q) && size_t(q->walkIndex) > place) {
        q->*kind.pending = 0;
        due[size_t(q->walkIndex)] = 1;
      } else {
        list[kept++] = q;
      }
    }
    list.resize(kept);
    waiting = kept;
  }
}

void NoteWork(OBJECT* object, const WorkKind& kind) {
  if (!object || object->*kind.pending) return;
  ControllerRuntime* runtime = object->runtime;
  if (!runtime) return;
  object->*kind.pending = 1;
  (runtime->walkOrder.*kind.list).push_back(object);
}

}  // namespace

void Runtime_WalkOutputWork(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user, bool everyObject) {
  if (!runtime || !callback) return;
  WalkWork(runtime, kOutputWork, &runtime->walkOrder.midiOutputPlaces, callback, user, everyObject);
}

namespace {

// The object pass's visits, counted (what an idle frame costs shows as the
// number of objects it stepped).
struct CountedWalk {
  RuntimeWalkProc callback;
  void* user;
  uint32_t* count;
};

int32_t CountedVisit(OBJECT* object, void* user) {
  CountedWalk* walk = static_cast<CountedWalk*>(user);
  ++*walk->count;
  return walk->callback(object, walk->user);
}

}  // namespace

void Runtime_WalkFrameWork(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user, bool everyObject) {
  if (!runtime || !callback) return;
  RuntimeWalkOrder& w = runtime->walkOrder;
  w.framesStepped = 0;
  CountedWalk walk{callback, user, &w.framesStepped};
  WalkWork(runtime, kFrameWork, nullptr, CountedVisit, &walk, everyObject);
}

void Runtime_NoteFrameWork(OBJECT* object) { NoteWork(object, kFrameWork); }

void Runtime_NoteSymbolWork(SYMBOL* symbol) {
  if (!symbol || !symbol->ownerRecord) return;
  if (symbol->ownerTag == SYMBOL_OWNER_EXPRESSION) {
    Runtime_NoteFrameWork(static_cast<RuntimeExpression*>(symbol->ownerRecord)->ownerObject);
  } else if (symbol->ownerTag == SYMBOL_OWNER_SCRIPT) {
    Runtime_NoteFrameWork(static_cast<SCRIPT*>(symbol->ownerRecord)->ownerObject);
  }
}

bool Object_NeedsFrame(OBJECT* object) {
  ObjectProcessProc process = object->process;
  ObjectRestProc rest = object->restProc;
  if (!process && object->windowClass && object->windowClass->flags == RUNTIME_OBJECT_TAG) {
    const OBJECT* cls = static_cast<const OBJECT*>(object->windowClass);
    process = cls->process;
    rest = cls->restProc;
  }
  if (process && process != Object_Process && !(rest && rest(object))) return true;
  // RuntimeExpression::update does something with these marks; the input
  // mark (0x10) becomes an evaluation mark in the output pass.
  for (const RuntimeExpression* v = object->variables.first; v; v = v->next) {
    const uint32_t f = v->symbol.flags;
    if (f & (EVAL_INPUT_CHANGED | EVAL_ASSIGNED | EVAL_NEXT | EVAL_NEXT_WIDGET)) return true;
    if ((f & EVAL_ALWAYS) && v->symbol.code.status == PARSER_CODE_COMPILED) return true;
  }
  // SCRIPT::update of an enabled script: "onFrame" and "onClock" run by
  // the frame and the clock; the others only when their trigger is marked
  // or messages wait for their turn (a disabled script lets those go).
  for (const SCRIPT* s = object->scripts.first; s; s = s->next) {
    if (s->messagesWaiting) return true;
    if (!s->enabled()) continue;
    if (s->triggerType == SCRIPT_ON_FRAME || s->triggerType == SCRIPT_ON_CLOCK) return true;
    const uint32_t t = s->triggerSymbol.flags;
    if (t & (EVAL_ALWAYS | EVAL_INPUT_CHANGED | EVAL_NEXT | EVAL_NEXT_WIDGET)) return true;
  }
  return false;
}

void Runtime_NoteOutputWork(OBJECT* object) { NoteWork(object, kOutputWork); }

void Runtime_ForgetOutputWork(OBJECT* object) {
  if (!object) return;
  for (const WorkKind* kind : {&kOutputWork, &kFrameWork}) {
    if (!(object->*kind->pending)) continue;
    object->*kind->pending = 0;
    // The list it was put on: its own runtime's (only a placed object is
    // listed).
    ControllerRuntime* runtime = object->runtime;
    if (!runtime) continue;
    RuntimeWalkOrder& w = runtime->walkOrder;
    std::vector<OBJECT*>& list = w.*kind->list;
    // A long list is let go whole and its next pass walks every object,
    // which does the listed work and nothing more: searching it for each
    // object destroyed made destroying a large project quadratic.
    Runtime_ReadersChanged();
    if (list.size() > kForgetSearchLimit) {
      ClearWork(w, *kind);
      w.*kind->fullDue = true;
      continue;
    }
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
  }
}
