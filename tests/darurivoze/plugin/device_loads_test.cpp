// The texts a device sends, against a device played by its own process:
// hostile records, texts applied in parts while the editor lives on, their
// cost against a file's, and texts that fail, cannot be taken whole or do
// not fit the memory budget.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/button.h"
#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_bridge.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/device_helper.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "platform/alloc_refusal.h"
#include "platform/base64.h"
#include "platform/host/oswindow.h"
#include "platform/keys.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/project_testing.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "script/symbol.h"
#include "window/window_testing.h"

using namespace plugtest;
using namespace devicetest;

namespace {

// Records as a device frames them, in the peer's "hex" command.
std::string RecordBytes(const std::string& packet) { return WordBytes(uint32_t(packet.size())) + packet; }
std::string TextRecordBytes(const std::string& text) {
  return RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",s") + PaddedBytes(text));
}
std::string PageRecordBytes(const std::string& name) {
  std::string packet = PaddedBytes("/interface") + PaddedBytes(",b") + WordBytes(uint32_t(name.size())) + name;
  return RecordBytes(packet + std::string((4 - packet.size() % 4) % 4, '\0'));
}

std::string CurrentPage() {
  return Window_IsValid(Rt().currentInterface) ? std::string(Rt().currentInterface->text.c_str()) : "";
}

// Device texts cost what they change: texts that change nothing build no
// project text and leave the project unmodified, texts that change it mark
// it modified without writing the project either. However texts and other
// records alternate, a frame runs the project passes at most once, and the
// page change that ends each case comes after every text before it.
TEST_F(DeviceTest, DeviceTextsCostWhatTheyChangeAndAFrameRunsThePassesOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  std::string emptyTexts, emptyAndOneByte, pagesShown;
  for (int k = 0; k < 2000; k++) emptyTexts += TextRecordBytes("");
  for (int k = 0; k < 2000; k++) emptyAndOneByte += TextRecordBytes("") + RecordBytes("x");
  for (int k = 0; k < 40; k++) {
    const std::string name = "P" + std::to_string(k);
    pagesShown += TextRecordBytes("<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"" + name + "\"/></COPY>");
    pagesShown += PageRecordBytes(name);
  }
  struct Case {
    const char* name;
    std::string records;
    const char* shown;  // the page current at the end
    bool changes;
  };
  const Case cases[] = {
      {"empty texts", emptyTexts + PageRecordBytes("Mine"), "Mine", false},
      {"empty texts between one-byte records", emptyAndOneByte + PageRecordBytes("Mine"), "Mine", false},
      {"pages made and shown in turn", pagesShown, "P39", true},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n<WINDOW class=\"QUIBINTERFACE\" "
        "text=\"Other\"/>\n</COPY>\n");
    peer.NextText();
    Doc().projectPath.set((dir_ / "mine.qbml").c_str());
    WINDOW* other = Runtime_FindInterfaceByName(Rt().rootWindow, "Other", nullptr);
    ASSERT_NE(nullptr, other);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(1, Editor_saveProject(0));
      EXPECT_EQ(0u, peer.NextText().find("<PROJECT title=\"mine\""));
      ASSERT_FALSE(Doc().history.isModified());
      Rt().switchInterface(other);
      const uint32_t written = Project_TextsWritten(&Rt());
      peer.Send("hex " + Hex(c.records));
      uint32_t most = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (int frame = 0; CurrentPage() != c.shown && std::chrono::steady_clock::now() < end; frame++) {
        const uint32_t before = Runtime_PassCounts(Rt()).recompileAll;
        MainFrame();
        most = std::max(most, Runtime_PassCounts(Rt()).recompileAll - before);
        if (frame > 100) ::poll(nullptr, 0, 1);
      }
      ASSERT_EQ(c.shown, CurrentPage());
      EXPECT_GE(1u, most) << "project passes in one frame";
      EXPECT_EQ(written, Project_TextsWritten(&Rt())) << "device texts write no project text";
      EXPECT_EQ(c.changes, Doc().history.isModified());
    }
    for (int k = 0; k < 40; k++) EXPECT_TRUE(HasChild(("P" + std::to_string(k)).c_str())) << k;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A project the device sent whole replaces the one opened from a file, but
