// The "Default Target" rows of MAPPING > OSC and MIDI in the running
// editor, worked with the pointer and the keys as a user works them: each
// shows the target of the object a choice there edits, as that target is
// after every action, Undo and Redo; with nothing selected that is the
// project, whose list has neither a Parent nor a Project entry.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/combo.h"
#include "controls/dock.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "platform/keys.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "window/xml_window.h"

using namespace plugtest;

namespace {

std::string DtText(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

void DtAction(const char* label, const std::string& text) {
  dstring d;
  d.set(text.c_str());
  Doc().doAction(label, &d, nullptr);
}

WINDOW* DtPage() {
  if (WINDOW* page = Runtime_FindInterfaceByIndex(Doc().root, 0)) return page;
  DtAction("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
  return Runtime_FindInterfaceByIndex(Doc().root, 0);
}

// The fader "F" of the first page (made when missing), or null.
WINDOW* DtFader(bool make) {
  WINDOW* page = DtPage();
  if (!page) return nullptr;
  for (WINDOW* w = page->first; w; w = w->next) {
    if (std::string(w->text.c_str()) == "F") return w;
  }
  if (!make) return nullptr;
  dstring path, end;
  Window_WriteXmlPathEnd(&end, Window_WriteXmlPath(page, &path, Doc().root));
  DtAction("Create", DtText(path) +
                         "<COPY>\n<WINDOW class=\"Fader\" text=\"F\" x=\"40\" y=\"40\" width=\"60\" height=\"120\"/>\n"
                         "</COPY>\n" +
                         DtText(end));
  return DtFader(false);
}

// Input as the desktop delivers it; a frame runs after each gesture.
void DtClickAt(int32_t x, int32_t y) {
  ClickScreenAt(x, y);
  MainFrame();
}

// The middle of the window, or a point near its left edge half way down.
void DtClick(WINDOW* w, bool centre) {
  Rect r;
  Window_GetScreenRect(w, &r);
  DtClickAt(centre ? r.x + r.width / 2 : r.x + std::min(8, r.width / 2), r.y + r.height / 2);
}

void DtKey(int32_t key, bool control = false) {
  if (control) Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYDOWN, key, 0);
  Window_DispatchInput(MSG_KEYUP, key, 0);
  if (control) Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
  MainFrame();
}

// The tab of a docked window in its dock's tab strip.
void DtClickTab(WINDOW* docked) {
  int32_t x = 0, y = 0;
  ASSERT_TRUE(DockTabPoint(docked, &x, &y));
  DtClickAt(x, y);
}

// Opens the combo's list with a click and takes the entry carrying the data
// with the keys while the list runs.
void DtChoose(WINDOW* combo, intptr_t data) {
  COMBOITEM* item = Combo_GetFirstItem(combo);
  while (item && reinterpret_cast<intptr_t>(ComboItem_GetData(item)) != data) item = ComboItem_GetNext(item);
  ASSERT_NE(nullptr, item) << "no entry with the data " << data;
  // Near the box's left edge, half way down.
  Rect r;
  Window_GetScreenRect(combo, &r);
  ChooseComboItem(combo, item, r.x + std::min(8, r.width / 2), r.y + r.height / 2);
  MainFrame();
}

// What a row's box shows, then what its list offers: "OSC 3 |
// [None][OSC 0]...".
std::string DtShows(WINDOW* combo) {
  if (!combo) return "(no row)";
  std::string out = combo->text.c_str();
  out += Window_IsEnabled(combo) ? " |" : " (disabled) |";
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    cstring<64> t;
    ComboItem_GetText(i, &t);
    out += std::string(" [") + t.c_str() + "]";
  }
  return out;
}

const std::string kDtOscList = " | [None] [OSC 0] [OSC 1] [OSC 2] [OSC 3] [OSC 4] [OSC 5] [OSC 6] [OSC 7]";
const std::string kDtMidiList = " | [None] [MIDI 0] [MIDI 1] [MIDI 2] [MIDI 3] [MIDI 4] [MIDI 5] [MIDI 6] [MIDI 7]";

class DefaultTargetTest : public PluginTest {
 protected:
  // The boxes of the "Default Target" rows of the OSC and MIDI pages.
  static WINDOW* OscBox() {
    WINDOW* inspector = Window_FindById(OrvexPlugin_State().oscFrame, Editor_hashName("OSCMappingInspector"));
    return inspector ? Window_FindById(inspector, 3) : nullptr;
  }
  static WINDOW* MidiBox() { return Window_FindById(OrvexPlugin_State().midiFrame, MIDIMAP_COMBO_DEFAULT_TARGET); }
};

// The fader's own target chosen and taken back, then the fader deleted and
// the project's target chosen, each step taken back and done again: after
// each gesture both rows show what a choice there would edit, as it is
// then. The fader sits on a page of the project, whose targets are the
// start's: OSC none, MIDI 0.
TEST_F(DefaultTargetTest, TheRowsShowTheTargetAsItIsAfterEveryActionUndoAndRedo) {
  ASSERT_EQ(0, RunEditor([&] {
    ASSERT_NE(nullptr, DtFader(true));
    OrvexPluginState& s = OrvexPlugin_State();
    DtClickTab(s.mappingDock);
    DtClickTab(s.oscFrame);
    ASSERT_NE(nullptr, OscBox());
    ASSERT_NE(nullptr, MidiBox());
    const std::string faderOsc = kDtOscList + " [Parent (None)]";
    const std::string faderMidi = kDtMidiList + " [Parent (MIDI 0)]";
    struct Step {
      const char* gesture;
      std::function<void()> act;
      int32_t selected;  // the selection's size afterwards
      std::string osc, midi;
    };
    const std::vector<Step> steps = {
        {"the fader clicked", [] { DtClick(DtFader(false), true); }, 1, "Parent (None)" + faderOsc,
         "Parent (MIDI 0)" + faderMidi},
        {"OSC 5 chosen for the fader", [] { DtChoose(OscBox(), 5); }, 1, "OSC 5" + faderOsc,
         "Parent (MIDI 0)" + faderMidi},
        {"Ctrl+Z", [] { DtKey('Z', true); }, 1, "Parent (None)" + faderOsc, "Parent (MIDI 0)" + faderMidi},
        {"Ctrl+Y", [] { DtKey('Y', true); }, 1, "OSC 5" + faderOsc, "Parent (MIDI 0)" + faderMidi},
        // Nothing is selected: the project, with its own list.
        {"Delete", [] { DtKey(KEY_DELETE); }, 0, "None" + kDtOscList, "MIDI 0" + kDtMidiList},
        {"OSC 3 chosen for the project", [] { DtChoose(OscBox(), 3); }, 0, "OSC 3" + kDtOscList,
         "MIDI 0" + kDtMidiList},
        {"Ctrl+Z", [] { DtKey('Z', true); }, 0, "None" + kDtOscList, "MIDI 0" + kDtMidiList},
        // The fader comes back unselected and its first variable is shown:
        // an OSC choice edits the project, a MIDI choice the variable's
        // owner.
        {"Ctrl+Z", [] { DtKey('Z', true); }, 0, "None" + kDtOscList, "Parent (MIDI 0)" + faderMidi},
        {"Ctrl+Y", [] { DtKey('Y', true); }, 0, "None" + kDtOscList, "MIDI 0" + kDtMidiList},
        {"Ctrl+Y", [] { DtKey('Y', true); }, 0, "OSC 3" + kDtOscList, "MIDI 0" + kDtMidiList},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.gesture);
      step.act();
      ASSERT_EQ(step.selected, Doc().selection.count);
      EXPECT_EQ(step.osc, DtShows(OscBox()));
      EXPECT_EQ(step.midi, DtShows(MidiBox()));
    }
    EXPECT_EQ(3, Rt().rootObject->oscTarget[0]);
    EXPECT_EQ(nullptr, DtFader(false));
  }));
}

}  // namespace
