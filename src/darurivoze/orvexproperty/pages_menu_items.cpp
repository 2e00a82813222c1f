// The OrvexMenu items editor: the change callbacks of the list, the name
// field and the four buttons. Every change rewrites the menu's whole
// "content" list as one "Edit Property" action.
//
// The items are read from the menu when the change happens (a script may
// have set "items" since the page was filled, and the list is only
// refilled after an action); the list gives the selected row only. Each
// item is written so that the widget's list reader gives it back: items
// with a comma, a leading quote or a leading blank go between quotes, an
// item no quoting can carry is refused, and nothing is written for an
// empty name, a 33rd item or a list over 1023 characters.
//
// The selected index a change asks for is set once the change was
// accepted: at the page refresh that follows the action, when the menu
// holds the list the change wrote.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/list.h"
#include "controls/textfield.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_table.h"
#include "platform/error.h"
#include "widgets/orvexmenu.h"

namespace {

constexpr uint32_t kList = PropertyId("list");
constexpr uint32_t kName = PropertyId("name");
constexpr uint32_t kRefusedColour = 0x800000;

struct PendingSelection {
  WINDOW* menu;
  uint64_t serial;
  int32_t index;
  std::string content;  // the content attribute the change wrote
};

// The items page's own state: the selections waiting for their change to
// come back, and whether the editor itself is putting a text into the name
// field.
struct MenuItemsPage {
  std::vector<PendingSelection> pending;
  bool fillingName = false;
};

MenuItemsPage& ItemsPage() {
  static MenuItemsPage page;
  return page;
}

std::vector<PendingSelection>& Pending() { return ItemsPage().pending; }

ORVEXMENU* MenuOf(WINDOW* window) {
  if (!Window_IsValid(window) || !window->windowClass) return nullptr;
  if (window->windowClass->text.compareText("OrvexMenu") != 0) return nullptr;
  return static_cast<ORVEXMENU*>(window);
}

// The menu's current items, copied.
struct Items {
  int32_t count = 0;
  cstring<32> text[ORVEXMENU_ITEMS];
  const char* at[ORVEXMENU_ITEMS] = {};

  explicit Items(const ORVEXMENU* menu) {
    count = std::clamp(menu->itemCount, 0, ORVEXMENU_ITEMS);
    for (int32_t i = 0; i < count; ++i) text[i].setString(menu->items[i]);
    refresh();
  }
  void refresh() {
    for (int32_t i = 0; i < count; ++i) at[i] = text[i].c_str();
  }
  void remove(int32_t index) {
    for (int32_t i = index; i + 1 < count; ++i) text[i].setString(text[i + 1]);
    --count;
    refresh();
  }
};

WINDOW* ListOf(WINDOW* panel) { return panel ? Window_FindById(panel, kList) : nullptr; }

// The selected row's index in the panel's list when it names one of the
// menu's items, else -1.
int32_t SelectedIndex(WINDOW* panel, const Items& items) {
  WINDOW* list = ListOf(panel);
  if (!list) return -1;
  const int32_t index = MenuItems_IndexOf(list, List_GetSelectedRow(list));
  return index >= 0 && index < items.count ? index : -1;
}

void Remember(WINDOW* menu, int32_t index, const string& content) {
  std::vector<PendingSelection>& pending = Pending();
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [&](const PendingSelection& p) {
                                 return p.menu == menu || !Window_IsAlive(p.menu, p.serial);
                               }),
                pending.end());
  pending.push_back({menu, Window_GetSerial(menu), index, std::string(content.c_str(), size_t(content.length))});
}

// content="..." with the joined list's quotes and backslashes escaped;
// false (with the last-error text) when memory cut the text short.
bool ContentAttribute(const string& joined, string* out) {
  out->set("content=\"");
  out->appendEscapedString(&joined, "\"\\");
  out->append("\"");
  int32_t escapes = 0;
  for (int32_t i = 0; i < joined.length; ++i) escapes += joined.data[i] == '"' || joined.data[i] == '\\';
  if (out->length == 10 + joined.length + escapes) return true;
  Error_Set("Out of memory: the menu's items could not be written");
  return false;
}

