// The file dialogs (through the answer queue, and through a stand-in
// chooser program put first on PATH), the filter text, and the
// notification-area icon through a fake tray backend.
#include "platform/host/tray_testing.h"
#include "window/window_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/filechooser.h"
#include "platform/host/tray.h"
#include "platform/strings.h"
#include "window_helper.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Filter text.

TEST(FileFilterTest, BuiltFromDescriptionAndExtension) {
  struct Case {
    const char* description;
    const char* extension;
    int32_t size;
    std::string bytes;
  };
  const std::string longName(250, 'd');
  const std::string fitting(249, 'd');
  const Case cases[] = {
      {"Projects", ".qbml", 17, std::string("Projects\0*.qbml\0\0", 17)},
      {"A", ".x", 7, std::string("A\0*.x\0\0", 7)},
      {"Projects", "", 0, ""},
      {"", ".qbml", 0, ""},
      {nullptr, nullptr, 0, ""},
      {longName.c_str(), ".ab", -1, ""},                          // 250 + 3 + 4 > 256
      {fitting.c_str(), ".ab", 256, fitting + std::string("\0*.ab\0\0", 7)},  // exactly fits
  };
  for (const Case& c : cases) {
    char buffer[FILECHOOSER_FILTER_SIZE + 8];
    memset(buffer, 0x55, sizeof buffer);
    int32_t size = FileChooser_BuildFilter(c.description, c.extension, buffer);
    EXPECT_EQ(size, c.size) << (c.description ? c.description : "(null)");
    if (size > 0) {
      EXPECT_EQ(std::string(buffer, size_t(size)), c.bytes);
    } else {
      EXPECT_EQ(buffer[0], 0);
    }
    for (int i = FILECHOOSER_FILTER_SIZE; i < FILECHOOSER_FILTER_SIZE + 8; ++i) ASSERT_EQ(buffer[i], 0x55);
  }
}

// ---------------------------------------------------------------------------
// Dialogs through the answer queue.

class DialogQueueTest : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    DialogAnswers_Enable(1);
  }
  void TearDown() override {
    EXPECT_EQ(DialogAnswers_Unexpected(), 0) << "a dialog was shown that the test did not expect";
    EXPECT_EQ(DialogAnswers_Pending(), 0);
    DialogAnswers_Enable(0);
    WindowTest::TearDown();
  }
};

TEST_F(DialogQueueTest, OpenTakesTheAnswerAndShowsTheFilter) {
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {"/home/u/song.qbml"});
  dstring path;
  path.set("start.qbml");
  EXPECT_EQ(Os_ChooseOpenFile("Open", &path, "Projects", ".qbml"), 1);
  EXPECT_STREQ(path.c_str(), "/home/u/song.qbml");
  ASSERT_EQ(DialogAnswers_Seen().size(), 1u);
  const DialogSeen& seen = DialogAnswers_Seen()[0];
  EXPECT_EQ(seen.kind, DIALOG_FILE_OPEN);
  EXPECT_EQ(seen.title, "Open");
  EXPECT_EQ(seen.text, "start.qbml");
  EXPECT_EQ(seen.filter, std::string("Projects\0*.qbml\0\0", 17));
}

TEST_F(DialogQueueTest, CancelLeavesThePathAndEmptyExtensionShowsAll) {
  DialogAnswers_Push(DIALOG_FILE_SAVE, 0);
  dstring path;
  path.set("keep.qbml");
  EXPECT_EQ(Os_ChooseSaveFile("Save", &path, "Projects", ""), 0);
  EXPECT_STREQ(path.c_str(), "keep.qbml");
  EXPECT_EQ(DialogAnswers_Seen()[0].filter, "");
  EXPECT_EQ(DialogAnswers_Seen()[0].kind, DIALOG_FILE_SAVE);
}

TEST_F(DialogQueueTest, PathsLongerThan256BytesAreKeptAndTooLongForTheCallerRefused) {
  std::string longPath = "/" + std::string(600, 'p');
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {longPath});
  dstring grows;
  EXPECT_EQ(Os_ChooseOpenFile("Open", &grows, "", ""), 1);
  EXPECT_EQ(std::string(grows.c_str()), longPath);

  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {longPath});
  cstring<256> fixed;
  fixed.set("old");
  EXPECT_EQ(Os_ChooseOpenFile("Open", &fixed, "", ""), 0);
  EXPECT_STREQ(fixed.c_str(), "old");
  EXPECT_STREQ(LastErrorText(), "Chosen path too long for its buffer");
}

