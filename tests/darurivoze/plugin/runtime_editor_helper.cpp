#include "darurivoze/plugin/runtime_editor_helper.h"

#include "common/error_text.h"
#include "darurivoze/common/test_desktop.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "widgets/widget.h"

namespace rtedtest {

void RuntimeEditorTest::StartEditor(void (*onModalFrame)(void* user, WINDOW* dialog, const char* kind),
                                    EditorPlugin* plugin) {
  TestDesktop_Start(onModalFrame);
  if (HasFatalFailure()) return;
  main_ = Window_Create("FRAME", "Main", WindowLayout_Of(0, 0, 1200, 800), nullptr, 0, WindowCreatedCallback());
  doc.mainWindow = main_;
  doc.root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 800, 600), main_, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, doc.root);
  doc.tree = Window_Create("TREE", "", WindowLayout_Of(900, 0, 200, 400), main_, 5, WindowCreatedCallback());
  doc.history.setLimit(100);
  doc.history.clear(0);
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.mode = RUNTIME_MODE_EDITOR;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  ASSERT_EQ(1, runtime.init(doc.root, 800, 600, 64u << 20)) << LastErrorText();
  Editor_RegisterWidgetKinds(doc);
  Editor_installObjects();
  Editor_Plugins().append(plugin);
}

void RuntimeEditorTest::StopEditor(EditorPlugin* plugin) {
  Editor_Plugins().remove(plugin);
  doc.clearSelection();
  if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, false);
  Editor_PruneItems();
  doc.history.clear(0);
  Editor_UnregisterWidgetKinds(doc);
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (runtime.initialised) {
    runtime.reset();
    runtime.shutdown();
  }
  doc.hooks = EditorHooks();
  doc.panelCount = 0;
  doc.projectOpen = 0;
  Window_ShutdownSystem();
  Clipboard_Shutdown();
  doc.root = nullptr;
  doc.tree = nullptr;
  doc.mainWindow = nullptr;
  doc.lastCreated = nullptr;
  TestDesktop_Stop();
}

void RuntimeEditorTest::Action(const char* label, const std::string& doText) {
  dstring d;
  d.set(doText.c_str());
  doc.doAction(label, &d, nullptr);
}

std::string RuntimeEditorTest::ProjectText() {
  dstring text;
  EXPECT_EQ(1, Editor_buildProjectText(&text));
  return TestDesktop_Text(text);
}

std::string RuntimeEditorTest::LastLabel() {
  UndoEntry* top = doc.history.undoTop();
  return top ? TestDesktop_Text(top->label) : std::string();
}

int32_t RuntimeEditorTest::UndoCount() {
  int32_t n = 0;
  for (UndoEntry* e = doc.history.undoTop(); e; e = e->previous) n++;
  return n;
}

bool RuntimeEditorTest::Undo() { return Editor_undo() == 1; }
bool RuntimeEditorTest::Redo() { return Editor_redo() == 1; }

WINDOW* RuntimeEditorTest::Page() {
  if (!page_) {
    Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
    page_ = Runtime_FindInterfaceByIndex(doc.root, 0);
  }
  return page_;
}

WINDOW* RuntimeEditorTest::Make(const char* cls, const char* name, WINDOW* container) {
  WINDOW* page = container ? container : Page();
  if (!page) return nullptr;
  dstring path;
  const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  Action("Create", TestDesktop_Text(path) + "<COPY>\n<WINDOW class=\"" + cls + "\" text=\"" + name +
                       "\" x=\"10\" y=\"10\" width=\"60\" height=\"60\"/>\n</COPY>\n" + TestDesktop_Text(end));
  for (WINDOW* c = page->first; c; c = c->next) {
    if (std::string(c->text.c_str()) == name) return c;
  }
  return nullptr;
}

OBJECT* RuntimeEditorTest::Root() { return OrvexPlugin_Runtime().rootObject; }

std::string RuntimeEditorTest::PathOf(OBJECT* owner, std::string* end) {
  end->clear();
  if (!owner || owner == Root()) return "";
  dstring path;
  const int32_t depth = Window_WriteXmlPath(owner, &path, doc.root);
  dstring e;
  Window_WriteXmlPathEnd(&e, depth);
  *end = TestDesktop_Text(e);
  return TestDesktop_Text(path);
}

void RuntimeEditorTest::AddElement(OBJECT* owner, const char* element, const std::string& name,
                                   const std::string& extra) {
  if (!owner) owner = Root();
  std::string end;
  const std::string path = PathOf(owner, &end);
  Action("Add", path + "<COPY>\n<" + element + " name=\"" + name + "\" " + extra + "/>\n</COPY>\n" + end);
}

RuntimeExpression* RuntimeEditorTest::FindVariable(OBJECT* owner, const std::string& baseName) {
  if (!owner) owner = OrvexPlugin_Runtime().rootObject;
  for (RuntimeExpression* v = owner ? owner->variables.first : nullptr; v; v = v->next) {
    std::string name = v->name.c_str();
    if (name.substr(0, name.find('(')) == baseName) return v;
  }
  return nullptr;
}

CUSTOMMIDI* RuntimeEditorTest::FindMidi(OBJECT* owner, const std::string& name) {
  if (!owner) owner = OrvexPlugin_Runtime().rootObject;
  for (CUSTOMMIDI* m = owner ? owner->midiOutputs.first : nullptr; m; m = m->next) {
    if (name == m->name()) return m;
  }
  return nullptr;
}

SCRIPT* RuntimeEditorTest::FindScript(OBJECT* owner, const std::string& baseName) {
  if (!owner) owner = OrvexPlugin_Runtime().rootObject;
  for (SCRIPT* s = owner ? owner->scripts.first : nullptr; s; s = s->next) {
    if (baseName == s->name()) return s;
  }
  return nullptr;
}

}  // namespace rtedtest
