// The OrvexMenu widget's pages: no Behavior page; the Properties page has
// the table's rows (scale, transparency, font size, alignment, colour)
// followed by the items editor: the list of the menu's items, the name
// field of the selected item and the delete, add, up and down buttons,
// whose callbacks are in pages_menu_items.cpp.
#include <algorithm>

#include "controls/list.h"
#include "controls/textfield.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/orvexmenu.h"

namespace {

constexpr uint32_t kList = PropertyId("list");
constexpr uint32_t kName = PropertyId("name");
constexpr uint32_t kDelete = PropertyId("dele");
constexpr uint32_t kAdd = PropertyId("add ");
constexpr uint32_t kUp = PropertyId("mvup");
constexpr uint32_t kDown = PropertyId("mvdn");

ORVEXMENU* MenuOf(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass) return nullptr;
  if (object->windowClass->text.compareText("OrvexMenu") != 0) return nullptr;
  return static_cast<ORVEXMENU*>(object);
}

int32_t* LiveColours(WINDOW* object) {
  ORVEXMENU* m = MenuOf(object);
  return m ? reinterpret_cast<int32_t*>(&m->drawColor) : nullptr;
}

const PagesEnableRule kDeleteRule = {MenuItems_CanDelete};
const PagesEnableRule kAddRule = {MenuItems_CanAdd};
const PagesEnableRule kUpRule = {MenuItems_CanMoveUp};
const PagesEnableRule kDownRule = {MenuItems_CanMoveDown};

struct ButtonRule {
  uint32_t id;
  const PagesEnableRule* rule;
};
const ButtonRule kButtonRules[] = {{kDelete, &kDeleteRule}, {kAdd, &kAddRule}, {kUp, &kUpRule}, {kDown, &kDownRule}};

void BuildItemsEditor(WINDOW* host, EditorItem*, WINDOW*) {
  if (WINDOW* list = Window_FindById(host, kList)) {
    List_SetSortFunction(list, nullptr);
    List_AddColumnText(list, "Index", nullptr, 0, 0, nullptr);
    ListColumn_SetWidth(List_AddColumnText(list, "Item", nullptr, 0, 0, nullptr), 85);
  }
  TextField_SetMaxLength(Window_FindById(host, kName), MENU_ITEM_MAX);
  for (const ButtonRule& b : kButtonRules) PagesEnabling_Install(Window_FindById(host, b.id), b.rule);
}

void RefreshItemsEditor(WINDOW* host, EditorItem*, WINDOW* object) {
  ORVEXMENU* menu = MenuOf(object);
  WINDOW* list = Window_FindById(host, kList);
  if (!menu || !list) return;
  MenuItems_ApplyPendingSelection(menu);
  List_RemoveAllRows(list);
  List_SetSortFunction(list, nullptr);
  LISTROW* selected = nullptr;
  const int32_t count = std::clamp(menu->itemCount, 0, ORVEXMENU_ITEMS);
  for (int32_t i = 0; i < count; ++i) {
    cstring<16> index;
    index.printf("%d", i);
    LISTROW* row = List_AddRowText(list, index.c_str(), nullptr, 0, 0, nullptr);
    if (!row) continue;
    ListRow_AddCellText(row, menu->items[i].c_str(), nullptr, 0, 0, nullptr);
    if (i == menu->displayed) selected = row;
  }
  if (selected) {
    ListRow_Select(selected);
    if (WINDOW* name = Window_FindById(host, kName)) {
      TextField_SetText(name, menu->items[menu->displayed].c_str());
      TextField_SetTextColor(name, 0);
    }
  }
  for (const ButtonRule& b : kButtonRules) PagesEnabling_Apply(Window_FindById(host, b.id));
}


constexpr PropertyCell ImageButton(uint32_t id, const char* image, BindingCallback callback) {
  return Cell_Button(id, "", Bind_Custom("", callback)).withImages(image, nullptr);
}

const PropertyRow kRows[] = {
    Row_Checkbox(PropertyId("scal"), "Scale Output", Bind_Flag("scale", 1)),
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_FontSize(),
    Row_Alignment(),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
    Row_Separator(0x282828),
    Row_Direct(Cell_Label("Items", PROPERTY_FLEX)),
    Row_Direct(Cell_List(kList, Bind_Custom("", MenuItems_OnSelect))).withHeight(200),
    Row_Direct(Cell_Field(kName, Bind_Custom("", MenuItems_OnRename))),
    Row_Cells(ImageButton(kDelete, "orvexplugin/icon_button_minimize", MenuItems_OnDelete),
              ImageButton(kAdd, "orvexplugin/icon_button_maximize", MenuItems_OnAdd),
              ImageButton(kUp, "orvexplugin/icon_button_up", MenuItems_OnMoveUp),
              ImageButton(kDown, "orvexplugin/icon_button_down", MenuItems_OnMoveDown)),
};

constexpr PropertyPage PropertiesPage() {
  // The label column keeps the width laid out for the "Scale Output" check box;
  // the labels in it need less.
  PropertyPage page = Page_Of(kRows, LiveColours).withLabelWidthAtLeast(108);
  page.build = BuildItemsEditor;
  page.refresh = RefreshItemsEditor;
  return page;
}

}  // namespace

const PropertyPage OrvexMenu_BehaviorTable = Page_Empty();
const PropertyPage OrvexMenu_PropertiesTable = PropertiesPage();

int32_t OrvexMenu_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&OrvexMenu_BehaviorTable, host, item, create);
}

int32_t OrvexMenu_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&OrvexMenu_PropertiesTable, host, item, create);
}
