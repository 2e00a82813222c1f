// Test support for the widgets: a runtime on a headless host window with
// the widget classes registered, widgets made by class name, fingers that
// go through the window system's pointer records, and frames on the
// injected clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"

namespace wtest {

class WidgetTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A widget of the class at (x, y) of size w x h under the host window.
  WINDOW* Make(const char* className, const char* name, int32_t x, int32_t y, int32_t w, int32_t h);
  // Sets an attribute from integers or one float, as a script would.
  void SetInt(WINDOW* widget, const char* attribute, int32_t value);
  void SetFloat(WINDOW* widget, const char* attribute, float value);

  // Fingers: down at a desktop point (pressed), moved, raised.
  PointerRecord* Down(int32_t x, int32_t y);
  void Move(PointerRecord* finger, int32_t x, int32_t y);
  void Up(PointerRecord* finger);

  // Paints the widget alone into a w x h SoftDevice target over the
  // background and reads it back as 0xAARRGGBB words.
  std::vector<uint32_t> Paint(WINDOW* widget, int32_t w, int32_t h, uint32_t background = 0xFF000000u);

  // Runs n frames of 1/60 s on the injected clock.
  void Frames(int32_t n);

  // A variable of the object by name, and its first float.
  static RuntimeExpression* Var(WINDOW* widget, const char* name);
  static float Value(WINDOW* widget, const char* name);
  // Writes a value into a widget output from outside (as OSC or XML do).
  void Assign(WINDOW* widget, const char* name, float value);

  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* host_ = nullptr;
  WINDOW* page_ = nullptr;  // the interface the widgets live on
  int64_t micros_ = 1000000;
};

}  // namespace wtest