TEST_F(DialogQueueTest, OpenFilesGivesOneOrSeveral) {
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {"/a", "/b"});
  dstring* files = nullptr;
  int32_t count = 0;
  ASSERT_EQ(Os_ChooseOpenFiles("Add", &files, &count, "Images", ".png"), 1);
  ASSERT_EQ(count, 1);  // one file unless the caller asks for several
  EXPECT_STREQ(files[0].c_str(), "/a");
  delete[] files;
  EXPECT_EQ(DialogAnswers_Seen()[0].text, "");
  EXPECT_EQ(DialogAnswers_Seen()[0].multiple, 0);

  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {"/a", "/b c", "/d"});
  ASSERT_EQ(Os_ChooseOpenFiles("Add", &files, &count, "Images", ".png", 1), 1);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(files[1].c_str(), "/b c");
  delete[] files;
  EXPECT_EQ(DialogAnswers_Seen()[1].multiple, 1);
}

TEST_F(DialogQueueTest, FilterTooLongIsRefusedBeforeAnythingIsShown) {
  std::string description(300, 'd');
  dstring path;
  EXPECT_EQ(Os_ChooseOpenFile("Open", &path, description.c_str(), ".qbml"), 0);
  EXPECT_STREQ(LastErrorText(), "File filter too long");
  EXPECT_TRUE(DialogAnswers_Seen().empty());
}

TEST(DialogQueueUnexpectedTest, ADialogWithoutAnAnswerIsCounted) {
  DialogAnswers_Enable(1);
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {"/x"});
  dstring path;
  EXPECT_EQ(Os_ChooseOpenFile("Open", &path, "", ""), 0);  // an open dialog, but a save answer queued
  EXPECT_EQ(DialogAnswers_Unexpected(), 1);
  EXPECT_EQ(DialogAnswers_Pending(), 1);
  DialogAnswers_Enable(0);
}

// ---------------------------------------------------------------------------
// Dialogs through a stand-in chooser program named zenity, first on PATH.

class ChooserProgramTest : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char pattern[] = "/tmp/orvex-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    Window_SetFrameHook(nullptr, nullptr);
    fs::remove_all(dir_);
    WindowTest::TearDown();
  }
  // A zenity that records its arguments one per line (NUL-separated) and
  // then runs body.
  void WriteChooser(const std::string& body) {
    fs::path script = dir_ / "zenity";
    std::ofstream out(script, std::ios::binary);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << (dir_ / "args").string()
        << "'\n" << body << "\n";
    out.close();
    chmod(script.c_str(), 0755);
  }
  std::vector<std::string> Arguments() {
    std::string all = ReadAll(dir_ / "args");
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(all.substr(start, end - start));
    return args;
  }
  fs::path dir_;
  std::string oldPath_;
};

TEST_F(ChooserProgramTest, OneFileAndTheArgumentsReachItExactly) {
  WriteChooser("printf '/tmp/chosen file.qbml\\n'");
  dstring path;
  const std::string hostile = "$(touch pwned); `id` \"q\" 'x' | ; > * \n--save";
  path.set(hostile.c_str());
  ASSERT_EQ(Os_ChooseOpenFile("Open \x80 project", &path, "Projects", ".qbml"), 1) << LastErrorText();
  EXPECT_STREQ(path.c_str(), "/tmp/chosen file.qbml");
  std::vector<std::string> expected = {"--file-selection", "--title=Open \xE2\x82\xAC project",
                                       "--filename=" + hostile, "--file-filter=Projects | *.qbml"};
  EXPECT_EQ(Arguments(), expected);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(ChooserProgramTest, SaveAsksBeforeOverwriting) {
  WriteChooser("printf '/tmp/out.qbml\\n'");
  dstring path;
  ASSERT_EQ(Os_ChooseSaveFile("Save", &path, "", ""), 1) << LastErrorText();
  EXPECT_STREQ(path.c_str(), "/tmp/out.qbml");
  std::vector<std::string> expected = {"--file-selection", "--title=Save", "--save", "--confirm-overwrite"};
  EXPECT_EQ(Arguments(), expected);
}

TEST_F(ChooserProgramTest, SeveralFilesAndNamesAreOpaqueBytes) {
  WriteChooser("printf '/tmp/a \\351\\n/tmp/b|c\\n'");
  dstring* files = nullptr;
  int32_t count = 0;
  ASSERT_EQ(Os_ChooseOpenFiles("Add", &files, &count, "", "", 1), 1) << LastErrorText();
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(files[0].c_str(), "/tmp/a \xE9");
  EXPECT_STREQ(files[1].c_str(), "/tmp/b|c");
  delete[] files;
  std::vector<std::string> args = Arguments();
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[2], "--multiple");
  EXPECT_EQ(args[3], "--separator=\n");
}

