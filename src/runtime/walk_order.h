// The runtime's object tree as a flat list in walk order (children before
// their object, siblings in ascending name order, the root object last),
// made again whenever the tree changed, and the list of objects whose
// output pass has work in this frame.
//
// The frame tick walks every object twice (the object pass and the output
// pass). The flat list spares it the walk down the scope tree, and the
// output pass visits only the objects of the work list (a variable changed,
// or a variable's inputs changed) and those with custom MIDI outputs, in
// walk order, so its messages leave in the same order as from a walk over
// every object.
#pragma once

#include <cstdint>
#include <vector>

class OBJECT;
class ControllerRuntime;

// Walk callback: (object, user) -> a result (the same type as runtime.h's).
typedef int32_t (*RuntimeWalkProc)(OBJECT* object, void* user);

struct RuntimeWalkOrder {
  std::vector<OBJECT*> objects;          // walk order; objects[k]->walkIndex == k
  std::vector<int32_t> midiOutputPlaces;  // places of the objects with custom MIDI outputs
  std::vector<OBJECT*> outputWork;        // objects with outputPending set
  std::vector<OBJECT*> later;             // scratch of the output pass
  std::vector<int32_t> places;            // scratch of the output pass
  OBJECT* root = nullptr;                 // the root object the list was made from
  uint32_t treeStamp = 0;                 // Scope_TreeStamp() when it was made
  uint32_t pass = 0;                      // number of the last walk
  bool valid = false;
  // After the list was made again the next output pass visits every object
  // once (an object that joined the tree with changed variables).
  bool fullOutputDue = true;
};

// The list must be made again (an object's custom MIDI outputs changed).
void WalkOrder_Invalidate(ControllerRuntime* runtime);

// Calls callback(object, user) for every object of the runtime's tree in
// walk order. When a callback changes the tree the walk goes on in the new
// order with the objects it has not visited yet.
void Runtime_WalkInOrder(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user);

// The output pass's walk: callback for each object of the work list and
// each object with custom MIDI outputs, in walk order, the work list
// emptied. An object put on the list during the walk is visited in this
// walk when it comes after the object being visited, else in the next one.
// Visits every object when asked and after the tree changed (see
// fullOutputDue).
void Runtime_WalkOutputWork(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user, bool everyObject);

// Puts an object on its runtime's work list (once).
void Runtime_NoteOutputWork(OBJECT* object);
// Takes a destroyed object off the work list.
void Runtime_ForgetOutputWork(OBJECT* object);
