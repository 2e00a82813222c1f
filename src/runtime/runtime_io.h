// The runtime's input and output records and operations: storing received
// values into variables, the OSC target bundles, the MIDI mapping of a
// variable and the custom MIDI outputs.
#pragma once

#include <cstdint>

#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"

// Variable flags of the output mappings.
constexpr uint32_t VARIABLE_KBMOUSE_SCALE = 0x2;
constexpr uint32_t VARIABLE_OSC_SCALE = 0x4;
constexpr uint32_t VARIABLE_MIDI_SCALE = 0x10;

// Custom MIDI output flags.
constexpr uint32_t CUSTOMMIDI_ENABLED = 0x1;
constexpr uint32_t CUSTOMMIDI_SCALE = 0x10;

// Stores n values into the variable from element first (-1: the whole
// list). raw = 0 lets a widget variable apply its OSC scale. 1 when values
// were stored: never for a function, no values, a widget being touched, or
// a start past the element count.
int32_t Variable_StoreValues(RuntimeExpression* variable, int32_t first, const Parser_Value* values, int32_t n,
                             int32_t raw);

// Adds one message to the target's bundle; a full bundle is sent first. A
// message of more than 1452 bytes is dropped (false).
bool OscTarget_AppendMessage(RuntimeOscTarget* target, const uint8_t* message, int32_t size);
// The variable's values as one message to its OSC address; false when the
// variable has no address.
bool OscTarget_SendVariable(RuntimeOscTarget* target, RuntimeExpression* variable);
// Sends a non-empty bundle to a target with address and port; the bundle
// is emptied in any case.
void OscTarget_Flush(RuntimeOscTarget* target);

// Value bytes of a status (the runtime's own copy: the port handlers'
// Midi_ValueBytes sits in a higher layer): 2 for 0xE0 and 0xF2; 0 for 0xF1, 0xF4, 0xF6,
// 0xF9, 0xFD and statuses below 0x80; else 1.
int32_t Runtime_MidiValueBytes(int32_t status);
// Scales a value for a status of w value bytes: with scale on, a 0..1 value
// into the 14-bit scale's range; else clamped to 0..top and rounded.
uint16_t Midi_ScaleValue(float value, int32_t valueBytes, int32_t scaleOn, int32_t minimum, int32_t maximum);

// The MIDI mapping of one variable (mask: per-element send decisions, or
// null to compare with the last values sent).
bool MidiTarget_SendVariable(RuntimeMidiTarget* target, RuntimeExpression* variable, const uint8_t* mask);
// One custom MIDI output.
void CustomMidi_Process(CUSTOMMIDI* output);
