// The Leds widget's pages: no Behavior page; the Properties page shows the
// bitmap rows for the bitmap styles and the two colour rows, "BarGraph"
// and "Transparent" only where the chosen style and multicolor use them.
#include <cstddef>

#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/leds.h"

namespace {

LEDS* LedsOf(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass) return nullptr;
  if (object->windowClass->text.compareText("Leds") != 0) return nullptr;
  return static_cast<LEDS*>(object);
}

// The colours the widget draws while a colour is dragged: its Off and On
// words, which it keeps side by side.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(LEDS, drawOn) == offsetof(LEDS, drawOff) + sizeof(ColourWord),
              "the live Off and On colours are read as one pair");
#pragma GCC diagnostic pop

int32_t* LiveColours(WINDOW* object) {
  LEDS* l = LedsOf(object);
  return l ? reinterpret_cast<int32_t*>(&l->drawOff) : nullptr;
}

int32_t BitmapRowsShown(WINDOW* object) {
  LEDS* l = LedsOf(object);
  return l && l->style > 0;
}

int32_t ColourRowsShown(WINDOW* object) {
  LEDS* l = LedsOf(object);
  return l && l->multicolor == 0 && l->style != 1;
}

int32_t BarGraphShown(WINDOW* object) {
  LEDS* l = LedsOf(object);
  return l && l->multicolor == 0;
}

int32_t TransparentShown(WINDOW* object) {
  LEDS* l = LedsOf(object);
  return l && l->style == 0;
}

const PropertyChoice kStyles[] = {{"Standard", 0}, {"Bitmap", 1}, {"Colored Bitmap", 2}};

const char* const kLabels[] = {"value =", "Columns",   "Rows",     "Style",  "Bitmap Off",
                               "Bitmap On", "Color Off", "Color On", "light ="};

const PropertyRow kRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Expression("value =", PropertyId("qsva"), "value", Tip_Help(49), 0x648064),
    Row_Labelled("Columns", Cell_Field(PropertyId("qcol"), Bind_Integer("column", 1, 16), Tip_Help(55), 3)),
    Row_Labelled("Rows", Cell_Field(PropertyId("qrow"), Bind_Integer("row", 1, 16), Tip_Help(54), 3)),
    Row_Checkbox(PropertyId("mulc"), "Multicolor", Bind_Flag("multicolor", 1)),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Integer("style", 0, 2), kStyles)),
    Row_Resource("Bitmap Off", PropertyId("biof"), "bitmap_off").named("BitmapOffRow").visibleWhen(BitmapRowsShown),
    Row_Resource("Bitmap On", PropertyId("bion"), "bitmap_on").named("BitmapOnRow").visibleWhen(BitmapRowsShown),
    Row_Colour("Color Off", PropertyId("rgb0"), "color", 0, 2, Tip_Help(17))
        .named("ColorOffRow")
        .visibleWhen(ColourRowsShown),
    Row_Colour("Color On", PropertyId("rgb1"), "color", 1, 2, Tip_Help(16))
        .named("ColorOnRow")
        .visibleWhen(ColourRowsShown),
    Row_Direct(Cell_Checkbox(PropertyId("qbar"), "BarGraph", Bind_Flag("bargraph", 1), Tip_Help(48), PROPERTY_FLEX)
                   .visibleWhen(BarGraphShown)),
    Row_Direct(Cell_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58), PROPERTY_FLEX)
                   .visibleWhen(TransparentShown)),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};

}  // namespace

const PropertyPage Leds_BehaviorTable = Page_Empty();
const PropertyPage Leds_PropertiesTable = Page_Of(kLabels, kRows, LiveColours);

int32_t Leds_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Leds_BehaviorTable, host, item, create);
}

int32_t Leds_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Leds_PropertiesTable, host, item, create);
}
