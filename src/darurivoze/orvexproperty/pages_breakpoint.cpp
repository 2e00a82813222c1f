// The Breakpoint's pages: grid, free form, physics and the expressions of
// the envelope; label, live editing, points, coordinates, colours and
// brightness.
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/breakpoint.h"

namespace {

int32_t* LiveColours(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass || object->windowClass->text.compareText("Breakpoint") != 0) {
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(static_cast<BREAKPOINT*>(object)->drawColor);
}

constexpr PropertyChoice kPhysics[] = {{"None", 0}, {"Interpolate", 1}, {"Mass-Spring", 2}, {"Super-Spring", 3}};

constexpr PropertyRow kBehaviorRows[] = {
    PropertyPanel_BuildGridRow(),
    Row_Checkbox(PropertyId("free"), "Free Form", Bind_Flag("free", 1),
                 Tip_Text("Allows points to cross over each other along the x axis")),
    Row_Labelled("Physics", Cell_Combo(PropertyId("qphy"), Bind_Integer("physic", 0, 3), kPhysics, Tip_Choice())),
    Row_Expression("edit =", PropertyId("edit"), "edit", Tip_Text("Enable live editing (0 = disabled, 1 = enabled)")),
    Row_Expression("attraction =", PropertyId("qatr"), "attraction", Tip_Help(29), 0x807070),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), 0x807070),
    Row_Expression("speed =", PropertyId("qspe"), "speed", Tip_Help(37), 0x807070),
    Row_Expression("rest =", PropertyId("rest"), "rest"),
    Row_Expression("holdX =", PropertyId("holX"), "holdX"),
    Row_Expression("holdY =", PropertyId("holY"), "holdY"),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Checkbox(PropertyId("edit"), "Live editing", Bind_Flag("editable", 1)),
    Row_Labelled("Points", Cell_Field(PropertyId("qnbr"), Bind_Integer("nbr", 1, 64), Tip_None(), 3)),
    Row_Checkbox(PropertyId("coor"), "Coordinates", Bind_Flag("coordinates", 1)),
    Row_Colour("Background", PropertyId("rgb0"), "color", 0, 2, Tip_Help(17)),
    Row_Colour("First point", PropertyId("rgb1"), "color", 1, 2, Tip_Help(17)),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};

}  // namespace

const PropertyPage Breakpoint_BehaviorTable = Page_Of(kBehaviorRows, LiveColours);
// The label column keeps the width laid out for the "Coordinates" check box;
// the labels in it need less.
const PropertyPage Breakpoint_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColours).withLabelWidthAtLeast(74);

int32_t Breakpoint_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Breakpoint_BehaviorTable, host, item, create);
}

int32_t Breakpoint_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Breakpoint_PropertiesTable, host, item, create);
}
