#include "controls/codeeditor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "controls/controls_testing.h"
#include "controls/style_buffer.h"
#include "graphics/render.h"
#include "graphics/text_hooks.h"
#include "platform/permanent.h"

namespace {

struct CodeEditorPrototype : public CODEEDITORWINDOW {
  CodeEditorPrototype() {
    Control_InitPrototype(this, "CODEEDITOR", Control_CreateRecord<CODEEDITORWINDOW>, TextEditorWindow_Message,
                          TextEditorWindow_Paint);
  }
};
PERMANENT<CodeEditorPrototype> g_prototype;

// The live code editor windows (created through their class).
std::vector<CODEEDITORWINDOW*>& LiveEditors() {
  // Never destroyed: the class prototype's destructor runs at exit.
  static std::vector<CODEEDITORWINDOW*>& list = *new std::vector<CODEEDITORWINDOW*>();
  return list;
}

// A script's history: its manager, and the editor of the window that
// closed last while nobody else showed the script. The history's actions
// run on that editor, so it waits here until a window showing the text it
// ends at takes it over.
struct ScriptHistory {
  std::shared_ptr<sv::UndoManager> manager;
  std::shared_ptr<sv::TextEditor> parked;
};

std::map<uint32_t, ScriptHistory>& Histories() {
  static std::map<uint32_t, ScriptHistory>& map = *new std::map<uint32_t, ScriptHistory>();
  return map;
}

std::shared_ptr<sv::UndoManager>& DefaultManager() {
  static std::shared_ptr<sv::UndoManager>& manager = *new std::shared_ptr<sv::UndoManager>();
  if (!manager) manager = std::make_shared<sv::UndoManager>();
  return manager;
}

ScriptHistory* HistoryOf(const sv::UndoManager* manager) {
  for (auto& entry : Histories()) {
    if (entry.second.manager.get() == manager) return &entry.second;
  }
  return nullptr;
}

bool SharedWithOthers(const CODEEDITORWINDOW* self, const sv::UndoManager* manager) {
  for (CODEEDITORWINDOW* w : LiveEditors()) {
    if (w != self && w->editor && w->editor->undoManager() == manager) return true;
  }
  return false;
}

CODEEDITORWINDOW* AsCodeEditor(WINDOW* window) { return Control_As<CODEEDITORWINDOW>(window, CODEEDITOR_TAG); }

TextSelection CaretAt(int64_t offset) {
  TextSelection s;
  s.anchor = offset <= 0 ? TextPosition{0, 0} : TextPosition{int32_t(offset - 1), 1};
  s.caret = s.anchor;
  return s;
}

}  // namespace

CODEEDITORWINDOW::CODEEDITORWINDOW() = default;

CODEEDITORWINDOW::~CODEEDITORWINDOW() {
  std::vector<CODEEDITORWINDOW*>& live = LiveEditors();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // A script history recorded here would otherwise drop itself at its next
  // step: keep the editor for the next window that shows the script, unless
  // another window still shows it (its own steps stay valid there).
  if (!editor) return;
  sv::UndoManager* manager = editor->undoManager();
  ScriptHistory* history = HistoryOf(manager);
  std::shared_ptr<sv::UndoManager> kept = history ? history->manager : nullptr;
  // A typing group this editor holds open would stay open in a shared
  // manager for good: close it there.
  editor->setUndoManager(nullptr);
  if (!history) return;
  editor->setUndoManager(kept);
  if (manager->undoCount() + manager->redoCount() == 0) return;
  if (SharedWithOthers(this, manager)) return;
  editor->deselectAll();
  editor->setOwner(nullptr);
  history->parked = editor;
}

void CODEEDITORWINDOW::redrawUnlessLocked() {
  if (updateLock <= 0) Window_Redraw(this);
}

void CODEEDITORWINDOW::updateContentHeight() {
  const DecoratedLayout& l = layout();
  const double h = double(clientRect.y) + std::ceil(double(l.layout.bounds.height)) + clientLayout.height;
  int32_t height = h >= 2147483647.0 ? INT32_MAX : h < 1.0 ? 1 : int32_t(h);
  if (height != contentHeight) Window_SetContentSize(this, 0, height);
}