// DO: the menu's element with the content attribute given; UNDO: with its
// current items. The selected index a change asks for waits for the list
// it wrote.
int32_t WriteAttribute(PropertyBinding* binding, const string& attribute, int32_t selectIndex, string* doText,
                       string* undoText) {
  WINDOW* target = Inspector_bindingTarget(binding);
  ORVEXMENU* menu = MenuOf(target);
  if (!menu || !doText || !undoText) return 0;
  // Whatever cannot be written refuses the change (on every selected
  // menu) and says why: the content stays as it was.
  Error_Clear();
  dstring current(1024);
  // A list a script set that cannot be written back keeps the stored text.
  if (!MenuItems_CurrentContent(menu, &current) && current.setString(&menu->content) != menu->content.length) {
    Error_Set("Out of memory: the menu's items could not be written");
    Inspector_refuseChange();
    return 0;
  }
  dstring undoAttribute(2200);
  if (!ContentAttribute(current, &undoAttribute)) {
    Inspector_refuseChange();
    return 0;
  }
  // DO and UNDO go together or not at all: a change without its way back
  // would be one Undo cannot take back.
  const int32_t doLength = doText->length;
  if (!Editor_writeElement(target, doText, target->rect, 0, attribute.c_str())) {
    Inspector_refuseChange();
    return 0;
  }
  if (!Editor_writeElement(target, undoText, target->rect, 0, undoAttribute.c_str())) {
    doText->setLength(doLength);
    Inspector_refuseChange();
    return 0;
  }
  if (selectIndex >= 0) Remember(target, selectIndex, attribute);
  return 1;
}

// The change to the list of items given.
int32_t WriteContent(PropertyBinding* binding, const Items& next, int32_t selectIndex, string* doText,
                     string* undoText) {
  dstring joined(1024);
  if (!joined.data) {
    // Without its buffer the list cannot be written (a list the join
    // refuses, one too long, writes nothing as before).
    Error_Set("Out of memory: the menu's items could not be written");
    Inspector_refuseChange();
    return 0;
  }
  if (!MenuItems_Join(next.at, next.count, &joined)) return 0;
  dstring attribute(2200);
  if (!ContentAttribute(joined, &attribute)) {
    Inspector_refuseChange();
    return 0;
  }
  return WriteAttribute(binding, attribute, selectIndex, doText, undoText);
}

// Move Up and Move Down: the selected row's item and its neighbour's
// change places, and the selection follows the moved item.
int32_t Move(PropertyBinding* binding, WINDOW* panel, uint32_t message, int32_t step, string* doText,
             string* undoText) {
  if (message != MSG_BUTTON_PUSHED) return 1;
  WINDOW* menu = Inspector_bindingTarget(binding);
  ORVEXMENU* m = MenuOf(menu);
  if (!m) return 1;
  const Items items(m);
  const int32_t from = SelectedIndex(panel, items);
  const int32_t to = from + step;
  if (from < 0 || to < 0 || to >= items.count) return 1;
  WINDOW* list = ListOf(panel);
  dstring attribute(2200);
  // A move that cannot be written is refused with its reason: the items
  // stay where they are.
  if (!MenuItems_JoinContent(panel, menu, List_GetRowAt(list, from), List_GetRowAt(list, to), &attribute)) {
    Inspector_refuseChange();
    return 1;
  }
  WriteAttribute(binding, attribute, to, doText, undoText);
  return 1;
}

