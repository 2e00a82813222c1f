// The CustomButton's pages: capture and switch/pad mode; outline, the two
// decorations with their texts, font size, colours, brightness and text
// alignment.
#include "controls/combo.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "widgets/custombutton.h"

namespace {

constexpr int32_t kLastDecoration = 41;

int32_t* LiveColours(WINDOW* object) {
  if (!Window_IsValid(object) || !object->windowClass ||
      object->windowClass->text.compareText("CustomButton") != 0) {
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(static_cast<CUSTOMBUTTON*>(object)->drawColor);
}

// The text fields show while their state's decoration is the text (0).
int32_t OffIsText(WINDOW* object) { return PropertyPanel_GetInt(object, "bitmap", 0) == 0; }
int32_t OnIsText(WINDOW* object) { return PropertyPanel_GetInt(object, "bitmap", 1) == 0; }

constexpr PropertyChoice kBehavior[] = {{"Switch", 0}, {"Pad", 1}};

// The 42 decorations, 9 and 10 exchanged in the list; each an icon of the
// plug-in's images with its mirror value.
constexpr PropertyChoice kDecorations[] = {
    {"", 0, "orvexplugin/icon_text", 0},
    {"", 1, "orvexplugin/icon_button_square", 0},
    {"", 2, "orvexplugin/icon_button_round", 0},
    {"", 3, "orvexplugin/icon_button_circle", 0},
    {"", 4, "orvexplugin/icon_button_pause", 0},
    {"", 5, "orvexplugin/icon_button_right", 1},
    {"", 6, "orvexplugin/icon_button_right", 0},
    {"", 7, "orvexplugin/icon_button_up", 0},
    {"", 8, "orvexplugin/icon_button_up", 2},
    {"", 10, "orvexplugin/icon_button_forward", 1},
    {"", 9, "orvexplugin/icon_button_forward", 0},
    {"", 11, "orvexplugin/icon_button_end", 0},
    {"", 12, "orvexplugin/icon_button_end", 1},
    {"", 13, "orvexplugin/icon_button_power", 0},
    {"", 14, "orvexplugin/icon_button_cross", 0},
    {"", 15, "orvexplugin/icon_button_expand", 0},
    {"", 16, "orvexplugin/icon_button_expandhorizontal", 0},
    {"", 17, "orvexplugin/icon_button_filtershelf", 0},
    {"", 18, "orvexplugin/icon_button_filterlopass", 0},
    {"", 19, "orvexplugin/icon_button_filterbandpass", 0},
    {"", 20, "orvexplugin/icon_button_filterbandpass", 2},
    {"", 21, "orvexplugin/icon_button_filterpeak", 0},
    {"", 22, "orvexplugin/icon_button_filterlopass", 1},
    {"", 23, "orvexplugin/icon_button_filtershelf", 1},
    {"", 24, "orvexplugin/icon_button_foldright", 1},
    {"", 25, "orvexplugin/icon_button_foldright", 0},
    {"", 26, "orvexplugin/icon_button_foldup", 0},
    {"", 27, "orvexplugin/icon_button_foldup", 2},
    {"", 28, "orvexplugin/icon_button_maximize", 0},
    {"", 29, "orvexplugin/icon_button_minimize", 0},
    {"", 30, "orvexplugin/icon_button_refresh", 0},
    {"", 31, "orvexplugin/icon_button_wavesine", 0},
    {"", 32, "orvexplugin/icon_button_wavetri", 0},
    {"", 33, "orvexplugin/icon_button_wavesaw", 0},
    {"", 34, "orvexplugin/icon_button_wavesaw", 1},
    {"", 35, "orvexplugin/icon_button_wavesquare", 0},
    {"", 36, "orvexplugin/icon_button_waveranda", 0},
    {"", 37, "orvexplugin/icon_button_waverandb", 0},
    {"", 38, "orvexplugin/icon_button_mixer", 0},
    {"", 39, "orvexplugin/icon_button_channel", 0},
    {"", 40, "orvexplugin/icon_button_sends", 0},
    {"", 41, "orvexplugin/icon_button_plugins", 0},
};
static_assert(PropertyCount(kDecorations) == kLastDecoration + 1);

constexpr PropertyRow kBehaviorRows[] = {
    Row_Checkbox(PropertyId("qcap"), "Capture", Bind_Flag("capture", 1), Tip_Choice()),
    Row_Labelled("Mode", Cell_Combo(PropertyId("beha"), Bind_Integer("behavior", 0, 1), kBehavior, Tip_Choice())),
};

// A decoration row: label, the decoration combo (40 wide), the text field.
constexpr PropertyRow DecorationRow(const char* label, uint32_t combo, uint32_t field, int32_t index,
                                    const char* text, int16_t comboHelp, int16_t fieldHelp,
                                    PropertyPredicate isText) {
  return Row_Cells(
      Cell_Label(label),
      Cell_Combo(combo, Bind_Integer("bitmap", 0, kLastDecoration, index, 2), kDecorations, Tip_Help(comboHelp))
          .withWidth(40),
      Cell_Field(field, Bind_Text(text), Tip_Help(fieldHelp), PROPERTY_LENGTH_CAPACITY).visibleWhen(isText));
}

constexpr PropertyRow kPropertiesRows[] = {
    Row_Checkbox(PropertyId("outl"), "Outline", Bind_Flag("outline", 1), Tip_Help(5)),
    DecorationRow("Style Off", PropertyId("stof"), PropertyId("laof"), 0, "label_off", 72, 75, OffIsText),
    DecorationRow("Style On", PropertyId("ston"), PropertyId("laon"), 1, "label_on", 73, 74, OnIsText),
    Row_FontSize(),
    Row_Colour("Color Off", PropertyId("rgb0"), "color", 0, 2, Tip_Help(17)),
    Row_Colour("Color On", PropertyId("rgb1"), "color", 1, 2, Tip_Help(16)),
    Row_Expression("light =", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
    Row_Alignment(),
};

// A decoration number above the last one (read from a project) shows the
// last decoration; nothing is written.
void RefreshDecorations(WINDOW* host, EditorItem*, WINDOW* object) {
  const uint32_t ids[2] = {PropertyId("stof"), PropertyId("ston")};
  for (int32_t i = 0; i < 2; ++i) {
    if (PropertyPanel_GetInt(object, "bitmap", i) <= kLastDecoration) continue;
    WINDOW* combo = Window_FindById(host, ids[i]);
    if (COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(intptr_t(kLastDecoration)))) {
      ComboItem_Select(item);
    }
  }
}

PropertyPage PropertiesPage() {
  // The label column keeps the width laid out for the "Outline" check box;
  // the labels in it need less.
  PropertyPage p = Page_Of(kPropertiesRows, LiveColours).withLabelWidthAtLeast(73);
  p.refresh = RefreshDecorations;
  return p;
}

}  // namespace

// The label column keeps the width laid out for the "Capture" check box;
// the labels in it need less.
const PropertyPage CustomButton_BehaviorTable =
    Page_Of(kBehaviorRows, LiveColours).withLabelWidthAtLeast(78);
const PropertyPage CustomButton_PropertiesTable = PropertiesPage();

int32_t CustomButton_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&CustomButton_BehaviorTable, host, item, create);
}

int32_t CustomButton_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&CustomButton_PropertiesTable, host, item, create);
}
