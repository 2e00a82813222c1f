// Project files, libraries and the clipboard.
#include "darurivoze/editor_project.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_document.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/files.h"
#include "platform/host/instance.h"
#include "platform/saturate.h"
#include "window/window_shell.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "window/xml_window.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"

namespace {

constexpr uint32_t kNewFileMode = 0644;

WINDOW* Owner() {
  EditorDocument& doc = Editor_Document();
  return Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr;
}

bool HasError() {
  string* e = Error_Get();
  return e && e->length > 0;
}

// The text is copied without the heap (the box runs frames that may set
// another error): a failure for want of memory is told all the same, and a
// failure that left no reason says it was one of memory.
void ShowLastError() {
  cstring<ERROR_TEXT_BYTES> text;
  if (string* e = Error_Get()) text.setString(e);
  if (text.length == 0) text.set("Out of memory: the command could not be carried out");
  MessageBox_ShowText("Error", &text, MB_OK, Owner());
}

// Where the file name begins in the path.
int32_t NameStart(const char* path, int32_t length) {
  for (int32_t i = length - 1; i >= 0; --i) {
    if (path[i] == '/') return i + 1;
  }
  return 0;
}

// Position of the file name's extension dot, or -1 (a leading dot names a
// hidden file, not an extension).
int32_t ExtensionDot(const char* path, int32_t length) {
  const int32_t start = NameStart(path, length);
  for (int32_t i = length - 1; i > start; --i) {
    if (path[i] == '.') return i;
  }
  return -1;
}

// The box of a text's top-level windows, found as the text is read.
struct WindowBounds {
  EditorTextBox box;
  int32_t depth = 0;  // WINDOW elements open around the tag read
};

int BoundsTag(XML_TAG* tag, void* user, int event) {
  WindowBounds* b = static_cast<WindowBounds*>(user);
  if (std::strcmp(tag->name(), "WINDOW") != 0) return 0;
  if (event == XML_EVENT_CLOSE) {
    --b->depth;
    return 0;
  }
  if (b->depth == 0) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    AttributeList_GetIntList(&tag->attributes, "x", &x, INT32_MIN, INT32_MAX, 0, 1);
    AttributeList_GetIntList(&tag->attributes, "y", &y, INT32_MIN, INT32_MAX, 0, 1);
    AttributeList_GetIntList(&tag->attributes, "width", &width, 0, INT32_MAX, 0, 1);
    AttributeList_GetIntList(&tag->attributes, "height", &height, 0, INT32_MAX, 0, 1);
    b->box.left = std::min<int64_t>(b->box.left, x);
    b->box.top = std::min<int64_t>(b->box.top, y);
    b->box.right = std::max<int64_t>(b->box.right, int64_t(x) + width);
    b->box.bottom = std::max<int64_t>(b->box.bottom, int64_t(y) + height);
    b->box.any = true;
  }
  if (event == XML_EVENT_OPEN) ++b->depth;
  return 0;
}

// Checks a whole text: well formed, every element closed, nothing after a
// NUL. With commandsAllowed 0, COPY, DELETE, RENAME and SETID are refused.
struct CheckState {
  int32_t depth = 0;
  int32_t elements = 0;
  bool command = false;
  bool unbalanced = false;
  // A PROJECT element that may name a version older than backslash escapes:
  // the loader reads the rest of such a text with escapes off.
  bool literalBackslashes = false;
  // When given, the box of the text's top-level windows is found in the
  // same reading (a paste places its windows by it).
  WindowBounds* bounds = nullptr;
  // A check that applies nothing lets each tag go once it has ended, so
  // that memory stays small.
  bool discard = false;
};

int CheckTag(XML_TAG* tag, void* user, int event) {
  CheckState* state = static_cast<CheckState*>(user);
  if (state->bounds) BoundsTag(tag, state->bounds, event);
  if (event == XML_EVENT_OPEN || event == XML_EVENT_EMPTY) {
    ++state->elements;
    const char* name = tag->name();
    for (const char* command : {"COPY", "DELETE", "RENAME", "SETID"}) {
      if (strcasecmp(name, command) == 0) state->command = true;
    }
    if (Editor_mayReadBackslashesLiterally(tag)) state->literalBackslashes = true;
    if (event == XML_EVENT_OPEN) ++state->depth;
  } else if (event == XML_EVENT_CLOSE) {
    if (--state->depth < 0) state->unbalanced = true;
  }
  // Else the tags stay in the document: a sound text is applied from them.
  if (state->discard && (event == XML_EVENT_CLOSE || event == XML_EVENT_EMPTY)) delete tag;
  return 0;
}

// Reads a whole text into the document and checks it (see CheckState); on
// failure the document is emptied and the last-error text tells why.
int32_t ReadCheckedText(const string* text, bool commandsAllowed, const char* what, XmlDocument* document,
                        CheckState* state) {
  if (!text) return Error_Set("%s is empty", what);
  if (std::memchr(text->c_str(), 0, size_t(text->length)) != nullptr) {
    return Error_Set("%s holds a NUL character", what);
  }
  const uint64_t failures = Mem_AllocFailures();
  const int parsed = Xml_Parse(document, text->c_str(), CheckTag, state);
  // The reader tells a text that ended inside a tag (a start tag cut short
  // is built but never reported).
  const bool cut = document->endedInsideTag != 0;
  const bool sound = parsed && !cut && state->depth == 0 && !state->unbalanced && state->elements > 0 &&
                     (commandsAllowed || !state->command);
  if (sound) return 1;
  Xml_Clear(document);
  if (!parsed) return Editor_refuseUnreadText(what, failures);
  if (cut) return Error_Set("%s is damaged: it ends inside a tag", what);
  if (state->depth != 0 || state->unbalanced) return Error_Set("%s is damaged: an element is not closed", what);
  if (state->elements == 0) return Error_Set("%s holds no elements", what);
  return Error_Set("%s holds editing commands", what);
}

