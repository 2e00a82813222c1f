// The RingArea's pages: capture and the attraction physics; label, style
// with its bitmap, and colour.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/ringarea.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "RingArea")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<RINGAREA*>(object)->drawColor);
}

int32_t UsesBitmap(WINDOW* object) { return PropertyPanel_GetInt(object, "style") > 0; }

// A ring area has no coloured bitmap style.
constexpr PropertyChoice kStyle[] = {{"Standard", 0}, {"Bitmap", 1}};
constexpr uint32_t kPhysicsBackground = 0x807070;

constexpr PropertyRow kBehaviorRows[] = {
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Expression("attraction =", PropertyId("qatr"), "attraction", Tip_Help(29), kPhysicsBackground),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), kPhysicsBackground),
    Row_Expression("speed =", PropertyId("qspe"), "speed", Tip_Help(37), kPhysicsBackground),
    Row_Expression("attraction_x =", PropertyId("qatx"), "attraction_x", Tip_Help(30), kPhysicsBackground),
    Row_Expression("attraction_y =", PropertyId("qaty"), "attraction_y", Tip_Help(31), kPhysicsBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Integer("style", 0, 1), kStyle)),
    Row_Resource("Bitmap", PropertyId("bitm"), "bitmap").named("BitmapRow").visibleWhen(UsesBitmap),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

}  // namespace

const PropertyPage RingArea_BehaviorTable = Page_Of(kBehaviorRows, LiveColour);
// The label column keeps the width laid out for the "Label" check box;
// the labels in it need less.
const PropertyPage RingArea_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(62);

int32_t RingArea_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&RingArea_BehaviorTable, host, item, create);
}

int32_t RingArea_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&RingArea_PropertiesTable, host, item, create);
}
