// The menu widget: a drop-down selector that shows the selected item while
// closed and opens downward into a list of up to 32 items; releasing on an
// item selects it. The output `selection` is the index, or with `scale`
// the index scaled to 0..1.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

constexpr int32_t ORVEXMENU_ITEMS = 32;
// Milliseconds after opening during which a release on the face keeps the
// menu open.
constexpr uint32_t ORVEXMENU_TAP_MS = 1000;

class ORVEXMENU : public OBJECT {
 public:
  int32_t open = 0;
  int32_t closedHeight = 0;
  // The whole content as read (up to 1023 characters), so that a long list
  // survives a save.
  cstring<1024> content;
  uint32_t drawColor = 0x185A6D;
  int32_t color = 0x185A6D;
  RuntimeExpression selection;
  int32_t hovered = -1;
  int32_t displayed = 0;
  cstring<32> items[ORVEXMENU_ITEMS];
  svPomelBridge::LabelView faceLabel;
  svPomelBridge::LabelView itemLabels[ORVEXMENU_ITEMS];
  int32_t itemCount = 0;
  int32_t spare = 0;
  int32_t scaleSelection = 0;  // the "scale" attribute: 1 spreads the items over 0..1, 0 counts them
  PointerRecord* activeTouch = nullptr;
  uint32_t openTime = 0;

  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  ORVEXMENU();
  ~ORVEXMENU() override;
};

void OrvexMenu_RegisterClass();
intptr_t OrvexMenu_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void OrvexMenu_Draw(WINDOW* window, int32_t width, int32_t height);
void OrvexMenu_Process(WINDOW* window);
// Splits the content into the items.
void OrvexMenu_Parse(ORVEXMENU* menu);
