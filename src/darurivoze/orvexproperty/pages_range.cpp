// The Range's pages: grid, capture, string physics and its parameters;
// orientation, label, colour and brightness.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/range.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "Range")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<RANGE*>(object)->drawColor);
}

constexpr uint32_t kPhysicsBackground = 0x807070;

constexpr PropertyRow kBehaviorRows[] = {
    // The steps field keeps a fixed width of 48.
    Row_Cells(Cell_Checkbox(PropertyId("qgro"), "grid =", Bind_Flag("grid", 1), Tip_Help(1)),
              Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 1), Tip_Help(2), 3).withWidth(48)),
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Checkbox(PropertyId("qph2"), "Physic", Bind_Flag("physic", 1), Tip_Help(67)),
    Row_Expression("tension =", PropertyId("qten"), "tension", Tip_Help(32), kPhysicsBackground),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), kPhysicsBackground),
    Row_Expression("min_height =", PropertyId("qhei"), "min_height", Tip_Help(34), kPhysicsBackground),
    Row_Expression("max_height =", PropertyId("qhej"), "max_height", Tip_Help(35), kPhysicsBackground),
    Row_Expression("drag =", PropertyId("drag"), "drag", Tip_Help(45), kPhysicsBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("hori"), "Horizontal", Bind_Flag("horizontal", 1), Tip_Help(69)),
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};

}  // namespace

const PropertyPage Range_BehaviorTable = Page_Of(kBehaviorRows, LiveColour);
// The label column keeps the width laid out for the "Horizontal" check box;
// the labels in it need less.
const PropertyPage Range_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(91);

int32_t Range_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Range_BehaviorTable, host, item, create);
}

int32_t Range_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Range_PropertiesTable, host, item, create);
}
