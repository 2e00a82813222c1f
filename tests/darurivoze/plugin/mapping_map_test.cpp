// The MIDI map window: rows per status family of variables and MIDI
// outputs, the targets' texts, and the window run modally (refresh, close,
// minimum and remembered size).
#include <gtest/gtest.h>

#include "controls/list.h"
#include "controls/messagebox.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "platform/keys.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

using namespace maptest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class MapTest : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    list_ = Window_Create("LIST", "", WindowLayout_Of(0, 0, 600, 300), main_, 10, WindowCreatedCallback());
    ASSERT_NE(nullptr, list_);
    List_SetSortFunction(list_, nullptr);
    for (int i = 0; i < 7; i++) List_AddColumnText(list_, "c", nullptr, 0, 0, nullptr);
  }
  static Rows Read(WINDOW* list) {
    Rows rows;
    for (LISTROW* r = List_GetFirstRow(list); r; r = ListRow_GetNext(r)) {
      std::vector<std::string> cells;
      for (LISTCELL* c = ListRow_GetFirstCell(r); c; c = ListCell_GetNext(c)) {
        dstring t;
        ListCell_GetText(c, &t);
        cells.push_back(S(t));
      }
      rows.push_back(cells);
    }
    return rows;
  }
  RuntimeExpression* Mapped(const std::string& name, int32_t n, int32_t target, int32_t s1, int32_t s2, int32_t p1,
                            int32_t p2, std::vector<int32_t> extra = {}) {
    RuntimeExpression* v = AddVariable(nullptr, name + "=0");
    EXPECT_NE(nullptr, v);
    if (!v) return nullptr;
    EXPECT_EQ(1, RuntimeExpression::resize(v, n, 0));
    RuntimeExpression::setCount(v, n);
    dstring d, u;
    std::vector<int32_t> p = {p1, p2};
    p.insert(p.end(), extra.begin(), extra.end());
    Mapping_setExpressionMidiTarget(&d, &u, v, target);
    Mapping_setExpressionMidiMessage(&d, &u, v, s1, s2, p.data(), int32_t(p.size()));
    RunTexts("MIDI Mapping", S(d), S(u));
    return v;
  }
  WINDOW* list_ = nullptr;
};

TEST_F(MapTest, VariableRowsPerStatusFamily) {
  Action("Project", "<PROJECT midi_target=\"2\" width=\"800\" height=\"600\"/>");
  struct Case {
    const char* name;
    int32_t n, target, s1, s2, p1, p2;
    std::vector<int32_t> extra;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"notes", 3, 0, 0x90, 0x91, 60, 61, {},
       {{"a", "90", "1", "Note On", "60", "a", "MIDI 0"},
        {"a", "90", "1", "Note On", "61", "a", "MIDI 0"},
        {"a", "90", "2", "Note On", "60", "a", "MIDI 0"}}},
      {"numbers counting down", 3, 1, 0xB0, 0xB0, 5, 3, {},
       {{"b", "B0", "1", "Control Change", "5", "b", "MIDI 1"},
        {"b", "B0", "1", "Control Change", "4", "b", "MIDI 1"},
        {"b", "B0", "1", "Control Change", "3", "b", "MIDI 1"}}},
      {"ends after the last channel", 5, 1, 0x80, 0x80, 1, 2, {},
       {{"c", "80", "1", "Note Off", "1", "c", "MIDI 1"}, {"c", "80", "1", "Note Off", "2", "c", "MIDI 1"}}},
      {"program change per channel", 2, 1, 0xC0, 0xC2, 0, 0, {},
       {{"d", "C0", "1", "Program Change", "d", "-", "MIDI 1"}, {"d", "C0", "2", "Program Change", "d", "-", "MIDI 1"}}},
      {"project target", 1, -3, 0xE0, 0xE0, 0, 0, {},
       {{"e", "E0", "1", "Pitch Bend", "e", "-", "MIDI 2 (Project)"}}},
      {"system exclusive", 1, 0, 0xF0, 0xF0, 0, 0, {1, 2, 3},
       {{"1, 2, 3", "F0", "-", "System Exclusive", "1, 2, 3", "-", "MIDI 0"}}},
      {"song position", 1, 0, 0xF2, 0xF2, 0, 0, {}, {{"g", "F2", "-", "Song Position", "g", "-", "MIDI 0"}}},
      {"timing tick", 1, 0, 0xF8, 0xF8, 0, 0, {}, {{"h", "F8", "-", "Timing Tick", "-", "-", "MIDI 0"}}},
      {"no target", 1, -1, 0x90, 0x90, 0, 0, {}, {}},
      {"no status", 1, 0, 0xF1, 0xF1, 0, 0, {}, {}},
  };
  const char* names = "abcdefghij";
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeExpression* v = Mapped(std::string(1, names[i++]), c.n, c.target, c.s1, c.s2, c.p1, c.p2, c.extra);
    ASSERT_NE(nullptr, v);
    List_RemoveAllRows(list_);
    // Only this variable's rows: every other one is taken off its target.
    for (RuntimeExpression* o = Root()->variables.first; o; o = o->next) {
      if (o == v || o->midi.target == -1) continue;
      dstring d, u;
      Mapping_setExpressionMidiTarget(&d, &u, o, -1);
      RunTexts("MIDI Target", S(d), S(u));
    }
    Mapping_formatMidiMapCell(Root(), list_);
    EXPECT_EQ(c.rows, Read(list_));
  }
}

