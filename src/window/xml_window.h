// Window trees as XML text: the reader that applies a text to a window tree
// and the writer that turns windows back into text.
//
// A project file, a library, a clipboard text and the DO and UNDO texts of
// every undoable edit are nested WINDOW elements:
//
//   <WINDOW class="BKG" text="Page 1" x="0" y="0" width="800" height="600" id="3"
//    state="1" group="0" font="tahoma,11,0" ...class attributes...>
//   ...child windows, the window's own child elements...
//   </WINDOW>
//
// Text values escape a double quote and a backslash with a backslash.
//
// The reader applies each element while the XML reader scans: a WINDOW
// element creates a window of a registered class or updates the child of
// the current window that it names (by class, text and id; where the load
// only makes, never one the load itself made, see WXML_LOAD_MAKE); the command
// elements change the windows named by the WINDOW elements inside them:
//   COPY   (delta_x, delta_y)  create every window inside anew, under the
//                              nearest container, with fresh ids and radio
//                              groups; the outermost ones shifted by the
//                              deltas
//   DELETE                     destroy the windows named directly inside
//   RENAME (text)              give the windows named inside that text
//   SETID  (id)                give them that id, made unique among siblings
//   QBML                       the file root; ignored
// Every other element is handed to the window whose element encloses it
// (MSG_XML_READ_TAG). The reader can record the UNDO text of what it did
// (COPY, RENAME, SETID and the elements that windows handle inside COPY).
//
// Behaviour callers can rely on:
//   - Window_LoadXmlText answers 0 for malformed XML (the parser's message
//     is in the last-error text); what was read before the error stays
//     applied, so callers that must not half-apply a damaged text check it
//     first or undo.
//   - The offsets of a COPY end with the COPY; the load's own offsets (or an
//     enclosing COPY's) hold again after it. So do the text of an inner
//     RENAME and the id of an inner SETID.
//   - A WINDOW element inside DELETE that names no existing window creates
//     nothing.
//   - The window that encloses an element is the window of the enclosing
//     WINDOW element, also when that window was placed elsewhere (a copy
//     goes under the nearest container).
//   - UNDO records and paths are written whole or not at all.
//   - WINDOW elements nested deeper than WINDOW_XML_MAX_DEPTH are skipped
//     with their content (last error "Window tree too deep").
//   - Numeric attributes (x, y, width, height, id, state, group, z) whose
//     value is empty or blank count as absent.
//   - A load stays near linear in the number of windows: under a window
//     with many children, lookups by id or text, the free id of SETID and
//     the largest id of COPY go through an index of the children (built at
//     the first lookup, kept up to date by the load's own changes, built
//     again when the child count shows other changes). A child whose id or
//     text a handler changes during the load without changing the child
//     count is found under its old key only.
//
// User-interface thread only. State belongs to each call, so a window's
// handler may start another load; the writer shares one attribute buffer
// and falls back to a buffer of its own when a handler writes re-entrantly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/strings.h"
#include "window/window.h"
#include "platform/xml.h"

// ---------------------------------------------------------------------------
// Writer mask bits (Window_WriteXml, Window_WriteXmlOpen).

constexpr uint32_t WXML_TEXT = 0x2;          // text="..." (escaped)
constexpr uint32_t WXML_X = 0x4;             // x="%d"
constexpr uint32_t WXML_Y = 0x8;             // y="%d"
constexpr uint32_t WXML_WIDTH = 0x10;        // width="%d"
constexpr uint32_t WXML_HEIGHT = 0x20;       // height="%d"
constexpr uint32_t WXML_ID = 0x40;           // id="%u" when the id is not 0
constexpr uint32_t WXML_STATE = 0x80;        // state="%d": the flags' low 8 bits
constexpr uint32_t WXML_CLASS_DATA = 0x100;  // class attributes (MSG_XML_WRITE) and
                                             // child elements (MSG_XML_WRITE_TAG)
