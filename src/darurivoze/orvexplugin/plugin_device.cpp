// The device connection, the texts uploaded to the connected device, the
// frame hook that keeps the toolbar in step, and synchronisation.
//
// Re-entrancy: 'conn', afterLoad and documentChanged never run a platform
// frame of their own (a forwarded document would nest a load there); a
// project text received from the device while one of them or an editor
// action runs is held and applied by the next frame hook outside them;
// messages about a lost link or a device text that failed are shown the
// same way, once the action that met them has ended. A text with many
// tags is applied in parts by that frame hook, each part bounded by its
// tags and its time, inside the "Receiving" window's modal run: every
// frame between the parts ticks the runtime (which keeps the link alive
// and leaves the half-applied project alone) and draws, and the windows
// the text made are drawn once it is whole.
#include "darurivoze/orvexplugin/plugin_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/button.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/static_text.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_bridge.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/keys.h"
#include "platform/xml_attributes.h"
#include "window/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"

namespace {

constexpr uint32_t kDialogStyle = 0xE5;
constexpr uint32_t kTimerMs = 300;
constexpr ColourWord kGreen = 0x5000;
constexpr const char* kDialogKind = "connection";
// A device's text that may hold more start tags (more '<') than a part is
// applied in parts, one a frame, while the "Receiving" window shows how far
// it got. A part applies steps of kTagsPerStep start tags until it has
// applied kTagsPerPart or spent kPartMicroseconds, so that no frame waits
// long for it whatever the tags cost.
constexpr int32_t kTagsPerPart = 2048;
constexpr int32_t kTagsPerStep = 256;
// The bound in force (tests lower it to send small texts in parts).
int32_t g_tagsPerPart = kTagsPerPart;
constexpr int64_t kPartMicroseconds = 100000;
// The progress bar moves at most this often: each move redraws what lies
// under it, the shown page's windows among them.
constexpr int64_t kProgressMicroseconds = 300000;

struct DeviceState {
  // Inside 'conn', afterLoad or documentChanged.
  int32_t busy = 0;
  // The connection dialog while it runs, and the attempt under way (0
  // none, else the run result it ends with once the link is made).
  WINDOW* dialog = nullptr;
  uint64_t dialogSerial = 0;
  int32_t connecting = 0;
  // Project texts from the device not applied yet, in the order they came:
  // held while an action runs, or past the frame's work. None is dropped:
  // once they hold RUNTIME_HELD_TEXT_BYTES the link stops reading until
  // they were applied.
  std::deque<std::string> held;
  int64_t heldBytes = 0;
  // The text being applied in parts (null: none): the views stay held and
  // further texts wait until it is whole.
  ProjectReceivedText* parts = nullptr;
  // Frames the views and the record items still wait for after a text
  // applied in parts: its last part and the passes take one frame, the
  // first drawing of its windows the next, and the drawing again of the
  // widgets that the first tick of the project changed (a fader's cap, a
  // knob's value) the one after; they catch up in a frame of their own
  // after those, so that none of them keeps the input unread for longer.
  int32_t viewsWait = 0;
  // Device texts that failed since the user was last told, and the first
  // one's reason.
  int32_t failedTexts = 0;
  std::string firstFailure;
  // Messages waiting for the end of an action, each once, in order.
  std::vector<std::pair<std::string, std::string>> pending;
  // The project text applier the runtime had (the project loader's).
  int32_t (*apply)(ControllerRuntime*, const char*, int32_t) = nullptr;
  // The link beforeLoad kept for a file Open that may still be refused:
  // afterLoad drops it, afterPutBack keeps it.
  bool linkKeptForLoad = false;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

struct BusyScope {
  BusyScope() { ++State().busy; }
  ~BusyScope() { --State().busy; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

WINDOW* MainWindow() {
  WINDOW* main = Editor_Document().mainWindow;
  return Window_IsValid(main) ? main : nullptr;
}

void ShowFailure(const char* text) { MessageBox_Show("Connection Failed", text, MB_OK, MainWindow()); }

// A message shown by the next frame hook outside any action and modal loop
// (the same message once).
void Defer(const char* title, const char* text) {
  DeviceState& d = State();
  const std::pair<std::string, std::string> message(title, text);
  if (std::find(d.pending.begin(), d.pending.end(), message) == d.pending.end()) d.pending.push_back(message);
}

// What the user reads when the link went: the runtime's reason (the device
// closed it, or the runtime closed it for what the device sent), then what
// became of the change or upload.
std::string LinkLostText(const char* after) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  std::string text;
  if (runtime.link.lossReason.length > 0) {
    text = runtime.link.lossReason.c_str();
    runtime.link.lossReason.clear();
  } else {
    text = "The connection to the device was lost.";
  }
  if (after && *after) {
    text += ' ';
    text += after;
  }
  return text;
}

bool Quiet() { return State().busy == 0 && Editor_Document().inCommand == 0 && Window_GetModal() == nullptr; }

// The width of a text and the height of a line in the builder's font
// (size 12), measured as its static texts draw them.
void MeasureText(const char* text, int32_t* width, int32_t* height) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  *width = svPomelBridge::FontMetrics_MeasureText(metrics, text).width;
  *height = svPomelBridge::FontMetrics_LineHeight(metrics);
}

void AppendDottedAddress(string* out, uint32_t address) {
  out->appendf("%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

WINDOW* DialogChild(WINDOW* dialog, uint32_t id) { return Window_IsValid(dialog) ? Window_FindById(dialog, id) : nullptr; }

// A text whose start tags may be more than a part.
bool GoesInParts(const char* text, int32_t length) {
  int32_t tags = 0;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '<', size_t(text + length - p))));
       ++p) {
    if (++tags > g_tagsPerPart) return true;
  }
  return false;
}

// The failures of device texts are told once, when the editor is quiet.
void NoteFailedText(int32_t outcome) {
  DeviceState& d = State();
  if (outcome != RUNTIME_TEXT_FAILED) return;
  if (d.failedTexts++ == 0) {
    const string* e = Error_Get();
    d.firstFailure = e && e->length ? e->c_str() : "it could not be read";
  }
}

// What the editor keeps of a text applied: a whole project (one that
// starts with "<RESET/>") replaces the editor's: the history of the one
// replaced is dropped, the project counts as modified, and the file it was
// opened from is not saved over unasked. Any other text that changes the
// project marks it modified; one that changes nothing (an empty text, a
// request for the project, which the editor answers with its own upload,
// or a synchronisation mode) leaves it as it was. What changed is told by
// the runtime's count of the elements the text applied, so a text costs
// what it holds, not a write of the whole project. A reply the device asked
// for that could not be sent, and a text that did not apply whole, are told.
void Applied(ControllerRuntime* runtime, bool replaces, uint32_t before, int32_t outcome, bool putBack = false) {
  EditorDocument& doc = Editor_Document();
  ProjectState* state = Project_State(runtime);
  NoteFailedText(outcome);
  // Pictures the text brought that cannot be shown are kept, and named as
  // Open names them; a text that was taken back kept none of them (and the
  // pictures put back are the project's own, named when they came).
  dstring refusals(256);
  if (putBack) {
    (void)ProjectResources_TakeRefusals(runtime, nullptr);
  } else if (ProjectResources_TakeRefusals(runtime, &refusals) > 0) {
    Defer("Error", refusals.c_str());
  }
  if (!state->replyFailure.empty()) {
    Defer("Upload", state->replyFailure.c_str());
    state->replyFailure.clear();
  }
  // A refused project that was put back changed nothing the user keeps,
  // and a text refused before it applied anything replaces nothing.
  if (putBack) return;
  if (replaces && state->changes != before) {
    doc.clearSelection();
    doc.history.clear(0);
    doc.history.markModified();
    doc.projectOpen = 1;
    doc.projectReplaced = 1;
    doc.updateTitle();
    return;
  }
  if (state->changes == before) return;
  doc.history.markModified();
  doc.projectOpen = 1;
  doc.updateTitle();
}

