// Placeholder pages until h41's pages land (deleted then).
#include "darurivoze/orvexproperty/property_panel.h"

const PropertyPage Multiball_BehaviorTable = Page_Empty();
const PropertyPage Multiball_PropertiesTable = Page_Empty();
int32_t Multiball_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Multiball_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Pads_BehaviorTable = Page_Empty();
const PropertyPage Pads_PropertiesTable = Page_Empty();
int32_t Pads_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Pads_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Range_BehaviorTable = Page_Empty();
const PropertyPage Range_PropertiesTable = Page_Empty();
int32_t Range_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Range_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage RingArea_BehaviorTable = Page_Empty();
const PropertyPage RingArea_PropertiesTable = Page_Empty();
int32_t RingArea_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t RingArea_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage SignalScope_BehaviorTable = Page_Empty();
const PropertyPage SignalScope_PropertiesTable = Page_Empty();
int32_t SignalScope_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t SignalScope_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Switches_BehaviorTable = Page_Empty();
const PropertyPage Switches_PropertiesTable = Page_Empty();
int32_t Switches_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Switches_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Text_BehaviorTable = Page_Empty();
const PropertyPage Text_PropertiesTable = Page_Empty();
int32_t Text_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Text_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage StepSwitch_BehaviorTable = Page_Empty();
const PropertyPage StepSwitch_PropertiesTable = Page_Empty();
int32_t StepSwitch_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t StepSwitch_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage StepSlider_BehaviorTable = Page_Empty();
const PropertyPage StepSlider_PropertiesTable = Page_Empty();
int32_t StepSlider_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t StepSlider_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Knob_BehaviorTable = Page_Empty();
const PropertyPage Knob_PropertiesTable = Page_Empty();
int32_t Knob_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Knob_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Image_BehaviorTable = Page_Empty();
const PropertyPage Image_PropertiesTable = Page_Empty();
int32_t Image_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Image_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage MultiSlider_BehaviorTable = Page_Empty();
const PropertyPage MultiSlider_PropertiesTable = Page_Empty();
int32_t MultiSlider_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t MultiSlider_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
