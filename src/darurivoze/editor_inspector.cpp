// The object inspector: pages, rebuild and refresh, bindings and writers.
#include "darurivoze/editor_inspector.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/frame.h"
#include "controls/list.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "platform/error.h"
#include "window/xml_window.h"
#include "runtime/object.h"

namespace {

const char* kParam = "PARAM";

// One page made at the last rebuild, followed by serial.
struct PageRecord {
  EditorItem* item;
  uint64_t itemSerial;  // the item's window serial
  int32_t panel;
  WINDOW* page;
  uint64_t pageSerial;
};

struct InspectorState {
  std::vector<WINDOW*> windows;  // selected windows at the last rebuild
  std::vector<uint64_t> serials;
  int32_t current = -1;
  bool mark = true;
  std::vector<PageRecord> pages;
  InspectorCounters counters;
  // Changes refused since the start (Inspector_refuseChange), and the
  // reason of the last one.
  int32_t refusals = 0;
  cstring<256> refusal;
};

InspectorState& State() {
  static InspectorState state;
  return state;
}

bool ItemAlive(EditorItem* item) {
  return Editor_IsLiveItem(item) && item->window && Window_IsAlive(item->window, item->windowSerial);
}

const char* ClassOf(WINDOW* w) { return (w && w->windowClass) ? w->windowClass->text.c_str() : ""; }

PropertyBinding* Attach(WINDOW* control, const char* name, WINDOW* target, int32_t kind) {
  if (!Window_IsValid(control)) return nullptr;
  PropertyBinding* old = Inspector_getBinding(control);
  PropertyBinding* binding = new (std::nothrow) PropertyBinding();
  if (!binding) return nullptr;
  binding->name.set(name ? name : "");
  binding->target = target;
  binding->targetSerial = Window_GetSerial(target);
  binding->kind = kind;
  if (old) {
    // Bound again (a page refresh): the old record goes, the procedure stays.
    binding->previousProc = old->previousProc;
    delete old;
  } else {
    binding->previousProc = control->messageProc;
    Window_SetProc(control, Inspector_boundControlProc, 0);
  }
  cstring<16> key;
  key.set(kParam);
  Window_SetProperty(control, key, binding);
  return binding;
}

// The stored values read again from the target's attribute, when the
// target's class has one of that name.
void ReadFromTarget(PropertyBinding* b, WINDOW* target) {
  if (!Object_FindAttribute(target, b->name.c_str())) return;
  if (b->kind != BINDING_INTEGERS && b->kind != BINDING_FLOATS && b->kind != BINDING_OPTION &&
      b->kind != BINDING_FLAG && b->kind != BINDING_TEXT) {
    return;
  }
  Parser_Value values[BINDING_MAX_VALUES];
  int32_t count = BINDING_MAX_VALUES;
  for (Parser_Value& v : values) v = Parser_Value();
  if (!OBJECT::getAttributeValues(target, b->name.c_str(), values, &count) || count <= 0) return;
  count = std::min(count, BINDING_MAX_VALUES);
  auto asInt = [](const Parser_Value& v) {
    return v.type == PARSER_FLOAT ? Math_FloatToInt(v.floatValue()) : v.intValue();
  };
  switch (b->kind) {
    case BINDING_INTEGERS:
    case BINDING_OPTION:
      for (int32_t i = 0; i < count && i < b->count; ++i) b->integers[i] = asInt(values[i]);
      break;
    case BINDING_FLOATS:
      for (int32_t i = 0; i < count && i < b->count; ++i) {
        b->floats[i] = values[i].type == PARSER_FLOAT ? values[i].floatValue() : float(values[i].intValue());
      }
      break;
    case BINDING_FLAG:
      b->word = uint32_t(asInt(values[0]));
      break;
    default:
      if (values[0].type == PARSER_STRING && values[0].payload) {
        b->text.setString(reinterpret_cast<const dstring*>(values[0].payload));
      }
      break;
  }
  Parser_ReleaseValues(values, count);
}

// Path, the target's element with one attribute, the path's end.
int32_t WriteChange(PropertyBinding* b, const watchedstring* doValue, const watchedstring* undoValue, bool withSize,
                    string* doText, string* undoText) {
  WINDOW* target = Inspector_bindingTarget(b);
  if (!target || !doText || !undoText) return 0;
  // Watched: a value that memory cut short is never written.
  watchedstring extra(doValue->length + b->name.length + 8);
  auto attribute = [&](const watchedstring* value) {
    extra.setString(&b->name);
    extra.append("=\"");
    extra.appendString(value);
    extra.append("\"");
    return !value->cut && !extra.cut;
  };
  // DO and UNDO go together or not at all; a change that cannot be written
  // is refused (on every selected object) and says why.
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  Error_Clear();
  const bool written =
      attribute(doValue) && Editor_writeElement(target, doText, target->rect, 0, extra.c_str()) &&
      attribute(undoValue) &&
      Editor_writeElement(target, undoText, target->rect, withSize ? (WXML_WIDTH | WXML_HEIGHT) : 0, extra.c_str());
  if (!written) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    if (doValue->cut || undoValue->cut || extra.cut) Error_Set("Out of memory: the change could not be written");
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}

int32_t ClampInt(int64_t v, int32_t lo, int32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  return int32_t(std::clamp<int64_t>(v, lo, hi));
}

float ClampFloat(float v, float lo, float hi) {
  if (lo > hi) std::swap(lo, hi);
  if (!(v == v)) return lo;
  return std::clamp(v, lo, hi);
}

// The selected item's text and data of a tree, combo box or list; false
// for a sender of another class.
bool SelectedOf(WINDOW* sender, intptr_t item, dstring* text, intptr_t* data) {
  const char* cls = ClassOf(sender);
  if (strcasecmp(cls, "COMBO") == 0) {
    COMBOITEM* selected = Combo_GetSelectedItem(sender);
    if (!selected) return false;
    ComboItem_GetText(selected, text);
    *data = reinterpret_cast<intptr_t>(ComboItem_GetData(selected));
    return true;
  }
  if (strcasecmp(cls, "TREE") == 0) {
    TREEITEM* t = Tree_GetSelectedItem(sender, 0);
    if (!t) return false;
    TreeItem_GetText(t, text);
    *data = TreeItem_GetData(t);
    return true;
  }
  if (strcasecmp(cls, "LIST") == 0) {
    LISTROW* row = List_GetSelectedRow(sender);
    if (!row) return false;
    LISTCELL* cell = ListRow_GetFirstCell(row);
    if (cell) ListCell_GetText(cell, text);
    *data = ListRow_GetData(row);
    return true;
  }
  (void)item;
  return false;
}

void ApplyOne(PropertyBinding* b, WINDOW* page, uint32_t message, uint32_t id, WINDOW* sender, intptr_t a,
              intptr_t value, string* doText, string* undoText, bool* redraw, bool* stop) {
  WINDOW* target = Inspector_bindingTarget(b);
  if (!target) return;
  ReadFromTarget(b, target);
  dstring text(256);
  intptr_t data = 0;
  switch (message) {
    case MSG_TEXT_CHANGED:
      if (b->kind == BINDING_CUSTOM && b->callback) {
        if (b->callback(b, page, message, id, sender, value, doText, undoText)) *redraw = true;
      }
      return;
    case MSG_ITEM_SELECTED:
    case MSG_ITEM_OPENED:
      if (b->kind == BINDING_CUSTOM) {
        if (b->callback && b->callback(b, page, message, id, sender, value, doText, undoText)) *redraw = true;
        return;
      }
      if (!SelectedOf(sender, value, &text, &data)) {
        *stop = true;
        return;
      }
      if (b->kind == BINDING_TEXT) {
        Inspector_writeText(b, text.c_str(), doText, undoText);
      } else if (b->kind == BINDING_INTEGERS && b->count > 0) {
        int32_t values[BINDING_MAX_VALUES];
        std::copy(b->integers, b->integers + b->count, values);
        values[std::clamp(b->index, 0, b->count - 1)] = ClampInt(data, b->minimumInt, b->maximumInt);
        Inspector_writeInteger(b, values, b->count, doText, undoText);
      } else if (b->kind == BINDING_FLAG) {
        Inspector_writeUnsigned(b, data ? (b->word | b->mask) : (b->word & ~b->mask), doText, undoText);
      }
      return;
    case MSG_ITEM_CHECKED:
    case MSG_BUTTON_PUSHED: {
      const int32_t on = message == MSG_ITEM_CHECKED ? (value ? 1 : 0) : int32_t(value);
      if (b->kind == BINDING_INTEGERS && b->count > 0) {
        int32_t values[BINDING_MAX_VALUES];
        std::copy(b->integers, b->integers + b->count, values);
        values[std::clamp(b->index, 0, b->count - 1)] =
            message == MSG_ITEM_CHECKED ? on : ClampInt(on, b->minimumInt, b->maximumInt);
        Inspector_writeInteger(b, values, b->count, doText, undoText);
      } else if (b->kind == BINDING_FLAG) {
        Inspector_writeUnsigned(b, on ? (b->word | b->mask) : (b->word & ~b->mask), doText, undoText);
      } else if (b->kind == BINDING_CUSTOM && b->callback) {
        if (b->callback(b, page, message, id, sender, value, doText, undoText)) *redraw = true;
      }
      return;
    }
    case MSG_CHANGE_END: {
      const char* typed = reinterpret_cast<const char*>(value);
      if (b->kind == BINDING_TEXT) {
        Inspector_writeText(b, typed ? typed : "", doText, undoText);
      } else if (b->kind == BINDING_INTEGERS && b->count > 0) {
        const int32_t at = std::clamp(b->index, 0, b->count - 1);
        int32_t valid = 0;
        int32_t n = Editor_parseInteger(typed, &valid);
        if (!valid) n = b->integers[at];
        int32_t values[BINDING_MAX_VALUES];
        std::copy(b->integers, b->integers + b->count, values);
        values[at] = ClampInt(n, b->minimumInt, b->maximumInt);
        Inspector_writeInteger(b, values, b->count, doText, undoText);
      } else if (b->kind == BINDING_FLOATS && b->count > 0) {
        const int32_t at = std::clamp(b->index, 0, b->count - 1);
        float f = b->floats[at];
        if (typed) {
          char* end = nullptr;
          const double d = std::strtod(typed, &end);
          if (end != typed && std::isfinite(d)) f = float(std::clamp(d, -3.0e38, 3.0e38));
        }
        float values[BINDING_MAX_VALUES];
        std::copy(b->floats, b->floats + b->count, values);
        values[at] = ClampFloat(f, b->minimumFloat, b->maximumFloat);
        Inspector_writeFloat(b, values, b->count, doText, undoText);
      } else if (b->kind == BINDING_OPTION && b->count > 0) {
        const int32_t at = std::clamp(b->index, 0, b->count - 1);
        int32_t values[BINDING_MAX_VALUES];
        std::copy(b->live, b->live + b->count, values);
        Inspector_writeInteger(b, values, b->count, doText, undoText);
        b->live[at] = b->integers[at];
        if (b->liveTarget) b->liveTarget[at] = b->integers[at];
      } else if (b->kind == BINDING_CUSTOM && b->callback) {
        if (b->callback(b, page, message, id, sender, value, doText, undoText)) *redraw = true;
      }
      return;
    }
    default:
      (void)a;
      return;
  }
}

bool IsChangeMessage(uint32_t message) {
  return message == MSG_TEXT_CHANGED || message == MSG_ITEM_SELECTED || message == MSG_ITEM_OPENED ||
         message == MSG_ITEM_CHECKED || message == MSG_BUTTON_PUSHED || message == MSG_CHANGE_END;
}

// The extent of a page's children, at least 1 x 1.
// A page is as tall as its rows and follows the panel's width.
void SizeToContent(WINDOW* page) {
  int32_t bottom = 1;
  for (WINDOW* c = page->first; c; c = c->next) bottom = std::max<int32_t>(bottom, c->rect.y + c->rect.height);
  WindowLayout layout = page->layout;
  layout.height = bottom;
  Window_SetLayout(page, &layout);
}

void EnableAll(WINDOW* w) {
  for (WINDOW* c = w->first; c; c = c->next) {
    Window_Enable(c, 1);
    EnableAll(c);
  }
}

// Disables the controls of the current page that another page lacks.
void DisableMissing(WINDOW* current, const std::vector<WINDOW*>& others) {
  std::vector<WINDOW*> stack{current};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    for (WINDOW* c = w->first; c; c = c->next) {
      stack.push_back(c);
      if (c->id == 0) continue;
      for (WINDOW* other : others) {
        WINDOW* match = Window_FindById(other, c->id);
        if (!match || match->windowClass != c->windowClass) {
          Window_Enable(c, 0);
          break;
        }
      }
    }
  }
}

