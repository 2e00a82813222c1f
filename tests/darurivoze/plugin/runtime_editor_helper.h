// The fixture the plug-in's mapping and tool tests share: the headless
// desktop, a main window with the editor's document root (an editor-mode
// runtime on it) and the project tree, the widget kinds and the editor's
// object types, and a plug-in that takes the document's changes; with
// actions, undo, and widgets and records made through actions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "window/window.h"

class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;

namespace rtedtest {

class RuntimeEditorTest : public ::testing::Test {
 protected:
  // Sets the editor up with the dialog callback and the plug-in; the caller
  // checks HasFatalFailure() after it.
  void StartEditor(void (*onModalFrame)(void* user, WINDOW* dialog, const char* kind), EditorPlugin* plugin);
  // Takes it down again: the items, the history, the runtime, the windows.
  void StopEditor(EditorPlugin* plugin);

  // Runs an action (no UNDO text: generated).
  void Action(const char* label, const std::string& doText);
  // The project text as saved.
  std::string ProjectText();
  // The label of the newest undo entry ("" when none) and the entry count.
  std::string LastLabel();
  int32_t UndoCount();
  bool Undo();
  bool Redo();
  // The first interface (made on first use) and a widget on it (or in the
  // container), found by its name.
  WINDOW* Page();
  WINDOW* Make(const char* cls, const char* name, WINDOW* container = nullptr);
  OBJECT* Root();
  // The window path of the object's window ("" for the root object) and
  // its end.
  std::string PathOf(OBJECT* owner, std::string* end);
  // Adds an element (VARIABLE, MIDIOUT, SCRIPT) with the XML name and extra
  // attributes to the object (the root object for null) through an action.
  void AddElement(OBJECT* owner, const char* element, const std::string& name, const std::string& extra);
  // The object's records by name (the root object's for null); a variable
  // or script by its name without the argument list.
  static RuntimeExpression* FindVariable(OBJECT* owner, const std::string& baseName);
  static CUSTOMMIDI* FindMidi(OBJECT* owner, const std::string& name);
  static SCRIPT* FindScript(OBJECT* owner, const std::string& baseName);

  EditorDocument& doc = Editor_Document();
  WINDOW* main_ = nullptr;
  WINDOW* page_ = nullptr;
};

}  // namespace rtedtest