// Control+S does not write it over that file unasked: Cancel writes
// nothing, Yes writes it, and the next save asks no more.
TEST_F(DeviceTest, AProjectReplacedByTheDeviceIsNotSavedOverTheFileUnasked) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::filesystem::path file = dir_ / "mine.qbml";
  RunEditor([&] {
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    Doc().projectPath.set(file.c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    ASSERT_EQ(1, Editor_openProject(file.c_str()));
    const std::string mine = FileText(file);
    ASSERT_NE(std::string::npos, mine.find("text=\"Mine\""));
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>"));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }));
    EXPECT_STREQ(file.c_str(), Doc().projectPath.c_str());
    EXPECT_TRUE(Doc().history.isModified());

    BoxesSeen().clear();
    QueueBox(MB_CANCEL);
    PressControlS();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Save Project", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("\"mine.qbml\"")) << BoxesSeen()[0].text;
    EXPECT_EQ(mine, FileText(file)) << "Cancel writes nothing";
    EXPECT_TRUE(Doc().history.isModified());

    QueueBox(MB_YES);
    PressControlS();
    EXPECT_EQ(2u, BoxesSeen().size());
    const std::string written = FileText(file);
    EXPECT_NE(std::string::npos, written.find("text=\"Remote\""));
    EXPECT_EQ(std::string::npos, written.find("text=\"Mine\""));
    EXPECT_FALSE(Doc().history.isModified());

    // The file now holds this project: saving asks no more.
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Next\"/>\n</COPY>\n");
    PressControlS();
    EXPECT_EQ(2u, BoxesSeen().size());
    EXPECT_NE(std::string::npos, FileText(file).find("text=\"Next\""));
  });
}

TEST_F(DeviceTest, HostileRecordsLeaveTheEditorUpAndItsHistoryConsistent) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("hold"));
    // A whole project arrives while an action uploads: it waits for the
    // action's end.
    bool sent = false;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (sent || !modal || std::string(modal->text.c_str()) != "Upload") return;
      sent = true;
      peer.Send("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>");
      peer.Send("read");
    });
    Act(LargeChange("Local", 1 << 20));
    OnFrame(nullptr);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(HasChild("Local"));
    EXPECT_NE(nullptr, Doc().history.undoTop()) << "the action was recorded whole";
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }, 400));
    EXPECT_FALSE(HasChild("Local"));
    EXPECT_EQ(nullptr, Doc().history.undoTop());

    // A project of a huge size, then a record length no device sends.
    ASSERT_TRUE(peer.Command("qbml <PROJECT title=\"x\" version=\"5800\" width=\"100000\" height=\"100000\"/>"));
    ASSERT_TRUE(FramesUntil([] { return Rt().deviceWidth != 667; }, 10));
    MainFrame();
    WINDOW* canvas = OrvexPlugin_Canvas();
    ASSERT_NE(nullptr, canvas);
    EXPECT_LE(canvas->cacheWidth, ORVEX_DEVICE_SIZE_MAX);
    EXPECT_LE(canvas->cacheHeight, ORVEX_DEVICE_SIZE_MAX);
    QueueBox(MB_OK);
    ASSERT_TRUE(peer.Command("hex ffffffff00000000"));

    ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
    MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("4294967295 bytes")) << BoxesSeen()[0].text;
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"After\"/>\n</COPY>\n");
    EXPECT_TRUE(HasChild("After"));
    ASSERT_TRUE(Editor_undo());
    EXPECT_FALSE(HasChild("After"));
    EXPECT_TRUE(HasChild("Remote"));
  });
}

// A page of faders: every project pass walks them all.
std::string FaderPage(int32_t count) {
  std::string text = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Faders\">\n";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Fader\" text=\"F" + std::to_string(k) + "\" x=\"" + std::to_string(k % 20 * 30) +
            "\" y=\"" + std::to_string(k / 20 * 60) + "\" width=\"28\" height=\"58\"/>\n";
  }
  return text + "</WINDOW>\n</COPY>\n";
}

// An empty "/qbml" text as the runtime frames an upload, in hex.
std::string EmptyTextHex() { return "00000014" "2f71626d6c000000" "2c620000" "00000000" "00000000"; }

