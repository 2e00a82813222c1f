// The Image's pages: no touch behaviour; the picture among the project's
// images and how it follows the widget's size.
#include "darurivoze/orvexproperty/pages_widgets.h"

namespace {

constexpr PropertyChoice kResize[] = {{"No", 0}, {"Lock Ratio", 1}, {"Free", 2}};

// An image not resized freely takes the picture's size when the picture
// changes: its callback writes the size as it was into the UNDO text.
constexpr PropertyCell BitmapCombo() {
  PropertyCell c = Cell_ResourceCombo(PropertyId("bitm"), "bitmap");
  c.bind = Bind_Custom("bitmap", PropertyCallback_SetImageKeepingSize);
  return c;
}

void RefreshBitmap(WINDOW* host, EditorItem*, WINDOW* object) {
  PropertyWidget_RefreshResource(host, PropertyId("bitm"), object, "bitmap");
}

constexpr PropertyRow kPropertiesRows[] = {
    Row_Labelled("Bitmap", BitmapCombo()),
    Row_Labelled("Resize", Cell_Combo(PropertyId("resi"), Bind_Integer("resizeable", 0, 2), kResize)),
};

constexpr PropertyPage PropertiesPage() {
  PropertyPage p = Page_Of(kPropertiesRows);
  p.refresh = RefreshBitmap;
  return p;
}

}  // namespace

const PropertyPage Image_BehaviorTable = Page_Empty();
const PropertyPage Image_PropertiesTable = PropertiesPage();

int32_t Image_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Image_BehaviorTable, host, item, create);
}

int32_t Image_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  return PropertyPanel_Run(&Image_PropertiesTable, host, item, create);
}
