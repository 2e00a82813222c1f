// Whole-program scenarios: the real Orvex Editor program, started as a child
// process with folders of its own, on an X display of the test's own (Xvfb),
// driven like a user through XTest (pointer moves, clicks, drags, key
// presses) and checked through what it writes to disk and what it shows on
// the screen.
//
// Every case of the suite is its own process in its own network namespace
// (the editor's runtime binds fixed ports), and starts its own X server, so
// cases run side by side. Every case runs twice: on a bare X server, where
// the test plays the window manager's part where a scenario needs one
// (moving the window), and with a real window manager (openbox) on that
// server, which the environment variable ORVEX_SCENARIO_WM names.
//
// Positions are window-relative: (0, 0) is the top-left corner of the
// editor's main window, wherever it is on the screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace scenario {

struct Point {
  int x = 0, y = 0;
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  Point centre() const { return {x + w / 2, y + h / 2}; }
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Pixels grabbed from the screen: 0xRRGGBB words, row after row, for the box
// they were taken from (window-relative).
struct Image {
  Box box;
  std::vector<uint32_t> pixels;
  // The pixel at a window-relative position (0 outside the box).
  uint32_t at(int x, int y) const {
    if (x < box.x || y < box.y || x >= box.x + box.w || y >= box.y + box.h) return 0;
    return pixels[size_t(y - box.y) * size_t(box.w) + size_t(x - box.x)];
  }
  uint32_t at(Point p) const { return at(p.x, p.y); }
  bool operator==(const Image& o) const { return box.x == o.box.x && box.y == o.box.y && pixels == o.pixels; }
};

// Whether two colours differ by at most tolerance in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

// The bounding box of the pixels that differ between two grabs of the same
// box by more than tolerance in a channel (empty when none does).
Box Changed(const Image& before, const Image& after, int tolerance = 8);

// Counts the pixels of the image within tolerance of the colour.
int CountNear(const Image& image, uint32_t colour, int tolerance);

// The file's whole content ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// How many elements of the XML text open with the given start, such as
// "<WINDOW class=\"Knob\"".
int CountOf(const std::string& text, const std::string& start);

// The value of attribute name inside the first element of the text that
// opens with start ("" when missing).
std::string AttributeOf(const std::string& text, const std::string& start, const std::string& name);

// The opening tag of the project's first element of the class ("" when
// it has none).
std::string ElementOf(const std::string& project, const std::string& className);

// Whether the text holds the part.
bool Has(const std::string& text, const std::string& part);

// Waits until done() holds, polling; false after about seconds.
bool WaitUntil(const std::function<bool()>& done, double seconds = 30);

struct Layout;

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // --- The program -------------------------------------------------------

  // Starts Orvex Editor with the arguments, waits for its main window to show
  // and for its first frame to settle. False (with the reason added as a
  // failure) when it does not come up.
  bool StartEditor(const std::vector<std::string>& args = {});
  // Starts the window manager and Orvex Editor at the same moment, as an
  // .xinitrc or a session's autostart does, and waits as StartEditor does,
  // then until the window manager has finished starting.
  bool StartEditorWithWindowManager(const std::string& manager, const std::vector<std::string>& args = {});
  // Waits for the program's end; its exit status (-1 when it did not end in
  // time: it is then killed).
  int WaitForExit(double seconds = 60);
  // Whether the program still runs.
  bool EditorRunning();
  // What the program wrote to its standard output and error.
  std::string EditorLog() const;
  // The program tells each X protocol error that nothing caught on a line
  // "X error: ..." of its output; at its end a case fails on every such line
  // that holds none of the parts it named here.
  void ExpectXError(const std::string& part) { expectedXErrors_.push_back(part); }
  // Adds a failure naming every such line not expected (TearDown calls it
  // once the program has ended).
  void CheckXErrors();
  pid_t editorPid() const { return editor_; }

  // The main window's title as the desktop sees it (_NET_WM_NAME).
  std::string Title();
  // The main window's size and its top-left corner on the screen.
  Box WindowBox();
  // Moves the main window on the screen, as a window manager does, and waits
  // until the program has seen the move.
  bool MoveWindowTo(int screenX, int screenY);
  // Whether a window manager runs on the test's display.
  bool WithWindowManager() const { return windowManager_ > 0; }

  // --- Dialogs ------------------------------------------------------------

