// What a load counts and what a refused one leaves: an imported library is
// counted by the windows it holds (not the page it goes into), and a
// refused Open whose old project cannot be read back whole (an allocation
// fails while it is put back) leaves a project without a file, so that
// Save never writes a short project over the file that was open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/memory_testing.h"
#include "platform/host/dialog_answers_testing.h"
#include "window/xml_window.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::CountOf;

// `count` canvases of 64 x 64 (each takes much of the budget), with no
// page around them.
std::string Canvases(int32_t count) {
  std::string text;
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Canvas\" text=\"c" + std::to_string(k) + "\" x=\"" + std::to_string(k % 50) +
            "\" y=\"10\" width=\"64\" height=\"64\" state=\"1\"/>\n";
  }
  return text;
}

std::string Page(const std::string& name, const std::string& children) {
  return "<WINDOW class=\"QUIBINTERFACE\" text=\"" + name +
         "\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" group=\"0\">\n" + children + "</WINDOW>\n";
}

std::string ProjectFile(const std::string& pages) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + pages + "</QBML>\n";
}

// The project open before each load: a page with a fader and a root script.
const std::string kMine = ProjectFile(
    Page("Mine", "<WINDOW class=\"Fader\" text=\"Level\" x=\"10\" y=\"10\" width=\"30\" height=\"100\" state=\"1\"/>\n") +
    Page("Second", "<WINDOW class=\"Knob\" text=\"Turn\" x=\"40\" y=\"10\" width=\"50\" height=\"50\" state=\"1\"/>\n"));

// Refuses the k-th allocation (and those after it, up to `times`) of the
// load that follows a refused one: the allocations of reading the old
// project back.
struct PutBackRefusal {
  uint64_t refusedLoads = 0;
  int32_t k = 0;
  int32_t times = 0;
  int32_t seen = 0;
  int32_t refused = 0;
};

bool RefuseDuringPutBack(void* user, int32_t, uint32_t) {
  PutBackRefusal* r = static_cast<PutBackRefusal*>(user);
  if (Window_XmlRefusedLoads() == r->refusedLoads || Window_XmlLoadSerial() == 0) return false;
  if (++r->seen < r->k || r->refused >= r->times) return false;
  ++r->refused;
  return true;
}

class LoadTallyTest : public EditorSessionTest {
 protected:
  void OpenMine() {
    ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), kMine));
    ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
    Editor_Document().history.markSaved();
  }
};

// A library of canvases alone goes into the page shown; its refusal counts
// the windows the library holds, not that page.
TEST_F(LoadTallyTest, ARefusedImportCountsTheWindowsTheLibraryHolds) {
  OpenMine();
  const std::string before = Session::ProjectText();
  ASSERT_TRUE(project_fuzz::WriteFile(Path("big.qblib"),
                                      "<QBML>\n<MODULE version=\"5800\"/>\n" + Canvases(2000) + "</QBML>\n"));
  // The page is selected, as when a user imports into it.
  WINDOW* page = nullptr;
  for (WINDOW* w = Editor_Document().root->first; w; w = w->next) {
    if (std::string(w->text.c_str()) == "Mine") page = w;
  }
  ASSERT_NE(nullptr, page);
  Editor_selectItem(page, 1);
  Boxes().clear();
  ASSERT_TRUE(Session::Import(Path("big.qblib")));
  std::printf("Import: %s\n", Boxes().empty() ? "" : Boxes()[0].c_str());
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_NE(std::string::npos, Boxes()[0].find(" of 2000 windows could be made within the 128 MiB memory budget"))
      << Boxes()[0];
  EXPECT_EQ(project_fuzz::WithoutShownPage(before), project_fuzz::WithoutShownPage(Session::ProjectText()));
}

// A file past the budget is refused; while the project that was open is
// read back, the k-th allocation fails. Either the project came back whole
// with its file, or it has no file (Save asks for a name) and the one box
// says it could not be read back whole: never a short project under the
// old file's name.
TEST_F(LoadTallyTest, APutBackThatFailsLeavesTheProjectWithoutItsFile) {
  ASSERT_TRUE(project_fuzz::WriteFile(Path("big.qbml"), ProjectFile(Page("Big", Canvases(2000)))));
  // Refuses allocations from the k-th of the put-back on (k = 0: none, to
  // count them) while the refused Open runs.
  auto open = [&](PutBackRefusal* refusal) {
    MemAllocFilter filter;
    filter.refuse = RefuseDuringPutBack;
    filter.user = refusal;
    Boxes().clear();
    DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {Path("big.qbml")});
    Mem_SetAllocFilter(&filter);
    Editor_runCommand(FourCC("open"), 0);
    Mem_SetAllocFilter(nullptr);
  };
  OpenMine();
  PutBackRefusal counting{Window_XmlRefusedLoads(), INT32_MAX, 0};
  open(&counting);
  const int32_t n = counting.seen;
  ASSERT_GT(n, 10) << "the put-back allocates";
  ASSERT_EQ(Path("mine.qbml"), Editor_Document().projectPath.c_str()) << "without a refused allocation";
  struct Case {
    int32_t k;
    int32_t times;
  };
  // The first, a few through it, the last; and a run of refusals.
  const Case cases[] = {{1, 1}, {n / 7, 1}, {n / 3, 1}, {n / 2, 1}, {n * 4 / 5, 1}, {n, 1}, {n / 4, n}};
  int32_t whole = 0, dropped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("allocation " + std::to_string(c.k) + " and " + std::to_string(c.times - 1) + " after it");
    OpenMine();
    const std::string before = Session::ProjectText();
    PutBackRefusal refusal{Window_XmlRefusedLoads(), c.k, c.times};
    open(&refusal);
    ASSERT_GT(refusal.refused, 0) << "no allocation was refused while the project was put back; seen " << refusal.seen << " boxes " << (Boxes().empty() ? std::string() : Boxes()[0]);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_NE(std::string::npos, Boxes()[0].find("the project was not opened")) << Boxes()[0];
    const std::string path = Editor_Document().projectPath.c_str();
    if (path.empty()) {
      ++dropped;
      EXPECT_NE(std::string::npos, Boxes()[0].find("could not be")) << Boxes()[0];
      continue;
    }
    ++whole;
    EXPECT_EQ(Path("mine.qbml"), path);
    EXPECT_EQ(before, Session::ProjectText()) << "a project put back with its file is the one that was open";
    std::string saved;
    ASSERT_EQ("", session_.Save(Path("mine.qbml"), &saved));
    EXPECT_EQ(4u, CountOf(saved, "<WINDOW "));
  }
  std::printf("put-back allocations: %d; put back whole: %d, without its file: %d\n", n, whole, dropped);
  EXPECT_GT(dropped, 0) << "no refused allocation kept the project from coming back whole";
}

}  // namespace