TEST_F(DeviceTest, ManyDeviceTextsRunTheProjectPassesOncePerFrame) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act(FaderPage(100));
    ASSERT_TRUE(HasChild("Faders"));
    peer.NextText();
    int32_t frames = 0;
    OnFrame([&] { frames++; });
    const RuntimePassCounts before = Runtime_PassCounts(Rt());
    // 1 000 empty texts, then one that adds a page, in one write.
    constexpr int32_t kTexts = 1000;
    std::string hex;
    for (int32_t k = 0; k < kTexts; k++) hex += EmptyTextHex();
    const std::string last = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Last\"/>\n</COPY>\n";
    std::string packet = "/qbml";
    packet.append(3, '\0');
    packet += ",b";
    packet.append(2, '\0');
    const uint32_t length = uint32_t(last.size());
    packet += std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    packet += last;
    packet.append(4 - last.size() % 4, '\0');
    const uint32_t size = uint32_t(packet.size());
    static const char digits[] = "0123456789abcdef";
    auto hexOf = [&](const std::string& bytes) {
      std::string out;
      for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
      }
      return out;
    };
    hex += hexOf(std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)}) + hexOf(packet);
    ASSERT_TRUE(peer.Command("hex " + hex));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Last"); }, 400));
    OnFrame(nullptr);
    const RuntimePassCounts after = Runtime_PassCounts(Rt());
    const uint32_t passes = after.recompileAll - before.recompileAll;
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, uint32_t(frames)) << "at most one run a frame";
    EXPECT_LT(passes * 20, uint32_t(kTexts)) << "many texts share a run";
    EXPECT_EQ(passes, after.notifyHostAll - before.notifyHostAll);
    EXPECT_EQ(passes, after.runLoadScripts - before.runLoadScripts);
    EXPECT_TRUE(HasChild("Faders"));
  });
}

TEST_F(DeviceTest, DeviceTextsHeldDuringAnActionAreAppliedTogether) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act(FaderPage(40));
    peer.NextText();
    ASSERT_TRUE(peer.Command("hold"));
    // While the action's upload runs, the device sends twenty pages (more
    // than any fixed number of texts a link might keep); it reads again
    // once the runtime holds all of them.
    constexpr int kPages = 20;
    bool sent = false, released = false;
    int32_t uploadFrames = 0;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (!modal || std::string(modal->text.c_str()) != "Upload") return;
      uploadFrames++;
      if (!sent) {
        sent = true;
        for (int k = 1; k <= kPages; k++) {
          // One command a line: the text has no line feed.
          peer.Send("qbml <COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Remote" + std::to_string(k) +
                    "\"/></COPY>");
        }
      } else if (!released && (Rt().link.heldTexts.size() == size_t(kPages) || uploadFrames > 5000)) {
        released = true;
        peer.Send("read");
      }
    });
    Act(LargeChange("Local", 1 << 20));
    OnFrame(nullptr);
    ASSERT_TRUE(released);
    EXPECT_EQ(kPages, OrvexPlugin_heldDeviceTexts()) << "they wait for the action's end";
    EXPECT_FALSE(HasChild("Remote1"));
    const RuntimePassCounts before = Runtime_PassCounts(Rt());
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote20"); }, 50));
    for (int k = 1; k <= kPages; k++) EXPECT_TRUE(HasChild(("Remote" + std::to_string(k)).c_str())) << k;
    EXPECT_EQ(0, OrvexPlugin_heldDeviceTexts());
    const RuntimePassCounts after = Runtime_PassCounts(Rt());
    EXPECT_EQ(1u, after.recompileAll - before.recompileAll) << "one run for the twenty texts";
    EXPECT_EQ(1u, after.notifyHostAll - before.notifyHostAll);
    EXPECT_EQ(1u, after.showCurrentInterface - before.showCurrentInterface);
  });
}

// A device that sends a function whose name is no signature, over and
// over, adds nothing: the element is refused each time, and the names the
// device gives after it are found again rather than made anew.
TEST_F(DeviceTest, AFunctionWhoseNameIsNoSignatureFromTheDeviceAddsNothing) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  auto variables = [] {
    std::vector<std::string> names;
    for (RuntimeExpression* v = Rt().rootObject->variables.first; v; v = v->next) names.push_back(v->name.c_str());
    return names;
  };
  auto value = [](const char* name) {
    SYMBOL* s = Rt().rootObject->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_EXPRESSION ? std::string(static_cast<RuntimeExpression*>(s->ownerRecord)->expression.c_str())
                                                       : std::string("(none)");
  };
  RunEditor([&] {
    ConnectManually(peer);
    for (int k = 1; k <= 3; k++) {
      SCOPED_TRACE(k);
      const std::string number = std::to_string(k);
      ASSERT_TRUE(peer.Command("qbml <FUNCTION name=\"g(a)'=a\"/><FUNCTION name=\"mix(a,b)a*.=a\"/>"
                               "<VARIABLE name=\"a=" + number + "\"/><VARIABLE name=\"z=" + number + "\"/>"));
      ASSERT_TRUE(FramesUntil([&] { return value("a") == number; }));
      EXPECT_EQ(number, value("z"));
      EXPECT_EQ((std::vector<std::string>{"a", "z"}), variables());
    }
  });
}