TEST_F(MapTest, NestedNamesAndMidiOutputs) {
  OBJECT* box = Object_From(Make("Container", "box"));
  OBJECT* knob = Object_From(Make("Knob", "kn", box));
  ASSERT_TRUE(box && knob);
  RuntimeExpression* x = FindVariable(knob, "x");
  dstring d, u;
  Mapping_setExpressionMidiTarget(&d, &u, x, 3);
  const int32_t p[2] = {7, 7};
  Mapping_setExpressionMidiMessage(&d, &u, x, 0xB4, 0xB4, p, 2);
  RunTexts("MIDI Mapping", S(d), S(u));
  CUSTOMMIDI* notes = AddMidi(knob, "notes", "data1=\"60\" data2=\"x*127\" target=\"1\"");
  CUSTOMMIDI* raw = AddMidi(knob, "raw", "message=\"0xB0\" data1=\"1\" data2=\"zz+\" target=\"1\"");
  CUSTOMMIDI* program = AddMidi(knob, "prog", "message=\"0xC0\" data1=\"5\" target=\"0\"");
  ASSERT_TRUE(notes && raw && program);
  // The values the runtime computed last.
  notes->lastCounts[0] = 1;
  notes->lastData1[0] = 126;
  notes->lastCounts[1] = 3;
  notes->lastData2[0] = 10, notes->lastData2[1] = 20, notes->lastData2[2] = 30;
  notes->lastChannel = 2;
  raw->lastCounts[0] = 2;
  raw->lastData1[0] = 1, raw->lastData1[1] = 2;
  raw->lastCounts[1] = 1;
  program->lastCounts[0] = 2;
  program->lastData1[0] = 5, program->lastData1[1] = 6;
  List_RemoveAllRows(list_);
  Mapping_formatMidiMapCell(knob, list_);
  const Rows expected = {
      {"box.kn.x", "B0", "5", "Control Change", "7", "x", "MIDI 3"},
      // One data1 value, three data2 values: numbers count up and stop above 127.
      {"notes", "90", "3", "Note On", "126", "10", "MIDI 1"},
      {"notes", "90", "3", "Note On", "127", "20", "MIDI 1"},
      // data2 without compiled code: its text (wrapped for an operator) and the index.
      // Outputs in list order (by name).
      {"prog", "C0", "1", "Program Change", "5", "-", "MIDI 0"},
      {"prog", "C0", "1", "Program Change", "6", "-", "MIDI 0"},
      {"raw", "B0", "1", "Control Change", "1", "(zz+)[0]", "MIDI 1"},
      {"raw", "B0", "1", "Control Change", "2", "(zz+)[0]", "MIDI 1"},
  };
  EXPECT_EQ(expected, Read(list_));
}

TEST_F(MapTest, TheWindowRunsModally) {
  Mapped("a", 2, 0, 0x90, 0x90, 1, 2);
  WINDOW* frame = Window_Create("FRAME", "Midi Mapping", WindowLayout_Of(0, 0, 0, 0), main_, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, frame);
  Window_SetProc(frame, Mapping_midiMapProc, 1);
  WINDOW* list = ById(frame, 10);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(2u, Read(list).size());
  EXPECT_NE(nullptr, List_GetSelectedRow(list));
  EXPECT_EQ(540, Window_GetWidth(frame));
  EXPECT_EQ(400, Window_GetHeight(frame));
  // Below the minimum it stays at 200 x 160.
  Window_Resize(frame, 100, 50, 0);
  EXPECT_EQ(200, Window_GetWidth(frame));
  EXPECT_EQ(160, Window_GetHeight(frame));
  Window_Resize(frame, 610, 420, 0);
  QueueModal([&](WINDOW* dialog, const std::string&) {
    EXPECT_EQ(frame, dialog);
    // Refresh fills again from the project.
    Mapped("b", 1, 0, 0xB0, 0xB0, 9, 9);
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, 0x72656672, 0, 0);
    EXPECT_EQ(3u, Read(ById(dialog, 10)).size());
    Window_SendMessage(dialog, MSG_KEYDOWN, KEY_ESCAPE, 0, 0);
  });
  EXPECT_EQ(0, Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("map")));
  Window_Destroy(frame);
  int32_t w = 0, h = 0;
  Mapping_midiMapSize(&w, &h);
  EXPECT_EQ(610, w);
  EXPECT_EQ(420, h);
  // The resolution manager's frame: Escape closes with 1.
  WINDOW* manager = Window_Create("FRAME", "Manage Resolutions", WindowLayout_Of(0, 0, 300, 200), main_, 0,
                                  WindowCreatedCallback());
  Window_SetProc(manager, OrvexPlugin_resolutionFrameProc, 0);
  QueueModal([](WINDOW* dialog, const std::string&) { Window_SendMessage(dialog, MSG_KEYDOWN, KEY_ESCAPE, 0, 0); });
  EXPECT_EQ(1, Window_RunModal(manager, 0, Dialog_ModalFrame, const_cast<char*>("resolutions")));
  Window_Destroy(manager);
}

}  // namespace
