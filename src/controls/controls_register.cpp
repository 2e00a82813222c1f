// Registration of every control class at start-up, in the fixed order.
#include "controls/button.h"
#include "controls/control.h"

int32_t Controls_RegisterAll() {
  ScrollBar_Register();
  // FRAME, STATIC and EDIT come here.
  Button_Register();
  Checkbox_Register();
  // TREE, PROGRESS, DOCK, COMBO, MENU, LIST, RGBCOLOR, TABLEVIEW, STACK,
  // CODEEDITOR, TEXTFIELD and TEXTAREA follow in this order.
  return 1;
}
