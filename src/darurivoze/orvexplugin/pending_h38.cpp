// Temporary definitions until the inspectors land.
#include "darurivoze/orvexplugin/mapping.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void Mapping_recordsChanged(OBJECT* owner) {}
intptr_t Mapping_buildOscInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return 0; }
void OSCMapping_showExpression(RuntimeExpression* variable) {}
intptr_t OrvexPlugin_oscSettingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return 0; }
intptr_t Mapping_buildMidiInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return 0; }
void MIDIMapping_showExpression(RuntimeExpression* variable) {}
void MIDIMapping_showCustomMidi(CUSTOMMIDI* output) {}
void MIDIMapping_RefreshTriggerRule() {}
void MIDIMapping_refreshTargets(OBJECT* object) {}
void Mapping_onInterfaceSwitched(WINDOW* interfaceWindow) {}
void Mapping_onTriggerRuleChanged() {}
int32_t Mapping_scaleShift(int32_t status) { return 0; }
int32_t Mapping_scaleShown(int32_t status, int32_t stored) { return 0; }
int32_t Mapping_scaleStored(int32_t status, int32_t typed) { return 0; }
OSCMappingInspector::~OSCMappingInspector() = default;
void OSCMappingInspector::onCreate() {}
void OSCMappingInspector::onSize(const Rect*) {}
int32_t OSCMappingInspector::onPaint(int32_t, int32_t) { return 0; }
void OSCMappingInspector::onDestroy() {}
intptr_t OSCMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return CUSTOMWINDOW::onMessage(message, a, b, c); }
ExpressionMIDIMappingInspector::~ExpressionMIDIMappingInspector() = default;
void ExpressionMIDIMappingInspector::onCreate() {}
void ExpressionMIDIMappingInspector::onSize(const Rect*) {}
int32_t ExpressionMIDIMappingInspector::onPaint(int32_t, int32_t) { return 0; }
void ExpressionMIDIMappingInspector::onDestroy() {}
intptr_t ExpressionMIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return CUSTOMWINDOW::onMessage(message, a, b, c); }
CustomMIDIMappingInspector::~CustomMIDIMappingInspector() = default;
void CustomMIDIMappingInspector::onCreate() {}
void CustomMIDIMappingInspector::onSize(const Rect*) {}
int32_t CustomMIDIMappingInspector::onPaint(int32_t, int32_t) { return 0; }
void CustomMIDIMappingInspector::onDestroy() {}
intptr_t CustomMIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return CUSTOMWINDOW::onMessage(message, a, b, c); }
MIDIMappingInspector::~MIDIMappingInspector() = default;
void MIDIMappingInspector::onCreate() {}
void MIDIMappingInspector::onSize(const Rect*) {}
int32_t MIDIMappingInspector::onPaint(int32_t, int32_t) { return 0; }
void MIDIMappingInspector::onDestroy() {}
intptr_t MIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return CUSTOMWINDOW::onMessage(message, a, b, c); }
void OSCMappingInspector::refresh(RuntimeExpression*) {}
void ExpressionMIDIMappingInspector::refresh(RuntimeExpression*) {}
void CustomMIDIMappingInspector::refresh(CUSTOMMIDI*) {}
void MIDIMappingInspector::refreshTargets(OBJECT*) {}
