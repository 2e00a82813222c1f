// The controller plug-in's mapping: the setters that compose the DO and
// UNDO texts of every mapping edit, the target, message, record and
// trigger-mode lists of the inspectors, the inspectors' common window, the
// MIDI map window and the automatic mapping. The OSC mapping inspector with
// the "OSC" settings page is mapping_osc.h's, the MIDI mapping inspectors
// are mapping_midi.h's and mapping_midi_pages.h's.
//
// Records (variables, MIDI outputs, scripts) are never written through
// directly: every change is an action of the editor. A record taken from a
// combo or from the shown-record slots is used only while it is still one
// of its owner's live records (its owner window followed by its serial).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <iterator>

#include "platform/strings.h"
#include "window/window.h"

class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class ControllerRuntime;

// ---------------------------------------------------------------------------
// Setters. Each appends to DO the record's element as it will be after the
// change and to UNDO the element as it is now, both wrapped in the window
// path of the record's owner (none at project level). A record that is not
// a live record of its owner writes nothing.

void Mapping_setCustomMidiField(string* doText, string* undoText, CUSTOMMIDI* output, uint32_t flags);
void Mapping_setCustomMidiMessage(string* doText, string* undoText, CUSTOMMIDI* output, int32_t status);
void Mapping_setCustomMidiScale(string* doText, string* undoText, CUSTOMMIDI* output, int32_t minimum,
                                int32_t maximum);
// Null texts are written as empty.
void Mapping_setCustomMidiParams(string* doText, string* undoText, CUSTOMMIDI* output, const char* data1,
                                 const char* data2, const char* channel, const char* triggerScript);
void Mapping_setCustomMidiTarget(string* doText, string* undoText, CUSTOMMIDI* output, int32_t target);
void Mapping_setCustomMidiTrigger(string* doText, string* undoText, CUSTOMMIDI* output, const int32_t modes[4]);

void Mapping_setExpressionField(string* doText, string* undoText, RuntimeExpression* variable, uint32_t flags);
// The status pair, count parameters (first and last number, then further
// data values; at most 256 are taken); further values = count - 2, at
// least 0.
void Mapping_setExpressionMidiMessage(string* doText, string* undoText, RuntimeExpression* variable,
                                      int32_t firstStatus, int32_t secondStatus, const int32_t* params,
                                      int32_t count);
void Mapping_setExpressionMidiScale(string* doText, string* undoText, RuntimeExpression* variable, int32_t minimum,
                                    int32_t maximum);
void Mapping_setExpressionMidiTarget(string* doText, string* undoText, RuntimeExpression* variable, int32_t target);
void Mapping_setExpressionMidiTrigger(string* doText, string* undoText, RuntimeExpression* variable, int32_t mode);
void Mapping_setExpressionOscAddress(string* doText, string* undoText, RuntimeExpression* variable,
                                     const char* address);
void Mapping_setExpressionOscScale(string* doText, string* undoText, RuntimeExpression* variable, float minimum,
                                   float maximum);
void Mapping_setExpressionOscTarget(string* doText, string* undoText, RuntimeExpression* variable, int32_t target);
void Mapping_setExpressionOscTrigger(string* doText, string* undoText, RuntimeExpression* variable, int32_t mode);
void Mapping_setExpressionText(string* doText, string* undoText, RuntimeExpression* variable, const char* text);

void Mapping_setScriptField(string* doText, string* undoText, SCRIPT* script, const char* address);
void Mapping_setScriptClock(string* doText, string* undoText, SCRIPT* script, int32_t clock);
void Mapping_setScriptClockDivision(string* doText, string* undoText, SCRIPT* script, int32_t division);
void Mapping_setScriptFlag(string* doText, string* undoText, SCRIPT* script, uint32_t flags);
void Mapping_setScriptMidiMessage(string* doText, string* undoText, SCRIPT* script, int32_t firstStatus,
                                  int32_t secondStatus, const int32_t* params, int32_t count);
void Mapping_setScriptMidiTarget(string* doText, string* undoText, SCRIPT* script, int32_t target);
void Mapping_setScriptText(string* doText, string* undoText, SCRIPT* script, const char* text);
void Mapping_setScriptTrigger(string* doText, string* undoText, SCRIPT* script, int32_t mode);
void Mapping_setScriptTriggerExpression(string* doText, string* undoText, SCRIPT* script, const char* text);
// With type 255 the notification name is written as "trigger_name".
void Mapping_setScriptTriggerType(string* doText, string* undoText, SCRIPT* script, int32_t type,
                                  const char* notificationName);

// A self-closing WINDOW element of the object with its three new default
// targets, under the path of its parent; nothing for the project root.
void Mapping_writeObjectTargets(string* doText, string* undoText, OBJECT* object, int32_t osc, int32_t midi,
                                int32_t kbmouse);
// Replaces both texts with one PROJECT element (new targets in DO, the
// project's current ones in UNDO, the device size in both).
void Mapping_writeProjectTargets(string* doText, string* undoText, int32_t osc, int32_t midi, int32_t kbmouse);

// Liveness: the record is one of its owner's records (found by address in
// the lists of the owner window, which must still live) and, for the
// checked form, still carries the name it had. The owner is given, so a
// freed record is never read.
bool Mapping_isLiveExpression(OBJECT* owner, uint64_t ownerSerial, const RuntimeExpression* variable);
bool Mapping_isLiveCustomMidi(OBJECT* owner, uint64_t ownerSerial, const CUSTOMMIDI* output);

// ---------------------------------------------------------------------------
// Lists.

