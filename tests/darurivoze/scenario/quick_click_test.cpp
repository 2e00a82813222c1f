// Quick clicks, as a hand makes them: the button goes down and up again
// within a few milliseconds, one click after another, without waiting for
// the program to draw in between. Every click counts, whichever way the
// program draws (its software rasteriser or OpenGL): each tick box of the
// project tree clicked once is unticked, a dialog's close box closes the
// dialog and the main window's close box ends the program.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

// After GoogleTest: Xlib's macros (Bool, None) would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Bool
#undef None

namespace {

using namespace scenario;

constexpr int kVariables = 6;
constexpr uint32_t kTick = 0x2980DB;  // the blue of a ticked box's tick

// The program's start under OpenGL makes and destroys a window of its own
// (the GL driver's probe): a query of the window tree may meet it gone. Such
// an error is not the test's failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class QuickClickScenario : public DesktopScenario, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    DesktopScenario::SetUp();
    XSetErrorHandler(IgnoreXErrors);
  }

  std::vector<std::string> Arguments(const std::string& project = "") const {
    std::vector<std::string> args{"-gpu=" + GetParam()};
    if (!project.empty()) args.push_back(project);
    return args;
  }

  // A project of six variables (each a ticked row of the tree) and a page
  // with a scope that records time, so the program draws every frame while
  // the clicks come.
  std::string WriteProject() const {
    std::string text = "<QBML>\n<PROJECT version=\"5800\" width=\"800\" height=\"600\"/>\n";
    for (int i = 1; i <= kVariables; ++i) {
      text += "<VARIABLE name=\"v" + std::to_string(i) + "=" + std::to_string(i) + "\"/>\n";
    }
    text +=
        "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"800\" height=\"600\" state=\"1\" "
        "group=\"0\">\n"
        "<WINDOW class=\"Knob\" text=\"Knob1\" x=\"20\" y=\"20\" width=\"64\" height=\"64\" id=\"1\" state=\"5\" "
        "group=\"0\"/>\n"
        "<WINDOW class=\"Fader\" text=\"Fader1\" x=\"120\" y=\"20\" width=\"60\" height=\"200\" id=\"2\" "
        "state=\"1\" group=\"0\"/>\n"
        "<WINDOW class=\"SignalScope\" text=\"SignalScope1\" x=\"220\" y=\"20\" width=\"180\" height=\"120\" "
        "id=\"3\" state=\"1\" group=\"0\"/>\n"
        "</WINDOW>\n</QBML>\n";
    const std::string path = PathIn("quick.qbml");
    FILE* f = fopen(path.c_str(), "w");
    if (f) {
      fputs(text.c_str(), f);
      fclose(f);
    }
    return path;
  }

  // The pointer goes to p (window-relative) and rests there; then the
  // button goes down and, a few milliseconds later, up, both sent at once.
  void QuickClick(Point p) {
    auto* d = static_cast<Display*>(display_);
    const Box win = WindowBox();
    XTestFakeMotionEvent(d, -1, win.x + p.x, win.y + p.y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, 3);
    XSync(d, False);
  }

  // The tick box of a ticked row (TickedRows answers a point on the row's
  // label): the middle of the tick's blue run left of the label.
  Point TickOf(Point label) {
    const Image row = Grab(Box{label.x - 60, label.y, 60, 1});
    int right = -1, left = -1;
    for (int x = label.x - 1; x >= label.x - 60; --x) {
      if (Near(row.at(x, label.y), kTick, 24)) {
        if (right < 0) right = x;
        left = x;
      } else if (right >= 0) {
        break;
      }
    }
    return right < 0 ? Point{label.x - 28, label.y} : Point{(left + right) / 2, label.y};
  }
};

TEST_P(QuickClickScenario, EveryQuickClickOnATreeTickBoxTakes) {
  ASSERT_TRUE(StartEditor(Arguments(WriteProject())));
  std::vector<Point> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = TickedRows()).size() == size_t(kVariables); }))
      << "the tree shows " << rows.size() << " ticked rows, not " << kVariables;
  WaitSettled(TreeArea());
  std::vector<Point> boxes;
  for (const Point& row : rows) boxes.push_back(TickOf(row));
  for (const Point& box : boxes) QuickClick(box);
  // Each click unticks its row; a lost one leaves its row ticked.
  WaitUntil([&] { return TickedRows().empty(); });
  WaitSettled(TreeArea());
  const int taken = kVariables - int(TickedRows().size());
  EXPECT_EQ(kVariables, taken) << "quick clicks taken on the tree's tick boxes";
}

TEST_P(QuickClickScenario, AQuickClickOnADialogsCloseBoxClosesIt) {
  ASSERT_TRUE(StartEditor(Arguments()));
  const Box dialog = OpenConnection();
  ASSERT_FALSE(dialog.empty());
  WaitSettled(dialog);
  QuickClick(CloseBoxOf(dialog));
  EXPECT_TRUE(WaitDialogGone()) << "the quick click on the close box left the dialog open";
}

TEST_P(QuickClickScenario, AQuickClickOnTheMainWindowsCloseBoxEndsTheProgram) {
  ASSERT_TRUE(StartEditor(Arguments()));
  const Box whole = WindowBox();
  WaitSettled(Box{0, 0, whole.w, 40});
  QuickClick(CloseBoxOf(Box{0, 0, whole.w, whole.h}));
  EXPECT_EQ(0, WaitForExit()) << "the quick click on the close box left the program running";
}

INSTANTIATE_TEST_SUITE_P(Renderers, QuickClickScenario, ::testing::Values("directx", "opengl"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
