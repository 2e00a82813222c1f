// The scenarios' steps on what the editor shows: the layout of the main
// window found on the screen, the steps shared by the scenarios (drops,
// saves, the inspector's fields, the creation dialogs, the project tree),
// dialog fields and buttons, OSC to the program, the keys and windows of
// the desktop scenarios and a window manager's stand-in. The fixture, the
// program, the screen and the hands are in scenario_helper.cpp.
#include "darurivoze/scenario/scenario_helper.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "darurivoze/scenario/scenario_helper_x11.h"

// ---------------------------------------------------------------------------
// The layout on the screen.

namespace scenario {

const std::vector<std::vector<std::string>>& PaletteKinds() {
  static const std::vector<std::vector<std::string>> kinds = {
      {"Breakpoint", "Fader", "Knob", "Multiball", "MultiSlider", "Range", "RingArea"},
      {"CustomButton", "OrvexMenu", "Pads", "Switches"},
      {"Leds", "Monitor", "SignalScope", "SurfaceLCD", "Text"},
      {"Canvas", "Image"},
      {"StepNote", "StepSlider", "StepSwitch"},
      {"Container"}};
  return kinds;
}

namespace {

// The palette's colours: the category bands and the rows under them.
// Rows are near-black (the black below the last row is not a row), the
// category bands a dark grey, and a one-pixel
// separator of a lighter grey runs under every row but a category's last.
constexpr uint32_t kBandColour = 0x121212;
constexpr uint32_t kRowColour = 0x020202;
constexpr uint32_t kSeparatorColour = 0x242424;
// The frame around the interface on the canvas.
constexpr uint32_t kInterfaceBorder = 0x808080;

struct Run {
  char kind;  // 'B' band, 'R' rows, 'O' other
  int start, length;
};

std::vector<Run> RunsDown(const Image& image, int x) {
  std::vector<Run> runs;
  for (int y = image.box.y; y < image.box.y + image.box.h; ++y) {
    const uint32_t p = image.at(x, y);
    const char kind = Near(p, kBandColour, 6)         ? 'B'
                       : Near(p, kRowColour, 1)       ? 'R'
                       : Near(p, kSeparatorColour, 6) ? 'S'
                                                      : 'O';
    if (!runs.empty() && runs.back().kind == kind) {
      ++runs.back().length;
    } else {
      runs.push_back(Run{kind, y, 1});
    }
  }
  // A separator line between two rows belongs to the rows.
  std::vector<Run> merged;
  for (size_t i = 0; i < runs.size(); ++i) {
    const bool separator = runs[i].kind == 'S' && runs[i].length <= 3 && !merged.empty() &&
                           merged.back().kind == 'R' && i + 1 < runs.size() && runs[i + 1].kind == 'R';
    if (separator) {
      merged.back().length += runs[i].length + runs[i + 1].length;
      ++i;
      continue;
    }
    if (runs[i].kind == 'R' && !merged.empty() && merged.back().kind == 'R') {
      merged.back().length += runs[i].length;
      continue;
    }
    merged.push_back(runs[i]);
  }
  return merged;
}

bool FindPalette(const Image& window, Layout* layout, std::string* why) {
  const auto& kinds = PaletteKinds();
  for (int x = window.box.x + 2; x < window.box.x + 120; ++x) {
    const std::vector<Run> runs = RunsDown(window, x);
    // Six bands, each followed by its category's rows.
    size_t category = 0;
    std::vector<std::pair<int, int>> rows;  // start, length of each category's rows
    for (size_t i = 0; i + 1 < runs.size() && category < kinds.size(); ++i) {
      if (runs[i].kind == 'B' && runs[i].length >= 10 && runs[i].length <= 40 && runs[i + 1].kind == 'R') {
        rows.emplace_back(runs[i + 1].start, runs[i + 1].length);
        ++category;
      }
    }
    if (category != kinds.size()) continue;
    const int pitch = rows[0].second / int(kinds[0].size());
    bool even = pitch >= 12;
    for (size_t c = 0; c < kinds.size() && even; ++c) {
      even = std::abs(rows[c].second - pitch * int(kinds[c].size())) <= 2;
    }
    if (!even) continue;
    layout->paletteBottom = rows.back().first + rows.back().second;
    layout->paletteLeft = x;
    layout->paletteRight = x;
    while (Near(window.at(layout->paletteRight + 1, rows[0].first), kRowColour, 1)) ++layout->paletteRight;
    layout->paletteRows.clear();
    layout->paletteOrder.clear();
    for (size_t c = 0; c < kinds.size(); ++c) {
      for (size_t k = 0; k < kinds[c].size(); ++k) {
        layout->paletteRows[kinds[c][k]] = Point{x + 14, rows[c].first + pitch * int(k) + pitch / 2};
        layout->paletteOrder.push_back(kinds[c][k]);
      }
    }
    return true;
  }
  *why = "no palette with six category bands and their rows of kinds";
  return false;
}

// A border line of the interface: at least length pixels of its colour in a
// row (horizontal) or column.
bool BorderLine(const Image& image, int x, int y, int length, bool horizontal) {
  for (int i = 0; i < length; ++i) {
    if (!Near(image.at(horizontal ? x + i : x, horizontal ? y : y + i), kInterfaceBorder, 6)) return false;
  }
  return true;
}

bool FindInterface(const Image& window, Layout* layout, std::string* why) {
  const int cx = window.box.x + window.box.w / 2;
  // Down the middle: the top border is the first long horizontal line of
  // the border's colour, the bottom border the next one.
  int top = -1, bottom = -1;
  for (int y = window.box.y + 60; y < window.box.y + window.box.h; ++y) {
    if (!Near(window.at(cx, y), kInterfaceBorder, 6)) continue;
    // Walk left to the line's start, then check its length.
    int left = cx;
    while (Near(window.at(left - 1, y), kInterfaceBorder, 6)) --left;
    if (!BorderLine(window, left, y, 100, true)) continue;
    if (top < 0) {
      top = y;
      while (Near(window.at(cx, top + 1), kInterfaceBorder, 6)) ++top;
      y = top;
    } else {
      bottom = y;
      break;
    }
  }
  if (top < 0 || bottom < 0) {
    *why = "no interface frame on the canvas";
    return false;
  }
  const int cy = (top + bottom) / 2;
  int left = cx, right = cx;
  while (left > window.box.x && !Near(window.at(left, cy), kInterfaceBorder, 6)) --left;
  while (right < window.box.x + window.box.w && !Near(window.at(right, cy), kInterfaceBorder, 6)) ++right;
  layout->interface = Box{left + 1, top + 1, right - left - 1, bottom - top - 1};
  return true;
}

}  // namespace

bool FindLayout(const Image& window, Layout* layout, std::string* why) {
  return FindPalette(window, layout, why) && FindInterface(window, layout, why);
}

}  // namespace scenario

