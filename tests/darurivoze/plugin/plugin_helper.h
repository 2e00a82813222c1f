// Test support for the controller plug-in: the whole editor program run
// through the shared program entry on the headless native layer with the
// plug-in linked in, a clock that advances one frame period per frame (so
// frames never wait), the test body run as an event handler of the first
// frame, answers for dialogs by kind, and a device played by its own
// process (runtime_device_peer) on UDP 8001 and TCP 8002.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/window.h"

struct COMBOITEM;  // controls/combo.h

class ControllerRuntime;
class EditorDocument;
struct TREEITEM;

namespace plugtest {

// The editor's document and the plug-in's runtime.
EditorDocument& Doc();
ControllerRuntime& Rt();

// A window's rectangle on the screen (empty for null).
Rect ScreenRect(WINDOW* window);

// Bytes as a device frames them: a word big-endian, a string padded with
// zeros to whole words (at least one zero), bytes as lower-case hex.
std::string WordBytes(uint32_t w);
std::string PaddedBytes(const std::string& s);
std::string Hex(const std::string& bytes);

// A file's bytes ("" when it cannot be read).
std::string FileText(const std::filesystem::path& path);

// The windows of the runtime's interface "Big" (0 when it has none).
int32_t BigPageCount();

// Message box answers, taken in order (the box's button flag); every box
// shown is recorded.
struct BoxSeen {
  std::string title, text;
};
void QueueBox(int32_t button);
// Forgets the answers queued for boxes that were not shown.
void DropQueuedBoxes();
std::vector<BoxSeen>& BoxesSeen();

// Called once a frame while a dialog of that kind ("connection", ...) runs
// modally; the message boxes have their own queue.
void OnDialog(const std::string& kind, std::function<void(WINDOW* dialog)> step);
// Called at every frame's wait (inside every modal loop too).
void OnFrame(std::function<void()> step);

// One frame of the editor's main loop: the platform frame and the frame
// hook.
void MainFrame();
// Main-loop frames until the condition holds: at least `limit` frames,
// and on until 10 s of real time have passed; true when it held.
bool FramesUntil(const std::function<bool()>& condition, int32_t limit = 2000);

// The test clock (microseconds), advanced by the frames.
int64_t NowMicros();

// The program's preference folder, the test's private folder.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the editor program with the body as the handler of its first
  // frame; the program quits after it. Without a body nothing asks it to
  // quit (a start that ends by itself). Answers the exit code.
  int32_t RunEditor(const std::function<void()>& body, const std::vector<std::string>& args = {});

  std::filesystem::path root_;
  std::filesystem::path dir_;  // files of the test
};

// The device: commands on its standard input, reports read line by line
// by a reader thread of its own (a long report never blocks the device).
class PeerProcess {
 public:
  ~PeerProcess() { Stop(); }
  bool Start(const char* name = "PeerDevice");
  // Sends a command and waits for its acknowledgement (frames run).
  bool Command(const std::string& line);
  // Writes a command without waiting for its acknowledgement (safe inside
  // a frame step).
  void Send(const std::string& line);
  // The next report other than discovery answers and keep-alives; main
  // frames run while waiting (at most 10 s of real time; "" then).
  std::string NextEvent();
  // The next "/qbml" record's text (records of other addresses, such as
  // "/interface", are skipped); "!" and the event when the next event is
  // no record.
  std::string NextText();
  // Reports seen so far without waiting (drains the pipe).
  std::vector<std::string> Drain();
  void Kill();
  void Stop();
  bool Running() const { return pid_ > 0; }

 private:
  // Runs a main-loop frame and waits briefly for reports; false after 10 s
  // of real time without one.
  bool Pump();
  void ReadLoop();
  int pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;  // guarded by mutex_
  bool ended_ = false;             // guarded by mutex_
  // Acknowledgements of commands sent without waiting, still to come.
  std::vector<std::string> unacked_;
};

// The connection dialog's step that connects with a manual address: its
// first call checks "manual", types the address and pushes Connect; later
// calls do nothing.
void ManualStep(WINDOW* dialog, int32_t* step, const char* address = "127.0.0.1");
// Runs 'conn' with the manual address 127.0.0.1 and takes the connect
// upload from the device peer: its text ("" when the editor did not
// connect, which fails the test).
std::string ConnectManually(PeerProcess& peer);

// A "/qbml" record's packet (hex) decoded to its text; "" when it is not one.
std::string DecodeQbml(const std::string& hexPacket);

// A project in the shape users open: variables of the project root and
// widgets, each variable mapped to OSC and MIDI, each widget with a script.
std::string MappedProject(int rootVariables, int widgets);

// The first point (in the tree's own coordinates) of an item's part (0:
// its label, 3: its check box), its branch opened as a user does and
// scrolled into view; false when the part does not show.
bool TreePartAt(TREEITEM* item, int32_t part, int32_t* x, int32_t* y);

// Lets go of a press still held (one that opened a modal window, a list or
// a dialog, is released inside it, where the pointer is), as the user does
// before anything else.
void ReleaseHeldButton();

// A click of the left button at a desktop position, as the desktop delivers
// it: a press still held let go first, the pointer moved there, pressed and
// released.
void ClickScreenAt(int32_t x, int32_t y);

// The desktop point in the middle of a docked window's tab, in its dock's
// tab strip; false when the window is not docked among tabs.
bool DockTabPoint(WINDOW* docked, int32_t* x, int32_t* y);

// Opens a combo box's list with a click at a desktop point (one on the
// box) and, while the list runs, chooses the item with the keys (Home, then
// Down to it, Return). A failure when the item is not the combo's or the
// list never opened.
void ChooseComboItem(WINDOW* combo, COMBOITEM* wanted, int32_t x, int32_t y);

// Clicks an item's check box in its tree with the mouse, as the desktop
// delivers the click (the item's branch opened and scrolled into view
// first). False when the item shows no check box on the screen.
bool ClickTreeCheckBox(TREEITEM* item);

// The records of the objects under the window, the window's own among them.
int32_t RecordsUnder(WINDOW* window);

// Counts the paints of a page's windows: each child of page whose paint
// procedure is not the counting one yet gets it, and onPaint is called for
// every paint before the window's own procedure (the editor gives its
// windows procedures of their own). Called again, it wraps the windows made
// since. StopCountingPaints gives every window its procedure back.
void CountPaintsOf(WINDOW* page, std::function<void(WINDOW*)> onPaint);
void StopCountingPaints(WINDOW* page);

}  // namespace plugtest
