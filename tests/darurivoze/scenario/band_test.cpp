// The rubber band as a user draws it: on a page full of small Pads with
// gaps between them, a press in a gap and a drag over a block of them
// selects every pad the band touches, and a band drawn with Shift held adds
// its pads to those selected before; at 100 % and at 50 % zoom. What was
// selected shows in what Delete takes away from the saved project.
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

class BandScenario : public DesktopScenario {
 protected:
  // A project of one page holding every pad; the program starts with it.
  // False (with a failure) when it does not open.
  bool StartWithPads() {
    path_ = PathIn("pads.qbml");
    const std::string size = "width=\"" + std::to_string(kPageWidth) + "\" height=\"" + std::to_string(kPageHeight) + "\"";
    std::string project = "<QBML>\n<PROJECT version=\"5800\" " + size +
                          " osc_target=\"1\" midi_target=\"0\" kbmouse_target=\"-1\" midi_mapping_trigger_rule=\"1\"/>\n"
                          "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" " + size +
                          " state=\"1\" group=\"0\">\n";
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        project += "<WINDOW class=\"Pads\" text=\"" + PadName(column, row) + "\" x=\"" +
                   std::to_string(kPitch - kSide + column * kPitch) + "\" y=\"" +
                   std::to_string(kPitch - kSide + row * kPitch) + "\" width=\"" + std::to_string(kSide) +
                   "\" height=\"" + std::to_string(kSide) + "\" id=\"" + std::to_string(row * kColumns + column + 1) +
                   "\" state=\"1\" group=\"0\" send=\"1\" osc_target=\"-2\" midi_target=\"-2\" "
                   "kbmouse_target=\"-2\" bitmap_off=\"\" bitmap_on=\"\" capture=\"1\" color=\"865343,1596013\" "
                   "column=\"1\" label=\"0\" multicolor=\"0\" multilabel=\"0\" row=\"1\" style=\"0\"/>\n";
      }
    }
    project += "</WINDOW>\n</QBML>\n";
    std::ofstream(path_, std::ios::binary) << project;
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
  // blocks went (the save waited for is the one without them); then Undo
  // brings them back for the next band.
  void ExpectDeleteTakes(const std::vector<Box>& blocks, const std::string& what) {
    SCOPED_TRACE(what);
    std::set<std::string> gone;
    for (const Box& b : blocks) {
      for (int row = b.y; row < b.y + b.h; ++row) {
        for (int column = b.x; column < b.x + b.w; ++column) gone.insert(PadName(column, row));
      }
    }
    MoveTo(layout_->interface.centre());
    Key("Delete");
    const bool saved = SaveAndWait(path_, [&](const std::string& t) {
      for (const std::string& name : gone) {
        if (t.find("text=\"" + name + "\"") != std::string::npos) return false;
      }
      return true;
    });
    const std::set<std::string> left = SavedPads();
    ASSERT_TRUE(saved) << what << ": Delete took " << kColumns * kRows - int(left.size()) << " pads";
    EXPECT_EQ(size_t(kColumns * kRows) - gone.size(), left.size())
        << "Delete took " << kColumns * kRows - int(left.size()) << " pads, not " << gone.size();
    Key("ctrl+z");
  }

  // Zooms out with Ctrl+minus, a step at a time, until the page shows at
  // the scale; false (with a failure) when it never does.
  bool ZoomTo(double scale) {
    std::string why;
    for (int step = 0; step < 8; ++step) {
      const Box whole = WindowBox();
      Layout found;
      if (!FindLayout(Grab(Box{0, 0, whole.w, whole.h}), &found, &why)) break;
      *layout_ = found;
      if (double(layout_->interface.w) / kPageWidth <= scale + 0.01) break;
      const Image before = Grab(Box{0, 0, whole.w, whole.h});
      MoveTo(layout_->interface.centre());
      Key("ctrl+minus");
      if (!WaitChanged(before)) {
        ADD_FAILURE() << "Ctrl+minus changed nothing";
        return false;
      }
      WaitSettled(Box{0, 0, whole.w, whole.h});
    }
    const double shown = double(layout_->interface.w) / kPageWidth;
    if (shown > scale + 0.01 || shown < scale - 0.01) {
      ADD_FAILURE() << "the page shows at " << shown << ", not " << scale << " " << why;
      return false;
    }
    return true;
  }
  // Bands over 3 x 3 blocks of pads, times over (each time another block:
  // the save waited for is told by the pads it lacks), then a band and one
  // with Shift held, then a band and one without.
  void BandsAtZoom(double scale, int times) {
    ASSERT_TRUE(StartWithPads());
    ASSERT_TRUE(ZoomTo(scale));
    for (int time = 0; time < times; ++time) {
      Band(1 + 4 * time, 1, 3, 3, false);
      ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{1 + 4 * time, 1, 3, 3}}, "one band"));
    }
    Band(1, 5, 3, 3, false);
    Band(6, 6, 3, 3, true);
    ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{1, 5, 3, 3}, Box{6, 6, 3, 3}}, "a band and one with Shift"));
    Band(1, 10, 3, 3, false);
    Band(6, 11, 3, 3, false);
    ASSERT_NO_FATAL_FAILURE(ExpectDeleteTakes({Box{6, 11, 3, 3}}, "a band after a band"));
  }

  std::string path_;
};

TEST_F(BandScenario, ABandSelectsEveryPadItTouchesAndShiftAddsAtFullSize) { BandsAtZoom(1.0, 3); }

TEST_F(BandScenario, ABandSelectsEveryPadItTouchesAndShiftAddsAtHalfSize) { BandsAtZoom(0.5, 1); }

}  // namespace
