// The reader's indexes of the children of a window with many: keyed
// lookups, free ids and the largest id among many siblings without a walk
// over all of them per element; and the set of ids they keep.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "window/xml_window_internal.h"
#include "window/window_internal.h"

// ---------------------------------------------------------------------------
// WindowIdSet.

void WindowIdSet::add(uint32_t id) {
  if (uses_[id]++ > 0) return;
  uint32_t first = id, last = id;
  if (id < UINT32_MAX) {
    auto after = runs_.find(id + 1);
    if (after != runs_.end()) {
      last = after->second;
      runs_.erase(after);
    }
  }
  if (id > 0) {
    auto before = runs_.upper_bound(id);
    if (before != runs_.begin()) {
      --before;
      if (before->second == id - 1) {
        first = before->first;
        runs_.erase(before);
      }
    }
  }
  runs_[first] = last;
}

void WindowIdSet::remove(uint32_t id) {
  auto use = uses_.find(id);
  if (use == uses_.end()) return;
  if (--use->second > 0) return;
  uses_.erase(use);
  auto run = runs_.upper_bound(id);
  if (run == runs_.begin()) return;
  --run;
  const uint32_t first = run->first, last = run->second;
  if (id < first || id > last) return;
  runs_.erase(run);
  if (first < id) runs_[first] = id - 1;
  if (id < last) runs_[id + 1] = last;
}

void WindowIdSet::clear() {
  uses_.clear();
  runs_.clear();
}

uint32_t WindowIdSet::firstFree(uint32_t wanted) const {
  uint32_t candidate = wanted;
  // At most two runs can hold it: the one around wanted and, after a wrap
  // past the top, the one starting at 0.
  for (int i = 0; i < 3; ++i) {
    auto run = runs_.upper_bound(candidate);
    if (run == runs_.begin()) return candidate;
    --run;
    if (candidate > run->second) return candidate;
    if (run->second == UINT32_MAX) {
      candidate = 0;
    } else {
      return run->second + 1;
    }
  }
  return candidate;
}

uint32_t WindowIdSet::largest() const { return runs_.empty() ? 0 : runs_.rbegin()->second; }

namespace xml_window_internal {

namespace {

// Below this many children a walk is as cheap as an index.
constexpr int32_t kIndexedChildren = 16;

void EraseEntry(std::vector<WINDOW*>& list, WINDOW* window) {
  auto it = std::find(list.begin(), list.end(), window);
  if (it != list.end()) list.erase(it);
}

// Builds the index of parent's children anew (with their texts when asked).
// Null when the parent died while its children were asked for their texts.
WindowXmlChildIndex* BuildIndex(WindowXmlReader* reader, WINDOW* parent, bool withText) {
  auto& slot = reader->childIndexes[parent];
  if (!slot) slot = std::make_unique<WindowXmlChildIndex>();
  WindowXmlChildIndex* index = slot.get();
  index->serial = Window_GetSerial(parent);
  index->byId.clear();
  index->byText.clear();
  index->ids.clear();
  index->hasText = false;
  for (WINDOW* c = parent->first; c; c = c->next) {
    index->byId[c->id].push_back(c);
    index->ids.add(c->id);
  }
  index->count = parent->count;
  if (withText) {
    std::vector<WINDOW*> children;
    children.reserve(size_t(parent->count));
    for (WINDOW* c = parent->first; c; c = c->next) children.push_back(c);
    std::string text;
    for (WINDOW* c : children) {
      if (!Window_IsValid(c) || c->owner != parent) continue;
      if (!ShownText(c, parent, &text)) {
        if (!Window_IsValid(parent)) {
          reader->childIndexes.erase(parent);
          return nullptr;
        }
        continue;
      }
      index->byText[text].push_back(c);
    }
    index->hasText = true;
    // A handler that changed the children while they were asked: build once
    // more without texts next time.
    if (parent->count != index->count) index->count = -1;
  }
  return index;
}

// The index of parent's children, built or rebuilt when needed; null when
// the parent has few children (or died).
WindowXmlChildIndex* IndexOf(WindowXmlReader* reader, WINDOW* parent, bool withText, bool rebuild) {
  if (!Window_IsValid(parent) || parent->count < kIndexedChildren) return nullptr;
  auto it = reader->childIndexes.find(parent);
  WindowXmlChildIndex* index = it != reader->childIndexes.end() ? it->second.get() : nullptr;
  if (!index || rebuild || !Window_IsAlive(parent, index->serial) || index->count != parent->count ||
      (withText && !index->hasText)) {
    index = BuildIndex(reader, parent, withText);
  }
  return index;
}

}  // namespace

// The text the window shows (as Window_FindChild compares it). False when
// the window or the parent died meanwhile.
bool ShownText(WINDOW* window, WINDOW* parent, std::string* out) {
  cstring<256> buffer;
  string* shown = Window_GetText(window, &buffer);
  if (Died(window) || !Window_IsValid(parent)) return false;
  out->clear();
  AppendString(*out, shown);
  return true;
}

// The index of parent when it has one that is up to date, else null.
WindowXmlChildIndex* CurrentIndex(WindowXmlReader* reader, WINDOW* parent) {
  if (!parent) return nullptr;
  auto it = reader->childIndexes.find(parent);
  if (it == reader->childIndexes.end()) return nullptr;
  // An index of an earlier window at the same address is dropped.
  if (!Window_IsAlive(parent, it->second->serial)) {
    reader->childIndexes.erase(it);
    return nullptr;
  }
  return it->second.get();
}

// A window the load created under parent.
void IndexAdded(WindowXmlReader* reader, WINDOW* window) {
  WINDOW* parent = window->owner;
  WindowXmlChildIndex* index = CurrentIndex(reader, parent);
  if (!index || index->count + 1 != parent->count) return;  // rebuilt at the next lookup
  index->byId[window->id].push_back(window);
  index->ids.add(window->id);
  if (index->hasText) {
    std::string text;
    if (!ShownText(window, parent, &text)) return;
    index->byText[text].push_back(window);
  }
  index->count = parent->count;
}

// A window the load is about to destroy.
void IndexRemoving(WindowXmlReader* reader, WINDOW* window) {
  reader->childIndexes.erase(window);
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || index->count != window->owner->count) return;
  auto found = index->byId.find(window->id);
  if (found != index->byId.end()) EraseEntry(found->second, window);
  index->ids.remove(window->id);
  if (index->hasText) {
    for (auto& entry : index->byText) EraseEntry(entry.second, window);
  }
  --index->count;
}

