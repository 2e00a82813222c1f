// The undo and redo store of the text editing engine: a stack of recorded
// actions, each a pair of function objects (redo, undo), with nestable
// groups that make several actions one step. It knows nothing of text.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sv {

// A single action (no children) or a group (its own function objects are
// empty and never run).
struct UndoRecord {
  std::function<void()> redo;
  std::function<void()> undo;
  std::vector<UndoRecord> children;
};

class UndoManager {
 public:
  bool enabled = true;  // while false, addAction records nothing
  uint32_t id = 0;      // the creator's tag; never read here

  // Records a single action (dropped while disabled).
  void addAction(std::function<void()> redo, std::function<void()> undo);
  // Into the innermost open group, or onto the undo stack (emptying the
  // redo stack) when none is open.
  void push(UndoRecord record);
  void beginGroup();
  // Closes the innermost open group; one with children is pushed, an empty
  // one disappears.
  void endGroup();
  // Reverts the last done step and moves it to the redo stack.
  void undo();
  // Re-applies the last undone step and moves it back to the undo stack.
  void redo();
  // Forgets every record (stacks and open groups); enabled and id stay.
  void clear();
  // Asks to forget every record: at once, or, while a step is running,
  // when it ends (an action whose target is gone calls it instead of
  // running).
  void dropHistory();

  size_t undoCount() const { return undoStack_.size(); }
  size_t redoCount() const { return redoStack_.size(); }

 private:
  // Inspection for tests (controls_testing.h).
  friend size_t UndoManager_OpenGroupCount(const UndoManager& manager);

  std::vector<UndoRecord> undoStack_;
  std::vector<UndoRecord> redoStack_;
  std::vector<UndoRecord> openGroups_;
  bool running_ = false;
  bool dropRequested_ = false;

  static void revert(UndoRecord& record);
  static void reapply(UndoRecord& record);
  // Runs one step of a stack and moves it to the other, unless the step
  // asked for the history to be dropped.
  void runStep(std::vector<UndoRecord>& from, std::vector<UndoRecord>& to, bool undoing);
};

}  // namespace sv