void RebuildHook(void*) { Inspector_rebuild(); }
void RefreshHook(void*) { Editor_refreshSelectedPages(); }

}  // namespace

InspectorCounters& Inspector_counters() { return State().counters; }

uint32_t Editor_hashName(const char* text) {
  uint32_t h = 2166136261u;
  for (const char* p = text ? text : ""; *p; ++p) {
    h ^= uint8_t(*p);
    h *= 16777619u;
  }
  return h;
}

WindowLayout WindowLayout_Uniform(int32_t value) {
  WindowLayout layout;
  layout.x = layout.y = layout.width = layout.height = value;
  layout.minWidth = layout.minHeight = 0;
  layout.maxWidth = layout.maxHeight = 2147483647;
  layout.flags = LAYOUT_STRETCH;
  return layout;
}

// ---------------------------------------------------------------------------
// Bindings.

PropertyBinding* Inspector_getBinding(WINDOW* control) {
  if (!Window_IsValid(control) || control->messageProc != Inspector_boundControlProc) return nullptr;
  cstring<16> key;
  key.set(kParam);
  return static_cast<PropertyBinding*>(Window_GetProperty(control, key));
}

intptr_t Inspector_boundControlProc(WINDOW* control, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  cstring<16> key;
  key.set(kParam);
  PropertyBinding* binding = static_cast<PropertyBinding*>(Window_GetProperty(control, key));
  WindowMessageProc previous = binding ? binding->previousProc : nullptr;
  if (message == MSG_DESTROY) {
    Window_SetProperty(control, key, nullptr);
    delete binding;
  }
  if (previous && previous != Inspector_boundControlProc) return previous(control, message, a, b, c);
  return Window_CallClassProc(control, message, a, b, c);
}

