// Test support for the plug-in's commands, project tree and zoom: a
// headless desktop with the controls, the editor's canvas frame (the
// document root) running the program's runtime in its editor mode with the
// plug-in's host hooks, the project tree and the errors list, the widget
// kinds, a recording plug-in that accepts every change, and a queue of
// message-box answers. Every queued answer must be used by the end of a
// test; an unexpected box fails it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "platform/strings.h"
#include "window/window.h"

struct TREEITEM;

namespace cmdtest {

// A class tag from its four letters.
constexpr uint32_t C(const char (&code)[5]) { return FourCC(code); }

// Accepts every change and records the texts (DO, UNDO and redo alike).
class RecordingPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string* text) override;
  std::vector<std::string> changes;
};

void QueueAnswer(int32_t button);
struct SeenBox {
  std::string title, text;
};
std::vector<SeenBox>& SeenBoxes();

std::string Text(const string& s);

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Applies an action through the editor (no UNDO text: generated).
  void Action(const char* label, const std::string& doText, const std::string* undoText = nullptr);
  // Applies a text as the device's would be: straight to the root with the
  // editor's command hook, no undo step.
  void DeviceText(const std::string& text);
  // The project as the editor saves it.
  std::string Project();
  // The first interface (made when there is none).
  WINDOW* Page();
  // A widget of the class on the page (or under parent), found by its name.
  WINDOW* Make(const char* cls, const char* name, WINDOW* parent = nullptr, int32_t x = 10, int32_t y = 10,
               int32_t w = 60, int32_t h = 60);
  WINDOW* Find(const char* name, WINDOW* under = nullptr);
  // The window path ("<WINDOW ...>" opening tags) and its end, for texts.
  std::string PathTo(WINDOW* window);
  std::string PathEnd(WINDOW* window);
  // Selects one window on its own.
  void Select(WINDOW* window);

  EditorDocument& doc = Editor_Document();
  RecordingPlugin recorder;
  WINDOW* dock_ = nullptr;
  WINDOW* page_ = nullptr;
};

}  // namespace cmdtest
