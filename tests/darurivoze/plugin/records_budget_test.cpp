// A project file whose scripts, variables or MIDI outputs cannot all be
// made is refused whole by Open: one box says which kind fell short and how
// many of how many records could be made, and the project that was open
// stays as it was, so that Save writes what it held. A failed allocation
// anywhere in an Open either leaves every record of the file in the
// project or leaves the project that was open, with one box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/memory_testing.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/routing.h"
#include "runtime/script.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::CountOf;

std::string RecordsFile(const std::string& body) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + body + "</QBML>\n";
}

// A page with a fader around `inside`.
std::string PageWithFader(const std::string& inside, const std::string& page = "Page") {
  return "<WINDOW class=\"QUIBINTERFACE\" text=\"" + page + "\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
         "group=\"0\"><WINDOW class=\"Fader\" text=\"Level\" x=\"10\" y=\"10\" width=\"30\" height=\"100\" "
         "state=\"1\">" +
         inside + "</WINDOW></WINDOW>\n";
}

std::string Scripts(int32_t count, const char* prefix) {
  std::string text;
  for (int32_t k = 0; k < count; k++) {
    text += "<SCRIPT name=\"" + std::string(prefix) + std::to_string(k) + "()\" script=\"v=" + std::to_string(k) +
            ";\"/>\n";
  }
  return text;
}

std::string Variables(int32_t count) {
  std::string text;
  for (int32_t k = 0; k < count; k++) text += "<VARIABLE name=\"n" + std::to_string(k) + "=" + std::to_string(k) + "\"/>\n";
  return text;
}

// Variables whose MIDI mappings hear notes on every channel: each mapping
// keeps 16 x 128 input records.
std::string MappedVariables(int32_t count) {
  std::string text;
  for (int32_t k = 0; k < count; k++) {
    text += "<VARIABLE name=\"n" + std::to_string(k) + "=0\" midi_target=\"0\" midi_message=\"0x90,0x9F,0,127\"/>\n";
  }
  return text;
}

std::string MidiOutputs(int32_t count) {
  std::string text;
  for (int32_t k = 0; k < count; k++) {
    text += "<MIDIOUT name=\"m" + std::to_string(k) + "\" message=\"176\" data1=\"" + std::to_string(k % 128) +
            "\" data2=\"x\"/>\n";
  }
  return text;
}

// The records of the files above a text holds (a widget's own variables
// and the project's records aside).
std::vector<size_t> Records(const std::string& text) {
  return {CountOf(text, "<SCRIPT name=\"s"), CountOf(text, "<SCRIPT name=\"w"), CountOf(text, "<VARIABLE name=\"n"),
          CountOf(text, "<MIDIOUT name=\"m"), CountOf(text, "<WINDOW ")};
}

// The project open before each load: a page with a fader that holds a
// variable and a script, and a script of the project's own.
const std::string kOpenBefore =
    RecordsFile("<SCRIPT name=\"mine()\" script=\"a=1;\"/>\n" +
                PageWithFader("<VARIABLE name=\"gain=2\"/><SCRIPT name=\"own()\" script=\"gain=3;\"/>"));

class RecordsBudgetTest : public EditorSessionTest {
 protected:
  // Opens the project of kOpenBefore and answers what Save writes of it.
  std::string OpenBefore() {
    EXPECT_TRUE(project_fuzz::WriteFile(Path("before.qbml"), kOpenBefore));
    EXPECT_EQ(1, session_.Open(Path("before.qbml")));
    std::string saved;
    EXPECT_EQ("", session_.Save(Path("before.qbml"), &saved));
    return saved;
  }

  // The project is the one OpenBefore left: its path, and what Save writes.
  void ExpectBefore(const std::string& saved) {
    EXPECT_EQ(Path("before.qbml"), Editor_Document().projectPath.c_str());
    std::string again;
    ASSERT_EQ("", session_.Save(Path("again.qbml"), &again));
    EXPECT_EQ(saved, again) << project_fuzz::FirstDifference(saved, again);
  }
};

