#include "bridge/midi_tables.h"

namespace {

struct MidiStatusRow {
  const char* name;
  const char* shortName;
  int32_t length;
  const char* param1;
  const char* param2;
  int32_t valueBytes;
  int32_t numberFirst;
};

// Indexed by the high four bits of a status below 0xF0; rows 0 to 7 are the
// data bytes, row 15 is never reached.
constexpr MidiStatusRow kChannelRows[16] = {
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"", "", 1, "", "", 0, 0},
    {"Note Off", "NoteOff", 3, "pitch", "velocity", 1, 1},
    {"Note On", "NoteOn", 3, "pitch", "velocity", 1, 1},
    {"Key Pressure", "KeyPress", 3, "key", "pressure", 1, 1},
    {"Control Change", "CtrlChange", 3, "controller", "value", 1, 1},
    {"Program Change", "ProgChange", 2, "preset", "", 1, 0},
    {"Channel Pressure", "Ch.Pressure", 2, "pressure", "", 1, 0},
    {"Pitch Bend", "PitchBend", 3, "bend", "", 2, 0},
    {"", "", 1, "", "", 0, 0},
};

// Indexed by the low four bits of 0xF0 to 0xFF.
constexpr MidiStatusRow kSystemRows[16] = {
    {"System Exclusive", "SysEx", 3, "vendor", "", 1, 0},
    {"", "", 1, "", "", 0, 0},
    {"Song Position", "SongPos", 3, "position", "", 2, 0},
    {"Song Select", "SongSel", 2, "song", "", 1, 0},
    {"", "", 1, "", "", 0, 0},
    {"Bus Select", "BusSel", 2, "bus", "", 1, 0},
    {"Tune Request", "TuneReq", 1, "", "", 0, 0},
    {"End of SysEx", "SysEnd", 1, "", "", 1, 0},
    {"Timing Tick", "Tick", 1, "", "", 1, 0},
    {"", "", 1, "", "", 0, 0},
    {"Start Song", "Start", 1, "", "", 1, 0},
    {"Continue Song", "Continue", 1, "", "", 1, 0},
    {"Stop Song", "Stop", 1, "", "", 1, 0},
    {"", "", 1, "", "", 0, 0},
    {"Active Sensing", "Sensing", 1, "", "", 1, 0},
    {"System Reset", "Reset", 1, "", "", 1, 0},
};

constexpr int32_t kPicker[MIDI_PICKER_COUNT] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0,
                                                0xF0, 0xF2, 0xF3, 0xF5, 0xF6, 0xF7, 0xF8,
                                                0xFA, 0xFB, 0xFC, 0xFE, 0xFF};

// The row of a status, or null outside 0 to 255 (taken unsigned, so
// negative values are outside too).
const MidiStatusRow* RowOf(int32_t status) {
  uint32_t value = uint32_t(status);
  if (value > 255) return nullptr;
  if (value < 0xF0) return &kChannelRows[value >> 4];
  return &kSystemRows[value - 0xF0];
}

}  // namespace

const char* Midi_StatusName(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->name : "";
}

const char* Midi_StatusShortName(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->shortName : "";
}

const char* Midi_Param1Name(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->param1 : "";
}

const char* Midi_Param2Name(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->param2 : "";
}

int32_t Midi_MessageLength(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->length : 1;
}

int32_t Midi_ValueBytes(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->valueBytes : 0;
}

int32_t Midi_HasNumberParam(int32_t status) {
  const MidiStatusRow* row = RowOf(status);
  return row ? row->numberFirst : 0;
}

int32_t Midi_StatusAt(int32_t index) {
  if (index < 0 || index >= MIDI_PICKER_COUNT) return 0;
  return kPicker[index];
}