int32_t CheckText(const string* text, bool commandsAllowed, const char* what, WindowBounds* bounds = nullptr) {
  XmlDocument document;
  CheckState state;
  state.bounds = bounds;
  state.discard = true;
  const int32_t sound = ReadCheckedText(text, commandsAllowed, what, &document, &state);
  Xml_Clear(&document);
  return sound;
}

bool HoldsWindows(const string* text) {
  const char* s = text->c_str();
  const char* end = s + text->length;
  for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr; ++p) {
    if (end - p < 8 || std::strncmp(p + 1, "WINDOW", 6) != 0) continue;
    const char c = p[7];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>') return true;
  }
  return false;
}

// Windows pasted with the offset (dx, dy) that would lie wholly outside the
// target's area on an axis (a copy dropped beside the page) are moved on
// that axis to lie inside it.
void KeepPasteInside(const EditorTextBox& b, WINDOW* target, int32_t* dx, int32_t* dy) {
  if (!b.any) return;
  // The area in the target's children's units (the canvas is zoomed).
  const double zoom = Window_GetZoom(target);
  const int64_t areaWidth = int64_t(double(Window_GetClientWidth(target)) / zoom);
  const int64_t areaHeight = int64_t(double(Window_GetClientHeight(target)) / zoom);
  auto keep = [](int64_t low, int64_t high, int64_t area, int32_t* delta) {
    const int64_t start = low + *delta, end = high + *delta;
    if (area <= 0 || (end > 0 && start < area)) return;
    const int64_t moved = int64_t(*delta) + Editor_placeInside(start, high - low, area) - start;
    *delta = Math_SaturateInt(moved);
  };
  keep(b.left, b.right, areaWidth, dx);
  keep(b.top, b.bottom, areaHeight, dy);
}

// The box of a text's top-level windows read again (a text written anew
// before it is pasted); none when it cannot be read.
EditorTextBox ReadBounds(const string* text) {
  WindowBounds b;
  XmlDocument document;
  if (!Xml_Parse(&document, text->c_str(), BoundsTag, &b)) b = WindowBounds();
  Xml_Clear(&document);
  return b.box;
}

// A MODULE element anywhere, with or without a version the reader takes.
bool HoldsModule(const string* text) { return text->find("<MODULE") >= 0; }

constexpr const char* kOutOfMemory = "Out of memory: the text could not be built";

// Hands a text built apart over whole: 0 with the last-error text when the
// text was cut or the copy could not be made (out is then empty).
int32_t HandOver(const watchedstring& built, string* out) {
  if (built.cut) return Error_Set(kOutOfMemory);
  if (out->setString(&built) != built.length) {
    out->clear();
    return Error_Set(kOutOfMemory);
  }
  return 1;
}

// Copies a text that must stay whole into copy; 0 with the last-error text
// when memory is short.
int32_t CopyWhole(const string* text, dstring* copy) {
  if (copy->setString(text) != text->length) return Error_Set(kOutOfMemory);
  return 1;
}

// Switches the escapes off where the loader does: after a PROJECT element
// that may name a version older than backslash escapes.
int FollowEscapes(XML_TAG* tag, void* user, int event) {
  if (event != XML_EVENT_CLOSE && Editor_mayReadBackslashesLiterally(tag)) {
    Xml_SetEscapes(tag->document, 0);
    *static_cast<bool*>(user) = true;
  }
  return 0;
}

// The elements that make a record of the object they stand in (a variable,
// a script, a custom MIDI message).
bool IsRecordElement(const XML_TAG* tag) {
  for (const char* name : {"VARIABLE", "PARAM", "FUNCTION", "SCRIPT", "MIDIOUT"}) {
    if (std::strcmp(tag->name(), name) == 0) return true;
  }
  return false;
}

bool HoldsRecordElements(const string* text) {
  for (const char* name : {"<VARIABLE", "<PARAM", "<FUNCTION", "<SCRIPT", "<MIDIOUT"}) {
    if (text->find(name) >= 0) return true;
  }
  return false;
}

// Moves the record elements that stand in no WINDOW element of the document
// (those the paste's target reads itself) into records, in their order.
void TakeTopRecords(XmlDocument* document, XmlDocument* records) {
  std::vector<XML_TAG*> top;
  XML_TAG* t = document->tags.first;
  while (t) {
    const bool record = IsRecordElement(t);
    if (!record && std::strcmp(t->name(), "WINDOW") != 0) {
      t = Xml_NextTag(t, nullptr);
      continue;
    }
    // A record goes with what it holds; what stands inside a window is the
    // window's.
    if (record) top.push_back(t);
    while (t && !t->nextSibling()) t = t->parent();
    if (t) t = t->nextSibling();
  }
  for (XML_TAG* record : top) records->tags.insertBefore(nullptr, record);
}