// Open of a file of more scripts, variables or MIDI outputs than the budget
// has room for is refused whole, naming the kind and how many of how many
// could be made; the project that was open stays. A file of a few of each
// opens whole and is saved with every record. The budget is lowered to what
// the open project uses and 256 KiB more, so that a few thousand records
// pass it.
TEST_F(RecordsBudgetTest, OpenRefusesAFileWhoseRecordsDoNotFitAndKeepsTheProject) {
  constexpr uint64_t kRoom = 256 * 1024;
  // Each record takes at least its own size from the budget: four times
  // the room's worth cannot fit.
  const int32_t scripts = int32_t(4 * kRoom / sizeof(SCRIPT));
  const int32_t variables = int32_t(4 * kRoom / sizeof(RuntimeExpression));
  const int32_t outputs = int32_t(4 * kRoom / sizeof(CUSTOMMIDI));
  // A variable with such a mapping takes at least the input records'
  // size.
  const int32_t mapped = int32_t(4 * kRoom / (2048 * sizeof(MidiInputRecord)));
  struct Case {
    const char* name;
    std::string file;
    const char* kind;  // the kind the box names, null when the file fits
    int32_t count;     // records of that kind in the file
  };
  const Case cases[] = {
      {"root scripts", RecordsFile(Scripts(scripts, "s")), "scripts", scripts},
      {"variables on a widget", RecordsFile(PageWithFader(Variables(variables))), "variables", variables},
      {"variables on a widget whose MIDI mappings hear 2 048 messages each",
       RecordsFile(PageWithFader(MappedVariables(mapped))), "variables", mapped},
      {"custom MIDI on a widget", RecordsFile(PageWithFader(MidiOutputs(outputs))), "custom MIDI messages", outputs},
      {"a few of each", RecordsFile(Scripts(20, "s") + PageWithFader(Variables(20) + MidiOutputs(20) + Scripts(20, "w")) +
                                      PageWithFader(MappedVariables(1), "Mapped")),
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrvexPlugin_Runtime().budget.limit = limit_;
    const std::string before = OpenBefore();
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    runtime.budget.limit = (uint64_t(runtime.budget.used) + 1023) / 1024 * 1024 + kRoom;
    const std::string budget = std::to_string(runtime.budget.limit / 1024) + " KiB";
    ASSERT_TRUE(project_fuzz::WriteFile(Path("records.qbml"), c.file));
    Boxes().clear();
    const int32_t opened = Editor_openProject(Path("records.qbml").c_str());
    if (!c.kind) {
      EXPECT_EQ(1, opened);
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      std::string saved;
      ASSERT_EQ("", session_.Save(Path("saved.qbml"), &saved));
      EXPECT_EQ(Records(c.file), Records(saved)) << saved;
      continue;
    }
    EXPECT_EQ(0, opened);
    ASSERT_EQ(1u, Boxes().size());
    const std::string& box = Boxes()[0];
    std::printf("Open of %d %s: %s\n", c.count, c.name, box.c_str());
    const std::string head = "Error: Out of memory: ";
    const std::string tail = " of " + std::to_string(c.count) + " " + c.kind + " could be made within the " + budget +
                             " memory budget; the project was not opened";
    ASSERT_EQ(0u, box.find(head)) << box;
    ASSERT_GT(box.size(), head.size() + tail.size()) << box;
    EXPECT_EQ(tail, box.substr(box.size() - tail.size())) << box;
    const std::string made = box.substr(head.size(), box.size() - head.size() - tail.size());
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(std::string::npos, made.find_first_not_of("0123456789")) << box;
    EXPECT_LT(std::stol(made), long(c.count)) << box;
    EXPECT_GT(std::stol(made), 0L) << box;
    runtime.budget.limit = limit_;
    ExpectBefore(before);
  }
}

// Refuses the k-th allocation (counted from when it is installed) and
// counts them all.
struct KthRefusal {
  int64_t k = 0;  // 0: none
  int64_t seen = 0;
  bool refused = false;
};

// A plain Open during which one allocation fails, at points spread over the
// whole command (reading the file, making the windows, the records, the
// inspectors): either the file opens with every record, or the project that
// was open stays, as Save writes it, and one box says why.
TEST_F(RecordsBudgetTest, AFailedAllocationDuringOpenKeepsEveryRecordOrTheProjectThatWasOpen) {
  const std::string file = RecordsFile(Scripts(6, "s") + PageWithFader(Variables(6) + MidiOutputs(6) + Scripts(6, "w")));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("records.qbml"), file));
  KthRefusal refusal;
  MemAllocFilter filter;
  filter.user = &refusal;
  filter.refuse = [](void* user, int32_t, uint32_t) {
    KthRefusal* r = static_cast<KthRefusal*>(user);
    if (++r->seen != r->k) return false;
    r->refused = true;
    return true;
  };
  // How many allocations a whole Open makes.
  OpenBefore();
  Mem_SetAllocFilter(&filter);
  ASSERT_EQ(1, Editor_openProject(Path("records.qbml").c_str()));
  Mem_SetAllocFilter(nullptr);
  const int64_t total = refusal.seen;
  ASSERT_GT(total, 100);
  constexpr int32_t kPoints = 24;
  int32_t refusedLoads = 0;
  for (int32_t i = 0; i < kPoints; i++) {
    const int64_t k = 1 + total * i / kPoints;
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
    const std::string before = OpenBefore();
    Boxes().clear();
    refusal = KthRefusal{k, 0, false};
    Mem_SetAllocFilter(&filter);
    const int32_t opened = Editor_openProject(Path("records.qbml").c_str());
    Mem_SetAllocFilter(nullptr);
    ASSERT_TRUE(refusal.refused);
    if (opened) {
      std::string saved;
      ASSERT_EQ("", session_.Save(Path("saved.qbml"), &saved));
      EXPECT_EQ(Records(file), Records(saved)) << saved;
      continue;
    }
    ASSERT_EQ(1u, Boxes().size());
    std::printf("allocation %lld refused: %s\n", static_cast<long long>(k), Boxes()[0].c_str());
    if (Boxes()[0].find("could be made") != std::string::npos) refusedLoads++;
    ExpectBefore(before);
  }
  // Some of the points fall where records are made.
  EXPECT_GT(refusedLoads, 0);
}

}  // namespace

