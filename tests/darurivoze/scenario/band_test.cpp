// The rubber band as a user draws it: on a page full of small Pads with
// gaps between them, a press in a gap and a drag over a block of them
// selects every pad the band touches, and a band drawn with Shift held adds
// its pads to those selected before; at 100 % and at 50 % zoom. What was
// selected shows in what Delete takes away from the saved project.
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// The page: kColumns x kRows Pads of kSide x kSide units, kPitch apart,
// the first at (kPitch - kSide, kPitch - kSide).
constexpr int kColumns = 20, kRows = 15, kSide = 30, kPitch = 40;
constexpr int kPageWidth = kColumns * kPitch + 10, kPageHeight = kRows * kPitch + 10;

std::string PadName(int column, int row) { return "pad" + std::to_string(row * kColumns + column); }

// The element text with the attribute set to value (the attribute must be
// there).
bool SetAttribute(std::string* element, const std::string& name, const std::string& value) {
  const std::string key = " " + name + "=\"";
  const size_t at = element->find(key);
  if (at == std::string::npos) return false;
  const size_t start = at + key.size();
  const size_t end = element->find('"', start);
  if (end == std::string::npos) return false;
  element->replace(start, end - start, value);
  return true;
}

class BandScenario : public DesktopScenario {
 protected:
  // A project of one page holding every pad, made from the program's own
  // save of one dropped Pads widget; the program is then started anew with
  // it. False (with a failure) when something on the way did not happen.
  bool StartWithPads() {
    if (!StartWithLayout()) return false;
    if (!DropKind("Pads", Point{40, 40})) return false;
    path_ = PathIn("pads.qbml");
    if (!SaveAs(path_)) return false;
    std::string project = ReadFile(path_);
    // The dropped widget's element (its opening tag, self-closed: each pad
    // takes its own variables afresh) and everything up to its end.
    const size_t at = project.find("<WINDOW class=\"Pads\"");
    const size_t open = at == std::string::npos ? at : project.find('>', at);
    const size_t close = open == std::string::npos ? open : project.find("</WINDOW>", open);
    if (close == std::string::npos) {
      ADD_FAILURE() << "no Pads element in the saved project:\n" << project;
      return false;
    }
    std::string one = project.substr(at, open - at);
    if (one.back() == '/') one.pop_back();
    one += "/>";
    std::string pads;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        std::string element = one;
        const bool set = SetAttribute(&element, "text", PadName(column, row)) &&
                         SetAttribute(&element, "x", std::to_string(kPitch - kSide + column * kPitch)) &&
                         SetAttribute(&element, "y", std::to_string(kPitch - kSide + row * kPitch)) &&
                         SetAttribute(&element, "width", std::to_string(kSide)) &&
                         SetAttribute(&element, "height", std::to_string(kSide)) &&
                         SetAttribute(&element, "id", std::to_string(row * kColumns + column + 1));
        if (!set) {
          ADD_FAILURE() << "the Pads element lacks an attribute: " << one;
          return false;
        }
        pads += element + "\n";
      }
    }
    project.replace(at, close + std::string("</WINDOW>\n").size() - at, pads);
    // The project and its page as large as the pads need.
    for (const char* start : {"<PROJECT", "<WINDOW class=\"QUIBINTERFACE\""}) {
      const size_t element = project.find(start);
      if (element == std::string::npos) {
        ADD_FAILURE() << "no " << start << " in the saved project:\n" << project;
        return false;
      }
      std::string tag = project.substr(element, project.find('>', element) - element);
      const size_t length = tag.size();
      if (!SetAttribute(&tag, "width", std::to_string(kPageWidth)) ||
          !SetAttribute(&tag, "height", std::to_string(kPageHeight))) {
        ADD_FAILURE() << "no size in " << tag;
        return false;
      }
      project.replace(element, length, tag);
    }
    std::ofstream(path_, std::ios::binary) << project;
    CloseMainWindow();
    const int status = WaitForExit(60);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "exit status " << status << "\n" << EditorLog();
      return false;
    }
    if (!StartWithLayout({path_})) return false;
    if (!WaitUntil([&] { return Title() == "Orvex Editor [pads.qbml]"; })) {
      ADD_FAILURE() << "the project never opened: " << Title();
      return false;
    }
    return WaitSettled(layout_->interface);
  }

  // Where a point of the page (in units) shows on the screen at the zoom
  // the interface is shown at.
  Point OnScreen(int x, int y) const {
    const double scale = double(layout_->interface.w) / kPageWidth;
    return Point{layout_->interface.x + int(x * scale + 0.5), layout_->interface.y + int(y * scale + 0.5)};
  }
  // The gap left of and above the pad, and the one right of and below the
  // pad columns - 1 and rows - 1 further on: a band between them touches
  // just that block of pads.
  void Band(int column, int row, int columns, int rows, bool shift) {
    const Point from = OnScreen(column * kPitch + (kPitch - kSide) / 2, row * kPitch + (kPitch - kSide) / 2);
    const Point to = OnScreen((column + columns) * kPitch + (kPitch - kSide) / 2,
                              (row + rows) * kPitch + (kPitch - kSide) / 2);
    if (shift) KeyDown("Shift_L");
    Drag(from, to);
    if (shift) KeyUp("Shift_L");
  }
  // The pads of the saved project, by name.
  std::set<std::string> SavedPads() {
    std::set<std::string> names;
    const std::string project = ReadFile(path_);
    const std::string start = "<WINDOW class=\"Pads\"";
    for (size_t at = project.find(start); at != std::string::npos; at = project.find(start, at + 1)) {
      names.insert(AttributeOf(project.substr(at), start, "text"));
    }
    return names;
  }
  // Deletes the selection, saves, and checks that exactly the pads of the
  // blocks went; then Undo brings them back.
  void ExpectDeleteTakes(const std::vector<Box>& blocks, const std::string& what) {
    SCOPED_TRACE(what);
    std::set<std::string> gone;
    for (const Box& b : blocks) {
      for (int row = b.y; row < b.y + b.h; ++row) {
        for (int column = b.x; column < b.x + b.w; ++column) gone.insert(PadName(column, row));
      }
    }
    const size_t left = size_t(kColumns * kRows) - gone.size();
    MoveTo(layout_->interface.centre());
    Key("Delete");
    ASSERT_TRUE(SaveAndWait(path_, [&](const std::string& t) {
      return CountOf(t, "<WINDOW class=\"Pads\"") <= int(left);
    })) << what;
    const std::set<std::string> saved = SavedPads();
    EXPECT_EQ(left, saved.size()) << "Delete took " << kColumns * kRows - int(saved.size()) << " pads, not "
                                  << gone.size();
    for (const std::string& name : gone) EXPECT_EQ(0u, saved.count(name)) << name << " was not selected";
    Key("ctrl+z");
    ASSERT_TRUE(SaveAndWait(path_, [&](const std::string& t) {
      return CountOf(t, "<WINDOW class=\"Pads\"") == kColumns * kRows;
    })) << "Undo did not bring the pads back";
  }

  std::string path_;
};