intptr_t CODEEDITORWINDOW::onCreate() {
  LiveEditors().push_back(this);
  flags |= WF_VSCROLL_ALWAYS;
  Window_SetClientLayout(this, 8, 8, Window_GetScrollBarSize(this) + 2, 8, LAYOUT_STRETCH);
  setMaxLength(4016);
  editor->setTruncationMode(0);
  editor->setFont(FontPreset_monospace(12));
  editor->setBounds(float(clientRect.x), float(clientRect.y), float(clientRect.width), float(clientRect.height));
  editor->setVerticalAlignment(0);
  editor->setHorizontalAlignment(0);
  TextStyle style = editor->spanStyle();
  style.red = style.green = style.blue = style.alpha = 1.0f;
  editor->setSpanStyle(style);
  setCaretColour(1.0f, 1.0f, 0.0f, 1.0f);
  Window_UpdateScrollBars(this);
  updateContentHeight();
  return 1;
}

intptr_t CODEEDITORWINDOW::onSize() {
  editor->setBounds(float(clientRect.x), float(clientRect.y), float(clientRect.width), float(clientRect.height));
  updateContentHeight();
  return 0;
}

intptr_t CODEEDITORWINDOW::onPaint(int32_t width, int32_t height) {
  RenderDriver* d = Render_Driver();
  d->fillRoundRect(0, 0, width, height, 4, 0x0A0A0D);
  // Only the lines in view are laid out and drawn; caret scrolling and the
  // other callers keep the whole text's layout.
  editor->setVisibleBand(float(scrollY), float(scrollY) + float(Window_GetVisibleHeight(this)));
  d->drawTextLayout(&layout(), 0, -scrollY);
  editor->clearVisibleBand();
  ScrollBar_Paint(this, width, height);
  return 1;
}

intptr_t CODEEDITORWINDOW::onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) {
  if (!Window_IsEnabled(this)) return 0;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  const bool begins = !editing;
  if (begins) {
    editing = 1;
    Window_SetFocus(this, 1);
    if (!alive(self, serial)) return 1;
  }
  pressEditor(pointer, event);
  scrollToCaretVertically();
  redrawUnlessLocked();
  if (begins) notify(MSG_CHANGE_BEGIN);
  return 1;
}

intptr_t CODEEDITORWINDOW::onFocus(bool gained, bool keep) {
  if (gained && !keep && !editing) {
    editing = 1;
    editor->setSelections({CaretAt(0)});
    Window_ScrollTo(this, 0, 0);
    redrawUnlessLocked();
    notify(MSG_CHANGE_BEGIN);
  } else if (!gained && editing) {
    endEditing();
  }
  return 0;
}

void CODEEDITORWINDOW::endEditing() {
  editing = 0;
  editor->deselectAll();
  Window_ReleaseCaptures(this);
  redrawUnlessLocked();
  notify(MSG_CHANGE_END);
}

bool CODEEDITORWINDOW::changed() {
  updateContentHeight();
  scrollToCaretVertically();
  redrawUnlessLocked();
  // Another window sharing the history may have been changed by an undo.
  for (CODEEDITORWINDOW* other : LiveEditors()) {
    if (other != this && other->editor && other->editor->undoManager() == editor->undoManager()) {
      other->updateContentHeight();
      other->redrawUnlessLocked();
    }
  }
  return notify(MSG_TEXT_CHANGED, 0);
}

intptr_t CODEEDITORWINDOW::onKeyDown(const sv::KeyEvent& event) {
  using sv::KeyEvent;
  if (!Window_IsEnabled(this)) return 0;
  if (insertsText(event) && remainingLength() == 0) return 1;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  const bool control = (event.modifiers & sv::keyboard::Control) != 0;
  // The clipboard keys take Control alone: with Shift or Alt they are
  // someone else's shortcut (they go on to the windows above).
  const bool controlAlone = event.modifiers == sv::keyboard::Control;
  if (event.type == KeyEvent::Character && control) {
    switch (event.character) {
      case 'c':
        if (!controlAlone) break;
        copySelection();
        return 1;
      case 'v':
        if (!controlAlone) break;
        pasteClipped(4017);
        return 1;
      case 'x':
        if (!controlAlone) break;
        cutSelection();
        return 1;
      case '+':
      case '=':
        stepFontSize(2);
        return 1;
      case '-':
        stepFontSize(-2);
        return 1;
      case '/':
      case 191:
        toggleComment();
        return 1;
      case '[':
      case 219:
        unindentLines();
        return 1;
      case ']':
      case 221:
        indentLines();
        return 1;
      default:
        break;
    }
  }
  if (event.type == KeyEvent::Escape || (event.type == KeyEvent::Return && control)) {
    if (editing) endEditing();
    if (alive(self, serial) && Window_GetFocus() == this) Window_SetFocus(nullptr, 0);
    return 1;
  }
  return passKey(event);
}

void CODEEDITORWINDOW::setText(const char* text) {
  editor->setText(text ? text : "");
  editor->deselectAll();
  updateContentHeight();
  redrawUnlessLocked();
}

void CODEEDITORWINDOW::setFontSize(int32_t points) {
  if (points < 9 || points > 21) return;
  FontDescriptor font = editor->font();
  font.size = points;
  editor->setFont(font);
  updateContentHeight();
  scrollToCaretVertically();
  redrawUnlessLocked();
}

void CODEEDITORWINDOW::stepFontSize(int32_t step) {
  int32_t size = editor->font().size + step;
  size = std::clamp(size, 9, 21);
  setFontSize(size);
}

// ---------------------------------------------------------------------------
// Registration and C functions.

int32_t CodeEditor_RegisterClass() { return Window_RegisterClass(&*g_prototype, CODEEDITOR_TAG); }

int32_t CodeEditor_SetText(WINDOW* window, const char* text) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  w->setText(text);
  return 1;
}

const char* CodeEditor_GetText(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  return w ? w->heldText() : "";
}

WINDOW* CodeEditor_BeginUpdate(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return nullptr;
  if (w->updateLock < INT32_MAX) ++w->updateLock;
  return window;
}

int32_t CodeEditor_EndUpdate(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  if (w->updateLock > 0) {
    if (--w->updateLock == 0) Window_Redraw(w);
  } else {
    w->updateLock = 0;
    Window_Redraw(w);
  }
  return 1;
}

int32_t CodeEditor_ClearHighlights(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  w->editor->clearAllStyles();
  w->redrawUnlessLocked();
  return 1;
}

int32_t CodeEditor_HighlightRange(WINDOW* window, uint32_t from, uint32_t colour) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  const TextStyle style = TextEditorWindow_StyleOf(colour, w->editor->spanStyle());
  const size_t size = w->editor->textSize();
  w->editor->styleRange(style, from, uint32_t(std::min<size_t>(size, UINT32_MAX)));
  w->redrawUnlessLocked();
  return 1;
}

int32_t CodeEditor_SetFontSize(WINDOW* window, int32_t points) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  w->setFontSize(points);
  return 1;
}

int32_t CodeEditor_GetFontSize(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  return w ? w->editor->font().size : 0;
}

int32_t CodeEditor_SetUndoStack(WINDOW* window, uint32_t id) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  ScriptHistory& history = Histories()[id];
  if (!history.manager) {
    history.manager = std::make_shared<sv::UndoManager>();
    history.manager->enabled = true;
    history.manager->id = id;
  }
  if (std::shared_ptr<sv::TextEditor> parked = std::move(history.parked)) {
    history.parked.reset();
    if (parked->text() == w->editor->text() && parked.get() != w->editor.get()) {
      // The history ends at this text: the window takes over the editor it
      // was recorded on, dressed as the window's own.
      const sv::TextEditor& own = *w->editor;
      parked->setFont(own.font());
      const RectF b = own.bounds();
      parked->setBounds(b.x, b.y, b.width, b.height);
      parked->setHorizontalAlignment(own.horizontalAlignment());
      parked->setVerticalAlignment(own.verticalAlignment());
      parked->setTruncationMode(own.truncationMode());
      parked->setWrapMode(own.wrapMode());
      parked->setSpanStyle(own.spanStyle());
      parked->setIntOption(own.intOption());
      parked->setOwner(own.owner().lock());
      parked->deselectAll();
      w->editor = std::move(parked);
    } else {
      // The text moved on without it: the history no longer fits.
      history.manager->clear();
    }
  }
  w->editor->setUndoManager(history.manager);
  w->updateContentHeight();
  w->redrawUnlessLocked();
  return 1;
}

int32_t CodeEditor_DropUndoStack(WINDOW* window, uint32_t id) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  std::map<uint32_t, ScriptHistory>& map = Histories();
  auto found = map.find(id);
  if (found != map.end()) {
    std::shared_ptr<sv::UndoManager> manager = found->second.manager;
    map.erase(found);
    // Other windows still holding it keep it until they drop it too.
    (void)manager;
  }
  w->editor->setUndoManager(DefaultManager());
  return 1;
}

int32_t CodeEditor_Clear(WINDOW* window) {
  CODEEDITORWINDOW* w = AsCodeEditor(window);
  if (!w) return 0;
  w->editor->clear();
  w->updateContentHeight();
  w->redrawUnlessLocked();
  return 1;
}

int32_t CodeEditor_Focus(WINDOW* window) {
  if (!AsCodeEditor(window)) return 0;
  Window_SetFocus(window, 0);
  return 1;
}

void CodeEditor_ReleaseUndoStacks() {
  Histories().clear();
  DefaultManager().reset();
}
