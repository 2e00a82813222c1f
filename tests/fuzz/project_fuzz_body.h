// One run of the editor's project path over arbitrary bytes, with the
// properties every run must keep. Shared by the libFuzzer target
// (tests/fuzz/project_fuzz.cpp) and the corpus regression test that CI runs
// (tests/darurivoze/plugin/project_fuzz_corpus_test.cpp).
//
// The session is the editor's document with its canvas frame running the
// controller plug-in's runtime in editor mode (the plug-in's host hooks, its
// project tree and errors list, every widget kind), and the controller
// plug-in itself answering the document's events (beforeLoad, reset,
// afterLoad, documentChanged, afterSave). Message boxes are answered at once
// and recorded.
//
// Files are opened, saved and imported through the main window's commands
// ("open", "save", "impo": Editor_runCommand), their file choosers answered
// from the dialog answer queue, as the menu and the keys run them.
//
// What a run does with the input (read as a NUL-terminated text):
//   - writes it to a file and opens it as a project (Open); a text the
//     editor refuses ends the run;
//   - saves the project (Save), opens the saved file again and saves once
//     more: the two saved files must be equal byte for byte;
//   - pastes the input into the reopened project by importing the file as a
//     library (Import Module): when the paste changed the project, the
//     undo history must hold a new entry, the project must be marked
//     modified, Undo must bring back the text of the first save and Redo
//     the pasted project (but for which page is shown: see
//     WithoutShownPage), which then saves, opens and saves again to the
//     same bytes.
// Result: an empty string, or a description of the first broken property.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "controls/static_text.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

namespace project_fuzz {

// Message boxes seen during the current step ("title: text").
inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

inline void AnswerBox(void*, WINDOW* dialog, const char*) {
  std::string text;
  std::vector<WINDOW*> stack{dialog};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w != dialog && w->windowClass && std::strcmp(w->windowClass->text.c_str(), "STATIC") == 0 && text.empty()) {
      // What its label shows: the whole text (the window's own keeps 255
      // characters).
      text = static_cast<STATICWINDOW*>(w)->setText;
    }
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  Boxes().push_back(std::string(dialog->text.c_str()) + ": " + text);
  Window_EndModal(dialog, MB_OK);
}

// A modal loop that never ends is ended after many frames.
inline int32_t FrameStep() {
  static int32_t frames = 0;
  if (++frames < 10000) return 1;
  frames = 0;
  if (WINDOW* modal = Window_GetModal()) Window_EndModal(modal, 0);
  return 0;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

inline std::string Text(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

// The first line where two texts differ, both versions, for the report
// (both whole texts when PROJECT_FUZZ_VERBOSE is set).
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  if (std::getenv("PROJECT_FUZZ_VERBOSE")) return "\n=== first\n" + a + "=== second\n" + b;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  auto line = [from](const std::string& s) {
    const size_t end = s.find('\n', from);
    return s.substr(from, end == std::string::npos ? std::string::npos : end - from).substr(0, 400);
  };
  return "\n  first:  " + line(a) + "\n  second: " + line(b);
}

// The text with the pages' visible bit cleared. Which page is shown is the
// view's: a paste that adds pages shows the new one, and Undo removes them
// without taking the view back to the page shown before (the saved file
// keeps which page is shown, and opening it shows that page again).
inline std::string WithoutShownPage(const std::string& text) {
  static const std::string page = "<WINDOW class=\"QUIBINTERFACE\"";
  static const std::string state = " state=\"";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    const size_t s = line.compare(0, page.size(), page) == 0 ? line.find(state) : std::string::npos;
    if (s != std::string::npos) {
      const size_t digits = s + state.size();
      size_t stop = digits;
      while (stop < line.size() && line[stop] >= '0' && line[stop] <= '9') ++stop;
      if (stop > digits && stop - digits < 9) {
        const int flags = std::atoi(line.substr(digits, stop - digits).c_str()) & ~1;
        line.replace(digits, stop - digits, std::to_string(flags));
      }
    }
    out += line;
    at = end;
  }
  return out;
}

