// What a device's whole project costs the editor beside the same project
// opened from a file: the frames that end a text applied in parts (its last
// part and the passes, the first drawing of its windows, the records and
// inspectors brought up to date) are frames of their own, each followed by
// a read of the input; and the windows a text or a file makes do not each
// search the project for the record the mapping inspector shows.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/textfield.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "platform/host/oswindow.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "window/window_testing.h"

using namespace plugtest;

namespace {

// A page of `count` windows of 10 x 10, faders, knobs, pads, switches and
// LEDs in turn.
std::string Page(const std::string& name, int32_t count) {
  static const char* const kinds[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"" + name + "\">";
  for (int32_t k = 0; k < count; k++) {
    text += std::string("<WINDOW class=\"") + kinds[k % 5] + "\" text=\"w" + std::to_string(k) + "\" x=\"" +
            std::to_string(k % 60 * 10) + "\" y=\"" + std::to_string(k / 60 * 10) + "\" width=\"10\" height=\"10\"/>";
  }
  return text + "</WINDOW>";
}

int32_t PageCount(const char* name) {
  WINDOW* page = Rt().rootWindow ? Runtime_FindInterfaceByName(Rt().rootWindow, name, nullptr) : nullptr;
  return page ? page->count : 0;
}

// The device sends a project of one page "Big" of `count` windows; true
// once the editor holds it whole.
bool SendBigPage(PeerProcess& peer, int32_t count) {
  peer.Send("qbml <RESET/>" + Page("Big", count));
  return FramesUntil([&] { return PageCount("Big") == count && !Rt().projectHeld; }, 4000);
}

RuntimeExpression* VariableOf(OBJECT* object, const char* name) {
  for (RuntimeExpression* v = object ? object->variables.first : nullptr; v; v = v->next) {
    if (std::string(v->name.c_str()) == name) return v;
  }
  return nullptr;
}

// Paints of the windows of one page.
int32_t g_paints = 0;

void CountCostPaints(WINDOW* page) {
  CountPaintsOf(page, [](WINDOW*) { g_paints++; });
}

void EndPagePaints(WINDOW* page) {
  StopCountingPaints(page);
  g_paints = 0;
}

class DeviceCostTest : public PluginTest {};

// The end of a device text applied in parts is spread over frames, each
// begun by a read of the input: the frame that applies the last part and
// runs the passes, the frame that draws the text's windows for the first
// time, and the frame that brings every record's item and the inspectors up
// to date are three frames. Seen at every frame's wait (where the editor
// reads its input): the windows made, the passes run, the records brought
// up to date and the presents.
TEST_F(DeviceCostTest, TheEndOfADeviceTextInPartsTakesFramesOfItsOwn) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    OrvexPlugin_setDeviceTextPartTags(64);
    constexpr int32_t kWindows = 400;
    struct Seen {
      int32_t windows;
      uint32_t passes;
      int64_t refreshes;
      uint32_t presents;
      int32_t paints;  // of the page's windows, counted once it is whole
    };
    std::vector<Seen> seen;
    WINDOW* page = nullptr;
    OnFrame([&] {
      if (!page && PageCount("Big") == kWindows) {
        page = Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr);
        CountCostPaints(page);
      }
      seen.push_back({PageCount("Big"), Runtime_PassCounts(Rt()).recompileAll, OrvexPlugin_recordRefreshes(),
                      OsWindow_GetPresentCount(), g_paints});
    });
    ASSERT_TRUE(SendBigPage(peer, kWindows));
    for (int32_t k = 0; k < 10; k++) MainFrame();
    OnFrame(nullptr);
    EndPagePaints(page);
    OrvexPlugin_setDeviceTextPartTags(-1);
    // The frame (the work between two waits) that made the last windows.
    size_t whole = 1;
    while (whole < seen.size() && seen[whole].windows != kWindows) whole++;
    ASSERT_LT(whole + 3, seen.size());
    EXPECT_LT(seen[whole - 1].windows, kWindows) << "the text went in parts";
    EXPECT_GT(seen[whole - 1].windows, 0) << "the text went in parts";
    // Frames before it: parts.
    const auto did = [&](size_t k) {
      return std::vector<bool>{seen[k].windows != seen[k - 1].windows, seen[k].passes != seen[k - 1].passes,
                               seen[k].refreshes != seen[k - 1].refreshes, seen[k].presents != seen[k - 1].presents};
    };
    // The last part and the passes.
    EXPECT_TRUE(did(whole)[1]) << "the passes ran with the last part";
    EXPECT_FALSE(did(whole)[2]) << "records brought up to date in the frame of the last part";
    // The first drawing of the text's windows, each window once.
    EXPECT_TRUE(did(whole + 1)[3]) << "the text's windows drawn in the next frame";
    EXPECT_EQ(kWindows, seen[whole + 1].paints - seen[whole].paints) << "each window drawn once then";
    EXPECT_FALSE(did(whole + 1)[2]) << "records brought up to date in the frame that first draws the windows";
    // The records and the inspectors, each record once, in one frame that
    // draws none of the page's windows; the passes do not run again.
    size_t refreshed = 0;
    for (size_t k = whole + 1; k < seen.size(); k++) {
      EXPECT_EQ(seen[whole].passes, seen[k].passes) << "the passes ran again, frame " << k - whole;
      if (!did(k)[2]) continue;
      EXPECT_EQ(0u, refreshed) << "records brought up to date again, frame " << k - whole;
      refreshed = k;
      EXPECT_EQ(seen[k - 1].paints, seen[k].paints) << "records brought up to date in a frame that draws the page";
      EXPECT_GE(seen[k].refreshes - seen[k - 1].refreshes, kWindows);
    }
    EXPECT_NE(0u, refreshed) << "the records were brought up to date";
    // Nothing on the page changes after its first drawing (the first tick
    // of the runtime computes what the drawing showed already): no window
    // is drawn again.
    EXPECT_EQ(kWindows, seen.back().paints - seen[whole].paints) << "windows drawn again after the first drawing";
    EXPECT_TRUE(Rt().isConnected());
    Doc().history.markSaved();
  });
}

