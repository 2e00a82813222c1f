// The SignalScope's pages: the expressions of the shown signal; label, X-Y
// mode, transparency and colour.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/signalscope.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "SignalScope")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<SIGNALSCOPE*>(object)->drawColor);
}

constexpr PropertyRow kBehaviorRows[] = {
    Row_Expression("x =", PropertyId("qx  "), "x", Tip_None(), 0x808050),
    Row_Expression("y =", PropertyId("qy  "), "y", Tip_None(), 0x808050),
    Row_Expression("timebase =", PropertyId("qtim"), "timebase", Tip_None(), 0x807070),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Checkbox(PropertyId("qmxy"), "Mode XY", Bind_Flag("mode", 1), Tip_Help(71)),
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

}  // namespace

const PropertyPage SignalScope_BehaviorTable = Page_Of(kBehaviorRows, LiveColour);
// The label column keeps the width laid out for the "Transparent" check box;
// the labels in it need less.
const PropertyPage SignalScope_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(101);

int32_t SignalScope_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&SignalScope_BehaviorTable, host, item, create);
}

int32_t SignalScope_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&SignalScope_PropertiesTable, host, item, create);
}
