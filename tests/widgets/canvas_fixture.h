// A canvas on the widget fixture: SoftDevice installed before the canvas is
// made, the canvas library registered, the canvas bound to the script
// variable "cv", scripts run as statements, and an "onRedraw" subscriber
// that runs a script.
#pragma once

#include <string>
#include <vector>

#include "runtime/object.h"
#include "script/code.h"
#include "widgets/canvas.h"
#include "widgets_helper.h"

namespace ctest {

class ScriptSubscriber : public NotificationSubscriber {
 public:
  Parser_Machine* machine = nullptr;
  Parser_Code code;
  std::vector<std::string>* log = nullptr;
  std::string label;
  void notify(const Parser_Value* values, const int32_t* types, int32_t count) override;
};

class CanvasTest : public wtest::WidgetTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Makes the canvas bound to "cv".
  CANVAS* MakeCanvas(int32_t x, int32_t y, int32_t w, int32_t h, const char* name = "Canvas1");
  // Runs statements; the result values as text "a,b".
  std::string Run(const char* text);
  // Sets the script run by "onRedraw".
  void OnRedraw(const char* text);
  // Runs one redraw inside a frame of the render driver.
  void Redraw();
  // One process step of the canvas inside a frame (no request added).
  void Process();
  // The render target read back as 0xAARRGGBB words.
  std::vector<uint32_t> Pixels();
  uint32_t Pixel(int32_t x, int32_t y);

  CANVAS* canvas_ = nullptr;
  Parser_Value canvasValue_;
  ScriptSubscriber redraw_;
  std::vector<std::string> log_;
};

}  // namespace ctest