constexpr uint32_t WXML_GROUP = 0x200;       // group="%u"
constexpr uint32_t WXML_FONT = 0x400;        // font="%s,%d,%u" when the window has a font
constexpr uint32_t WXML_CHILDREN = 0x10000;  // Window_WriteXml: the child windows too
constexpr uint32_t WXML_EMPTY = 0x20000;     // Window_WriteXmlOpen: end with "/>\n"

// Masks the callers use.
constexpr uint32_t WXML_TREE = 0x10FFF;      // every attribute and the children
constexpr uint32_t WXML_PLACED = 0x1007F;    // text, position, size, id and the children
constexpr uint32_t WXML_DELETE = 0x43;       // text and id, no children (inside DELETE)

// Load flag: create every window anew, as inside COPY (no UNDO is recorded).
constexpr uint32_t WXML_LOAD_COPY = 0x40000;

// Where a load only makes, a WINDOW element never finds a window an earlier
// element of the same load made: it makes one of its own, which its class
// names freely as a paste does; an id taken among the siblings becomes the
// first free one above it; and the other elements are handed over with
// WXML_TAG_MAKING. A load makes
//   - inside every window an element of a COPY made,
//   - everywhere with WXML_LOAD_MAKE: a text that fills an emptied tree (a
//     project opened, the device's whole project), and
//   - with WXML_LOAD_MAKE_ADDED, inside every window an element of the load
//     made: an edit that adds what it does not name (the device's edit
//     texts); the windows the tree had are found and updated as named.
// Elsewhere (an action's DO and UNDO texts) an element updates the window
// it names, also one the same text made before it.
constexpr uint32_t WXML_LOAD_MAKE = 0x100000;
constexpr uint32_t WXML_LOAD_MAKE_ADDED = 0x200000;

// Bits added to the event in MSG_XML_READ_TAG's b.
constexpr uint32_t WXML_TAG_IN_COPY = 0x40000;    // inside COPY, inside no WINDOW of it
constexpr uint32_t WXML_TAG_IN_DELETE = 0x80000;  // a DELETE is open
// The element stands where the load only makes (see WXML_LOAD_MAKE): a
// record of its name that an earlier element of the load made is no record
// to update but a name used twice (WindowXml_NoteNameTwice). A record the
// window's class made with the window (a widget's own variable) is updated
// as named.
constexpr uint32_t WXML_TAG_MAKING = 0x100000;

// Nesting limit of WINDOW elements that resolve to windows.
constexpr int32_t WINDOW_XML_MAX_DEPTH = 512;

// The caller's per-window procedure: called with deleting 0 once a WINDOW
// element was applied and its window became the current window, with
// deleting 1 just before a window named inside DELETE is destroyed. Its
// answer is ignored.
typedef int32_t (*WindowXmlHook)(WINDOW* window, void* user, int32_t deleting);

// ---------------------------------------------------------------------------
// Fonts. The reader asks for the font "tahoma" of the size and style a font
// attribute gives; the writer asks a font resource for its family name,
// requested size and style. The resource manager installs these; until then
// fonts come from the window system's resource hooks (the default family)
// and a window's font is written only when describeFont can name it.

struct WindowXmlFontHooks {
  // A new reference to the font, or null.
  Resource* (*getFont)(const char* family, int32_t size, int32_t style) = nullptr;
  // Family name, requested size and style of a font; false when unknown.
  bool (*describeFont)(Resource* font, string* family, int32_t* size, uint32_t* style) = nullptr;
};

// Installs the hooks (null: none). Take effect for later calls.
void WindowXml_SetFontHooks(const WindowXmlFontHooks* hooks);
// Hooks backed by the resource manager: fonts of the family at the size and
// style asked, and a font resource named by its family, requested size and
// style (so a window's font is written and read back). Start-up installs
// these with the window system's resource hooks.
WindowXmlFontHooks WindowXml_ResourceManagerFontHooks();