namespace scenario {

bool ScenarioTest::StartWithLayout(const std::vector<std::string>& args) {
  if (!StartEditor(args)) return false;
  const Box whole = WindowBox();
  delete layout_;
  layout_ = new Layout();
  std::string why;
  if (!FindLayout(Grab(Box{0, 0, whole.w, whole.h}), layout_, &why)) {
    ADD_FAILURE() << why;
    return false;
  }
  return true;
}

// Half the size of the image a drag from the palette shows under the
// pointer.
constexpr int kDragImageHalf = 10;

Box ScenarioTest::DropEdge(Point target) {
  // The dropped widget comes selected: the selection's frame runs along
  // its top edge from the drop point on. Right of the image that follows
  // the pointer (the kind's icon, centred on it) only the widget changes
  // that strip: the page's frame that shows it takes the drop runs along
  // its edges, away from the drop points.
  return Box{target.x + kDragImageHalf + 2, target.y, 12, 3};
}

bool ScenarioTest::DropKind(const std::string& kind, Point inInterface) {
  const Box area = layout_->interface;
  const Point target{area.x + inInterface.x, area.y + inInterface.y};
  const Image before = Grab(DropEdge(target));
  Drag(layout_->paletteRows.at(kind), target);
  if (!WaitChanged(before)) {
    ADD_FAILURE() << "nothing appeared where " << kind << " was dropped";
    return false;
  }
  WaitSettled(area);
  return true;
}

// The main window's title bar while it takes input (a modal window greys
// it): the active title colour.
constexpr uint32_t kActiveTitleColour = 0x3D424D;

bool ScenarioTest::SaveAs(const std::string& path) {
  QueueChooserAnswer(path);
  MoveTo(layout_->interface.centre());
  Key("ctrl+s");
  const std::string name = path.substr(path.rfind('/') + 1);
  if (!WaitUntil([&] { return Title() == "Orvex Editor [" + name + "]"; })) {
    ADD_FAILURE() << "the title never named " << name << ": " << Title();
    return false;
  }
  if (!WaitForFile(path, [](const std::string& text) { return text.find("</QBML>") != std::string::npos; })) {
    ADD_FAILURE() << "the file " << path << " was never written whole";
    return false;
  }
  return WaitMainWindowActive();
}

bool ScenarioTest::WaitMainWindowActive(double seconds) {
  // The title bar left of the title, right of the window's buttons.
  const Point bar{200, 5};
  if (!WaitUntil([&] { return Near(PixelAt(bar), kActiveTitleColour, 3); }, seconds)) {
    ADD_FAILURE() << "the main window's title bar stays grey: a modal window is still up";
    return false;
  }
  return WaitSettled(Box{0, 0, WindowBox().w, 18}, seconds);
}

bool ScenarioTest::SaveAndWait(const std::string& path, const std::function<bool(const std::string&)>& check) {
  MoveTo(layout_->interface.centre());
  Key("ctrl+s");
  if (!WaitForFile(path, [&](const std::string& text) {
        return text.find("</QBML>") != std::string::npos && check(text);
      })) {
    ADD_FAILURE() << "the saved file never became what was expected:\n" << ReadFile(path);
    return false;
  }
  return WaitMainWindowActive();
}

}  // namespace scenario

