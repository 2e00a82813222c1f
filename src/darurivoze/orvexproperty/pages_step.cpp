// The step sequencers' pages. The StepSlider has its own pair; the
// StepSwitch and the StepNote share one pair whose Properties page shows
// the rows of the MIDI target and of each per-step expression only for the
// sequencer that has them: a StepSwitch declares `value`, a StepNote
// `velocity`, `pitch` and `channel` (one slot of the widget under either
// name), and only a StepNote has the `target` attribute.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/stepsequencer.h"

namespace {

bool IsSequencer(WINDOW* object) {
  return PropertyWidget_IsClass(object, "StepSwitch") || PropertyWidget_IsClass(object, "StepSlider") ||
         PropertyWidget_IsClass(object, "StepNote");
}

// One colour word for a StepSlider, Off and On for the others.
int32_t* LiveColours(WINDOW* object) {
  if (!IsSequencer(object)) return nullptr;
  return reinterpret_cast<int32_t*>(static_cast<STEPSEQUENCER*>(object)->drawColors);
}

int32_t HasTarget(WINDOW* object) { return PropertyWidget_HasAttribute(object, "target") ? 1 : 0; }
int32_t HasPitch(WINDOW* object) { return PropertyPanel_FindVariable(object, "pitch") ? 1 : 0; }
int32_t HasVelocity(WINDOW* object) { return PropertyPanel_FindVariable(object, "velocity") ? 1 : 0; }
int32_t HasValue(WINDOW* object) { return PropertyPanel_FindVariable(object, "value") ? 1 : 0; }
int32_t HasChannel(WINDOW* object) { return PropertyPanel_FindVariable(object, "channel") ? 1 : 0; }

constexpr PropertyChoice kClocks[] = {{"Clock 0", 0}, {"Clock 1", 1}, {"Clock 2", 2}, {"Clock 3", 3},
                                      {"Clock 4", 4}, {"Clock 5", 5}, {"Clock 6", 6}, {"Clock 7", 7}};
constexpr PropertyChoice kTargets[] = {{"MIDI 0", 0}, {"MIDI 1", 1}, {"MIDI 2", 2}, {"MIDI 3", 3},
                                       {"MIDI 4", 4}, {"MIDI 5", 5}, {"MIDI 6", 6}, {"MIDI 7", 7}};
// The runtime's clock divisions, in its order.
constexpr PropertyChoice kDivisions[] = {{"1/1", 1},   {"1/2", 2},   {"1/3", 3},   {"1/4", 4},
                                         {"1/6", 6},   {"1/8", 8},   {"1/12", 12}, {"1/16", 16},
                                         {"1/24", 24}, {"1/32", 32}, {"1/48", 48}, {"1/64", 64}};
constexpr uint32_t kStepBackground = 0x648064;

constexpr PropertyRow StepExpression(const char* label, uint32_t id, const char* variable, const char* tip) {
  return Row_Expression(label, id, variable, Tip_Text(tip), kStepBackground);
}

// ---------------------------------------------------------------------------
// StepSlider.

constexpr PropertyRow kSliderBehaviorRows[] = {
    Row_Cells(Cell_Checkbox(PropertyId("qgro"), "grid =", Bind_Flag("grid", 1), Tip_Help(1)),
              Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 1), Tip_Help(2), 3).withWidth(48)),
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1)),
};

constexpr PropertyRow kSliderPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Labelled("Clock", Cell_Combo(PropertyId("cloc"), Bind_Integer("clock", 0, 7), kClocks)),
    Row_Labelled("Steps", Cell_Field(PropertyId("step"), Bind_Integer("steps", 1, 64), Tip_None(), 3)),
    Row_Labelled("Division", Cell_Combo(PropertyId("div "), Bind_Integer("div", 1, 256), kDivisions)),
    StepExpression("ramp =", PropertyId("ramp"), "ramp", "Ramp value for each step"),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
};

// ---------------------------------------------------------------------------
// StepSwitch and StepNote.

constexpr PropertyRow kSwitchBehaviorRows[] = {
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1)),
    Row_Checkbox(PropertyId("qpnt"), "Paint", Bind_Flag("paint", 1), Tip_Help(56)),
};