// ---------------------------------------------------------------------------
// Reader.

// The ids in use among some windows, counted, with the runs of consecutive
// ids, so the first free id at or above a wanted one and the largest id are
// found in logarithmic time.
class WindowIdSet {
 public:
  void add(uint32_t id);
  void remove(uint32_t id);
  void clear();
  // The first id at or above wanted that is not in the set (past the top it
  // wraps to 0).
  uint32_t firstFree(uint32_t wanted) const;
  // The largest id in the set, 0 when it is empty.
  uint32_t largest() const;

 private:
  std::unordered_map<uint32_t, int32_t> uses_;
  std::map<uint32_t, uint32_t> runs_;  // first id -> last id of each run
};

// What a load knows about the children of one window with many children:
// where each id and each text is found. Built on the first keyed lookup
// under that window, kept up to date by the load's own changes, and built
// again when the window's child count shows that something else changed
// the children. Entries may be stale; every candidate is checked before use.
struct WindowXmlChildIndex {
  uint64_t serial = 0;  // of the window whose children it indexes
  int32_t count = 0;    // the child count the index agrees with
  std::unordered_map<uint32_t, std::vector<WINDOW*>> byId;  // in sibling order
  bool hasText = false;
  std::unordered_map<std::string, std::vector<WINDOW*>> byText;  // as the windows show it
  WindowIdSet ids;                                                 // every child's id
};

// Why a window or a record of a load could not be made.
enum WindowXmlCause : int32_t {
  WXML_CAUSE_NONE = 0,
  WXML_CAUSE_BUDGET = 1,  // a memory budget had no room for it
  WXML_CAUSE_MEMORY = 2,  // an allocation failed
  WXML_CAUSE_NAME = 3,    // no free name was found for it
  WXML_CAUSE_TWICE = 4,   // an earlier element of the load made a record of its name
};

// One kind of record of a load: how many elements of it were read and how
// many records were made, and why the first that was not made was not.
struct WindowXmlTally {
  std::string kind;  // as a user reads it, plural: "scripts", "variables"
  int32_t read = 0;
  int32_t made = 0;
  int32_t cause = WXML_CAUSE_NONE;
  std::string twice;  // the first name used twice (WXML_CAUSE_TWICE)
};

// The context of one Window_LoadXmlText.
struct WindowXmlReader {
  WINDOW* root = nullptr;          // where the text applies
  WINDOW* current = nullptr;       // window whose element is open (the root at first)
  cstring<1024> renameText;        // "text" of the innermost open RENAME
  WindowXmlHook hook = nullptr;
  void* hookUser = nullptr;
  int32_t renameDepth = 0;
  int32_t setidDepth = 0;
  uint32_t newId = 0;              // "id" of the innermost open SETID
  int32_t skipDepth = 0;           // WINDOW elements being skipped with their content
  int32_t deleteDepth = 0;
  int32_t copyDepth = 0;
  uint32_t loadFlags = 0;
  int32_t offsetX = 0;             // from the load, replaced while a COPY is open
  int32_t offsetY = 0;
  WINDOW* offsetAnchor = nullptr;  // the window that took the offset, while its element is open
  string* undo = nullptr;          // where UNDO records are appended, or null
  // WINDOW elements open inside COPY. Other elements do not count: a window
  // wrapped in an element the reader does not know is still an outermost
  // window of the COPY (it gets its UNDO record), and an element there is
  // still a copied element of its container.
  int32_t copyNesting = 0;