intptr_t Inspector_getBindingTag(WINDOW* control) {
  PropertyBinding* b = Inspector_getBinding(control);
  return b ? b->customArgument : 0;
}

void* Inspector_getBindingData(WINDOW* control) {
  PropertyBinding* b = Inspector_getBinding(control);
  return b ? b->data : nullptr;
}

WINDOW* Inspector_bindingTarget(PropertyBinding* binding) {
  if (!binding || !Window_IsAlive(binding->target, binding->targetSerial)) return nullptr;
  if (binding->target->flags & WF_DESTROYED) return nullptr;
  // Still the window its record edits (not one made anew by the reader).
  if (!Editor_ItemOf(binding->target)) return nullptr;
  return binding->target;
}

intptr_t Inspector_bindingWord(PropertyBinding* binding) {
  return binding ? reinterpret_cast<intptr_t>(binding->data) : 0;
}

PropertyBinding* Inspector_bindText(WINDOW* control, const char* name, const char* text, WINDOW* target) {
  PropertyBinding* b = Attach(control, name, target, BINDING_TEXT);
  if (b) b->text.set(text ? text : "");
  return b;
}

PropertyBinding* Inspector_bindInteger(WINDOW* control, const char* name, const int32_t* values, int32_t minimum,
                                       int32_t maximum, WINDOW* target, int32_t index, int32_t count) {
  PropertyBinding* b = Attach(control, name, target, BINDING_INTEGERS);
  if (!b) return nullptr;
  b->count = std::clamp(count, 0, BINDING_MAX_VALUES);
  if (values) std::copy(values, values + b->count, b->integers);
  b->index = index;
  b->minimumInt = minimum;
  b->maximumInt = maximum;
  return b;
}