// The file of the report: one page and 150 000 root scripts, at the real
// 128 MiB budget. Open refuses it whole and says so; Save then writes the
// project that was open.
TEST_F(RecordsBudgetTest, OpenOf150000RootScriptsAtTheRealBudgetIsRefused) {
  constexpr int32_t kScripts = 150000;
  ASSERT_EQ(uint64_t(128) << 20, OrvexPlugin_Runtime().budget.limit);
  const std::string before = OpenBefore();
  const std::string file =
      RecordsFile("<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" "
                  "state=\"1\" group=\"0\"/>\n" +
                  Scripts(kScripts, "s"));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("scripts.qbml"), file));
  Boxes().clear();
  EXPECT_EQ(0, Editor_openProject(Path("scripts.qbml").c_str()));
  ASSERT_EQ(1u, Boxes().size());
  std::printf("Open of %zu bytes, %d root scripts: %s\n", file.size(), kScripts, Boxes()[0].c_str());
  EXPECT_EQ(0u, Boxes()[0].find("Error: Out of memory: ")) << Boxes()[0];
  EXPECT_NE(std::string::npos, Boxes()[0].find(" of 150000 scripts could be made within the 128 MiB memory budget; "
                                               "the project was not opened"))
      << Boxes()[0];
  std::string saved;
  ASSERT_EQ("", session_.Save(Path("saved.qbml"), &saved));
  std::printf("Save then wrote %zu scripts\n", CountOf(saved, "<SCRIPT "));
  EXPECT_EQ(before, saved);
}
