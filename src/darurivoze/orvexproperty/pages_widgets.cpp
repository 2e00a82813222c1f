// Helpers of the widget pages (see pages_widgets.h).
#include "darurivoze/orvexproperty/pages_widgets.h"

#include <algorithm>

#include "controls/combo.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "window/xml_window.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

bool PropertyWidget_IsClass(WINDOW* object, const char* className) {
  return Window_IsValid(object) && !(object->flags & WF_DESTROYED) && object->windowClass && className &&
         object->windowClass->text.compareText(className) == 0;
}

bool PropertyWidget_HasAttribute(WINDOW* object, const char* name) {
  return Window_IsValid(object) && name && Object_FindAttribute(object, name) != nullptr;
}


namespace {

// The chosen item: the reported one when it is one of the sender's own (the
// panel the choice was made in); for a sibling page, the current item of the
// combo of the same identifier on the page on display; else the sender's.
COMBOITEM* ChosenItem(WINDOW* sender, intptr_t reported) {
  if (!Window_IsValid(sender)) return nullptr;
  for (COMBOITEM* item = Combo_GetFirstItem(sender); item; item = ComboItem_GetNext(item)) {
    if (reinterpret_cast<intptr_t>(item) == reported) return item;
  }
  WINDOW* page = Window_GetParent(sender);
  while (page && page->messageProc != Editor_propertyEditorProc) page = Window_GetParent(page);
  WINDOW* panel = page ? Window_GetParent(page) : nullptr;
  for (WINDOW* p = panel ? panel->first : nullptr; p; p = p->next) {
    if (p == page || p->messageProc != Editor_propertyEditorProc || !Window_IsVisible(p)) continue;
    WINDOW* shown = Window_FindById(p, sender->id);
    if (shown && shown->windowClass == sender->windowClass) {
      if (COMBOITEM* item = Combo_GetSelectedItem(shown)) return item;
    }
  }
  return Combo_GetSelectedItem(sender);
}

}  // namespace

bool PropertyWidget_ChosenData(WINDOW* sender, intptr_t reported, intptr_t* data) {
  if (!data) return false;
  COMBOITEM* item = ChosenItem(sender, reported);
  if (!item) return false;
  *data = reinterpret_cast<intptr_t>(ComboItem_GetData(item));
  return true;
}

int32_t PropertyCallback_SetImageKeepingSize(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t,
                                             WINDOW* sender, intptr_t value, string* doText, string* undoText) {
  if (message != MSG_ITEM_SELECTED || !binding || !doText || !undoText) return 1;
  COMBOITEM* item = ChosenItem(sender, value);
  if (!item || reinterpret_cast<intptr_t>(ComboItem_GetData(item)) < 0) return 1;
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target || !PropertyWidget_HasAttribute(target, binding->name.c_str())) return 1;
  // Watched: a name that memory cut short is never written.
  watchedstring chosen(256), current(256);
  ComboItem_GetText(item, &chosen);
  PropertyPanel_GetText(target, binding->name.c_str(), &current);
  // The UNDO element gives the size back.
  return PropertyPanel_WriteAttributeChange(target, &binding->name, &chosen, &current, WXML_WIDTH | WXML_HEIGHT,
                                            doText, undoText);
}

void PropertyWidget_RefreshResource(WINDOW* host, uint32_t id, WINDOW* object, const char* attribute) {
  WINDOW* combo = Window_FindById(host, id);
  if (!combo) return;
  dstring text(256);
  PropertyPanel_GetText(object, attribute, &text);
  PropertyPanel_FillResourceCombo(Runtime_FromWindow(object), text.c_str(), combo);
  PropertyPanel_SelectResource(combo, text.c_str());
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
