// Test support for the editor core: a headless desktop with the controls,
// a document root (container class EROOT), two edited classes (BOX, a
// container, and ITEM) with type handlers, a project tree, a test plug-in
// that accepts or refuses on cue, and answer queues for message boxes and
// file dialogs. Every queued answer must be used by the end of a test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "darurivoze/editor_document.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_plugin.h"
#include "window/window.h"

namespace edtest {

// A command or class code from its four letters.
constexpr uint32_t C(const char (&code)[5]) { return FourCC(code); }

// The test plug-in: answers documentChanged with accept (setting the
// error text when refusing and one is given) and records the calls.
class TestPlugin : public EditorPlugin {
 public:
  int32_t init() override { return initResult; }
  int32_t documentChanged(const string* text) override;
  void beforeLoad() override { calls.push_back("beforeLoad"); }
  void reset() override { calls.push_back("reset"); }
  void afterLoad() override { calls.push_back("afterLoad"); }
  void afterSave() override { calls.push_back("afterSave"); }
  int32_t command(uint32_t code) override {
    commands.push_back(code);
    return 1;
  }
  int32_t initResult = 1;
  int32_t accept = 1;
  std::string refusal;  // the error text set when refusing
  std::vector<std::string> changes;
  std::vector<std::string> calls;
  std::vector<uint32_t> commands;
};

// Message box answers, taken in order (the box's button flag).
void QueueBox(int32_t button);
// Drops the answers not used; answers how many there were.
size_t DrainBoxes();
// Titles and texts of the boxes shown.
struct BoxSeen {
  std::string title, text;
};
std::vector<BoxSeen>& BoxesSeen();

std::string Str(const string& s);
std::string ProjectText();
// The whole file (empty when it cannot be read).
std::string ReadAll(const std::string& path);
// Writes the bytes as the whole file.
void WriteAll(const std::string& path, const std::string& bytes);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the class under the parent (the root when null), with the
  // hook run as the reader does, so it gets its record.
  WINDOW* Add(const char* className, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t id,
              WINDOW* parent = nullptr);
  // Applies a text to the root as a project load would.
  void Load(const std::string& text);
  // Runs an action with the given texts (no UNDO text: generated).
  void Action(const char* label, const std::string& doText, const std::string* undoText = nullptr);
  // Sends the command to the main window as its menu, toolbar and keys do
  // (a main window with the editor's procedure is made when there is none).
  intptr_t Command(const char (&code)[5]);
  // Children of a window as "text" in list order.
  std::vector<std::string> Children(WINDOW* parent = nullptr);
  WINDOW* Child(const char* text, WINDOW* parent = nullptr);

  EditorDocument& doc = Editor_Document();
  TestPlugin plugin;
  WINDOW* treeHost_ = nullptr;
  std::string dir_;  // a private folder for files
};

// The handler prototypes of the test classes.
EditorObject* BoxType();
EditorObject* ItemType();

}  // namespace edtest