  // Windows of the enclosing WINDOW elements (the current window is not in it).
  std::vector<WINDOW*> enclosing;
  // What an open COPY, RENAME or SETID replaced, restored at its end.
  struct SavedOffsets {
    int32_t x, y;
  };
  std::vector<SavedOffsets> savedOffsets;
  std::vector<std::string> savedRenameTexts;
  std::vector<uint32_t> savedIds;
  // Radio group chosen for each group number inside COPY (0: none yet).
  int32_t groupTable[256] = {};
  // The UNDO text a window writes for an element handed to it inside COPY.
  dstring fragment{4096};
  // Child indexes of the windows with many children, by window.
  std::unordered_map<WINDOW*, std::unique_ptr<WindowXmlChildIndex>> childIndexes;
  // The serials of the windows elements of this load made where what they
  // hold is only made (inside COPY, or with WXML_LOAD_MAKE or
  // WXML_LOAD_MAKE_ADDED): inside them the load only makes.
  std::unordered_set<uint64_t> makingWindows;
  // WINDOW elements read outside DELETE that name no window there is (a
  // window an element finds and updates is not counted), the windows they
  // made,
  // and those that could not be made (a memory budget, a failed
  // allocation, no free name: once one was refused, the windows after it
  // are counted, not made), with why the first was refused and the limit
  // of the budget that refused one.
  int32_t windowsRead = 0;
  int32_t windowsMade = 0;
  int32_t windowsRefused = 0;
  int32_t windowsCause = 0;
  uint64_t refusedBudget = 0;
  // The records of other kinds that the windows made from their elements
  // (WindowXml_NoteElement), a tally a kind.
  std::vector<WindowXmlTally> tallies;
  // A cause a class or a handler gave (WindowXml_NoteCause) for the record
  // it is making now; taken by the element it belongs to.
  int32_t pendingCause = 0;
  // Some window or record could not be made: the load is refused.
  bool refused = false;
  // The current WINDOW element named a window there was before the load
  // (whose serial is below the first one the load could give).
  bool elementFound = false;
  uint64_t firstSerial = 0;
  // The allocator's and the budget's counts when the load began and when
  // the current element was handed to its window.
  uint64_t allocFailuresAtStart = 0;
  uint64_t allocFailuresAtElement = 0;
  uint64_t budgetRefusalsAtElement = 0;
};

// Reads the whole text and applies it under root (null: the desktop root).
// hook (may be null) sees every window applied; undo (may be null) receives
// the UNDO records; loadFlags may hold WXML_LOAD_COPY, WXML_LOAD_MAKE or
// WXML_LOAD_MAKE_ADDED; the offsets are added to the positions of the
// outermost windows. Answers 1 when the text was
// read to its end, 0 for a null text, an invalid root, no window system or
// malformed XML (the last-error text tells which), and 0 when a window of
// the text could not be made because a memory budget refused it: the
// windows after it are not made, the rest of the text is read, and the
// last-error text names how many windows were made of how many and the
// budget ("Out of memory: N of M windows could be made within the 128 MiB
// memory budget"). What was made stays: the caller takes it back or
// replaces it, so that no load leaves a project short of windows unsaid.
// Window_XmlRefusedLoads counts such loads.
[[nodiscard]] int32_t Window_LoadXmlText(WINDOW* root, const string* text, WindowXmlHook hook, void* hookUser,
                           string* undo, uint32_t loadFlags, int32_t offsetX, int32_t offsetY);

// Applies a text already read whole (Xml_Parse without a callback, or with
// one that kept every tag) as Window_LoadXmlText applies it, without reading
// it again: its tags are handed to the reader in document order with the
// events the parse gave them. The document is emptied. Answers 1, or 0 for
// a null document, an invalid root or no window system. The document must
// have been read with the escapes Window_LoadXmlText would use: a text whose
// elements switch the escapes off is read by Window_LoadXmlText itself.
[[nodiscard]] int32_t Window_LoadXmlDocument(WINDOW* root, XmlDocument* document, WindowXmlHook hook,
                                             void* hookUser, string* undo, uint32_t loadFlags, int32_t offsetX,
                                             int32_t offsetY);

