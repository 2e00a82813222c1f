#include "controls/stack.h"
#include "platform/permanent.h"

#include <climits>

namespace {

intptr_t StackMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  STACKWINDOW* stack = static_cast<STACKWINDOW*>(window);
  switch (message) {
    case MSG_CREATE:
      Window_SetTransparent(window, 1);
      Window_SetNoFocus(window);
      return 1;
    case MSG_SIZE:
      stack->layout();
      return 1;
    case MSG_DESTROY:
      // Not passed on: a parent must not take it for its own destruction.
      return 0;
    default: {
      WINDOW* parent = Window_GetParent(window);
      return parent ? Window_SendMessage(parent, message, a, b, c) : 0;
    }
  }
}

void StackPaint(WINDOW* window, int32_t, int32_t) { static_cast<STACKWINDOW*>(window)->layout(); }

struct StackPrototype : public STACKWINDOW {
  StackPrototype() {
    Control_InitPrototype(this, "STACK", Control_CreateRecord<STACKWINDOW>, StackMessage, StackPaint);
  }
};
PERMANENT<StackPrototype> g_stackPrototype;

STACKWINDOW* AsStack(WINDOW* window) { return Control_As<STACKWINDOW>(window, STACK_TAG); }

int32_t Add(WINDOW* window, WINDOW* child, int32_t mode, int32_t amount) {
  STACKWINDOW* stack = AsStack(window);
  if (!stack) return 0;
  stack->entries.push_back({child, mode, amount, 0});
  stack->layout();
  return 1;
}

}  // namespace

void STACKWINDOW::layout() {
  const uint64_t serial = Window_GetSerial(this);
  std::vector<StackEntry> kept;
  kept.reserve(entries.size());
  for (const StackEntry& e : entries) {
    if (e.child && Window_IsValid(e.child)) kept.push_back(e);
  }
  entries.swap(kept);
  std::vector<bool> shows(entries.size());
  int64_t n = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    shows[i] = Stack_HasVisibleContent(entries[i].child);
    n += shows[i] ? 1 : 0;
  }
  if (n == 0) return;
  const int32_t clientW = Window_GetClientWidth(this), clientH = Window_GetClientHeight(this);
  const bool vertical = orientation == STACK_VERTICAL;
  int64_t free = int64_t(vertical ? clientH : clientW) - (n - 1) * int64_t(spacing);
  int64_t weights = 0;
  int64_t stretchCount = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    StackEntry& e = entries[i];
    e.size = 0;
    if (!shows[i]) continue;
    if (e.mode == STACK_FIXED) {
      e.size = e.amount;
      free -= e.amount;
    } else {
      weights += e.amount;
      ++stretchCount;
    }
  }
  if (free < 0) free = 0;
  if (weights >= 1) {
    int64_t total = 0, seen = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      StackEntry& e = entries[i];
      if (!shows[i] || e.mode == STACK_FIXED) continue;
      if (++seen == stretchCount) {
        e.size = int32_t(free - total);
      } else {
        int64_t share = int64_t(e.amount) * free / weights;
        e.size = int32_t(share);
        total += share;
      }
    }
  }
  // Children may run code when they move: work on a copy of the list.
  std::vector<StackEntry> placed = entries;
  std::vector<bool> placedShows = shows;
  int64_t pos = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    if (!placedShows[i]) continue;
    const StackEntry& e = placed[i];
    WindowLayout l;
    l.x = vertical ? 0 : int32_t(pos);
    l.y = vertical ? int32_t(pos) : 0;
    l.width = vertical ? clientW : e.size;
    l.height = vertical ? e.size : clientH;
    l.minWidth = l.minHeight = 0;
    l.maxWidth = l.maxHeight = INT_MAX;
    if (Window_IsValid(e.child)) Window_SetLayout(e.child, &l);
    if (!Window_IsAlive(this, serial)) return;
    pos += int64_t(e.size) + spacing;
  }
}

int32_t Stack_RegisterClass() { return Window_RegisterClass(&*g_stackPrototype, STACK_TAG); }

int32_t Stack_AddFixed(WINDOW* stack, WINDOW* child, int32_t size) { return Add(stack, child, STACK_FIXED, size); }

int32_t Stack_AddFlex(WINDOW* stack, WINDOW* child, int32_t weight) {
  return Add(stack, child, STACK_STRETCH, weight);
}

WINDOW* Stack_Remove(WINDOW* window, WINDOW* child) {
  STACKWINDOW* stack = AsStack(window);
  if (!stack || !child) return nullptr;
  for (size_t i = 0; i < stack->entries.size(); ++i) {
    if (stack->entries[i].child == child) {
      stack->entries.erase(stack->entries.begin() + std::ptrdiff_t(i));
      stack->layout();
      return child;
    }
  }
  return nullptr;
}

int32_t Stack_SetOrientation(WINDOW* window, int32_t orientation) {
  STACKWINDOW* stack = AsStack(window);
  if (!stack) return 0;
  stack->orientation = orientation;
  stack->layout();
  return 1;
}

int32_t Stack_SetSpacing(WINDOW* window, int32_t spacing) {
  STACKWINDOW* stack = AsStack(window);
  if (!stack) return 0;
  stack->spacing = spacing;
  stack->layout();
  return 1;
}

int32_t Stack_GetOrientation(WINDOW* window) {
  STACKWINDOW* stack = AsStack(window);
  return stack ? stack->orientation : 0;
}

int32_t Stack_GetSpacing(WINDOW* window) {
  STACKWINDOW* stack = AsStack(window);
  return stack ? stack->spacing : 0;
}

int32_t Stack_GetMinimumLength(WINDOW* window) {
  STACKWINDOW* stack = AsStack(window);
  if (!stack) return 0;
  int64_t n = 0, fixed = 0;
  for (const StackEntry& e : stack->entries) {
    if (!Stack_HasVisibleContent(e.child)) continue;
    ++n;
    if (e.mode == STACK_FIXED) fixed += e.amount;
  }
  int64_t length = n < 2 ? fixed : fixed + (n - 1) * int64_t(stack->spacing);
  return length > INT32_MAX ? INT32_MAX : length < INT32_MIN ? INT32_MIN : int32_t(length);
}

namespace {

bool HasVisibleContent(WINDOW* window, int32_t depth) {
  if (!window || !Window_IsValid(window) || !Window_IsVisible(window)) return false;
  STACKWINDOW* stack = AsStack(window);
  if (!stack) return true;
  if (depth > 64) return false;  // a stack listed inside itself
  for (const StackEntry& e : stack->entries) {
    if (HasVisibleContent(e.child, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool Stack_HasVisibleContent(WINDOW* window) { return HasVisibleContent(window, 0); }