PropertyBinding* Inspector_bindFloat(WINDOW* control, const char* name, const float* values, float minimum,
                                     float maximum, WINDOW* target, int32_t index, int32_t count) {
  PropertyBinding* b = Attach(control, name, target, BINDING_FLOATS);
  if (!b) return nullptr;
  b->count = std::clamp(count, 0, BINDING_MAX_VALUES);
  if (values) std::copy(values, values + b->count, b->floats);
  b->index = index;
  b->minimumFloat = minimum;
  b->maximumFloat = maximum;
  return b;
}

PropertyBinding* Inspector_bindFlag(WINDOW* control, const char* name, uint32_t word, uint32_t mask,
                                    WINDOW* target) {
  PropertyBinding* b = Attach(control, name, target, BINDING_FLAG);
  if (!b) return nullptr;
  b->word = word;
  b->mask = mask;
  b->count = 1;
  b->minimumInt = 0;
  b->maximumInt = 1;
  return b;
}

PropertyBinding* Inspector_bindOption(WINDOW* control, const char* name, const int32_t* stored, int32_t* live,
                                      int32_t index, int32_t count, WINDOW* target) {
  PropertyBinding* b = Attach(control, name, target, BINDING_OPTION);
  if (!b) return nullptr;
  b->count = std::clamp(count, 0, BINDING_MAX_VALUES);
  if (stored) std::copy(stored, stored + b->count, b->integers);
  std::copy(b->integers, b->integers + b->count, b->live);
  b->liveTarget = live;
  b->index = index;
  b->minimumInt = INT32_MIN;
  b->maximumInt = INT32_MAX;
  return b;
}