// The editor's project while a whole project from the device replaces it,
// as a text that puts it back ("<RESET/>" and the project). kept is set for
// a text that replaces (any other replaces nothing); failure says why the
// project could not be written (text is then empty); shownIndex is the
// place of the page the runtime showed among the pages (-1: none).
struct ReplacedProject {
  bool kept = false;
  std::string text;
  std::string failure;
  int32_t shownIndex = -1;
};

// The place among the pages of the page the runtime shows (-1: none).
int32_t ShownPageIndex(ControllerRuntime* runtime) {
  return Window_IsValid(runtime->currentInterface) ? Window_GetIndex(runtime->currentInterface) : -1;
}

// Shows the page at that place among the pages again (none: nothing).
void ShowPageAt(ControllerRuntime* runtime, int32_t index) {
  WINDOW* root = runtime->rootWindow;
  WINDOW* shown = Window_IsValid(root) && index >= 0 ? root->first : nullptr;
  for (int32_t k = 0; shown && k < index; k++) shown = shown->next;
  if (shown && Window_IsOfClass(shown, RUNTIME_INTERFACE_TAG)) runtime->switchInterface(shown);
}

void KeepReplaced(ControllerRuntime* runtime, const char* text, int32_t length, ReplacedProject* kept) {
  if (!Project_IsWholeProjectText(text, length)) return;
  kept->kept = true;
  kept->shownIndex = ShownPageIndex(runtime);
  dstring project(64 << 10);
  if (!Editor_buildProjectText(&project)) {
    const string* e = Error_Get();
    kept->failure = e && e->length ? e->c_str() : "the project could not be written";
    return;
  }
  kept->text = "<RESET/>";
  kept->text.append(project.c_str(), size_t(project.length));
}

// Seen before and after a put-back (tests).
DevicePutBackHooks g_putBackHooks;

// Takes back a device text that was refused whole (a load was refused since
// refusedLoads; `due` when something was kept to take it back with): apply
// puts back what was kept and answers whether it applied whole, and a load
// refused while it runs cuts it short too. The last-error text becomes why
// the text was refused (failure, else the reader's reason) and what became
// of the editor's project: kept, or, when the put-back was cut short or
// nothing could be kept (notKept says why), short of what it held or
// holding part of the text: then it loses its file, so that Save asks for a
// name and never writes it over the file it came from, and its history,
// whose texts name what it no longer holds. True when a put-back was due
// (the text then changed nothing the editor keeps as the device's).
template <typename Apply>
bool PutBack(ControllerRuntime* runtime, bool due, uint64_t refusedLoads, const std::string& failure,
             const std::string& notKept, Apply apply) {
  DeviceState& d = State();
  if (!due || !d.apply || Window_XmlRefusedLoads() == refusedLoads) return false;
  EditorDocument& doc = Editor_Document();
  const string* e = Error_Get();
  std::string why = !failure.empty() ? failure : e && e->length ? e->c_str() : "its windows could not all be made";
  if (g_putBackHooks.before) g_putBackHooks.before(g_putBackHooks.user);
  const uint64_t putBackStart = Window_XmlRefusedLoads();
  // A reply the text asked for that could not be sent is still told.
  const std::string replyFailure = Project_State(runtime)->replyFailure;
  bool whole = notKept.empty() && apply();
  whole = whole && Window_XmlRefusedLoads() == putBackStart;
  if (g_putBackHooks.after) g_putBackHooks.after(g_putBackHooks.user);
  if (Project_State(runtime)->replyFailure.empty()) Project_State(runtime)->replyFailure = replyFailure;
  if (whole) {
    why += "; the editor's project was kept";
  } else {
    why += "; the editor's project could not be put back whole";
    if (!notKept.empty()) why += " (" + notKept + ")";
    why += EDITOR_NO_FILE_CLAUSE;
    doc.clearSelection();
    doc.history.clear(0);
    doc.projectOpen = 1;
    Editor_dropProjectFile();
  }
  OrvexPlugin_refreshProjectInfo();
  Error_Set("%s", why.c_str());
  return true;
}

// A whole project from the device whose windows did not all fit the memory
// budget is refused whole: the kept project is put back in its place.
bool PutBackReplaced(ControllerRuntime* runtime, const ReplacedProject& kept, uint64_t refusedLoads,
                     const std::string& failure) {
  return PutBack(runtime, kept.kept, refusedLoads, failure, kept.failure, [&] {
    if (State().apply(runtime, kept.text.c_str(), int32_t(kept.text.size())) != RUNTIME_TEXT_APPLIED) return false;
    // The page shown before is shown again (each page put back showed
    // itself as it came).
    ShowPageAt(runtime, kept.shownIndex);
    return true;
  });
}

// What an edit text (one that does not start with "<RESET/>") may change,
// kept before it applies so that a text refused whole is taken back at the
// cost of what it touches: each existing page (top-level window) the text
// names, written with its place among the pages, and the newest page's
// serial (the pages made after it are the text's). A text with elements
// outside every page (project-level records) keeps the whole project, as a
// whole project from the device does.
struct KeptEdit {
  struct Page {
    WINDOW* window = nullptr;
    uint64_t serial = 0;
    int32_t index = 0;
    std::string text;  // the page's WINDOW element, with z="index"
  };
  bool kept = false;  // this text is an edit and something was kept
  std::string failure;  // why it could not be kept (empty: it was)
  uint64_t newestPage = 0;
  std::vector<Page> pages;
  std::string whole;  // "<RESET/>" and the project, when the pages are not enough
  int32_t shownIndex = -1;  // the page the runtime showed
};

// Finding what an edit text touches: its tags as they are read.
struct EditScan {
  WINDOW* root = nullptr;
  KeptEdit* kept = nullptr;
  bool needsWhole = false;
};

bool TagNamed(const XML_TAG* tag, const char* name) { return std::strcmp(tag->name(), name) == 0; }

// The tag's parent, a QBML root passed over.
XML_TAG* ElementParent(const XML_TAG* tag) {
  XML_TAG* up = tag->parent();
  while (up && TagNamed(up, "QBML")) up = up->parent();
  return up;
}

