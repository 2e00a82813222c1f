// Every way a text comes into the project (Open, a COPY in an opened file,
// Import, Paste, Duplicate) over a text of every kind of element (pages,
// widgets, scripts, variables, custom MIDI, pictures), each cut short by
// every cause (the memory budget, names taken many times over, the k-th
// allocation refused at points spread over the whole command, and an
// allocation refused while a refused load is taken back): afterwards either
// every element of the text is in the saved project, or the saved project
// is the one before and one box named the shortfall, or, when what the
// refused load made could not be taken back whole, the project no longer
// names its file. And where one parent holds two elements of one class and
// name, they never come out as one.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "platform/host/clipboard.h"
#include "platform/memory_testing.h"
#include "window/xml_window.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::CountOf;

// The kinds a text holds, each counted in a saved text by the prefix of its
// names (the widgets' own records aside).
constexpr std::array<const char*, 6> kLpKinds = {"<WINDOW class=\"QUIBINTERFACE\" text=\"zpage",
                                               "<WINDOW class=\"Fader\" text=\"zw",
                                               "<SCRIPT name=\"zs",
                                               "<VARIABLE name=\"zv",
                                               "<MIDIOUT name=\"zm",
                                               "<RESOURCE name=\"zp"};

std::array<size_t, kLpKinds.size()> LpCounts(const std::string& text) {
  std::array<size_t, kLpKinds.size()> counts{};
  for (size_t k = 0; k < kLpKinds.size(); k++) counts[k] = CountOf(text, kLpKinds[k]);
  return counts;
}

std::string LpPicture(const std::string& name, uint32_t seed) {
  const std::vector<uint8_t> png = tooltest::MakePng(6, 5, seed);
  std::vector<char> data(Base64_EncodedSize(png.size()));
  Base64_Encode(data.data(), png.data(), png.size());
  return "<RESOURCE name=\"" + name + "\" scale=\"0\" type=\"png\" data=\"" + std::string(data.data()) + "\"/>\n";
}

// A page named name of `faders` faders zw<k>, each with a variable, a
// script and a custom MIDI message of its own, and a picture.
std::string LpPayload(const std::string& name, int32_t faders) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"" + name +
                     "\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" group=\"0\">\n";
  for (int32_t k = 0; k < faders; k++) {
    const std::string n = std::to_string(k);
    text += "<WINDOW class=\"Fader\" text=\"zw" + n + "\" x=\"" + std::to_string(k % 40 * 7) +
            "\" y=\"20\" width=\"20\" height=\"90\" state=\"1\">\n<VARIABLE name=\"zv" + n + "=" + n +
            "\"/>\n<SCRIPT name=\"zs" + n + "()\" script=\"zv" + n + "=" + n + "+1;\"/>\n<MIDIOUT name=\"zm" + n +
            "\" message=\"176\" data1=\"" + std::to_string(k % 128) + "\" data2=\"x\"/>\n</WINDOW>\n";
  }
  return text + LpPicture("zp" + name, uint32_t(name.size())) + "</WINDOW>\n";
}

std::string LpProjectFile(const std::string& body) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + body + "</QBML>\n";
}

std::string LpLibrary(const std::string& body) { return "<QBML>\n<MODULE version=\"5800\"/>\n" + body + "</QBML>\n"; }

// The project open before each load: a page "Mine" whose faders carry the
// names the payload uses, so that every pasted name is taken.
const std::string kLpMine = LpProjectFile(LpPayload("Mine", 12));

// Why a load falls short.
enum class LpCause { kNone, kBudget, kAllocation, kTakeBack };

const char* LpCauseName(LpCause c) {
  switch (c) {
    case LpCause::kNone:
      return "names taken";
    case LpCause::kBudget:
      return "the budget";
    case LpCause::kAllocation:
      return "an allocation";
    case LpCause::kTakeBack:
      return "the budget, then an allocation of the take-back";
  }
  return "";
}

// Refuses allocations from the k-th on (`times` of them) of what it
// counts: every allocation, or with `afterRefusal` only those inside a
// load that starts after a load was refused (the take-back).
struct LpRefusal {
  int64_t k = 0;  // 0: none (counting)
  int64_t times = 1;
  bool afterRefusal = false;
  uint64_t refusedLoads = 0;
  int64_t seen = 0;
  int64_t refused = 0;
};

