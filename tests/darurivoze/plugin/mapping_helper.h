// Test support for the plug-in's mapping: a headless desktop with the
// controls and the built-in fonts, the editor's document root with an
// editor-mode runtime on it, the widget kinds, a plug-in that accepts every
// change (or refuses on cue) and records it, the "OSC" and "MIDI" dock
// frames with their inspectors, and a queue of answers for modal windows:
// a modal window with no answer queued fails the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/plugin/runtime_editor_helper.h"
#include "window/window.h"

class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;

namespace maptest {

// A step for the next modal window: (its frame, its kind).
using ModalStep = std::function<void(WINDOW* dialog, const std::string& kind)>;
void QueueModal(ModalStep step);
// Answers a message box with its button, recording its text.
ModalStep AnswerBox(int32_t button, std::string* text = nullptr);

std::string S(const string& s);
// Any window below the root with that id (depth first), or null.
WINDOW* ById(WINDOW* root, uint32_t id);

class MappingPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string* text) override;
  std::vector<std::string> changes;
  int32_t accept = 1;
};

class MappingTest : public rtedtest::RuntimeEditorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the document's DO and UNDO texts as the inspectors do.
  void RunTexts(const char* label, const std::string& doText, const std::string& undoText);
  RuntimeExpression* AddVariable(OBJECT* owner, const std::string& name, const std::string& extra = "");
  CUSTOMMIDI* AddMidi(OBJECT* owner, const std::string& name, const std::string& extra = "");
  SCRIPT* AddScript(OBJECT* owner, const std::string& name, const std::string& extra = "");
  // The "OSC" and "MIDI" dock frames with their procedures (made on first use).
  WINDOW* OscFrame();
  WINDOW* MidiFrame();

  MappingPlugin plugin;
  WINDOW* oscFrame_ = nullptr;
  WINDOW* midiFrame_ = nullptr;
};

// Control helpers: choose the combo entry whose data is the value (as the
// user does: it becomes current and the parent hears MSG_ITEM_SELECTED);
// type into a field (text and MSG_TEXT_CHANGED); commit a field's edit
// (MSG_CHANGE_END with the reason: 2 Enter, 3 Tab, 4 Shift+Tab); tick or
// untick a checkbox; the texts of a combo's entries and its data.
bool Choose(WINDOW* combo, intptr_t data);
void TypeText(WINDOW* field, const std::string& text);
void Commit(WINDOW* field, int32_t reason = 2);
void Tick(WINDOW* checkbox, bool on);
std::vector<std::string> ComboTexts(WINDOW* combo);
std::vector<intptr_t> ComboData(WINDOW* combo);
intptr_t ComboCurrent(WINDOW* combo);
std::string FieldText(WINDOW* field);
// Tab (with Shift when shift is set) pressed as the window system routes
// keys: to the focus window.
void PressTab(bool shift = false);

}  // namespace maptest
