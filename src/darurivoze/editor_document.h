// The editor's document: the undo history, paths, the windows it works
// with, the records it keeps beside the edited windows (one EditorItem per
// window that a type handler edits, with its project-tree item), the
// selection, the inspector panels and the type handlers (EditorObject).
//
// References are checked before use: a record is found from its window
// only when it is one of the live records and still names that window, and
// windows are followed by their serial, so a freed window or record is
// never touched. Inspector rebuilds asked while an action, a load or a
// deletion runs are run once after it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "darurivoze/editor_plugin.h"
#include "darurivoze/undo_history.h"
#include "platform/strings.h"
#include "window/window.h"

struct TREEITEM;
struct Bitmap;
class EditorDocument;
class EditorObject;

constexpr int32_t EDITOR_SELECTION_CAPACITY = 1024;
constexpr int32_t EDITOR_PANEL_CAPACITY = 16;
constexpr int32_t EDITOR_PATH_CAPACITY = 4096;
// The id at and above which ids are four-character codes.
constexpr uint32_t EDITOR_CODE_ID_BASE = 0x20202020u;

constexpr int32_t EDITOR_KIND_CONTAINER = 0;
constexpr int32_t EDITOR_KIND_OBJECT = 1;

constexpr int32_t EDITOR_LOADING_IDLE = 0;
constexpr int32_t EDITOR_LOADING_CREATING = 1;
constexpr int32_t EDITOR_LOADING_FILE = 2;

class EditorItem {
 public:
  EditorItem();
  virtual ~EditorItem();
  EditorItem(const EditorItem&) = delete;
  EditorItem& operator=(const EditorItem&) = delete;

  // Takes the record out of the selection, deletes its tree item and clears
  // the window's slot 0; the record stays allocated.
  void destroy();

  EditorDocument* document = nullptr;
  WINDOW* window = nullptr;
  EditorObject* type = nullptr;
  TREEITEM* treeItem = nullptr;
  int32_t selected = 0;
  int32_t locked = 0;
  int32_t dropHighlight = 0;
  int32_t kind = EDITOR_KIND_CONTAINER;
  Rect savedRect;
  // The item's pages in the inspector panels while it is inspected, at most
  // EDITOR_PANEL_CAPACITY: a block taken at the first page (most of a
  // project's records are never inspected).
  int32_t pageCount = 0;
  WINDOW** pages = nullptr;
  // Appends a page; false when the item has its most pages or memory is
  // short.
  bool addPage(WINDOW* page);
  // Forgets every page (the block stays for the next ones).
  void clearPages();

  uint64_t windowSerial = 0;
  bool heap = false;  // made by createItem (freed with the window)
};

struct EditorSelection {
  EditorItem* items[EDITOR_SELECTION_CAPACITY] = {};
  int32_t count = 0;
  // The item at the index, clamped to the first and the last; null only
  // when the selection is empty.
  EditorItem* itemAt(int32_t index) const;
};

// A type handler: the prototype of one editable window class.
class EditorObject {
 public:
  EditorObject(const char* className, const char* displayName);
  virtual ~EditorObject();
  EditorObject(const EditorObject&) = delete;
  EditorObject& operator=(const EditorObject&) = delete;

  virtual int32_t validateName(EditorItem* item, const char* name);
  virtual int32_t writeCreation(const char* text, WINDOW* container, string* output, intptr_t unused, int32_t x,
                                int32_t y);
  virtual void autoMap(EditorItem* item);
  virtual void writeDelete(EditorItem* item, string* doText, string* undoText);
  virtual void select(EditorItem* item, int32_t exclusive);
  virtual void deselect(EditorItem* item);
  virtual void showContextMenu(EditorItem* item, WINDOW* window);
  virtual void rename(EditorItem* item);
  virtual void openEditor(EditorItem* item);
  // The send flag's change appended to DO and UNDO: 0 with the last-error
  // text when it cannot be written whole (the texts are then as they were).
  virtual int32_t setSend(EditorItem* item, int32_t flag, string* doText, string* undoText);
  virtual int32_t writeXml(EditorItem* item, string* output);
  virtual int32_t fillPage(WINDOW* page, EditorItem* item, const char* pageName, int32_t build);

