// The Fader's pages: grid, capture, cursor mode, physics and its
// parameters; label, shown value, unit, precision and colour.
#include <cstring>

#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/fader.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass || object->windowClass->text.compareText("Fader") != 0) {
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(&static_cast<FADER*>(object)->drawColor);
}

constexpr PropertyChoice kCursor[] = {
    {"Limited", 0}, {"Barycentric", 1}, {"Get Newer", 2}, {"Cap only", 3}, {"Relative", 4},
};
constexpr PropertyChoice kPhysics[] = {{"None", 0}, {"Interpolate", 1}, {"Mass-Spring", 2}};

constexpr PropertyRow kBehaviorRows[] = {
    Row_Grid1(),
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Labelled("Cursor Mode", Cell_Combo(PropertyId("qcur"), Bind_Integer("cursor", 0, 4), kCursor, Tip_Choice())),
    Row_Labelled("Physics", Cell_Combo(PropertyId("qphy"), Bind_Integer("physic", 0, 2), kPhysics, Tip_Choice())),
    Row_Expression("Attraction", PropertyId("qatr"), "attraction", Tip_None(), 0x807070),
    Row_Expression("Friction", PropertyId("qfri"), "friction", Tip_None(), 0x807070),
    Row_Expression("Speed", PropertyId("qspe"), "speed", Tip_None(), 0x807070),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_CheckLabelled(Cell_Checkbox(PropertyId("qsva"), "Value", Bind_Flag("value", 1)),
                      Cell_Expression(PropertyId("qval"), "value", Tip_Help(12))),
    Row_Labelled("Unit", Cell_Field(PropertyId("quni"), Bind_Text("unit"), Tip_Help(13), PROPERTY_LENGTH_CAPACITY)),
    Row_Labelled("Precision", Cell_Field(PropertyId("qprc"), Bind_Integer("precision", 0, 9), Tip_Help(14), 3)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

}  // namespace

const PropertyPage Fader_BehaviorTable = Page_Of(kBehaviorRows, LiveColour);
// The label column keeps the width laid out for the "Value" check box;
// the labels in it need less.
const PropertyPage Fader_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(71);

int32_t Fader_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Fader_BehaviorTable, host, item, create);
}

int32_t Fader_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Fader_PropertiesTable, host, item, create);
}