constexpr PropertyRow kSwitchPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    // Written only to sequencers that have a target.
    Row_Labelled("Target", Cell_Combo(PropertyId("targ"),
                                      Bind_Custom("target", PropertyCallback_SetDeclaredInteger, PropertyRange(0, 7)),
                                      kTargets))
        .named("StepTargetRow")
        .visibleWhen(HasTarget),
    Row_Labelled("Clock", Cell_Combo(PropertyId("cloc"), Bind_Integer("clock", 0, 7), kClocks)),
    Row_Labelled("Steps", Cell_Field(PropertyId("step"), Bind_Integer("steps", 1, 64), Tip_None(), 3)),
    Row_Labelled("Rows", Cell_Field(PropertyId("qrow"), Bind_Integer("row", 1, 32), Tip_Help(54), 3)),
    Row_Labelled("Division", Cell_Combo(PropertyId("div "), Bind_Integer("div", 1, 256), kDivisions)),
    StepExpression("pitch =", PropertyId("pitc"), "pitch", "Pitch value for each step")
        .named("StepPitchRow")
        .visibleWhen(HasPitch),
    StepExpression("velocity =", PropertyId("velo"), "velocity", "Velocity for each step")
        .named("StepVelocityRow")
        .visibleWhen(HasVelocity),
    StepExpression("value =", PropertyId("valu"), "value", "Value for each step")
        .named("StepValueRow")
        .visibleWhen(HasValue),
    StepExpression("channel =", PropertyId("chan"), "channel", "Channel value for each step")
        .named("StepChannelRow")
        .visibleWhen(HasChannel),
    StepExpression("length =", PropertyId("leng"), "length", "Active length of each step as a ratio of Time Division"),
    StepExpression("legato =", PropertyId("lega"), "legato", "Legato 0/1 value for each step"),
    StepExpression("swing =", PropertyId("swin"), "swing", "Sequence swing from -1 to 1"),
    Row_Checkbox(PropertyId("free"), "Free running parameters", Bind_Flag("free_run", 1),
                 Tip_Text("If on, parameters phase is not reset on pattern's first step")),
    Row_Colour("Color off", PropertyId("rgb0"), "color", 0, 2, Tip_Help(17)),
    Row_Colour("Color on", PropertyId("rgb1"), "color", 1, 2, Tip_Help(16)),
};

// The target combo is bound by its own callback: it selects here.
void RefreshTarget(WINDOW* host, EditorItem*, WINDOW* object) {
  if (!HasTarget(object)) return;
  PropertyWidget_SelectData(Window_FindById(host, PropertyId("targ")), PropertyPanel_GetInt(object, "target"));
}

constexpr PropertyPage SwitchBehaviorPage() {
  PropertyPage p;
  p.rows = kSwitchBehaviorRows;
  p.rowCount = PropertyRowCount(kSwitchBehaviorRows);
  p.live = LiveColours;
  return p;
}

constexpr PropertyPage SwitchPropertiesPage() {
  PropertyPage p = Page_Of(kSwitchPropertiesRows, LiveColours);
  p.refresh = RefreshTarget;
  return p;
}

}  // namespace

// The label column keeps the width laid out for the "Capture" check box;
// the labels in it need less.
const PropertyPage StepSlider_BehaviorTable =
    Page_Of(kSliderBehaviorRows, LiveColours).withLabelWidthAtLeast(78);
// The label column keeps the width laid out for the "Label" check box;
// the labels in it need less.
const PropertyPage StepSlider_PropertiesTable =
    Page_Of(kSliderPropertiesRows, LiveColours).withLabelWidthAtLeast(62);
const PropertyPage StepSwitch_BehaviorTable = SwitchBehaviorPage();
const PropertyPage StepSwitch_PropertiesTable = SwitchPropertiesPage();

int32_t StepSlider_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&StepSlider_BehaviorTable, host, item, create);
}

int32_t StepSlider_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&StepSlider_PropertiesTable, host, item, create);
}

int32_t StepSwitch_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&StepSwitch_BehaviorTable, host, item, create);
}

int32_t StepSwitch_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&StepSwitch_PropertiesTable, host, item, create);
}