// The windows of a page drawn by each frame: counting starts at the first
// wait that sees all the page's windows (the frame after it draws them
// first), and every later wait starts the next frame's set.
struct PaintsByFrame {
  WINDOW* page = nullptr;
  std::vector<std::set<WINDOW*>> frames;
  std::vector<int32_t> revealed;  // the rows shown at each wait of a reveal
  int32_t height = 0;             // the rows of the revealed window

  void Watch(const char* name, int32_t windows) {
    if (!page && PageCount(name) == windows) {
      page = Runtime_FindInterfaceByName(Rt().rootWindow, name, nullptr);
      CountPaintsOf(page, [this](WINDOW* w) {
        if (!frames.empty()) frames.back().insert(w);
      });
    }
    if (page) frames.emplace_back();
    if (page && Window_GetRevealedRows(&height) >= 0) revealed.push_back(Window_GetRevealedRows(nullptr));
  }
};

// A device text that makes a page of many windows ends with them drawn a
// band of rows a frame, each frame begun by a read of the input, not all in
// the frame after the text: no frame paints every window the page shows,
// the first band comes in the frame after the text, and over the frames
// each window a whole drawing of the page paints is painted (none is left
// out, none that it leaves out is painted).
TEST_F(DeviceCostTest, APageOfManyWindowsFromADeviceIsDrawnABandOfRowsAFrame) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    constexpr int32_t kWindows = 4500;
    PaintsByFrame seen;
    OnFrame([&] { seen.Watch("Big", kWindows); });
    ASSERT_TRUE(SendBigPage(peer, kWindows));
    ASSERT_TRUE(FramesUntil([&] { return !Window_IsRevealing(); }));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    OnFrame(nullptr);
    ASSERT_NE(nullptr, seen.page);
    // The page drawn whole in one frame.
    seen.frames.emplace_back();
    Window_Invalidate(seen.page, 1);
    MainFrame();
    const std::set<WINDOW*> whole = seen.frames.back();
    seen.frames.pop_back();
    EndPagePaints(seen.page);
    ASSERT_GT(whole.size(), size_t(kWindows) / 4) << "windows a whole drawing paints";
    std::set<WINDOW*> painted;
    size_t most = 0, painting = 0;
    for (const std::set<WINDOW*>& frame : seen.frames) {
      painted.insert(frame.begin(), frame.end());
      most = std::max(most, frame.size());
      if (!frame.empty()) painting++;
    }
    ASSERT_GE(seen.frames.size(), 2u);
    // The frame after the one that made the last windows (it begins at the
    // first wait that sees them all).
    EXPECT_FALSE(seen.frames[0].empty()) << "the first band drawn in the frame after the text";
    EXPECT_LT(seen.frames[0].size(), whole.size()) << "the whole page drawn in the frame after the text";
    EXPECT_LT(most, whole.size()) << "a frame drew the whole page";
    EXPECT_GE(painting, 2u) << "frames that drew the page";
    size_t missing = 0, extra = 0;
    for (WINDOW* w : whole) missing += painted.count(w) ? 0 : 1;
    for (WINDOW* w : painted) extra += whole.count(w) ? 0 : 1;
    EXPECT_EQ(0u, missing) << "windows a whole drawing paints that the bands left out";
    EXPECT_EQ(0u, extra) << "windows the bands painted that a whole drawing does not";
    // No band is a sliver of the rest: it would paint again every window
    // reaching into it. The last band holds at least half the first.
    ASSERT_FALSE(seen.revealed.empty());
    const int32_t first = seen.revealed.front();
    const int32_t last = seen.height - seen.revealed.back();
    EXPECT_GE(2 * last, first) << "a last band of " << last << " rows after a first of " << first;
    EXPECT_TRUE(Rt().isConnected());
    Doc().history.markSaved();
  });
}

