// Project files, libraries and the clipboard: round trips with CR LF,
// atomic saves (killed at random moments, a write refused by the file-size
// limit), damaged files that change nothing, hostile pastes, paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_testing.h"
#include "platform/host/clipboard.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/xml_testing.h"

using namespace edtest;

namespace {

const char* kFixture =
    "<QBML>\r\n<WINDOW class=\"BOX\" text=\"Page \\\"1\\\"\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" id=\"1\" "
    "state=\"1\" group=\"0\" colour=\"7\">\r\n<WINDOW class=\"ITEM\" text=\"a\\\\b\" x=\"10\" y=\"20\" width=\"30\" "
    "height=\"40\" id=\"1\" state=\"1\" group=\"2\" colour=\"9\">\r\n</WINDOW>\r\n</WINDOW>\r\n</QBML>\r\n";

class ProjectTest : public EditorTest {};

// The whole file into *out, in the storage it already has when that is
// large enough; false when the file cannot be read.
bool ReadInto(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out->resize(size_t(size));
  in.seekg(0);
  return bool(in.read(out->data(), size));
}

TEST_F(ProjectTest, OpenEditSaveKeepsCrLfAndRoundTrips) {
  const std::string path = dir_ + "/song.qbml";
  WriteAll(path, kFixture);
  ASSERT_EQ(1, Editor_openProject(path.c_str()));
  EXPECT_EQ((std::vector<std::string>{"beforeLoad", "reset", "afterLoad"}), plugin.calls);
  EXPECT_EQ(2, Editor_ItemCount());
  EXPECT_FALSE(doc.history.isModified());
  EXPECT_EQ(path, Str(doc.projectPath));
  WINDOW* page = Child("Page \"1\"");
  ASSERT_NE(nullptr, page);
  // Every command, then everything undone.
  const std::string opened = ProjectText();
  Editor_selectItem(Child("a\\b", page), 1);
  Editor_duplicate();
  Action("Rename", "<WINDOW class=\"BOX\" id=\"1\"><RENAME text=\"x\\\"y\"><WINDOW class=\"ITEM\" id=\"1\"/>"
                   "</RENAME></WINDOW>");
  Action("Setid", "<WINDOW class=\"BOX\" id=\"1\"><SETID id=\"9\"><WINDOW class=\"ITEM\" id=\"2\"/></SETID></WINDOW>");
  Editor_selectItem(Child("x\"y", page), 1);
  Command("cut ");
  EXPECT_EQ(4, doc.history.undoList.count);
  EXPECT_TRUE(doc.history.isModified());
  while (UndoEntry* e = doc.history.undoTop()) {
    dstring undo;
    undo.setString(&e->undoText);
    ASSERT_EQ(1, Editor_applyText(&undo));
    doc.history.undo(nullptr);
  }
  EXPECT_EQ(opened, ProjectText());
  EXPECT_FALSE(doc.history.isModified());
  ASSERT_EQ(1, Editor_saveProject(0));
  EXPECT_EQ(kFixture, ReadAll(path)) << "byte-identical";
  EXPECT_EQ("afterSave", plugin.calls.back());
}

TEST_F(ProjectTest, SaveAsAddsTheExtensionToTheFileNameOnly) {
  Add("ITEM", "a", 1, 2, 3, 4, 1);
  struct Case {
    std::string typed, written;
    int32_t replaceAnswer;  // 0: no question
  };
  mkdir((dir_ + "/my.set").c_str(), 0700);
  std::string longDir = dir_;
  for (int i = 0; i < 3; ++i) {
    longDir += "/" + std::string(120, char('a' + i));
    mkdir(longDir.c_str(), 0700);
  }
  WriteAll(dir_ + "/taken.qbml", "old");
  const Case cases[] = {{dir_ + "/my.set/song", dir_ + "/my.set/song.qbml", 0},
                        {dir_ + "/plain", dir_ + "/plain.qbml", 0},
                        {dir_ + "/taken", "", MB_NO},
                        {dir_ + "/taken", dir_ + "/taken.qbml", MB_YES},
                        {longDir + "/deep", longDir + "/deep.qbml", 0}};
  for (const Case& k : cases) {
    DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {k.typed});
    if (k.replaceAnswer) QueueBox(k.replaceAnswer);
    EXPECT_EQ(k.written.empty() ? 0 : 1, Editor_saveProject(1)) << k.typed;
    if (!k.written.empty()) {
      EXPECT_EQ(k.written, Str(doc.projectPath)) << "the whole path";
      EXPECT_EQ(0, ReadAll(k.written).rfind("<QBML>\r\n", 0));
    }
  }
  EXPECT_EQ("Untitled.qbml", DialogAnswers_Seen().front().text);
}