PropertyBinding* Inspector_bindCustom(WINDOW* control, const char* name, void* data, intptr_t argument,
                                      BindingCallback callback, WINDOW* target) {
  PropertyBinding* b = Attach(control, name, target, BINDING_CUSTOM);
  if (!b) return nullptr;
  b->data = data;
  b->customArgument = argument;
  b->callback = callback;
  return b;
}

PropertyBinding* Inspector_bindFontSize(WINDOW* control, WINDOW* target) {
  return Inspector_bindCustom(control, "", nullptr, 0, Editor_fontSizeCallback, target);
}

PropertyBinding* Inspector_bindAlignment(WINDOW* control, WINDOW* target) {
  return Inspector_bindCustom(control, "", reinterpret_cast<void*>(intptr_t(0xF0)), 0, Editor_windowStateCallback,
                              target);
}

// ---------------------------------------------------------------------------
// Writers.

int32_t Inspector_writeText(PropertyBinding* binding, const char* text, string* doText, string* undoText) {
  if (!binding) return 0;
  watchedstring next(256), stored(256);
  next.appendEscaped(text ? text : "", "\"\\");
  stored.appendEscapedString(&binding->text, "\"\\");
  return WriteChange(binding, &next, &stored, false, doText, undoText);
}

int32_t Inspector_writeInteger(PropertyBinding* binding, const int32_t* values, int32_t count, string* doText,
                               string* undoText) {
  if (!binding || !values || count <= 0) return 0;
  watchedstring next(256), stored(256);
  for (int32_t i = 0; i < count; ++i) next.appendf(i ? ",%d" : "%d", values[i]);
  const int32_t* old = binding->kind == BINDING_FLAG ? nullptr : binding->integers;
  const int32_t oldCount = binding->count > 0 ? binding->count : count;
  for (int32_t i = 0; i < oldCount; ++i) {
    stored.appendf(i ? ",%d" : "%d", old ? old[i] : int32_t(binding->word));
  }
  return WriteChange(binding, &next, &stored, true, doText, undoText);
}

namespace {
// Floats as every other writer writes them: the shortest text that reads
// back as the same float (a fixed six decimals would turn 1e-7 into 0).
void AppendFloatList(string* out, const float* values, int32_t count) {
  char text[STRING_FLOAT_SIZE];
  for (int32_t i = 0; i < count; ++i) {
    if (i) out->appendChar(',');
    out->appendN(text, String_FormatShortestFloat(text, values[i]));
  }
}
}  // namespace

int32_t Inspector_writeFloat(PropertyBinding* binding, const float* values, int32_t count, string* doText,
                             string* undoText) {
  if (!binding || !values || count <= 0) return 0;
  watchedstring next(256), stored(256);
  AppendFloatList(&next, values, count);
  AppendFloatList(&stored, binding->floats, binding->count);
  return WriteChange(binding, &next, &stored, true, doText, undoText);
}