  // The program draws its dialogs ("Settings", "Connection", "Manage
  // Resolutions", ...) inside the main window: a frame with a title bar of
  // its own and the close box at the title bar's left end.
  //
  // The box of the dialog shown now (title bar and body; empty when none).
  Box FindDialog();
  // Waits until a dialog shows and has finished drawing; its box (empty when
  // none shows).
  Box WaitForDialog(double seconds = 30);
  // Waits until no dialog shows.
  bool WaitDialogGone(double seconds = 30);
  // The close box of a dialog.
  static Point CloseBoxOf(Box dialog) { return Point{dialog.x + 10, dialog.y + 10}; }
  // Asks the main window to close as a window manager's close box does
  // (WM_DELETE_WINDOW).
  void CloseMainWindow();

  // --- The screen --------------------------------------------------------

  Image Grab(Box box);
  // Grabs into an image the caller keeps, reusing its pixels' storage: the
  // polls that grab large boxes again and again allocate nothing anew.
  void GrabInto(Box box, Image* image);
  uint32_t PixelAt(Point p);
  // Waits until the box shows the same pixels on grabs between which the
  // program went round its loop several times (it has finished drawing
  // the box, however slowly a loaded machine runs it).
  bool WaitSettled(Box box, double seconds = 30);
  // How often the program's main thread has waited so far (for input or
  // the next frame): it has gone round its loop at least as often. -1 when
  // it does not run.
  long ProgramPasses();
  // Waits until the box differs from the image taken before; the bounding
  // box of the change goes to changed.
  bool WaitChanged(const Image& before, Box* changed = nullptr, double seconds = 30, int tolerance = 8);
  // Writes a PNG of the screen (or of a window-relative box) below the
  // build's scenario-failures folder; the file's path.
  std::string SaveScreenshot(const std::string& name, Box box = Box());
  // Writes a PNG of an image grabbed before into the same folder.
  std::string SaveImage(const std::string& name, const Image& image);

  // --- The user's hands --------------------------------------------------

  void MoveTo(Point p);
  void Press(int button = 1);
  void Release(int button = 1);
  void Click(Point p, int button = 1);
  void DoubleClick(Point p);
  // Presses at from, moves in steps to to and lets go there; with hovering,
  // lets go only once hovering() holds (the target shows it takes the
  // drop), false when it never does.
  bool Drag(Point from, Point to, const std::function<bool()>& hovering = nullptr, int steps = 12);
  // A drag as a hand makes it: presses at from (window-relative, read once:
  // the window may move with the pointer), goes by (dx, dy) in steps, each
  // a motion of its own followed by a pause of pauseMs milliseconds, and
  // lets go where the last step ended. With pauseMs 0 the motions follow
  // each other at once, faster than the program draws frames.
  void HandDrag(Point from, int dx, int dy, int steps, int pauseMs = 25);
  // A key chord such as "ctrl+s", "ctrl+shift+z", "Escape", "Return", "F2".
  void Key(const std::string& chord);
  // Types text character by character (US layout).
  void Type(const std::string& text);
  // Turns the mouse wheel: positive clicks down, negative up.
  void Wheel(Point p, int clicks);
  // Between BeginBurst and EndBurst the hands above make no pause: their
  // steps go to the X server one after the other at once, and the program
  // reads them together, as it does when it runs behind the user.
  void BeginBurst() { burst_ = true; }
  void EndBurst();
  // One event of the hands (screen positions, X key codes), sent through
  // XTest; each returns once the X server has taken it (the pointer is
  // there, the button or key is down or up): a window manager that holds a
  // press back for a moment holds the events after it back too, and keys
  // sent meanwhile would pass them.
  void SendMotion(int screenX, int screenY);
  void SendButton(unsigned button, bool down);
  void SendKey(unsigned keycode, bool down);

  // --- The desktop's file chooser ----------------------------------------

  // The next chooser run answers these lines (one path, or several for a
  // multiple choice); a run with no queued answer is cancelled.
  void QueueChooserAnswer(const std::string& lines);
  // The arguments of every chooser run so far, one a line, each run closed by
  // a line "--end--".
  std::string ChooserArguments() const;

  // --- Files -------------------------------------------------------------

