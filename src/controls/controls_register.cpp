// Registration of every control class at start-up, in the fixed order.
#include "controls/button.h"
#include "controls/codeeditor.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/dock.h"
#include "controls/edit.h"
#include "controls/frame.h"
#include "controls/list.h"
#include "controls/menu.h"
#include "controls/rgbcolor.h"
#include "controls/stack.h"
#include "controls/static_text.h"
#include "controls/tableview.h"
#include "controls/textfield.h"
#include "controls/tree.h"

int32_t Controls_RegisterAll() {
  ScrollBar_Register();
  Frame_Register();
  Static_RegisterClass();
  Edit_RegisterClass();
  Button_Register();
  Checkbox_Register();
  Tree_Register();
  Progress_RegisterClass();
  Dock_Register();
  Combo_Register();
  Menu_Register();
  List_Register();
  RGBColor_Register();
  TableView_RegisterClass();
  Stack_RegisterClass();
  CodeEditor_RegisterClass();
  TextField_RegisterClass();
  TextArea_RegisterClass();
  return 1;
}
