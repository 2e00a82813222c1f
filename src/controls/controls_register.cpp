// Registration of every control class at start-up, in the fixed order.
#include "controls/button.h"
#include "controls/control.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "controls/stack.h"
#include "controls/static_text.h"
#include "controls/tree.h"

int32_t Controls_RegisterAll() {
  ScrollBar_Register();
  Frame_Register();
  Static_RegisterClass();
  // EDIT comes here.
  Button_Register();
  Checkbox_Register();
  Tree_Register();
  Progress_RegisterClass();
  Dock_Register();
  // COMBO, MENU, LIST, RGBCOLOR and TABLEVIEW come here.
  Stack_RegisterClass();
  // CODEEDITOR, TEXTFIELD and TEXTAREA follow.
  return 1;
}