// The editor with the controller plug-in, made once per process (the
// fuzzer) or per test (the corpus replay).
class Session {
 public:
  // Empty on success, else why the session could not start.
  std::string Start() {
    char pattern[] = "/tmp/orvex-project-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return "no private folder";
    dir_ = pattern;
    OsHeadless_Reset();
    Display_SetBackend(nullptr);
    Display_ResetState();
    Clock_SetTimeSource(nullptr);
    DialogAnswerSeam seam;
    seam.onFrame = AnswerBox;
    Dialog_SetAnswerSeam(&seam);
    DialogAnswers_Enable(1);
    TextEngineHooks_Install();
    if (BitmapFont_RegisterBuiltins() <= 0) return "no built-in fonts";
    Resources_SetDefaultFontName("tahoma");
    WindowResourceHooks hooks = Window_ResourceManagerHooks();
    Window_SetResourceHooks(&hooks);
    Window_SetFrameStep(FrameStep);
    if (Window_InitSystem() != 1) return "window system";
    if (Controls_RegisterAll() != 1) return "controls";

    EditorDocument& doc = Editor_Document();
    doc.mainWindow = Window_Create("FRAME", "Main", WindowLayout_Of(0, 0, 1000, 700), nullptr, 0, {});
    doc.dockRoot = doc.mainWindow ? Window_Create("DOCK", "", WindowLayout_Of(0, 40, 1000, 660), doc.mainWindow, 0, {})
                                  : nullptr;
    if (!doc.dockRoot) return "main window";
    doc.root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 700, 500), doc.dockRoot, 0, {});
    if (!doc.root) return "canvas";
    Dock_AddWindowAt(doc.dockRoot, doc.root, 0, 0, 1);
    doc.treePanel = Window_Create("FRAME", "PROJECT", WindowLayout_Of(0, 0, 240, 500), doc.dockRoot, 0, {});
    Dock_AddWindow(doc.root, doc.treePanel, 2, -1, 1);
    doc.tree = Window_Create("TREE", "", WindowLayout_Of(0, 30, 0, 0, LAYOUT_STRETCH), doc.treePanel, 100, {});
    if (!doc.tree) return "project tree";
    doc.xmlCommandHookSlot = Editor_xmlCommandHook;
    doc.history.setLimit(100);
    doc.history.clear(0);

    OrvexPlugin& plugin = OrvexPlugin_Instance();
    plugin.zoomSelection = 100;
    plugin.errorsFrame = plugin.errorsTree = nullptr;
    plugin.errorCount = 0;
    OrvexPlugin_State() = OrvexPluginState();
    OrvexPlugin_State().canvas = doc.root;
    OrvexPlugin_State().canvasSerial = Window_GetSerial(doc.root);
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    runtime.mode = RUNTIME_MODE_EDITOR;
    runtime.registerWidgetClasses = Widgets_RegisterClasses;
    OrvexPlugin_fillHostHooks(&runtime.hooks);
    runtime.hooks.onWindowLoaded = doc.xmlCommandHookSlot;
    if (runtime.init(doc.root, 667, 331, 128u << 20) != 1) {
      return std::string("runtime: ") + (Error_Get() ? Error_Get()->c_str() : "");
    }
    runtime.acceptProjectSize = 1;
    Editor_RegisterWidgetKinds(doc);
    Editor_installObjects();
    OrvexPlugin_buildProjectTree();
    OrvexPlugin_buildErrorsFrame();
    Editor_Plugins().append(&plugin);
    started_ = true;
    return "";
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    EditorDocument& doc = Editor_Document();
    Editor_Plugins().remove(&OrvexPlugin_Instance());
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    doc.clearSelection();
    if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, false);
    if (Window_IsValid(doc.root)) Window_DestroyChildren(doc.root);
    runtime.shutdown();
    runtime.hooks = RuntimeHostHooks();
    Editor_PruneItems();
    Editor_UnregisterWidgetKinds(doc);
    OrvexPlugin_clearProjectRoot();
    doc.history.clear(0);
    doc.hooks = EditorHooks();
    doc.projectPath.clear();
    doc.lastFile.clear();
    doc.lastLibrary.clear();
    doc.projectOpen = 0;
    doc.panelCount = 0;
    Window_ShutdownSystem();
    OrvexPlugin& plugin = OrvexPlugin_Instance();
    plugin.errorsFrame = plugin.errorsTree = nullptr;
    plugin.errorCount = 0;
    OrvexPlugin_State() = OrvexPluginState();
    doc.root = doc.tree = doc.treePanel = doc.dockRoot = doc.mainWindow = nullptr;
    doc.lastCreated = nullptr;
    Dialog_SetAnswerSeam(nullptr);
    DialogAnswers_Enable(0);
    Window_SetFrameStep(nullptr);
    Window_SetResourceHooks(nullptr);
    Display_ResetState();
    OsHeadless_Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Opens a project file with the Open command, its chooser answering
  // with path (nothing is asked: the history is cleared first). 1 when
  // opened.
  int32_t Open(const std::string& path) {
    EditorDocument& doc = Editor_Document();
    doc.history.clear(0);
    doc.projectPath.clear();
    const int32_t pending = DialogAnswers_Pending();
    DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {path});
    Editor_runCommand(FourCC("open"), 0);
    if (DialogAnswers_Pending() != pending) return 0;  // the chooser was never shown
    return std::string(doc.projectPath.c_str()) == path ? 1 : 0;
  }

  // Imports a file as a library with the Import Module command, its chooser
  // answering with path. False when the chooser was never shown.
  static bool Import(const std::string& path) {
    const int32_t pending = DialogAnswers_Pending();
    DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {path});
    Editor_runCommand(FourCC("impo"), 0);
    return DialogAnswers_Pending() == pending;
  }

  // Saves the project to path with the Save command; "" on success.
  std::string Save(const std::string& path, std::string* bytes) {
    EditorDocument& doc = Editor_Document();
    doc.projectPath.set(path.c_str());
    Boxes().clear();
    if (!Editor_runCommand(FourCC("save"), 1)) {
      std::string why = "the project was not saved";
      for (const std::string& box : Boxes()) why += " (" + box + ")";
      return why;
    }
    *bytes = ReadFile(path);
    return "";
  }

  // The project text the editor would save now.
  static std::string ProjectText() {
    dstring text(4096);
    if (!Editor_buildProjectText(&text)) return "(no project text)";
    return Text(text);
  }

  std::string RunOnce(const uint8_t* data, size_t size) {
    if (!started_) return "the session did not start";
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.c_str();  // the reader reads up to the first NUL
    EditorDocument& doc = Editor_Document();
    Boxes().clear();

    const std::string inputPath = dir_ + "/input.qbml";
    const std::string firstPath = dir_ + "/first.qbml";
    const std::string secondPath = dir_ + "/second.qbml";
    if (!WriteFile(inputPath, input)) return "cannot write the input file";
    if (!Open(inputPath)) return "";  // refused as damaged: nothing was loaded

    std::string first, second;
    if (std::string why = Save(firstPath, &first); !why.empty()) return "first save: " + why;
    if (!Open(firstPath)) return "the saved project does not open again";
    if (std::string why = Save(secondPath, &second); !why.empty()) return "second save: " + why;
    if (first != second) return "save, open and save again changed the text:" + FirstDifference(first, second);

    // The input pasted as a library into the reopened project.
    const std::string before = ProjectText();
    const UndoEntry* topBefore = doc.history.undoTop();
    const int32_t entriesBefore = doc.history.undoList.count;
    doc.clearSelection();
    if (!Import(inputPath)) return "the Import Module command did not ask for its file";
    const std::string pasted = ProjectText();
    if (pasted == before) return "";
    if (doc.history.undoTop() == topBefore && doc.history.undoList.count == entriesBefore) {
      return "the paste changed the project but recorded no undo entry:" + FirstDifference(before, pasted);
    }
    if (!doc.history.isModified()) return "the paste changed the project but it is not marked modified";
    if (!Editor_undo()) return "the paste's undo entry cannot be undone";
    const std::string undone = ProjectText();
    if (WithoutShownPage(undone) != WithoutShownPage(before)) {
      return "undoing the paste does not restore the project:" + FirstDifference(before, undone);
    }
    if (!Editor_redo()) return "the paste cannot be redone";
    const std::string redone = ProjectText();
    if (WithoutShownPage(redone) != WithoutShownPage(pasted)) {
      return "redoing the paste does not make it again:" + FirstDifference(pasted, redone);
    }

    // The project with the paste saves and opens like any other.
    std::string third, fourth;
    if (std::string why = Save(firstPath, &third); !why.empty()) return "save after the paste: " + why;
    if (!Open(firstPath)) return "the project saved after the paste does not open again";
    if (std::string why = Save(secondPath, &fourth); !why.empty()) return "second save after the paste: " + why;
    if (third != fourth) return "after the paste, save, open and save again changed the text:" + FirstDifference(third, fourth);
    return "";
  }

  const std::string& folder() const { return dir_; }

 private:
  bool started_ = false;
  std::string dir_;
};

}  // namespace project_fuzz
