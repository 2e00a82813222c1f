// "STACK": the layout container of inspectors, panels and dialogs. It places
// its children one after another along one axis, each with a fixed length
// or a share of what is left, and passes every message but MSG_CREATE and
// MSG_SIZE on to its parent, so nested stacks are invisible to whoever
// handles the controls' notifications.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/control.h"

struct StackEntry {
  WINDOW* child = nullptr;  // not owned
  int32_t mode = 0;         // 0 fixed, 1 stretch
  int32_t amount = 0;       // fixed length or stretch weight
  int32_t size = 0;         // length of the last pass (0 when not shown)
};

constexpr int32_t STACK_FIXED = 0;
constexpr int32_t STACK_STRETCH = 1;
constexpr int32_t STACK_VERTICAL = 1;
constexpr int32_t STACK_HORIZONTAL = 0;

struct STACKWINDOW : public WINDOW {
  std::vector<StackEntry> entries;
  int32_t orientation = STACK_VERTICAL;
  int32_t spacing = 8;

  STACKWINDOW() = default;
  ~STACKWINDOW() override = default;
  // Places the showing children; drops entries of dead children.
  void layout();
};

int32_t Stack_RegisterClass();

int32_t Stack_AddFixed(WINDOW* stack, WINDOW* child, int32_t size);
int32_t Stack_AddFlex(WINDOW* stack, WINDOW* child, int32_t weight);
// The child, or null when it is null or has no entry.
WINDOW* Stack_Remove(WINDOW* stack, WINDOW* child);
int32_t Stack_SetOrientation(WINDOW* stack, int32_t orientation);
int32_t Stack_SetSpacing(WINDOW* stack, int32_t spacing);
int32_t Stack_GetOrientation(WINDOW* stack);
int32_t Stack_GetSpacing(WINDOW* stack);
// Sum of the showing fixed lengths plus the spacing between showing entries.
int32_t Stack_GetMinimumLength(WINDOW* stack);
// False for a null, dead or hidden window; true for a shown window that is
// not a stack; for a stack, whether some entry's child has visible content.
bool Stack_HasVisibleContent(WINDOW* window);
