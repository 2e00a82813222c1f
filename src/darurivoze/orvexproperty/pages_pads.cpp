// The Pads' pages: capture and the light envelope; label, pad numbers,
// columns and rows, per-pad labels and colours, style with its bitmaps or
// colours, font size and brightness.
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/pads.h"

namespace {

// The Off and On draw words lie side by side.
int32_t* LiveColours(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "Pads")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<PADS*>(object)->drawOff);
}

int32_t UsesBitmaps(WINDOW* object) { return PropertyPanel_GetInt(object, "style") > 0; }
// Per-pad colours replace the Off colour; a plain bitmap uses neither.
int32_t ShowsOffColour(WINDOW* object) {
  return PropertyPanel_GetInt(object, "style") != 1 && PropertyPanel_GetInt(object, "multicolor") == 0;
}
int32_t ShowsOnColour(WINDOW* object) { return PropertyPanel_GetInt(object, "style") != 1; }

constexpr PropertyChoice kStyle[] = {{"Standard", 0}, {"Bitmap", 1}, {"Colored Bitmap", 2}};
constexpr uint32_t kEnvelopeBackground = 0x707080;

constexpr PropertyRow kBehaviorRows[] = {
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Expression("attack =", PropertyId("qata"), "attack", Tip_Help(38), kEnvelopeBackground),
    Row_Expression("decay =", PropertyId("qdec"), "decay", Tip_Help(39), kEnvelopeBackground),
    Row_Expression("sustain =", PropertyId("qsus"), "sustain", Tip_Help(40), kEnvelopeBackground),
    Row_Expression("release =", PropertyId("qrel"), "release", Tip_Help(41), kEnvelopeBackground),
    Row_Expression("hold =", PropertyId("qhol"), "hold", Tip_Help(42), kEnvelopeBackground),
};

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Checkbox(PropertyId("qlnb"), "Numbers", Bind_Flag("label", 2), Tip_Help(11)),
    Row_Labelled("Columns", Cell_Field(PropertyId("qcol"), Bind_Integer("column", 1, 16), Tip_Help(55), 3)),
    Row_Labelled("Rows", Cell_Field(PropertyId("qrow"), Bind_Integer("row", 1, 16), Tip_Help(54), 3)),
    Row_Checkbox(PropertyId("mull"), "Multilabel", Bind_Flag("multilabel", 1)),
    Row_Checkbox(PropertyId("mulc"), "Multicolor", Bind_Flag("multicolor", 1)),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Integer("style", 0, 2), kStyle)),
    Row_Resource("Bitmap Off", PropertyId("biof"), "bitmap_off").named("BitmapOffRow").visibleWhen(UsesBitmaps),
    Row_Resource("Bitmap On", PropertyId("bion"), "bitmap_on").named("BitmapOnRow").visibleWhen(UsesBitmaps),
    Row_Colour("Color Off", PropertyId("rgb0"), "color", 0, 2, Tip_Help(17))
        .named("ColorOffRow")
        .visibleWhen(ShowsOffColour),
    Row_Colour("Color On", PropertyId("rgb1"), "color", 1, 2, Tip_Help(16))
        .named("ColorOnRow")
        .visibleWhen(ShowsOnColour),
    Row_FontSize(),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};

}  // namespace

const PropertyPage Pads_BehaviorTable = Page_Of(kBehaviorRows, LiveColours);
// The label column keeps the width laid out for the "Multilabel" and "Multicolor" check boxes;
// the labels in it need less.
const PropertyPage Pads_PropertiesTable =
    Page_Of(kPropertiesRows, LiveColours).withLabelWidthAtLeast(97);

int32_t Pads_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Pads_BehaviorTable, host, item, create);
}

int32_t Pads_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Pads_PropertiesTable, host, item, create);
}