// The existing page a WINDOW element names (by class, text and id, as the
// reader finds it), kept once.
void KeepNamedPage(EditScan* scan, XML_TAG* tag) {
  cstring<4> none;
  const string* className = AttributeList_GetString(&tag->attributes, "class", nullptr);
  const string* text = AttributeList_GetString(&tag->attributes, "text", nullptr);
  uint32_t id = 0;
  AttributeList_GetUIntList(&tag->attributes, "id", &id, 0, UINT32_MAX, 0, 1);
  WINDOW* page = Window_FindChild(scan->root, className ? *className : static_cast<const string&>(none),
                                  text ? *text : static_cast<const string&>(none), id);
  if (!page) return;
  for (const KeptEdit::Page& p : scan->kept->pages) {
    if (p.window == page) return;
  }
  KeptEdit::Page kept;
  kept.window = page;
  kept.serial = Window_GetSerial(page);
  kept.index = Window_GetIndex(page);
  watchedstring xml(4096);
  if (!Window_WriteXml(page, &xml, WXML_TREE, 0, 0) || xml.cut || !Window_IsAlive(page, kept.serial)) {
    const string* e = Error_Get();
    if (scan->kept->failure.empty()) scan->kept->failure = e && e->length ? e->c_str() : "a page could not be written";
    return;
  }
  // The page comes back where it was among the pages.
  constexpr char kOpen[] = "<WINDOW";
  kept.text.assign(xml.c_str(), size_t(xml.length));
  if (kept.text.compare(0, sizeof kOpen - 1, kOpen) == 0) {
    kept.text.insert(sizeof kOpen - 1, " z=\"" + std::to_string(kept.index) + "\"");
  }
  scan->kept->pages.push_back(std::move(kept));
}

int ScanEditTag(XML_TAG* tag, void* user, int event) {
  EditScan* scan = static_cast<EditScan*>(user);
  if (!tag) return 0;
  if (event != XML_EVENT_CLOSE && !scan->needsWhole && !TagNamed(tag, "QBML")) {
    XML_TAG* up = ElementParent(tag);
    if (TagNamed(tag, "RESOURCE")) {
      // A picture is the project's own wherever it stands in the text (one
      // inside a page's window goes to the project's pictures).
      scan->needsWhole = true;
    } else if (!up) {
      // A page named, a command over pages, a request: anything else is
      // the project's own.
      if (TagNamed(tag, "WINDOW")) {
        KeepNamedPage(scan, tag);
      } else if (!TagNamed(tag, "COPY") && !TagNamed(tag, "DELETE") && !TagNamed(tag, "RENAME") &&
                 !TagNamed(tag, "SETID") && !TagNamed(tag, "SYNCHRO") && !TagNamed(tag, "OSC") &&
                 !TagNamed(tag, "DOWNLOAD") && !TagNamed(tag, "MODULE")) {
        scan->needsWhole = true;
      }
    } else if (!ElementParent(up) && !TagNamed(up, "WINDOW")) {
      // Inside a command over pages: windows copied anew, or pages named.
      if (!TagNamed(tag, "WINDOW") || TagNamed(up, "SYNCHRO") || TagNamed(up, "OSC") ||
          TagNamed(up, "DOWNLOAD") || TagNamed(up, "MODULE")) {
        scan->needsWhole = true;
      } else if (!TagNamed(up, "COPY")) {
        KeepNamedPage(scan, tag);
      }
    }
  }
  // Nothing of the text stays but the tags still open.
  if (event != XML_EVENT_OPEN) delete tag;
  return 0;
}

void KeepEdited(ControllerRuntime* runtime, const char* text, int32_t length, KeptEdit* kept) {
  WINDOW* root = runtime->rootWindow;
  if (Project_IsWholeProjectText(text, length) || !Window_IsValid(root) || length == 0) return;
  kept->kept = true;
  for (WINDOW* w = root->first; w; w = w->next) kept->newestPage = std::max(kept->newestPage, Window_GetSerial(w));
  kept->shownIndex = ShownPageIndex(runtime);
  watchedstring copy(length + 16);
  copy.setN(text, length);
  if (copy.cut || copy.length != length) {
    kept->failure = "there was not enough memory to read the text";
    return;
  }
  EditScan scan;
  scan.root = root;
  scan.kept = kept;
  XmlDocument document;
  // A text that cannot be read applies as far as it reads: what it read is
  // kept the same way (its reading tells the error).
  (void)Xml_Parse(&document, copy.c_str(), ScanEditTag, &scan);
  Xml_Clear(&document);
  if (!scan.needsWhole) return;
  kept->pages.clear();
  dstring project(64 << 10);
  if (!Editor_buildProjectText(&project)) {
    const string* e = Error_Get();
    kept->failure = e && e->length ? e->c_str() : "the project could not be written";
    return;
  }
  kept->whole = "<RESET/>";
  kept->whole.append(project.c_str(), size_t(project.length));
}

// Takes back an edit text that was refused whole: the pages it made go,
// the pages it touched come back as they were kept (or the whole project).
bool PutBackEdited(ControllerRuntime* runtime, const KeptEdit& kept, uint64_t refusedLoads,
                   const std::string& failure) {
  return PutBack(runtime, kept.kept, refusedLoads, failure, kept.failure, [&] {
    DeviceState& d = State();
    if (!kept.whole.empty()) {
      if (d.apply(runtime, kept.whole.c_str(), int32_t(kept.whole.size())) != RUNTIME_TEXT_APPLIED) return false;
      ShowPageAt(runtime, kept.shownIndex);
      return true;
    }
    WINDOW* root = runtime->rootWindow;
    watchedstring text(4096);
    text.append("<DELETE>\n");
    bool whole = true;
    std::vector<std::pair<WINDOW*, uint64_t>> going;
    for (WINDOW* w = Window_IsValid(root) ? root->first : nullptr; w; w = w->next) {
      const uint64_t serial = Window_GetSerial(w);
      bool touched = serial > kept.newestPage;
      for (const KeptEdit::Page& p : kept.pages) touched = touched || (p.window == w && p.serial == serial);
      if (!touched) continue;
      going.emplace_back(w, serial);
      whole = whole && Window_WriteXml(w, &text, WXML_DELETE, 0, 0) && Window_IsAlive(w, serial);
    }
    text.append("</DELETE>\n");
    for (const KeptEdit::Page& p : kept.pages) text.appendN(p.text.c_str(), int32_t(p.text.size()));
    whole = whole && !text.cut;
    if (whole) whole = d.apply(runtime, text.c_str(), text.length) == RUNTIME_TEXT_APPLIED;
    for (const auto& [w, serial] : going) whole = whole && !Window_IsAlive(w, serial);
    // The page shown before is shown again.
    if (whole) ShowPageAt(runtime, kept.shownIndex);
    return whole;
  });
}

// The text and the passes after it report its records and windows again
// and again: the inspectors and each record's item catch up once, after
// the passes (the project-received hook), as after a file's load.
void HoldViews() {
  Mapping_holdViews();
  OrvexPlugin_holdRecordReports();
}

