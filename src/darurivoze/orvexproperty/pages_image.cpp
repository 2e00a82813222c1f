// The Image's pages: no touch behaviour; the picture among the project's
// images and how it follows the widget's size.
#include "darurivoze/orvexproperty/pages_widgets.h"

namespace {

constexpr PropertyChoice kResize[] = {{"No", 0}, {"Lock Ratio", 1}, {"Free", 2}};

const char* const kPropertiesLabels[] = {"Bitmap", "Resize"};
constexpr PropertyRow kPropertiesRows[] = {
    Row_Resource("Bitmap", PropertyId("bitm"), "bitmap"),
    Row_Labelled("Resize", Cell_Combo(PropertyId("resi"), Bind_Integer("resizeable", 0, 2), kResize)),
};

}  // namespace

const PropertyPage Image_BehaviorTable = Page_Empty();
const PropertyPage Image_PropertiesTable = Page_Of(kPropertiesLabels, kPropertiesRows);

int32_t Image_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Image_BehaviorTable, host, item, create);
}

int32_t Image_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Image_PropertiesTable, host, item, create);
}