int32_t Inspector_writeUnsigned(PropertyBinding* binding, uint32_t word, string* doText, string* undoText) {
  if (!binding) return 0;
  watchedstring next(32), stored(32);
  next.appendf("%u", word);
  stored.appendf("%u", binding->word);
  return WriteChange(binding, &next, &stored, true, doText, undoText);
}

void Inspector_refuseChange() {
  InspectorState& s = State();
  ++s.refusals;
  string* e = Error_Get();
  if (e && e->length > 0) {
    s.refusal.setString(e);
  } else {
    s.refusal.set("The change could not be written");
  }
}

int32_t Inspector_writeColourDrop(WINDOW* window, uint32_t colour, string* doText, string* undoText) {
  EditorItem* item = Editor_ItemOf(window);
  if (!item) return 0;
  for (int32_t i = 0; i < item->pageCount && i < EDITOR_PANEL_CAPACITY; ++i) {
    WINDOW* page = item->pages[i];
    if (!Window_IsValid(page)) continue;
    std::vector<WINDOW*> stack{page};
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
      PropertyBinding* b = Inspector_getBinding(w);
      if (!b || b->target != window || b->name.compareText("color") != 0) continue;
      ReadFromTarget(b, window);
      const int32_t value = int32_t(colour);
      return Inspector_writeInteger(b, &value, 1, doText, undoText);
    }
  }
  return 0;
}

