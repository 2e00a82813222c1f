// The help texts of the property pages, in their fixed order: the widgets'
// own table (with its inline colour codes), reached by index.
#include "darurivoze/orvexproperty/property_panel.h"

#include "widgets/help_texts.h"

const char* PropertyHelp(int32_t index) {
  const char* text = WidgetHelp_Text(index);
  return text ? text : "";
}