// Every picture the pasted text adds is settled before it is applied
// (ProjectResources_SettlePasted): one of a taken name and other bytes comes
// in under a free name, which the pasted widgets that showed it then name,
// one inside a WINDOW element is read as the paste's own element, and a
// rename or rescale changes only what the paste makes. With records given,
// the variables, scripts and custom MIDI messages that stand in no WINDOW
// element of the text are moved there (written apart, to be pasted into the
// project's root: the target the text goes to holds none, a page). The text
// is written again only when something changed. 1, or 0 with the last-error
// text when the text cannot be read again, the pictures cannot be given
// names, or memory is short: nothing of such a text is pasted. A text the
// loader reads without escapes (after an old PROJECT element) is written
// with them, its PROJECT elements naming the version from which they are
// read.
int32_t SettlePastedText(string* text, ControllerRuntime* runtime, string* records, bool* rewritten) {
  *rewritten = false;
  if (records) records->clear();
  const bool pictures = text->find("RESOURCE") >= 0;
  if (!pictures && !(records && HoldsRecordElements(text))) return 1;
  XmlDocument document;
  bool literal = false;
  const uint64_t failures = Mem_AllocFailures();
  if (!Xml_Parse(&document, text->c_str(), FollowEscapes, &literal)) {
    Xml_Clear(&document);
    // An unsettled text is never applied: its pictures could replace the
    // project's own.
    return Editor_refuseUnreadText("the text to paste", failures);
  }
  int32_t changes = 0;
  if (pictures) {
    changes = ProjectResources_SettlePasted(runtime, &document);
    if (changes < 0) {
      Xml_Clear(&document);
      return 0;
    }
  }
  XmlDocument top;
  if (records) TakeTopRecords(&document, &top);
  if (changes == 0 && !top.tags.first) {
    Xml_Clear(&document);
    return 1;
  }
  if (literal) {
    const std::string escaped = std::to_string(PROJECT_BACKSLASH_VERSION);
    for (XML_TAG* node = document.tags.first; node; node = Xml_NextTag(node, nullptr)) {
      if (Editor_mayReadBackslashesLiterally(node) &&
          !Xml_SetAttribute(node, "version", escaped.c_str())) {
        Xml_Clear(&document);
        Xml_Clear(&top);
        return Error_Set(kOutOfMemory);
      }
    }
  }
  watchedstring written(text->length + 256);
  Xml_Write(&document, &written);
  Xml_Clear(&document);
  watchedstring moved(top.tags.first ? 4096 : 16);
  Xml_Write(&top, &moved);
  Xml_Clear(&top);
  if (written.cut || moved.cut || text->setString(&written) != written.length) return Error_Set(kOutOfMemory);
  if (records && records->setString(&moved) != moved.length) return Error_Set(kOutOfMemory);
  *rewritten = true;
  return 1;
}

// Guards New, Open and Save As paths against running inside an action or
// inside each other.
struct CommandGuard {
  EditorDocument& doc;
  bool entered;
  explicit CommandGuard(EditorDocument& d) : doc(d), entered(d.inCommand == 0) {
    if (entered) ++doc.inCommand;
  }
  ~CommandGuard() {
    if (entered) --doc.inCommand;
  }
};

// The selected siblings of the first selected item, in child-list order.
std::vector<EditorItem*> SelectedSiblings() {
  std::vector<EditorItem*> out;
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return out;
  EditorItem* first = doc.selection.items[0];
  if (!Editor_IsLiveItem(first) || !Window_IsValid(first->window)) return out;
  WINDOW* parent = Window_GetParent(first->window);
  if (!parent) return out;
  for (WINDOW* c = parent->first; c; c = c->next) {
    EditorItem* item = Editor_ItemOf(c);
    if (item && item->selected && item->type) out.push_back(item);
  }
  return out;
}

// The absolute form of a path argument: 1, or 0 with the last error set
// when it cannot be made whole.
int32_t MakeAbsolute(const char* path, string* out) {
  if (!path || !*path) {
    out->clear();
    return 1;
  }
  // A relative name that begins with '-' is still a name here.
  dstring prefixed(256);
  prefixed.set("./");
  prefixed.append(path);
  return Platform_MakeAbsoluteArgument(path[0] == '-' ? prefixed.c_str() : path, out);
}

// Asks before a project that replaced the file's own is saved over that
// file: MB_YES writes it there, MB_NO chooses another file, anything else
// saves nothing.
int32_t AskOverwriteReplaced(const char* path) {
  const int32_t length = int32_t(std::strlen(path));
  const char* name = path + NameStart(path, length);
  dstring text(512);
  text.appendf(
      "The project now in the editor came from the device and replaced the one opened from \"%s\".\n"
      "Write it over \"%s\"? Choose No to save it under another name.",
      name, name);
  return MessageBox_ShowText("Save Project", &text, MB_CANCEL | MB_YES | MB_NO, Owner());
}

// The project that is open while another is opened, kept as text until the
// other was read whole, with what the document knows of it.
struct KeptProject {
  dstring text{64 << 10};
  bool whole = false;
  dstring failure{256};  // why it could not be kept (when not whole)
  dstring path{256};
  dstring lastFile{256};
  int32_t open = 0;
  int32_t replaced = 0;
};

void KeepProject(EditorDocument& doc, KeptProject* kept) {
  kept->path.setString(&doc.projectPath);
  kept->lastFile.setString(&doc.lastFile);
  kept->open = doc.projectOpen;
  kept->replaced = doc.projectReplaced;
  Error_Clear();
  kept->whole = Editor_buildProjectText(&kept->text) != 0;
  if (!kept->whole) {
    kept->failure.set(HasError() ? Error_Get()->c_str() : "it could not be written");
    kept->text.clear();
  }
}

// Empties the selection before the windows go: each selected record that
// went while selected would have the inspector rebuilt (the plug-ins' reset
// destroys the runtime's windows, records and all). The one rebuild, with
// nothing selected, runs when the document is no longer busy.
void LeaveSelection(EditorDocument& doc) {
  doc.clearSelection();
  doc.rebuildInspector();
}