// Applies a project text received from the device now, whole, as a file
// is opened: the inspectors wait for its end and the tree's selection goes
// with the project a whole text replaces.
int32_t ApplyNow(ControllerRuntime* runtime, const char* text, int32_t length) {
  DeviceState& d = State();
  EditorDocument& doc = Editor_Document();
  const bool replaces = Project_IsWholeProjectText(text, length);
  ReplacedProject kept;
  KeepReplaced(runtime, text, length, &kept);
  KeptEdit edit;
  KeepEdited(runtime, text, length, &edit);
  if (replaces) doc.clearSelection();
  const uint32_t before = Project_State(runtime)->changes;
  HoldViews();
  Error_Clear();
  doc.beginBusy();
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  const int32_t outcome = d.apply ? d.apply(runtime, text, length) : RUNTIME_TEXT_APPLIED;
  const bool putBack = PutBackReplaced(runtime, kept, refusedLoads, std::string()) ||
                       PutBackEdited(runtime, edit, refusedLoads, std::string());
  doc.endBusy();
  Applied(runtime, replaces, before, outcome, putBack);
  return outcome;
}

// The "Receiving" window's frame: the next part of the text, and the
// progress bar set.
struct PartsRun {
  ProjectReceivedText* text = nullptr;
  int32_t outcome = RUNTIME_TEXT_HELD;
  int64_t shownAt = 0;  // when the bar last moved (counter microseconds)
};

// One part: steps of the text until the part's tags or time are spent.
int32_t ApplyPart(ProjectReceivedText* text) {
  const int64_t start = Clock_CounterMicroseconds();
  const int32_t part = std::max(g_tagsPerPart, 1);
  const int32_t step = std::min(kTagsPerStep, part);
  int32_t outcome = RUNTIME_TEXT_HELD;
  for (int32_t applied = 0; outcome == RUNTIME_TEXT_HELD && applied < part; applied += step) {
    outcome = Project_ContinueReceivedText(text, step);
    if (Clock_CounterMicroseconds() - start >= kPartMicroseconds) break;
  }
  return outcome;
}

int32_t PartsFrame(WINDOW* window, void* user) {
  PartsRun* run = static_cast<PartsRun*>(user);
  const uint64_t serial = Window_GetSerial(window);
  run->outcome = ApplyPart(run->text);
  if (run->outcome != RUNTIME_TEXT_HELD || !Window_IsAlive(window, serial)) return 0;
  const WindowXmlLoad* load = run->text->load.get();
  const int64_t now = Clock_CounterMicroseconds();
  if (load && load->starts > 0 && now - run->shownAt >= kProgressMicroseconds) {
    run->shownAt = now;
    Progress_SetValue(Window_FindById(window, 10), float(load->startsApplied) / float(load->starts));
  }
  return 1;
}

// Applies a text with many tags in parts: each frame applies the next part,
// ticks the runtime and draws, while the "Receiving" window (a progress
// bar) holds the editor's input. The runtime leaves the project alone until
// the text is whole; the inspectors, the tree and the project's windows on
// the canvas catch up once, at its end.
// A text that cannot go in parts is applied whole.
int32_t ApplyInParts(ControllerRuntime* runtime, const char* text, int32_t length) {
  DeviceState& d = State();
  EditorDocument& doc = Editor_Document();
  const bool replaces = Project_IsWholeProjectText(text, length);
  const uint32_t before = Project_State(runtime)->changes;
  Error_Clear();
  std::unique_ptr<ProjectReceivedText> parts = Project_StartReceivedText(runtime, text, length);
  if (!parts) {
    Error_Clear();
    return ApplyNow(runtime, text, length);
  }
  ReplacedProject kept;
  KeepReplaced(runtime, text, length, &kept);
  KeptEdit edit;
  KeepEdited(runtime, text, length, &edit);
  // What is selected goes with the project it belongs to.
  if (replaces) doc.clearSelection();
  HoldViews();
  // The half-applied project is not drawn between the parts (each frame
  // would draw, or at least walk, every window made so far): the windows
  // under the project's root are drawn once, when the text is whole.
  Window_HoldXmlLoadDrawing(parts->load.get());
  doc.beginBusy();
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  runtime->projectHeld++;
  PartsRun run;
  run.text = parts.get();
  d.parts = parts.get();
  WindowLayout layout;
  layout.width = 200;
  layout.height = 100;
  if (WINDOW* frame = Window_Create("FRAME", "Receiving", layout, MainWindow(), 0, {})) {
    const uint64_t serial = Window_GetSerial(frame);
    Window_Create("PROGRESS", "", WindowLayout_Of(10, 10, 180, 20), frame, 10, {});
    Window_Center(frame);
    Window_RunModal(frame, 0, PartsFrame, &run);
    if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  }
  // What the window's run left (it ended early, or never started) applies
  // now.
  while (run.outcome == RUNTIME_TEXT_HELD) run.outcome = Project_ContinueReceivedText(parts.get(), INT32_MAX);
  d.parts = nullptr;
  runtime->projectHeld--;
  const bool putBack = PutBackReplaced(runtime, kept, refusedLoads, parts->failure) ||
                       PutBackEdited(runtime, edit, refusedLoads, parts->failure);
  doc.endBusy();
  Applied(runtime, replaces, before, run.outcome, putBack);
  return run.outcome;
}

// The runtime's project text applier while the plug-in runs. A text is
// held while an action or a load runs, behind texts held before it, and
// when it goes in parts (which needs frames of its own); the next quiet
// frame hook applies what is held. Past the held bytes'
// bound the runtime keeps the record and offers it again.
int32_t ApplyReceived(ControllerRuntime* runtime, const char* text, int32_t length) {
  DeviceState& d = State();
  if (!text || length < 0) return RUNTIME_TEXT_APPLIED;
  if (d.busy || d.parts || Editor_Document().inCommand || !d.held.empty() || GoesInParts(text, length)) {
    if (!d.held.empty() && d.heldBytes + length > RUNTIME_HELD_TEXT_BYTES) return RUNTIME_TEXT_WAIT;
    d.held.emplace_back(text, size_t(length));
    d.heldBytes += length;
    return RUNTIME_TEXT_HELD;
  }
  return ApplyNow(runtime, text, length);
}

// Held texts, in the order they came, as far as the frame's work goes (a
// text applied in parts takes the frame), then once the passes the runtime
// runs after received projects.
void ApplyHeld() {
  DeviceState& d = State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (d.held.empty() || !Quiet()) return;
  BusyScope busy;
  runtime.beginReceiveBatch();
  while (!d.held.empty() && runtime.link.frameWork < RUNTIME_FRAME_RECEIVE_WORK) {
    const std::string text = std::move(d.held.front());
    d.held.pop_front();
    d.heldBytes -= int64_t(text.size());
    const uint32_t before = Project_State(&runtime)->changes;
    if (GoesInParts(text.c_str(), int32_t(text.size()))) {
      (void)ApplyInParts(&runtime, text.c_str(), int32_t(text.size()));
      runtime.link.frameWork = RUNTIME_FRAME_RECEIVE_WORK;
      d.viewsWait = 3;
    } else {
      (void)ApplyNow(&runtime, text.c_str(), int32_t(text.size()));
      runtime.countReceiveWork(1, Project_State(&runtime)->changes - before);
    }
    runtime.requestReceivedPasses();
  }
  runtime.endReceiveBatch();
}

