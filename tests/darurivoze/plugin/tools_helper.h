// Test support for the plug-in tools (script inspector, dialogs,
// resources, resolutions, settings): a headless desktop with the controls
// and the built-in fonts, the editor's document root with an editor-mode
// runtime on it, the widget kinds, a plug-in that accepts every change and
// records it, and one queue of dialog steps: every modal dialog (built
// dialogs, message boxes, the plug-in's windows) takes the next step on its
// first frame. A dialog with no step queued fails the test.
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
class SCRIPT;
class RuntimeExpression;

namespace tooltest {

// A step: (the dialog's frame, its kind). It types, pushes buttons or ends
// the dialog; a dialog that stays open takes the next step a frame later.
using DialogStep = std::function<void(WINDOW* dialog, const std::string& kind)>;
void QueueDialog(DialogStep step);
size_t PendingDialogs();
// Titles of the dialogs shown, with the text of their first static label.
struct DialogTitleSeen {
  std::string title, text;
};
std::vector<DialogTitleSeen>& DialogsSeen();

// Steps: set the text of the field (as the user types: the field's text
// and its MSG_TEXT_CHANGED), end its edit (MSG_CHANGE_END with the reason),
// push a button (MSG_BUTTON_PUSHED to the dialog), end the modal run.
void Type(WINDOW* dialog, uint32_t id, const std::string& text);
void EndEdit(WINDOW* dialog, uint32_t id, int32_t reason = 2);
void Push(WINDOW* dialog, uint32_t id);
// Answers a message box with its button.
DialogStep Box(int32_t button);
// Types the text into field 10 and pushes OK (1).
DialogStep TypeAndOk(const std::string& text);

std::string Str(const string& s);
// A valid w x h RGBA PNG (stored deflate blocks), its pixels made from seed.
std::vector<uint8_t> MakePng(int32_t w, int32_t h, uint32_t seed);
// Writes bytes to a file; true on success.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Any window below the root with that id (depth first), or null.
WINDOW* FindId(WINDOW* root, uint32_t id);
// The first window below the root of that class name (depth first), or null.
WINDOW* FindClass(WINDOW* root, const char* name);
// The base64 text of the bytes.
std::string Base64Of(const std::string& bytes);
// How often the text holds `what` (overlapping ones counted).
size_t CountOf(const std::string& text, const std::string& what);

class RecordingPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string* text) override;
  std::vector<std::string> changes;
};

class ToolsTest : public rtedtest::RuntimeEditorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a script or variable to the object (the root object for null)
  // through an action; answers the record.
  // name is the XML name (a signature for scripts); extra attributes follow.
  SCRIPT* AddScript(OBJECT* owner, const std::string& name, const std::string& extra = "");
  RuntimeExpression* AddVariable(OBJECT* owner, const std::string& name, const std::string& extra = "");

  RecordingPlugin plugin;
  std::string dir_;
};

}  // namespace tooltest
