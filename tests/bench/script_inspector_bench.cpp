// The script inspector's check after a keystroke: a character inserted in
// the middle of (1) a 4095-character script and (2) a 2000-line text of
// about 40 KB set directly on the code editor, each checked
// (MultilineScriptInspectorWindow::checkScript: compile with tokens, each
// token colouring the code editor from its position) beside a bare compile
// of the same text in statement mode without a token callback. After the runs the ratios are printed.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/codeeditor.h"
#include "controls/control.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/compiler.h"
#include "widgets/widget.h"

namespace {

constexpr uint32_t kColours[7] = {0x646464, 0x7F5027, 0x1D5064, 0x773A54, 0x646464, 0x3D4349, 0x7F2C2C};

struct Scene {
  WINDOW* root = nullptr;
  WINDOW* dock = nullptr;
  MultilineScriptInspectorWindow* inspector = nullptr;
  SCRIPT* script = nullptr;
  bool ready = false;
};

// Lines of every token kind; the script stays valid whatever is inserted
// in a comment.
std::string MakeText(size_t bytes, int32_t lines) {
  std::string text;
  for (int32_t i = 0; (lines > 0 ? i < lines : text.size() < bytes); i++) {
    text += "decl v" + std::to_string(i) + " = p*" + std::to_string(i % 10) + ".5; // s\n";
  }
  if (lines <= 0 && text.size() > bytes) text.resize(bytes);
  if (lines <= 0) {
    // End on a complete line.
    const size_t cut = text.rfind('\n');
    if (cut != std::string::npos) text.resize(cut + 1);
  }
  return text;
}

Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  TextEngineHooks_Install();
  BitmapFont_RegisterBuiltins();
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  if (!Controls_RegisterAll()) std::abort();  // nothing to measure without the controls
  EditorDocument& doc = Editor_Document();
  scene.root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
  doc.root = scene.root;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.mode = RUNTIME_MODE_EDITOR;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  if (!runtime.init(scene.root, 800, 600, 64u << 20)) {
    std::fprintf(stderr, "runtime init failed\n");
    return scene;
  }
  for (int32_t i = 0; i < 7; i++) OrvexPlugin_Instance().syntaxColours[i] = kColours[i];
  scene.script = OBJECT::newScript(runtime.rootObject, "f(p)");
  if (!scene.script) return scene;
  SCRIPT::setText(scene.script, MakeText(4095, 0).c_str());
  scene.dock = Window_Create("FRAME", "SCRIPT", WindowLayout_Of(0, 0, 800, 300), nullptr, 0, WindowCreatedCallback());
  scene.inspector = OrvexPlugin_createScriptInspector(scene.dock);
  Mapping_showScript(scene.script);
  scene.ready = scene.inspector != nullptr;
  return scene;
}

// One keystroke: a character goes into the comment of the middle line.
std::string Keystroke(const std::string& text, int32_t n) {
  std::string out = text;
  size_t at = out.find("// s", out.size() / 2);
  if (at == std::string::npos) at = out.size() / 2;
  out.insert(at + 3, 1, char('a' + n % 26));
  return out;
}

double CheckOnce(Scene& s, const std::string& text) {
  CodeEditor_SetText(s.inspector->code, text.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  s.inspector->checkScript(s.script, s.inspector->code);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

double CompileOnce(Scene& s, const std::string& text) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  SYMBOL owner;
  (void)Parser_ParseSignature(&runtime.machine, "f(p)", &owner);
  Parser_Code code;
  const auto t0 = std::chrono::steady_clock::now();
  (void)Parser_CompileWithTokens(&runtime.machine, &s.script->ownerObject->scope, &code, text.c_str(), &owner, nullptr,
                           nullptr);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

const std::string& Text(int32_t which) {
  static const std::string small = MakeText(4095, 0);
  static const std::string large = MakeText(0, 2000);
  return which == 0 ? small : large;
}

void BM_CheckScript(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) {
    state.SkipWithError("no scene");
    return;
  }
  const std::string& base = Text(int32_t(state.range(0)));
  int32_t n = 0;
  double total = 0;
  for (auto _ : state) total += CheckOnce(s, Keystroke(base, n++));
  state.counters["us"] = total / (n ? n : 1);
  state.counters["bytes"] = double(base.size());
}

void BM_BareCompile(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) {
    state.SkipWithError("no scene");
    return;
  }
  const std::string& base = Text(int32_t(state.range(0)));
  int32_t n = 0;
  double total = 0;
  for (auto _ : state) total += CompileOnce(s, Keystroke(base, n++));
  state.counters["us"] = total / (n ? n : 1);
}

BENCHMARK(BM_CheckScript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCompile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The median of a few runs of each, and the ratio.
void PrintRatios() {
  Scene& s = TheScene();
  if (!s.ready) return;
  for (int32_t which : {0, 1}) {
    const std::string& base = Text(which);
    std::vector<double> check, bare;
    for (int32_t i = 0; i < 9; i++) {
      check.push_back(CheckOnce(s, Keystroke(base, i)));
      bare.push_back(CompileOnce(s, Keystroke(base, i)));
    }
    std::sort(check.begin(), check.end());
    std::sort(bare.begin(), bare.end());
    const double c = check[check.size() / 2];
    const double b = bare[bare.size() / 2];
    std::printf("script inspector check, %s (%zu bytes): checkScript %.1f us, bare compile %.1f us, ratio %.2f; "
                "both take the same 9 texts, each the script with one letter typed in the comment at its middle\n",
                which == 0 ? "4095-character script" : "2000-line text", base.size(), c, b, b > 0 ? c / b : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  // Everything goes before the statics do.
  Scene& s = TheScene();
  if (s.ready) {
    OrvexPlugin_State().inspectedScript = nullptr;
    Window_Destroy(s.dock);
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    runtime.reset();
    runtime.shutdown();
  }
  Window_ShutdownSystem();
  Editor_Document().root = nullptr;
  Window_SetResourceHooks(nullptr);
  return 0;
}
