// The surface LCD widget's pages ("SurfaceLCD"): no Behavior page; the
// Properties page chooses the MIDI target, the display mode, the font size
// and the two line colours. The "Top" row binds the first colour alone, so
// its change writes a one-value list; the "Bottom" row writes both.
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/surfacelcd.h"

namespace {

int32_t* LiveColours(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass) return nullptr;
  if (object->windowClass->text.compareText("SurfaceLCD") != 0) return nullptr;
  return reinterpret_cast<int32_t*>(static_cast<MACKIEDISPLAY*>(object)->drawColors);
}

const PropertyChoice kTargets[] = {{"MIDI 0", 0}, {"MIDI 1", 1}, {"MIDI 2", 2}, {"MIDI 3", 3},
                                   {"MIDI 4", 4}, {"MIDI 5", 5}, {"MIDI 6", 6}, {"MIDI 7", 7}};
const PropertyChoice kDisplays[] = {{"Main LCD", 0}, {"Timecode", 1}, {"Assignment", 2}};


const PropertyRow kRows[] = {
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_Labelled("Target", Cell_Combo(PropertyId("lcdt"), Bind_Integer("target", 0, 7), kTargets, Tip_Help(59))),
    Row_Labelled("Display", Cell_Combo(PropertyId("cdis"), Bind_Integer("display", 0, 2), kDisplays, Tip_Choice())),
    Row_FontSize(),
    Row_Colour("Top", PropertyId("rgb0"), "color", 0, 1, Tip_Help(63)),
    Row_Colour("Bottom", PropertyId("rgb1"), "color", 1, 2, Tip_Help(64)),
};

}  // namespace

const PropertyPage MackieDisplay_BehaviorTable = Page_Empty();
// The label column keeps the width laid out for the "Transparent" check box;
// the labels in it need less.
const PropertyPage MackieDisplay_PropertiesTable =
    Page_Of(kRows, LiveColours).withLabelWidthAtLeast(73);

int32_t MackieDisplay_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&MackieDisplay_BehaviorTable, host, item, create);
}

int32_t MackieDisplay_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&MackieDisplay_PropertiesTable, host, item, create);
}
