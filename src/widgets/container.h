// The container widget, a framed widget that holds other widgets or, when
// tabbed, tabs with a 40-pixel tab bar; and the tab, a plain window that
// holds the widgets of one page of a tabbed container.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/name_chain.h"
#include "runtime/object.h"
#include "widgets/widget.h"

class TAB;

// Height of the tab bar.
constexpr int32_t CONTAINER_TABBAR_HEIGHT = 40;

class CONTAINER : public OBJECT {
 public:
  int32_t label = 1;
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  int32_t tabbar = 1;
  int32_t plainHeight = 0;  // the height without the tab bar
  TAB* selected = nullptr;
  cstring<32> nameBuffer;
  // The tab names a load's searches met.
  NameChain tabNames;

  CONTAINER();
  ~CONTAINER() override;
};

class TAB : public WINDOW {
 public:
  svPomelBridge::LabelView nameLabel;
  ControllerRuntime* runtime = nullptr;

  TAB();
  ~TAB() override;
};

void Container_RegisterClass();
intptr_t Container_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Container_Draw(WINDOW* window, int32_t width, int32_t height);
void Container_Process(WINDOW* window);

void Tab_RegisterClass();
[[nodiscard]] WINDOW* Tab_Create(WINDOW* parent);
intptr_t Tab_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Tab_Draw(WINDOW* window, int32_t width, int32_t height);

// The tabs of a container, in order; the count.
int32_t Container_TabCount(CONTAINER* container);
TAB* Container_TabAt(CONTAINER* container, int32_t index);