namespace scenario {

std::vector<Box> FlatBoxes(const Image& image, uint32_t colour, int minWidth, int minHeight) {
  std::vector<Box> boxes;
  const int x0 = image.box.x, y0 = image.box.y;
  const size_t stride = size_t(image.box.w);
  for (int y = y0 + 1; y < y0 + image.box.h; ++y) {
    // The rows themselves for the scan of every pixel: at() is for the few
    // that start a run.
    const uint32_t* row = image.pixels.data() + size_t(y - y0) * stride;
    const uint32_t* above = row - stride;
    for (int x = x0; x < x0 + image.box.w;) {
      if (!Near(row[x - x0], colour, 3) || Near(above[x - x0], colour, 3)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < x0 + image.box.w && Near(image.at(end + 1, y), colour, 3)) ++end;
      const int width = end - x + 1;
      // A box's top edge has another colour above it along the whole run
      // (a run below a field's text has the field above its right part).
      const bool top = !Near(image.at(end - 2, y - 1), colour, 3) && !Near(image.at((x + end) / 2, y - 1), colour, 3);
      bool inside = false;
      for (const Box& b : boxes) inside = inside || b.contains(Point{x, y});
      if (width >= minWidth && top && !inside) {
        int bottom = y;
        while (bottom + 1 < y0 + image.box.h && Near(image.at(end - 2, bottom + 1), colour, 3)) ++bottom;
        if (bottom - y + 1 >= minHeight) boxes.push_back(Box{x, y, width, bottom - y + 1});
      }
      x = end + 1;
    }
  }
  return boxes;
}

Point LightTab(const Image& image, Box area) {
  constexpr uint32_t kTab = 0xBDBDBF;
  for (int y = area.y; y < area.y + area.h; ++y) {
    int run = 0;
    for (int x = area.x; x < area.x + area.w; ++x) {
      run = Near(image.at(x, y), kTab, 3) ? run + 1 : 0;
      if (run == 15) return Point{x, y + 2};
    }
  }
  return Point{-1, -1};
}

void ScenarioTest::TypeInto(Box field, const std::string& text) {
  Click(field.centre());
  Key("ctrl+a");
  Type(text);
  Key("Return");
}

std::vector<Box> ScenarioTest::InspectorFields(int minWidth) {
  // The inspector's text fields are light grey boxes.
  constexpr uint32_t kFieldColour = 0xD2D2D2;
  const Box whole = WindowBox();
  const Box dock{layout_->paletteLeft - 20, layout_->paletteBottom, layout_->paletteRight - layout_->paletteLeft + 40,
                 whole.h - layout_->paletteBottom};
  GrabInto(dock, &polled_);
  return FlatBoxes(polled_, kFieldColour, minWidth, 10);
}

}  // namespace scenario

