// Every way a text comes into the project (Open, a COPY in an opened file,
// Import, Paste, Duplicate, a project or an edit text from the device) and
// every way a change is taken back (a load refused, the history refusing
// its entry, the plug-ins refusing a change, an Undo or a Redo) over a text
// of every kind of element (pages, widgets, scripts, variables, custom
// MIDI, pictures), each cut short by every cause (the memory budget, names
// taken many times over, the k-th allocation refused at points spread over
// the whole command, and an allocation refused while the change is taken
// back): afterwards either every element of the text is in the saved
// project, or the saved project is the one before (the page shown too) and
// one box named the shortfall, or, when the take-back could not complete,
// the project no longer names its file, the box says so and Save asks for
// a name. And where one parent holds two elements of one class and name,
// they never come out as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "platform/host/clipboard.h"
#include "platform/host/dialog_answers_testing.h"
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

// n project-level records of each kind (variables, scripts, custom MIDI),
// one of each in turn, and a picture every 100, named as the payload's are
// counted.
std::string LpRootRecords(int32_t n) {
  std::string text;
  for (int32_t k = 0; k < n; k++) {
    const std::string m = std::to_string(k);
    text += "<VARIABLE name=\"zvr" + m + "=1\"/>\n<SCRIPT name=\"zsr" + m + "()\" script=\"zvr" + m +
            "=2;\"/>\n<MIDIOUT name=\"zmr" + m + "\" message=\"176\" data1=\"" + std::to_string(k % 128) +
            "\" data2=\"x\"/>\n";
    if (k % 100 == 0) text += LpPicture("zpr" + m, uint32_t(k / 100 + 7));
  }
  return text;
}

std::string LpProjectFile(const std::string& body) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + body + "</QBML>\n";
}

std::string LpLibrary(const std::string& body) { return "<QBML>\n<MODULE version=\"5800\"/>\n" + body + "</QBML>\n"; }

// An empty page "Tail", hidden.
const std::string kLpTail =
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Tail\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"0\" "
    "group=\"0\">\n</WINDOW>\n";

// The project open before each load: a page "Mine" (shown) whose faders
// carry the names the payload uses, so that every pasted name is taken, and
// a page after it (pages a load adds come after it: their going would show
// it).
const std::string kLpMine = LpProjectFile(LpPayload("Mine", 12) + kLpTail);

// Why a load falls short: names taken (nothing falls short), the budget,
// the k-th allocation, or the change refused (by the budget, or by what
// takes the path's change back: LpBack) and then the k-th allocation of
// its take-back.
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
      return "refused, then an allocation of the take-back";
  }
  return "";
}

// Set once the change under test is being taken back: a load of it was
// refused, the plug-ins refused it, or the history refused its entry.
bool g_lpTakingBack = false;

// Refuses allocations from the k-th on (`times` of them) of what it
// counts: every allocation, or with `afterRefusal` only those inside a
// load that starts once the change is being taken back (the take-back).
// With entryAtLeast, the first allocation of at least that many bytes
// made outside every load after a load (the history's entry for the
// action the load applied) is refused too, and the take-back begins.
struct LpRefusal {
  int64_t k = 0;  // 0: none (counting)
  int64_t times = 1;
  bool afterRefusal = false;
  uint64_t refusedLoads = 0;
  int64_t entryAtLeast = 0;
  int64_t seen = 0;
  int64_t refused = 0;
  bool loadSeen = false;
  bool entryRefused = false;
};

bool LpRefuse(void* user, int32_t size, uint32_t) {
  LpRefusal* r = static_cast<LpRefusal*>(user);
  if (Window_XmlLoadSerial() != 0) {
    r->loadSeen = true;
  } else if (r->entryAtLeast > 0 && r->loadSeen && !r->entryRefused && size >= r->entryAtLeast) {
    r->entryRefused = true;
    g_lpTakingBack = true;
    return true;
  }
  if (Window_XmlRefusedLoads() != r->refusedLoads) g_lpTakingBack = true;
  if (r->afterRefusal && (!g_lpTakingBack || Window_XmlLoadSerial() == 0)) return false;
  if (++r->seen < r->k || r->k == 0 || r->refused >= r->times) return false;
  ++r->refused;
  return true;
}

