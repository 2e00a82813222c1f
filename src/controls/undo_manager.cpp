// The undo store: stacks of actions and nestable groups.
#include "controls/undo_manager.h"

#include <utility>

#include "controls/controls_testing.h"

namespace sv {

void UndoManager::addAction(std::function<void()> redo, std::function<void()> undo) {
  if (!enabled) return;
  UndoRecord record;
  record.redo = std::move(redo);
  record.undo = std::move(undo);
  push(std::move(record));
}

void UndoManager::push(UndoRecord record) {
  if (openGroups_.empty()) {
    undoStack_.push_back(std::move(record));
    redoStack_.clear();
  } else {
    openGroups_.back().children.push_back(std::move(record));
  }
}

void UndoManager::beginGroup() { openGroups_.emplace_back(); }

void UndoManager::endGroup() {
  if (openGroups_.empty()) return;
  UndoRecord group = std::move(openGroups_.back());
  openGroups_.pop_back();
  if (!group.children.empty()) push(std::move(group));
}

void UndoManager::revert(UndoRecord& record) {
  if (record.children.empty()) {
    if (record.undo) record.undo();
    return;
  }
  for (size_t i = record.children.size(); i-- > 0;) revert(record.children[i]);
}

void UndoManager::reapply(UndoRecord& record) {
  if (record.children.empty()) {
    if (record.redo) record.redo();
    return;
  }
  for (UndoRecord& child : record.children) reapply(child);
}

void UndoManager::runStep(std::vector<UndoRecord>& from, std::vector<UndoRecord>& to, bool undoing) {
  if (from.empty() || running_) return;
  UndoRecord record = std::move(from.back());
  from.pop_back();
  running_ = true;
  if (undoing) revert(record);
  else reapply(record);
  running_ = false;
  if (dropRequested_) {
    dropRequested_ = false;
    clear();
    return;
  }
  to.push_back(std::move(record));
}

void UndoManager::undo() { runStep(undoStack_, redoStack_, true); }

void UndoManager::redo() { runStep(redoStack_, undoStack_, false); }

void UndoManager::clear() {
  // Destroy through locals so that records destroyed now cannot observe
  // half-emptied stacks.
  std::vector<UndoRecord> u, r, g;
  u.swap(undoStack_);
  r.swap(redoStack_);
  g.swap(openGroups_);
}

void UndoManager::dropHistory() {
  if (running_) dropRequested_ = true;
  else clear();
}

size_t UndoManager_OpenGroupCount(const UndoManager& manager) { return manager.openGroups_.size(); }

}  // namespace sv