// A record longer than a record may be closes the link, and the editor says
// why, once; the next connection starts clean.
TEST_F(DeviceTest, ARecordOverTheLimitClosesTheLinkAndSaysWhy) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    QueueBox(MB_OK);
    // The length word of a record one byte over 16 MiB, and its first bytes.
    ASSERT_TRUE(peer.Command("hex 01000001" + Hex(std::string(64, 'x'))));
    ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
    for (int k = 0; k < 5; k++) MainFrame();
    EXPECT_EQ(0, OrvexPlugin_State().shownConnection) << "the toolbar follows";
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("16777217 bytes")) << BoxesSeen()[0].text;
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("at most 16777216 bytes")) << BoxesSeen()[0].text;
    EXPECT_EQ("closed", peer.NextEvent());
    ConnectManually(peer);
    for (int k = 0; k < 5; k++) MainFrame();
    EXPECT_EQ(1u, BoxesSeen().size()) << "a new connection has nothing to tell";
  });
}

// A page of `count` texts in one line, the page "Big".
std::string TextsPage(int32_t count) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Text\" text=\"t" + std::to_string(k) + "\" x=\"" + std::to_string(k % 40 * 30) +
            "\" y=\"" + std::to_string(k / 40 * 20) + "\" width=\"28\" height=\"18\"/>";
  }
  return text + "</WINDOW>";
}

// A device's project of many windows is applied in parts, a few thousand
// start tags a frame, and the editor lives on around it: every frame, those
// between the parts and those after it, runs the runtime's tick (which
// leaves the half-applied project alone) and the editor draws between the
// parts; the windows the text makes are each marked for drawing once, when
// it is whole (not again by every part), and the project passes run once
// for the whole text.
TEST_F(DeviceTest, ADeviceTextOfManyWindowsIsAppliedInPartsWhileTheEditorLivesOn) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    for (const int32_t windows : {2500, 5000}) {
      SCOPED_TRACE(windows);
      // Frames, the runtime's ticks and the presents seen by each frame,
      // with the windows the page holds then and whether the runtime held
      // the project.
      struct Seen {
        int32_t windows;
        uint32_t ticks, presents;
        bool held;
        bool revealing;  // the page was being drawn a band of rows a frame
      };
      std::vector<Seen> seen;
      OnFrame([&] {
        seen.push_back({BigPageCount(), Rt().tickCount, OsWindow_GetPresentCount(), Rt().projectHeld > 0,
                        Window_IsRevealing() != 0});
      });
      const RuntimePassCounts before = Runtime_PassCounts(Rt());
      const uint64_t marked = Window_ChildrenMarked();
      // The page the last text left (the text replaces it).
      const int32_t old = BigPageCount();
      peer.Send("qbml <RESET/>" + TextsPage(windows));
      ASSERT_TRUE(FramesUntil([&] { return BigPageCount() == windows && !Rt().projectHeld; }, 4000));
      const uint64_t markedByText = Window_ChildrenMarked() - marked;
      // Frames after the text: nothing of it is done again.
      constexpr int32_t kAfter = 20;
      for (int32_t k = 0; k < kAfter; k++) MainFrame();
      OnFrame(nullptr);
      ASSERT_GT(seen.size(), size_t(kAfter));
      int32_t applying = 0, untickedFrames = 0, unheld = 0, largestPart = 0;
      uint32_t presentsWhileApplying = 0;
      for (size_t k = 1; k < seen.size(); k++) {
        const bool half = seen[k].windows != old && seen[k].windows != windows;
        const bool wasHalf = seen[k - 1].windows != old && seen[k - 1].windows != windows;
        if (half) {
          applying++;
          if (!seen[k].held) unheld++;
          presentsWhileApplying += seen[k].presents - seen[k - 1].presents;
        }
        // The windows this frame added to the page.
        if (half || (wasHalf && seen[k].windows == windows)) {
          largestPart = std::max(largestPart, seen[k].windows - (wasHalf ? seen[k - 1].windows : 0));
        }
        // The tick of the frame before this wait ran once.
        if (seen[k].ticks != seen[k - 1].ticks + 1) untickedFrames++;
      }
      EXPECT_GE(applying, windows / 2048) << "frames between the parts";
      EXPECT_LE(largestPart, 2048) << "windows a frame applied";
      EXPECT_EQ(0, unheld) << "frames that ran the half-applied project";
      EXPECT_GE(presentsWhileApplying, 1u) << "the editor drew between the parts";
      EXPECT_EQ(0, untickedFrames) << "frames without the runtime's tick, of " << seen.size();
      // The frame after the text drew it (its first band of rows, when the
      // page is drawn a band a frame, and the frames while it was revealed
      // the rest); the frames after that draw nothing more for it.
      size_t appliedAt = 0;
      while (appliedAt < seen.size() && seen[appliedAt].windows != windows) appliedAt++;
      ASSERT_LT(appliedAt + 1, seen.size());
      EXPECT_GT(seen[appliedAt + 1].presents, seen[appliedAt].presents) << "the text's windows were drawn";
      // The last band is drawn by the frame that begins at the first wait
      // after the reveal.
      size_t drawn = appliedAt + 1;
      if (seen[appliedAt].revealing) {
        while (drawn < seen.size() && seen[drawn].revealing) drawn++;
        drawn++;
      }
      ASSERT_LT(drawn, seen.size());
      EXPECT_LE(seen.back().presents - seen[drawn].presents, 1u) << "frames after it drew again";
      EXPECT_LE(markedByText, uint64_t(windows) + 64) << "windows marked for drawing while the text was applied";
      EXPECT_EQ(1u, Runtime_PassCounts(Rt()).recompileAll - before.recompileAll) << "the passes ran once";
      WINDOW* big = Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr);
      ASSERT_NE(nullptr, big);
      EXPECT_NE(nullptr, Editor_ItemOf(big->last)) << "the last window has its editor record";
      EXPECT_TRUE(Doc().history.isModified());
      EXPECT_TRUE(Rt().isConnected());
      Doc().history.markSaved();
    }
  });
}