// Stands for the device whose upload the user cancelled: every change is
// refused ("Action Canceled") and taken back. The editor's plug-in is set
// aside while it stands in (its change hooks still run).
class LpRefusingPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string*) override {
    g_lpTakingBack = true;
    return Error_Set("Action Canceled");
  }
  void beforeChange() override { OrvexPlugin_Instance().beforeChange(); }
  void afterChange() override { OrvexPlugin_Instance().afterChange(); }
};

struct LpRefusingScope {
  LpRefusingPlugin plugin;
  LpRefusingScope() {
    Editor_Plugins().remove(&OrvexPlugin_Instance());
    Editor_Plugins().append(&plugin);
  }
  ~LpRefusingScope() {
    Editor_Plugins().remove(&plugin);
    Editor_Plugins().append(&OrvexPlugin_Instance());
  }
  LpRefusingScope(const LpRefusingScope&) = delete;
  LpRefusingScope& operator=(const LpRefusingScope&) = delete;
};

// A text from the device, as the link hands it to the runtime, then the
// frame hook that applies what was held and tells what failed.
void LpDeviceText(const std::string& text, int32_t partTags) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  OrvexPlugin_installDeviceHooks();
  OrvexPlugin_setDeviceTextPartTags(partTags);
  (void)runtime.applyProjectText(&runtime, text.c_str(), int32_t(text.size()));
  OrvexPlugin_onFrame(nullptr, nullptr);
  OrvexPlugin_setDeviceTextPartTags(-1);
  OrvexPlugin_removeDeviceHooks();
}

