// A project text from the device gives the same project and the same
// outcome whether the editor applies it whole or in parts (a text of many
// tags goes in parts under the "Receiving" window): every project of the
// corpus, and texts that once read differently, sent by a device played by
// its own process, applied both ways from the same project and compared as
// the editor saves them.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"

using namespace plugtest;

namespace {

// A "/qbml" record carrying the text as a blob (",b"), every byte of it.
std::string BlobRecordBytes(const std::string& text) {
  std::string packet = PaddedBytes("/qbml") + PaddedBytes(",b") + WordBytes(uint32_t(text.size())) + text;
  packet += std::string(4 - packet.size() % 4, '\0');
  return WordBytes(uint32_t(packet.size())) + packet;
}
// The texts of one row of the table.
struct Row {
  std::string name;
  std::string text;
  bool refused = false;  // a project newer than the editor's: told, nothing applied
  bool told = false;     // applied, and one box tells what it could not show
};

// The corpus projects that name a script, variable or custom MIDI message
// of one object twice.
const std::set<std::string> kNamedTwice = {
    "project_corpus/copies.qbml", "project_corpus/function_name_not_signature.qbml",
    "project_corpus/manual_bad_signature.qbml", "project_corpus/names.qbml"};

// The project files the corpus tests open, each sent as the device sends a
// whole project (after "<RESET/>") and as it is (applied over the project
// the editor holds).
std::vector<Row> CorpusRows() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path source(ORVEX_SOURCE_DIR);
  for (const auto& folder : {source / "tests" / "fuzz" / "project_corpus", source / "tests" / "runtime" / "data"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".qbml") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<Row> rows;
  for (const auto& path : files) {
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    const std::string text = FileText(path);
    // A project with pictures the editor cannot show names them in one box,
    // both ways.
    const bool told = path.filename().string().rfind("refused", 0) == 0;
    // A project that names one of its records twice is refused whole, in
    // one box (an edit updates the project's record as named).
    const bool twice = kNamedTwice.count(name) != 0;
    rows.push_back({name + " as a project", "<RESET/>" + text, false, told || twice});
    rows.push_back({name + " as an edit", text, false, told});
  }
  return rows;
}

// The project each row is applied to: a page with a fader, a variable and
// a script of the project, and the project targets set.
const char* kStartProject =
    "<RESET/><PROJECT version=\"5800\" width=\"667\" height=\"331\" osc_target=\"1\" midi_target=\"2\" "
    "kbmouse_target=\"-2\"/><WINDOW class=\"QUIBINTERFACE\" text=\"Start\" x=\"0\" y=\"0\" width=\"667\" "
    "height=\"331\"><WINDOW class=\"Fader\" text=\"F\" x=\"10\" y=\"10\" width=\"40\" height=\"200\"/></WINDOW>"
    "<VARIABLE name=\"v=1\"/><SCRIPT name=\"s()\" script=\"v=2;\" trigger_type=\"4\"/>";

// What applying a text left: the project as the editor saves it, the
// messages the user read and the document's state.
struct Outcome {
  std::string project;
  std::vector<std::string> messages;
  bool modified = false;
  bool replaced = false;
  int32_t undoEntries = 0;
  bool operator==(const Outcome& o) const {
    return project == o.project && messages == o.messages && modified == o.modified && replaced == o.replaced &&
           undoEntries == o.undoEntries;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "modified " << o.modified << ", replaced " << o.replaced << ", undo entries " << o.undoEntries
      << ", messages:";
  for (const std::string& m : o.messages) out << " [" << m << "]";
  return out << "\n" << o.project;
}

std::string ProjectText() {
  dstring text(4096);
  if (!Editor_buildProjectText(&text)) return "(no project text)";
  return std::string(text.c_str(), size_t(text.length));
}

// Sends a text from the device and runs the editor's frames until it was
// applied and its passes ran (a text applied in parts takes frames of its
// own), then until what the user is told about it was shown.
void SendAndApply(PeerProcess& peer, const std::string& text) {
  const uint32_t passes = Runtime_PassCounts(Rt()).recompileAll;
  ASSERT_TRUE(peer.Command("hex " + Hex(BlobRecordBytes(text))));
  ASSERT_TRUE(FramesUntil([&] {
    return Runtime_PassCounts(Rt()).recompileAll != passes && OrvexPlugin_heldDeviceTexts() == 0 &&
           Rt().projectHeld == 0 && Window_GetModal() == nullptr;
  }));
  // The messages are shown by the frame hook once the editor is quiet, and
  // the widgets that move by themselves come to rest.
  std::string last = ProjectText();
  for (int k = 0; k < 2000; k++) {
    MainFrame();
    std::string now = ProjectText();
    if (k >= 4 && now == last) break;
    last = std::move(now);
  }
}

// Applies the text to the start project with device texts going in parts
// (every text, a start tag a part: `inParts`) or whole.
Outcome Apply(PeerProcess& peer, const std::string& text, bool inParts, bool told = false) {
  OrvexPlugin_setDeviceTextPartTags(INT32_MAX);
  SendAndApply(peer, kStartProject);
  Doc().history.clear(0);
  Doc().history.markSaved();
  Doc().projectReplaced = 0;
  BoxesSeen().clear();
  if (told) QueueBox(MB_OK);
  OrvexPlugin_setDeviceTextPartTags(inParts ? 0 : INT32_MAX);
  SendAndApply(peer, text);
  OrvexPlugin_setDeviceTextPartTags(-1);
  Outcome o;
  o.project = ProjectText();
  for (const BoxSeen& box : BoxesSeen()) o.messages.push_back(box.title + ": " + box.text);
  o.modified = Doc().history.isModified();
  o.replaced = Doc().projectReplaced != 0;
  o.undoEntries = Doc().history.undoList.count;
  return o;
}

class DeviceTextsTest : public PluginTest {};

// Every text of the table, applied whole and applied in parts from the
// same project, leaves the same project, says the same and marks the
// document alike. A text that sets a project version newer than the
// editor's is refused before any of it is applied, both ways; a target
// written as "-X" reads the same both ways.
TEST_F(DeviceTextsTest, EveryTextGivesTheSameProjectWholeAndInParts) {
  std::vector<Row> rows = CorpusRows();
  ASSERT_GE(rows.size(), 40u) << "the corpus is missing";
  const size_t corpus = rows.size();
  rows.push_back({"a newer project",
                  "<RESET/><PROJECT version=\"9999\" width=\"320\" height=\"240\"/><WINDOW class=\"QUIBINTERFACE\" "
                  "text=\"Newer\"/><VARIABLE name=\"n=5\"/>",
                  true});
  rows.push_back({"a newer project as an edit",
                  "<PROJECT version=\"5801\"/><COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Newer\"/></COPY>", true});
  rows.push_back({"a keyboard target of \"-X\"",
                  "<RESET/><PROJECT version=\"5800\" kbmouse_target=\"-X\"/><WINDOW class=\"QUIBINTERFACE\" "
                  "text=\"K\"/>"});
  rows.push_back({"a keyboard target of \"-X\" as an edit", "<PROJECT kbmouse_target=\"-X\" osc_target=\"-X\"/>"});
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    const Outcome start = Apply(peer, "", false);
    for (size_t k = 0; k < rows.size(); k++) {
      const Row& row = rows[k];
      SCOPED_TRACE(row.name);
      const Outcome whole = Apply(peer, row.text, false, row.refused || row.told);
      const Outcome parts = Apply(peer, row.text, true, row.refused || row.told);
      EXPECT_EQ(whole, parts) << "whole:\n" << whole << "\nin parts:\n" << parts;
      EXPECT_TRUE(Rt().isConnected());
      if (k < corpus) continue;
      if (row.refused) {
        // Refused whole: the project stays as it was, the user is told why.
        for (const Outcome* o : {&whole, &parts}) {
          EXPECT_EQ(start.project, o->project) << "nothing of a refused text is applied";
          EXPECT_EQ(1u, o->messages.size());
          if (!o->messages.empty()) {
            EXPECT_NE(std::string::npos, o->messages[0].find("newer than supported version 5800")) << o->messages[0];
          }
          EXPECT_FALSE(o->modified);
          EXPECT_FALSE(o->replaced);
        }
      } else {
        EXPECT_NE(start.project, whole.project) << "the text was applied";
        EXPECT_TRUE(whole.messages.empty());
      }
    }
  });
}

}  // namespace