// Paints of the windows of the page "Big", told apart by whether the
// runtime held the project (a text was being applied in parts) when they
// were painted.
struct PagePaints {
  int32_t whileHeld = 0, after = 0;
};
PagePaints g_pagePaints;

void CountPagePaints(WINDOW* page) {
  CountPaintsOf(page, [](WINDOW*) { (Rt().projectHeld > 0 ? g_pagePaints.whileHeld : g_pagePaints.after)++; });
}

// The half-applied page of a device's project is never drawn between the
// parts, even when the whole main window is drawn again then (as when it is
// uncovered or the Receiving window and what lies under it change): the
// editor goes on presenting its frames, and the page's windows are drawn
// once the text is whole.
TEST_F(DeviceTest, TheHalfAppliedPageOfADeviceTextIsNotDrawnBetweenTheParts) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    constexpr int32_t kWindows = 5000;
    int32_t halfFrames = 0;
    uint32_t presentsWhileHalf = 0, presentsBefore = 0;
    g_pagePaints = PagePaints{};
    auto page = [] { return Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr); };
    OnFrame([&] {
      const int32_t count = BigPageCount();
      CountPagePaints(count > 0 ? page() : nullptr);
      const uint32_t presents = OsWindow_GetPresentCount();
      if (count > 0 && count < kWindows && Rt().projectHeld > 0) {
        halfFrames++;
        presentsWhileHalf += presents - presentsBefore;
        // Everything the main window shows is drawn again by the next
        // frame.
        Window_Invalidate(Doc().mainWindow, 1);
      }
      presentsBefore = presents;
    });
    peer.Send("qbml <RESET/>" + TextsPage(kWindows));
    ASSERT_TRUE(FramesUntil([&] { return BigPageCount() == kWindows && !Rt().projectHeld; }, 4000));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    OnFrame(nullptr);
    StopCountingPaints(page());
    EXPECT_GE(halfFrames, 2) << "frames between the parts";
    EXPECT_GE(presentsWhileHalf, 1u) << "the editor drew between the parts";
    EXPECT_EQ(0, g_pagePaints.whileHeld) << "paints of the half-applied page";
    EXPECT_GT(g_pagePaints.after, 0) << "the page was drawn once whole";
    EXPECT_TRUE(Rt().isConnected());
    Doc().history.markSaved();
  });
}