TEST_F(ChooserProgramTest, CancelAndFailureLeaveThePath) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {{"exit 1", "Cancelled"},
                        {"exit 5", "File chooser failed (exit status 5)"},
                        {"printf '\\n'", "Cancelled"},
                        {"head -c 2000000 /dev/zero | tr '\\0' x", "File chooser answered too much"},
                        {"printf '/%05000d\\n' 0", "Chosen path too long"}};
  for (const Case& c : cases) {
    WriteChooser(c.body);
    dstring path;
    path.set("keep");
    EXPECT_EQ(Os_ChooseOpenFile("Open", &path, "", ""), 0) << c.body;
    EXPECT_STREQ(path.c_str(), "keep");
    EXPECT_STREQ(LastErrorText(), c.error) << c.body;
  }
}

// With neither chooser program on PATH every chooser call answers
// OS_CHOOSER_MISSING (not a cancel) and leaves the path as it was.
TEST_F(ChooserProgramTest, NoChooserProgramIsAnAnswerOfItsOwn) {
  setenv("PATH", dir_.c_str(), 1);
  dstring path;
  path.set("keep");
  EXPECT_EQ(OS_CHOOSER_MISSING, Os_ChooseOpenFile("Open", &path, "", ""));
  EXPECT_EQ(OS_CHOOSER_MISSING, Os_ChooseSaveFile("Save", &path, "", ""));
  EXPECT_STREQ("keep", path.c_str());
  dstring* files = nullptr;
  int32_t count = 0;
  EXPECT_EQ(OS_CHOOSER_MISSING, Os_ChooseOpenFiles("Add", &files, &count, "", "", 1));
  EXPECT_EQ(nullptr, files);
  EXPECT_EQ(0, count);
  // A chooser that runs and is cancelled answers 0.
  WriteChooser("exit 1");
  EXPECT_EQ(0, Os_ChooseOpenFile("Open", &path, "", ""));
}

TEST_F(ChooserProgramTest, LongPathsArePassedWhole) {
  std::string longPath = "/tmp/" + std::string(700, 'n') + ".qbml";
  WriteChooser("for a; do case \"$a\" in --filename=*) printf '%s\\n' \"${a#--filename=}\";; esac; done");
  dstring path;
  path.set(longPath.c_str());
  ASSERT_EQ(Os_ChooseSaveFile(nullptr, &path, "", ""), 1) << LastErrorText();
  EXPECT_EQ(std::string(path.c_str()), longPath);
}

TEST_F(ChooserProgramTest, FrameLoopKeepsTickingWhileTheChooserIsOpen) {
  // The chooser answers only once the frame hook has run a few times.
  fs::path flag = dir_ / "ticked";
  WriteChooser("while [ ! -e '" + flag.string() + "' ]; do sleep 0.01; done; printf '/tmp/late\\n'");
  struct Ticks {
    int32_t count = 0;
    fs::path flag;
  } ticks{0, flag};
  Window_SetFrameHook(
      [](WINDOW*, void* user) -> int32_t {
        auto* t = static_cast<Ticks*>(user);
        if (++t->count == 5) std::ofstream(t->flag) << "x";
        return 1;
      },
      &ticks);
  dstring path;
  ASSERT_EQ(Os_ChooseOpenFile("Open", &path, "", ""), 1) << LastErrorText();
  EXPECT_STREQ(path.c_str(), "/tmp/late");
  EXPECT_GE(ticks.count, 5);
}

