// Test support for the property pages: an editor-mode runtime on the
// document root, the two inspector panels ("Properties" with the selection
// header, then "Behavior" as the plug-in makes it), the page functions
// installed as the editor's fillPanel service, and the test plug-in that
// accepts every action. Widgets are made by "Create" actions inside one
// interface; input reaches the controls as the controls send it (or as
// real pointer and key input through Window_DispatchInput).
//
// This folder's helper files are linked into every property test; only
// this one includes the editor core's test support.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_document.h"
#include "window/window.h"
#include "runtime/runtime.h"

namespace proptest {

constexpr int32_t kProperties = 0;
constexpr int32_t kBehavior = 1;

// A row's id from its four characters.
inline uint32_t Id(const char* code) {
  uint32_t id = 0;
  for (int32_t i = 0; i < 4; ++i) id = (id << 8) | uint8_t(code[i]);
  return id;
}

// The project from its first window on (a received project sets the
// project element's own targets).
inline std::string Windows(const std::string& project) {
  const size_t at = project.find("<WINDOW");
  return at == std::string::npos ? project : project.substr(at);
}

class PropertyTest : public edtest::EditorTest {
 public:
  // How a row's control is edited, as its user would: the box ticked or
  // cleared, a text typed (then Enter), an item chosen by its data, a colour
  // dragged and let go.
  enum RowInput { CHECK, UNCHECK, TYPE, CHOOSE, COLOUR };

 protected:
  void SetUp() override;
  void TearDown() override;

  // The test interface (made on first use).
  WINDOW* Interface();
  // A widget of the class made by a "Create" action, with extra attribute
  // text (e.g. `grid="1" color="255,0"`) in its element.
  WINDOW* Make(const char* className, const char* name, const std::string& attributes = "", int32_t x = 10,
               int32_t y = 10, int32_t width = 60, int32_t height = 60);
  // Replaces the project with a fixture text (applied as a received project).
  void LoadProject(const std::string& text);
  // Selects the windows (current item index) and rebuilds the inspector.
  void Select(const std::vector<WINDOW*>& windows, int32_t current = 0);
  // Refreshes or rebuilds as the inspector does after an action.
  void Refresh();

  WINDOW* Panel(int32_t which) const { return panels_[which]; }
  WINDOW* Page(WINDOW* object, int32_t panel) const;
  WINDOW* Control(WINDOW* object, int32_t panel, uint32_t id) const;

  // Input as each control reports it to its page.
  void Type(WINDOW* field, const std::string& text);       // text, then the edit ends (Enter)
  void Keystroke(WINDOW* field, const std::string& text);  // text changed, the edit goes on
  void Check(WINDOW* checkbox, bool on);
  void Choose(WINDOW* combo, intptr_t data);
  void ChooseText(WINDOW* combo, const std::string& text);
  void DragColour(WINDOW* swatch, uint32_t colour);  // a live change
  void EndColour(WINDOW* swatch);
  void CancelColour(WINDOW* swatch);

  // value: the typed text, or the chosen data or the colour word in decimal
  // (unused for a box).
  void EditRow(WINDOW* control, RowInput input, const std::string& value);
  // The edit made since the history held `actions` entries and the project
  // was `before` is one action whose DO text holds `written`; Undo gives the
  // project back byte for byte and Redo the edit. *after (when given) takes
  // the project after the edit.
  void ExpectOneUndoableEdit(const std::string& before, int32_t actions, const std::string& written,
                             std::string* after = nullptr);
  // Clears the selection and the inspector and removes every widget of the
  // interface, for the next row.
  void ClearInterface();

  // Real input (pointer and keys through the window system).
  void Click(WINDOW* control);
  void TypeKeys(WINDOW* field, const std::string& text, bool enter = true);

  // The history and the project.
  int32_t Actions() const;
  std::string LastDo() const;
  std::string LastUndo() const;
  std::string Saved();  // the project text as saved
  void Undo();
  void Redo();
  // An attribute of a window as its values joined with ',' ("" when none);
  // texts as they stand.
  static std::string Attr(WINDOW* window, const char* name);
  // A variable's expression text ("" when none).
  static std::string Expression(WINDOW* window, const char* variable);

  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* interface_ = nullptr;
  WINDOW* panels_[2] = {};
};

// Counts the occurrences of a text.
int32_t Count(const std::string& text, const std::string& part);

}  // namespace proptest