// The text style bar of a panel shows the window's alignment (its buttons
// 0x8000 + code, tinted) and font size (the combo box 0x4000). The buttons
// and the combo box check their own class: another control is left alone.
void Editor_refreshTextStyleBar(WINDOW* panel, WINDOW* window, uint32_t alignmentFlag) {
  if (!Window_IsValid(panel) || !Window_IsValid(window)) return;
  if (alignmentFlag & 0xFF) {
    static const uint32_t kCodes[9] = {0x50, 0x70, 0x60, 0xD0, 0xF0, 0xE0, 0x90, 0xB0, 0xA0};
    const uint32_t bits = window->flags & 0xF0;
    for (uint32_t code : kCodes) {
      WINDOW* button = Window_FindById(panel, 0x8000 + code);
      if (button) (void)Button_SetColours(button, code == bits ? 0x505080u : 0x808080u, 0x508080u, 0, 0);
    }
  }
  WINDOW* combo = Window_FindById(panel, 0x4000);
  if (!combo) return;
  Resource* font = Window_GetFont(window);
  const int32_t size = font ? Window_FontSize(font) : 0;
  for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
    if (reinterpret_cast<intptr_t>(ComboItem_GetData(item)) == size) {
      // Made current without a notification: the bar shows, it edits nothing.
      (void)ComboItem_Select(item);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The page procedure.

intptr_t Editor_propertyEditorProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (ScrollBar_Message(page, message, a, b, c)) return 1;
  if (const intptr_t answer = EditorPlugins_ChangeBegin(page, message, a, b, c)) return answer;
  if (message == MSG_LBUTTONDOWN || message == MSG_LBUTTONDBLCLK || message == MSG_RBUTTONDOWN) {
    Window_SetFocus(page, 0);
    return 1;
  }
  const bool change = IsChangeMessage(message);
  const bool live = message == MSG_POS_CHANGED || message == MSG_CHANGE_CANCEL;
  if (!change && !live) return Window_CallClassProc(page, message, a, b, c);
  const uint32_t id = uint32_t(a);
  WINDOW* panel = Window_GetParent(page);
  if (!panel || id == 0) return Window_CallClassProc(page, message, a, b, c);
  EditorDocument& doc = Editor_Document();
  // Own texts: callbacks and targets may run code that uses the scratch.
  dstring doText(4096), undoText(4096);
  std::vector<std::pair<WINDOW*, uint64_t>> siblings;
  for (WINDOW* p = panel->first; p; p = p->next) {
    if (p->messageProc == Editor_propertyEditorProc) siblings.push_back({p, Window_GetSerial(p)});
  }
  std::vector<std::pair<WINDOW*, uint64_t>> redraw;
  // The control that reported the change: every page applies what it shows
  // (its chosen item, its text), not what the page's own control of the same
  // id still shows. A message that no control of this page sent leaves each
  // page with its own control.
  WINDOW* reporter = Window_FindById(page, id);
  const uint64_t reporterSerial = reporter ? Window_GetSerial(reporter) : 0;
  // A change that one page cannot write whole is refused on every page.
  const int32_t refusals = State().refusals;
  // A text field whose editing period ended by Tab or Shift+Tab.
  const bool ended = message == MSG_CHANGE_END || message == MSG_CHANGE_CANCEL;
  const bool tabbed = ended && Window_AsClass(reporter, TEXTFIELD_TAG) != nullptr &&
                      (c == TEXTFIELD_END_TAB || c == TEXTFIELD_END_SHIFT_TAB);
  const uint64_t panelSerial = Window_GetSerial(panel);
  // Rebuilds asked while the pages are visited (a callback that deletes an
  // object) wait until all of them were asked.
  doc.beginBusy();
  for (auto& [p, serial] : siblings) {
    if (!Window_IsAlive(p, serial)) continue;
    WINDOW* control = Window_FindById(p, id);
    PropertyBinding* binding = Inspector_getBinding(control);
    if (!binding) continue;
    WINDOW* target = Inspector_bindingTarget(binding);
    if (!target) continue;
    WINDOW* sender = reporter && Window_IsAlive(reporter, reporterSerial) ? reporter : control;
    if (change) {
      bool draw = false, stop = false;
      // A checkbox or tree reports its checked state in c (id, 0 or the
      // item, state); every other change carries its value in b.
      const intptr_t value = message == MSG_ITEM_CHECKED ? c : b;
      ApplyOne(binding, p, message, id, sender, a, value, &doText, &undoText, &draw, &stop);
      if (stop) {
        doc.endBusy();
        return 0;
      }
      if (draw) redraw.push_back({target, Window_GetSerial(target)});
    } else if (binding->kind == BINDING_OPTION && binding->count > 0) {
      const int32_t at = std::clamp(binding->index, 0, binding->count - 1);
      const int32_t next = message == MSG_POS_CHANGED ? int32_t(b) : binding->integers[at];
      if (binding->live[at] != next) {
        binding->live[at] = next;
        if (binding->liveTarget) binding->liveTarget[at] = next;
        redraw.push_back({target, Window_GetSerial(target)});
      }
    } else if (binding->kind == BINDING_CUSTOM && binding->callback) {
      if (binding->callback(binding, p, message, id, sender, b, &doText, &undoText)) {
        redraw.push_back({target, Window_GetSerial(target)});
      }
    }
  }
  doc.endBusy();
  for (auto& [w, serial] : redraw) {
    if (Window_IsAlive(w, serial)) Window_Redraw(w);
  }
  if (change && State().refusals != refusals) {
    // Nothing of it runs; the pages show again what the objects hold.
    Error_Set("%s", State().refusal.c_str());
    Editor_showLastError();
    doc.refreshSelectedPages();
    return 0;
  }
  if (change && doText.length > 0) {
    doc.doAction("Edit Property", &doText, undoText.length > 0 ? &undoText : nullptr);
  }
  // Typing goes on in the panel's next (previous) field, the selection
  // header's included, and keys such as Delete do not reach the canvas.
  if (tabbed && Window_IsAlive(panel, panelSerial)) TextField_FocusAfterEnd(panel, c);
  return 0;
}

// ---------------------------------------------------------------------------
// Rebuild and refresh.

void Editor_installInspector() {
  // Installed panels start without pages: the next call builds them.
  State().mark = true;
  EditorHooks& hooks = Editor_Document().hooks;
  hooks.rebuildInspector = RebuildHook;
  hooks.refreshSelectedPages = RefreshHook;
}

void Inspector_rebuild() {
  EditorDocument& doc = Editor_Document();
  InspectorState& s = State();
  doc.prunePanels();
  std::vector<EditorItem*> items;
  std::vector<WINDOW*> windows;
  std::vector<uint64_t> serials;
  for (int32_t i = 0; i < doc.selection.count; ++i) {
    EditorItem* item = doc.selection.items[i];
    if (!ItemAlive(item)) continue;
    items.push_back(item);
    windows.push_back(item->window);
    serials.push_back(item->windowSerial);
  }
  const int32_t current = doc.selection.count > 0 ? std::clamp(doc.currentItem, 0, doc.selection.count - 1) : -1;
  bool rebuild = s.mark || windows.size() != s.windows.size() || current != s.current;
  for (size_t i = 0; !rebuild && i < windows.size(); ++i) {
    rebuild = windows[i] != s.windows[i] || serials[i] != s.serials[i];
  }
  s.mark = false;
  s.windows = windows;
  s.serials = serials;
  s.current = current;
  EditorItem* currentItem = current >= 0 ? doc.selection.itemAt(current) : nullptr;

  if (Window_IsValid(doc.mainWindow)) {
    for (uint32_t code : {FourCC("expo"), FourCC("copy"), FourCC("cut ")}) {
      if (WINDOW* button = Window_FindById(doc.mainWindow, code)) Window_Enable(button, items.empty() ? 0 : 1);
    }
  }

  if (!rebuild) {
    ++s.counters.refreshes;
    Editor_describeGroup();
    // Pages followed by serial: a page or record whose address was reused
    // is never filled.
    const std::vector<PageRecord> pages = s.pages;
    for (const PageRecord& r : pages) {
      if (!Editor_IsLiveItem(r.item) || r.item->windowSerial != r.itemSerial || !ItemAlive(r.item)) continue;
      if (!Window_IsAlive(r.page, r.pageSerial) || !r.item->type) continue;
      WINDOW* panel = Window_GetParent(r.page);
      dstring name(64);
      if (panel) Window_GetText(panel, &name);
      r.item->type->fillPage(r.page, r.item, name.c_str(), 0);
      if (Window_IsAlive(r.page, r.pageSerial)) Window_Show(r.page, r.item == currentItem ? 1 : 0, 0);
    }
    return;
  }

  ++s.counters.rebuilds;
  s.pages.clear();
  for (EditorItem* item : items) {
    item->clearPages();
  }
  for (int32_t pi = 0; pi < doc.panelCount; ++pi) {
    WINDOW* panel = doc.panels[pi];
    const uint64_t panelSerial = doc.panelSerials[pi];
    if (!Window_IsAlive(panel, panelSerial)) continue;
    Window_DestroyChildren(panel);
    if (items.empty()) continue;
    int32_t top = 0;
    if (pi == 0) top = Editor_buildSelectionHeader(panel);
    if (!Window_IsAlive(panel, panelSerial)) continue;
    dstring pageName(64);
    Window_GetText(panel, &pageName);
    int32_t tallest = 1;
    std::vector<std::pair<EditorItem*, WINDOW*>> made;
    for (size_t i = 0; i < items.size(); ++i) {
      EditorItem* item = items[i];
      if (!ItemAlive(item)) continue;
      cstring<64> idText;
      idText.printf("ObjectInspectorPanel_%d_%d", pi, int32_t(i));
      // Stretched across the panel: a narrower dock lays the page out anew
      // rather than cutting its fields off at its edge.
      WINDOW* page = Window_Create("FRAME", "", WindowLayout_Of(0, top, 0, 1, LAYOUT_HSTRETCH), panel,
                                   Editor_hashName(idText.c_str()), WindowCreatedCallback());
      if (!Window_IsValid(page)) continue;
      const uint64_t pageSerial = Window_GetSerial(page);
      Frame_SetStyle(page, 0);
      Window_Show(page, 0, 0);
      if (item->type) {
        item->type->fillPage(page, item, pageName.c_str(), 1);
        if (!Window_IsAlive(page, pageSerial) || !ItemAlive(item)) continue;
        Window_Show(page, item == currentItem ? 1 : 0, 0);
        Window_SetProc(page, Editor_propertyEditorProc, 0);
      }
      (void)item->addPage(page);
      SizeToContent(page);
      tallest = std::max(tallest, Window_GetHeight(page));
      s.pages.push_back({item, item->windowSerial, pi, page, pageSerial});
      made.push_back({item, page});
    }
    Window_SetContentSize(panel, 0, std::max(1, top + tallest));
    // A field is editable only when every selected object's page has it.
    WINDOW* currentPage = nullptr;
    std::vector<WINDOW*> others;
    for (auto& [item, page] : made) {
      if (!Window_IsValid(page)) continue;
      if (item == currentItem) currentPage = page;
      else others.push_back(page);
    }
    if (currentPage) {
      EnableAll(currentPage);
      DisableMissing(currentPage, others);
    }
  }
}