TEST_F(ChooserProgramTest, QuittingClosesTheChooser) {
  WriteChooser("exec sleep 600");
  Window_SetFrameStep([]() -> int32_t { return 0; });
  dstring path;
  path.set("keep");
  EXPECT_EQ(Os_ChooseOpenFile("Open", &path, "", ""), 0);
  EXPECT_STREQ(path.c_str(), "keep");
}

// ---------------------------------------------------------------------------
// The icon and its menu.

struct FakeTray {
  int32_t shows = 0;
  int32_t hides = 0;
  bool shown = false;
  std::vector<std::pair<std::string, uint32_t>> menu;
  int32_t iconWidth = 0;
  TrayChoice choose = nullptr;
  void* chooseUser = nullptr;

  // The user picks item index (-1: dismisses the menu).
  void Pick(int32_t index) {
    if (index >= 0 && choose) choose(chooseUser, menu[size_t(index)].second);
  }
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrayBackend backend{
        "fake",
        [](void* user, const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose,
           void* chooseUser) -> int32_t {
          auto* fake = static_cast<FakeTray*>(user);
          ++fake->shows;
          fake->shown = true;
          fake->iconWidth = icon ? icon->width : 0;
          fake->menu.clear();
          for (int32_t i = 0; i < count; ++i) fake->menu.emplace_back(items[i].text, items[i].command);
          fake->choose = choose;
          fake->chooseUser = chooseUser;
          return 1;
        },
        [](void* user) {
          auto* fake = static_cast<FakeTray*>(user);
          if (fake->shown) ++fake->hides;
          fake->shown = false;
        },
        [](void*) {},
        &fake_};
    Tray_SetBackend(&backend);
    calls().clear();
  }
  void TearDown() override {
    Os_SetTrayIcon(nullptr, nullptr, 0, nullptr);
    Tray_SetBackend(nullptr);
  }
  struct Call {
    WINDOW* window;
    uint32_t message;
    intptr_t a, b, c;
  };
  static std::vector<Call>& calls() {
    static std::vector<Call> list;
    return list;
  }
  static intptr_t Callback(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
    calls().push_back(Call{window, message, a, b, c});
    return 0;
  }
  static intptr_t OtherCallback(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
    calls().push_back(Call{window, message + 1000, a, b, c});
    return 0;
  }
  FakeTray fake_;
};

constexpr uint32_t FourChars(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

TEST_F(TrayTest, ChoiceCallsBackOnceAndDismissingCallsNothing) {
  const OsMenuItem items[] = {{"Open", nullptr, FourChars("open")}, {"Exit", nullptr, FourChars("exit")}};
  ASSERT_EQ(Os_SetTrayIcon(Callback, items, 2, "statusIcon"), 1);
  ASSERT_EQ(fake_.menu.size(), 2u);
  EXPECT_EQ(fake_.menu[0], (std::pair<std::string, uint32_t>("Open", FourChars("open"))));
  EXPECT_EQ(fake_.menu[1], (std::pair<std::string, uint32_t>("Exit", FourChars("exit"))));
  EXPECT_GT(fake_.iconWidth, 0) << "the built-in tray icon image";

  fake_.Pick(1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].window, nullptr);
  EXPECT_EQ(calls()[0].message, MSG_COMMAND);
  EXPECT_EQ(calls()[0].a, intptr_t(FourChars("exit")));
  EXPECT_EQ(calls()[0].b, 0);
  EXPECT_EQ(calls()[0].c, 0);

  fake_.Pick(-1);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(TrayTest, SecondCallReplacesMenuAndCallbackAndNullRemoves) {
  const OsMenuItem first[] = {{"Open", nullptr, 1}, {"Exit", nullptr, 2}};
  const OsMenuItem second[] = {{"Only", nullptr, 7}};
  ASSERT_EQ(Os_SetTrayIcon(Callback, first, 2, "statusIcon"), 1);
  ASSERT_EQ(Os_SetTrayIcon(OtherCallback, second, 1, "statusIcon"), 1);
  ASSERT_EQ(fake_.menu.size(), 1u);
  fake_.Pick(0);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].message, MSG_COMMAND + 1000);
  EXPECT_EQ(calls()[0].a, 7);

  Os_SetTrayIcon(nullptr, nullptr, 0, "statusIcon");
  EXPECT_FALSE(fake_.shown);
  EXPECT_EQ(fake_.hides, 1);
}

}  // namespace
