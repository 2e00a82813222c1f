// Opening a project in the editor to its first drawn frame, against loading
// the same text without the editor, in one run at 1920 x 1080 through
// SoftDevice:
//   bare:   the runtime's project load on a plain window, its load passes,
//           and one full redraw;
//   editor: the editor's main window with its docks, "Open" of the file
//           (read, check, the window-tree load with the editor's records and
//           project-tree items, the runtime's load passes as the controller
//           plug-in runs them) and the first full redraw.
// A project of about 1 MB (500 widgets) and one of about 2 MB (1000).
// Prints milliseconds and the ratios (targets: the editor within 1.5 times
// the bare load, 2 MB within 2.5 times 1 MB).
//
// ORVEX_OPEN_BENCH_WIDGETS (default 500) sets the smaller project's widget
// count (the smoke run uses a small one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "controls/control.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/headless_surfaces.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;


// A project of `widgets` widgets on five interfaces, each widget with
// variables and a script, about 2 KB per widget.
std::string ProjectText(int widgets) {
  const char* classes[] = {"Fader", "Knob", "RingArea", "Switches", "Pads"};
  std::string t = "<QBML>\n<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
  const int perPage = (widgets + 4) / 5;
  for (int page = 0; page < 5; ++page) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int k = 0; k < perPage; ++k) {
      const int i = page * perPage + k;
      if (i >= widgets) break;
      const std::string n = std::to_string(i);
      t += "<WINDOW class=\"" + std::string(classes[i % 5]) + "\" text=\"w" + n + "\" x=\"" +
           std::to_string((k % 16) * 76 + 4) + "\" y=\"" + std::to_string((k / 16) * 76 + 4) +
           "\" width=\"64\" height=\"64\">\n";
      for (int v = 0; v < 8; ++v) {
        t += "<VARIABLE name=\"v" + std::to_string(v) + "=w" + n + ".x * " + std::to_string(v + 2) +
             " + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string((i + v) % 128) +
             ",0\"/>\n";
      }
      std::string body;
      for (int line = 0; line < 48; ++line) body += "local" + std::to_string(line) + " = v0 * " + std::to_string(line) + ";\\n";
      t += "<SCRIPT name=\"s" + n + "\" script=\"" + body + "\" trigger_name=\"manual\"/>\n";
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  t += "</QBML>\n";
  return t;
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The runtime's load passes after a window-tree load (what the controller
// plug-in runs around a project load).
void LoadPasses(ControllerRuntime* runtime) {
  (void)Runtime_UpgradeProject(runtime);
  runtime->recompileAll();
  runtime->resolveAliases();
  runtime->notifyHostAll();
  runtime->runLoadScripts();
  runtime->showCurrentInterface();
}

// The stand-in of the controller plug-in around "Open": the runtime is
// reset before and runs its passes after the load; every change is
// accepted.
class LoadPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  void beforeLoad() override {
    if (runtime) runtime->reset();
  }
  void afterLoad() override {
    if (runtime) LoadPasses(runtime);
  }
  ControllerRuntime* runtime = nullptr;
};

void Setup() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  DISPLAYINFO monitor{};
  std::snprintf(monitor.name, sizeof(monitor.name), "Bench");
  monitor.rect = DisplayRect{0, 0, 2400, 1400};
  monitor.workRect = monitor.rect;
  monitor.scale = 1.0f;
  monitor.primary = 1;
  Display_SetTestMonitors(&monitor, 1);
  Display_Refresh();
  TextEngineHooks_Install();
  BitmapFont_RegisterBuiltins();
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  Window_UpdateDesktopBounds();
  Controls_RegisterAll();
  RenderWindowDriver driver = HeadlessSurfaces_Driver();
  Render_SetWindowDriver(&driver);
  if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
  Gfx_InitTables();
  Window_EnableHints(0);
  Window_SetPartialRedraw(0);
}

// The bare load: a runtime on a plain 1920 x 1080 window.
double BareMs(const std::string& text) {
  WINDOW* host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0,
                               WindowCreatedCallback());
  ControllerRuntime runtime;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  runtime.mode = RUNTIME_MODE_EDITOR;
  if (!host || runtime.init(host, kWidth, kHeight, 1ull << 31) != 1) {
    std::fprintf(stderr, "editor_open_bench: runtime init failed: %s\n", Error_Get()->c_str());
    return -1;
  }
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  runtime.reset();
  (void)Project_LoadText(&runtime, &t, nullptr, nullptr, nullptr, 0);
  LoadPasses(&runtime);
  Window_RedrawAll(1);
  const double ms = Ms(t0);
  runtime.shutdown();
  Window_Destroy(host);
  return ms;
}

