// Placeholder pages until h40b's pages land (deleted then).
#include "darurivoze/orvexproperty/property_panel.h"

const PropertyPage Gesture_BehaviorTable = Page_Empty();
const PropertyPage Gesture_PropertiesTable = Page_Empty();
int32_t Gesture_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Gesture_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Leds_BehaviorTable = Page_Empty();
const PropertyPage Leds_PropertiesTable = Page_Empty();
int32_t Leds_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Leds_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage OrvexMenu_BehaviorTable = Page_Empty();
const PropertyPage OrvexMenu_PropertiesTable = Page_Empty();
int32_t OrvexMenu_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t OrvexMenu_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage MackieDisplay_BehaviorTable = Page_Empty();
const PropertyPage MackieDisplay_PropertiesTable = Page_Empty();
int32_t MackieDisplay_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t MackieDisplay_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
const PropertyPage Monitor_BehaviorTable = Page_Empty();
const PropertyPage Monitor_PropertiesTable = Page_Empty();
int32_t Monitor_UpdateBehaviorPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
int32_t Monitor_UpdatePropertiesPanel(WINDOW*, EditorItem*, int32_t) { return 1; }