// Empties the document before a project file is read into it: the plug-ins
// are told and reset, the windows under the root and their items go and
// nothing stays selected. The document is left busy (the caller ends that)
// and loading a file.
void ResetForLoad(EditorDocument& doc) {
  doc.beginBusy();
  LeaveSelection(doc);
  EditorPlugins_BeforeLoad();
  EditorPlugins_Reset();
  if (Window_IsValid(doc.root)) {
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
  }
  doc.clearSelection();
  doc.loadingMode = EDITOR_LOADING_FILE;
}

// Reads the kept project back after a file was refused, in place of what
// the refused file made: the history, path and title are its own again.
// A project that could not be kept, or not read back whole, is left as a
// new project without a path (nothing of it is saved over its file
// unasked), and why is appended to the message.
void PutBackProject(EditorDocument& doc, const KeptProject& kept, string* message) {
  doc.projectPath.setString(&kept.path);
  doc.lastFile.setString(&kept.lastFile);
  doc.projectOpen = kept.open;
  doc.projectReplaced = kept.replaced;
  ResetForLoad(doc);
  Error_Clear();
  const int32_t back = kept.whole ? Editor_applyText(&kept.text, WXML_LOAD_MAKE) : 0;
  if (!kept.whole) {
    message->appendf("; the project that was open could not be kept: %s", kept.failure.c_str());
  } else if (!back) {
    message->appendf("; the project that was open could not be read back whole: %s",
                     HasError() ? Error_Get()->c_str() : "it could not be read");
  }
  if (!back) message->append(EDITOR_NO_FILE_CLAUSE);
  (void)ProjectResources_TakeRefusals(Runtime_FromWindow(doc.root), nullptr);
  doc.loadingMode = EDITOR_LOADING_IDLE;
  if (!back) {
    doc.history.clear(0);
    doc.projectOpen = 0;
    Editor_dropProjectFile();
  }
  doc.rebuildInspector();
  doc.endBusy();
  doc.updateTitle();
  doc.refreshSelectedPages();
  // The project back whole goes on as it ran (its device link, no load
  // scripts run again); one that could not come back is a fresh load.
  if (back) {
    EditorPlugins_AfterPutBack();
  } else {
    EditorPlugins_AfterLoad();
  }
}

// Asks before a name changed by the extension replaces an existing file.
bool ConfirmChangedName(const string* chosen, const string* final) {
  if (chosen->compare(final) == 0) return true;
  if (Os_GetRegularFileSize(final->c_str()) == -1) return true;
  dstring question(512);
  question.printf("The file '%s' already exists. Replace it ?", final->c_str());
  return MessageBox_ShowText("Orvex Editor", &question, MB_YES | MB_NO, Owner()) == MB_YES;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths.

void Editor_setPathExtension(string* path, const char* extension) {
  if (!path || !extension) return;
  const int32_t dot = ExtensionDot(path->c_str(), path->length);
  if (dot >= 0) path->setLength(dot);
  path->append(extension);
}

bool Editor_hasExtension(const char* path, const char* extension) {
  if (!path || !extension) return false;
  const int32_t length = int32_t(std::strlen(path));
  const int32_t dot = ExtensionDot(path, length);
  return dot >= 0 && strcasecmp(path + dot, extension) == 0;
}

// ---------------------------------------------------------------------------
// Files.

int32_t Editor_readFile(const char* path, string* out) {
  if (!path || !out) return Error_Set("Unable to open file '%s'", path ? path : "");
  const int64_t size = Os_GetRegularFileSize(path);
  if (size == -2) return Error_Set("Unable to open file '%s' (not a regular file)", path);
  if (size < 0) return Error_Set("Unable to open file '%s'", path);
  if (size > EDITOR_MAX_FILE_BYTES) return Error_Set("Unable to open file '%s' (too large)", path);
  int64_t read = 0;
  uint8_t* data = Os_ReadWholeFile(path, &read);
  if (!data) return Error_Set("Unable to open file '%s'", path);
  if (read > EDITOR_MAX_FILE_BYTES) {
    Os_FreeFileData(data);
    return Error_Set("Unable to open file '%s' (too large)", path);
  }
  out->clear();
  out->reserve(int(read) + 1, false);
  // CR LF becomes LF; a lone CR stays.
  const char* s = reinterpret_cast<const char*>(data);
  int64_t runStart = 0;
  for (int64_t i = 0; i < read; ++i) {
    if (s[i] == '\r' && i + 1 < read && s[i + 1] == '\n') {
      out->appendN(s + runStart, int(i - runStart));
      runStart = i + 1;
    }
  }
  out->appendN(s + runStart, int(read - runStart));
  Os_FreeFileData(data);
  if (out->length != int32_t(read) && out->length == 0 && read > 0) return Error_Set("Out of memory");
  return 1;
}

int32_t Editor_writeFile(const char* path, const string* text) {
  if (!path || !*path || !text) return Error_Set("Unable to open file '%s'", path ? path : "");
  std::string bytes;
  bytes.reserve(size_t(text->length) + size_t(text->length) / 16 + 16);
  const char* s = text->c_str();
  for (int32_t i = 0; i < text->length; ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) bytes.push_back('\r');
    bytes.push_back(s[i]);
  }
  const int error = Os_WriteFileAtomic(path, bytes.data(), int64_t(bytes.size()), kNewFileMode);
  if (error != 0) return Error_Set("Unable to open file '%s' (%s)", path, std::strerror(error));
  return 1;
}

// ---------------------------------------------------------------------------
// Texts.

