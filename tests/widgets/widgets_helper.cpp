#include "widgets_helper.h"

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless.h"
#include "runtime/object.h"
#include "script/value.h"
#include "widgets/widget.h"

namespace wtest {

namespace {
int64_t g_micros = 0;
int64_t TestTime() { return g_micros; }
}  // namespace

void WidgetTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  g_micros = micros_;
  Clock_SetTimeSource(TestTime);
  Clock_Start();
  Window_SetResourceHooks(nullptr);
  ASSERT_EQ(1, Window_InitSystem());
  host_ = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 640, 480), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, host_);
  runtime_ = std::make_unique<ControllerRuntime>();
  runtime_->registerWidgetClasses = Widgets_RegisterClasses;
  ASSERT_EQ(1, runtime_->init(host_, 640, 480, 64u << 20)) << Error_Get()->c_str();
  page_ = Runtime_FindInterfaceByIndex(host_, 0);
  if (!page_) page_ = Window_Create("QUIBINTERFACE", "Page", WindowLayout_Of(0, 0, 0, 0), host_, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, page_);
}

void WidgetTest::TearDown() {

  if (runtime_ && runtime_->initialised) runtime_->shutdown();
  runtime_.reset();
  Window_ShutdownSystem();
  Clock_SetTimeSource(nullptr);
  Display_ResetState();
  OsHeadless_Reset();
}

WINDOW* WidgetTest::Make(const char* className, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Window_Create(className, name, WindowLayout_Of(x, y, w, h), page_, 0, WindowCreatedCallback());
}

void WidgetTest::SetInt(WINDOW* widget, const char* attribute, int32_t value) {
  Parser_Value v;
  v.init();
  v.setInt(value);
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(widget, attribute, &v, &count)) << attribute;
}

void WidgetTest::SetFloat(WINDOW* widget, const char* attribute, float value) {
  Parser_Value v;
  v.init();
  v.setFloat(value);
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(widget, attribute, &v, &count)) << attribute;
}

PointerRecord* WidgetTest::Down(int32_t x, int32_t y) {
  PointerRecord* p = Pointer_Create(x, y, 0, 1);
  EXPECT_NE(nullptr, p);
  if (p) Pointer_SetButtons(p, PF_LEFT);
  return p;
}

void WidgetTest::Move(PointerRecord* finger, int32_t x, int32_t y) { Pointer_MoveTo(finger, x, y); }

void WidgetTest::Up(PointerRecord* finger) {
  Pointer_SetButtons(finger, 0);
  Pointer_Destroy(finger);
}

void WidgetTest::Frames(int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    g_micros += 16667;
    runtime_->tick();
  }
}

RuntimeExpression* WidgetTest::Var(WINDOW* widget, const char* name) {
  OBJECT* o = Object_From(widget);
  if (!o) return nullptr;
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
    if (std::strcmp(v->name.c_str(), name) == 0) return v;
  }
  return nullptr;
}

float WidgetTest::Value(WINDOW* widget, const char* name) {
  RuntimeExpression* v = Var(widget, name);
  return v ? Widget_ReadFloat(v, -1000.0f) : -2000.0f;
}

void WidgetTest::Assign(WINDOW* widget, const char* name, float value) {
  RuntimeExpression* v = Var(widget, name);
  ASSERT_NE(nullptr, v);
  OBJECT* o = Object_From(widget);
  // Values from outside are ignored while a finger holds the widget.
  if (o->objectFlags & OBJECT_TOUCHED) return;
  v->scriptFloats()[0] = value;
  v->outputFloats()[0] = value;
  o->objectFlags |= OBJECT_ASSIGNED;
}

}  // namespace wtest
