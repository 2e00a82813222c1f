// What a refusal keeps with a device connected (played by its own process):
// an edit text from the device whose windows do not all fit the memory
// budget is taken back whole -- the editor's project, file, history,
// modified mark and link stay, one message says what could not be made --
// and a put-back that cannot complete leaves the project without its file,
// so that Save asks for a name. A file Open refused whole keeps the link
// and does not run the old project's load scripts again.
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "platform/memory_testing.h"
#include "window/xml_window.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"

using namespace plugtest;

namespace {

// A page `name` of `count` canvases of 64 x 64 (each takes much of the
// budget, so that the refusal comes after a few hundred).
std::string CanvasesPage(const char* name, int32_t count) {
  std::string text = std::string("<WINDOW class=\"QUIBINTERFACE\" text=\"") + name + "\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Canvas\" text=\"c" + std::to_string(k) + "\" x=\"" + std::to_string(k % 100 * 3) +
            "\" y=\"" + std::to_string(k / 100 % 80 * 3) + "\" width=\"64\" height=\"64\" state=\"1\"/>";
  }
  return text + "</WINDOW>";
}

std::string SavedProjectText() {
  dstring text(4096);
  if (!Editor_buildProjectText(&text)) return "(no project text)";
  return text.c_str();
}

bool WriteProjectFile(const std::string& path, const std::string& text) {
  return tooltest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void ActOnProject(const std::string& doText) {
  dstring text;
  text.set(doText.c_str());
  Doc().doAction("Test", &text, nullptr);
}

// Runs main frames until a message box was shown and a few more; the boxes.
std::vector<BoxSeen> BoxesAfterDeviceText(PeerProcess& peer, const std::string& text) {
  BoxesSeen().clear();
  QueueBox(MB_OK);
  peer.Send("qbml " + text);
  EXPECT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 4000));
  for (int k = 0; k < 5; k++) MainFrame();
  return BoxesSeen();
}

// Refuses every allocation while it is installed.
MemAllocFilter RefuseEveryAllocation() {
  MemAllocFilter filter;
  filter.refuse = [](void*, int32_t, uint32_t) { return true; };
  return filter;
}

class DeviceRefusalTest : public PluginTest {
 protected:
  // Connects, adds the page "Mine" with a fader through an action, names a
  // file and marks the project saved.
  void StartMine(PeerProcess& peer) {
    ASSERT_FALSE(ConnectManually(peer).empty());
    ActOnProject("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"><WINDOW class=\"Fader\" text=\"Level\" x=\"10\" "
        "y=\"10\" width=\"30\" height=\"100\"/></WINDOW>\n</COPY>\n");
    peer.NextText();
    Doc().projectPath.set((dir_ / "mine.qbml").c_str());
    Doc().history.markSaved();
  }
};