int32_t Editor_buildProjectText(string* out) {
  EditorDocument& doc = Editor_Document();
  if (!out) return 0;
  // Built apart and handed over whole: the writers cut what does not fit,
  // and a cut project text must never pass for the project.
  watchedstring text(64 << 10);
  text.set("<QBML>\n");
  if (Window_IsValid(doc.root)) {
    const uint64_t serial = Window_GetSerial(doc.root);
    const intptr_t head = Window_SendMessage(doc.root, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&text), 1, 0);
    if (!Window_IsAlive(doc.root, serial)) return Error_Set("The project closed while it was written");
    if (head == XML_WRITE_FAILED) return 0;
    for (WINDOW* c = doc.root->first; c; c = c->next) {
      // A window that could not write its elements has said why.
      const int32_t written = Window_WriteXml(c, &text, WXML_TREE, 0, 0);
      if (!Window_IsAlive(doc.root, serial)) return Error_Set("The project closed while it was written");
      if (!written) return 0;
    }
    const intptr_t tail = Window_SendMessage(doc.root, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&text), 0, 0);
    if (!Window_IsAlive(doc.root, serial)) return Error_Set("The project closed while it was written");
    if (tail == XML_WRITE_FAILED) return 0;
  }
  text.append("</QBML>\n");
  return HandOver(text, out);
}

void Editor_writeModuleHeader(string* out) {
  if (!out) return;
  out->set("<QBML>\n");
  out->appendf("<MODULE version=\"%d\"/>\n", EDITOR_SCHEMA_VERSION);
}

void Editor_computeSelectionOrigin() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return;
  int32_t x = INT32_MAX, y = INT32_MAX;
  for (EditorItem* item : SelectedSiblings()) {
    x = std::min(x, item->window->rect.x);
    y = std::min(y, item->window->rect.y);
  }
  doc.copyOriginX = x;
  doc.copyOriginY = y;
}

int32_t Editor_writeSelection(string* out) {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0 || !out) return 0;
  // Built apart and appended whole: a selection written in part must never
  // pass for the selection.
  watchedstring text(64 << 10);
  int32_t whole = 1;
  for (EditorItem* item : SelectedSiblings()) {
    if (!Editor_IsLiveItem(item) || !item->type) continue;
    Error_Clear();
    if (!item->type->writeXml(item, &text)) {
      // A window that could not write itself has said why.
      if (!Error_Get() || Error_Get()->length == 0) Error_Set("The selection could not be written");
      whole = 0;
      break;
    }
  }
  doc.copyOriginX = doc.copyOriginY = 0;
  if (!whole) return 0;
  if (text.cut) return Error_Set(kOutOfMemory);
  const int32_t before = out->length;
  if (out->appendString(&text) != before + text.length) {
    out->setLength(before);
    return Error_Set(kOutOfMemory);
  }
  return 1;
}

int32_t Editor_copySelection(string* out) {
  if (!out) return 0;
  watchedstring text(64 << 10);
  Editor_writeModuleHeader(&text);
  const int32_t header = text.length;
  Editor_computeSelectionOrigin();
  const int32_t written = Editor_writeSelection(&text);
  Editor_Document().copyOriginX = Editor_Document().copyOriginY = 0;
  out->clear();
  if (!written || text.length == header) return 0;
  // The pictures the copied widgets show go with them.
  const std::vector<EditorItem*> siblings = SelectedSiblings();
  ControllerRuntime* runtime = siblings.empty() ? nullptr : Runtime_FromWindow(siblings[0]->window);
  return Editor_finishCopy(&text, header, runtime, out);
}

int32_t Editor_finishCopy(watchedstring* text, int32_t header, ControllerRuntime* runtime, string* out) {
  out->clear();
  if (!ProjectResources_WriteShown(runtime, text, header)) return 0;
  text->append("</QBML>\n");
  return HandOver(*text, out);
}

int32_t Editor_checkPasteText(const string* text, EditorTextBox* box) {
  if (!text) return Error_Set("Nothing to paste");
  if (text->length > EDITOR_MAX_PASTE_BYTES) return Error_Set("The text to paste is too large");
  WindowBounds bounds;
  if (!CheckText(text, false, "The text to paste", box ? &bounds : nullptr)) return 0;
  if (box) *box = bounds.box;
  return 1;
}

WINDOW* Editor_findPasteTarget(WINDOW* window) {
  EditorDocument& doc = Editor_Document();
  WINDOW* w = window;
  for (; Window_IsValid(w); w = Window_GetParent(w)) {
    if (w == doc.root || (w->flags & WF_CONTAINER)) break;
  }
  if (!Window_IsValid(w)) return nullptr;
  if (Runtime_FindTopObject(w)) return nullptr;
  return w;
}

