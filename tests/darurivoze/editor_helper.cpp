#include "darurivoze/editor_helper.h"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/control.h"
#include "darurivoze/common/test_desktop.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_testing.h"
#include "darurivoze/editor_mainwindow.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "darurivoze/editor_project.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/xml_attributes.h"
#include "window/xml_window.h"

// The desktop's clipboard (under Xvfb) keeps a D-Bus connection of its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace edtest {
namespace {

std::deque<int32_t> g_boxes;
std::vector<BoxSeen> g_seen;

void AnswerBox(void*, WINDOW* dialog, const char* kind) {
  // The box's text is the static control's text somewhere inside.
  const std::string text = TestDesktop_FirstStatic(dialog);
  g_seen.push_back({dialog->text.c_str(), text});
  if (g_boxes.empty()) {
    ADD_FAILURE() << "unexpected dialog " << kind << ": " << dialog->text.c_str() << ": " << text;
    Window_EndModal(dialog, 0);
    return;
  }
  const int32_t answer = g_boxes.front();
  g_boxes.pop_front();
  // Pushed as its button reports it; a dialog without that button ends.
  TestDesktop_PushButton(dialog, answer);
}

// Test classes: the colour attribute travels through the writer and reader.
intptr_t DataProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_CREATE:
      if (std::string(w->windowClass->text.c_str()) != "ITEM") w->flags |= WF_CONTAINER;
      return 1;
    case MSG_XML_READ: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      uint32_t colour = 0;
      if (AttributeList_GetUIntList(&tag->attributes, "colour", &colour, 0, UINT32_MAX, 0, 1)) w->colour = colour;
      return 0;
    }
    case MSG_XML_WRITE:
      reinterpret_cast<string*>(a)->appendf("colour=\"%u\"", w->colour);
      return 0;
    default:
      return Window_DefaultMessageProc(w, message, a, b, c);
  }
}

struct DataClass : public WINDOW {
  explicit DataClass(const char* name) {
    text.set(name);
    messageProc = DataProc;
  }
};

WINDOW* ClassRecord(int which) {
  static DataClass root("EROOT");
  static DataClass box("BOX");
  static DataClass item("ITEM");
  return which == 0 ? &root : which == 1 ? &box : &item;
}

}  // namespace

EditorObject* BoxType() {
  static EditorObject type("box", "Box");
  return &type;
}

EditorObject* ItemType() {
  static EditorObject type("Item", "Item");
  return &type;
}

int32_t TestPlugin::documentChanged(const string* text) {
  changes.push_back(Str(*text));
  if (!accept && !refusal.empty()) Error_Set("%s", refusal.c_str());
  return accept;
}

void QueueBox(int32_t button) { g_boxes.push_back(button); }
size_t DrainBoxes() {
  const size_t n = g_boxes.size();
  g_boxes.clear();
  return n;
}
std::vector<BoxSeen>& BoxesSeen() { return g_seen; }

std::string Str(const string& s) { return TestDesktop_Text(s); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ProjectText() {
  dstring text;
  EXPECT_EQ(1, Editor_buildProjectText(&text));
  return Str(text);
}

void EditorTest::SetUp() {
  g_boxes.clear();
  g_seen.clear();
  TestDesktop_Start(AnswerBox);
  if (HasFatalFailure()) return;
  Window_RegisterClass(ClassRecord(0), FourCC("EROO"));
  Window_RegisterClass(ClassRecord(1), FourCC("EBOX"));
  Window_RegisterClass(ClassRecord(2), FourCC("EITM"));

  doc.root = Window_Create("EROOT", "ORVEX", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, doc.root);
  treeHost_ = Window_Create("FRAME", "Project", WindowLayout_Of(0, 0, 200, 400), nullptr, 0, WindowCreatedCallback());
  doc.tree = Window_Create("TREE", "", WindowLayout_Of(0, 0, 200, 400), treeHost_, 5, WindowCreatedCallback());
  ASSERT_NE(nullptr, doc.tree);
  doc.objects.append(BoxType());
  doc.objects.append(ItemType());
  doc.history.setLimit(100);
  doc.history.clear(0);
  Editor_Plugins().append(&plugin);
  char pattern[] = "/tmp/edcore-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  dir_ = pattern;
}

void EditorTest::TearDown() {
  EXPECT_EQ(0u, g_boxes.size()) << "queued box answers left unused";
  EXPECT_EQ(0, DialogAnswers_Pending()) << "queued file answers left unused";
  EXPECT_EQ(0, DialogAnswers_Unexpected());
  Editor_Plugins().remove(&plugin);
  if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, false);
  Editor_PruneItems();
  EXPECT_EQ(0, Editor_ItemCount()) << "records left";
  doc.clearSelection();
  doc.history.clear(0);
  doc.objects.remove(BoxType());
  doc.objects.remove(ItemType());
  doc.projectPath.clear();
  doc.lastFile.clear();
  doc.lastLibrary.clear();
  doc.projectOpen = 0;
  doc.projectReplaced = 0;
  doc.hooks = EditorHooks();
  doc.pasteOffsetX = doc.pasteOffsetY = 0;
  doc.panelCount = 0;
  Window_ShutdownSystem();
  Clipboard_Shutdown();
  doc.root = nullptr;
  doc.tree = nullptr;
  doc.mainWindow = nullptr;
  doc.lastCreated = nullptr;
  TestDesktop_Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

WINDOW* EditorTest::Add(const char* className, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t id, WINDOW* parent) {
  WINDOW* window = Window_Create(className, text, WindowLayout_Of(x, y, w, h), parent ? parent : doc.root, id,
                                 WindowCreatedCallback());
  EXPECT_NE(nullptr, window);
  Editor_xmlCommandHook(window, nullptr, 0);
  return window;
}

void EditorTest::Load(const std::string& text) {
  dstring t;
  t.set(text.c_str());
  ASSERT_EQ(1, Editor_applyText(&t));
}

void EditorTest::Action(const char* label, const std::string& doText, const std::string* undoText) {
  dstring d, u;
  d.set(doText.c_str());
  if (undoText) u.set(undoText->c_str());
  doc.doAction(label, &d, undoText ? &u : nullptr);
}

intptr_t EditorTest::Command(const char (&code)[5]) {
  if (!Window_IsValid(doc.mainWindow)) {
    // Without the initialisation: the fixture's root stays the document's.
    doc.mainWindow = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
    EXPECT_NE(nullptr, doc.mainWindow);
    if (!doc.mainWindow) return 0;
    Window_SetProc(doc.mainWindow, Editor_mainWindowProc, 0);
  }
  return Window_SendMessage(doc.mainWindow, MSG_COMMAND, FourCC(code), 0, 0);
}

std::vector<std::string> EditorTest::Children(WINDOW* parent) {
  std::vector<std::string> out;
  for (WINDOW* c = (parent ? parent : doc.root)->first; c; c = c->next) out.push_back(c->text.c_str());
  return out;
}

WINDOW* EditorTest::Child(const char* text, WINDOW* parent) {
  for (WINDOW* c = (parent ? parent : doc.root)->first; c; c = c->next) {
    if (std::string(c->text.c_str()) == text) return c;
  }
  return nullptr;
}

}  // namespace edtest
