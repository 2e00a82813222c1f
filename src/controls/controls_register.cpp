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
#include "platform/error.h"
#include "platform/strings.h"

int32_t Controls_RegisterAll() {
  using Register = int32_t (*)();
  static const Register kInOrder[] = {
      ScrollBar_Register,     Frame_Register,        Static_RegisterClass,     Edit_RegisterClass,
      Button_Register,        Checkbox_Register,     Tree_Register,            Progress_RegisterClass,
      Dock_Register,          Combo_Register,        Menu_Register,            List_Register,
      RGBColor_Register,      TableView_RegisterClass, Stack_RegisterClass,    CodeEditor_RegisterClass,
      TextField_RegisterClass, TextArea_RegisterClass,
  };
  // Every class that can be is registered; the answer and the last-error
  // text are the first failure's.
  cstring<256> first;
  for (Register registerClass : kInOrder) {
    if (registerClass() || first.length > 0) continue;
    string* why = Error_Get();
    first.set(why && why->length > 0 ? why->c_str() : "A control class cannot be registered");
  }
  if (first.length == 0) return 1;
  return Error_Set("%s", first.c_str());
}