// An edit text whose windows do not all fit is taken back whole, applied
// at once or in parts, whether it adds a page or adds to one the project
// has: the project's text, file, history and modified mark stay, the link
// stays up, and one message names what could not be made.
TEST_F(DeviceRefusalTest, AnEditTextThatDoesNotFitIsTakenBackWhole) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::string text;
    int32_t partTags;  // the parts' bound (-1: the program's own)
  };
  const std::string intoMine = "<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"><COPY>" +
                               CanvasesPage("Inner", 2000) + "</COPY></WINDOW>";
  const Case cases[] = {
      {"a page of 2 000 canvases (at once)", CanvasesPage("Big", 2000), -1},
      {"a page of 2 000 canvases (in parts)", CanvasesPage("Big", 2000), 256},
      {"a copied page of 2 000 canvases", "<COPY>" + CanvasesPage("Big", 2000) + "</COPY>", -1},
      {"2 000 canvases into the page the project has", intoMine, -1},
      {"a project variable and a page of 2 000 canvases",
       "<VARIABLE name=\"added=\" value=\"1\"/>" + CanvasesPage("Big", 2000), -1},
  };
  RunEditor([&] {
    StartMine(peer);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string before = SavedProjectText();
      OrvexPlugin_setDeviceTextPartTags(c.partTags);
      const std::vector<BoxSeen> boxes = BoxesAfterDeviceText(peer, c.text);
      OrvexPlugin_setDeviceTextPartTags(-1);
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ("Device", boxes[0].title);
      std::printf("%s: %s\n", c.name, boxes[0].text.c_str());
      EXPECT_NE(std::string::npos, boxes[0].text.find("windows could be made within the 128 MiB memory budget"))
          << boxes[0].text;
      const std::string kept = "; the editor's project was kept";
      ASSERT_GT(boxes[0].text.size(), kept.size());
      EXPECT_EQ(kept, boxes[0].text.substr(boxes[0].text.size() - kept.size())) << boxes[0].text;
      EXPECT_EQ(before, SavedProjectText()) << "the project that was open stays";
      EXPECT_EQ((dir_ / "mine.qbml").string(), Doc().projectPath.c_str());
      EXPECT_FALSE(Doc().history.isModified());
      EXPECT_EQ(1, Doc().history.undoList.count) << "the history stays";
      EXPECT_TRUE(Rt().isConnected());
    }
    // The history still takes back the page it added.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(std::string::npos, SavedProjectText().find("text=\"Mine\""));
  });
}

// A put-back that cannot complete (no allocation succeeds while it runs)
// never leaves a short project under its file's name: the project loses
// its file, so that Save asks for a name, and the message says so.
TEST_F(DeviceRefusalTest, APutBackThatCannotCompleteDropsTheFile) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    StartMine(peer);
    int32_t putBacks = 0;
    DevicePutBackHooks hooks;
    hooks.user = &putBacks;
    hooks.before = [](void* user) {
      ++*static_cast<int32_t*>(user);
      const MemAllocFilter filter = RefuseEveryAllocation();
      Mem_SetAllocFilter(&filter);
    };
    hooks.after = [](void*) { Mem_SetAllocFilter(nullptr); };
    OrvexPlugin_setDevicePutBackHooks(&hooks);
    const std::vector<BoxSeen> boxes = BoxesAfterDeviceText(peer, CanvasesPage("Big", 2000));
    OrvexPlugin_setDevicePutBackHooks(nullptr);
    EXPECT_EQ(1, putBacks);
    ASSERT_EQ(1u, boxes.size());
    std::printf("%s\n", boxes[0].text.c_str());
    EXPECT_NE(std::string::npos, boxes[0].text.find("could not be put back whole")) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("Save asks for a name")) << boxes[0].text;
    EXPECT_EQ(0, Doc().projectPath.length) << "the project no longer names its file";
    EXPECT_TRUE(Doc().history.isModified());
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A file Open refused whole (its windows do not fit) with a device
// connected: the link stays up, nothing is sent, and the project that was
// open goes on without its load scripts running again (the one of this
// project counts its runs in a variable the project saves).
TEST_F(DeviceRefusalTest, ARefusedOpenKeepsTheLinkAndRunsNoLoadScriptAgain) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::string mine = (dir_ / "mine.qbml").string();
  const std::string big = (dir_ / "big.qbml").string();
  ASSERT_TRUE(WriteProjectFile(
      mine, "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n<WINDOW class=\"QUIBINTERFACE\" "
            "text=\"Mine\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" group=\"0\"></WINDOW>\n"
            "<VARIABLE name=\"runs=\" value=\"0\"/>\n<SCRIPT name=\"count\" script=\"runs = runs + 1;\" "
            "trigger_name=\"onLoad\"/>\n</QBML>\n"));
  ASSERT_TRUE(WriteProjectFile(
      big, "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + CanvasesPage("Big", 2000) +
               "\n</QBML>\n"));
  RunEditor([&] {
    ASSERT_EQ(1, Editor_openProject(mine.c_str()));
    ASSERT_NE(std::string::npos, SavedProjectText().find("<VARIABLE name=\"runs=\" value=\"1\""))
        << "the load script ran once";
    ASSERT_FALSE(ConnectManually(peer).empty());
    const std::string before = SavedProjectText();
    const uint32_t loadPasses = Runtime_PassCounts(Rt()).runLoadScripts;
    BoxesSeen().clear();
    QueueBox(MB_OK);
    EXPECT_EQ(0, Editor_openProject(big.c_str()));
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Error", BoxesSeen()[0].title);
    EXPECT_TRUE(Rt().isConnected()) << "the link stays";
    EXPECT_EQ(loadPasses, Runtime_PassCounts(Rt()).runLoadScripts);
    EXPECT_EQ(before, SavedProjectText()) << "the load script did not run again";
    EXPECT_EQ(mine, Doc().projectPath.c_str());
    // The link carries the next change.
    ActOnProject("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Later\"/>\n</COPY>\n");
    const std::string change = peer.NextText();
    EXPECT_NE(std::string::npos, change.find("text=\"Later\"")) << change.substr(0, 300);
    EXPECT_TRUE(Rt().isConnected());
  });
}

