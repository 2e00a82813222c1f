#include "canvas_fixture.h"

#include <vector>

#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/text_hooks.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace ctest {

void ScriptSubscriber::notify(const Parser_Value* values, const int32_t*, int32_t count) {
  if (log) {
    std::string line = label;
    for (int32_t i = 0; i < count; i++) line += (i ? "," : " ") + std::to_string(values[i].toInt());
    log->push_back(line);
  }
  if (machine && code.status == PARSER_CODE_COMPILED) {
    int32_t n = 0;
    Parser_Execute(machine, &code, &n, nullptr, nullptr, 0);
  }
}

void CanvasTest::SetUp() {
  WidgetTest::SetUp();
  ASSERT_EQ(1, ScratchTarget_Install());
  TextEngineHooks_Install();  // text draws with the embedded faces
  // The widget classes hook the canvas library into every reset.
  ASSERT_EQ(runtime_->registerCanvasLibrary, &Canvas_RegisterLibrary);
  canvasValue_.init();
  redraw_.machine = &runtime_->machine;
}

void CanvasTest::TearDown() {
  redraw_.element<SUBSCRIBER_LIST, NotificationSubscriber>::unlink();
  redraw_.code.free();
  canvasValue_.release();
  WidgetTest::TearDown();
}

CANVAS* CanvasTest::MakeCanvas(int32_t x, int32_t y, int32_t w, int32_t h, const char* name) {
  WINDOW* window = Make("Canvas", name, x, y, w, h);
  EXPECT_TRUE(Canvas_IsCanvas(window));
  canvas_ = static_cast<CANVAS*>(window);
  if (!canvas_) return nullptr;
  Orvex_ScopeType.makeValue(&canvasValue_, &canvas_->scope);
  if (!runtime_->machine.globalScope.findSymbol("cv"))
    Parser_DefineVariable(&runtime_->machine, "cv", &canvasValue_, 1, 0, SYMBOL_VALUES, "cv", "Test");
  canvas_->onRedraw->subscribers.append(&redraw_);
  return canvas_;
}

std::string CanvasTest::Run(const char* text) {
  Parser_Code code;
  if (!Parser_CompileWithTokens(&runtime_->machine, &runtime_->machine.globalScope, &code, text, nullptr, nullptr,
                                nullptr))
    return "compile error";
  int32_t count = 0;
  const Parser_Value* r = Parser_Execute(&runtime_->machine, &code, &count, nullptr, nullptr, 0);
  std::string out;
  for (int32_t i = 0; i < count; i++) {
    cstring<256> t;
    Parser_AppendValueText(&t, &r[i]);
    if (i) out += ",";
    out += t.c_str();
  }
  return out;
}

void CanvasTest::OnRedraw(const char* text) {
  redraw_.code.free();
  if (!*text) return;
  ASSERT_EQ(1, Parser_CompileWithTokens(&runtime_->machine, &runtime_->machine.globalScope, &redraw_.code, text,
                                        nullptr, nullptr, nullptr))
      << text;
}

void CanvasTest::Redraw() {
  canvas_->redrawRequested = 1;
  Process();
}

void CanvasTest::Process() {
  ScratchTarget_BeginFrame();
  Canvas_Process(canvas_);
  Render_EndFrame();
}

std::vector<uint32_t> CanvasTest::Pixels() {
  std::vector<uint32_t> words;
  if (!canvas_ || !canvas_->target) return words;
  ScratchTarget_BeginFrame();
  ScratchTarget_ReadWords(canvas_->target, &words);
  Render_EndFrame();
  return words;
}

uint32_t CanvasTest::Pixel(int32_t x, int32_t y) {
  std::vector<uint32_t> p = Pixels();
  if (p.empty()) return 0xDEADBEEFu;
  return p[size_t(y) * canvas_->target->width + size_t(x)];
}

}  // namespace ctest
