// Temporary definitions until the mapping lands.
#include "darurivoze/orvexplugin/mapping.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void Mapping_setCustomMidiField(string* doText, string* undoText, CUSTOMMIDI* output, uint32_t flags) {}
void Mapping_setCustomMidiMessage(string* doText, string* undoText, CUSTOMMIDI* output, int32_t status) {}
void Mapping_setCustomMidiScale(string* doText, string* undoText, CUSTOMMIDI* output, int32_t minimum,
                                int32_t maximum) {}
void Mapping_setCustomMidiParams(string* doText, string* undoText, CUSTOMMIDI* output, const char* data1,
                                 const char* data2, const char* channel, const char* triggerScript) {}
void Mapping_setCustomMidiTarget(string* doText, string* undoText, CUSTOMMIDI* output, int32_t target) {}
void Mapping_setCustomMidiTrigger(string* doText, string* undoText, CUSTOMMIDI* output, const int32_t modes[4]) {}
void Mapping_setExpressionField(string* doText, string* undoText, RuntimeExpression* variable, uint32_t flags) {}
void Mapping_setExpressionMidiMessage(string* doText, string* undoText, RuntimeExpression* variable,
                                      int32_t firstStatus, int32_t secondStatus, const int32_t* params,
                                      int32_t count) {}
void Mapping_setExpressionMidiScale(string* doText, string* undoText, RuntimeExpression* variable, int32_t minimum,
                                    int32_t maximum) {}
void Mapping_setExpressionMidiTarget(string* doText, string* undoText, RuntimeExpression* variable, int32_t target) {}
void Mapping_setExpressionMidiTrigger(string* doText, string* undoText, RuntimeExpression* variable, int32_t mode) {}
void Mapping_setExpressionOscAddress(string* doText, string* undoText, RuntimeExpression* variable,
                                     const char* address) {}
void Mapping_setExpressionOscScale(string* doText, string* undoText, RuntimeExpression* variable, float minimum,
                                   float maximum) {}
void Mapping_setExpressionOscTarget(string* doText, string* undoText, RuntimeExpression* variable, int32_t target) {}
void Mapping_setExpressionOscTrigger(string* doText, string* undoText, RuntimeExpression* variable, int32_t mode) {}
void Mapping_setExpressionText(string* doText, string* undoText, RuntimeExpression* variable, const char* text) {}
void Mapping_setScriptField(string* doText, string* undoText, SCRIPT* script, const char* address) {}
void Mapping_setScriptClock(string* doText, string* undoText, SCRIPT* script, int32_t clock) {}
void Mapping_setScriptClockDivision(string* doText, string* undoText, SCRIPT* script, int32_t division) {}
void Mapping_setScriptFlag(string* doText, string* undoText, SCRIPT* script, uint32_t flags) {}
void Mapping_setScriptMidiMessage(string* doText, string* undoText, SCRIPT* script, int32_t firstStatus,
                                  int32_t secondStatus, const int32_t* params, int32_t count) {}
void Mapping_setScriptMidiTarget(string* doText, string* undoText, SCRIPT* script, int32_t target) {}
void Mapping_setScriptText(string* doText, string* undoText, SCRIPT* script, const char* text) {}
void Mapping_setScriptTrigger(string* doText, string* undoText, SCRIPT* script, int32_t mode) {}
void Mapping_setScriptTriggerExpression(string* doText, string* undoText, SCRIPT* script, const char* text) {}
void Mapping_setScriptTriggerType(string* doText, string* undoText, SCRIPT* script, int32_t type,
                                  const char* notificationName) {}
void Mapping_writeObjectTargets(string* doText, string* undoText, OBJECT* object, int32_t osc, int32_t midi,
                                int32_t kbmouse) {}
void Mapping_writeProjectTargets(string* doText, string* undoText, int32_t osc, int32_t midi, int32_t kbmouse) {}
bool Mapping_isLiveExpression(OBJECT* owner, uint64_t ownerSerial, const RuntimeExpression* variable) { return false; }
bool Mapping_isLiveCustomMidi(OBJECT* owner, uint64_t ownerSerial, const CUSTOMMIDI* output) { return false; }
bool Mapping_isLiveScript(OBJECT* owner, uint64_t ownerSerial, const SCRIPT* script) { return false; }
bool Mapping_isLiveRecord(const void* record) { return false; }
void Mapping_listExpressionOscTargets(WINDOW* combo, RuntimeExpression* variable) {}
void Mapping_listRecordMidiTargets(WINDOW* combo, OBJECT* owner) {}
void Mapping_listObjectOscTargets(WINDOW* combo, OBJECT* object) {}
void Mapping_listObjectMidiTargets(WINDOW* combo, OBJECT* object) {}
void Mapping_listMidiMessages(WINDOW* combo) {}
void Mapping_listObjectRecords(WINDOW* combo, OBJECT* object) {}
void Mapping_listTriggerModes(WINDOW* combo, int32_t withNone) {}
void Mapping_triggerRuleText(WINDOW* combo, int32_t mode) {}
void Mapping_fillObjectOscTargets(OBJECT* object) {}
const char* Mapping_triggerHint(int32_t mode) { return nullptr; }
MappingHooks& Mapping_Hooks() { static MappingHooks h; return h; }
bool Mapping_isMidiEntry(struct COMBOITEM* item) { return false; }
int32_t Mapping_messageKind(int32_t status) { return 0; }
void Mapping_showExpression(RuntimeExpression* variable) {}
void Mapping_showCustomMidi(CUSTOMMIDI* output) {}
RuntimeExpression* Mapping_shownExpression() { return nullptr; }
CUSTOMMIDI* Mapping_shownCustomMidi() { return nullptr; }
void Mapping_recordsChanged(OBJECT* owner) {}
void Mapping_fillEditorServices(EditorObjectServices* services) {}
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
int32_t Mapping_findFreeMidiRange(RuntimeExpression* variable, int32_t kind, int32_t statusPair[2],
                                  int32_t numberPair[2], const uint8_t* taken) { return 0; }
int32_t Mapping_autoMapExpression(RuntimeExpression* variable) { return 0; }
void Mapping_formatMidiMapCell(OBJECT* object, WINDOW* list) {}
void Mapping_refreshMidiMap(WINDOW* list) {}
intptr_t Mapping_midiMapProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return 0; }
void Mapping_midiMapSize(int32_t* width, int32_t* height) {}
intptr_t OrvexPlugin_resolutionFrameProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) { return 0; }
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