TEST_F(BandScenario, ABandSelectsEveryPadItTouchesAndShiftAddsAtEachZoom) {
  ASSERT_TRUE(StartWithPads());
  struct Zoom {
    const char* name;
    double scale;  // of the interface on the screen
  };
  for (const Zoom& zoom : {Zoom{"100 %", 1.0}, Zoom{"50 %", 0.5}}) {
    SCOPED_TRACE(zoom.name);
    // Ctrl+minus zooms out a step at a time until the page shows at the
    // scale.
    std::string why;
    for (int step = 0; step < 8; ++step) {
      const Box whole = WindowBox();
      Layout found;
      if (!FindLayout(Grab(Box{0, 0, whole.w, whole.h}), &found, &why)) break;
      *layout_ = found;
      const double scale = double(layout_->interface.w) / kPageWidth;
      if (scale <= zoom.scale + 0.01) break;
      const Image before = Grab(Box{0, 0, whole.w, whole.h});
      MoveTo(layout_->interface.centre());
      Key("ctrl+minus");
      ASSERT_TRUE(WaitChanged(before)) << "Ctrl+minus changed nothing";
      WaitSettled(Box{0, 0, whole.w, whole.h});
    }
    ASSERT_NEAR(zoom.scale, double(layout_->interface.w) / kPageWidth, 0.01) << why;
    // Three times over: a 3 x 3 block, each time the same.
    for (int time = 0; time < 3; ++time) {
      Band(1, 1, 3, 3, false);
      ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{1, 1, 3, 3}}, "one band"));
    }
    // A band, then another with Shift held: both blocks.
    Band(1, 1, 3, 3, false);
    Band(6, 2, 3, 3, true);
    ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{1, 1, 3, 3}, Box{6, 2, 3, 3}}, "a band and one with Shift"));
    // Without Shift the second band replaces the first.
    Band(1, 1, 3, 3, false);
    Band(6, 2, 3, 3, false);
    ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{6, 2, 3, 3}}, "a band after a band"));
  }
}

}  // namespace
