// A project file, a pasted text or an imported library whose windows do not
// all fit the runtime's 128 MiB memory budget is refused whole: the editor's
// Open, Paste and Import say how many windows could be made of how many and
// the budget, and the project that was open stays as it was (its windows,
// path, title and history), so that the next Save writes what it held. A
// file whose windows all fit is saved with every window it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/host/clipboard.h"
#include "platform/host/dialog_answers_testing.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::CountOf;

constexpr const char* kMixed[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
constexpr const char* kLeds[] = {"Leds"};
constexpr const char* kCanvas[] = {"Canvas"};

// A page "Big" of `count` widgets of size x size, their classes taken in
// turn from `classes`, in one line.
template <size_t N>
std::string Page(int32_t count, const char* const (&classes)[N], int32_t size) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" "
                     "state=\"1\" group=\"0\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"" + std::string(classes[size_t(k) % N]) + "\" text=\"w" + std::to_string(k) +
            "\" x=\"" + std::to_string(k % 100 * 3) + "\" y=\"" + std::to_string(k / 100 % 80 * 3) +
            "\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) + "\" state=\"1\"/>";
  }
  return text + "</WINDOW>\n";
}

std::string ProjectFile(const std::string& pages) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + pages + "</QBML>\n";
}

std::string Library(const std::string& pages) { return "<QBML>\n<MODULE version=\"5800\"/>\n" + pages + "</QBML>\n"; }

// The project open before each refused load: a page with a fader.
const std::string kMine = ProjectFile(
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
    "group=\"0\"><WINDOW class=\"Fader\" text=\"Level\" x=\"10\" y=\"10\" width=\"30\" height=\"100\" "
    "state=\"1\"/></WINDOW>\n");

// The main window's title as the editor makes it.
std::string Title() {
  dstring title(256);
  Editor_formatTitle(&title);
  return title.c_str();
}

// The Open command, its chooser answering with path, without touching the
// history or the path first (a project marked saved is not asked about).
// 1 when the file became the project.
int32_t OpenCommand(const std::string& path) {
  const int32_t pending = DialogAnswers_Pending();
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {path});
  Editor_runCommand(FourCC("open"), 0);
  EXPECT_EQ(pending, DialogAnswers_Pending()) << "the chooser was shown";
  return std::string(Editor_Document().projectPath.c_str()) == path ? 1 : 0;
}

// What the refusal of a load of `windows` windows says, up to the count
// of those made (which the budget decides): "Out of memory: " N " of ...".
void ExpectRefusal(const std::string& box, const std::string& title, int32_t windows, const std::string& end) {
  const std::string head = title + ": Out of memory: ";
  ASSERT_EQ(0u, box.find(head)) << box;
  const std::string tail =
      " of " + std::to_string(windows) + " windows could be made within the 128 MiB memory budget" + end;
  ASSERT_GT(box.size(), head.size() + tail.size()) << box;
  EXPECT_EQ(tail, box.substr(box.size() - tail.size())) << box;
  const std::string made = box.substr(head.size(), box.size() - head.size() - tail.size());
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(std::string::npos, made.find_first_not_of("0123456789")) << box;
  EXPECT_LT(std::stol(made), long(windows)) << box;
}

class WindowBudgetTest : public EditorSessionTest {
 protected:
  // Opens "mine.qbml", adds a page with an action and marks the project
  // saved: the history holds one entry that Undo can take back.
  void OpenMine() {
    ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), kMine));
    ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
    dstring add;
    add.set("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Added\"/>\n</COPY>\n");
    Editor_Document().doAction("Add", &add, nullptr);
    ASSERT_EQ(1, Editor_Document().history.undoList.count);
    Editor_Document().history.markSaved();
  }

  // The project is the one OpenMine left, with its path, title and history
  // (the page it shows aside, when Undo took back what a load made).
  void ExpectMine(const std::string& text, const std::string& title, bool samePageShown) {
    EditorDocument& doc = Editor_Document();
    if (samePageShown) {
      EXPECT_EQ(text, Session::ProjectText());
    } else {
      EXPECT_EQ(project_fuzz::WithoutShownPage(text), project_fuzz::WithoutShownPage(Session::ProjectText()));
    }
    EXPECT_EQ(Path("mine.qbml"), doc.projectPath.c_str());
    EXPECT_EQ(title, Title()) << "the title";
    EXPECT_FALSE(doc.history.isModified());
    ASSERT_EQ(1, doc.history.undoList.count);
    std::string saved;
    ASSERT_EQ("", session_.Save(Path("again.qbml"), &saved));
    EXPECT_EQ(3u, CountOf(saved, "<WINDOW ")) << "the project that was open is what Save writes";
    // Its history still takes back the page added before.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(std::string::npos, Session::ProjectText().find("text=\"Added\""));
  }
};

