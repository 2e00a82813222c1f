// The Monitor widget's pages: no Behavior page; the Properties page edits
// the label flag, the shown expression, unit, precision, font size,
// alignment, transparency and colour. The alignment combo and the
// "Transparent" checkbox both write the window's state, each replacing its
// own bits and keeping the others as the window has them.
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/monitor.h"

namespace {

int32_t* LiveColours(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass) return nullptr;
  if (object->windowClass->text.compareText("Monitor") != 0) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<MONITOR*>(object)->drawColor);
}


const PropertyRow kRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Expression("value =", PropertyId("qval"), "value", Tip_None(), 0x648064),
    Row_Labelled("Unit", Cell_Field(PropertyId("quni"), Bind_Text("unit"), Tip_Help(13), PROPERTY_LENGTH_CAPACITY)),
    Row_Labelled("Precision", Cell_Field(PropertyId("qprc"), Bind_Integer("precision", 0, 9), Tip_Help(14), 3)),
    Row_FontSize(),
    Row_Alignment(),
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

}  // namespace

const PropertyPage Monitor_BehaviorTable = Page_Empty();
const PropertyPage Monitor_PropertiesTable = Page_Of(kRows, LiveColours);

int32_t Monitor_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Monitor_BehaviorTable, host, item, create);
}

int32_t Monitor_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Monitor_PropertiesTable, host, item, create);
}
