// Test support for the widgets: a runtime on a headless host window with
// the widget classes registered, widgets made by class name or from a
// project text, fingers that go through the window system's pointer
// records, frames on the injected clock, the built-in fonts for labels, MIDI
// recorded at the runtime's port driver and OSC received by a UDP peer on
// loopback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "window/window.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"

namespace wtest {

using Bytes = std::vector<uint8_t>;

// A UDP socket on loopback that stands for an OSC receiver.
class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  int32_t port() const { return port_; }
  // The datagrams that arrive: waits up to 2 s for the first, then takes
  // what follows at once.
  std::vector<Bytes> Receive();

 private:
  int fd_ = -1;
  int32_t port_ = 0;
};

// The OSC messages of a packet (a bundle is opened, nested ones too), each
// as its own bytes; empty for a malformed packet.
std::vector<Bytes> OscMessages(const Bytes& packet);
// One OSC message with one float argument, as bytes.
Bytes OscFloatMessage(const char* address, float value);

class WidgetTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A widget of the class at (x, y) of size w x h under the host window.
  WINDOW* Make(const char* className, const char* name, int32_t x, int32_t y, int32_t w, int32_t h);
  // Sets an attribute from integers or one float, as a script would.
  void SetInt(WINDOW* widget, const char* attribute, int32_t value);
  void SetFloat(WINDOW* widget, const char* attribute, float value);
  void SetText(WINDOW* widget, const char* attribute, const char* value);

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

  // Loads a project text through the runtime's project loading into the
  // host window; true when it was read.
  bool LoadProject(const std::string& text);
  // The first window of that name under the host window (any depth).
  WINDOW* Find(const char* name);
  // MIDI messages the runtime sent through its port driver, in order, and
  // the output port they went to (its target index).
  struct MidiSend {
    int32_t target;
    Bytes bytes;
  };
  static std::vector<MidiSend>& SentMidi();

  // The runtime's mode; a fixture sets it before SetUp runs.
  int32_t mode_ = RUNTIME_MODE_DEVICE;
  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* host_ = nullptr;
  WINDOW* page_ = nullptr;  // the interface the widgets live on
  int64_t micros_ = 1000000;
};

// The calling thread's last-error text, "" when none is set.
std::string LastError();

}  // namespace wtest