void Mapping_listExpressionOscTargets(WINDOW* combo, RuntimeExpression* variable);
void Mapping_listRecordMidiTargets(WINDOW* combo, OBJECT* owner);
void Mapping_listObjectOscTargets(WINDOW* combo, OBJECT* object);
void Mapping_listObjectMidiTargets(WINDOW* combo, OBJECT* object);
void Mapping_listMidiMessages(WINDOW* combo);
void Mapping_listObjectRecords(WINDOW* combo, OBJECT* object);
void Mapping_listTriggerModes(WINDOW* combo, int32_t withNone);
void Mapping_triggerRuleText(WINDOW* combo, int32_t mode);
void Mapping_fillObjectOscTargets(OBJECT* object);
// The hint text of a trigger mode 0..6, or null.
const char* Mapping_triggerHint(int32_t mode);
// True when a "Property" entry is a MIDI output (its icon is the MIDI icon).
bool Mapping_isMidiEntry(struct COMBOITEM* item);
// The status a mapping is shown under in the message list: the status
// without its channel below 0xF0, the whole status from 0xF0.
int32_t Mapping_messageKind(int32_t status);

// ---------------------------------------------------------------------------
// Shown records. The OSC and MIDI inspectors act on the variable or MIDI
// output shown; setting one clears the others (script and resource too).

void Mapping_showExpression(RuntimeExpression* variable);
void Mapping_showCustomMidi(CUSTOMMIDI* output);
// The shown variable or MIDI output while it is still a live record of its
// owner, else null (and the slot is cleared).
RuntimeExpression* Mapping_shownExpression();
CUSTOMMIDI* Mapping_shownCustomMidi();

// The owner a record (kind 0 variable, 1 MIDI output, 2 script) was last
// reported with while the record and its owner live, else null (a record
// never reported, or removed). Never reads the record.
OBJECT* Mapping_reportedOwner(const void* record, int32_t kind);
// Notes a reported record with its owner, or forgets it (removed, or no
// owner). The chained hooks call it; forgetting all is for a new start.
void Mapping_noteRecord(const void* record, int32_t kind, OBJECT* owner, int32_t removed);
void Mapping_forgetRecords();

// While a project is opened or closed the runtime reports every element,
// often each several times: the inspectors that follow the reports (the
// OSC and MIDI pages and their lists, the script inspector) then only note
// that they are out of date, and Mapping_releaseViews refreshes each once
// with the records current by then. Holding twice is holding once.
void Mapping_holdViews();
void Mapping_releaseViews();
bool Mapping_viewsHeld();
// Notes that the OSC and MIDI pages, or the script inspector, are out of
// date while the views are held (nothing otherwise).
void Mapping_noteListsStale();
void Mapping_noteScriptViewStale();

// Seams to the rest of the plug-in. A null entry: the default (no local
// address; the shown-record slots kept here).
struct MappingHooks {
  void* user = nullptr;
  // The computer's own IPv4 address (host order) chosen on the settings page.
  uint32_t (*localAddress)(void* user) = nullptr;
  // Selects the record's project-tree item, or clears the tree's selection
  // when it has none.
  void (*selectTreeItem)(void* user, void* record) = nullptr;
  // Shows the variable in the script inspector's expression view (the
  // plug-in sets it to refresh the script inspector; null: nothing).
  void (*showInScriptInspector)(void* user, RuntimeExpression* variable) = nullptr;
  // The other two views of the current record (script, resource) are
  // cleared when a variable or a MIDI output is shown.
  void (*clearOtherViews)(void* user) = nullptr;
};
MappingHooks& Mapping_Hooks();

// ---------------------------------------------------------------------------
// The mapping inspectors' common window: a scrolling custom window that
// paints its scroll bars over its rows.

class MappingInspectorWindow : public CUSTOMWINDOW {
 public:
  int32_t onPaint(int32_t width, int32_t height) override;
  // Shows the chosen record: the variable, or else the MIDI output (both
  // null: none).
  virtual void showRecord(RuntimeExpression* variable, CUSTOMMIDI* output) {
    (void)variable;
    (void)output;
  }
  // Shows the project's trigger rule (the MIDI inspector has a row for it).
  virtual void showTriggerRule() {}
  // Fills the "Default Target" row again, when it shows an object, for the
  // object a choice there edits now, with that object's target as it is
  // now (an action, Undo or Redo may have changed either).
  virtual void refreshDefaultTarget() {}
};

// Shows the project's trigger rule in the MIDI mapping inspector (when it
// exists).
void MIDIMapping_RefreshTriggerRule();

// ---------------------------------------------------------------------------
// MIDI map window and automatic mapping.

// Searches the runtime's MIDI mapping table for the first run of free
// numbers of the kind (0x90 or 0xB0) as long as the variable has values
// (at least 1), channel by channel. A number in taken (8192 flags indexed
// like the table; null: none) is not free. 1 with the status pair and the
// number pair, else 0.
int32_t Mapping_findFreeMidiRange(RuntimeExpression* variable, int32_t kind, int32_t statusPair[2],
                                  int32_t numberPair[2], const uint8_t* taken);
// "AutoMap Expression" for the variable with the preference's target and
// kind: 1 when an action was run.
int32_t Mapping_autoMapExpression(RuntimeExpression* variable);
// Adds the rows of one object's variables and MIDI outputs to the list.
void Mapping_formatMidiMapCell(OBJECT* object, WINDOW* list);
void Mapping_refreshMidiMap(WINDOW* list);
intptr_t Mapping_midiMapProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// The "Manage Resolutions" frame's procedure.
intptr_t OrvexPlugin_resolutionFrameProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