namespace scenario {

bool ScenarioTest::CreateByDialog(const std::string& chord, const std::string& name) {
  MoveTo(layout_->interface.centre());
  Key(chord);
  if (WaitForDialog().empty()) {
    ADD_FAILURE() << "no dialog came up for " << chord;
    return false;
  }
  Type(name);
  Key("Return");
  if (!WaitDialogGone()) {
    ADD_FAILURE() << "the dialog for " << name << " stayed open";
    return false;
  }
  return true;
}

// The project tree is drawn on the dark panel colour.
constexpr uint32_t kTreeBackground = 0x242424;

Box ScenarioTest::TreeArea() {
  const Box whole = WindowBox();
  const Box right{whole.w * 2 / 3, 40, whole.w / 3, whole.h - 40};
  Box best;
  GrabInto(right, &polled_);
  for (const Box& b : FlatBoxes(polled_, kTreeBackground, 150, 300)) {
    if (b.w * b.h > best.w * best.h) best = b;
  }
  return best;
}

std::vector<Point> ScenarioTest::TickedRows() {
  // The tick of a ticked box is this blue; the label begins a little right
  // of the box.
  constexpr uint32_t kTick = 0x2980DB;
  const Box tree = TreeArea();
  std::vector<Point> rows;
  if (tree.empty()) return rows;
  GrabInto(tree, &polled_);
  const Image& image = polled_;
  int top = -1, bottom = -1, right = -1;
  auto close = [&] {
    if (top >= 0) rows.push_back(Point{right + 24, (top + bottom) / 2});
    top = bottom = right = -1;
  };
  for (int y = tree.y; y < tree.y + tree.h; ++y) {
    int last = -1;
    for (int x = tree.x; x < tree.x + tree.w; ++x) {
      if (Near(image.at(x, y), kTick, 24)) last = x;
    }
    if (last < 0) {
      if (top >= 0 && y - bottom > 4) close();
      continue;
    }
    if (top < 0) top = y;
    bottom = y;
    right = std::max(right, last);
  }
  close();
  return rows;
}

Box ScenarioTest::CodeEditor() {
  constexpr uint32_t kCodeBackground = 0x14141A;
  const Box whole = WindowBox();
  // Down the canvas's middle column, below the canvas: the longest run of
  // the editor's colour, then along its middle row to both sides.
  const int x = layout_->interface.centre().x;
  const int top = layout_->interface.y + layout_->interface.h;
  const Image column = Grab(Box{x, top, 1, whole.h - top});
  int bestStart = -1, bestLength = 0, start = -1;
  for (int y = top; y <= top + column.box.h; ++y) {
    const bool in = y < top + column.box.h && Near(column.at(x, y), kCodeBackground, 3);
    if (in && start < 0) start = y;
    if (!in && start >= 0) {
      if (y - start > bestLength) {
        bestLength = y - start;
        bestStart = start;
      }
      start = -1;
    }
  }
  if (bestLength < 100) return Box();
  const int middle = bestStart + bestLength / 2;
  const Image row = Grab(Box{0, middle, whole.w, 1});
  int left = x, right = x;
  while (left > 0 && Near(row.at(left - 1, middle), kCodeBackground, 3)) --left;
  while (right + 1 < whole.w && Near(row.at(right + 1, middle), kCodeBackground, 3)) ++right;
  return Box{left, bestStart, right - left + 1, bestLength};
}

}  // namespace scenario

// ---------------------------------------------------------------------------
// Dialog fields and buttons.

namespace scenario {

namespace {

// A text field's background while it is enabled, and the top of a
// button's face.
constexpr uint32_t kDialogFieldColour = 0xD2D2D2;
constexpr uint32_t kButtonColour = 0xEDEDF2;

}  // namespace

std::vector<Box> DialogFields(const Image& dialog, int minWidth) {
  return FlatBoxes(dialog, kDialogFieldColour, minWidth, 10);
}

std::vector<Box> DialogButtons(const Image& dialog) {
  std::vector<Box> buttons = FlatBoxes(dialog, kButtonColour, 30, 8);
  std::sort(buttons.begin(), buttons.end(), [](const Box& a, const Box& b) {
    return std::abs(a.y - b.y) > 4 ? a.y < b.y : a.x < b.x;
  });
  return buttons;
}

}  // namespace scenario

// ---------------------------------------------------------------------------
// OSC to the program.

namespace scenario {

namespace {

void PadOsc(std::vector<uint8_t>* out) {
  do {
    out->push_back(0);
  } while (out->size() % 4 != 0);
}

void OscText(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  PadOsc(out);
}

}  // namespace

std::vector<uint8_t> OscMessage(const std::string& address, const std::vector<OscArgument>& arguments) {
  std::vector<uint8_t> out;
  OscText(&out, address);
  std::string tags = ",";
  for (const OscArgument& a : arguments) tags.push_back(std::holds_alternative<float>(a) ? 'f' : 's');
  OscText(&out, tags);
  for (const OscArgument& a : arguments) {
    if (const std::string* text = std::get_if<std::string>(&a)) {
      OscText(&out, *text);
      continue;
    }
    uint32_t bits = 0;
    const float f = std::get<float>(a);
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
  }
  return out;
}

bool SendUdp(int port, const std::vector<uint8_t>& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  return sent == ssize_t(bytes.size());
}

}  // namespace scenario