// `count` faders named stem1 .. stem<count> (or each named stem when
// numbered is false) on a page `title`.
std::string NamedFadersPage(const std::string& title, int32_t count, const std::string& stem, bool numbered,
                            const std::string& extra = std::string()) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"" + title + "\" x=\"0\" y=\"0\" width=\"667\" "
                     "height=\"331\" state=\"1\">";
  for (int32_t k = 1; k <= count; k++) {
    text += "<WINDOW class=\"Fader\" text=\"" + stem + (numbered ? std::to_string(k) : std::string()) + "\" x=\"" +
            std::to_string(k % 60 * 10) + "\" y=\"" + std::to_string(k / 60 % 30 * 10) +
            "\" width=\"12\" height=\"12\" state=\"1\">" + extra + "</WINDOW>";
  }
  return text + "</WINDOW>";
}

// A device text, whole ("<RESET/>" and a project) or an edit, whose one
// parent holds two elements of one class and name, sent to a project whose
// page "Mine" has a fader Fader1: a whole project, and a page an edit adds,
// make both windows (the second under a free name, as a paste names it),
// also every fader of three new pages of Fader1 .. Fader600 (the first
// named like Mine's); two scripts or variables of one name on one object
// that the text made refuse the text whole, with the count and the name,
// and the project that was open stays; an edit still updates what the
// project has as it names it.
TEST_F(DeviceRefusalTest, TwoElementsOfOneNameInADeviceTextAreNeverOne) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::string rootScripts = "<SCRIPT name=\"s()\" script=\"a=1;\"/><SCRIPT name=\"s()\" script=\"a=2;\"/>";
  const std::string threePages = NamedFadersPage("A", 600, "Fader", true) + NamedFadersPage("B", 600, "Fader", true) +
                                 NamedFadersPage("C", 600, "Fader", true);
  const std::string twoGains = "<VARIABLE name=\"gain=1\"/><VARIABLE name=\"gain=2\"/>";
  const std::string scriptsTwice = "1 of 2 scripts could be made (a name is used twice: s)";
  const std::string variablesTwice = "1 of 2 variables could be made (a name is used twice: gain)";
  struct Row {
    const char* name;
    std::string text;
    std::string refusal;  // a part of the one box (empty: applied, no box)
    size_t faders;        // saved after a text applied
    size_t scripts;       // named s
    const char* holds;    // the saved project holds it (null: nothing more)
    int32_t partTags = -1;  // the bound of the parts a text goes in (-1: the program's own)
  };
  const Row rows[] = {
      {"a whole project: a page of two faders of one name", "<RESET/>" + NamedFadersPage("Twins", 2, "Fader", false),
       "", 2, 0, "text=\"Fader2\""},
      {"a whole project: two root scripts of one name",
       "<RESET/>" + NamedFadersPage("Twins", 1, "Fader", false) + rootScripts, scriptsTwice, 0, 0, nullptr},
      {"a whole project: two variables of one name on a fader",
       "<RESET/>" + NamedFadersPage("Twins", 1, "Fader", false, twoGains), variablesTwice, 0, 0, nullptr},
      {"an edit: a new page of two faders of one name", NamedFadersPage("Twins", 2, "Fader", false), "", 1 + 2, 1,
       "text=\"Fader2\""},
      {"an edit: two variables of one name on a new page's fader",
       NamedFadersPage("Twins", 1, "Fader", false, twoGains), variablesTwice, 0, 0, nullptr},
      {"an edit: three new pages of Fader1 to Fader600", threePages, "", 1 + 1800, 1, nullptr},
      {"an edit: three new pages of Fader1 to Fader600 (in parts)", threePages, "", 1 + 1800, 1, nullptr, 256},
      {"an edit: two root scripts of one name update the project's one", rootScripts, "", 1, 1, "script=\"a=2;\""},
  };
  RunEditor([&] {
    ASSERT_FALSE(ConnectManually(peer).empty());
    int32_t restarts = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // Mine with Fader1 and a root script s, sent whole by the device; a
      // marker variable tells this project from the one before.
      const std::string marker = "mark" + std::to_string(++restarts);
      peer.Send("qbml <RESET/>" + NamedFadersPage("Mine", 1, "Fader", true) + "<SCRIPT name=\"s()\" script=\"a=0;\"/>" +
                "<VARIABLE name=\"" + marker + "=1\"/>");
      ASSERT_TRUE(FramesUntil([&] { return SavedProjectText().find(marker) != std::string::npos; }, 400));
      for (int n = 0; n < 3; n++) MainFrame();
      Doc().projectPath.set((dir_ / "mine.qbml").c_str());
      Doc().history.clear(0);
      Doc().history.markSaved();
      const std::string before = SavedProjectText();
      if (!row.refusal.empty()) {
        const std::vector<BoxSeen> boxes = BoxesAfterDeviceText(peer, row.text);
        EXPECT_EQ(1u, boxes.size()) << "the refusal is told once";
        DropQueuedBoxes();
        if (boxes.size() != 1) continue;
        std::printf("%s: %s\n", row.name, boxes[0].text.c_str());
        EXPECT_NE(std::string::npos, boxes[0].text.find(row.refusal)) << boxes[0].text;
        EXPECT_NE(std::string::npos, boxes[0].text.find("the editor's project was kept")) << boxes[0].text;
        EXPECT_EQ(before, SavedProjectText()) << "the project that was open stays";
        EXPECT_EQ((dir_ / "mine.qbml").string(), Doc().projectPath.c_str());
        continue;
      }
      BoxesSeen().clear();
      const uint32_t passes = Runtime_PassCounts(Rt()).recompileAll;
      OrvexPlugin_setDeviceTextPartTags(row.partTags);
      peer.Send("qbml " + row.text);
      ASSERT_TRUE(FramesUntil([&] {
        return Runtime_PassCounts(Rt()).recompileAll != passes && OrvexPlugin_heldDeviceTexts() == 0 &&
               Rt().projectHeld == 0 && Window_GetModal() == nullptr;
      }));
      for (int n = 0; n < 5; n++) MainFrame();
      OrvexPlugin_setDeviceTextPartTags(-1);
      EXPECT_TRUE(BoxesSeen().empty()) << BoxesSeen()[0].text;
      const std::string now = SavedProjectText();
      const size_t faders = tooltest::CountOf(now, "<WINDOW class=\"Fader\"");
      std::printf("%s: %zu faders saved\n", row.name, faders);
      EXPECT_EQ(row.faders, faders);
      // Each under a name of its own.
      std::set<std::string> names;
      const std::string open = "<WINDOW class=\"Fader\" text=\"";
      for (size_t at = now.find(open); at != std::string::npos; at = now.find(open, at + 1)) {
        names.insert(now.substr(at + open.size(), now.find('"', at + open.size()) - at - open.size()));
      }
      EXPECT_EQ(faders, names.size());
      EXPECT_EQ(row.scripts, tooltest::CountOf(now, "<SCRIPT name=\"s"));
      if (row.holds) {
        EXPECT_NE(std::string::npos, now.find(row.holds)) << row.holds;
      }
      EXPECT_TRUE(Rt().isConnected());
    }
  });
}