// The page the runtime shows ("" for none).
std::string LpShownPage() {
  WINDOW* shown = OrvexPlugin_Runtime().currentInterface;
  return Window_IsValid(shown) ? shown->text.c_str() : "";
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

// What takes a change back besides a load refused (by the budget, the
// cause kBudget): the history refusing the action's entry, or the
// plug-ins refusing the change. With these kTakeBack leaves the budget as
// it is and refuses allocations of that take-back.
enum class LpBack { kRefusedLoad, kHistory, kPlugins };

// One way in: what it does (with the cause in force) and whether it
// replaces the project (Open) or adds to it.
struct LpPath {
  const char* name;
  bool replaces;
  // Readies the project and the input; runs nothing of the load.
  std::function<void()> prepare;
  std::function<void()> run;
  LpBack back = LpBack::kRefusedLoad;
  // kTakeBack refuses each allocation of the take-back in turn (not only
  // at points spread over it).
  bool everyTakeBack = false;
  // The text whose elements the path makes (null: the payload).
  const std::string* made = nullptr;
};

TEST_F(LoadPathsTest, EveryPathEveryKindEveryCauseKeepsAllOrNothing) {
  constexpr int32_t kFaders = 12;
  const std::string payload = LpPayload("zpageA", kFaders) + LpPayload("zpageB", kFaders);
  const std::string mine = Path("mine.qbml");
  ASSERT_TRUE(project_fuzz::WriteFile(mine, kLpMine));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("load.qbml"), LpProjectFile(payload)));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("copy.qbml"), LpProjectFile("<COPY>\n" + payload + "</COPY>\n")));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("load.qblib"), LpLibrary(payload)));
  const std::string deviceProject = "<RESET/><PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + payload;
  // A project whose refusal names every kind: the budget runs out among its
  // pages, and its project-level records come after them.
  const std::string deviceRecords =
      "<RESET/><PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + payload + LpRootRecords(1000);
  // The project the loads start from; Duplicate's holds the payload's pages
  // too, the first of them selected.
  auto openMine = [&] {
    ASSERT_EQ(1, session_.Open(mine));
    Editor_Document().history.markSaved();
  };
  auto clip = [&] {
    const std::string text = LpLibrary(payload);
    ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
    Editor_Document().clearSelection();
  };
  // The payload pasted (and accepted) before an Undo or a Redo.
  auto pasted = [&] {
    clip();
    Editor_runCommand(FourCC("past"), 0);
    ASSERT_NE(std::string::npos, Session::ProjectText().find("text=\"zpageB\""));
    Editor_Document().history.markSaved();
  };
  const LpPath paths[] = {
      {"Open", true, [] {}, [&] { Editor_openProject(Path("load.qbml").c_str()); }},
      {"Open of a COPY", true, [] {}, [&] { Editor_openProject(Path("copy.qbml").c_str()); }},
      {"Import", false, [&] { Editor_selectItem(Page("Mine"), 1); }, [&] { Session::Import(Path("load.qblib")); }},
      {"Paste", false, clip, [] { Editor_runCommand(FourCC("past"), 0); }},
      {"Duplicate", false,
       [&] {
         dstring add;
         add.set(("<COPY>\n" + LpPayload("zpageA", kFaders) + kLpTail + "</COPY>\n").c_str());
         Editor_Document().doAction("Add", &add, nullptr);
         Editor_Document().history.markSaved();
         // The page shown is the last one the action made, after the one
         // duplicated.
         Editor_selectItem(Page("zpageA"), 1);
       },
       [] { Editor_runCommand(FourCC("dupl"), 0); }},
      {"A project from the device", true, [] {}, [&] { LpDeviceText(deviceProject, -1); }, LpBack::kRefusedLoad,
       true},
      {"A project from the device, in parts", true, [] {}, [&] { LpDeviceText(deviceProject, 32); }},
      {"A project from the device with records of its own", true, [] {}, [&] { LpDeviceText(deviceRecords, -1); },
       LpBack::kRefusedLoad, false, &deviceRecords},
      {"An edit text from the device", false, [] {}, [&] { LpDeviceText(payload, -1); }},
      {"Paste the history cannot record", false, clip, [] { Editor_runCommand(FourCC("past"), 0); }, LpBack::kHistory},
      {"Paste the plug-ins refuse", false, clip,
       [] {
         LpRefusingScope refusing;
         Editor_runCommand(FourCC("past"), 0);
       },
       LpBack::kPlugins},
      {"Undo the plug-ins refuse", false, pasted,
       [] {
         LpRefusingScope refusing;
         Editor_undo();
       },
       LpBack::kPlugins},
      {"Redo the plug-ins refuse", false,
       [&] {
         pasted();
         ASSERT_EQ(1, Editor_undo());
       },
       [] {
         LpRefusingScope refusing;
         Editor_redo();
       },
       LpBack::kPlugins},
  };
  int32_t whole = 0, refused = 0, fileless = 0;
  size_t longestFileless = 0;
  for (const LpPath& path : paths) {
    for (LpCause cause : {LpCause::kNone, LpCause::kBudget, LpCause::kAllocation, LpCause::kTakeBack}) {
      // The budget refuses the load, unless something else takes the
      // change back before it.
      const bool lowBudget =
          cause == LpCause::kBudget || (cause == LpCause::kTakeBack && path.back == LpBack::kRefusedLoad);
      const int64_t entryAtLeast = path.back == LpBack::kHistory ? int64_t(payload.size()) : 0;
      // How many allocations the whole command makes, for the points of
      // the allocation causes.
      int64_t total = 1;
      if (cause == LpCause::kAllocation || cause == LpCause::kTakeBack) {
        openMine();
        path.prepare();
        ControllerRuntime& runtime = OrvexPlugin_Runtime();
        if (lowBudget) runtime.budget.limit = runtime.budget.used + 4096;
        g_lpTakingBack = false;
        LpRefusal counting{0, 0, cause == LpCause::kTakeBack, Window_XmlRefusedLoads(), entryAtLeast};
        MemAllocFilter filter{LpRefuse, &counting};
        Boxes().clear();
        Mem_SetAllocFilter(&filter);
        path.run();
        Mem_SetAllocFilter(nullptr);
        runtime.budget.limit = limit_;
        total = counting.seen;
        ASSERT_GT(total, 0) << path.name << ": " << LpCauseName(cause);
      }
      std::vector<int64_t> points{0};
      if (cause == LpCause::kAllocation || cause == LpCause::kTakeBack) {
        points.clear();
        if (cause == LpCause::kTakeBack && path.everyTakeBack) {
          for (int64_t k = 1; k <= total; k++) points.push_back(k);
        } else {
          for (int64_t k : {int64_t(1), total / 5, total / 2, total * 4 / 5, total}) {
            if (k >= 1 && (points.empty() || k > points.back())) points.push_back(k);
          }
        }
      }
      int32_t caseWhole = 0, caseRefused = 0, caseFileless = 0;
      for (int64_t k : points) {
        SCOPED_TRACE(std::string(path.name) + ", " + LpCauseName(cause) + (k ? ", allocation " + std::to_string(k) +
                                                                                 " of " + std::to_string(total)
                                                                           : std::string()));
        openMine();
        path.prepare();
        const std::string before = Session::ProjectText();
        const std::string beforePath = Editor_Document().projectPath.c_str();
        const std::string shownBefore = LpShownPage();
        ControllerRuntime& runtime = OrvexPlugin_Runtime();
        if (lowBudget) runtime.budget.limit = runtime.budget.used + 4096;
        g_lpTakingBack = false;
        LpRefusal refusal{k, 1, cause == LpCause::kTakeBack, Window_XmlRefusedLoads(), entryAtLeast};
        MemAllocFilter filter{LpRefuse, &refusal};
        Boxes().clear();
        Mem_SetAllocFilter(&filter);
        path.run();
        Mem_SetAllocFilter(nullptr);
        runtime.budget.limit = limit_;
        const std::string now = Session::ProjectText();
        const std::string nowPath = Editor_Document().projectPath.c_str();
        // What the text should have added: all of it, over what the
        // project held (Open: in its place).
        std::array<size_t, kLpKinds.size()> wanted = LpCounts(path.replaces ? std::string() : before);
        const bool duplicate = std::string(path.name) == "Duplicate";
        std::array<size_t, kLpKinds.size()> text =
            LpCounts(duplicate ? LpPayload("zpageA", kFaders) : path.made ? *path.made : payload);
        // A duplicated page shows the picture it showed: its bytes are the
        // project's already.
        if (duplicate) text.back() = 0;
        for (size_t n = 0; n < wanted.size(); n++) wanted[n] += text[n];
        if (Boxes().empty()) {
          ++whole;
          ++caseWhole;
          EXPECT_NE(LpCause::kBudget, cause) << "a load past the budget was not refused";
          EXPECT_EQ(LpBack::kRefusedLoad, path.back) << "a change taken back was not told";
          EXPECT_EQ(wanted, LpCounts(now));
          continue;
        }
        ASSERT_EQ(1u, Boxes().size()) << Boxes()[0] << " / " << Boxes()[1];
        if (nowPath.empty() && !beforePath.empty()) {
          // What the refused change made could not all be taken back: the
          // project names no file, the box says so, and Save asks for a
          // name (refused here) instead of writing over the file.
          ++fileless;
          ++caseFileless;
          EXPECT_TRUE(Boxes()[0].find("could not be") != std::string::npos) << Boxes()[0];
          // The message reaches the user whole, however many kinds it
          // names before its last clause.
          const std::string clause = "Save asks for a name";
          EXPECT_TRUE(Boxes()[0].size() > clause.size() &&
                      Boxes()[0].compare(Boxes()[0].size() - clause.size(), clause.size(), clause) == 0)
              << Boxes()[0];
          longestFileless = std::max(longestFileless, Boxes()[0].size() - Boxes()[0].find(": ") - 2);
          EXPECT_TRUE(Editor_Document().history.isModified());
          const int32_t pending = DialogAnswers_Pending();
          DialogAnswers_Push(DIALOG_FILE_SAVE, 0);
          Boxes().clear();
          Editor_runCommand(FourCC("save"), 0);
          EXPECT_EQ(pending, DialogAnswers_Pending()) << "Save did not ask for a name";
          EXPECT_EQ(kLpMine, project_fuzz::ReadFile(mine)) << "the file that was open was written over";
          continue;
        }
        ++refused;
        ++caseRefused;
        EXPECT_EQ(beforePath, nowPath);
        const std::string kept = project_fuzz::WithoutShownPage(before);
        const std::string back = project_fuzz::WithoutShownPage(now);
        EXPECT_TRUE(kept == back) << Boxes()[0] << "\n" << project_fuzz::FirstDifference(kept, back);
        EXPECT_EQ(shownBefore, LpShownPage()) << Boxes()[0];
        if (cause == LpCause::kBudget && path.back == LpBack::kRefusedLoad) {
          EXPECT_NE(std::string::npos, Boxes()[0].find("could be made within")) << Boxes()[0];
        }
      }
      std::printf("%s, %s: %zu cases; kept whole: %d, refused with the project kept: %d, refused without the file: "
                  "%d\n",
                  path.name, LpCauseName(cause), points.size(), caseWhole, caseRefused, caseFileless);
    }
  }
  std::printf("loads kept whole: %d, refused with the project kept: %d, refused without the file: %d\n", whole,
              refused, fileless);
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(fileless, 0);
  // Some of those messages are longer than the 255 characters a window's
  // text keeps.
  std::printf("the longest message of a project without its file: %zu characters\n", longestFileless);
  EXPECT_GT(longestFileless, 255u);
}