// What the end of a device text changes beside its page draws that alone,
// not the whole main window (the page's windows with it): a new title of
// the main window, the page selected and its selection cleared, and a
// small window over the page (as the "Receiving" window) closed, which
// draws again only the windows under it.
TEST_F(DeviceCostTest, ATitleASelectionAndAClosedWindowDrawOnlyWhatTheyChange) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    constexpr int32_t kWindows = 400;
    ASSERT_TRUE(SendBigPage(peer, kWindows));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    WINDOW* page = Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr);
    ASSERT_NE(nullptr, page);
    std::set<WINDOW*> painted;
    CountPaintsOf(page, [&](WINDOW* w) { painted.insert(w); });
    // A small window in the middle of the page, drawn before the count.
    Rect pageOnDesktop;
    Window_RectToDesktop(&pageOnDesktop, page, page->originX, page->originY, page->rect.width, page->rect.height);
    WINDOW* small = Window_Create("FRAME", "Receiving", WindowLayout_Of(0, 0, 200, 100), Doc().mainWindow, 0, {});
    ASSERT_NE(nullptr, small);
    Window_Create("PROGRESS", "", WindowLayout_Of(10, 10, 180, 20), small, 10, {});
    Window_Center(small);
    Rect area;
    Window_RectToDesktop(&area, small, small->originX, small->originY, small->rect.width, small->rect.height);
    struct Case {
      const char* name;
      std::function<void()> change;
      bool under;  // the windows under the small window are drawn again
    };
    const Case cases[] = {
        {"a new title", [] {
           Doc().history.markModified();
           Editor_updateTitle();
         }, false},
        {"the page selected", [&] { Editor_selectItem(page, 1); }, false},
        {"its selection cleared", [] { Doc().clearSelection(); }, false},
        {"a small window over the page closed", [&] { Window_Destroy(small); }, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (int32_t k = 0; k < 3; k++) MainFrame();
      painted.clear();
      c.change();
      for (int32_t k = 0; k < 3; k++) MainFrame();
      EXPECT_LT(painted.size(), size_t(kWindows)) << "the whole page drawn";
      size_t untouched = 0;
      for (WINDOW* w : painted) {
        Rect r;
        Window_RectToDesktop(&r, w, w->originX, w->originY, w->rect.width, w->rect.height);
        if (!c.under || !Rect_Intersect(&r, &area)) untouched++;
      }
      EXPECT_EQ(0u, untouched) << "windows drawn that the change does not touch, of " << painted.size();
    }
    EXPECT_TRUE(Rect_Intersect(&pageOnDesktop, &area)) << "the small window lay over the page";
    StopCountingPaints(page);
    EXPECT_TRUE(Rt().isConnected());
    Doc().history.markSaved();
  });
}