// ---------------------------------------------------------------------------
// Keys and windows as a desktop user drives them.

namespace scenario {

namespace {

// The file's identity: a save writes a new file and renames it over the
// old one, so every save gives a new inode (or at least a new time).
std::string FileStamp(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

KeyCode KeyCodeOf(Display* d, const std::string& name) {
  const std::string sym = name == "ctrl" ? "Control_L" : name == "shift" ? "Shift_L" : name == "alt" ? "Alt_L" : name;
  return XKeysymToKeycode(d, XStringToKeysym(sym.c_str()));
}

}  // namespace

void DesktopScenario::KeyDown(const std::string& key) { KeyTo(key, true); }

void DesktopScenario::KeyUp(const std::string& key) { KeyTo(key, false); }

void DesktopScenario::KeyTo(const std::string& key, bool down) {
  const KeyCode code = KeyCodeOf(D(display_), key);
  if (!code) {
    ADD_FAILURE() << "unknown key " << key;
    return;
  }
  SendKey(code, down);
  XSync(D(display_), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(12));
}

bool DesktopScenario::WaitDialogAt(const Box& want, Box* seen) {
  return WaitUntil([&] {
    *seen = FindDialog();
    return seen->x == want.x && seen->y == want.y && seen->w == want.w && seen->h == want.h;
  });
}

Box DesktopScenario::OpenConnection() {
  MoveTo(Point{WindowBox().w / 2, WindowBox().h / 2});
  Key("alt+c");
  const Box dialog = WaitForDialog();
  EXPECT_FALSE(dialog.empty()) << "\"Connection\" never showed";
  return dialog;
}

std::string BoxText(const Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
}

void DesktopScenario::HoldDrag(Point from, int dx, int dy, int steps) {
  Display* d = D(display_);
  const Box win = WindowBox();
  const int x = win.x + from.x, y = win.y + from.y;
  SendMotion(x, y);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  SendButton(1, true);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  for (int i = 1; i <= steps; ++i) {
    SendMotion(x + dx * i / steps, y + dy * i / steps);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

SizeHints DesktopScenario::MainWindowHints() {
  Display* d = D(display_);
  SizeHints out;
  const Window window = FindEditorWindow(d, DefaultRootWindow(d), editorPid(), 2);
  XSizeHints hints{};
  long supplied = 0;
  if (!window || !XGetWMNormalHints(d, window, &hints, &supplied)) return out;
  if (hints.flags & PMinSize) {
    out.hasMin = true;
    out.minW = hints.min_width;
    out.minH = hints.min_height;
  }
  if (hints.flags & PMaxSize) {
    out.hasMax = true;
    out.maxW = hints.max_width;
    out.maxH = hints.max_height;
  }
  return out;
}

Box DesktopScenario::RequestMainWindowSize(int width, int height) {
  Display* d = D(display_);
  const Window window = FindEditorWindow(d, DefaultRootWindow(d), editorPid(), 2);
  if (!window) {
    ADD_FAILURE() << "no main window";
    return Box();
  }
  const Box asked = WindowBox();
  XResizeWindow(d, window, unsigned(width), unsigned(height));
  XSync(d, False);
  // A request for another size is answered by a new size (a window
  // manager may take its time on a loaded machine); a refused one leaves
  // the size as it was, which a bound tells. The size then holds still.
  WaitUntil(
      [&] {
        const Box now = WindowBox();
        return now.w != asked.w || now.h != asked.h;
      },
      (width == asked.w && height == asked.h) ? 0 : 20);
  Box last = WindowBox();
  int same = 0;
  WaitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Box now = WindowBox();
        same = now.w == last.w && now.h == last.h ? same + 1 : 0;
        last = now;
        return same >= 5;
      },
      10);
  return last;
}

std::string DesktopScenario::SaveAndRead(const std::string& path) {
  const std::string before = FileStamp(path);
  if (before.empty()) {
    if (!SaveAs(path)) return std::string();
    return ReadFile(path);
  }
  MoveTo(layout_->interface.centre());
  Key("ctrl+s");
  if (!WaitUntil([&] {
        const std::string now = FileStamp(path);
        return !now.empty() && now != before && ReadFile(path).find("</QBML>") != std::string::npos;
      })) {
    ADD_FAILURE() << "Ctrl+S did not write " << path << " again";
    return ReadFile(path);
  }
  WaitMainWindowActive();
  return ReadFile(path);
}

StandInManager::StandInManager(Options options) : options_(options) {
  thread_ = std::thread([this] { Run(); });
  // Started once it redirects the root window's requests to itself.
  WaitUntil([this] { return running_.load() || ended_.load(); }, 10);
}

StandInManager::~StandInManager() {
  stop_ = true;
  thread_.join();
}

void StandInManager::Run() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    ended_ = true;
    return;
  }
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  running_ = true;
  std::map<Window, int> maps;  // map requests seen per window
  while (!stop_) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapRequest) {
        const Window w = e.xmaprequest.window;
        if (++maps[w] <= options_.dropFirstMaps) {
          ++dropped_;
          continue;
        }
        if (options_.holdPressMs > 0) {
          XGrabButton(d, AnyButton, AnyModifier, w, False, ButtonPressMask, GrabModeSync, GrabModeAsync, 0, 0);
        }
        XMapWindow(d, w);
      } else if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = r.x;
        changes.y = r.y;
        changes.width = r.width;
        changes.height = r.height;
        changes.border_width = r.border_width;
        changes.stack_mode = r.detail;
        XConfigureWindow(d, r.window, unsigned(r.value_mask) & ~unsigned(CWSibling), &changes);
      } else if (e.type == ButtonPress) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.holdPressMs));
        XAllowEvents(d, ReplayPointer, CurrentTime);
        ++held_;
      } else if (e.type == DestroyNotify) {
        maps.erase(e.xdestroywindow.window);
      }
    }
    XFlush(d);
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, 20);
  }
  XCloseDisplay(d);
  ended_ = true;
}

}  // namespace scenario