  // Links {owning list, previous, next} of EditorObjectList.
  struct EditorObjectList* owner = nullptr;
  EditorObject* previous = nullptr;
  EditorObject* next = nullptr;
  cstring<64> className;
  cstring<64> displayName;
  int32_t defaultWidth = 60;
  int32_t defaultHeight = 60;
  Resource* icon = nullptr;
  int32_t hidden = 0;
};

struct EditorObjectList {
  int32_t count = 0;
  EditorObject* first = nullptr;
  EditorObject* last = nullptr;
  void append(EditorObject* type);
  void remove(EditorObject* type);
  // The handler whose class name equals the name without regard to case.
  EditorObject* find(const char* className) const;
};

// What the later parts of the editor plug in: inspector rebuild, title,
// page refresh, the container and object procedures, the context menu and
// the dock page raise. Any may be null.
struct EditorHooks {
  void* user = nullptr;
  void (*rebuildInspector)(void* user) = nullptr;
  void (*updateTitle)(void* user) = nullptr;
  void (*refreshSelectedPages)(void* user) = nullptr;
  void (*attachContainer)(void* user, WINDOW* window) = nullptr;
  void (*attachObject)(void* user, WINDOW* window) = nullptr;
  void (*showContextMenu)(void* user, EditorItem* item, WINDOW* window) = nullptr;
  void (*showSelectionPage)(void* user) = nullptr;
  // Finishes pointer and key work under way (a drag, a nudge series)
  // before an action, Undo or Redo applies anything.
  void (*settle)(void* user) = nullptr;
  // Asked for every object before a selection's deletions are written (a
  // box may run frames): 0 keeps the object.
  int32_t (*confirmDelete)(void* user, EditorItem* item) = nullptr;
};

class EditorDocument {
 public:
  EditorDocument();
  ~EditorDocument();

  UndoHistory history;
  dstring lastFile{256};
  dstring projectPath{256};
  int32_t projectOpen = 0;
  // Set while the document holds a project that replaced the one read from
  // projectPath without coming from that file (a device's): the first save
  // over projectPath asks first. Cleared by New, Open and a written save.
  int32_t projectReplaced = 0;
  WINDOW* mainWindow = nullptr;
  WINDOW* dockRoot = nullptr;
  WINDOW* root = nullptr;       // the document root ("ORVEX" frame)
  WINDOW* treePanel = nullptr;
  WINDOW* tree = nullptr;       // the project tree's TREE control
  WINDOW* palette = nullptr;
  uint32_t dragFlags = 0;
  int32_t preview = 0;
  int32_t loadingMode = EDITOR_LOADING_IDLE;
  // Set while Open reads a file that may still be refused whole: the
  // plug-ins' beforeLoad keeps what a refusal must find as it was (the
  // device link) until afterLoad or afterPutBack.
  int32_t loadOnTrial = 0;
  int32_t copyOriginX = 0;
  int32_t copyOriginY = 0;
  int32_t currentItem = 0;
  EditorSelection selection;
  int32_t panelCapacity = EDITOR_PANEL_CAPACITY;
  int32_t panelCount = 0;
  WINDOW* panels[EDITOR_PANEL_CAPACITY] = {};
  uint64_t panelSerials[EDITOR_PANEL_CAPACITY] = {};
  // The reader hook the editor publishes (Editor_xmlCommandHook).
  int32_t (*xmlCommandHookSlot)(WINDOW* window, void* user, int32_t deleting) = nullptr;
  EditorObjectList objects;
  uint32_t editorFlags = 0;
  dstring doText{128 * 1024};
  dstring undoText{128 * 1024};
  dstring scratch{4096};
  dstring lastLibrary{256};
  int32_t pasteOffsetX = 0;
  int32_t pasteOffsetY = 0;
  // Set when the user asked to reset the preferences: they are reset as
  // the editor ends.
  int32_t resetMark = 0;
  // What the editor's run answered (its exit code).
  int32_t exitCode = 0;
  EditorHooks hooks;