// Open of a file whose windows do not all fit is refused whole with the
// counts and the budget, and the project that was open stays; a file of as
// many Leds fits and is saved with every window.
TEST_F(WindowBudgetTest, OpenRefusesAFileWhoseWindowsDoNotFitAndKeepsTheProject) {
  struct Case {
    const char* name;
    std::string file;
    int32_t windows;  // the file holds, its page among them
    bool fits;
  };
  // Few windows are made before the refusal (every widget made reports
  // its records to the inspectors, which look through the project).
  const Case cases[] = {
      {"2 000 canvases of 64 x 64", ProjectFile(Page(2000, kCanvas, 64)), 2001, false},
      {"a page of canvases after a page of 1 000 windows cycling Fader, Knob, Pads, Switches and Leds",
       ProjectFile(Page(1000, kMixed, 12) + Page(2000, kCanvas, 64)), 3002, false},
      {"2 000 Leds", ProjectFile(Page(2000, kLeds, 12)), 2001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMine();
    const std::string before = Session::ProjectText();
    const std::string title = Title();
    ASSERT_TRUE(project_fuzz::WriteFile(Path("big.qbml"), c.file));
    Boxes().clear();
    const int32_t opened = OpenCommand(Path("big.qbml"));
    if (c.fits) {
      EXPECT_EQ(1, opened);
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      std::string saved;
      ASSERT_EQ("", session_.Save(Path("saved.qbml"), &saved));
      EXPECT_EQ(size_t(c.windows), CountOf(saved, "<WINDOW ")) << "windows saved";
      continue;
    }
    EXPECT_EQ(0, opened);
    ASSERT_EQ(1u, Boxes().size());
    std::printf("Open of %s: %s\n", c.name, Boxes()[0].c_str());
    ExpectRefusal(Boxes()[0], "Error", c.windows, "; the project was not opened");
    ExpectMine(before, title, true);
  }
}

// Paste and Import of a text whose windows do not all fit are taken back
// whole and say so; the project, its history and title stay as they were.
TEST_F(WindowBudgetTest, PasteAndImportRefuseATextWhoseWindowsDoNotFit) {
  // Canvases: each takes much of the budget, so that few are made before
  // the refusal (every pasted widget reports its records as it is made).
  const std::string library = Library(Page(2000, kCanvas, 64));
  for (const char* how : {"Paste", "Import"}) {
    SCOPED_TRACE(how);
    OpenMine();
    const std::string before = Session::ProjectText();
    const std::string title = Title();
    Editor_Document().clearSelection();
    Boxes().clear();
    if (std::string(how) == "Paste") {
      ASSERT_TRUE(Clipboard_SetText(library.c_str(), int32_t(library.size())));
      Editor_runCommand(FourCC("past"), 0);
    } else {
      ASSERT_TRUE(project_fuzz::WriteFile(Path("big.qblib"), library));
      ASSERT_TRUE(Session::Import(Path("big.qblib")));
    }
    ASSERT_EQ(1u, Boxes().size());
    std::printf("%s: %s\n", how, Boxes()[0].c_str());
    ExpectRefusal(Boxes()[0], "Error", 2001, std::string("; \"") + how + "\" was not applied");
    ExpectMine(before, title, false);
  }
}

}  // namespace
