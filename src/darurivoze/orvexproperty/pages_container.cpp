// The Canvas's pages (capture, touch and redraw modes; an empty
// Properties page) and the Container's (lock, tab bar, transparency and
// colour; no Behavior page).
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/container.h"

namespace {

int32_t* ContainerColour(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass || object->windowClass->text.compareText("Container") != 0) {
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(&static_cast<CONTAINER*>(object)->drawColor);
}

int32_t HasTabBar(WINDOW* object) { return Window_HasTabBar(object); }

constexpr PropertyChoice kTouch[] = {{"No touch", 0}, {"Mono-touch", 1}, {"Multi-touch", 2}};
constexpr PropertyChoice kRedraw[] = {{"Always", 0}, {"On demand", 1}};

constexpr PropertyRow kCanvasRows[] = {
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1)),
    Row_Labelled("Touch", Cell_Combo(PropertyId("touc"), Bind_Integer("touchSupport", 0, 2), kTouch)),
    Row_Labelled("Redraw", Cell_Combo(PropertyId("redr"), Bind_Integer("redrawMode", 0, 1), kRedraw)),
};

constexpr PropertyRow kContainerRows[] = {
    Row_Direct(Cell_Checkbox(PropertyId("lock"), "Lock", Bind_Flag("send", 0x80), Tip_Help(70), PROPERTY_FLEX)
                   .withImages("orvexplugin/locked", "orvexplugin/unlock")),
    Row_Direct(Cell_Checkbox(PropertyId("tabb"), "Show TabBar", Bind_Flag("tabbar", 1), Tip_None(), PROPERTY_FLEX)
                   .visibleWhen(HasTabBar)),
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

}  // namespace

// The label column keeps the width laid out for the "Capture" check box;
// the labels in it need less.
const PropertyPage Canvas_BehaviorTable =
    Page_Of(kCanvasRows).withLabelWidthAtLeast(78);
const PropertyPage Canvas_PropertiesTable = Page_Placed();
const PropertyPage Container_BehaviorTable = Page_Empty();
// The label column keeps the width laid out for the "Show TabBar" check box;
// the labels in it need less.
const PropertyPage Container_PropertiesTable =
    Page_Of(kContainerRows, ContainerColour).withLabelWidthAtLeast(107);

int32_t Canvas_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Canvas_BehaviorTable, host, item, create);
}

int32_t Canvas_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Canvas_PropertiesTable, host, item, create);
}

int32_t Container_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Container_BehaviorTable, host, item, create);
}

int32_t Container_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Container_PropertiesTable, host, item, create);
}