bool LpRefuse(void* user, int32_t, uint32_t) {
  LpRefusal* r = static_cast<LpRefusal*>(user);
  if (r->afterRefusal && (Window_XmlRefusedLoads() == r->refusedLoads || Window_XmlLoadSerial() == 0)) return false;
  if (++r->seen < r->k || r->k == 0 || r->refused >= r->times) return false;
  ++r->refused;
  return true;
}

class LoadPathsTest : public EditorSessionTest {
 protected:
  // The page of that name under the canvas, or null.
  static WINDOW* Page(const char* name) {
    for (WINDOW* w = Editor_Document().root->first; w; w = w->next) {
      if (std::string(w->text.c_str()) == name) return w;
    }
    return nullptr;
  }
};

// One way in: what it does (with the cause in force) and whether it
// replaces the project (Open) or adds to it.
struct LpPath {
  const char* name;
  bool replaces;
  // Readies the project and the input; runs nothing of the load.
  std::function<void()> prepare;
  std::function<void()> run;
};

TEST_F(LoadPathsTest, EveryPathEveryKindEveryCauseKeepsAllOrNothing) {
  constexpr int32_t kFaders = 12;
  const std::string payload = LpPayload("zpageA", kFaders) + LpPayload("zpageB", kFaders);
  ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), kLpMine));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("load.qbml"), LpProjectFile(payload)));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("copy.qbml"), LpProjectFile("<COPY>\n" + payload + "</COPY>\n")));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("load.qblib"), LpLibrary(payload)));
  // The project the loads start from; Duplicate's holds the payload's pages
  // too, the first of them selected.
  auto openMine = [&] {
    ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
    Editor_Document().history.markSaved();
  };
  const LpPath paths[] = {
      {"Open", true, [] {}, [&] { Editor_openProject(Path("load.qbml").c_str()); }},
      {"Open of a COPY", true, [] {}, [&] { Editor_openProject(Path("copy.qbml").c_str()); }},
      {"Import", false, [&] { Editor_selectItem(Page("Mine"), 1); }, [&] { Session::Import(Path("load.qblib")); }},
      {"Paste", false,
       [&] {
         const std::string text = LpLibrary(payload);
         ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
         Editor_Document().clearSelection();
       },
       [] { Editor_runCommand(FourCC("past"), 0); }},
      {"Duplicate", false,
       [&] {
         dstring add;
         add.set(("<COPY>\n" + LpPayload("zpageA", kFaders) + "</COPY>\n").c_str());
         Editor_Document().doAction("Add", &add, nullptr);
         Editor_Document().history.markSaved();
         Editor_selectItem(Page("zpageA"), 1);
       },
       [] { Editor_runCommand(FourCC("dupl"), 0); }},
  };
  int32_t whole = 0, refused = 0, fileless = 0;
  for (const LpPath& path : paths) {
    for (LpCause cause : {LpCause::kNone, LpCause::kBudget, LpCause::kAllocation, LpCause::kTakeBack}) {
      // How many allocations the whole command makes, for the points of
      // the allocation causes.
      int64_t total = 1;
      if (cause == LpCause::kAllocation || cause == LpCause::kTakeBack) {
        openMine();
        path.prepare();
        if (cause == LpCause::kTakeBack) {
          ControllerRuntime& runtime = OrvexPlugin_Runtime();
          runtime.budget.limit = runtime.budget.used + 4096;
        }
        LpRefusal counting{0, 0, cause == LpCause::kTakeBack, Window_XmlRefusedLoads()};
        MemAllocFilter filter{LpRefuse, &counting};
        Mem_SetAllocFilter(&filter);
        path.run();
        Mem_SetAllocFilter(nullptr);
        OrvexPlugin_Runtime().budget.limit = limit_;
        total = counting.seen;
        ASSERT_GT(total, 0) << path.name << ": " << LpCauseName(cause);
      }
      const std::vector<int64_t> points =
          total > 1 ? std::vector<int64_t>{1, total / 5, total / 2, total * 4 / 5, total} : std::vector<int64_t>{0};
      for (int64_t k : points) {
        SCOPED_TRACE(std::string(path.name) + ", " + LpCauseName(cause) + (k ? ", allocation " + std::to_string(k) +
                                                                                 " of " + std::to_string(total)
                                                                           : std::string()));
        openMine();
        path.prepare();
        const std::string before = Session::ProjectText();
        const std::string beforePath = Editor_Document().projectPath.c_str();
        ControllerRuntime& runtime = OrvexPlugin_Runtime();
        if (cause == LpCause::kBudget || cause == LpCause::kTakeBack) runtime.budget.limit = runtime.budget.used + 4096;
        LpRefusal refusal{k, 1, cause == LpCause::kTakeBack, Window_XmlRefusedLoads()};
        MemAllocFilter filter{LpRefuse, &refusal};
        Boxes().clear();
        if (k) Mem_SetAllocFilter(&filter);
        path.run();
        Mem_SetAllocFilter(nullptr);
        runtime.budget.limit = limit_;
        const std::string now = Session::ProjectText();
        const std::string nowPath = Editor_Document().projectPath.c_str();
        // What the text should have added: all of it, over what the
        // project held (Open: in its place).
        std::array<size_t, kLpKinds.size()> wanted = LpCounts(path.replaces ? std::string() : before);
        const bool duplicate = std::string(path.name) == "Duplicate";
        std::array<size_t, kLpKinds.size()> text = LpCounts(duplicate ? LpPayload("zpageA", kFaders) : payload);
        // A duplicated page shows the picture it showed: its bytes are the
        // project's already.
        if (duplicate) text.back() = 0;
        for (size_t n = 0; n < wanted.size(); n++) wanted[n] += text[n];
        if (Boxes().empty()) {
          ++whole;
          EXPECT_NE(LpCause::kBudget, cause) << "a load past the budget was not refused";
          EXPECT_EQ(wanted, LpCounts(now));
          continue;
        }
        ASSERT_EQ(1u, Boxes().size()) << Boxes()[0] << " / " << Boxes()[1];
        if (nowPath.empty() && !beforePath.empty()) {
          // What the refused load made could not all be taken back: the
          // project names no file, and the box says so.
          ++fileless;
          EXPECT_TRUE(Boxes()[0].find("could not be") != std::string::npos) << Boxes()[0];
          continue;
        }
        ++refused;
        EXPECT_EQ(beforePath, nowPath);
        const std::string kept = project_fuzz::WithoutShownPage(before);
        const std::string back = project_fuzz::WithoutShownPage(now);
        EXPECT_TRUE(kept == back) << Boxes()[0] << "\n" << project_fuzz::FirstDifference(kept, back);
        if (cause == LpCause::kBudget) {
          EXPECT_NE(std::string::npos, Boxes()[0].find("could be made within")) << Boxes()[0];
        }
      }
    }
  }
  std::printf("loads kept whole: %d, refused with the project kept: %d, refused without the file: %d\n", whole,
              refused, fileless);
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
}