  // A path inside the test's own folder.
  std::string PathIn(const std::string& name) const { return dir_ + "/work/" + name; }
  // Waits until the file exists and its content satisfies check.
  bool WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& check,
                   double seconds = 30);

  // --- Steps shared by the scenarios ------------------------------------

  // Starts the program and finds its palette and interface on the screen
  // (into layout_); false with the reason added as a failure.
  bool StartWithLayout(const std::vector<std::string>& args = {});
  // Drags a kind from its palette row onto the interface, its top-left
  // corner at the offset inside the interface; waits until the interface
  // shows something new there.
  bool DropKind(const std::string& kind, Point inInterface);
  // Where a widget dropped from the palette at the point (window-relative)
  // shows that the drop was taken: a strip along its top edge, which its
  // selection frame changes and the image dragged along does not.
  static Box DropEdge(Point target);
  // The first save of a project: the chooser answers the path; waits for
  // the title to name the file, the file to be whole and the main window to
  // take input again.
  bool SaveAs(const std::string& path);
  // Waits until the main window takes input again: no modal window is up
  // (one greys the main window's title bar, as the file chooser and the
  // steps after a save do) and the bar has finished drawing.
  bool WaitMainWindowActive(double seconds = 30);
  // Saves again (Ctrl+S) and waits until the file satisfies check.
  bool SaveAndWait(const std::string& path, const std::function<bool(const std::string&)>& check);

  // Clicks into a text field, selects its text (Ctrl+A), types the text and
  // presses Return.
  void TypeInto(Box field, const std::string& text);
  // The inspector's fields (the light boxes of the Properties and Behavior
  // pages in the dock under the palette) at least minWidth wide, top to
  // bottom, as they are on the screen now.
  std::vector<Box> InspectorFields(int minWidth = 150);

  // A creation dialog opened by its keys ("ctrl+shift+x" "Create Script",
  // "ctrl+shift+e" "Create Expression"): the name typed and Return; waits
  // until the dialog has gone.
  bool CreateByDialog(const std::string& chord, const std::string& name);

  // --- The project tree ---------------------------------------------------

  // The project tree's white area (in the dock right of the canvas).
  Box TreeArea();
  // The rows of the tree that carry a ticked box (variables and scripts),
  // top to bottom: a point on each row's label, right of its box.
  std::vector<Point> TickedRows();

  // The code editor of the SCRIPT dock (the large dark box under the
  // canvas; empty when it does not show).
  Box CodeEditor();

  Layout* layout_ = nullptr;
  std::string dir_;  // the test's own folder
  void* display_ = nullptr;  // the test's own X connection (Display*)

 private:
  bool FindMainWindow();
  // What a start that did not come up leaves to see: the program's and the
  // window manager's state (where their threads wait), the program's
  // windows shown or not, the window manager's output.
  std::string StartReport();
  bool StartWindowManager(const std::string& name);
  // The window manager's start, and the wait until it has finished starting.
  bool LaunchWindowManager(const std::string& name);
  bool WaitWindowManagerStarted();
  void Pace();
  // Reads the screen through a shared memory segment the size of the
  // screen, attached once to the X server (MIT-SHM); false where the server
  // offers none, and XGetImage reads instead.
  bool AttachSharedScreen();
  void DetachSharedScreen();
  bool ReadScreen(int x, int y, int w, int h, Image* image, size_t offset);

  void* shared_ = nullptr;  // the attached segment (XShmSegmentInfo), or null
  Image polled_;      // the image the finders and the waits grab into
  Image dialogScan_;  // FindDialog's grab of the whole window

  pid_t editor_ = -1;
  unsigned long window_ = 0;  // the main window (Window)
  int exitStatus_ = -1;
  bool exited_ = false;
  int answers_ = 0;
  pid_t windowManager_ = -1;
  bool burst_ = false;
  std::vector<std::string> expectedXErrors_;
};

// A busy machine: threads that spin on every core the process may use
// (several a core) for as long as the object lives. A case that makes one
// is named Busy: it runs with no other test beside it (tests/CMakeLists.txt).
class CpuLoad {
 public:
  explicit CpuLoad(int perCore = 3);
  ~CpuLoad();
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The main window's layout as the program lays it out on the test's screen
// with fresh preferences (window-relative).
struct Layout {
  // The palette: one entry per kind row, in the palette's order, by class
  // name; found on the screen by its category bands and the kinds' icons.
  std::map<std::string, Point> paletteRows;
  std::vector<std::string> paletteOrder;
  // The interface (the project's page) on the canvas.
  Box interface;
  // The bottom of the palette's last row: the inspector's dock lies below
  // it, in the palette's column.
  int paletteBottom = 0;
  int paletteLeft = 0, paletteRight = 0;
};

// Boxes of a flat colour in the image at least minWidth wide and minHeight
// tall, found by their top edge (the row above is another colour) and
// measured down their right part, where a field's text does not reach; top
// to bottom.
std::vector<Box> FlatBoxes(const Image& image, uint32_t colour, int minWidth, int minHeight);

// A tab that is not the current one (light, at least 15 pixels wide) on the
// first row of the area that shows one: a point inside it (x -1 when none
// shows).
Point LightTab(const Image& image, Box area);

// The kinds of the palette by category, in the palette's order.
const std::vector<std::vector<std::string>>& PaletteKinds();

// Finds the palette rows and the interface in a grab of the main window;
// false with the reason when something is not where a user would see it.
bool FindLayout(const Image& window, Layout* layout, std::string* why);

}  // namespace scenario

