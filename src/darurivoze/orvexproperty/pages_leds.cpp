// The Leds widget's pages: no Behavior page; the Properties page shows the
// bitmap rows for the bitmap styles and the two colour rows, "BarGraph"
// and "Transparent" only where the chosen style and multicolor use them.
#include <cstddef>

#include "controls/combo.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "platform/error.h"
#include "window/xml_window.h"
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

// The style combo. A bitmap style makes the widget transparent (style 0
// leaves the flag as it is), so the UNDO element carries the window's
// state too: an undo restores the flag the change set.
int32_t OnStyle(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW* sender, intptr_t,
                string* doText, string* undoText) {
  if (message != MSG_ITEM_SELECTED && message != MSG_ITEM_OPENED) return 0;
  WINDOW* target = Inspector_bindingTarget(binding);
  LEDS* l = LedsOf(target);
  COMBOITEM* chosen = Combo_GetSelectedItem(sender);
  if (!l || !chosen || !doText || !undoText) return 0;
  const intptr_t data = reinterpret_cast<intptr_t>(ComboItem_GetData(chosen));
  const int32_t style = data < 0 ? 0 : (data > 2 ? 2 : int32_t(data));
  cstring<32> value;
  value.printf("style=\"%d\"", style);
  // DO and UNDO go together or not at all: a change without its way back
  // would be one Undo cannot take back. One that cannot be written refuses
  // the whole change (every selected object's).
  const int32_t doLength = doText->length, undoLength = undoText->length;
  Error_Clear();
  bool written = Editor_writeElement(target, doText, target->rect, 0, value.c_str());
  value.printf("style=\"%d\"", l->style);
  written = written &&
            Editor_writeElement(target, undoText, target->rect, WXML_WIDTH | WXML_HEIGHT | WXML_STATE, value.c_str());
  if (!written) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}

void RefreshStyle(WINDOW* host, EditorItem*, WINDOW* object) {
  LEDS* l = LedsOf(object);
  WINDOW* combo = Window_FindById(host, PropertyId("styl"));
  if (!l || !combo) return;
  if (COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(intptr_t(l->style)))) {
    ComboItem_Select(item);
  }
}

const PropertyChoice kStyles[] = {{"Standard", 0}, {"Bitmap", 1}, {"Colored Bitmap", 2}};


const PropertyRow kRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1), Tip_Help(0)),
    Row_Expression("value =", PropertyId("qsva"), "value", Tip_Help(49), 0x648064),
    Row_Labelled("Columns", Cell_Field(PropertyId("qcol"), Bind_Integer("column", 1, 16), Tip_Help(55), 3)),
    Row_Labelled("Rows", Cell_Field(PropertyId("qrow"), Bind_Integer("row", 1, 16), Tip_Help(54), 3)),
    Row_Checkbox(PropertyId("mulc"), "Multicolor", Bind_Flag("multicolor", 1)),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Custom("style", OnStyle), kStyles)),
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

constexpr PropertyPage PropertiesPage() {
  PropertyPage page = Page_Of(kRows, LiveColours);
  page.refresh = RefreshStyle;
  return page;
}

}  // namespace

const PropertyPage Leds_BehaviorTable = Page_Empty();
const PropertyPage Leds_PropertiesTable = PropertiesPage();

int32_t Leds_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Leds_BehaviorTable, host, item, create);
}

int32_t Leds_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Leds_PropertiesTable, host, item, create);
}