// Refuses the first `times` blocks of text storage (untagged blocks: the
// strings' storage) made from the k-th on; the windows a box is made of
// are not refused.
struct LpTextRefusal {
  int64_t k = 1;
  int64_t times = 1;
  int64_t seen = 0;
  int64_t refused = 0;
};

bool LpRefuseText(void* user, int32_t, uint32_t tag) {
  LpTextRefusal* r = static_cast<LpTextRefusal*>(user);
  if (tag != MEM_TAG_NONE || ++r->seen < r->k || r->refused >= r->times) return false;
  ++r->refused;
  return true;
}

// An Open short of memory for its texts (one allocation refused, or 500 in
// a row, from allocations spread over the command: the first among them),
// through the command's chooser or with the path given (a dropped file,
// the command line): either the file opened whole, or the project that was
// open stays with its file, or (its put-back cut short) it no longer names
// its file; the last two are told in one box, in words.
TEST_F(LoadPathsTest, AnOpenShortOfMemorySaysSo) {
  const std::string mine = Path("mine.qbml");
  const std::string load = Path("load.qbml");
  ASSERT_TRUE(project_fuzz::WriteFile(mine, kLpMine));
  ASSERT_TRUE(project_fuzz::WriteFile(load, LpProjectFile(LpPayload("zpageA", 4))));
  for (const bool chooser : {true, false}) {
    // Runs the Open with the refusal; the text allocations it made.
    auto open = [&](LpTextRefusal* refusal) {
      if (chooser) DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {load});
      MemAllocFilter filter{LpRefuseText, refusal};
      Boxes().clear();
      Mem_SetAllocFilter(&filter);
      if (chooser) {
        Editor_runCommand(FourCC("open"), 0);
      } else {
        Editor_openProject(load.c_str());
      }
      Mem_SetAllocFilter(nullptr);
      return refusal->seen;
    };
    ASSERT_EQ(1, session_.Open(mine));
    LpTextRefusal counting{INT64_MAX, 0};
    const int64_t total = open(&counting);
    ASSERT_GT(total, 10);
    for (const int64_t times : {int64_t(1), int64_t(500)}) {
      int32_t opened = 0, kept = 0, fileless = 0;
      // Each of the first 20, then every 7th.
      for (int64_t k = 1; k <= total; k += k < 20 ? 1 : 7) {
        SCOPED_TRACE(std::string(chooser ? "the command" : "a path given") + ", " + std::to_string(times) +
                     " refused from allocation " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_EQ(1, session_.Open(mine));
        Editor_Document().history.markSaved();
        const std::string before = Session::ProjectText();
        LpTextRefusal refusal{k, times};
        open(&refusal);
        if (Boxes().empty()) {
          ++opened;
          EXPECT_EQ(load, Editor_Document().projectPath.c_str()) << "nothing was opened and nothing was said";
          EXPECT_EQ(1u, CountOf(Session::ProjectText(), "text=\"zpageA\""));
          continue;
        }
        ASSERT_EQ(1u, Boxes().size()) << Boxes()[0] << " / " << Boxes()[1];
        EXPECT_EQ("Error: ", Boxes()[0].substr(0, 7));
        EXPECT_GT(Boxes()[0].size(), 7u) << "the box says nothing";
        if (k == 1 && times == 500) std::printf("%s: %s\n", chooser ? "the command" : "a path given", Boxes()[0].c_str());
        if (Editor_Document().projectPath.length == 0) {
          ++fileless;
          EXPECT_NE(std::string::npos, Boxes()[0].find("Save asks for a name")) << Boxes()[0];
          continue;
        }
        ++kept;
        EXPECT_EQ(mine, Editor_Document().projectPath.c_str()) << Boxes()[0];
        EXPECT_EQ(before, Session::ProjectText()) << Boxes()[0];
        EXPECT_FALSE(Editor_Document().history.isModified());
      }
      std::printf("%s, %lld refused in a row, from points of %lld allocations: opened whole %d, refused with the "
                  "project kept %d, refused without the file %d\n",
                  chooser ? "the Open command" : "an Open of a path given", static_cast<long long>(times),
                  static_cast<long long>(total), opened, kept, fileless);
      EXPECT_GT(kept + fileless, 0);
    }
  }
}

