// The MIDI status tables: every row of both tables, the defaults outside
// 0..255 and the picker list.
#include <gtest/gtest.h>

#include <string>

#include "bridge/midi_tables.h"

namespace {

struct StatusCase {
  int32_t status;
  const char* name;
  const char* shortName;
  int32_t length;
  const char* param1;
  const char* param2;
  int32_t valueBytes;
  int32_t numberFirst;
};

// Both tables whole, with each channel row reached from two channels and the
// data-byte rows from both ends.
const StatusCase kCases[] = {
    {0x00, "", "", 1, "", "", 0, 0},
    {0x40, "", "", 1, "", "", 0, 0},
    {0x7F, "", "", 1, "", "", 0, 0},
    {0x80, "Note Off", "NoteOff", 3, "pitch", "velocity", 1, 1},
    {0x8F, "Note Off", "NoteOff", 3, "pitch", "velocity", 1, 1},
    {0x90, "Note On", "NoteOn", 3, "pitch", "velocity", 1, 1},
    {0x93, "Note On", "NoteOn", 3, "pitch", "velocity", 1, 1},
    {0xA0, "Key Pressure", "KeyPress", 3, "key", "pressure", 1, 1},
    {0xAA, "Key Pressure", "KeyPress", 3, "key", "pressure", 1, 1},
    {0xB0, "Control Change", "CtrlChange", 3, "controller", "value", 1, 1},
    {0xBF, "Control Change", "CtrlChange", 3, "controller", "value", 1, 1},
    {0xC0, "Program Change", "ProgChange", 2, "preset", "", 1, 0},
    {0xC5, "Program Change", "ProgChange", 2, "preset", "", 1, 0},
    {0xD0, "Channel Pressure", "Ch.Pressure", 2, "pressure", "", 1, 0},
    {0xDE, "Channel Pressure", "Ch.Pressure", 2, "pressure", "", 1, 0},
    {0xE0, "Pitch Bend", "PitchBend", 3, "bend", "", 2, 0},
    {0xE7, "Pitch Bend", "PitchBend", 3, "bend", "", 2, 0},
    {0xF0, "System Exclusive", "SysEx", 3, "vendor", "", 1, 0},
    {0xF1, "", "", 1, "", "", 0, 0},
    {0xF2, "Song Position", "SongPos", 3, "position", "", 2, 0},
    {0xF3, "Song Select", "SongSel", 2, "song", "", 1, 0},
    {0xF4, "", "", 1, "", "", 0, 0},
    {0xF5, "Bus Select", "BusSel", 2, "bus", "", 1, 0},
    {0xF6, "Tune Request", "TuneReq", 1, "", "", 0, 0},
    {0xF7, "End of SysEx", "SysEnd", 1, "", "", 1, 0},
    {0xF8, "Timing Tick", "Tick", 1, "", "", 1, 0},
    {0xF9, "", "", 1, "", "", 0, 0},
    {0xFA, "Start Song", "Start", 1, "", "", 1, 0},
    {0xFB, "Continue Song", "Continue", 1, "", "", 1, 0},
    {0xFC, "Stop Song", "Stop", 1, "", "", 1, 0},
    {0xFD, "", "", 1, "", "", 0, 0},
    {0xFE, "Active Sensing", "Sensing", 1, "", "", 1, 0},
    {0xFF, "System Reset", "Reset", 1, "", "", 1, 0},
    // Outside 0..255: the defaults.
    {256, "", "", 1, "", "", 0, 0},
    {300, "", "", 1, "", "", 0, 0},
    {-1, "", "", 1, "", "", 0, 0},
    {-112, "", "", 1, "", "", 0, 0},
    {INT32_MIN, "", "", 1, "", "", 0, 0},
    {INT32_MAX, "", "", 1, "", "", 0, 0},
};

TEST(MidiTables, EveryRowOfBothTables) {
  for (const StatusCase& c : kCases) {
    SCOPED_TRACE(c.status);
    EXPECT_STREQ(Midi_StatusName(c.status), c.name);
    EXPECT_STREQ(Midi_StatusShortName(c.status), c.shortName);
    EXPECT_EQ(Midi_MessageLength(c.status), c.length);
    EXPECT_STREQ(Midi_Param1Name(c.status), c.param1);
    EXPECT_STREQ(Midi_Param2Name(c.status), c.param2);
    EXPECT_EQ(Midi_ValueBytes(c.status), c.valueBytes);
    EXPECT_EQ(Midi_HasNumberParam(c.status), c.numberFirst);
  }
}

TEST(MidiTables, EveryStatusByteHasAnAnswerAndNoNullName) {
  for (int32_t s = -3; s < 260; ++s) {
    ASSERT_NE(Midi_StatusName(s), nullptr);
    ASSERT_NE(Midi_StatusShortName(s), nullptr);
    ASSERT_NE(Midi_Param1Name(s), nullptr);
    ASSERT_NE(Midi_Param2Name(s), nullptr);
    int32_t length = Midi_MessageLength(s);
    EXPECT_TRUE(length >= 1 && length <= 3) << s;
  }
}

TEST(MidiTables, PickerList) {
  const int32_t expected[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xF2, 0xF3,
                              0xF5, 0xF6, 0xF7, 0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF};
  ASSERT_EQ(int32_t(std::size(expected)), MIDI_PICKER_COUNT);
  for (int32_t i = 0; i < MIDI_PICKER_COUNT; ++i) {
    EXPECT_EQ(Midi_StatusAt(i), expected[i]) << i;
    // Every entry has a name for the picker to show.
    EXPECT_NE(std::string(Midi_StatusName(Midi_StatusAt(i))), "") << i;
  }
  EXPECT_EQ(Midi_StatusAt(7), 0xF0);
  EXPECT_EQ(Midi_StatusAt(18), 0xFF);
  EXPECT_EQ(Midi_StatusAt(19), 0);
  EXPECT_EQ(Midi_StatusAt(-1), 0);
  EXPECT_EQ(Midi_StatusAt(INT32_MIN), 0);
}

}  // namespace
