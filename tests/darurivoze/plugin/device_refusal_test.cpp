// What a refusal keeps with a device connected (played by its own process):
// an edit text from the device whose windows do not all fit the memory
// budget is taken back whole -- the editor's project, file, history,
// modified mark and link stay, one message says what could not be made --
// and a put-back that cannot complete leaves the project without its file,
// so that Save asks for a name. A file Open refused whole keeps the link
// and does not run the old project's load scripts again.
#include <cstdio>
#include <string>
#include <vector>

#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "platform/memory_testing.h"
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

}  // namespace