// A device's project costs the inspectors and the record items what the
// same project opened from a file costs: each record is brought up to date
// once, the shown owner's records are listed a few times, not once per
// record, whether the text is applied whole or in parts.
TEST_F(DeviceTest, ADevicesProjectCostsTheInspectorsWhatAFileDoes) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    for (int scale : {1, 4}) {
      SCOPED_TRACE(scale);
      std::string text = "<RESET/>" + MappedProject(50 * scale, 10 * scale);
      std::replace(text.begin(), text.end(), '\n', ' ');
      const int64_t refreshes = OrvexPlugin_recordRefreshes();
      const MappingListCounts lists = Mapping_listCounts();
      const uint64_t walks = Mapping_ownerWalks();
      const std::string last = "w" + std::to_string(10 * scale - 1);
      ASSERT_TRUE(peer.Command("qbml " + text));
      ASSERT_TRUE(FramesUntil([&] {
        WINDOW* page = Runtime_FindInterfaceByName(Rt().rootWindow, "Page0", nullptr);
        return page && page->count == 10 * scale;
      }));
      MainFrame();
      const int32_t records = RecordsUnder(Rt().rootWindow) +
                              (Rt().rootObject != Rt().rootWindow ? RecordsUnder(Rt().rootObject) : 0);
      EXPECT_GT(records, 50 * scale + 10 * scale * 5);
      EXPECT_EQ(records, OrvexPlugin_recordRefreshes() - refreshes) << "each record brought up to date once";
      EXPECT_LE(Mapping_listCounts().objectRecords - lists.objectRecords, 8u);
      EXPECT_LE(Mapping_listCounts().midiMessages - lists.midiMessages, 1u);
      EXPECT_LE(Mapping_ownerWalks() - walks, 4u);
      Doc().history.markSaved();
    }
  });
}

// Texts a frame reads are bounded by their work: a record costs one unit,
// each element a text applies RUNTIME_ELEMENT_WORK more; whatever the
// device sent at once waits in the link for the next frames, and arrives
// whole.
TEST_F(DeviceTest, DeviceTextsAreSpreadOverFramesByTheirWork) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  std::string empty, pages;
  for (int k = 0; k < 20000; k++) empty += TextRecordBytes("");
  for (int k = 0; k < 400; k++) {
    pages += TextRecordBytes("<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Q" + std::to_string(k) + "\"/></COPY>");
  }
  struct Case {
    const char* name;
    std::string records;
    int32_t texts;
    int32_t workEach;  // of one text
    const char* last;  // the page the last text shows, or null
  };
  const Case cases[] = {
      {"empty texts", empty + PageRecordBytes("Mine"), 20000, 1, nullptr},
      {"texts that add a page each", pages, 400, 1 + RUNTIME_ELEMENT_WORK, "Q399"},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n<WINDOW class=\"QUIBINTERFACE\" "
        "text=\"Other\"/>\n</COPY>\n");
    peer.NextText();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Rt().switchInterface(Runtime_FindInterfaceByName(Rt().rootWindow, "Other", nullptr));
      peer.Send("hex " + Hex(c.records));
      int32_t most = 0, frames = 0;
      auto done = [&] { return c.last ? HasChild(c.last) : CurrentPage() == "Mine"; };
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < end) {
        MainFrame();
        if (Rt().link.frameWork > 0) frames++;
        most = std::max(most, Rt().link.frameWork);
        if (Rt().link.frameWork == 0) ::poll(nullptr, 0, 1);
      }
      ASSERT_TRUE(done());
      EXPECT_LE(most, RUNTIME_FRAME_RECEIVE_WORK + c.workEach) << "work read in one frame";
      EXPECT_GE(frames, c.texts * c.workEach / (RUNTIME_FRAME_RECEIVE_WORK + c.workEach)) << "frames that read";
    }
    for (int k = 0; k < 400; k++) EXPECT_TRUE(HasChild(("Q" + std::to_string(k)).c_str())) << k;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A device text that does not apply whole, and a project the device asked