// ---------------------------------------------------------------------------
// A load in parts.
//
// A text read whole first (Window_StartXmlLoad) is applied a few start tags
// at a time (Window_ContinueXmlLoad), so that the program draws its frames
// between the parts. Each tag gets the event Window_LoadXmlText would give it
// while it reads the same text, in the same order, and the reader's state
// goes on from part to part: the windows made are those of the whole load.
// Nothing else may change the windows the text is applied inside between
// two parts; a part that finds one of them destroyed applies nothing more.
// The windows the parts make are marked for drawing once, when the last
// part ends (not again by every part for the windows made before it).

// What a load defers to its end, each with its serial: the parents whose
// children it made or changed (their children are marked for drawing) and
// the windows it made with their parents (invalidated whole).
struct WindowLoadMarks {
  std::vector<std::pair<WINDOW*, uint64_t>> parents;
  std::vector<std::pair<WINDOW*, uint64_t>> invalidate;
};

// One event of the reader: a tag and XML_EVENT_OPEN, _CLOSE or _EMPTY.
struct WindowXmlEvent {
  XML_TAG* tag = nullptr;
  int event = 0;
};

struct WindowXmlLoad {
  XmlDocument document;                // the tags of the text
  std::vector<WindowXmlEvent> events;  // as the reader met them
  size_t next = 0;                     // the first event not applied yet
  int32_t starts = 0;                  // start tags (OPEN, EMPTY) among the events
  int32_t startsApplied = 0;
  uint64_t serial = 0;                 // the load's serial, the same in every part
  WindowXmlReader reader;
  // The windows the reader is inside (its root, current, enclosing and
  // offset windows) with their serial numbers, as the last part left them.
  std::vector<std::pair<WINDOW*, uint64_t>> inside;
  // What the parts would have marked and invalidated: done when the last
  // part ends.
  WindowLoadMarks marks;
  // The windows of every part come into their scopes and symbol lists in
  // one batch (platform/lists.h), open from the first part to the last or
  // to the load's end: a batch a part would rebuild every list the text
  // grew so far.
  bool batchOpen = false;

  WindowXmlLoad() = default;
  WindowXmlLoad(const WindowXmlLoad&) = delete;
  WindowXmlLoad& operator=(const WindowXmlLoad&) = delete;
  ~WindowXmlLoad();
};

// Reads the whole text for a load in parts under root (null: the desktop
// root), as Window_LoadXmlText would apply it; nothing is applied yet.
// accept (may be null) sees every tag as it is read (also after a refusal)
// and answers false when the text must be read while it is applied (a tag
// that switches the escapes off for the rest): use Window_LoadXmlText. Null
// with the last-error text for a null or malformed text, an invalid root or
// a refused text.
[[nodiscard]] std::unique_ptr<WindowXmlLoad> Window_StartXmlLoad(WINDOW* root, const string* text,
                                                                 WindowXmlHook hook, void* hookUser,
                                                                 uint32_t loadFlags,
                                                                 bool (*accept)(XML_TAG* tag, void* user),
                                                                 void* acceptUser);

// Applies the next part: at most `starts` start tags and the events up to
// the next start tag after them (at least one start tag). 1 while more
// remains, 0 once the text is applied whole, -1 when a window the text is
// applied inside died since the last part (the rest is not applied; the
// last-error text tells why) and, from the last part, when a memory budget
// refused one of the text's windows (as Window_LoadXmlText answers 0). The
// 0 and -1 answers mark what the parts made for drawing.
[[nodiscard]] int32_t Window_ContinueXmlLoad(WindowXmlLoad* load, int32_t starts);

// How many loads (whole or in parts) ended short of windows a memory budget
// refused. Only grows: a caller that must take back such a load compares it
// before and after.
uint64_t Window_XmlRefusedLoads();

// Holds the drawing of the windows under the load's root until the load
// ends (its last part, its stop, or the load freed unfinished): meanwhile
// the root is drawn without its children, so a half-made window tree is
// never drawn (nor walked) between the parts; when the hold ends, the root
// is invalidated whole and what the load made is drawn once. Nothing for a
// load under the desktop root, or while another load holds.
void Window_HoldXmlLoadDrawing(WindowXmlLoad* load);