// The modal frame of the connection dialog: the answer seam, then the
// attempt under way. Connecting is polled here once a frame by the
// runtime's tick (the frame hook), never waited for.
int32_t ConnectionFrame(WINDOW* dialog, void* kind) {
  Dialog_ModalFrame(dialog, kind);
  DeviceState& d = State();
  if (!d.connecting || !Window_IsValid(dialog) || !(dialog->flags & WF_MODAL)) return 1;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (runtime.link.pendingConnection) return 1;
  const int32_t result = d.connecting;
  d.connecting = 0;
  if (runtime.isConnected()) {
    OrvexBridge_ClearPeerTrees();
    Window_EndModal(dialog, result);
    return 1;
  }
  ShowFailure("Unable to connect, host must be busy. Please check destination address and retry.");
  return 1;
}

// 'conn' or a confirmed 'down' in the dialog.
void ConnectPressed(WINDOW* dialog, int32_t result) {
  DeviceState& d = State();
  if (d.connecting) return;  // one attempt at a time
  uint32_t address = 0;
  int32_t kind = 1;
  char name[128] = {};
  WINDOW* manual = DialogChild(dialog, ORVEX_ID_MANUAL_IP);
  if (manual && Checkbox_IsChecked(manual)) {
    WINDOW* field = DialogChild(dialog, ORVEX_ID_ADDRESS_FIELD);
    const char* text = field ? TextField_GetText(field) : nullptr;
    address = OrvexPlugin_parseManualAddress(text);
    name[0] = 0;
  } else {
    WINDOW* tree = DialogChild(dialog, ORVEX_ID_PEER_TREE);
    TREEITEM* item = tree ? Tree_GetSelectedItem(tree, 0) : nullptr;
    int32_t port = 0;
    if (!item || !Connection_findDevice(item, &address, &port, &kind, name, int32_t(sizeof name))) {
      ShowFailure("Please select a Orvex to connect, or enable manual IP assignment.");
      return;
    }
  }
  if (address == 0) {
    ShowFailure("Invalid IP. Please check destination address and retry.");
    return;
  }
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (!runtime.connect(address, ORVEX_CONNECT_PORT, kind, name[0] ? name : nullptr)) {
    ShowFailure("Unable to connect, host must be busy. Please check destination address and retry.");
    return;
  }
  // The link is made (or refused, or timed out) by the frames to come.
  d.connecting = result;
}

void ShowDeviceAddress(WINDOW* dialog, TREEITEM* item) {
  uint32_t address = 0;
  int32_t port = 0, kind = 0;
  if (!item || !Connection_findDevice(item, &address, &port, &kind, nullptr, 0)) return;
  if (WINDOW* field = DialogChild(dialog, ORVEX_ID_ADDRESS_FIELD)) {
    dstring text(32);
    AppendDottedAddress(&text, address);
    TextField_SetText(field, text.c_str());
  }
}

void InitDialog(WINDOW* dialog) {
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  Frame_SetStyle(dialog, kDialogStyle);
  Window_Resize(dialog, s.dialogWidth, s.dialogHeight, 1);
  Window_Center(dialog);
  int32_t ipWidth = 0, lineHeight = 0;
  MeasureText("IP:", &ipWidth, &lineHeight);
  const int32_t L = lineHeight + 8;
  StackBuilder builder = StackBuilder::vertical(dialog, WindowLayout_Of(8, 8, 8, 8, LAYOUT_STRETCH), 0);
  builder.addStatic(0, "Select a Orvex to connect").fixed(L);
  builder.addClass("TREE", ORVEX_ID_PEER_TREE, [](WINDOW* tree) { OrvexBridge_AttachPeerTree(tree); }).flex(1);
  builder.addBlank(0).fixed(4);
  // The address row and the button row run across the dialog.
  builder
      .addStack(
          0, STACK_HORIZONTAL,
          [&](StackBuilder& row) {
            row.addStatic(0, "IP:").fixed(ipWidth);
            row.addTextField(ORVEX_ID_ADDRESS_FIELD, [&](WINDOW* field) {
                 TextField_SetMaxLength(field, 16);
                 dstring text(32);
                 AppendDottedAddress(&text, runtime.link.deviceAddress);
                 TextField_SetText(field, text.c_str());
                 Window_Enable(field, 0);
               })
                .flex(1);
          },
          5)
      .fixed(L);
  builder.addCheckbox(ORVEX_ID_MANUAL_IP, "Enable Manual IP Assignment").fixed(L);
  builder.addBlank(0).fixed(4);
  builder
      .addStack(
          0, STACK_HORIZONTAL,
          [](StackBuilder& row) {
            row.addButton(ORVEX_ID_CONNECT, "Connect").flex(1);
            row.addButton(ORVEX_ID_DOWNLOAD, "Download").flex(1);
          },
          5)
      .fixed(L + 3);
  builder.commitPending();
  Window_SetTimer(dialog, kTimerMs, 0);
}

// Ends the dialog's run (an attempt under way is abandoned).
void CloseDialog(WINDOW* dialog) {
  DeviceState& d = State();
  if (d.connecting) {
    d.connecting = 0;
    OrvexPlugin_Runtime().disconnect();
  }
  OrvexBridge_ClearPeerTrees();
  Window_EndModal(dialog, 0);
}

// Reports what an upload of the whole project met.
void ReportProjectUpload(int32_t outcome) {
  if (outcome == UPLOAD_CANCELLED) {
    Defer("Upload", "The upload was canceled. The device is disconnected.");
  } else if (outcome == UPLOAD_LINK_LOST) {
    Defer("Upload", LinkLostText("The project was not uploaded.").c_str());
  }
}

// A project text that could not be built whole is never sent: the device
// would run a project without part of it while the editor told of success.
// The link is dropped so that no later change goes to a device that lacks
// the project, and the reason is shown as for a failed save.
void RefuseProjectUpload() {
  dstring text(256);
  if (string* e = Error_Get()) text.setString(e);
  if (text.length == 0) text.set("The project could not be written");
  text.append(" The project was not uploaded. The device is disconnected.");
  OrvexPlugin_Runtime().disconnect();
  Defer("Error", text.c_str());
}

void SendConnectUpload() {
  dstring text(64 * 1024);
  Error_Clear();
  if (!OrvexPlugin_buildConnectUpload(&text)) {
    RefuseProjectUpload();
    return;
  }
  ReportProjectUpload(OrvexPlugin_upload(text.c_str(), text.length));
  OrvexPlugin_Runtime().sendCurrentInterface();
}

// Writes the root's windows and its closing elements into out: 0 when a
// window or the root could not write itself (it has said why) or the root
// went away meanwhile.
int32_t WriteProjectWindows(WINDOW* root, string* out) {
  const uint64_t serial = Window_GetSerial(root);
  for (WINDOW* w = root->first; w; w = w->next) {
    const int32_t written = Window_WriteXml(w, out, 0x10FFF, 0, 0);
    if (!Window_IsAlive(root, serial)) return Error_Set("The project closed while it was written");
    if (!written) return 0;
  }
  const intptr_t tail = Window_SendMessage(root, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(out), 0, 0);
  if (!Window_IsAlive(root, serial)) return Error_Set("The project closed while it was written");
  return tail == XML_WRITE_FAILED ? 0 : 1;
}