TEST_F(ProjectTest, DamagedOrHostileFilesChangeNothing) {
  Add("ITEM", "keep", 1, 2, 3, 4, 1);
  doc.projectPath.set("/somewhere/current.qbml");
  const std::string before = ProjectText();
  const std::string cases[] = {
      "<QBML><WINDOW class=\"ITEM\" text=\"half\"/><WINDOW class=",
      "<QBML><WINDOW class=\"ITEM\" text=\"x\">",
      std::string("<QBML><WINDOW class=\"ITEM\" text=\"n\"/>\0</QBML>", 40),
      "no xml at all",
  };
  for (const std::string& text : cases) {
    const std::string path = dir_ + "/bad.qbml";
    WriteAll(path, text);
    QueueBox(MB_OK);
    EXPECT_EQ(0, Editor_openProject(path.c_str()));
    EXPECT_EQ(before, ProjectText());
    EXPECT_EQ("/somewhere/current.qbml", Str(doc.projectPath));
    EXPECT_TRUE(plugin.calls.empty()) << "the plug-ins were told nothing";
  }
  // Not a regular file.
  QueueBox(MB_OK);
  EXPECT_EQ(0, Editor_openProject(dir_.c_str()));
  EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("Unable to open file"));
}

// The file is checked whole before the open project goes, and what the check
// read is what is applied: the text is read once. A file written before
// backslashes were escapes is read again the way its version says.
TEST_F(ProjectTest, OpenReadsTheFileOnce) {
  struct Case {
    const char* name;
    std::string text;
    int64_t reads;
  };
  const Case cases[] = {
      {"current", kFixture, 1},
      {"versioned", std::string("<QBML>\n<PROJECT version=\"5800\"/>\n") + (kFixture + 8), 1},
      {"old escapes", std::string("<QBML>\n<PROJECT version=\"5300\"/>\n") + (kFixture + 8), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/once.qbml";
    WriteAll(path, c.text);
    const int64_t before = XmlTesting_ParseCount();
    ASSERT_EQ(1, Editor_openProject(path.c_str()));
    EXPECT_EQ(c.reads, XmlTesting_ParseCount() - before);
    EXPECT_EQ(2, Editor_ItemCount());
    WINDOW* page = Child("Page \"1\"");
    ASSERT_NE(nullptr, page);
    EXPECT_NE(nullptr, Child("a\\b", page));
  }
}

TEST_F(ProjectTest, HostilePastesAreRefused) {
  const std::string cases[] = {
      "<WINDOW class=\"ITEM\" text=\"x\"/></COPY><DELETE><WINDOW class=\"ITEM\" text=\"victim\"/></DELETE><COPY>",
      "<RENAME text=\"owned\"><WINDOW class=\"ITEM\" text=\"victim\"/></RENAME>",
      "<SETID id=\"77\"><WINDOW class=\"ITEM\" text=\"victim\"/></SETID>",
      "<QBML><WINDOW class=\"ITEM\" text=\"x\">",
      "just some words",
      std::string(size_t(EDITOR_MAX_PASTE_BYTES) + 1, ' '),
  };
  Add("ITEM", "victim", 0, 0, 10, 10, 3);
  const std::string before = ProjectText();
  for (const std::string& text : cases) {
    dstring t;
    t.set(text.c_str());
    QueueBox(MB_OK);
    const size_t boxes = BoxesSeen().size();
    Editor_fixModuleHeader("Paste", &t);
    EXPECT_EQ(boxes + 1, BoxesSeen().size()) << "said so: " << text.substr(0, 60);
    EXPECT_EQ(before, ProjectText()) << text.substr(0, 60);
    EXPECT_EQ(0, doc.history.undoList.count);
  }
  // A NUL ends the clipboard text: what comes before it is pasted.
  EXPECT_TRUE(Clipboard_SetText("<WINDOW class=\"ITEM\" text=\"ok\"/>\0<DELETE/>", 42));
  Editor_paste();
  EXPECT_NE(nullptr, Child("ok"));
  // A newer module is applied but reported.
  dstring newer;
  newer.set("<QBML><MODULE version=\"5801\"/><WINDOW class=\"ITEM\" text=\"v\"/></QBML>");
  QueueBox(MB_OK);
  Editor_fixModuleHeader("Paste", &newer);
  EXPECT_NE(nullptr, Child("v"));
}

TEST_F(ProjectTest, CopyWritesPositionsFromTheOriginAndOldLibrariesPaste) {
  WINDOW* a = Add("ITEM", "a", 100, 50, 5, 5, 1);
  WINDOW* b = Add("ITEM", "b", 120, 80, 5, 5, 2);
  WINDOW* c = Add("ITEM", "c", 300, 40, 5, 5, 3);
  for (WINDOW* w : {c, a, b}) Editor_selectItem(w, 0);
  dstring out;
  ASSERT_EQ(1, Editor_copySelection(&out));
  const std::string text = Str(out);
  EXPECT_EQ(0u, text.find("<QBML>\n<MODULE version=\"5800\"/>\n<WINDOW class=\"ITEM\" text=\"a\" x=\"0\" y=\"10\""));
  EXPECT_NE(std::string::npos, text.find("text=\"b\" x=\"20\" y=\"40\""));
  EXPECT_NE(std::string::npos, text.find("text=\"c\" x=\"200\" y=\"0\""));
  EXPECT_EQ(0, doc.copyOriginX);
  // A library without a MODULE element is imported as version 0.
  const std::string lib = dir_ + "/old.qblib";
  WriteAll(lib, "<QBML>\r\n<WINDOW class=\"ITEM\" text=\"old\" x=\"1\" y=\"1\"/>\r\n</QBML>\r\n");
  ASSERT_EQ(1, Editor_importLibrary(lib.c_str()));
  EXPECT_NE(std::string::npos, plugin.changes.back().find("<MODULE version=\"0\"/>\n<QBML>"));
  EXPECT_NE(nullptr, Child("old"));
  EXPECT_EQ(lib, Str(doc.lastLibrary));
}

TEST_F(ProjectTest, AskingToSaveCommitsAndCanCancel) {
  Add("ITEM", "a", 1, 2, 3, 4, 1);
  Action("Move", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>", nullptr);
  const std::string back = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\" y=\"2\"/>";
  Action("Move", "<WINDOW class=\"ITEM\" id=\"1\" x=\"5\" y=\"2\"/>", &back);
  ASSERT_TRUE(doc.history.isModified());
  QueueBox(MB_CANCEL);
  EXPECT_EQ(0, Editor_newProject());
  EXPECT_EQ(1u, Children().size()) << "cancelled: untouched";
  QueueBox(MB_NO);
  EXPECT_EQ(1, Editor_newProject());
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(0, Editor_ItemCount());
  EXPECT_FALSE(doc.history.isModified());
}

// A project that replaced the one of its file without coming from it (a
// device's, as the plug-in marks it) is not written over that file unasked:
// Cancel writes nothing, No writes it to another file chosen then, Yes
// writes over the file. Once written, saves ask no more; Save As and a
// project that was not replaced never ask; New and Open forget it.
TEST_F(ProjectTest, AReplacedProjectAsksBeforeItIsWrittenOverItsFile) {
  const std::string path = dir_ + "/song.qbml";
  struct Case {
    const char* name;
    int32_t answer;
    std::string chosen;  // typed into the save dialog after No
    int32_t saved;
    std::string writtenTo;
  };
  const Case cases[] = {
      {"Cancel", MB_CANCEL, "", 0, ""},
      {"No, then another file", MB_NO, dir_ + "/other", 1, dir_ + "/other.qbml"},
      {"Yes", MB_YES, "", 1, path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path, kFixture);
    if (doc.history.isModified()) QueueBox(MB_NO);  // the project Cancel kept
    ASSERT_EQ(1, Editor_openProject(path.c_str()));
    Action("Replace",
           "<COPY>\n<WINDOW class=\"ITEM\" text=\"remote\" x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>\n</COPY>\n");
    ASSERT_TRUE(doc.history.isModified());
    doc.projectReplaced = 1;
    const size_t boxes = BoxesSeen().size();
    QueueBox(c.answer);
    if (!c.chosen.empty()) DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {c.chosen});
    EXPECT_EQ(c.saved, Editor_saveProject(0));
    ASSERT_EQ(boxes + 1, BoxesSeen().size());
    EXPECT_EQ("Save Project", BoxesSeen().back().title);
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("\"song.qbml\"")) << BoxesSeen().back().text;
    if (c.writtenTo != path) {
      EXPECT_EQ(kFixture, ReadAll(path)) << "the file is left as it was";
    }
    if (!c.writtenTo.empty()) {
      EXPECT_NE(std::string::npos, ReadAll(c.writtenTo).find("text=\"remote\""));
      EXPECT_EQ(c.writtenTo, Str(doc.projectPath));
      EXPECT_EQ(0, doc.projectReplaced);
      // Written once, the next save asks no more.
      EXPECT_EQ(1, Editor_saveProject(0));
      EXPECT_EQ(boxes + 1, BoxesSeen().size());
    } else {
      EXPECT_EQ(1, doc.projectReplaced);
      EXPECT_TRUE(doc.history.isModified());
    }
  }
  // Save As chooses the file itself; New and Open start afresh.
  doc.projectReplaced = 1;
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {dir_ + "/chosen"});
  const size_t boxes = BoxesSeen().size();
  EXPECT_EQ(1, Editor_saveProject(1));
  EXPECT_EQ(boxes, BoxesSeen().size());
  doc.projectReplaced = 1;
  ASSERT_EQ(1, Editor_openProject(path.c_str()));
  EXPECT_EQ(0, doc.projectReplaced);
  doc.projectReplaced = 1;
  ASSERT_EQ(1, Editor_newProject());
  EXPECT_EQ(0, doc.projectReplaced);
}

