// The editor's main window.
#include "darurivoze/editor_mainwindow.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/frame.h"
#include "darurivoze/editor_main.h"
#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_docks.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_settings.h"
#include "platform/error.h"
#include "platform/host/cp1252.h"
#include "platform/host/session.h"
#include "platform/keys.h"
#include "platform/strings.h"

namespace {

constexpr uint32_t kMainFrameStyle = 0xfd;
constexpr uint32_t kMainBackground = 0x111111;

constexpr uint32_t C(const char (&s)[5]) { return FourCC(s); }

dstring& HeldDocument() {
  static dstring held(1024);
  return held;
}

bool Busy() {
  const EditorDocument& doc = Editor_Document();
  return Window_GetModal() != nullptr || doc.inCommand != 0 || doc.dragFlags != 0;
}

// The live selected items that are siblings of the first selected item's
// window, in child-list order.
std::vector<WINDOW*> SiblingOrder(WINDOW** parentOut) {
  EditorDocument& doc = Editor_Document();
  *parentOut = nullptr;
  if (doc.selection.count == 0) return {};
  EditorItem* first = doc.selection.itemAt(0);
  if (!Editor_IsLiveItem(first) || !Window_IsValid(first->window)) return {};
  WINDOW* parent = Window_GetParent(first->window);
  if (!parent) return {};
  *parentOut = parent;
  std::vector<WINDOW*> order;
  for (WINDOW* w = parent->first; w; w = w->next) order.push_back(w);
  return order;
}

bool Moves(WINDOW* window) {
  EditorItem* item = Editor_ItemOf(window);
  return item && item->selected && item->type;
}

bool AppendZ(string* out, WINDOW* window, int32_t z) {
  cstring<32> extra;
  extra.printf("z=\"%d\"", z);
  Rect rect;
  Window_GetRect(window, &rect);
  return Editor_writeElement(window, out, rect, 0, extra.c_str()) != 0;
}

// Elements that turn the order `from` into `to` when the windows of
// `moved` are the only ones whose relative order changes: every moved
// window goes to the end first, then each to its final index in ascending
// order of that index.
bool WriteReorder(string* out, const std::vector<WINDOW*>& from, const std::vector<WINDOW*>& to,
                  const std::vector<WINDOW*>& moved) {
  for (WINDOW* w : from) {
    if (std::find(moved.begin(), moved.end(), w) == moved.end()) continue;
    if (!AppendZ(out, w, INT_MAX)) return false;
  }
  for (size_t i = 0; i < to.size(); ++i) {
    if (std::find(moved.begin(), moved.end(), to[i]) == moved.end()) continue;
    if (!AppendZ(out, to[i], int32_t(i))) return false;
  }
  return true;
}

void ForwardToTree(uint32_t code) {
  EditorDocument& doc = Editor_Document();
  WINDOW* panel = Window_IsValid(doc.treePanel) ? doc.treePanel : doc.tree;
  if (Window_IsValid(panel)) Window_SendMessage(panel, MSG_COMMAND, code, 0, 0);
}

void RunDeletion(const char* label) {
  EditorDocument& doc = Editor_Document();
  doc.doText.clear();
  doc.undoText.clear();
  Editor_deleteSelection(&doc.doText, &doc.undoText);
  if (doc.doText.length > 0 && doc.undoText.length > 0) doc.doAction(label, &doc.doText, &doc.undoText);
}

void AfterHistoryMove() {
  EditorDocument& doc = Editor_Document();
  doc.updateTitle();
  doc.rebuildInspector();
  doc.refreshSelectedPages();
}

void Refocus(WINDOW* previous) {
  if (Window_IsValid(previous)) Window_SetFocus(previous, 0);
}

void TitleHook(void*) { Editor_updateTitle(); }

// One toolbar button: its code, the index of its "off" image (the "on"
// image follows) and its hint format.
struct ToolButton {
  uint32_t code;
  int32_t image;
  const char* hint;
};

const ToolButton kToolGroups[][3] = {
    {{C("new "), 0, "New Project\n\x03(%s+N)"}, {C("open"), 2, "Open Project\n\x03(%s+O)"},
     {C("save"), 4, "Save Project\n\x03(%s+S)\n\n\x07Save As :\n\x03(%s+%s+S)"}},
    {{C("impo"), 6, "Import Module\n\x03(%s+I)"}, {C("expo"), 8, "Export Selection\n\x03(%s+E)"}, {0, 0, nullptr}},
    {{C("copy"), 10, "Copy\n\x03(%s+C)"}, {C("cut "), 12, "Cut\n\x03(%s+X)"}, {C("past"), 14, "Paste\n\x03(%s+V)"}},
    {{C("undo"), 16, nullptr}, {C("redo"), 18, nullptr}, {0, 0, nullptr}},
};
constexpr int32_t kSettingsImage = 20;
constexpr int32_t kToolbarY = 3;
constexpr int32_t kToolbarHeight = 28;
constexpr int32_t kToolbarGap = 4;
constexpr int32_t kToolbarGroupGap = 20;

int32_t ImageWidth(Resource* image) {
  Bitmap* bitmap = image ? image->bitmap() : nullptr;
  return bitmap ? bitmap->width >> bitmap->scaleShift : 0;
}

WINDOW* AddToolButton(WINDOW* window, uint32_t code, int32_t image, int32_t x, uint32_t anchor) {
  Resource* off = Editor_image(image);
  Resource* on = Editor_image(image + 1);
  const int32_t width = ImageWidth(off);
  WINDOW* button = Window_Create("BUTTON", "", WindowLayout_Of(x, kToolbarY, width, kToolbarHeight, anchor), window,
                                 code, {});
  if (!button) return nullptr;
  Button_SetImages(button, off, on, on, off);
  Button_SetStyle(button, BUTTON_STYLE_NOFILL);
  Window_SetTransparent(button, 1);
  return button;
}

void BuildToolbar(WINDOW* window) {
  const char* control = Key_GetName(KEY_CONTROL);
  const char* shift = Key_GetName(KEY_SHIFT);
  int32_t x = 6;
  for (const auto& group : kToolGroups) {
    for (const ToolButton& tool : group) {
      if (!tool.code) continue;
      WINDOW* button = AddToolButton(window, tool.code, tool.image, x, 0);
      if (!button) continue;
      if (tool.hint) {
        cstring<256> hint;
        hint.printf(tool.hint, control, control, shift);
        Window_SetHint(button, hint.c_str());
      }
      x += Window_GetWidth(button) + kToolbarGap;
    }
    x += kToolbarGroupGap - kToolbarGap;
  }
  if (WINDOW* settings = AddToolButton(window, C("seti"), kSettingsImage, 10, LAYOUT_RIGHT)) {
    cstring<64> hint;
    hint.printf("Settings\n\x03(%s+S)", Key_GetName(KEY_ALT));
    Window_SetHint(settings, hint.c_str());
  }
}

// Keyboard shortcuts: 1 when the editor handled the key.
bool Shortcut(WINDOW* window, int32_t key, int32_t repeat) {
  const bool control = Key_IsDown(KEY_CONTROL) != 0;
  const bool shift = Key_IsDown(KEY_SHIFT) != 0;
  const bool alt = Key_IsDown(KEY_ALT) != 0;
  const bool controlOnly = control && !shift && !alt;
  const int32_t k = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  EditorDocument& doc = Editor_Document();
  switch (k) {
    case 'O':
      if (!control || alt) return false;
      if (shift) {
        if (Window_IsValid(doc.treePanel)) Window_SendMessage(doc.treePanel, MSG_BUTTON_PUSHED, C("nobj"), 0, 0);
      } else {
        Editor_runCommand(C("open"), 0);
      }
      return true;
    case 'N':
      if (!controlOnly) return false;
      Editor_runCommand(C("new "), 0);
      return true;
    case 'S':
      if (control && !alt) {
        Editor_runCommand(shift ? C("savs") : C("save"), 0);
        return true;
      }
      if (alt && !control && !shift) {
        Window_SendMessage(window, MSG_BUTTON_PUSHED, C("seti"), 0, 0);
        return true;
      }
      return false;
    case 'Z':
      if (!control || alt) return false;
      Window_SendMessage(window, MSG_BUTTON_PUSHED, shift ? C("redo") : C("undo"), 0, 0);
      return true;
    case 'Y':
      if (!controlOnly) return false;
      Window_SendMessage(window, MSG_BUTTON_PUSHED, C("redo"), 0, 0);
      return true;
    case 'I':
      if (!controlOnly) return false;
      Editor_runCommand(C("impo"), 0);
      return true;
    case 'E':
      if (controlOnly) {
        Editor_runCommand(C("expo"), 0);
        return true;
      }
      // Auto-repeat keeps the preview as it is; the plug-ins still hear it.
      if (!repeat) Editor_setPreview(1);
      return false;
    case 'G':
      if (!controlOnly) return false;
      if (doc.panelCount > 0 && Window_IsValid(doc.panels[0])) {
        Window_SendMessage(doc.panels[0], MSG_BUTTON_PUSHED, C("grou"), 0, 0);
      }
      return true;
    case 'C':
    case 'X':
    case 'V':
      if (!controlOnly) return false;
      Window_SendMessage(window, MSG_COMMAND, k == 'C' ? C("copy") : k == 'X' ? C("cut ") : C("past"), 0, 0);
      return true;
    case 'P':
      if (!repeat && Window_IsValid(doc.palette)) {
        if (WINDOW* dock = Window_GetParent(doc.palette)) Window_Show(dock, 1, 0);
        Window_Show(doc.palette, 1, 0);
      }
      return false;
    case KEY_DELETE:
    case KEY_BACK:
      if (control || shift || alt) return false;
      Window_SendMessage(window, MSG_COMMAND, C("del "), 0, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

void Editor_formatTitle(string* out) {
  EditorDocument& doc = Editor_Document();
  out->set("Orvex Editor");
  if (!doc.projectOpen) return;
  const char* path = doc.projectPath.c_str();
  if (doc.projectPath.length == 0) {
    out->append(" [Untitled");
  } else {
    const char* slash = strrchr(path, '/');
    out->append(" [");
    // The desktop names files in UTF-8 while the title is text (CP1252): it
    // is drawn so, and the desktop's title is made from it. A name that is
    // not UTF-8 keeps its bytes.
    const char* name = slash ? slash + 1 : path;
    const int64_t length = int64_t(strlen(name));
    if (Cp1252_IsUtf8(name, length)) {
      std::string text(size_t(length), '\0');
      text.resize(size_t(Cp1252_FromUtf8(name, length, text.data())));
      out->append(text.c_str());
    } else {
      out->append(name);
    }
  }
  out->append(doc.history.isModified() ? " *]" : "]");
}

void Editor_updateTitle() {
  EditorDocument& doc = Editor_Document();
  if (!Window_IsValid(doc.mainWindow)) return;
  dstring title(512);
  Editor_formatTitle(&title);
  Window_SetText(doc.mainWindow, title.c_str());
  const char* control = Key_GetName(KEY_CONTROL);
  if (WINDOW* undo = Window_FindById(doc.mainWindow, C("undo"))) {
    UndoEntry* entry = doc.history.undoTop();
    Window_Enable(undo, entry != nullptr);
    cstring<256> hint;
    hint.printf("Undo %s\n\x03(%s+Z)", entry ? entry->label.c_str() : "", control);
    Window_SetHint(undo, hint.c_str());
  }
  if (WINDOW* redo = Window_FindById(doc.mainWindow, C("redo"))) {
    UndoEntry* entry = doc.history.redoTop();
    Window_Enable(redo, entry != nullptr);
    cstring<256> hint;
    hint.printf("Redo %s\n\x03(%s+Y)", entry ? entry->label.c_str() : "", control);
    Window_SetHint(redo, hint.c_str());
  }
}

void Editor_setPreview(int32_t on) {
  EditorDocument& doc = Editor_Document();
  const int32_t next = on ? 1 : 0;
  if (doc.preview == next) return;
  doc.preview = next;
  Pointer_ReleaseCapture(nullptr);
  if (Window_IsValid(doc.root)) Window_Invalidate(doc.root, 1);
}

void Editor_followPreviewKey() {
  if (Editor_Document().preview && (Window_GetModal() || !Key_IsDown('E'))) Editor_setPreview(0);
}

int32_t Editor_zOrder(uint32_t code) {
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = nullptr;
  const std::vector<WINDOW*> order = SiblingOrder(&parent);
  if (!parent) return 0;
  std::vector<WINDOW*> moved;
  for (WINDOW* w : order) {
    if (Moves(w)) moved.push_back(w);
  }
  if (moved.empty()) return 0;
  std::vector<WINDOW*> target = order;
  const char* label = "";
  if (code == C("fron")) {
    label = "Bring to Front";
    std::stable_partition(target.begin(), target.end(), [](WINDOW* w) { return !Moves(w); });
  } else if (code == C("back")) {
    label = "Send to Back";
    std::stable_partition(target.begin(), target.end(), [](WINDOW* w) { return Moves(w); });
  } else if (code == C("up  ")) {
    label = "Bring Up";
    // From the last: each selected sibling passes its next unselected one.
    for (int32_t i = int32_t(target.size()) - 2; i >= 0; --i) {
      if (Moves(target[size_t(i)]) && !Moves(target[size_t(i) + 1])) std::swap(target[size_t(i)], target[size_t(i) + 1]);
    }
  } else if (code == C("down")) {
    label = "Bring Down";
    for (size_t i = 1; i < target.size(); ++i) {
      if (Moves(target[i]) && !Moves(target[i - 1])) std::swap(target[i], target[i - 1]);
    }
  } else {
    return 0;
  }
  if (target == order) return 0;
  doc.doText.clear();
  doc.undoText.clear();
  bool ok = true;
  if (code == C("fron") || code == C("back")) {
    const bool front = code == C("fron");
    if (front) {
      for (WINDOW* w : order) ok = ok && (!Moves(w) || AppendZ(&doc.doText, w, INT_MAX));
    } else {
      for (auto it = order.rbegin(); it != order.rend(); ++it) ok = ok && (!Moves(*it) || AppendZ(&doc.doText, *it, 0));
    }
  } else {
    ok = WriteReorder(&doc.doText, order, target, moved);
  }
  ok = ok && WriteReorder(&doc.undoText, target, order, moved);
  if (!ok || doc.doText.length == 0 || doc.undoText.length == 0) return 0;
  doc.doAction(label, &doc.doText, &doc.undoText);
  return 1;
}

intptr_t Editor_runCommand(uint32_t code, intptr_t saveResult) {
  EditorDocument& doc = Editor_Document();
  Editor_settleCanvas();
  WINDOW* previous = Window_GetPreviousFocus();
  const bool treeFocused = previous && previous == doc.tree;
  // A key pressed while no window has the focus (a field left with Return)
  // leaves it so: the field left before is not given the focus back, where
  // the next key (the next Ctrl+Z) would stay.
  WINDOW* const refocus = Window_GetFocus() ? previous : nullptr;
  switch (code) {
    case C("new "):
      Editor_newProject();
      break;
    case C("open"):
      Editor_openProject(nullptr);
      break;
    case C("save"): {
      const int32_t saved = Editor_saveProject(0);
      Refocus(refocus);
      return saveResult ? saved : 1;
    }
    case C("savs"):
      Editor_saveProject(1);
      break;
    case C("impo"):
    case C("mimp"):
      Editor_importLibrary(nullptr);
      break;
    case C("expo"):
    case C("mexp"):
      Editor_exportLibrary();
      break;
    case C("copy"):
      if (treeFocused) {
        ForwardToTree(code);
      } else {
        Editor_copy();
      }
      break;
    case C("cut "):
      if (treeFocused) {
        ForwardToTree(code);
      } else {
        Editor_cut();
      }
      break;
    case C("past"):
      Editor_paste();
      break;
    case C("dupl"):
      if (treeFocused) {
        ForwardToTree(code);
      } else {
        Editor_duplicate();
      }
      break;
    case C("del "):
      RunDeletion("Delete");
      break;
    case C("undo"):
    case C("redo"): {
      const int32_t done = code == C("undo") ? Editor_undo() : Editor_redo();
      if (!done) return 0;
      AfterHistoryMove();
      Refocus(refocus);
      return 1;
    }
    case C("fron"):
    case C("back"):
    case C("up  "):
    case C("down"):
      Editor_zOrder(code);
      break;
    case C("grou"):
      Editor_groupSelection();
      break;
    case C("seti"):
      Editor_openSettings();
      return 1;
    default: {
      WINDOW* control = Window_IsValid(doc.mainWindow) ? Window_FindById(doc.mainWindow, code) : nullptr;
      if (control && Editor_PluginOfControl(control)) {
        Editor_RouteCommand(control, code);
        Refocus(refocus);
      } else {
        Editor_RouteCommand(nullptr, code);
      }
      return 1;
    }
  }
  Refocus(refocus);
  return 1;
}

int32_t Editor_openDocument(const char* path) {
  if (!path || !*path) return 0;
  const bool project = Editor_hasExtension(path, ".qbml") || Editor_hasExtension(path, ".xml");
  const bool library = Editor_hasExtension(path, ".qblib");
  if (!project && !library) return 0;
  if (Busy()) {
    // Replacing the document under a modal loop, drag or action would pull
    // it from under them: the newest such path waits for them to end.
    HeldDocument().set(path);
    return 1;
  }
  return library ? Editor_importLibrary(path) : Editor_openProject(path);
}

void Editor_openHeldDocument() {
  dstring& held = HeldDocument();
  if (held.length == 0 || Busy()) return;
  dstring path(held.length + 1);
  path.setString(&held);
  held.clear();
  Editor_openDocument(path.c_str());
}

intptr_t Editor_mainWindowProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = Window_CallClassProc(window, message, a, b, c)) return answer;
  EditorDocument& doc = Editor_Document();
  switch (message) {
    case MSG_INIT:
      doc.mainWindow = window;
      Frame_SetStyle(window, kMainFrameStyle);
      Frame_SetBackgroundColour(window, kMainBackground);
      doc.hooks.updateTitle = TitleHook;
      BuildToolbar(window);
      Editor_createDocks(window, 0x21, 0x10);
      if (Window_IsValid(doc.palette)) Window_Show(doc.palette, 1, 0);
      Editor_updateTitle();
      Editor_refreshSelectedPages();
      return 0;
    case MSG_BUTTON_PUSHED:
    case MSG_COMMAND:
      return Editor_runCommand(uint32_t(a), c);
    case MSG_ITEM_SELECTED: {
      WINDOW* control = Window_FindById(window, uint32_t(a));
      Editor_RouteItemSelected(control, uint32_t(a), reinterpret_cast<void*>(b));
      return 1;
    }
    case MSG_DOCUMENT_OPEN:
    case MSG_DOCUMENT_DROP: {
      const char* text = reinterpret_cast<const char*>(a);
      if (!text || b <= 0 || b > 65536) return 0;
      dstring path(int32_t(b) + 1);
      path.setN(text, int32_t(b));
      return Editor_openDocument(path.c_str());
    }
    case MSG_CLOSE:
      // Cancel, or Yes with a failing save, keeps the editor running.
      if (!Editor_askSave()) return 0;
      Os_PostQuit(0);
      return 0;
    case MSG_KEYDOWN:
      if (!Shortcut(window, int32_t(a), int32_t(b))) EditorPlugins_KeyDown(int32_t(a), int32_t(b));
      return 1;
    case MSG_KEYUP:
      if (a == 'E' || a == 'e') {
        Editor_setPreview(0);
        return 1;
      }
      return 0;
    case MSG_SIZE:
      return 1;
    default:
      return 0;
  }
}