WINDOW* FindInPage(WINDOW* control, uint32_t id) {
  for (WINDOW* w = Window_GetParent(control); w; w = Window_GetParent(w)) {
    if (WINDOW* found = Window_FindById(w, id)) return found;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists.

int32_t MenuItems_AppendItem(string* out, const char* item) {
  if (!out || !item) return 0;
  const size_t length = std::strlen(item);
  if (length == 0 || length > size_t(MENU_ITEM_MAX)) return 0;
  const bool needsQuotes = std::strchr(item, ',') != nullptr || item[0] == '"' || item[0] == '\'' ||
                           item[0] == ' ' || item[0] == '\t';
  const int32_t start = out->length;
  if (!needsQuotes) {
    out->append(item);
  } else {
    // The reader takes a quoted item up to the next quote of the same kind.
    char quote = 0;
    if (!std::strchr(item, '"')) quote = '"';
    else if (!std::strchr(item, '\'')) quote = '\'';
    if (!quote) return 0;
    const char q[2] = {quote, 0};
    out->append(q);
    out->append(item);
    out->append(q);
  }
  // An item memory cut short would be another item.
  if (out->length != start + int32_t(length) + (needsQuotes ? 2 : 0)) {
    out->setLength(start);
    return Error_Set("Out of memory: the menu's items could not be written");
  }
  return 1;
}

int32_t MenuItems_Join(const char* const* items, int32_t count, string* out) {
  if (!out) return 0;
  out->clear();
  if (count < 0 || count > ORVEXMENU_ITEMS || (count > 0 && !items)) {
    return Error_Set("A menu holds at most %d items", ORVEXMENU_ITEMS);
  }
  std::string joined;
  for (int32_t i = 0; i < count; ++i) {
    dstring one(64);
    Error_Clear();
    if (!MenuItems_AppendItem(&one, items[i])) {
      if (string* e = Error_Get(); e && e->length > 0) return 0;  // memory
      return Error_Set("The menu item \"%.40s\" cannot be written: it is empty, longer than %d characters, or no "
                       "quoting can carry it", items[i] ? items[i] : "", MENU_ITEM_MAX);
    }
    if (i) joined += ',';
    joined.append(one.c_str(), size_t(one.length));
    if (joined.size() > size_t(MENU_CONTENT_MAX)) {
      return Error_Set("The menu's items are longer than %d characters", MENU_CONTENT_MAX);
    }
  }
  if (out->set(joined.c_str()) != int32_t(joined.size())) {
    return Error_Set("Out of memory: the menu's items could not be written");
  }
  return 1;
}

int32_t MenuItems_CurrentContent(ORVEXMENU* menu, string* out) {
  if (!menu || !out) return 0;
  Items items(menu);
  return MenuItems_Join(items.at, items.count, out);
}

int32_t MenuItems_IndexOf(WINDOW* list, LISTROW* row) {
  if (!list || !row) return -1;
  int32_t index = 0;
  for (LISTROW* r = List_GetFirstRow(list); r; r = ListRow_GetNext(r), ++index) {
    if (r == row) return index;
  }
  return -1;
}

int32_t MenuItems_JoinContent(WINDOW* panel, WINDOW* menu, LISTROW* rowA, LISTROW* rowB, string* out) {
  ORVEXMENU* m = MenuOf(menu);
  if (!m || !out) return Error_Set("MenuItems_JoinContent: no menu or no output");
  Items items(m);
  WINDOW* list = ListOf(panel);
  const int32_t a = MenuItems_IndexOf(list, rowA);
  const int32_t b = MenuItems_IndexOf(list, rowB);
  if (a < 0 || b < 0 || a >= items.count || b >= items.count) {
    return Error_Set("MenuItems_JoinContent: a row is not one of the menu's items");
  }
  cstring<32> first;
  first.setString(items.text[a]);
  items.text[a].setString(items.text[b]);
  items.text[b].setString(first);
  items.refresh();
  dstring joined(1024);
  if (!MenuItems_Join(items.at, items.count, &joined)) return 0;
  return ContentAttribute(joined, out) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Callbacks.

int32_t MenuItems_OnAdd(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW*, intptr_t,
                        string* doText, string* undoText) {
  if (message != MSG_BUTTON_PUSHED) return 1;
  ORVEXMENU* menu = MenuOf(Inspector_bindingTarget(binding));
  if (!menu) return 1;
  Items next(menu);
  if (next.count >= ORVEXMENU_ITEMS) return 1;
  const int32_t index = next.count;
  next.text[index].printf("Option %d", index + 1);
  next.count++;
  next.refresh();
  WriteContent(binding, next, index, doText, undoText);
  return 1;
}

int32_t MenuItems_OnDelete(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t, WINDOW*, intptr_t,
                           string* doText, string* undoText) {
  if (message != MSG_BUTTON_PUSHED) return 1;
  ORVEXMENU* menu = MenuOf(Inspector_bindingTarget(binding));
  if (!menu) return 1;
  Items next(menu);
  const int32_t index = SelectedIndex(panel, next);
  if (index < 0) return 1;
  next.remove(index);
  WriteContent(binding, next, -1, doText, undoText);
  return 1;
}

int32_t MenuItems_OnMoveUp(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t, WINDOW*, intptr_t,
                           string* doText, string* undoText) {
  return Move(binding, panel, message, -1, doText, undoText);
}

int32_t MenuItems_OnMoveDown(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t, WINDOW*,
                             intptr_t, string* doText, string* undoText) {
  return Move(binding, panel, message, 1, doText, undoText);
}

int32_t MenuItems_OnRename(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t, WINDOW* sender,
                           intptr_t value, string* doText, string* undoText) {
  if (message != MSG_TEXT_CHANGED || ItemsPage().fillingName) return 1;
  ORVEXMENU* menu = MenuOf(Inspector_bindingTarget(binding));
  const char* typed = reinterpret_cast<const char*>(value);
  if (!menu || !typed) return 1;
  Items next(menu);
  const int32_t index = SelectedIndex(panel, next);
  if (index < 0) return 1;
  // The field typed into shows a name that cannot be stored in 0x800000.
  const bool typedHere = sender && std::strcmp(TextField_GetText(sender), typed) == 0;
  dstring check(64);
  bool valid = MenuItems_AppendItem(&check, typed) != 0;
  if (valid) {
    next.text[index].set(typed);
    next.refresh();
    dstring joined(1024);
    valid = MenuItems_Join(next.at, next.count, &joined) != 0;
  }
  if (typedHere) TextField_SetTextColor(sender, valid || typed[0] == 0 ? 0 : kRefusedColour);
  if (!valid) return 1;
  WriteContent(binding, next, index, doText, undoText);
  return 1;
}

int32_t MenuItems_OnSelect(PropertyBinding*, WINDOW* panel, uint32_t message, uint32_t, WINDOW* sender, intptr_t,
                           string*, string*) {
  WINDOW* list = sender ? sender : ListOf(panel);
  WINDOW* name = Window_FindById(panel, kName);
  if (message == MSG_ITEM_SELECTED) {
    LISTROW* row = List_GetSelectedRow(list);
    if (WINDOW* dele = Window_FindById(panel, PropertyId("dele"))) {
      Window_Enable(dele, row ? 1 : 0);
      PagesEnabling_Apply(dele);
    }
    for (uint32_t id : {PropertyId("mvup"), PropertyId("mvdn")}) PagesEnabling_Apply(Window_FindById(panel, id));
    if (row && name) {
      dstring text(64);
      ListCell_GetText(ListRow_GetCell(row, 1), &text);
      ItemsPage().fillingName = true;
      TextField_SetText(name, text.c_str());
      TextField_SetTextColor(name, 0);
      ItemsPage().fillingName = false;
    }
  } else if (message == MSG_ITEM_OPENED && name) {
    // A text field selects its whole text when it gets the focus.
    Window_SetFocus(name, 0);
  }
  return 0;
}

void MenuItems_ApplyPendingSelection(WINDOW* window) {
  ORVEXMENU* menu = MenuOf(window);
  if (!menu) return;
  std::vector<PendingSelection>& pending = Pending();
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].menu != window) continue;
    const PendingSelection p = pending[i];
    pending.erase(pending.begin() + ptrdiff_t(i));
    if (!Window_IsAlive(window, p.serial)) return;
    dstring current(1024);
    if (!MenuItems_CurrentContent(menu, &current)) return;
    dstring attribute(2200);
    ContentAttribute(current, &attribute);
    if (p.content != attribute.c_str()) return;
    if (menu->itemCount > 0) menu->displayed = std::clamp(p.index, 0, menu->itemCount - 1);
    return;
  }
}

// Enabling rules of the buttons, from the page's list and the menu.
namespace {

int32_t SelectedRowOf(WINDOW* control, int32_t* rows) {
  WINDOW* list = FindInPage(control, kList);
  *rows = list ? List_GetRowCount(list) : 0;
  return list ? MenuItems_IndexOf(list, List_GetSelectedRow(list)) : -1;
}

}  // namespace

int32_t MenuItems_CanDelete(WINDOW* control) {
  int32_t rows = 0;
  return SelectedRowOf(control, &rows) >= 0;
}

int32_t MenuItems_CanMoveUp(WINDOW* control) {
  int32_t rows = 0;
  return SelectedRowOf(control, &rows) > 0;
}

int32_t MenuItems_CanMoveDown(WINDOW* control) {
  int32_t rows = 0;
  const int32_t index = SelectedRowOf(control, &rows);
  return index >= 0 && index + 1 < rows;
}

int32_t MenuItems_CanAdd(WINDOW* control) {
  PropertyBinding* binding = Inspector_getBinding(control);
  ORVEXMENU* menu = binding ? MenuOf(Inspector_bindingTarget(binding)) : nullptr;
  return menu && menu->itemCount < ORVEXMENU_ITEMS;
}