// Pasted windows that would land wholly outside their container (a copy
// dropped beside the page) come inside it on that axis; windows that would
// show at least in part keep the offset they were given.
TEST_F(ProjectTest, PastesWhollyOutsideTheirContainerComeInside) {
  WINDOW* box = Add("BOX", "box", 0, 0, 400, 300, 1);
  ASSERT_NE(nullptr, box);
  const std::string group =
      "<QBML>\n<MODULE version=\"5800\"/>\n"
      "<WINDOW class=\"ITEM\" text=\"a\" x=\"0\" y=\"10\" width=\"40\" height=\"20\"/>\n"
      "<WINDOW class=\"ITEM\" text=\"b\" x=\"60\" y=\"0\" width=\"40\" height=\"20\"/>\n</QBML>\n";
  struct Case {
    const char* name;
    int32_t dx, dy;
    int32_t ax, ay;  // where "a" lands
  };
  Rect client;
  Window_GetClientRect(box, &client);
  const int32_t w = client.width, h = client.height;
  const Case cases[] = {
      {"inside", 30, 40, 30, 50},
      {"partly out at the left", -70, 40, -70, 50},
      {"wholly out at the left", -300, 40, 0, 50},
      {"wholly out at the right", w + 5, 40, w - 100, 50},
      {"wholly out above", 30, -500, 30, 10},
      {"wholly out below", 30, h, 30, h - 20},
      {"wholly out at a corner", -200, -200, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor_selectItem(box, 1);
    doc.pasteOffsetX = c.dx;
    doc.pasteOffsetY = c.dy;
    dstring text;
    text.set(group.c_str());
    Editor_pasteXml("Paste", &text);
    doc.pasteOffsetX = doc.pasteOffsetY = 0;
    ASSERT_EQ(2, doc.selection.count) << "pasted";
    WINDOW* a = doc.selection.items[0]->window;
    WINDOW* b = doc.selection.items[1]->window;
    EXPECT_EQ(c.ax, a->rect.x);
    EXPECT_EQ(c.ay, a->rect.y);
    EXPECT_EQ(60, b->rect.x - a->rect.x) << "the windows keep their places among themselves";
    EXPECT_EQ(-10, b->rect.y - a->rect.y);
    EXPECT_NE(std::string::npos, Str(doc.history.undoTop()->doText).find(
                                     "delta_x=\"" + std::to_string(c.ax) + "\" delta_y=\"" +
                                     std::to_string(c.ay - 10) + "\""))
        << "the text the device gets places them so too";
  }
}

TEST_F(ProjectTest, WriteRefusedByTheSizeLimitKeepsTheOldFile) {
  Add("ITEM", std::string(5000, 'w').c_str(), 1, 2, 3, 4, 1);
  const std::string path = dir_ + "/limited.qbml";
  WriteAll(path, "old bytes");
  chmod(path.c_str(), 0640);
  doc.projectPath.set(path.c_str());
  Action("Move", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>", nullptr);
  const std::string back = "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>";
  Action("Move", "<WINDOW class=\"ITEM\" id=\"1\" x=\"7\"/>", &back);
  int titles = 0;
  doc.hooks.user = &titles;
  doc.hooks.updateTitle = [](void* u) { ++*static_cast<int*>(u); };
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 64;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  QueueBox(MB_OK);
  const int32_t saved = Editor_saveProject(0);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(0, saved);
  EXPECT_EQ("old bytes", ReadAll(path));
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("File too large"));
  EXPECT_TRUE(doc.history.isModified()) << "the title keeps its mark";
  EXPECT_EQ(0, titles);
  ASSERT_EQ(1, Editor_saveProject(0));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777) << "the mode is kept";
  EXPECT_FALSE(doc.history.isModified());
}