// A page "Dz" of faders, each with a variable, a script and a custom MIDI
// message of its own, and a picture: every kind of element a device text
// brings.
std::string DeviceMixedPage(int32_t faders) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Dz\" x=\"0\" y=\"0\" width=\"320\" height=\"240\">";
  for (int32_t k = 0; k < faders; k++) {
    const std::string n = std::to_string(k);
    text += "<WINDOW class=\"Fader\" text=\"dw" + n + "\" x=\"" + std::to_string(k * 9) +
            "\" y=\"20\" width=\"20\" height=\"90\" state=\"1\"><VARIABLE name=\"dv" + n + "=" + n +
            "\"/><SCRIPT name=\"ds" + n + "()\" script=\"dv" + n + "=2;\"/><MIDIOUT name=\"dm" + n +
            "\" message=\"176\" data1=\"" + n + "\" data2=\"x\"/></WINDOW>";
  }
  const std::vector<uint8_t> png = tooltest::MakePng(6, 5, 9);
  std::vector<char> data(Base64_EncodedSize(png.size()));
  Base64_Encode(data.data(), png.data(), png.size());
  return text + "<RESOURCE name=\"dpic\" scale=\"0\" type=\"png\" data=\"" + data.data() + "\"/></WINDOW>";
}

constexpr std::array<const char*, 6> kDeviceKinds = {"text=\"Dz\"",         "<WINDOW class=\"Fader\" text=\"dw",
                                                     "<VARIABLE name=\"dv", "<SCRIPT name=\"ds",
                                                     "<MIDIOUT name=\"dm",  "<RESOURCE name=\"dpic"};