namespace {

// Pastes a text the paste check has passed, whose top-level windows lie in
// bounds: as one action, into the current item's container.
void PasteChecked(const char* label, const string* text, const EditorTextBox& bounds) {
  EditorDocument& doc = Editor_Document();
  if (!text || doc.inCommand) return;
  WINDOW* target = doc.root;
  if (doc.selection.count > 0) {
    EditorItem* current = doc.selection.itemAt(doc.currentItem);
    if (Editor_IsLiveItem(current) && Window_IsValid(current->window)) target = current->window;
  }
  if (HoldsWindows(text)) target = Editor_findPasteTarget(target);
  if (!Window_IsValid(target)) {
    MessageBox_Show("Locked Container", "Unlock the container before adding objects.", MB_OK, Owner());
    return;
  }
  // The text is copied first: it may be one of the scratch strings.
  dstring body(text->length + 64);
  if (!CopyWhole(text, &body)) {
    ShowLastError();
    return;
  }
  // The variables, scripts and custom MIDI messages of the text's top are
  // the target's; a target that holds none (a page) leaves them to the
  // project, as a paste into the project's root does.
  const bool recordsToRoot = target != doc.root && !Object_From(target);
  dstring rootRecords(64);
  bool rewritten = false;
  if (!SettlePastedText(&body, Runtime_FromWindow(target), recordsToRoot ? &rootRecords : nullptr, &rewritten)) {
    ShowLastError();
    return;
  }
  // The action's text is built apart and handed over whole: a text cut
  // short could still read as a smaller paste.
  watchedstring action(body.length + rootRecords.length + 1024);
  int32_t depth = 0;
  if (target != doc.root) {
    Error_Clear();
    depth = Window_WriteXmlPath(target, &action, doc.root);
    if (depth <= 0) {
      if (!HasError()) Error_Set("Out of memory: the place to paste into could not be written");
      ShowLastError();
      return;
    }
  }
  int32_t dx = doc.pasteOffsetX, dy = doc.pasteOffsetY;
  if (HoldsWindows(&body)) KeepPasteInside(rewritten ? ReadBounds(&body) : bounds, target, &dx, &dy);
  action.appendf("<COPY delta_x=\"%d\" delta_y=\"%d\">\n", dx, dy);
  action.appendString(&body);
  action.append("</COPY>\n");
  Window_WriteXmlPathEnd(&action, depth);
  if (rootRecords.length > 0) {
    action.append("<COPY>\n");
    action.appendString(&rootRecords);
    action.append("</COPY>\n");
  }
  if (!HandOver(action, &doc.doText)) {
    ShowLastError();
    return;
  }
  doc.clearSelection();
  doc.loadingMode = EDITOR_LOADING_CREATING;
  doc.doAction(label, &doc.doText, nullptr);
  doc.loadingMode = EDITOR_LOADING_IDLE;
}

}  // namespace

void Editor_pasteXml(const char* label, const string* text) {
  if (!text || Editor_Document().inCommand) return;
  EditorTextBox bounds;
  if (!Editor_checkPasteText(text, &bounds)) {
    ShowLastError();
    return;
  }
  PasteChecked(label, text, bounds);
}

void Editor_fixModuleHeader(const char* label, const string* text) {
  if (!text) return;
  // Checked as given: the header added below must not make plain words
  // look like a library. The header changes neither the check nor the
  // windows, so the text is not read again before the action reads it.
  EditorTextBox bounds;
  if (!Editor_checkPasteText(text, &bounds)) {
    ShowLastError();
    return;
  }
  if (HoldsModule(text)) {
    PasteChecked(label, text, bounds);
    return;
  }
  dstring fixed(text->length + 64);
  fixed.set("<MODULE version=\"0\"/>\n");
  fixed.appendString(text);
  PasteChecked(label, &fixed, bounds);
}

int32_t Editor_deleteSelection(string* doText, string* undoText) {
  if (!doText || !undoText) return 0;
  EditorDocument& doc = Editor_Document();
  // Every question first: a box runs frames, during which the selection
  // may change; the items are checked again before anything is written.
  struct Entry {
    EditorItem* item;
    uint64_t serial;
  };
  std::vector<Entry> entries;
  for (EditorItem* item : SelectedSiblings()) entries.push_back({item, item->windowSerial});
  auto alive = [](const Entry& e) {
    return Editor_IsLiveItem(e.item) && e.item->windowSerial == e.serial && e.item->selected && e.item->type &&
           Window_IsAlive(e.item->window, e.serial);
  };
  std::vector<Entry> confirmed;
  for (const Entry& e : entries) {
    if (!alive(e)) continue;
    if (doc.hooks.confirmDelete && !doc.hooks.confirmDelete(doc.hooks.user, e.item)) continue;
    confirmed.push_back(e);
  }
  int32_t written = 0;
  doc.deletionAsked = true;
  for (const Entry& e : confirmed) {
    if (!alive(e)) continue;
    e.item->type->writeDelete(e.item, doText, undoText);
    ++written;
  }
  doc.deletionAsked = false;
  return written > 0;
}

// ---------------------------------------------------------------------------
// Clipboard commands.

void Editor_showLastError() { ShowLastError(); }

int32_t Editor_copy() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return 0;
  Error_Clear();
  if (!Editor_copySelection(&doc.doText)) {
    // The clipboard keeps what it held; a selection with nothing to copy
    // (no window among it) is no error.
    if (HasError()) ShowLastError();
    return 0;
  }
  if (!Clipboard_SetText(doc.doText.c_str(), doc.doText.length)) {
    ShowLastError();
    return 0;
  }
  return 1;
}

void Editor_cut() {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand) return;
  // Nothing is deleted that did not reach the clipboard.
  if (!Editor_copy()) return;
  doc.doText.clear();
  doc.undoText.clear();
  if (!Editor_deleteSelection(&doc.doText, &doc.undoText)) return;
  doc.doAction("Cut", &doc.doText, &doc.undoText);
}

void Editor_paste() {
  const int32_t size = Clipboard_GetTextSize();
  if (size <= 1) return;
  if (int64_t(size) - 1 > EDITOR_MAX_PASTE_BYTES) {
    Error_Set("The text to paste is too large");
    ShowLastError();
    return;
  }
  std::vector<char> buffer(size_t(size) + 1);
  const int32_t length = Clipboard_GetText(buffer.data(), size + 1);
  if (length <= 0) return;
  dstring text(length + 16);
  text.setN(buffer.data(), length);  // stops at a NUL
  Editor_fixModuleHeader("Paste", &text);
}