// While a record is shown in the mapping inspector, the windows a device
// text or a file makes do not each look for the shown record's owner: the
// searches over the whole project stay a few whatever the count of windows,
// whether the shown record's owner goes with the old project or stays.
TEST_F(DeviceCostTest, AShownRecordIsNotSearchedForByEveryWindowALoadMakes) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::filesystem::path file = dir_ / "big.qbml";
  const std::filesystem::path startFile = dir_ / "start.qbml";
  RunEditor([&] {
    ConnectManually(peer);
    // 300 windows go whole, 1 200 in parts.
    OrvexPlugin_setDeviceTextPartTags(1000);
    const std::string start = "<RESET/><VARIABLE name=\"r=1\"/>" + Page("A", 3);
    struct Case {
      const char* name;
      bool rootVariable;  // the project's variable, else a fader's own
      int32_t how;        // 0 a whole project from the device, 1 pages added by the device, 2 File Open
    };
    const Case cases[] = {
        {"a fader's variable, a device's project", false, 0}, {"a project variable, a device's project", true, 0},
        {"a fader's variable, pages added", false, 1},        {"a project variable, pages added", true, 1},
        {"a fader's variable, File Open", false, 2},          {"a project variable, File Open", true, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.how == 2 && Rt().isConnected()) Rt().disconnect();
      for (const int32_t windows : {300, 1200}) {
        SCOPED_TRACE(windows);
        if (c.how == 2) {
          // Files alone: the start project opened from a file too.
          std::ofstream(startFile) << "<QBML><VARIABLE name=\"r=1\"/>" << Page("A", 3) << "</QBML>";
          Doc().history.markSaved();
          ASSERT_TRUE(Editor_openProject(startFile.string().c_str()));
        } else {
          peer.Send("qbml " + start);
        }
        ASSERT_TRUE(FramesUntil([&] { return PageCount("A") == 3 && PageCount("B") == 0 && !Rt().projectHeld; }));
        MainFrame();
        WINDOW* page = Runtime_FindInterfaceByName(Rt().rootWindow, "A", nullptr);
        ASSERT_NE(nullptr, page);
        RuntimeExpression* v = c.rootVariable ? VariableOf(Rt().rootObject, "r") : VariableOf(Object_From(page->first), "x");
        ASSERT_NE(nullptr, v);
        Mapping_showExpression(v);
        ASSERT_EQ(v, Mapping_shownExpression());
        const uint64_t walks = Mapping_ownerWalks();
        if (c.how == 2) {
          std::ofstream(file) << "<QBML><VARIABLE name=\"r=1\"/>" << Page("A", 3) << Page("B", windows) << "</QBML>";
          Doc().history.markSaved();
          ASSERT_TRUE(Editor_openProject(file.string().c_str()));
          MainFrame();
        } else {
          peer.Send("qbml " + (c.how == 0 ? start + Page("B", windows) : "<COPY>" + Page("B", windows) + "</COPY>"));
        }
        ASSERT_TRUE(FramesUntil([&] { return PageCount("B") == windows && !Rt().projectHeld; }, 4000));
        for (int32_t k = 0; k < 4; k++) MainFrame();
        EXPECT_LE(Mapping_ownerWalks() - walks, 4u) << "searches for the shown record's owner";
        Doc().history.markSaved();
      }
    }
    OrvexPlugin_setDeviceTextPartTags(-1);
  });
}

}  // namespace
