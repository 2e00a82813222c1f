// The editor on the desktop: the file commands run the desktop's chooser (a
// stand-in zenity on PATH) starting from "lastFile", Save As asks it to
// confirm an overwrite, opened and saved projects join the recently-used
// list, and with no chooser program an "Error" box says what to install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_mainwindow.h"
#include "platform/host/dialog_answers_testing.h"

using namespace edtest;

namespace {

class DesktopTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    const char* data = getenv("XDG_DATA_HOME");
    hadData_ = data != nullptr;
    if (data) oldData_ = data;
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    mkdir((dir_ + "/bin").c_str(), 0700);
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
    // The real chooser, not the answer queue.
    DialogAnswers_Enable(0);
    Editor_installDesktop();
  }
  void TearDown() override {
    Editor_removeDesktop();
    setenv("PATH", oldPath_.c_str(), 1);
    if (hadData_) {
      setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EditorTest::TearDown();
  }
  // A stand-in zenity that records its arguments (one a line) and answers
  // the path.
  void StandIn(const std::string& answer) {
    const std::string script = dir_ + "/bin/zenity";
    WriteAll(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + dir_ +
                         "/args'; done\nprintf '%s\\n' '" + answer + "'\n");
    chmod(script.c_str(), 0700);
  }
  std::string Args() { return ReadAll(dir_ + "/args"); }
  std::string Recent() { return ReadAll(dir_ + "/data/recently-used.xbel"); }

  std::string oldPath_, oldData_;
  bool hadData_ = false;
};

TEST_F(DesktopTest, OpenStartsFromLastFileAndTheProjectJoinsTheRecentList) {
  const std::string project = dir_ + "/chosen.qbml";
  WriteAll(project, "<QBML>\r\n<WINDOW class=\"ITEM\" text=\"loaded\" x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>\r\n</QBML>\r\n");
  doc.lastFile.set((dir_ + "/last.qbml").c_str());
  StandIn(project);
  Editor_runCommand(C("open"), 0);
  const std::string args = Args();
  EXPECT_NE(std::string::npos, args.find("--file-selection\n"));
  EXPECT_NE(std::string::npos, args.find("--filename=" + dir_ + "/last.qbml\n")) << args;
  EXPECT_EQ(std::string::npos, args.find("--save"));
  EXPECT_EQ(project, std::string(doc.projectPath.c_str()));
  EXPECT_NE(nullptr, Child("loaded"));
  EXPECT_NE(std::string::npos, Recent().find("href=\"file://" + project + "\""));
}

TEST_F(DesktopTest, SaveAsAsksTheChooserToConfirmAnOverwriteAndJoinsTheRecentList) {
  Add("ITEM", "kept", 1, 1, 5, 5, 1);
  const std::string target = dir_ + "/saved.qbml";
  WriteAll(target, "old");
  StandIn(target);
  Editor_runCommand(C("savs"), 0);
  const std::string args = Args();
  EXPECT_NE(std::string::npos, args.find("--save\n--confirm-overwrite\n")) << args;
  EXPECT_NE(std::string::npos, ReadAll(target).find("text=\"kept\""));
  EXPECT_NE(std::string::npos, Recent().find("href=\"file://" + target + "\""));
}

TEST_F(DesktopTest, WithoutAChooserAnErrorNamesWhatToInstall) {
  QueueBox(MB_OK);
  Editor_runCommand(C("open"), 0);
  ASSERT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ("Error", BoxesSeen()[0].title);
  EXPECT_EQ(EDITOR_NO_CHOOSER_TEXT, BoxesSeen()[0].text);
  EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("zenity"));
  // A cancelled chooser says nothing.
  WriteAll(dir_ + "/bin/zenity", "#!/bin/sh\nexit 1\n");
  chmod((dir_ + "/bin/zenity").c_str(), 0700);
  Editor_runCommand(C("open"), 0);
  EXPECT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ(0u, Recent().size()) << "nothing opened, nothing listed";
}

// Every way to the chooser says what to install when there is none: the
// file commands, and the save that "Save modifications ?" leads to before a
// new project is made.
TEST_F(DesktopTest, EveryWayToTheChooserSaysWhatToInstallWithoutOne) {
  struct Case {
    uint32_t command;
    bool modified;
    std::vector<int32_t> answers;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {C("save"), false, {MB_OK}, {"Error"}},
      {C("savs"), false, {MB_OK}, {"Error"}},
      {C("impo"), false, {MB_OK}, {"Error"}},
      {C("new "), true, {MB_YES, MB_OK}, {"Orvex Editor", "Error"}},
  };
  Add("ITEM", "kept", 1, 1, 5, 5, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    BoxesSeen().clear();
    if (c.modified) doc.history.markModified();
    for (int32_t answer : c.answers) QueueBox(answer);
    Editor_runCommand(c.command, 0);
    ASSERT_EQ(c.titles.size(), BoxesSeen().size());
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(c.titles[i], BoxesSeen()[i].title);
    EXPECT_EQ(EDITOR_NO_CHOOSER_TEXT, BoxesSeen().back().text);
  }
}

}  // namespace
