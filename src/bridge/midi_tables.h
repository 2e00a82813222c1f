// What MIDI status bytes mean: message lengths, the names the user
// interface shows for a status and its data bytes, and how wide the value
// that a mapping drives is.
//
// Every function takes a signed 32-bit status value. Values outside 0 to 255
// (negative ones included) give the function's default. A value below 0xF0
// selects a row of the channel table by its high four bits (data bytes 0x00
// to 0x7F reach the empty rows 0 to 7); 0xF0 to 0xFF select a row of the
// system table by the low four bits. The lengths are the table's own, also
// where they differ from the MIDI standard (0xF0 counts 3, 0xF1 1, 0xF5 2).
// Pure tables: any thread.
#pragma once

#include <cstdint>

// Number of entries of the picker list (Midi_StatusAt).
constexpr int32_t MIDI_PICKER_COUNT = 19;

// Long name ("Note On"); "" outside 0 to 255. Never null.
const char* Midi_StatusName(int32_t status);
// Short name ("NoteOn"); "" outside 0 to 255.
const char* Midi_StatusShortName(int32_t status);
// Name of the first data byte ("pitch"); "" outside 0 to 255.
const char* Midi_Param1Name(int32_t status);
// Name of the second data byte ("velocity"); "" outside 0 to 255.
const char* Midi_Param2Name(int32_t status);
// Message length in bytes; 1 outside 0 to 255.
int32_t Midi_MessageLength(int32_t status);
// How many 7-bit bytes the mapped value occupies (2 for pitch bend and song
// position); 0 outside 0 to 255.
int32_t Midi_ValueBytes(int32_t status);
// 1 when a note, key or controller number precedes the value byte; 0
// outside 0 to 255.
int32_t Midi_HasNumberParam(int32_t status);
// The status byte of picker entry index (0 to 18); 0 for any other index.
int32_t Midi_StatusAt(int32_t index);
