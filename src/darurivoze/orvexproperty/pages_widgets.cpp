// Helpers of the widget pages (see pages_widgets.h).
#include "darurivoze/orvexproperty/pages_widgets.h"

#include <algorithm>

#include "controls/combo.h"
#include "darurivoze/editor_inspector.h"
#include "runtime/object.h"

bool PropertyWidget_IsClass(WINDOW* object, const char* className) {
  return Window_IsValid(object) && !(object->flags & WF_DESTROYED) && object->windowClass && className &&
         object->windowClass->text.compareText(className) == 0;
}

bool PropertyWidget_HasAttribute(WINDOW* object, const char* name) {
  return Window_IsValid(object) && name && Object_FindAttribute(object, name) != nullptr;
}

namespace {

bool SelectedData(WINDOW* combo, intptr_t* data) {
  COMBOITEM* item = Window_IsValid(combo) ? Combo_GetSelectedItem(combo) : nullptr;
  if (!item) return false;
  *data = reinterpret_cast<intptr_t>(ComboItem_GetData(item));
  return true;
}

}  // namespace

bool PropertyWidget_ChosenData(WINDOW* sender, intptr_t reported, intptr_t* data) {
  if (!data || !Window_IsValid(sender)) return false;
  // The reported item, when it is one of the sender's own (the panel the
  // choice was made in).
  for (COMBOITEM* item = Combo_GetFirstItem(sender); item; item = ComboItem_GetNext(item)) {
    if (reinterpret_cast<intptr_t>(item) == reported) {
      *data = reinterpret_cast<intptr_t>(ComboItem_GetData(item));
      return true;
    }
  }
  // A sibling page: the choice shows in the page on display, which holds
  // the combo of the same identifier.
  WINDOW* page = Window_GetParent(sender);
  while (page && page->messageProc != Editor_propertyEditorProc) page = Window_GetParent(page);
  WINDOW* panel = page ? Window_GetParent(page) : nullptr;
  for (WINDOW* p = panel ? panel->first : nullptr; p; p = p->next) {
    if (p == page || p->messageProc != Editor_propertyEditorProc || !Window_IsVisible(p)) continue;
    WINDOW* shown = Window_FindById(p, sender->id);
    if (shown && shown->windowClass == sender->windowClass && SelectedData(shown, data)) return true;
  }
  return SelectedData(sender, data);
}

void PropertyWidget_SelectData(WINDOW* combo, intptr_t value) {
  if (!Window_IsValid(combo)) return;
  if (COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(value))) ComboItem_Select(item);
}

int32_t PropertyCallback_SetFlagChoice(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t,
                                       WINDOW* sender, intptr_t value, string* doText, string* undoText) {
  if ((message != MSG_ITEM_SELECTED && message != MSG_ITEM_OPENED) || !binding) return 0;
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target || !PropertyWidget_HasAttribute(target, binding->name.c_str())) return 0;
  intptr_t data = 0;
  if (!PropertyWidget_ChosenData(sender, value, &data)) return 0;
  const uint32_t bit = uint32_t(binding->customArgument);
  const uint32_t word = uint32_t(PropertyPanel_GetInt(target, binding->name.c_str()));
  // The bit alone both ways: the widget's reader takes other bits of this
  // word as an older form of another attribute.
  binding->word = word & bit;
  return Inspector_writeUnsigned(binding, data ? bit : 0u, doText, undoText);
}

int32_t PropertyCallback_SetDeclaredInteger(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t,
                                            WINDOW* sender, intptr_t value, string* doText, string* undoText) {
  if ((message != MSG_ITEM_SELECTED && message != MSG_ITEM_OPENED) || !binding) return 0;
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target || !PropertyWidget_HasAttribute(target, binding->name.c_str())) return 0;
  intptr_t data = 0;
  if (!PropertyWidget_ChosenData(sender, value, &data)) return 0;
  const int32_t minimum = int32_t(binding->customArgument & 0xFFFF);
  const int32_t maximum = int32_t((binding->customArgument >> 16) & 0xFFFF);
  const int32_t next = int32_t(std::clamp<intptr_t>(data, minimum, maximum));
  binding->word = uint32_t(PropertyPanel_GetInt(target, binding->name.c_str()));
  return Inspector_writeUnsigned(binding, uint32_t(next), doText, undoText);
}