// --- Dialog fields and buttons ---------------------------------------------

namespace scenario {

// The text fields of a dialog (its light grey entry boxes at least minWidth
// wide), top to bottom, as they are on the screen now.
std::vector<Box> DialogFields(const Image& dialog, int minWidth = 40);
// The buttons of a dialog (its near-white boxes with a caption), left to
// right along each row, rows top to bottom.
std::vector<Box> DialogButtons(const Image& dialog);

// --- OSC to the program ----------------------------------------------------

// One OSC message (OSC 1.0: address, type tags, big-endian arguments) of
// text ('s') and float ('f') arguments, encoded here and not by the
// program's own codec.
using OscArgument = std::variant<std::string, float>;
std::vector<uint8_t> OscMessage(const std::string& address, const std::vector<OscArgument>& arguments);
// Sends the bytes as one UDP datagram to the port on the loopback address;
// false when it could not be sent.
bool SendUdp(int port, const std::vector<uint8_t>& bytes);

}  // namespace scenario


// ---------------------------------------------------------------------------
// Keys and windows as a desktop user drives them: keys held down, a drag
// held before its release, the main window's size hints and a size asked of
// the desktop, a save read back as soon as it is written.

namespace scenario {

// WM_NORMAL_HINTS of a window as the desktop reads them (physical pixels).
struct SizeHints {
  bool hasMin = false, hasMax = false;
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
};

class DesktopScenario : public ScenarioTest {
 protected:
  // A key held down and let go (names as ScenarioTest::Key takes them:
  // "e", "Escape", "Control_L").
  void KeyDown(const std::string& key);
  void KeyUp(const std::string& key);
  // Waits until the dialog shows as the box; false with the box it shows.
  bool WaitDialogAt(const Box& want, Box* seen);
  // Opens "Connection" (Alt+C) with the pointer in the main window's
  // middle; the dialog's box, empty when it never showed.
  Box OpenConnection();
  // Presses at from (window-relative, read once: the window may move with
  // the pointer) and moves by (dx, dy) in steps, each its own motion; the
  // button stays down.
  void HoldDrag(Point from, int dx, int dy, int steps);
  // The main window's size hints.
  SizeHints MainWindowHints();
  // Asks for a size of the main window as any program may (a configure
  // request: with a window manager it decides, without one the X server
  // applies it); waits until the size the X server reports settles, and
  // answers it.
  Box RequestMainWindowSize(int width, int height);
  // Saves (Ctrl+S, or the chooser's answer for the first save), waits until
  // the file has been written anew and the main window takes input again,
  // and answers what the file holds.
  std::string SaveAndRead(const std::string& path);
  // The whole screen as the X server reports it (screen coordinates).
  Box ScreenBox();
  // Maximises the main window as a user does: a double click on its title
  // bar, right of its buttons (the program draws its own title bar, with or
  // without a window manager). Waits until the window covers the screen and
  // has laid itself out anew, and finds the layout again (into layout_);
  // false with the reason added as a failure.
  bool MaximiseMainWindow();
  // The program's drop-down windows shown now (an open combo box's list, a
  // menu): top-level windows of their own that the X server places, each
  // box in screen coordinates as the server reports it.
  std::vector<Box> DropDownWindows();

 private:
  void KeyTo(const std::string& key, bool down);
};

// A window manager's stand-in on the test's bare X server, on a connection
// and a thread of its own, for as long as the object lives: it takes the
// windows' map and configure requests as a window manager does, and
// misbehaves as real ones do at times. It drops the first dropFirstMaps map
// requests of each window (openbox drops those made while it starts), and
// holds every press on a window it mapped for holdPressMs before it lets
// the press on (a manager that focuses and raises the window first, on a
// busy machine): the X server holds the pointer's later events back
// meanwhile.
class StandInManager {
 public:
  struct Options {
    int dropFirstMaps = 0;
    int holdPressMs = 0;
  };
  explicit StandInManager(Options options);
  ~StandInManager();
  StandInManager(const StandInManager&) = delete;
  StandInManager& operator=(const StandInManager&) = delete;
  // Whether it has taken the display.
  bool Running() const { return running_.load(); }
  int DroppedMaps() const { return dropped_.load(); }
  int HeldPresses() const { return held_.load(); }

 private:
  void Run();
  Options options_;
  std::atomic<bool> stop_{false}, running_{false}, ended_{false};
  std::atomic<int> dropped_{0}, held_{0};
  std::thread thread_;
};

// "x,y wxh", for messages.
std::string BoxText(const Box& b);

}  // namespace scenario
