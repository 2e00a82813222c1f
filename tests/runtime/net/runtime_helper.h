// Test support for the controller runtime: a headless desktop with a host
// window, a runtime in editor or device mode, recording host hooks and
// ports, an injectable clock, and a small object class with float outputs
// standing in for the widgets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"

namespace rttest {

// Host hook calls: "object:Fader:0", "variable:x:1", "script:s:0",
// "midiout:m:0", "interface:Page:1", "alias:ALIAS:0", "selected:Page".
std::vector<std::string>& HookLog();
std::vector<std::string> HookLogOf(const std::string& prefix);
void InstallAllHooks(ControllerRuntime* runtime);

// Ports made through the recording driver (names of the live ones).
std::vector<std::string>& LivePorts();
RuntimePortDriver RecordingPorts();

// The injectable clock: microseconds the time source answers.
void SetClockMicros(int64_t micros);

// The object class "TESTOBJ" ('qbo '): a float output "x" (a widget output
// of capacity 1), an int attribute "ints" (4 values, 0..100), a float
// attribute "level" (0..1), a text attribute "label" (a 16-byte field), and
// the common "name", "rect", "transparent"; its process step appends its
// name to ProcessLog().
class TestObject : public OBJECT {
 public:
  RuntimeExpression x;
  int32_t ints[4] = {0, 0, 0, 0};
  float level = 0.0f;
  cstring<16> label;
};
std::vector<std::string>& ProcessLog();
// Whether the process step logs (on by default; the tick benchmark turns it
// off so that it measures the runtime, not the log). Without the log the
// process step is at rest and the object pass leaves idle objects out; set
// it before the objects are made (a sleeping object does not log until its
// step is woken).
void SetProcessLogging(bool on);

// Pointer messages a TESTOBJ received.
struct Touch {
  WINDOW* window;
  uint32_t message;
  PointerRecord* pointer;
  int32_t x, y;
};
std::vector<Touch>& TouchLog();
void RegisterTestClasses(ControllerRuntime* runtime);

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the runtime (editor mode unless device) on a 320 x 240 device.
  void Start(int32_t mode = RUNTIME_MODE_EDITOR, uint64_t limit = 64u << 20);
  void Stop();

  // A TESTOBJ named name under parent (null: the host window); container
  // makes it a container object.
  TestObject* Make(const char* name, WINDOW* parent = nullptr, bool container = false);
  WINDOW* MakeInterface(const char* name);
  // A script of obj with a trigger and a body; asserts that it compiled.
  SCRIPT* MakeScript(OBJECT* obj, const char* name, int32_t trigger, const char* body);

  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* host_ = nullptr;
};

// OSC byte builders: a big-endian word, a text's bytes, parts joined.
std::vector<uint8_t> Word(uint32_t w);
std::vector<uint8_t> Str(const std::string& s);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace rttest