// The serial number of the innermost Window_LoadXmlText in progress (each
// load gets a new one), 0 outside every load. Handlers that search a free
// name may remember, for the rest of one text, where their search stopped.
uint64_t Window_XmlLoadSerial();

// What a load counts. Every element that makes a record (a script, a
// variable, a picture, any record besides a window) is told to the load in
// progress on this thread as its window's handler reads it: kind (plural,
// as a user reads it: "scripts"), whether the record was made, and when it
// was not, why (WXML_CAUSE_NONE: read from the allocator, a budget refusal
// or a failed allocation since the element was handed over). A record not
// made refuses the load whole, as a window a budget refused does: the
// load answers 0 with a message that names each kind short of records
// ("Out of memory: 92684 of 150000 scripts could be made within the 128
// MiB memory budget") and counts in Window_XmlRefusedLoads. Outside a load
// nothing is counted. A failed allocation during a load that no element
// names refuses it too.
void WindowXml_NoteElement(const char* kind, bool made, int32_t cause);
// Said by a handler given WXML_TAG_MAKING whose element names a record that
// an earlier element of the same load made (two scripts s() on one object):
// the element makes nothing, and the load is refused as for a record not
// made, its message naming the kind, the count and the name ("1 of 2
// scripts could be made (a name is used twice: s)").
void WindowXml_NoteNameTwice(const char* kind, const char* name);
// Said by a class while it makes a window of a load, or by a handler while
// it makes a record, when it cannot: why (the window or record it answers
// null or 0 for then takes that cause).
void WindowXml_NoteCause(int32_t cause);
// Said by a handler whose element asked for work of its own that is no
// record of the load (a reply to a request, which says itself when it
// fails): the allocations of this thread that failed since `since`
// (Mem_AllocFailures then) do not refuse the load in progress.
void WindowXml_ExcuseAllocFailures(uint64_t since);

// The reader's Xml_Parse callback (user = the WindowXmlReader).
int WindowXml_OnTag(XML_TAG* tag, void* reader, int event);

// Applies one WINDOW element: the window it resolved to, or null when the
// element is skipped with its content.
[[nodiscard]] WINDOW* Window_LoadXml(XML_TAG* tag, WindowXmlReader* reader);

// ---------------------------------------------------------------------------
// Writer.

// Appends the window's WINDOW element (with its children when the mask says
// so); the offsets go to the window's own x and y only. 1, or 0 when the
// window is invalid, was destroyed by one of its handlers while it was
// written, or a window answered MSG_XML_WRITE_TAG with XML_WRITE_FAILED
// (what was appended so far stays).
[[nodiscard]] int32_t Window_WriteXml(WINDOW* window, string* output, uint32_t mask, int32_t offsetX,
                        int32_t offsetY);

// Appends one opening WINDOW tag: class (not escaped), then by mask text,
// x, y, width, height, id, state, group and font, then the attribute text
// (with WXML_CLASS_DATA), then ">\n" or, with WXML_EMPTY, "/>\n". The result
// of the last append; 0 for a null output.
int32_t Window_WriteXmlOpen(string* output, const string* className, const string* text,
                            const Rect& rectangle, uint32_t id, uint32_t flags,
                            int32_t group, const string* attributes, Resource* font,
                            uint32_t mask);

// Appends one opening tag per window from root (exclusive, null: the desktop
// root) down to window (inclusive), each naming its window by id (text when
// the id is 0). Answers how many it wrote; 0 and nothing written when the
// window, output or root is invalid, the window is the root, the root is
// not an ancestor, or a window dies while its text is asked.
[[nodiscard]] int32_t Window_WriteXmlPath(WINDOW* window, string* output, WINDOW* root);

// Appends "</WINDOW>\n" depth times (nothing for a null output).
void Window_WriteXmlPathEnd(string* output, int32_t depth);
