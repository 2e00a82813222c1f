// The Multiball's pages: grid, ephemeral balls with their envelope,
// capture, cursor mode or polyphony, physics and its parameters; label,
// ball numbers, per-ball labels and colours, ball count, style with its
// bitmap, colour and font size.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/multiball.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "Multiball")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<MULTIBALL*>(object)->drawColor);
}

// Ephemeral balls are given to cursors by the polyphony rule, lasting ones
// by the cursor mode.
int32_t NotEphemeral(WINDOW* object) { return PropertyPanel_GetInt(object, "ephemere") == 0; }
int32_t Ephemeral(WINDOW* object) { return PropertyPanel_GetInt(object, "ephemere") != 0; }
int32_t UsesBitmap(WINDOW* object) { return PropertyPanel_GetInt(object, "style") > 0; }

constexpr PropertyChoice kCursor[] = {
    {"Limited", 0}, {"Barycentric", 1}, {"Get Oldest Ball", 2}, {"Get Closest Ball", 3}};
constexpr PropertyChoice kPolyphony[] = {{"Limited", 0}, {"Older", 1}, {"Closer", 2}};
constexpr PropertyChoice kPhysics[] = {{"None", 0}, {"Interpolate", 1}, {"Mass-Spring", 2}};
constexpr PropertyChoice kStyle[] = {{"Standard", 0}, {"Bitmap", 1}, {"Colored Bitmap", 2}};

constexpr uint32_t kPhysicsBackground = 0x807070;
constexpr uint32_t kEnvelopeBackground = 0x707080;
constexpr uint32_t kHoldBackground = 0x808050;

constexpr PropertyRow kBehaviorRows[] = {
    // The grid checkbox stands in the label column; no "X:" or "Y:" labels.
    Row_Cells(Cell_Checkbox(PropertyId("qgro"), "grid = ", Bind_Flag("grid", 1), Tip_Help(1)),
              Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 2), Tip_Help(3), 3),
              Cell_Field(PropertyId("qgrw"), Bind_Integer("grid_steps", 1, 33, 1, 2), Tip_Help(4), 3)),
    Row_Checkbox(PropertyId("qeph"), "Ephemeral", Bind_Flag("ephemere", 1), Tip_Help(52)),
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Cells(Cell_Label("Cursor Mode").withId(PropertyId("qcun")),
              Cell_Combo(PropertyId("qcum"), Bind_Integer("cursor", 0, 3), kCursor, Tip_Choice()))
        .named("QC_CURSOR_ROW")
        .visibleWhen(NotEphemeral),
    Row_Cells(Cell_Label("Polyphony").withId(PropertyId("qpho")),
              Cell_Combo(PropertyId("qphn"), Bind_Integer("polyphony", 0, 2), kPolyphony, Tip_Choice()))
        .named("QC_POLYPHONY_ROW")
        .visibleWhen(Ephemeral),
    Row_Cells(Cell_Label("Physics").withId(PropertyId("qphz")),
              Cell_Combo(PropertyId("qphy"), Bind_Integer("physic", 0, 2), kPhysics, Tip_Choice())),
    Row_Expression("attraction =", PropertyId("qatr"), "attraction", Tip_Help(29), kPhysicsBackground),
    Row_Expression("friction =", PropertyId("qfri"), "friction", Tip_Help(36), kPhysicsBackground),
    Row_Expression("speed =", PropertyId("qspe"), "speed", Tip_Help(37), kPhysicsBackground),
    Row_Expression("attack =", PropertyId("qata"), "attack", Tip_Help(38), kEnvelopeBackground),
    Row_Expression("decay =", PropertyId("qdec"), "decay", Tip_Help(39), kEnvelopeBackground),
    Row_Expression("sustain =", PropertyId("qsus"), "sustain", Tip_Help(40), kEnvelopeBackground),
    Row_Expression("release =", PropertyId("qrel"), "release", Tip_Help(41), kEnvelopeBackground),
    Row_Expression("hold =", PropertyId("qhol"), "hold", Tip_Help(42), kEnvelopeBackground),
    Row_Expression("holdX =", PropertyId("qhx_"), "holdX", Tip_Help(43), kHoldBackground),
    Row_Expression("holdY =", PropertyId("qhy_"), "holdY", Tip_Help(44), kHoldBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Checkbox(PropertyId("qlnb"), "Numbers", Bind_Flag("label", 2), Tip_Help(9)),
    Row_Checkbox(PropertyId("mull"), "Multilabel", Bind_Flag("multilabel", 1)),
    Row_Checkbox(PropertyId("mulc"), "Multicolor", Bind_Flag("multicolor", 1)),
    Row_Labelled("Balls", Cell_Field(PropertyId("qnbr"), Bind_Integer("nbr", 1, 10), Tip_Help(50), 3)),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Integer("style", 0, 2), kStyle)),
    Row_Resource("Bitmap", PropertyId("bitm"), "bitmap").named("MultiballStyle").visibleWhen(UsesBitmap),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
    Row_FontSize(),
};

}  // namespace

// The label column keeps the width laid out for the "grid =" and "Ephemeral" check boxes;
// the labels in it need less.
const PropertyPage Multiball_BehaviorTable =
    Page_Of(kBehaviorRows, LiveColour).withLabelWidthAtLeast(92);
const PropertyPage Multiball_PropertiesTable = Page_Of(kPropertiesRows, LiveColour);

int32_t Multiball_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Multiball_BehaviorTable, host, item, create);
}

int32_t Multiball_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Multiball_PropertiesTable, host, item, create);
}