// Hands a text built apart over whole (out is emptied otherwise).
int32_t HandOverUpload(const watchedstring& built, string* out) {
  out->clear();
  if (built.cut || out->setString(&built) != built.length) {
    out->clear();
    return Error_Set("Out of memory: the project text could not be built");
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts.

void OrvexPlugin_projectTitle(string* out, int32_t untitledFallback) {
  out->clear();
  const dstring& path = Editor_Document().projectPath;
  if (path.length == 0) {
    if (untitledFallback) out->set("Untitled");
    return;
  }
  char name[1024] = {};
  char extension[256] = {};
  Path_SplitToBuffers(path.c_str(), name, int32_t(sizeof name), extension, int32_t(sizeof extension));
  out->set(name);
}

void OrvexPlugin_buildRenameText(string* out) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  dstring title(1024);
  OrvexPlugin_projectTitle(&title, 1);
  out->set("<PROJECT title=\"");
  Project_AppendEscaped(out, title.c_str());
  out->appendf("\" version=\"%d\" width=\"%d\" height=\"%d\"/>", ORVEX_PLUGIN_VERSION, runtime.deviceWidth,
               runtime.deviceHeight);
}

int32_t OrvexPlugin_buildConnectUpload(string* result) {
  if (!result) return 0;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  // Built apart: the string functions cut what does not fit, and a cut
  // project must never reach the device.
  watchedstring text(64 * 1024);
  string* out = &text;
  out->append("<RESET/>");
  out->append("<OSC request=\"1\"/>");
  out->appendf("<SYNCHRO mode=\"%d\"/>", runtime.osc.synchronisation);
  dstring title(1024);
  OrvexPlugin_projectTitle(&title, 1);
  out->append("<PROJECT title=\"");
  Project_AppendEscaped(out, title.c_str());
  out->appendf("\" version=\"%d\" width=\"%d\" height=\"%d", ORVEX_PLUGIN_VERSION, runtime.deviceWidth,
               runtime.deviceHeight);
  OBJECT* root = runtime.rootObject;
  // The root's targets go out as a save writes them.
  const int32_t osc = root ? Runtime_RootTarget(root->oscTarget[0]) : 0;
  const int32_t midi = root ? Runtime_RootTarget(root->midiTarget[0]) : 0;
  const int32_t kbmouse = root ? Runtime_RootTarget(root->kbMouseTarget[0]) : 0;
  out->appendf("\" osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d", osc, midi, kbmouse);
  out->appendf("\" midi_mapping_trigger_rule=\"%d", runtime.midiTriggerRule);
  cstring<SKIN_NAME_SIZE> skin;
  runtime.skins.currentName(&skin);
  if (skin.length > 0) {
    out->append("\" skin=\"");
    Project_AppendEscaped(out, skin.c_str());
  }
  out->append("\"/>");
  if (WINDOW* root = runtime.rootWindow; Window_IsValid(root)) {
    if (!WriteProjectWindows(root, out)) return 0;
  }
  return HandOverUpload(text, result);
}

int32_t OrvexPlugin_buildLoadUpload(string* result) {
  if (!result) return 0;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  watchedstring text(64 * 1024);
  text.set("<RESET/>");
  WINDOW* root = runtime.rootWindow;
  if (Window_IsValid(root)) {
    const uint64_t serial = Window_GetSerial(root);
    const intptr_t head = Window_SendMessage(root, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&text), 1, 0);
    if (!Window_IsAlive(root, serial)) return Error_Set("The project closed while it was written");
    if (head == XML_WRITE_FAILED || !WriteProjectWindows(root, &text)) return 0;
  }
  return HandOverUpload(text, result);
}

uint32_t OrvexPlugin_parseManualAddress(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  uint32_t address = 0;
  for (int32_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*p != '.') return 0;
      ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    int32_t value = 0;
    int32_t digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      if (++digits > 3 || value > 255) return 0;
      ++p;
    }
    address = address << 8 | uint32_t(value);
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0 ? address : 0;
}

// ---------------------------------------------------------------------------
// Refreshes.

void OrvexPlugin_refreshProjectInfo() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (!runtime.initialised) return;
  dstring title(1024);
  OrvexPlugin_projectTitle(&title, 0);
  if (ProjectState* state = Project_State(&runtime)) state->title.set(title.c_str());
}

void OrvexPlugin_refreshTriggerRule() {
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* midi = OrvexPlugin_Live(s.midiFrame, s.midiFrameSerial);
  if (midi && Window_FindById(midi, Editor_hashName("MIDIMappingInspector"))) MIDIMapping_RefreshTriggerRule();
}

int32_t OrvexPlugin_upload(const char* text, int32_t length) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (!runtime.isConnected()) return UPLOAD_LINK_LOST;
  return runtime.uploadXml(text, length);
}

// ---------------------------------------------------------------------------
// Plug-in operations.

namespace {

// The page the project was saved showing is shown again: the first
// interface the file marks visible (the first one made when none is).
void TakeShownPage(ControllerRuntime& runtime) {
  if (!Window_IsValid(runtime.rootWindow)) return;
  for (WINDOW* w = runtime.rootWindow->first; w; w = w->next) {
    if (Window_IsOfClass(w, RUNTIME_INTERFACE_TAG) && (w->flags & WF_VISIBLE)) {
      runtime.currentInterface = w;
      return;
    }
  }
}

// The shown page's item is selected in the editor and the page current in
// the runtime, without telling the device.
void SelectShownPage(ControllerRuntime& runtime) {
  if (WINDOW* current = runtime.currentInterface; Window_IsValid(current)) {
    Editor_selectItem(current, 1);
    if (Window_IsValid(runtime.currentInterface)) runtime.selectInterface(runtime.currentInterface, 0);
  }
}

}  // namespace

void OrvexPlugin::beforeLoad() {
  // The inspectors catch up once, after the open or at the next frame.
  Mapping_holdViews();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  // A file Open may still be refused whole and put the project back: the
  // link waits for its end (nothing reaches the device meanwhile).
  if (Editor_Document().loadOnTrial) {
    State().linkKeptForLoad = State().linkKeptForLoad || runtime.isConnected();
  } else {
    State().linkKeptForLoad = false;
    runtime.disconnect();
  }
  runtime.reset();
  OrvexPlugin_refreshProjectInfo();
  runtime.schemaVersion = RUNTIME_SCHEMA_VERSION;
  applyZoom();
  OrvexPlugin_refreshTriggerRule();
}

