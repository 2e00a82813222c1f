// The property panels' service table by name and the table of the widget
// kinds' panel sets, for tests only (no program code includes this header).
#pragma once

#include <iterator>

#include "darurivoze/orvexproperty/property_panel.h"

// Every function slot of PropertyPanelServices by name, so that a test can
// check that the start-up left none empty; the size check keeps the table
// complete.
struct PropertyPanelServiceSlot {
  const char* name;
  bool (*isSet)(const PropertyPanelServices& services);
};
inline constexpr PropertyPanelServiceSlot kPropertyPanelServiceSlots[] = {
    {"statusColour", [](const PropertyPanelServices& s) { return s.statusColour != nullptr; }},
    {"setExpressionText", [](const PropertyPanelServices& s) { return s.setExpressionText != nullptr; }},
};
static_assert(sizeof(PropertyPanelServices) == sizeof(void*) * (1 + std::size(kPropertyPanelServiceSlots)),
              "kPropertyPanelServiceSlots names every function slot of PropertyPanelServices");

// The widget kinds' panel sets in table order.
int32_t PropertyKinds_Count();
const PropertyKind* PropertyKinds_At(int32_t index);