// Records that stand at the top of a pasted or imported text (no WINDOW
// around them) are made where the paste goes: on the selected widget, or
// on the project when the paste goes to a page or to the project itself.
// None is dropped; Undo takes them back.
struct LpRootCase {
  const char* what;
  const char* select;   // the class of the window selected (null: nothing)
  bool empty;           // pasted into a new project
  bool windows;         // the text holds a widget too
  const char* address;  // the OSC address the variable is given where it is made
};

TEST_F(LoadPathsTest, RecordsAtTheTopOfAPasteAreMadeWhereItGoes) {
  const std::string records = "<VARIABLE name=\"zrootv=3\"/>\n<SCRIPT name=\"zroots()\" script=\"zrootv=4;\"/>\n";
  const std::string fader =
      "<WINDOW class=\"Fader\" text=\"zwtop\" x=\"0\" y=\"0\" width=\"20\" height=\"90\" state=\"1\">\n</WINDOW>\n";
  ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), kLpMine));
  const LpRootCase cases[] = {
      {"nothing selected", nullptr, false, false, "/zrootv"},
      {"the page selected", "QUIBINTERFACE", false, false, "/zrootv"},
      {"a Fader selected", "Fader", false, false, "/zw0/zrootv"},
      {"an empty project", nullptr, true, false, "/zrootv"},
      {"the page selected, with a widget", "QUIBINTERFACE", false, true, "/zrootv"},
      {"a Fader selected, with a widget", "Fader", false, true, "/zrootv"},
  };
  for (const LpRootCase& c : cases) {
    for (const bool import : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (import ? " (Import)" : " (Paste)"));
      if (c.empty) {
        Editor_Document().history.markSaved();
        ASSERT_EQ(1, Editor_newProject());
      } else {
        ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
      }
      Editor_Document().clearSelection();
      if (c.select) {
        WINDOW* w = tooltest::FindClass(Editor_Document().root, c.select);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(1, Editor_selectItem(w, 1));
      }
      const std::string before = project_fuzz::WithoutShownPage(Session::ProjectText());
      const std::string text = LpLibrary((c.windows ? fader : std::string()) + records);
      Boxes().clear();
      if (import) {
        ASSERT_TRUE(project_fuzz::WriteFile(Path("records.qblib"), text));
        ASSERT_TRUE(Session::Import(Path("records.qblib")));
      } else {
        ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
        Editor_runCommand(FourCC("past"), 0);
      }
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      const std::string now = Session::ProjectText();
      EXPECT_EQ(1u, CountOf(now, "<VARIABLE name=\"zrootv=3\"")) << now;
      EXPECT_EQ(1u, CountOf(now, "<SCRIPT name=\"zroots()\" script=\"zrootv=4;\"")) << now;
      EXPECT_EQ(1u, CountOf(now, std::string("osc_message=\"") + c.address + "\"")) << now;
      EXPECT_EQ(c.windows ? 1u : 0u, CountOf(now, "<WINDOW class=\"Fader\" text=\"zwtop\"")) << now;
      ASSERT_EQ(1, Editor_undo());
      const std::string undone = project_fuzz::WithoutShownPage(Session::ProjectText());
      EXPECT_TRUE(before == undone) << project_fuzz::FirstDifference(before, undone);
    }
  }
}