void Editor_duplicate() {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand || doc.selection.count == 0) return;
  doc.undoText.clear();
  Error_Clear();
  if (!Editor_writeSelection(&doc.undoText)) {
    ShowLastError();
    return;
  }
  if (doc.undoText.length == 0) return;
  dstring text(doc.undoText.length + 16);
  if (!CopyWhole(&doc.undoText, &text)) {
    ShowLastError();
    return;
  }
  EditorItem* first = doc.selection.items[0];
  WINDOW* parent = (Editor_IsLiveItem(first) && Window_IsValid(first->window)) ? Window_GetParent(first->window)
                                                                               : nullptr;
  if (parent && Editor_ItemOf(parent)) {
    Editor_selectItem(parent, 1);
  } else {
    doc.clearSelection();
  }
  Editor_pasteXml("Duplicate", &text);
}

// ---------------------------------------------------------------------------
// New, Open, Save.

void Editor_dropProjectFile() {
  EditorDocument& doc = Editor_Document();
  doc.projectPath.clear();
  doc.projectReplaced = 0;
  doc.history.markModified();
  doc.updateTitle();
}

int32_t Editor_askSave() {
  EditorDocument& doc = Editor_Document();
  // A field being edited commits its value when the focus leaves it.
  if (Window_IsValid(doc.root)) Window_SetFocus(doc.root, 0);
  if (!doc.history.isModified()) return 1;
  const int32_t answer =
      MessageBox_Show("Orvex Editor", "Save modifications ?", MB_CANCEL | MB_YES | MB_NO, Owner());
  if (answer == MB_YES) return Editor_saveProject(0) ? 1 : 0;
  return answer == MB_NO ? 1 : 0;
}

int32_t Editor_newProject() {
  EditorDocument& doc = Editor_Document();
  CommandGuard guard(doc);
  if (!guard.entered) return 0;
  if (!Editor_askSave()) return 0;
  doc.beginBusy();
  LeaveSelection(doc);
  EditorPlugins_BeforeLoad();
  if (Window_IsValid(doc.root)) {
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
  }
  Editor_PruneItems();
  doc.clearSelection();
  doc.history.clear(0);
  doc.projectPath.clear();
  doc.projectOpen = 0;
  doc.projectReplaced = 0;
  doc.endBusy();
  doc.updateTitle();
  return 1;
}

int32_t Editor_openProject(const char* pathArgument) {
  EditorDocument& doc = Editor_Document();
  if (pathArgument && Editor_hasExtension(pathArgument, ".qblib")) return Editor_importLibrary(pathArgument);
  CommandGuard guard(doc);
  if (!guard.entered) return 0;
  if (Window_IsValid(doc.root)) Window_SetFocus(doc.root, 0);
  if (!Editor_askSave()) return 0;
  dstring path(256);
  if (pathArgument) {
    if (!MakeAbsolute(pathArgument, &path)) {
      ShowLastError();
      return 0;
    }
  } else {
    path.setString(&doc.lastFile);
    if (path.length > 0) Editor_setPathExtension(&path, ".qbml");
    const int32_t answer = Os_ChooseOpenFile("Open Project", &path, "Project Files", ".qbml");
    if (answer == 1 && path.length == 0) {
      // A file was chosen, but its name could not be kept.
      Error_Set("Out of memory: the chosen file's name could not be kept; the project was not opened");
      ShowLastError();
      return 0;
    }
    if (answer != 1) {
      Editor_reportChooserFailure(answer);
      return 0;
    }
  }
  // The file is read whole and checked before anything of the open project
  // goes; the tags read are then applied without reading the text again.
  dstring text(4096);
  XmlDocument document;
  CheckState check;
  if (!Editor_readFile(path.c_str(), &text) || !ReadCheckedText(&text, true, "The project file", &document, &check)) {
    ShowLastError();
    return 0;
  }
  // A file that may read backslashes literally is read again the loader's
  // way (the check read it with escapes on).
  if (check.literalBackslashes) Xml_Clear(&document);
  // A file whose windows cannot all be made within the runtime's memory
  // budget is refused whole: the project open now comes back as it was.
  KeptProject kept;
  KeepProject(doc, &kept);
  doc.lastFile.setString(&path);
  doc.projectPath.setString(&path);
  doc.projectReplaced = 0;
  // Until the file is known to fit, the plug-ins keep what a refusal puts
  // back as it was (the device link).
  struct TrialScope {
    EditorDocument& doc;
    explicit TrialScope(EditorDocument& d) : doc(d) { doc.loadOnTrial = 1; }
    ~TrialScope() { doc.loadOnTrial = 0; }
    TrialScope(const TrialScope&) = delete;
    TrialScope& operator=(const TrialScope&) = delete;
  } trial(doc);
  ResetForLoad(doc);
  ControllerRuntime* runtime = Runtime_FromWindow(doc.root);
  (void)ProjectResources_TakeRefusals(runtime, nullptr);
  Error_Clear();
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  // The file fills the emptied project: it only makes, so that two
  // elements of one name never come out as one.
  const int32_t applied = check.literalBackslashes ? Editor_applyText(&text, WXML_LOAD_MAKE)
                                                   : Editor_applyDocument(&document, WXML_LOAD_MAKE);
  // Images the runtime cannot show are kept as they were read, and named.
  dstring refusals(256);
  (void)ProjectResources_TakeRefusals(runtime, &refusals);
  doc.loadingMode = EDITOR_LOADING_IDLE;
  if (!applied && Window_XmlRefusedLoads() != refusedLoads) {
    // Kept without the heap: the refusal is told when memory is short.
    cstring<ERROR_TEXT_BYTES> message;
    message.set(HasError() ? Error_Get()->c_str() : "Out of memory");
    message.append("; the project was not opened");
    doc.endBusy();
    PutBackProject(doc, kept, &message);
    doc.loadOnTrial = 0;
    MessageBox_ShowText("Error", &message, MB_OK, Owner());
    Error_Set("%s", message.c_str());
    return 0;
  }
  doc.history.clear(0);
  doc.projectOpen = 1;
  doc.loadOnTrial = 0;
  doc.rebuildInspector();
  doc.endBusy();
  doc.updateTitle();
  doc.refreshSelectedPages();
  EditorPlugins_AfterLoad();
  if (!applied) {
    ShowLastError();
  } else if (refusals.length > 0) {
    Error_Set("%s", refusals.c_str());
    ShowLastError();
  }
  return 1;
}