  // The most recently created object, followed by its serial.
  WINDOW* lastCreated = nullptr;
  uint64_t lastCreatedSerial = 0;
  // The "Create Object" step of the last creation: the undo top's serial
  // before it began and the entry it recorded (0: none).
  uint64_t creationBefore = 0;
  uint64_t creationSerial = 0;
  // The context menu opened last (an EditorMenu; -1: none yet).
  int32_t lastMenu = -1;
  // The Settings page shown when the window last closed with OK.
  int32_t lastSettingsPage = 0;

  EditorItem* createItem(WINDOW* window, EditorObject* type, TREEITEM* treeItem, int32_t kind);
  void setItemLocked(WINDOW* container, int32_t locked);
  TREEITEM* getTreeItem(WINDOW* window);
  void clearSelection();
  void addInspectorPanel(WINDOW* panel);
  void removeInspectorPanel(WINDOW* panel);
  // Drops panels whose window was destroyed (with their items' pages).
  void prunePanels();
  void saveSelectedRects();
  void restoreSelectedRects();
  // Applies the DO text, records the action and offers it to the plug-ins
  // (editor_action.cpp). A damaged DO text is refused before any of it is
  // applied, and one the reader could not apply to its end is taken back:
  // neither is recorded nor offered, and an "Error" box says why.
  void doAction(const char* label, const string* doText, const string* undoText);

  // Hooks; a rebuild asked while the document is busy runs once at the end.
  void rebuildInspector();
  void updateTitle();
  void refreshSelectedPages();
  void beginBusy();
  void endBusy();

  // The last created object when its window still lives, else null.
  WINDOW* lastCreatedObject();

  // Set while a selection's deletions are written after they were confirmed.
  bool deletionAsked = false;

  // Set while an action, Open or New runs: they are not entered again.
  int32_t inCommand = 0;

 private:
  int32_t busy_ = 0;
  bool rebuildPending_ = false;
  bool pagesPending_ = false;
};

// The editor's one document.
EditorDocument& Editor_Document();

// The record of a window: only a live record that names that window.
EditorItem* Editor_ItemOf(WINDOW* window);
// True while the record is one of the live ones.
bool Editor_IsLiveItem(const EditorItem* item);
// Destroys and frees a record made by createItem (clears a static one).
void Editor_DestroyItem(EditorItem* item);
// Destroys the records of the window and of every window below it.
void Editor_DestroyItemsBelow(WINDOW* window, bool includeSelf);
// Destroys records whose window has died.
void Editor_PruneItems();

// Selection of one window (or none: clear). Answers 0 for a window without
// a record.
int32_t Editor_selectItem(WINDOW* window, int32_t exclusive);
void Editor_toggleSelection(WINDOW* window, int32_t add);

// Where something placed in a container starts on one axis: a start that
// lies outside 0..area (the container's extent on that axis) moves to the
// nearest one at which the whole extent lies inside (0 when the extent is
// larger than the area); a start inside stays, and so does any start when
// the area is unknown (0 or less).
int32_t Editor_placeInside(int64_t start, int64_t extent, int64_t area);

// Magnetic snapping: lowers *bestDx and *bestDy to the closest candidate
// line (see editor_document.cpp).
void Editor_snapOffset(WINDOW* window, int32_t x, int32_t y, int32_t* bestDx, int32_t* bestDy,
                       int32_t includeSelected, int32_t contentEdges);
// The candidate lines of Editor_snapOffset without the content edges, in
// the order it tries them: the parent's client edges, then the edges of
// every sibling item that snaps. Gathered once, they serve every corner of
// a moving selection (the siblings are looked up once, not per corner).
struct EditorSnapLines {
  std::vector<int32_t> xs;
  std::vector<int32_t> ys;
};
// Fills lines for window (empty for an invalid window or one without a
// parent); the vectors keep their storage from one call to the next.
void Editor_collectSnapLines(WINDOW* window, int32_t includeSelected, EditorSnapLines* lines);
// Editor_snapOffset over gathered lines (contentEdges 0): the same answer.
void Editor_snapToLines(const EditorSnapLines& lines, int32_t x, int32_t y, int32_t* bestDx, int32_t* bestDy);
// True when a correction applies at the window's drawing scale (within 6
// screen pixels).
bool Editor_snapApplies(WINDOW* window, int32_t correction);