std::array<size_t, kDeviceKinds.size()> DeviceKindCounts(const std::string& text) {
  std::array<size_t, kDeviceKinds.size()> counts{};
  for (size_t k = 0; k < counts.size(); k++) counts[k] = tooltest::CountOf(text, kDeviceKinds[k]);
  return counts;
}

// Refuses the k-th allocation the program's thread makes inside a load (a
// device text's, or the put-back's after it), counting them all.
struct DeviceLoadRefusal {
  std::thread::id program;
  int64_t k = 0;  // 0: none (counting)
  int64_t seen = 0;
  bool refused = false;
};

bool RefuseInDeviceLoad(void* user, int32_t, uint32_t) {
  DeviceLoadRefusal* r = static_cast<DeviceLoadRefusal*>(user);
  if (std::this_thread::get_id() != r->program || Window_XmlLoadSerial() == 0) return false;
  if (++r->seen != r->k) return false;
  r->refused = true;
  return true;
}

// A device text, whole ("<RESET/>" and a project) or an edit, of every kind
// of element, while the k-th allocation of its load fails, at points spread
// over the whole load and its put-back: either every element of the text
// is in the project, or the project is the one that was open (its file,
// history and link too) and one message says what could not be made, or,
// when the put-back could not complete, the project no longer names its
// file and the message says so.
TEST_F(DeviceRefusalTest, AFailedAllocationInADeviceTextKeepsAllOrNothing) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::string page = DeviceMixedPage(6);
  struct Case {
    const char* name;
    std::string text;
    bool replaces;
  };
  const Case cases[] = {{"a whole project", "<RESET/>" + page, true}, {"an edit", "<COPY>" + page + "</COPY>", false}};
  RunEditor([&] {
    StartMine(peer);
    int32_t whole = 0, refused = 0, fileless = 0;
    for (const Case& c : cases) {
      // Sends the text with the k-th allocation of its load refused; the
      // boxes shown.
      auto send = [&](DeviceLoadRefusal* refusal) {
        BoxesSeen().clear();
        QueueBox(MB_OK);
        MemAllocFilter filter{RefuseInDeviceLoad, refusal};
        Mem_SetAllocFilter(&filter);
        peer.Send("qbml " + c.text);
        const bool ended = FramesUntil(
            [] { return !BoxesSeen().empty() || SavedProjectText().find("text=\"Dz\"") != std::string::npos; }, 400);
        for (int n = 0; n < 5; n++) MainFrame();
        Mem_SetAllocFilter(nullptr);
        EXPECT_TRUE(ended);
        // A text applied whole showed no box: its answer is not left for
        // the next.
        DropQueuedBoxes();
        return BoxesSeen();
      };
      // The project each try starts from: Mine alone, sent whole by the
      // device, with its file and the link.
      int32_t restarts = 0;
      auto restart = [&] {
        // Its fader's name tells this project from the one before.
        const std::string fader = "Level" + std::to_string(++restarts);
        peer.Send("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"><WINDOW class=\"Fader\" text=\"" +
                  fader + "\" x=\"10\" y=\"10\" width=\"30\" height=\"100\"/></WINDOW>");
        ASSERT_TRUE(FramesUntil([&] { return SavedProjectText().find("text=\"" + fader + "\"") != std::string::npos; },
                                400));
        for (int n = 0; n < 3; n++) MainFrame();
        Doc().projectPath.set((dir_ / "mine.qbml").c_str());
        Doc().history.clear(0);
        Doc().history.markSaved();
      };
      restart();
      DeviceLoadRefusal counting{std::this_thread::get_id(), 0};
      ASSERT_TRUE(send(&counting).empty()) << c.name << ": the text does not apply without a refusal";
      const int64_t total = counting.seen;
      ASSERT_GT(total, 10);
      for (int64_t k : {int64_t(1), total / 4, total / 2, total * 3 / 4, total}) {
        SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k) + " of " + std::to_string(total));
        restart();
        const std::string before = SavedProjectText();
        DeviceLoadRefusal refusal{std::this_thread::get_id(), k};
        const std::vector<BoxSeen> boxes = send(&refusal);
        EXPECT_TRUE(Rt().isConnected());
        const std::string now = SavedProjectText();
        if (boxes.empty()) {
          ++whole;
          std::array<size_t, kDeviceKinds.size()> wanted = DeviceKindCounts(c.replaces ? std::string() : before);
          const std::array<size_t, kDeviceKinds.size()> added = DeviceKindCounts(page);
          for (size_t n = 0; n < wanted.size(); n++) wanted[n] += added[n];
          EXPECT_EQ(wanted, DeviceKindCounts(now));
          continue;
        }
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Device", boxes[0].title) << boxes[0].text;
        if (Doc().projectPath.length == 0) {
          ++fileless;
          EXPECT_NE(std::string::npos, boxes[0].text.find("Save asks for a name")) << boxes[0].text;
          continue;
        }
        ++refused;
        EXPECT_TRUE(before == now) << boxes[0].text << "\n" << project_fuzz::FirstDifference(before, now);
        EXPECT_EQ((dir_ / "mine.qbml").string(), Doc().projectPath.c_str());
        EXPECT_FALSE(Doc().history.isModified());
      }
    }
    std::printf("device texts kept whole: %d, refused with the project kept: %d, refused without the file: %d\n",
                whole, refused, fileless);
    EXPECT_GT(refused + fileless, 0);
  });
}

}  // namespace