// A refused Open puts the project that was open back; an allocation
// refused after that (while the project is brought up to date: its
// expressions compiled again) leaves its saved text as it was: a widget's
// own variable whose code could not be made again is not written with
// values it never had in the file.
TEST_F(LoadPathsTest, ARefusedOpenLeavesTheSavedTextAsItWas) {
  constexpr int32_t kFaders = 2;
  ASSERT_TRUE(project_fuzz::WriteFile(Path("mine.qbml"), LpProjectFile(LpPayload("Mine", kFaders))));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("load.qbml"),
                                      LpProjectFile(LpPayload("zpageA", 3 * kFaders) + LpPayload("zpageB", kFaders))));
  // Refuses the k-th allocation made after the first refused load, in a
  // load or out of one.
  struct AfterRefusal {
    int64_t k = 0;
    uint64_t refusedLoads = 0;
    int64_t seen = 0;
  };
  auto refuse = [](void* user, int32_t, uint32_t) {
    AfterRefusal* r = static_cast<AfterRefusal*>(user);
    if (Window_XmlRefusedLoads() == r->refusedLoads) return false;
    return ++r->seen == r->k;
  };
  int64_t total = 0;
  int32_t kept = 0;
  for (int64_t k = 0; k == 0 || k <= total; k++) {
    ASSERT_EQ(1, session_.Open(Path("mine.qbml")));
    Editor_Document().history.markSaved();
    const std::string before = Session::ProjectText();
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    runtime.budget.limit = runtime.budget.used + 4096;
    AfterRefusal refusal{k, Window_XmlRefusedLoads()};
    MemAllocFilter filter{refuse, &refusal};
    Boxes().clear();
    Mem_SetAllocFilter(&filter);
    Editor_openProject(Path("load.qbml").c_str());
    Mem_SetAllocFilter(nullptr);
    runtime.budget.limit = limit_;
    if (k == 0) {
      total = refusal.seen;
      ASSERT_GT(total, 0);
    }
    // A put-back cut short leaves no file to save over (and says so).
    if (std::string(Editor_Document().projectPath.c_str()).empty()) continue;
    ++kept;
    const std::string now = Session::ProjectText();
    EXPECT_TRUE(project_fuzz::WithoutShownPage(before) == project_fuzz::WithoutShownPage(now))
        << "allocation " << k << " of " << total << ": " << (Boxes().empty() ? "" : Boxes()[0])
        << project_fuzz::FirstDifference(before, now);
  }
  EXPECT_GT(kept, 0);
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