// A fader "F" on a page "Twins" holding the elements given.
std::string LpTwinFader(const std::string& elements) {
  return "<WINDOW class=\"QUIBINTERFACE\" text=\"Twins\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\">\n"
         "<WINDOW class=\"Fader\" text=\"F\" x=\"10\" y=\"10\" width=\"20\" height=\"90\" state=\"1\">\n" +
         elements + "</WINDOW>\n</WINDOW>\n";
}

// One parent holding two elements of one class and name, opened as a file,
// opened inside a COPY of a file, and pasted: two windows of one name are
// two windows (the second under a free name, as a paste names it); two
// scripts, variables or custom MIDI messages of one name on one object are
// refused whole with the count and the name, the project that was open
// kept, except where a COPY gives the records directly in it free names.
TEST_F(LoadPathsTest, TwoElementsOfOneNameUnderOneParentAreNeverOne) {
  const std::string twoFaders =
      "<WINDOW class=\"QUIBINTERFACE\" text=\"Twins\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\">\n"
      "<WINDOW class=\"Fader\" text=\"Fader\" x=\"10\" y=\"10\" width=\"20\" height=\"90\" state=\"1\"/>\n"
      "<WINDOW class=\"Fader\" text=\"Fader\" x=\"40\" y=\"10\" width=\"20\" height=\"90\" state=\"1\"/>\n"
      "</WINDOW>\n";
  const std::string rootScripts =
      "<SCRIPT name=\"s()\" script=\"a=1;\"/>\n<SCRIPT name=\"s()\" script=\"a=2;\"/>\n";
  const std::string faderScripts = LpTwinFader(rootScripts);
  const std::string faderVariables = LpTwinFader("<VARIABLE name=\"gain=1\"/>\n<VARIABLE name=\"gain=2\"/>\n");
  const std::string faderMidi = LpTwinFader(
      "<MIDIOUT name=\"m\" message=\"176\" data1=\"1\"/>\n<MIDIOUT name=\"m\" message=\"176\" data1=\"2\"/>\n");
  // A fader's own variable named twice is the fader's, updated twice.
  const std::string faderOwn =
      LpTwinFader("<PARAM name=\"x\" value=\"0.25\" send=\"1\"/>\n<PARAM name=\"x\" value=\"0.5\" send=\"1\"/>\n");
  const std::string scriptsTwice = "1 of 2 scripts could be made (a name is used twice: s)";
  const std::string variablesTwice = "1 of 2 variables could be made (a name is used twice: gain)";
  const std::string midiTwice = "1 of 2 custom MIDI messages could be made (a name is used twice: m)";
  enum class Way { kOpen, kOpenCopy, kPaste };
  struct Row {
    const char* name;
    Way way;
    std::string body;
    std::string refusal;  // the box's text (empty: made whole, no box)
    const char* counted;  // in the saved project when made whole
    size_t count;
  };
  const Row rows[] = {
      {"Open: two faders of one name", Way::kOpen, twoFaders, "", "<WINDOW class=\"Fader\" text=\"Fader", 2},
      {"Open: two root scripts of one name", Way::kOpen, rootScripts, scriptsTwice, "", 0},
      {"Open: two scripts of one name on a fader", Way::kOpen, faderScripts, scriptsTwice, "", 0},
      {"Open: two variables of one name on a fader", Way::kOpen, faderVariables, variablesTwice, "", 0},
      {"Open: two custom MIDI messages of one name on a fader", Way::kOpen, faderMidi, midiTwice, "", 0},
      {"Open: a fader's own variable named twice", Way::kOpen, faderOwn, "", "<PARAM name=\"x=\" value=\"0.5\"", 1},
      {"a COPY in a file: two faders of one name", Way::kOpenCopy, twoFaders, "",
       "<WINDOW class=\"Fader\" text=\"Fader", 2},
      {"a COPY in a file: two root scripts of one name (free names)", Way::kOpenCopy, rootScripts, "",
       "<SCRIPT name=\"s", 2},
      {"a COPY in a file: two scripts of one name on a fader", Way::kOpenCopy, faderScripts, scriptsTwice, "", 0},
      {"a COPY in a file: two variables of one name on a fader", Way::kOpenCopy, faderVariables, variablesTwice, "",
       0},
      {"Paste: two variables of one name on a fader", Way::kPaste, faderVariables, variablesTwice, "", 0},
  };
  ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), kLpMine));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
    Editor_Document().history.markSaved();
    const std::string before = Session::ProjectText();
    Boxes().clear();
    if (row.way == Way::kPaste) {
      const std::string text = LpLibrary(row.body);
      ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
      Editor_Document().clearSelection();
      Editor_runCommand(FourCC("past"), 0);
    } else {
      const std::string body = row.way == Way::kOpenCopy ? "<COPY>\n" + row.body + "</COPY>\n" : row.body;
      ASSERT_TRUE(project_fuzz::WriteFile(Path("twins.qbml"), LpProjectFile(body)));
      Editor_openProject(Path("twins.qbml").c_str());
    }
    if (row.refusal.empty()) {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      std::string saved;
      ASSERT_EQ("", session_.Save(Path("saved.qbml"), &saved));
      EXPECT_EQ(row.count, CountOf(saved, row.counted)) << saved;
      continue;
    }
    EXPECT_EQ(1u, Boxes().size()) << "the refusal is told once";
    if (Boxes().size() != 1) continue;
    std::printf("%s: %s\n", row.name, Boxes()[0].c_str());
    EXPECT_NE(std::string::npos, Boxes()[0].find(row.refusal)) << Boxes()[0];
    EXPECT_EQ(project_fuzz::WithoutShownPage(before), project_fuzz::WithoutShownPage(Session::ProjectText()))
        << "the project that was open stays";
    EXPECT_EQ(Path("mine.qbml"), Editor_Document().projectPath.c_str());
  }
}

}  // namespace