// A window of parent whose id the load changed.
void IndexIdChanged(WindowXmlReader* reader, WINDOW* window, uint32_t oldId) {
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || index->count != window->owner->count) return;
  auto found = index->byId.find(oldId);
  if (found != index->byId.end()) EraseEntry(found->second, window);
  index->ids.remove(oldId);
  index->byId[window->id].push_back(window);
  index->ids.add(window->id);
}

// A window whose text the load changed from oldText.
void IndexTextChanged(WindowXmlReader* reader, WINDOW* window, const std::string& oldText) {
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || !index->hasText || index->count != window->owner->count) return;
  auto found = index->byText.find(oldText);
  if (found != index->byText.end()) EraseEntry(found->second, window);
  std::string text;
  if (!ShownText(window, window->owner, &text)) return;
  index->byText[text].push_back(window);
}

// Window_FindChild through the index: the first child of parent of that
// class (any class when the name is empty) with that id and text (text
// only when the id is 0, id only when the text is empty).
WINDOW* FindKeyedChild(WindowXmlReader* reader, WINDOW* parent, const std::string& className,
                       const string& text, uint32_t id) {
  const bool byText = text.length > 0;
  if (!byText && id == 0) return nullptr;
  if (!Window_IsValid(parent)) return nullptr;
  if (parent->count < kIndexedChildren) {
    cstring<256> name(className.c_str());
    return Window_FindChild(parent, name, text, id);
  }
  const bool byClass = !className.empty();
  WINDOW* windowClass = byClass ? Window_FindClass(className.c_str()) : nullptr;
  const std::string wanted(text.c_str(), size_t(text.length));
  for (int attempt = 0; attempt < 2; ++attempt) {
    WindowXmlChildIndex* index = IndexOf(reader, parent, id == 0, attempt > 0);
    if (!index) {
      if (!Window_IsValid(parent)) return nullptr;
      cstring<256> name(className.c_str());
      return Window_FindChild(parent, name, text, id);
    }
    // Only this load changes the index, and not while its candidates are
    // checked (a handler that starts a load of its own has its own index).
    const std::vector<WINDOW*>* candidates = nullptr;
    if (id != 0) {
      auto found = index->byId.find(id);
      if (found != index->byId.end()) candidates = &found->second;
    } else {
      auto found = index->byText.find(wanted);
      if (found != index->byText.end()) candidates = &found->second;
    }
    if (!candidates) return nullptr;
    bool stale = false;
    for (size_t i = 0; i < candidates->size(); ++i) {
      WINDOW* c = (*candidates)[i];
      if (!Window_IsValid(c) || Died(c) || c->owner != parent || (id != 0 && c->id != id)) {
        stale = true;
        continue;
      }
      if (byClass && c->windowClass != windowClass) continue;
      if (byText) {
        std::string shown;
        if (!ShownText(c, parent, &shown)) return nullptr;
        if (shown != wanted) {
          if (id == 0) stale = true;
          continue;
        }
      }
      return c;
    }
    if (!stale) return nullptr;
  }
  return nullptr;
}

// The first id at or above wanted that no child of parent carries.
uint32_t FreeSiblingId(WindowXmlReader* reader, WINDOW* parent, uint32_t wanted) {
  if (WindowXmlChildIndex* index = IndexOf(reader, parent, false, false)) {
    return index->ids.firstFree(wanted);
  }
  std::vector<uint32_t> ids;
  for (WINDOW* c = parent->first; c; c = c->next) ids.push_back(c->id);
  std::sort(ids.begin(), ids.end());
  uint32_t candidate = wanted;
  while (std::binary_search(ids.begin(), ids.end(), candidate)) ++candidate;  // wraps past the top
  return candidate;
}

// The largest id among parent's children (0 without children).
uint32_t LargestChildId(WindowXmlReader* reader, WINDOW* parent) {
  if (WindowXmlChildIndex* index = IndexOf(reader, parent, false, false)) {
    return index->ids.largest();
  }
  uint32_t largest = 0;
  for (WINDOW* c = parent->first; c; c = c->next) largest = std::max(largest, c->id);
  return largest;
}

}  // namespace xml_window_internal