TEST_F(ProjectTest, SaveAndExportWriteThroughALink) {
  Add("ITEM", "a", 1, 2, 3, 4, 1);
  const std::string target = dir_ + "/real.qbml";
  const std::string link = dir_ + "/link.qbml";
  WriteAll(target, "old");
  ASSERT_EQ(0, symlink("real.qbml", link.c_str()));
  doc.projectPath.set(link.c_str());
  ASSERT_EQ(1, Editor_saveProject(0));
  struct stat st;
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(0u, ReadAll(target).rfind("<QBML>\r\n", 0));
  Editor_selectItem(Child("a"), 1);
  const std::string lib = dir_ + "/lib.qblib";
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {dir_ + "/lib"});
  ASSERT_EQ(1, Editor_exportLibrary());
  EXPECT_EQ(0u, ReadAll(lib).rfind("<QBML>\r\n<MODULE version=\"5800\"/>\r\n<WINDOW class=\"ITEM\" text=\"a\" x=\"0\" y=\"0\"", 0));
  EXPECT_EQ(lib, Str(doc.lastLibrary));
}

TEST_F(ProjectTest, SaveKilledAtRandomMomentsLeavesOldOrNewBytes) {
  // In memory when the system has it: the test is about the rename, not
  // the disk's speed.
  char pattern[] = "/dev/shm/edcore-kill-XXXXXX";
  const bool shm = mkdtemp(pattern) != nullptr;
  const std::string folder = shm ? std::string(pattern) : dir_;
  const std::string path = folder + "/killed.qbml";
  const std::string oldBytes(1 << 20, 'o');
  WriteAll(path, oldBytes);
  dstring fresh;
  std::string newText(1 << 20, 'n');
  for (size_t i = 100; i < newText.size(); i += 100) newText[i] = '\n';
  fresh.set(newText.c_str());
  std::string expectedNew;
  for (char ch : newText) {
    if (ch == '\n') expectedNew += '\r';
    expectedNew += ch;
  }
  // One buffer for every round: memory freed in a round would wait in the
  // sanitizer's quarantine, and each fork copies all the parent holds.
  std::string now;
  now.reserve(expectedNew.size() + 1);
  std::mt19937 random(34);
  for (int round = 0; round < 200; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)Editor_writeFile(path.c_str(), &fresh);  // killed at a random moment
      _exit(0);
    }
    // A random moment inside the write (no synchronisation is wanted here).
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ReadInto(path, &now)) << "round " << round;
    ASSERT_TRUE(now == oldBytes || now == expectedNew) << "round " << round << " size " << now.size();
    if (now != oldBytes) WriteAll(path, oldBytes);
  }
  if (shm) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace
