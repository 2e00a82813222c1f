// Actions: apply, record, ask the plug-ins, revert on refusal.
#include "darurivoze/editor_action.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "controls/messagebox.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "window/xml_window.h"
#include "runtime/object.h"
#include "runtime/project.h"

namespace {

TREEITEM* InsertTreeItem(EditorDocument& doc, WINDOW* window, EditorObject* type, bool container) {
  if (!Window_IsValid(doc.tree)) return nullptr;
  TREEITEM* parentItem = doc.getTreeItem(Window_GetParent(window));
  dstring text(64);
  Window_GetText(window, &text);
  Resource* icon = nullptr;
  Resource* icon2 = nullptr;
  if (container) {
    icon = Resources_Get("editor/container_close");
    icon2 = Resources_Get("editor/container_open");
  } else {
    icon = Resources_Get("editor/editor_object");
  }
  TREEITEM* item = Tree_InsertItemResources(doc.tree, &text, icon, icon2, parentItem, 0,
                                            reinterpret_cast<intptr_t>(type), nullptr, nullptr);
  if (icon) Resources_Release(icon);
  if (icon2) Resources_Release(icon2);
  if (item) TreeItem_SetCheckBox(item, 0);
  return item;
}

// Reads a text through: 1 when it is well formed with every element closed
// and no NUL inside, so that applying it (an action, an Undo or a Redo)
// cannot stop half way on its syntax.
struct WholeCheck {
  int32_t depth = 0;
  bool unbalanced = false;
  // The tags are kept for the load (else only the open ones are).
  bool keep = false;
  // A PROJECT element after which the loader reads with escapes off.
  bool literalBackslashes = false;
};

int WholeCheckTag(XML_TAG* tag, void* user, int event) {
  WholeCheck* check = static_cast<WholeCheck*>(user);
  if (event == XML_EVENT_OPEN) ++check->depth;
  if (event == XML_EVENT_CLOSE && --check->depth < 0) check->unbalanced = true;
  if (event != XML_EVENT_CLOSE && Editor_mayReadBackslashesLiterally(tag)) check->literalBackslashes = true;
  if (!check->keep && (event == XML_EVENT_CLOSE || event == XML_EVENT_EMPTY)) delete tag;
  return 0;
}

// Reads and checks a whole text (see WholeCheck). With a document, its tags
// stay there for the load (Window_LoadXmlDocument), unless the loader must
// read the text itself with escapes switched off (*stream is then set and
// the document emptied). 0 with the last-error text for a damaged text.
int32_t ReadWholeText(const string* text, const char* what, XmlDocument* kept, bool* stream) {
  if (stream) *stream = true;
  if (std::memchr(text->c_str(), 0, size_t(text->length)) != nullptr) {
    return Error_Set("The %s text is damaged: it holds a NUL character", what);
  }
  XmlDocument own;
  XmlDocument& document = kept ? *kept : own;
  WholeCheck check;
  check.keep = kept != nullptr;
  const uint64_t failures = Mem_AllocFailures();
  const int parsed = Xml_Parse(&document, text->c_str(), WholeCheckTag, &check);
  // The reader builds a start tag cut off by the end of the text without
  // telling of it; it tells that the text ended inside a tag, as it read
  // the text (an unquoted value may hold a quote, a quoted one a '>').
  const bool cut = document.endedInsideTag != 0;
  const bool sound = parsed && !cut && check.depth == 0 && !check.unbalanced;
  if (!sound || !kept || check.literalBackslashes) {
    Xml_Clear(&document);
  } else if (stream) {
    *stream = false;
  }
  if (!parsed) return Editor_refuseUnreadText(("the " + std::string(what) + " text").c_str(), failures);
  if (cut) return Error_Set("The %s text is damaged: it ends inside a tag", what);
  if (check.depth != 0 || check.unbalanced) return Error_Set("The %s text is damaged: an element is not closed", what);
  return 1;
}

int32_t CheckWholeText(const string* text, const char* what) { return ReadWholeText(text, what, nullptr, nullptr); }

// Applies a text ReadWholeText has read and checked, from its tags or, for
// one the loader reads itself, from the text.
int32_t ApplyWholeText(WINDOW* root, const string* text, XmlDocument* document, bool stream, int32_t* version,
                       string* undo) {
  if (stream) return Window_LoadXmlText(root, text, Editor_xmlCommandHook, version, undo, 0, 0, 0);
  return Window_LoadXmlDocument(root, document, Editor_xmlCommandHook, version, undo, 0, 0, 0);
}

// A take-back that could not complete: the project keeps no file
// (Editor_dropProjectFile), and the message says so.
void DropPathAfterFailedTakeBack(string* message) {
  Editor_dropProjectFile();
  message->append("; what it changed could not be taken back whole");
  message->append(EDITOR_NO_FILE_CLAUSE);
}

// Applies a text that takes back what an action, an Undo or a Redo applied
// (version: the text's module version, or null). It completes when the
// reader read it to its end and no load of it was refused; cut short, the
// project loses its file and the message says so. True when it completed.
bool TakeBack(EditorDocument& doc, const string* text, int32_t* version, string* message) {
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  const bool whole = Window_LoadXmlText(doc.root, text, Editor_xmlCommandHook, version, nullptr, 0, 0, 0) != 0 &&
                     Window_XmlRefusedLoads() == refusedLoads;
  if (!whole) DropPathAfterFailedTakeBack(message);
  return whole;
}

}  // namespace

int32_t Editor_xmlCommandHook(WINDOW* window, void* user, int32_t deleting) {
  if (!Window_IsValid(window)) return 0;
  EditorDocument& doc = Editor_Document();
  if (deleting) {
    const bool mine = Editor_ItemOf(window) != nullptr;
    // Every record inside goes with the window.
    Editor_DestroyItemsBelow(window, true);
    return mine ? 1 : 0;
  }
  if (user) Runtime_CheckModuleVersion(window, *static_cast<int32_t*>(user));
  if (!Window_IsValid(window)) return 0;
  EditorItem* item = Editor_ItemOf(window);
  if (!item) {
    EditorObject* type = doc.objects.find(window->windowClass ? window->windowClass->text.c_str() : nullptr);
    if (!type) return 0;
    const bool container = (window->flags & WF_CONTAINER) != 0;
    const uint64_t serial = Window_GetSerial(window);
    TREEITEM* treeItem = InsertTreeItem(doc, window, type, container);
    if (!Window_IsAlive(window, serial)) return 0;
    // Runtime objects (containers among them) are moved and resized on the
    // canvas; interfaces, tabs and other containers are not.
    const bool object = !container || Object_From(window) != nullptr;
    item = doc.createItem(window, type, treeItem, object ? EDITOR_KIND_OBJECT : EDITOR_KIND_CONTAINER);
    if (!item) {
      if (treeItem && Editor_ItemOf(window) == nullptr) Tree_DeleteItem(treeItem);
      return 0;
    }
  }
  if (item->treeItem) {
    dstring text(64);
    Window_GetText(window, &text);
    TreeItem_SetText(item->treeItem, &text);
  }
  return 1;
}

bool Editor_mayReadBackslashesLiterally(XML_TAG* tag) {
  if (!tag || strcasecmp(tag->name(), "PROJECT") != 0) return false;
  XML_ATTRIBUTE* version = tag->attributes.find("version");
  if (!version) return false;
  const char* digits = version->value.c_str();
  if (!*digits || version->value.length > 10) return true;
  int64_t value = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return true;
    value = value * 10 + (*c - '0');
  }
  return value < PROJECT_BACKSLASH_VERSION;
}

int32_t Editor_refuseUnreadText(const char* subject, uint64_t failuresBefore) {
  std::string text = subject ? subject : "the text";
  if (Mem_AllocFailures() != failuresBefore) {
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return Error_Set("Out of memory: %s could not be read", text.c_str());
  }
  const string* e = Error_Get();
  const std::string why = e && e->length > 0 ? e->c_str() : "not XML";
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return Error_Set("%s is damaged: %s", text.c_str(), why.c_str());
}

int32_t Editor_applyText(const string* text, uint32_t loadFlags) {
  EditorDocument& doc = Editor_Document();
  return Window_LoadXmlText(doc.root, text, Editor_xmlCommandHook, nullptr, nullptr, loadFlags, 0, 0);
}

int32_t Editor_applyDocument(XmlDocument* document, uint32_t loadFlags) {
  EditorDocument& doc = Editor_Document();
  return Window_LoadXmlDocument(doc.root, document, Editor_xmlCommandHook, nullptr, nullptr, loadFlags, 0, 0);
}

void EditorDocument::doAction(const char* label, const string* doText, const string* undoText) {
  if (inCommand || !doText) return;  // an action never starts inside another one
  if (hooks.settle) hooks.settle(hooks.user);
  if (inCommand) return;
  ++inCommand;
  beginBusy();
  Editor_PruneItems();
  Error_Clear();
  WINDOW* owner = Window_IsValid(mainWindow) ? mainWindow : nullptr;
  // Copies: the scratch strings may be the arguments and the plug-ins and
  // windows run code while the texts are applied.
  dstring doCopy(doText->length + 16);
  dstring undoCopy(4096);
  const bool generate = undoText == nullptr;
  // A text cut by a copy memory refused must never be applied.
  if (doCopy.setString(doText) != doText->length || (!generate && undoCopy.setString(undoText) != undoText->length)) {
    endBusy();
    --inCommand;
    MessageBox_Show("Error", "Out of memory: the action was not applied", MB_OK, owner);
    return;
  }
  // A damaged text is refused before any of it is applied: the reader would
  // stop at the damage with the part before it applied. The text is read
  // once: the check keeps its tags for the load.
  XmlDocument document;
  bool stream = true;
  if (doCopy.length > 0 && !ReadWholeText(&doCopy, "action", &document, &stream)) {
    dstring why(256);
    if (string* e = Error_Get()) why.setString(e);
    endBusy();
    --inCommand;
    MessageBox_ShowText("Error", &why, MB_OK, owner);
    return;
  }
  int32_t version = Editor_ModuleVersionOf(&doCopy);
  EditorPlugins_BeforeChange();

  // The reader's answer says whether the text applied to its end; an error
  // text it leaves beside a whole application is shown below and the
  // action stays.
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  const int32_t applied =
      ApplyWholeText(root, &doCopy, &document, stream, &version, generate ? &undoCopy : nullptr);
  if (generate) this->undoText.setString(&undoCopy);
  dstring error(512);
  if (string* e = Error_Get()) error.setString(e);

  if (!applied) {
    // Stopped part way: what applied goes back, nothing is recorded and no
    // plug-in (no device) hears of a change that did not happen whole. A
    // text whose windows did not all fit the memory budget (a paste, an
    // import) is one of these.
    if (error.length == 0) error.set("The action could not be applied");
    if (Window_XmlRefusedLoads() != refusedLoads) error.appendf("; \"%s\" was not applied", label ? label : "");
    if (undoCopy.length > 0) (void)TakeBack(*this, &undoCopy, nullptr, &error);
    rebuildInspector();
    updateTitle();
    refreshSelectedPages();
  } else if (undoCopy.length > 0) {
    if (!history.push(label, &doCopy, &undoCopy)) {
      // The history cannot take the action (no memory, a label too long):
      // it is taken back with its UNDO text, so that nothing stays applied
      // that Undo could not take back, and no plug-in (no device) hears of
      // it.
      error.clear();
      if (string* e = Error_Get()) error.setString(e);
      if (error.length == 0) error.set("The action could not be recorded");
      (void)TakeBack(*this, &undoCopy, nullptr, &error);
    } else {
      Error_Clear();
      if (EditorPlugins_DocumentChanged(&doCopy)) {
        projectOpen = 1;
        history.commit();
      } else {
        // The refusal is what the user hears of: the plug-in's reason, else
        // "Action Canceled". The UNDO text takes the action back.
        error.clear();
        if (string* e = Error_Get()) error.setString(e);
        if (error.length == 0) error.set("Action Canceled");
        (void)TakeBack(*this, &undoCopy, nullptr, &error);
        history.discardPending();
      }
    }
    rebuildInspector();
    updateTitle();
    refreshSelectedPages();
  }
  EditorPlugins_AfterChange();
  endBusy();
  --inCommand;
  if (error.length > 0) MessageBox_ShowText("Error", &error, MB_OK, Window_IsValid(mainWindow) ? mainWindow : nullptr);
}