void OrvexPlugin::afterLoad() {
  BusyScope busy;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  EditorDocument& doc = Editor_Document();
  // The file opened: the link kept while it might be refused goes now, as
  // any load drops it.
  if (State().linkKeptForLoad) {
    State().linkKeptForLoad = false;
    runtime.disconnect();
  }
  // The load passes report every record again: each is brought up to date
  // once, at the end.
  OrvexPlugin_holdRecordReports();
  // A project newer than this editor loads as far as it reads; the check
  // leaves its reason in the last-error text.
  (void)Runtime_UpgradeProject(&runtime);
  TakeShownPage(runtime);
  OrvexPlugin_refreshTriggerRule();
  runtime.recompileAll();
  runtime.notifyHostAll();
  runtime.resolveAliases();
  runtime.runLoadScripts();
  runtime.showCurrentInterface();
  OrvexPlugin_refreshProjectInfo();
  if (runtime.isConnected()) {
    runtime.noop();
    dstring text(64 * 1024);
    Error_Clear();
    if (OrvexPlugin_buildLoadUpload(&text)) {
      ReportProjectUpload(OrvexPlugin_upload(text.c_str(), text.length));
      runtime.sendCurrentInterface();
    } else {
      RefuseProjectUpload();
    }
  }
  SelectShownPage(runtime);
  (void)doc;
  selectCurrentResolution();
  applyZoom();
  OrvexPlugin_releaseRecordReports();
  Mapping_releaseViews();
}

void OrvexPlugin::afterPutBack() {
  BusyScope busy;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  // The device still runs this project: the link stays and nothing is
  // sent; its load scripts ran when it was opened and do not run again.
  State().linkKeptForLoad = false;
  OrvexPlugin_holdRecordReports();
  TakeShownPage(runtime);
  OrvexPlugin_refreshTriggerRule();
  runtime.recompileAll();
  runtime.notifyHostAll();
  runtime.resolveAliases();
  runtime.settleLoadScripts();
  runtime.showCurrentInterface();
  OrvexPlugin_refreshProjectInfo();
  SelectShownPage(runtime);
  selectCurrentResolution();
  applyZoom();
  OrvexPlugin_releaseRecordReports();
  Mapping_releaseViews();
}

int32_t OrvexPlugin::documentChanged(const string* text) {
  BusyScope busy;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  OrvexPlugin_refreshTriggerRule();
  if (runtime.isConnected() && text) {
    const int32_t outcome = runtime.uploadXml(text->c_str(), text->length);
    if (outcome == UPLOAD_CANCELLED) {
      // The user refused the change: the editor applies its UNDO text.
      Error_Set("Action Canceled");
      return 0;
    }
    if (outcome == UPLOAD_LINK_LOST) {
      // The change stays in the editor: refusing it would lose the edit.
      Defer("Connection Lost",
            LinkLostText("The change was kept in the editor; later changes stay local.").c_str());
    }
  }
  runtime.notifyHostAll();
  runtime.recompileAll();
  runtime.resolveAliases();
  runtime.runLoadScripts();
  runtime.showCurrentInterface();
  runtime.sendCurrentInterface();
  OrvexPlugin_refreshProjectInfo();
  selectCurrentResolution();
  applyZoom();
  OrvexPlugin_selectScriptDockItem();
  return 1;
}

void OrvexPlugin::afterSave() {
  OrvexPlugin_refreshProjectInfo();
  if (!OrvexPlugin_Runtime().isConnected()) return;
  dstring text(2048);
  OrvexPlugin_buildRenameText(&text);
  // The save is done either way; a lost link is told of once by the upload.
  (void)OrvexPlugin_upload(text.c_str(), text.length);
}

void OrvexPlugin_installDeviceHooks() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  DeviceState& d = State();
  if (runtime.applyProjectText != ApplyReceived) {
    d.apply = runtime.applyProjectText;
    runtime.applyProjectText = ApplyReceived;
  }
}

void OrvexPlugin_removeDeviceHooks() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  DeviceState& d = State();
  if (runtime.applyProjectText == ApplyReceived) runtime.applyProjectText = d.apply;
  d.apply = nullptr;
  d.held.clear();
  d.heldBytes = 0;
  d.pending.clear();
  d.failedTexts = 0;
  d.firstFailure.clear();
  d.connecting = 0;
  d.viewsWait = 0;
}

int32_t OrvexPlugin_heldDeviceTexts() { return int32_t(State().held.size()); }

bool OrvexPlugin_deviceViewsWait() { return State().parts || State().viewsWait > 0; }

void OrvexPlugin_setDevicePutBackHooks(const DevicePutBackHooks* hooks) {
  g_putBackHooks = hooks ? *hooks : DevicePutBackHooks();
}

void OrvexPlugin_setDeviceTextPartTags(int32_t tags) { g_tagsPerPart = tags < 0 ? kTagsPerPart : tags; }

// ---------------------------------------------------------------------------
// The frame hook.

