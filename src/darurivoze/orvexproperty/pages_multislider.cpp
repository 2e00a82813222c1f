// The MultiSlider's pages: grid, capture, string physics and its three
// parameters; orientation, bipolar and gradient display, label, slider
// count, multicolour or one colour, and brightness.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/multislider.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "MultiSlider")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<MULTISLIDER*>(object)->drawColor);
}

// Per-slider colours replace the one colour.
int32_t OneColour(WINDOW* object) { return PropertyPanel_GetInt(object, "multicolor") == 0; }

constexpr uint32_t kPhysicsBackground = 0x807070;

constexpr PropertyRow kBehaviorRows[] = {
    Row_Cells(Cell_Checkbox(PropertyId("qgro"), "grid =", Bind_Flag("grid", 1), Tip_Help(1)),
              Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 1), Tip_Help(2), 3)),
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Checkbox(PropertyId("qph2"), "Physic", Bind_Flag("physic", 1), Tip_Help(67)),
    Row_Expression("tension =", PropertyId("qten"), "tension", Tip_Help(32), kPhysicsBackground),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), kPhysicsBackground),
    Row_Expression("height =", PropertyId("qhei"), "height", Tip_Help(33), kPhysicsBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("hori"), "Horizontal", Bind_Flag("horizontal", 1), Tip_Help(68)),
    Row_Checkbox(PropertyId("bipo"), "Bipolar", Bind_Flag("bipolar", 1)),
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Labelled("Slider", Cell_Field(PropertyId("qnbr"), Bind_Integer("nbr", 1, 64), Tip_Help(51), 3)),
    Row_Checkbox(PropertyId("grad"), "Gradient", Bind_Flag("gradient", 1)),
    Row_Checkbox(PropertyId("mulc"), "Multicolor", Bind_Flag("multicolor", 1)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)).named("ColorRow").visibleWhen(OneColour),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};

}  // namespace

// The label column keeps the width laid out for the "grid =" check box;
// the labels in it need less.
const PropertyPage MultiSlider_BehaviorTable =
    Page_Of(kBehaviorRows, LiveColour).withLabelWidthAtLeast(76);
// The label column keeps the width laid out for the "Horizontal" check box;
// the labels in it need less.
const PropertyPage MultiSlider_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(63);

int32_t MultiSlider_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&MultiSlider_BehaviorTable, host, item, create);
}

int32_t MultiSlider_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&MultiSlider_PropertiesTable, host, item, create);
}