// for that could not be sent, are told once each; many failures in a row
// are one message.
TEST_F(DeviceTest, DeviceTextsThatFailSaySoOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // sent in one write
    const char* title;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"a text that is no XML", {"<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"A\" text=\"B\"/></COPY>"}, "Device",
       {"A project text from the device was not applied whole: ", "Duplicate ATTRIBUTE"}},
      // The second text reads the project as this editor's version again.
      {"a newer project", {"<PROJECT version=\"9999\"/>", "<PROJECT version=\"5800\"/>"}, "Device",
       {"Project schema version 9999 is newer than supported version 5800"}},
      {"a newer module", {"<MODULE version=\"9999\"/><WINDOW class=\"QUIBINTERFACE\" text=\"New\"/>"}, "Device",
       {"Module schema version 9999 is newer than supported version 5800"}},
      {"five texts that are no XML", std::vector<std::string>(5, "<X a=\"1\" a=\"2\"/>"), "Device",
       {"5 project texts from the device were not applied whole; the first: ", "Duplicate ATTRIBUTE"}},
  };
  RunEditor([&] {
    ConnectManually(peer);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BoxesSeen().clear();
      QueueBox(MB_OK);
      std::string records;
      for (const std::string& t : c.texts) records += TextRecordBytes(t);
      ASSERT_TRUE(peer.Command("hex " + Hex(records)));
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
      for (int k = 0; k < 10; k++) MainFrame();
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ(c.title, BoxesSeen()[0].title);
      for (const char* part : c.says) EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find(part)) << BoxesSeen()[0].text;
    }
    EXPECT_TRUE(HasChild("New")) << "a text applies as far as it reads";
    // The device asks for the project while its image cannot be encoded:
    // nothing is sent, and the editor says why.
    const std::string path = (dir_ / "pic.png").string();
    const std::vector<uint8_t> png = tooltest::MakePng(21, 13, 5);
    ASSERT_TRUE(tooltest::WriteFile(path, png));
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(1, OrvexPlugin_importResources(paths, 1));
    peer.NextText();
    BoxesSeen().clear();
    QueueBox(MB_OK);
    const int32_t encoded = int32_t(Base64_EncodedSize(png.size()));
    {
      alloctest::AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
      ASSERT_TRUE(peer.Command("qbml <DOWNLOAD/>"));
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
      EXPECT_GT(refuse.refused(), 0);
    }
    // The reply could not be built: that is said, and the request makes no
    // record that could be short.
    for (int k = 0; k < 10; k++) MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Upload", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("The project could not be sent to the device: "))
        << BoxesSeen()[0].text;
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("'pic' could not be written")) << BoxesSeen()[0].text;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A project text the runtime cannot take whole (its ",b" length runs past
// its packet, or there is no memory for it) is refused and the editor says
// so once; the project stays as it was and the link stays up.
TEST_F(DeviceTest, ADeviceTextThatCannotBeTakenWholeIsRefusedAndToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  // A whole project that would replace the editor's (its length, blanks
  // included, is one no other block of these frames has).
  const std::string project = "<RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>" + std::string(4093, ' ');
  const int32_t length = int32_t(project.size());
  struct Case {
    const char* name;
    std::string record;
    int32_t refuseSize;  // an allocation of this size fails (0: none)
    std::string says;
  };
  const Case cases[] = {
      {"a length past the packet",
       RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",b") + WordBytes(uint32_t(length) + 100) + PaddedBytes(project)),
       0,
       "The device sent a project text of " + std::to_string(length + 100) + " bytes in a packet of " +
           std::to_string(16 + (length + 4) / 4 * 4) + " bytes; the text was not applied."},
      {"no memory for the text",
       RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",b") + WordBytes(uint32_t(length)) + PaddedBytes(project)),
       length + 1,
       "There was not enough memory for a project text of " + std::to_string(length) +
           " bytes from the device; the text was not applied."},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    peer.NextText();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BoxesSeen().clear();
      QueueBox(MB_OK);
      int32_t refused = 0;
      {
        alloctest::AllocRefusal refuse(c.refuseSize ? c.refuseSize : -1, c.refuseSize ? c.refuseSize : -1);
        ASSERT_TRUE(peer.Command("hex " + Hex(c.record)));
        ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
        refused = refuse.refused();
      }
      if (c.refuseSize) {
        EXPECT_GT(refused, 0) << "the allocation was refused";
      }
      for (int k = 0; k < 5; k++) MainFrame();
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Device", BoxesSeen()[0].title);
      EXPECT_EQ(c.says, BoxesSeen()[0].text);
      EXPECT_TRUE(HasChild("Mine")) << "the project stays";
      EXPECT_FALSE(HasChild("Remote"));
      EXPECT_TRUE(Rt().isConnected());
    }
    // The next text is applied.
    ASSERT_TRUE(peer.Command("hex " + Hex(TextRecordBytes(project))));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }, 400));
  });
}

