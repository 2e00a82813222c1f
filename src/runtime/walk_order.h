// The runtime's object tree as a flat list in walk order (children before
// their object, siblings in ascending name order, the root object last),
// made again whenever the tree changed, and the two lists of objects with
// work in this frame: for the object pass and for the output pass.
//
// The frame tick walks the objects twice (the object pass and the output
// pass). The flat list spares it the walk down the scope tree. The object
// pass visits only the objects that need their frame step (an object whose
// step has something to do: a process step that is not at rest, an
// expression to evaluate, a script that runs per frame or whose trigger
// changed; walk_order.cpp's Object_NeedsFrame), the output pass only the
// objects of its work list (a variable changed, or a variable's inputs
// changed) and those with custom MIDI outputs. Both go in walk order, so
// what they do happens in the same order as in a walk over every object.
#pragma once

#include <cstdint>
#include <vector>

class OBJECT;
class ControllerRuntime;
class SYMBOL;

// Walk callback: (object, user) -> a result (the same type as runtime.h's).
typedef int32_t (*RuntimeWalkProc)(OBJECT* object, void* user);

struct RuntimeWalkOrder {
  std::vector<OBJECT*> objects;          // walk order; objects[k]->walkIndex == k
  std::vector<int32_t> midiOutputPlaces;  // places of the objects with custom MIDI outputs
  std::vector<OBJECT*> outputWork;        // objects with outputPending set
  std::vector<OBJECT*> frameWork;         // objects with framePending set
  std::vector<uint8_t> due;               // scratch of the passes: 1 for each place due
  OBJECT* root = nullptr;                 // the root object the list was made from
  uint32_t treeStamp = 0;                 // Scope_TreeStamp() when it was made
  uint32_t pass = 0;                      // number of the last walk
  bool valid = false;
  // After the list was made again the next output pass and the next object
  // pass visit every object once (an object that joined the tree with
  // changed variables or with work for its frame step).
  bool fullOutputDue = true;
  bool fullFrameDue = true;
};

// The list must be made again (an object's custom MIDI outputs changed).
void WalkOrder_Invalidate(ControllerRuntime* runtime);

// The output pass's walk: callback for each object of the work list and
// each object with custom MIDI outputs, in walk order, the work list
// emptied. An object put on the list during the walk is visited in this
// walk when it comes after the object being visited, else in the next one.
// Visits every object when asked and after the tree changed (see
// fullOutputDue).
void Runtime_WalkOutputWork(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user, bool everyObject);

// Puts an object on its runtime's work list (once).
void Runtime_NoteOutputWork(OBJECT* object);
// Takes a destroyed object off the work lists (output and frame).
void Runtime_ForgetOutputWork(OBJECT* object);

// The object pass's walk: callback for each object that needs its frame
// step, in walk order, with the same rules as the output pass's walk (an
// object woken during the walk further on is visited in this walk, else in
// the next one). After the visit an object that still needs its step
// (Object_NeedsFrame) stays on the list for the next frame. Visits every
// object when asked and after the tree changed (fullFrameDue).
void Runtime_WalkFrameWork(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user, bool everyObject);

// Wakes an object: its frame step runs in the next object pass (or in this
// one when the pass has not reached it). Everything that gives an object's
// step work calls it: a variable's evaluation marks, a script's trigger or
// text, the tree's changes, the reports to the host.
void Runtime_NoteFrameWork(OBJECT* object);
// Wakes the object that owns a variable's or a script's symbol.
void Runtime_NoteSymbolWork(SYMBOL* symbol);

// Whether the object's frame step would do anything in the next frame: its
// process step (unless the class says it is at rest), an expression whose
// evaluation marks are set, a script that runs every frame ("onFrame",
// "onClock") or whose trigger expression is marked. False means the step
// can be left out without any difference.
bool Object_NeedsFrame(OBJECT* object);
