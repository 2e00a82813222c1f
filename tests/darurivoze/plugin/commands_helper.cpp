#include "commands_helper.h"

#include <deque>

#include "controls/control.h"
#include "darurivoze/common/test_desktop.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/xml_window.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

namespace cmdtest {
namespace {

std::deque<int32_t> g_answers;
std::vector<SeenBox> g_seen;

void Answer(void*, WINDOW* dialog, const char* kind) {
  const std::string text = TestDesktop_FirstStatic(dialog);
  g_seen.push_back({dialog->text.c_str(), text});
  if (g_answers.empty()) {
    ADD_FAILURE() << "unexpected dialog " << kind << ": " << dialog->text.c_str() << ": " << text;
    Window_EndModal(dialog, 0);
    return;
  }
  const int32_t answer = g_answers.front();
  g_answers.pop_front();
  TestDesktop_PushButton(dialog, answer);
}

// The icons the tree ranks by, registered once for the process when the
// program's images are not there: each a distinct 2 x 2 bitmap.
void RegisterIcons() {
  static const char* const kNames[] = {
      "orvexplugin/quib_param",        "orvexplugin/quib_param_send",    "orvexplugin/quib_internal_variable",
      "orvexplugin/quib_variable",     "orvexplugin/quib_variable_bad",  "orvexplugin/quib_variable_send",
      "orvexplugin/quib_function",     "orvexplugin/quib_function_bad",  "orvexplugin/quib_midi",
      "orvexplugin/quib_midi_bad",     "editor/container_close",         "editor/container_open",
      "editor/editor_object",          "orvexplugin/quib_global_close",  "orvexplugin/quib_global_open",
      "orvexplugin/quib_internal",     "orvexplugin/quib_internal_close", "orvexplugin/quib_internal_open",
      "orvexplugin/alias_object",
  };
  constexpr int32_t kCount = int32_t(sizeof kNames / sizeof kNames[0]);
  static Bitmap bitmaps[kCount];
  static uint32_t pixels[kCount][4];
  static bool made = false;
  for (int32_t i = 0; i < kCount; ++i) {
    if (!made) {
      for (uint32_t& p : pixels[i]) p = 0xFF000000u | uint32_t(i * 0x010203 + 1);
      Bitmap_Init(&bitmaps[i], BITMAP_FORMAT_8888, 2, 2, 0, pixels[i]);
    }
    Resource* r = Resources_Get(kNames[i]);
    const bool present = r && r->bitmap();
    if (r) Resources_Release(r);
    if (!present) Resources_AddBuiltinBitmap(kNames[i], &bitmaps[i]);
  }
  made = true;
}

}  // namespace

int32_t RecordingPlugin::documentChanged(const string* text) {
  changes.push_back(Text(*text));
  return 1;
}

void QueueAnswer(int32_t button) { g_answers.push_back(button); }
std::vector<SeenBox>& SeenBoxes() { return g_seen; }
std::string Text(const string& s) { return TestDesktop_Text(s); }

void PluginFixture::SetUp() {
  g_answers.clear();
  g_seen.clear();
  TestDesktop_Start(Answer);
  if (HasFatalFailure()) return;
  RegisterIcons();

  doc.mainWindow = Window_Create("FRAME", "Main", WindowLayout_Of(0, 0, 1000, 700), nullptr, 0, {});
  ASSERT_NE(nullptr, doc.mainWindow);
  dock_ = Window_Create("DOCK", "", WindowLayout_Of(0, 40, 1000, 660), doc.mainWindow, 0, {});
  ASSERT_NE(nullptr, dock_);
  doc.dockRoot = dock_;
  doc.root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 700, 500), dock_, 0, {});
  ASSERT_NE(nullptr, doc.root);
  Dock_AddWindowAt(dock_, doc.root, 0, 0, 1);
  doc.treePanel = Window_Create("FRAME", "PROJECT", WindowLayout_Of(0, 0, 240, 500), dock_, 0, {});
  Dock_AddWindow(doc.root, doc.treePanel, 2, -1, 1);
  doc.tree = Window_Create("TREE", "", WindowLayout_Of(0, 30, 0, 0, LAYOUT_STRETCH), doc.treePanel, 100, {});
  ASSERT_NE(nullptr, doc.tree);
  doc.history.setLimit(100);
  doc.history.clear(0);
  Editor_Plugins().append(&recorder);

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
  ASSERT_EQ(1, runtime.init(doc.root, 667, 331, 128u << 20));
  runtime.acceptProjectSize = 1;  // as the plug-in's start-up sets it
  Editor_RegisterWidgetKinds(doc);
  Editor_installObjects();
  OrvexPlugin_buildProjectTree();
  OrvexPlugin_buildErrorsFrame();
}

void PluginFixture::TearDown() {
  EXPECT_EQ(0u, g_answers.size()) << "queued box answers left unused";
  g_answers.clear();
  Editor_Plugins().remove(&recorder);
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
  doc.projectOpen = 0;
  doc.panelCount = 0;
  Window_ShutdownSystem();
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  plugin.errorsFrame = plugin.errorsTree = nullptr;
  plugin.errorCount = 0;
  OrvexPlugin_State() = OrvexPluginState();
  doc.root = doc.tree = doc.treePanel = doc.dockRoot = doc.mainWindow = nullptr;
  doc.lastCreated = nullptr;
  TestDesktop_Stop();
}

void PluginFixture::Action(const char* label, const std::string& doText, const std::string* undoText) {
  dstring d, u;
  d.set(doText.c_str());
  if (undoText) u.set(undoText->c_str());
  doc.doAction(label, &d, undoText ? &u : nullptr);
}

void PluginFixture::DeviceText(const std::string& text) {
  dstring t;
  t.set(text.c_str());
  (void)Editor_applyText(&t);  // the callers check what applied
}

std::string PluginFixture::Project() {
  dstring text;
  EXPECT_EQ(1, Editor_buildProjectText(&text));
  return Text(text);
}

WINDOW* PluginFixture::Page() {
  if (!page_ || !Window_IsValid(page_)) {
    Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
    page_ = Runtime_FindInterfaceByIndex(doc.root, 0);
  }
  return page_;
}

std::string PluginFixture::PathTo(WINDOW* window) {
  dstring path;
  (void)Window_WriteXmlPath(window, &path, doc.root);  // empty when there is none
  return Text(path);
}

std::string PluginFixture::PathEnd(WINDOW* window) {
  dstring path, end;
  Window_WriteXmlPathEnd(&end, Window_WriteXmlPath(window, &path, doc.root));
  return Text(end);
}

WINDOW* PluginFixture::Find(const char* name, WINDOW* under) {
  std::vector<WINDOW*> stack{under ? under : doc.root};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w != under && std::string(w->text.c_str()) == name) return w;
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  return nullptr;
}

WINDOW* PluginFixture::Make(const char* cls, const char* name, WINDOW* parent, int32_t x, int32_t y, int32_t w,
                            int32_t h) {
  if (!parent) parent = Page();
  Action("Create", PathTo(parent) + "<COPY>\n<WINDOW class=\"" + cls + "\" text=\"" + name + "\" x=\"" +
                       std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
                       "\" height=\"" + std::to_string(h) + "\"/>\n</COPY>\n" + PathEnd(parent));
  return Find(name, parent);
}

void PluginFixture::Select(WINDOW* window) { Editor_selectItem(window, 1); }

}  // namespace cmdtest
