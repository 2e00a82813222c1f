// The Knob's pages: grid, cursor mode, polar or linear control, physics and
// its parameters; type, label, shown value with unit and precision, and
// the background and foreground colours.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/knob.h"

namespace {

int32_t* LiveColours(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "Knob")) return nullptr;
  return reinterpret_cast<int32_t*>(static_cast<KNOB*>(object)->drawColor);
}

constexpr PropertyChoice kCursor[] = {{"Limited", 0}, {"Barycentric", 1}, {"Get Newer", 2}};
constexpr PropertyChoice kControl[] = {{"Polar", 1}, {"Linear", 0}};
constexpr PropertyChoice kPhysics[] = {{"None", 0}, {"Interpolate", 1}, {"Mass-Spring", 2}};
constexpr PropertyChoice kType[] = {{"Standard", 0}, {"Bipolar", 1}, {"Endless", 2}};
constexpr uint32_t kPhysicsBackground = 0x807070;

constexpr PropertyRow kBehaviorRows[] = {
    Row_Cells(Cell_Checkbox(PropertyId("qgro"), "grid =", Bind_Flag("grid", 1), Tip_Help(1)),
              Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 1), Tip_Help(2), 3)),
    Row_Cells(Cell_Label("Cursor Mode").withId(PropertyId("qcus")),
              Cell_Combo(PropertyId("qcur"), Bind_Integer("cursor", 0, 2), kCursor, Tip_Choice())),
    // Polar or linear is bit 1 of `mode`; the bit is written alone (a
    // reader takes bit 2 as the old form of the Endless type).
    Row_Cells(Cell_Label("Control").withId(PropertyId("rmod")),
              Cell_Combo(PropertyId("mode"), Bind_Custom("mode", PropertyCallback_SetFlagChoice, 1), kControl,
                         Tip_Choice())),
    Row_Cells(Cell_Label("Physics").withId(PropertyId("qphz")),
              Cell_Combo(PropertyId("qphy"), Bind_Integer("physic", 0, 2), kPhysics, Tip_Choice())),
    Row_Expression("attraction =", PropertyId("qatr"), "attraction", Tip_Help(29), kPhysicsBackground),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), kPhysicsBackground),
    Row_Expression("speed =", PropertyId("qspe"), "speed", Tip_Help(37), kPhysicsBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Labelled("Type", Cell_Combo(PropertyId("type"), Bind_Integer("type", 0, 2), kType)),
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    // The flag `value` shows the value; the variable `value` is what shows.
    Row_CheckLabelled(Cell_Checkbox(PropertyId("qsva"), "value =", Bind_Flag("value", 1), Tip_Help(12)),
                      Cell_Expression(PropertyId("qval"), "value").withBackground(0x648064)),
    Row_Labelled("Unit", Cell_Field(PropertyId("quni"), Bind_Text("unit"), Tip_Help(13), PROPERTY_LENGTH_CAPACITY)),
    Row_Labelled("Precision", Cell_Field(PropertyId("qprc"), Bind_Integer("precision", 0, 9), Tip_Help(14), 3)),
    Row_Colour("Background", PropertyId("rgb0"), "color", 0, 2, Tip_Help(65)),
    Row_Colour("Foreground", PropertyId("rgb1"), "color", 1, 2, Tip_Help(66)),
};

// The control combo shows bit 1 of `mode` alone.
void RefreshControl(WINDOW* host, EditorItem*, WINDOW* object) {
  WINDOW* combo = Window_FindById(host, PropertyId("mode"));
  PropertyWidget_SelectData(combo, PropertyPanel_GetInt(object, "mode") & 1);
  PropertyPanel_UpdateChoiceTooltip(combo);
}

constexpr PropertyPage BehaviorPage() {
  PropertyPage p = Page_Of(kBehaviorRows, LiveColours);
  p.refresh = RefreshControl;
  return p;
}

}  // namespace

const PropertyPage Knob_BehaviorTable = BehaviorPage();
// The label column keeps the width laid out for the "value =" check box;
// the labels in it need less.
const PropertyPage Knob_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColours).withLabelWidthAtLeast(77);

int32_t Knob_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Knob_BehaviorTable, host, item, create);
}

int32_t Knob_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Knob_PropertiesTable, host, item, create);
}