// ---------------------------------------------------------------------------
// The screen, the maximised main window and the drop-down windows.

namespace scenario {

namespace {

// The window types the window names in _NET_WM_WINDOW_TYPE.
std::vector<Atom> WindowTypes(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 16, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const unsigned long* atoms = reinterpret_cast<const unsigned long*>(data);
    out.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return out;
}

unsigned long PidOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1 && format == 32) {
    pid = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// The shown drop-down windows of the process at or below the window (a
// window manager may frame what it manages), their boxes on the screen.
void DropDownsBelow(Display* d, Window at, pid_t pid, int depth, std::vector<Box>* out) {
  const Atom popup = XInternAtom(d, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  const Atom dropdown = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, at, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    const std::vector<Atom> types = WindowTypes(d, children[i]);
    const bool dropDown = std::any_of(types.begin(), types.end(), [&](Atom t) { return t == popup || t == dropdown; });
    if (PidOf(d, children[i]) == static_cast<unsigned long>(pid) && dropDown) {
      int x = 0, y = 0;
      Window child = 0;
      XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &x, &y, &child);
      out->push_back(Box{x, y, a.width, a.height});
    } else if (depth > 0) {
      DropDownsBelow(d, children[i], pid, depth - 1, out);
    }
  }
  if (children) XFree(children);
}

}  // namespace

Box DesktopScenario::ScreenBox() {
  Display* d = D(display_);
  return Box{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

bool DesktopScenario::MaximiseMainWindow() {
  const Box screen = ScreenBox();
  const Box before = WindowBox();
  // The title bar's middle: its buttons sit at its left end.
  DoubleClick(Point{before.w / 2, 9});
  if (!WaitUntil([&] {
        const Box now = WindowBox();
        return now.x == screen.x && now.y == screen.y && now.w == screen.w && now.h == screen.h;
      })) {
    ADD_FAILURE() << "the double click on the title bar did not maximise the window: it is at "
                  << BoxText(WindowBox()) << " on a screen of " << BoxText(screen);
    return false;
  }
  const Box whole{0, 0, screen.w, screen.h};
  if (!WaitSettled(whole)) {
    ADD_FAILURE() << "the maximised window never finished drawing";
    return false;
  }
  if (!layout_) layout_ = new Layout();
  std::string why;
  if (!FindLayout(Grab(whole), layout_, &why)) {
    ADD_FAILURE() << "in the maximised window: " << why;
    return false;
  }
  return true;
}

std::vector<Box> DesktopScenario::DropDownWindows() {
  std::vector<Box> out;
  Display* d = D(display_);
  DropDownsBelow(d, DefaultRootWindow(d), editorPid(), 2, &out);
  return out;
}

}  // namespace scenario