struct EditorRun {
  double small = -1, large = -1;
  int32_t windows = 0;
};

// The editor: its main window with the docks, then "Open" of each file and
// the first full redraw.
EditorRun EditorMs(const std::string& smallPath, const std::string& largePath) {
  EditorRun run;
  EditorDocument& doc = Editor_Document();
  Editor_loadImages();
  WINDOW* main = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0, {});
  if (!main) return run;
  doc.mainWindow = main;
  doc.xmlCommandHookSlot = Editor_xmlCommandHook;
  Editor_installEditing();
  Window_SetProc(main, Editor_mainWindowProc, 1);
  Window_Show(main, 1, 0);
  ControllerRuntime runtime;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  runtime.mode = RUNTIME_MODE_EDITOR;
  if (!doc.root || runtime.init(doc.root, kWidth, kHeight, 1ull << 31) != 1) {
    std::fprintf(stderr, "editor_open_bench: editor runtime init failed: %s\n", Error_Get()->c_str());
    return run;
  }
  LoadPlugin plugin;
  plugin.runtime = &runtime;
  Editor_Plugins().append(&plugin);
  Editor_RegisterWidgetKinds(doc);
  Editor_installObjects();
  Editor_fileWidgetKinds();
  Editor_buildCreationPalette();
  Window_RedrawAll(1);

  auto t0 = std::chrono::steady_clock::now();
  if (!Editor_openProject(smallPath.c_str())) std::fprintf(stderr, "open failed: %s\n", Error_Get()->c_str());
  Window_RedrawAll(1);
  run.small = Ms(t0);
  run.windows = Editor_ItemCount();
  t0 = std::chrono::steady_clock::now();
  if (!Editor_openProject(largePath.c_str())) std::fprintf(stderr, "open failed: %s\n", Error_Get()->c_str());
  Window_RedrawAll(1);
  run.large = Ms(t0);

  doc.clearSelection();
  Editor_DestroyItemsBelow(doc.root, false);
  Window_DestroyChildren(doc.root);
  runtime.shutdown();
  Editor_Plugins().remove(&plugin);
  Editor_UnregisterWidgetKinds(doc);
  Editor_clearCreationKinds();
  Editor_PruneItems();
  Window_Destroy(main);
  doc.mainWindow = nullptr;
  doc.root = nullptr;
  doc.tree = nullptr;
  doc.treePanel = nullptr;
  doc.palette = nullptr;
  doc.dockRoot = nullptr;
  doc.panelCount = 0;
  doc.history.clear(0);
  return run;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/orvex-open-bench-" + std::to_string(getpid()) + "-" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

int Widgets() {
  const char* e = std::getenv("ORVEX_OPEN_BENCH_WIDGETS");
  const int n = e ? std::atoi(e) : 500;
  return n > 0 ? n : 500;
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  Setup();
  const int widgets = Widgets();
  const std::string small = ProjectText(widgets);
  const std::string large = ProjectText(2 * widgets);
  const std::string smallPath = WriteTemp("small.qbml", small);
  const std::string largePath = WriteTemp("large.qbml", large);
  double bare = 0, bareLarge = 0;
  EditorRun editor;
  // One load of the larger project first: the skins, fonts, widget classes
  // and the memory the runtime's pool grows into are had once per program,
  // whichever path comes first.
  BareMs(large);
  for (auto _ : state) {
    bare = BareMs(small);
    bareLarge = BareMs(large);
    editor = EditorMs(smallPath, largePath);
  }
  std::remove(smallPath.c_str());
  std::remove(largePath.c_str());
  if (bare < 0 || editor.small < 0) {
    state.SkipWithError("setup failed");
    return;
  }
  std::printf(
      "open %d widgets (%zu bytes): bare load + redraw %.1f ms, editor open to first frame %.1f ms (%.2f x, target "
      "1.5; %d records)\n"
      "open %d widgets (%zu bytes): bare %.1f ms, editor %.1f ms (%.2f x the smaller, target 2.5)\n",
      widgets, small.size(), bare, editor.small, editor.small / (bare > 0 ? bare : 1e-9), editor.windows,
      2 * widgets, large.size(), bareLarge, editor.large, editor.large / (editor.small > 0 ? editor.small : 1e-9));
  state.counters["bare_ms"] = bare;
  state.counters["editor_ms"] = editor.small;
  state.counters["editor2_ms"] = editor.large;
}
BENCHMARK(BM_OpenToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