namespace {

// Shows a failed Undo or Redo as a failed action is shown.
int32_t ReportReplayFailure(EditorDocument& doc) {
  dstring error(256);
  if (string* e = Error_Get()) error.setString(e);
  MessageBox_ShowText("Error", &error, MB_OK, Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr);
  // The box ran frames; the failure stays the last error.
  Error_Set("%s", error.c_str());
  return 0;
}

// Applies the newest entry's UNDO text (or the first redo entry's DO text),
// then moves the entry. A text that cannot be copied or read changes
// nothing: the history keeps its position and entries, the document is not
// touched, and the failure is shown and answered with 0. When every
// plug-in refuses the applied text (a connected device's upload was
// cancelled), the entry's other text puts the document back, the entry
// stays where it was, and the refusal is shown and answered with 0.
int32_t Replay(bool undo) {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand) return 0;
  if (doc.hooks.settle) doc.hooks.settle(doc.hooks.user);
  if (doc.inCommand) return 0;
  UndoEntry* entry = undo ? doc.history.undoTop() : doc.history.redoTop();
  if (!entry) return 0;
  Error_Clear();
  const char* what = undo ? "Undo" : "Redo";
  // A copy: applying the text runs code (windows, the runtime, plug-ins).
  const string& source = undo ? entry->undoText : entry->doText;
  dstring text(source.length + 16);
  if (text.setString(&source) != source.length) {
    Error_Set("Out of memory: the %s text could not be read", what);
    return ReportReplayFailure(doc);
  }
  XmlDocument document;
  bool stream = true;
  if (!ReadWholeText(&text, what, &document, &stream)) return ReportReplayFailure(doc);
  ++doc.inCommand;
  doc.beginBusy();
  Editor_PruneItems();
  int32_t version = Editor_ModuleVersionOf(&text);
  EditorPlugins_BeforeChange();
  // After the check only a reader short of memory stops a load before its
  // end; the entry then stays where it is.
  const uint64_t refusedLoads = Window_XmlRefusedLoads();
  const int32_t applied = ApplyWholeText(doc.root, &text, &document, stream, undo ? nullptr : &version, nullptr);
  dstring failure(512);
  bool moved = false;
  if (applied) {
    Error_Clear();
    if (EditorPlugins_DocumentChanged(&text)) {
      moved = true;
    } else {
      if (string* e = Error_Get()) failure.setString(e);
      if (failure.length == 0) failure.set("Action Canceled");
      // The entry is looked up again: the plug-ins ran code.
      UndoEntry* same = undo ? doc.history.undoTop() : doc.history.redoTop();
      const string* back = same == entry ? (undo ? &entry->doText : &entry->undoText) : nullptr;
      dstring revert(back ? back->length + 16 : 16);
      const bool readable = back && revert.setString(back) == back->length && CheckWholeText(&revert, what);
      if (readable) {
        int32_t revertVersion = Editor_ModuleVersionOf(&revert);
        (void)TakeBack(doc, &revert, undo ? &revertVersion : nullptr, &failure);
      } else if (same == entry) {
        // Without its other text the document cannot go back: the history
        // follows the document instead.
        moved = true;
      }
    }
    if (moved) {
      if (undo) {
        doc.history.undo(nullptr);
      } else {
        doc.history.redo(nullptr);
      }
    }
  } else {
    if (string* e = Error_Get()) failure.setString(e);
    if (failure.length == 0) failure.printf("The %s text could not be applied", what);
    if (Window_XmlRefusedLoads() != refusedLoads) {
      // Windows the memory budget refused: the entry's other text takes back
      // the windows that were made, so the document stays as it was.
      UndoEntry* same = undo ? doc.history.undoTop() : doc.history.redoTop();
      const string* back = same == entry ? (undo ? &entry->doText : &entry->undoText) : nullptr;
      dstring revert(back ? back->length + 16 : 16);
      failure.appendf("; the %s was not applied", what);
      if (back && revert.setString(back) == back->length && CheckWholeText(&revert, what)) {
        int32_t revertVersion = Editor_ModuleVersionOf(&revert);
        (void)TakeBack(doc, &revert, undo ? &revertVersion : nullptr, &failure);
      } else {
        DropPathAfterFailedTakeBack(&failure);
      }
    }
  }
  EditorPlugins_AfterChange();
  doc.rebuildInspector();
  doc.updateTitle();
  doc.refreshSelectedPages();
  doc.endBusy();
  --doc.inCommand;
  if (failure.length == 0) return 1;
  Error_Set("%s", failure.c_str());
  return ReportReplayFailure(doc);
}

}  // namespace

int32_t Editor_undo() { return Replay(true); }
int32_t Editor_redo() { return Replay(false); }