// A page "Big" of `count` widgets of size x size, their classes taken in
// turn from `classes`, in one line.
std::string WidgetsPage(int32_t count, const std::vector<std::string>& classes, int32_t size) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"" + classes[size_t(k) % classes.size()] + "\" text=\"w" + std::to_string(k) +
            "\" x=\"" + std::to_string(k % 100 * 3) + "\" y=\"" + std::to_string(k / 100 % 80 * 3) +
            "\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) + "\" state=\"1\"/>";
  }
  return text + "</WINDOW>";
}

std::string EditorProjectText() {
  dstring text(4096);
  if (!Editor_buildProjectText(&text)) return "(no project text)";
  return text.c_str();
}

// A whole project from the device whose windows do not all fit the memory
// budget is refused whole, whether it goes in parts or at once: the device
// refusal names how many windows could be made of how many and the budget,
// and the editor's project, history and title stay as they were.
TEST_F(DeviceTest, ADevicesProjectWhoseWindowsDoNotFitIsRefusedWholeAndToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::string page;
    int32_t windows;   // the page among them
    int32_t partTags;  // the parts' bound (-1: the program's own)
  };
  // Canvases reach the budget after a few hundred windows, so the refusal
  // comes soon; the first case goes through the parts path (a small bound
  // sends it there), the second is applied at once.
  const std::string canvases = WidgetsPage(2000, {"Canvas"}, 64);
  const Case cases[] = {
      {"2 000 canvases of 64 x 64 (in parts)", canvases, 2001, 256},
      {"2 000 canvases of 64 x 64 (at once)", canvases, 2001, -1},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    peer.NextText();
    Doc().history.markSaved();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string before = EditorProjectText();
      ASSERT_NE(std::string::npos, before.find("text=\"Mine\""));
      BoxesSeen().clear();
      QueueBox(MB_OK);
      OrvexPlugin_setDeviceTextPartTags(c.partTags);
      peer.Send("qbml <RESET/>" + c.page);
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 4000));
      for (int k = 0; k < 5; k++) MainFrame();
      OrvexPlugin_setDeviceTextPartTags(-1);
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Device", BoxesSeen()[0].title);
      const std::string& says = BoxesSeen()[0].text;
      std::printf("Device text of %s: %s\n", c.name, says.c_str());
      const std::string head = "A project text from the device was not applied whole: Out of memory: ";
      const std::string tail = " of " + std::to_string(c.windows) +
                               " windows could be made within the 128 MiB memory budget; the editor's project was kept";
      ASSERT_EQ(0u, says.find(head)) << says;
      ASSERT_GT(says.size(), head.size() + tail.size()) << says;
      EXPECT_EQ(tail, says.substr(says.size() - tail.size())) << says;
      EXPECT_LT(std::stol(says.substr(head.size())), long(c.windows)) << says;
      EXPECT_EQ(before, EditorProjectText()) << "the editor's project stays";
      EXPECT_FALSE(HasChild("Big"));
      EXPECT_EQ(1, Doc().history.undoList.count) << "the history stays";
      EXPECT_FALSE(Doc().history.isModified());
      EXPECT_FALSE(Doc().projectReplaced);
      EXPECT_TRUE(Rt().isConnected());
    }
    // The history still takes back the page it added.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_FALSE(HasChild("Mine"));
  });
}

// A device that closes or resets the link: the editor says that the device
// closed it, once, as it does for a link it closed itself.
TEST_F(DeviceTest, ADeviceThatClosesTheLinkIsToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    for (const char* how : {"drop", "reset"}) {
      SCOPED_TRACE(how);
      BoxesSeen().clear();
      ConnectManually(peer);
      QueueBox(MB_OK);
      ASSERT_TRUE(peer.Command(how));
      ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
      for (int k = 0; k < 5; k++) MainFrame();
      EXPECT_EQ(0, OrvexPlugin_State().shownConnection) << "the toolbar follows";
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
      EXPECT_EQ("The device closed the connection.", BoxesSeen()[0].text);
      EXPECT_EQ("closed", peer.NextEvent());
    }
  });
}

}  // namespace