namespace {

// Writes text to the file at path; on failure the last-error text is shown.
bool WriteOrShow(const string* path, const string* text) {
  if (Editor_writeFile(path->c_str(), text)) return true;
  ShowLastError();
  return false;
}

// Asks where to save a file of one kind (the chooser's title, filter and
// extension), starting from start with that extension, or from "Untitled"
// and the extension when start is empty; gives the chosen name the
// extension (asking before the changed name replaces a file) and writes
// text there. True with *path the file written; false when the user
// cancelled, the chooser failed or the write failed (each said).
bool ChooseAndWrite(const char* title, const char* filter, const char* extension, const string* start,
                    const string* text, dstring* path) {
  if (start->length > 0) {
    path->setString(start);
    Editor_setPathExtension(path, extension);
  } else {
    path->set("Untitled");
    path->append(extension);
  }
  const int32_t answer = Os_ChooseSaveFile(title, path, filter, extension);
  if (answer != 1 || path->length == 0) {
    Editor_reportChooserFailure(answer);
    return false;
  }
  dstring chosen(256);
  chosen.setString(path);
  Editor_setPathExtension(path, extension);
  if (!ConfirmChangedName(&chosen, path)) return false;
  return WriteOrShow(path, text);
}

}  // namespace

int32_t Editor_saveProject(int32_t saveAs) {
  EditorDocument& doc = Editor_Document();
  if (Window_IsValid(doc.root)) Window_SetFocus(doc.root, 0);
  Error_Clear();
  if (!Editor_buildProjectText(&doc.doText)) {
    // Nothing is written: the file on disk stays as it was.
    if (!Error_Get() || Error_Get()->length == 0) Error_Set("The project could not be written");
    ShowLastError();
    return 0;
  }
  if (doc.doText.length < 16) return 0;
  // The text is kept apart: the dialogs run frames.
  dstring text(doc.doText.length + 16);
  if (!CopyWhole(&doc.doText, &text)) {
    ShowLastError();
    return 0;
  }
  dstring path(256);
  // A project that replaced the file's own one (a device's) is not written
  // over that file unasked; No chooses another file.
  if (!saveAs && doc.projectPath.length > 0 && doc.projectReplaced) {
    const int32_t answer = AskOverwriteReplaced(doc.projectPath.c_str());
    if (answer == MB_NO) {
      saveAs = 1;
    } else if (answer != MB_YES) {
      return 0;
    }
  }
  if (!saveAs && doc.projectPath.length > 0) {
    path.setString(&doc.projectPath);
    if (!WriteOrShow(&path, &text)) return 0;
  } else if (!ChooseAndWrite("Save Project", "Project Files", ".qbml", &doc.projectPath, &text, &path)) {
    return 0;
  }
  doc.projectPath.setString(&path);
  doc.lastFile.setString(&path);
  doc.projectReplaced = 0;
  doc.history.markSaved();
  doc.updateTitle();
  EditorPlugins_AfterSave();
  return 1;
}

// ---------------------------------------------------------------------------
// Libraries.

int32_t Editor_exportLibrary() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return 0;
  Error_Clear();
  dstring text(64 << 10);
  if (!Editor_copySelection(&doc.doText) || !CopyWhole(&doc.doText, &text)) {
    // Nothing is asked and no file is touched.
    if (HasError()) ShowLastError();
    return 0;
  }
  dstring path(256);
  if (!ChooseAndWrite("Export Selection as Library", "Library Files", ".qblib", &doc.lastLibrary, &text, &path)) {
    return 0;
  }
  doc.lastLibrary.setString(&path);
  return 1;
}

int32_t Editor_importLibrary(const char* pathArgument) {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand) return 0;
  dstring path(256);
  if (pathArgument) {
    if (!MakeAbsolute(pathArgument, &path)) {
      ShowLastError();
      return 0;
    }
  } else {
    dstring title(256);
    title.set("Import Module");
    if (doc.selection.count > 0) {
      EditorItem* last = doc.selection.items[doc.selection.count - 1];
      if (Editor_IsLiveItem(last) && Window_IsValid(last->window)) {
        dstring name(64);
        Window_GetText(last->window, &name);
        title.append(" in '");
        title.appendString(&name);
        title.append("'");
      }
    }
    path.setString(&doc.lastLibrary);
    if (path.length > 0) Editor_setPathExtension(&path, ".qblib");
    const int32_t answer = Os_ChooseOpenFile(title.c_str(), &path, "Library Files", ".qblib");
    if (answer != 1 || path.length == 0) {
      Editor_reportChooserFailure(answer);
      return 0;
    }
  }
  dstring text(4096);
  if (!Editor_readFile(path.c_str(), &text)) {
    ShowLastError();
    return 0;
  }
  doc.lastLibrary.setString(&path);
  Editor_fixModuleHeader("Import", &text);
  doc.updateTitle();
  return 1;
}
