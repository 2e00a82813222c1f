// How the editor reaches the pages of a widget kind: the kind's panel set
// name (the type handler's `panels`) picks its two page functions.
#include <cstring>

#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/orvexproperty/property_testing.h"

namespace {

#define PROPERTY_KIND(name, Kind) \
  { name, Kind##_UpdateBehaviorPanel, Kind##_UpdatePropertiesPanel, &Kind##_BehaviorTable, &Kind##_PropertiesTable }

const PropertyKind kKinds[] = {
    PROPERTY_KIND("Breakpoint", Breakpoint),
    PROPERTY_KIND("Canvas", Canvas),
    PROPERTY_KIND("Container", Container),
    PROPERTY_KIND("CustomButton", CustomButton),
    PROPERTY_KIND("Fader", Fader),
    PROPERTY_KIND("Image", Image),
    PROPERTY_KIND("Knob", Knob),
    PROPERTY_KIND("Leds", Leds),
    PROPERTY_KIND("OrvexMenu", OrvexMenu),
    PROPERTY_KIND("Monitor", Monitor),
    PROPERTY_KIND("Multiball", Multiball),
    PROPERTY_KIND("MultiSlider", MultiSlider),
    PROPERTY_KIND("Pads", Pads),
    PROPERTY_KIND("Range", Range),
    PROPERTY_KIND("RingArea", RingArea),
    PROPERTY_KIND("SignalScope", SignalScope),
    PROPERTY_KIND("StepSwitch", StepSwitch),
    PROPERTY_KIND("StepSlider", StepSlider),
    PROPERTY_KIND("SurfaceLCD", MackieDisplay),
    PROPERTY_KIND("Switches", Switches),
    PROPERTY_KIND("Text", Text),
    PROPERTY_KIND("Gesture", Gesture),
};

#undef PROPERTY_KIND

constexpr int32_t kKindCount = int32_t(sizeof kKinds / sizeof kKinds[0]);

}  // namespace

const PropertyKind* PropertyKinds_Find(const char* panels) {
  if (!panels) return nullptr;
  for (const PropertyKind& k : kKinds) {
    if (std::strcmp(k.panels, panels) == 0) return &k;
  }
  return nullptr;
}

int32_t PropertyKinds_Count() { return kKindCount; }

const PropertyKind* PropertyKinds_At(int32_t index) {
  return index >= 0 && index < kKindCount ? &kKinds[index] : nullptr;
}

int32_t PropertyKinds_FillPanel(void*, const char* panels, int32_t behavior, WINDOW* host, EditorItem* item,
                                int32_t create) {
  const PropertyKind* kind = PropertyKinds_Find(panels);
  if (!kind) return 0;
  return behavior ? kind->behavior(host, item, create) : kind->properties(host, item, create);
}

void PropertyKinds_Install() { Editor_ObjectServices().fillPanel = PropertyKinds_FillPanel; }
