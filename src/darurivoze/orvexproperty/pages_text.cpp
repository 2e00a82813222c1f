// The Text widget's pages: no touch behaviour; the shown text, font size,
// alignment, transparency, colour and brightness.
#include <algorithm>

#include "controls/textfield.h"
#include "darurivoze/orvexproperty/pages_widgets.h"
#include "widgets/text.h"

namespace {

int32_t* LiveColour(WINDOW* object) {
  if (!PropertyWidget_IsClass(object, "Text")) return nullptr;
  return reinterpret_cast<int32_t*>(&static_cast<TEXT*>(object)->drawColor);
}

// The text area: four rows high, its own font size, as many bytes as the
// `content` buffer holds less its terminator; written when its edit ends.
constexpr int32_t kAreaRows = 4;
constexpr int32_t kAreaFontSize = 11;
constexpr uint32_t kContentId = PropertyId("cntt");

constexpr PropertyRow kPropertiesRows[] = {
    Row_Direct(Cell_TextArea(kContentId, Bind_Text("content"), Tip_None(), PROPERTY_LENGTH_CAPACITY)),
    Row_FontSize(),
    Row_Alignment(),
    Row_Checkbox(PropertyId("qtra"), "Transparent", Bind_WindowFlag(0x4), Tip_Help(58)),
    Row_Colour("Color", PropertyId("rgb0"), "color", 0, 1, Tip_Help(15)),
    Row_Expression("Light", PropertyId("ligh"), "light", Tip_Help(53), 0x808050),
};
constexpr int32_t kRowCount = PropertyRowCount(kPropertiesRows);

void BuildArea(WINDOW* host, EditorItem*, WINDOW*) {
  TextArea_SetFontSize(Window_FindById(host, kContentId), kAreaFontSize);
}

constexpr PropertyPage PropertiesPage() {
  // The label column keeps the width laid out for the "Transparent" check box;
  // the labels in it need less.
  PropertyPage p = Page_Of(kPropertiesRows, LiveColour).withLabelWidthAtLeast(73);
  p.build = BuildArea;
  return p;
}

}  // namespace

const PropertyPage Text_BehaviorTable = Page_Empty();
const PropertyPage Text_PropertiesTable = PropertiesPage();

int32_t Text_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Text_BehaviorTable, host, item, create);
}

int32_t Text_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  if (!create) return PropertyPanel_Run(&Text_PropertiesTable, host, item, create);
  // The text area's height is four row heights of this build's metrics.
  int32_t rowHeight = 0;
  PropertyPanel_Metrics(&Text_PropertiesTable, nullptr, &rowHeight);
  PropertyRow rows[kRowCount];
  std::copy(kPropertiesRows, kPropertiesRows + kRowCount, rows);
  rows[0].height = std::max(1, kAreaRows * rowHeight);
  PropertyPage page = Text_PropertiesTable;
  page.rows = rows;
  return PropertyPanel_Run(&page, host, item, create);
}