int32_t OrvexPlugin_onFrame(WINDOW*, void*) {
  // The frame of the main loop and of every modal loop: the preview ends
  // here when E's release cannot reach the main window any more.
  Editor_followPreviewKey();
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  // Inspectors and record reports held by a load that did not end (a text
  // applied in parts holds them to its end, and a little after it).
  DeviceState& device = State();
  if (device.viewsWait > 0) device.viewsWait--;
  if (!device.parts && device.viewsWait == 0) {
    OrvexPlugin_releaseRecordReports();
    Mapping_releaseViews();
  }
  runtime.tick();
  OrvexBridge_Poll();

  const int32_t connected = runtime.isConnected() ? 1 : 0;
  const int32_t mode = runtime.osc.synchronisation;
  WINDOW* main = MainWindow();
  if (connected != s.shownConnection) {
    if (WINDOW* button = main ? Window_FindById(main, ORVEX_ID_CONNECT) : nullptr) {
      Button_SetImages(button, OrvexPlugin_ImageByName(connected ? "disconnect_off" : "connect_off"),
                       OrvexPlugin_ImageByName(connected ? "disconnect_on" : "connect_on"), nullptr, nullptr);
      Button_SetColours(button, connected ? kGreen : 0, 0, 0, 0);
    }
  }
  if (connected != s.shownConnection || mode != s.shownSynchro) {
    if (WINDOW* button = main ? Window_FindById(main, ORVEX_ID_SYNC) : nullptr) {
      Window_Enable(button, connected);
      const ColourWord colour = mode != 0 ? kGreen : 0;
      Button_SetColours(button, colour, colour, 0, 0);
    }
  }
  s.shownConnection = connected;
  s.shownSynchro = mode;

  // What waited for the end of an action.
  if (Quiet()) {
    ApplyHeld();
    DeviceState& d = State();
    // A link the device or the runtime closed says why (an upload that met
    // it has said so already).
    if (runtime.link.lossReason.length > 0 && Quiet()) Defer("Connection Lost", LinkLostText(nullptr).c_str());
    if (d.failedTexts > 0 && Quiet()) {
      std::string text = d.failedTexts == 1 ? std::string("A project text from the device was not applied whole: ")
                                            : std::to_string(d.failedTexts) +
                                                  " project texts from the device were not applied whole; the first: ";
      text += d.firstFailure;
      d.failedTexts = 0;
      d.firstFailure.clear();
      Defer("Device", text.c_str());
    }
    // Texts the runtime refused whole.
    if (runtime.link.refusedTexts > 0 && Quiet()) {
      std::string text = runtime.link.refusedTexts == 1
                             ? std::string()
                             : std::to_string(runtime.link.refusedTexts) +
                                   " project texts from the device were not applied; the first: ";
      text += runtime.link.refusal.c_str();
      runtime.link.refusedTexts = 0;
      runtime.link.refusal.clear();
      Defer("Device", text.c_str());
    }
    // OSC and MIDI input that a project applied in parts held past its
    // bound, once what was held has been delivered.
    std::string dropped;
    if (Quiet() && !runtime.holdsInput() && HeldInput_TakeDropReport(&runtime.heldInput, &dropped)) {
      Defer("Input", dropped.c_str());
    }
    // Messages that waited for their script's turn past its bound, once no
    // message waits any more (so a flood is told once, not every frame).
    if (Quiet() && runtime.scriptMessages.waiting == 0 &&
        ScriptMessages_TakeDropReport(&runtime.scriptMessages, &dropped)) {
      Defer("Input", dropped.c_str());
    }
    while (!d.pending.empty() && Quiet()) {
      const std::pair<std::string, std::string> message = std::move(d.pending.front());
      d.pending.erase(d.pending.begin());
      MessageBox_Show(message.first.c_str(), message.second.c_str(), MB_OK, MainWindow());
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Commands.

int32_t OrvexPlugin_connectCommand() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (runtime.isConnected() || runtime.link.pendingConnection) {
    runtime.disconnect();
    return 1;
  }
  BusyScope busy;
  DeviceState& d = State();
  EditorDocument& doc = Editor_Document();
  WINDOW* main = MainWindow();
  WINDOW* dialog = main ? Window_Create("FRAME", "Connection", WindowLayout(), main, 0, {}) : nullptr;
  if (!dialog) {
    if (!Error_Get() || Error_Get()->length == 0) Error_Set("Unable to create the connection window.");
    dstring text(256);
    text.setString(Error_Get());
    MessageBox_ShowText("Error", &text, MB_OK, main);
    return 1;
  }
  const uint64_t serial = Window_GetSerial(dialog);
  d.dialog = dialog;
  d.dialogSerial = serial;
  d.connecting = 0;
  Window_SetProc(dialog, OrvexPlugin_connectionProc, 1);
  int32_t result = 0;
  if (Window_IsAlive(dialog, serial)) {
    result = Window_RunModal(dialog, 0, ConnectionFrame, const_cast<char*>(kDialogKind));
  }
  // An attempt still under way when the dialog ended is abandoned.
  if (d.connecting) {
    d.connecting = 0;
    runtime.disconnect();
  }
  if (Window_IsAlive(dialog, serial)) Window_Destroy(dialog);
  d.dialog = nullptr;
  d.dialogSerial = 0;
  OrvexBridge_DetachPeerTree();

  if (runtime.isConnected()) {
    if (result == ORVEX_CONNECT_UPLOAD) {
      runtime.noop();
      SendConnectUpload();
    } else if (result == ORVEX_CONNECT_DOWNLOAD) {
      static const char kDownload[] = "<DOWNLOAD/>";
      ReportProjectUpload(OrvexPlugin_upload(kDownload, int32_t(sizeof kDownload - 1)));
      doc.projectOpen = 1;
    }
  }
  if (WINDOW* canvas = OrvexPlugin_Canvas()) Window_SetFocus(canvas, 0);
  return 1;
}

int32_t OrvexPlugin_syncCommand() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.sendSynchro(runtime.osc.synchronisation == 0 ? 3 : 0);
  if (WINDOW* canvas = OrvexPlugin_Canvas()) Window_SetFocus(canvas, 0);
  return 1;
}

int32_t OrvexPlugin_refreshKey() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (runtime.osc.synchronisation == 0) runtime.sendSynchro(1);
  return 1;
}

// ---------------------------------------------------------------------------
// The connection dialog.

int32_t Connection_findDevice(TREEITEM* item, uint32_t* address, int32_t* port, int32_t* kind, char* name,
                              int32_t nameSize) {
  return OrvexBridge_FindDevice(item, address, port, kind, name, nameSize);
}

intptr_t OrvexPlugin_connectionProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT:
      InitDialog(window);
      return 1;
    case MSG_TIMER: {
      OrvexBridge_Refresh();
      return Window_CallClassProc(window, message, a, b, c);
    }
    case MSG_KEYDOWN:
      if (a == KEY_ESCAPE) {
        // During a move of the dialog Escape puts it back instead.
        if (!Frame_CancelMove(window)) Window_SendMessage(window, MSG_CLOSE, 0, 0, 0);
        return 1;
      }
      break;
    case MSG_CLOSE:
      CloseDialog(window);
      return 1;
    case MSG_DESTROY: {
      OrvexPluginState& s = OrvexPlugin_State();
      s.dialogWidth = Window_GetWidth(window);
      s.dialogHeight = Window_GetHeight(window);
      // At quit the dialog goes without MSG_CLOSE: its items go now and
      // the engine forgets the tree before it is destroyed.
      OrvexBridge_DetachPeerTree();
      return Window_CallClassProc(window, message, a, b, c);
    }
    case MSG_ITEM_SELECTED:
      if (uint32_t(a) == ORVEX_ID_PEER_TREE) {
        TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
        if (!item) return 0;
        uint32_t address = 0;
        int32_t port = 0, kind = 0;
        if (!Connection_findDevice(item, &address, &port, &kind, nullptr, 0)) return 0;
        WINDOW* manual = DialogChild(window, ORVEX_ID_MANUAL_IP);
        if (!manual || !Checkbox_IsChecked(manual)) ShowDeviceAddress(window, item);
        return 1;
      }
      break;
    case MSG_ITEM_OPENED:
      if (uint32_t(a) == ORVEX_ID_PEER_TREE && b) {
        ConnectPressed(window, ORVEX_CONNECT_UPLOAD);
        return 1;
      }
      break;
    case MSG_ITEM_CHECKED:
      if (uint32_t(a) == ORVEX_ID_MANUAL_IP) {
        const bool checked = c != 0;
        if (WINDOW* field = DialogChild(window, ORVEX_ID_ADDRESS_FIELD)) Window_Enable(field, checked ? 1 : 0);
        if (!checked) {
          WINDOW* tree = DialogChild(window, ORVEX_ID_PEER_TREE);
          if (TREEITEM* item = tree ? Tree_GetSelectedItem(tree, 0) : nullptr) ShowDeviceAddress(window, item);
        }
        return 1;
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == ORVEX_ID_DOWNLOAD) {
        const int32_t answer =
            MessageBox_Show("Download Project",
                            "Downloading your project will overwrite what is currently in the Editor, do you want "
                            "to proceed?",
                            MB_YES | MB_NO, MainWindow());
        if (answer != MB_YES) return 1;
        if (Window_IsValid(window)) ConnectPressed(window, ORVEX_CONNECT_DOWNLOAD);
        return 1;
      }
      if (uint32_t(a) == ORVEX_ID_CONNECT) {
        ConnectPressed(window, ORVEX_CONNECT_UPLOAD);
        return 1;
      }
      break;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}
