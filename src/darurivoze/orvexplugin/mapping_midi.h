// The MIDI mapping inspector (below the "MIDI" dock frame) with its
// object-level rows, and the runtime hooks that keep the mapping views up
// to date. User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/orvexplugin/mapping.h"
#include "window/window.h"

class CUSTOMMIDI;
class CustomMIDIMappingInspector;
class ExpressionMIDIMappingInspector;
class OBJECT;
class RuntimeExpression;
struct RuntimeHostHooks;

class MIDIMappingInspector : public MappingInspectorWindow {
 public:
  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
  void showRecord(RuntimeExpression* variable, CUSTOMMIDI* output) override;
  void showTriggerRule() override;
  void refreshDefaultTarget() override;

  void refreshTargets(OBJECT* object);

  WINDOW* stack = nullptr;
  CUSTOMWINDOW* host = nullptr;
  ExpressionMIDIMappingInspector* expressionPage = nullptr;
  CustomMIDIMappingInspector* customMidiPage = nullptr;
  WINDOW* noSelection = nullptr;
  // The object whose targets the rows show, followed by its window serial.
  OBJECT* shownObject = nullptr;
  uint64_t shownSerial = 0;
};

// Identifiers of the outer MIDI inspector's rows and controls.
constexpr uint32_t MIDIMAP_ROW_DEFAULT_TARGET = 0xF6504D41u;
constexpr uint32_t MIDIMAP_LABEL_DEFAULT_TARGET = 0xF207C493u;
constexpr uint32_t MIDIMAP_COMBO_DEFAULT_TARGET = 0x6C3A5F53u;
constexpr uint32_t MIDIMAP_ROW_TRIGGER_RULE = 0x8F12F364u;
constexpr uint32_t MIDIMAP_LABEL_TRIGGER_RULE = 0x669A0A5Eu;
constexpr uint32_t MIDIMAP_COMBO_TRIGGER_RULE = 0x44D08AE6u;

// The "MIDI" dock frame's procedure.
intptr_t Mapping_buildMidiInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void MIDIMapping_showExpression(RuntimeExpression* variable);
void MIDIMapping_showCustomMidi(CUSTOMMIDI* output);
// Fills the outer inspector's object-level rows (when it exists).
void MIDIMapping_refreshTargets(OBJECT* object);
// Runtime hook installed by the plug-in (the interface-switch hook is
// plugin_hooks.h's).
void Mapping_onTriggerRuleChanged();

// Called by the runtime hooks when a record of an owner was created or
// removed: the "Property" lists showing that owner are filled again.
void Mapping_recordsChanged(OBJECT* owner);
// Puts Mapping_recordsChanged behind the variable and MIDI-output hooks of
// the table (after whatever they do already), and notes every reported
// variable, MIDI output and script with its owner before the hooks run (see
// Mapping_reportedOwner); call once after the table is filled.
void Mapping_chainHostHooks(RuntimeHostHooks* hooks);

namespace mapping {
// The "MIDI" dock frame's inspector, or null.
MIDIMappingInspector* FindMidiInspector();
}  // namespace mapping
