// The page interpreter: builds the rows of a page table into its host,
// binds every control, and refreshes the controls from the object.
//
// Bindings are made again at every refresh, so what a change writes as the
// stored state (UNDO) is what the object held after the last action, never
// a copy from the build; the callbacks below read the object itself when a
// change happens.
#include "darurivoze/orvexproperty/property_panel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/rgbcolor.h"
#include "controls/stack.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_selection.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "script/code.h"
#include "script/compiler.h"
#include "script/symbol.h"
#include "script/value.h"

namespace pb = svPomelBridge;

namespace {

constexpr int32_t kFontSize = 12;
constexpr uint32_t kErrorColour = 0x7F2C2C;
constexpr uint32_t kConstantColour = 0x18187E;
const char* const kGuardKey = "PPSWATCH";

bool Alive(WINDOW* w) { return w && Window_IsValid(w) && !(w->flags & WF_DESTROYED); }

// ---------------------------------------------------------------------------
// Reading the object.

int32_t AsInt(const Parser_Value& v) {
  return v.type == PARSER_FLOAT ? Math_FloatToInt(v.floatValue()) : v.intValue();
}

// A swatch's guard: puts the widget's live colour back when the swatch goes
// while a change is in progress (its pop-up open during a rebuild).
struct SwatchGuard {
  WINDOW* object = nullptr;
  uint64_t serial = 0;
  const char* name = nullptr;
  int32_t index = 0;
  PropertyLiveColours live = nullptr;
};

cstring<16> GuardKey() {
  cstring<16> key;
  key.set(kGuardKey);
  return key;
}

intptr_t SwatchGuardProc(WINDOW* control, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_DESTROY) {
    const cstring<16> key = GuardKey();
    SwatchGuard* guard = static_cast<SwatchGuard*>(Window_GetProperty(control, key));
    Window_SetProperty(control, key, nullptr);
    if (guard && Window_IsAlive(guard->object, guard->serial) && guard->live) {
      int32_t* live = guard->live(guard->object);
      int32_t values[BINDING_MAX_VALUES] = {};
      int32_t count = BINDING_MAX_VALUES;
      if (live && PropertyPanel_GetInts(guard->object, guard->name, values, &count) && guard->index >= 0 &&
          guard->index < count && live[guard->index] != values[guard->index]) {
        live[guard->index] = values[guard->index];
        Window_Redraw(guard->object);
      }
    }
    delete guard;
  }
  return Window_CallClassProc(control, message, a, b, c);
}

// ---------------------------------------------------------------------------
// Building.

struct BuildContext {
  const PropertyPage* page;
  WINDOW* host;
  WINDOW* object;
  int32_t labelWidth;
  int32_t rowHeight;
  int32_t axisWidth;
};

const char* TipText(const PropertyTip& tip) {
  switch (tip.kind) {
    case PTIP_TEXT:
      return tip.text;
    case PTIP_HELP:
      return PropertyHelp(tip.help);
    case PTIP_FONT:
      return PropertyPanel_FontSizeTooltip();
    default:
      return nullptr;
  }
}

void FillChoices(WINDOW* combo, const PropertyCell& cell) {
  Combo_SetCompare(combo, nullptr);
  for (int32_t i = 0; i < cell.choiceCount; ++i) {
    const PropertyChoice& choice = cell.choices[i];
    void* data = reinterpret_cast<void*>(choice.data);
    if (choice.icon) {
      Resource* icon = Resources_Get(choice.icon);
      COMBOITEM* item = Combo_AddItemWithIcon(combo, choice.text, icon, data, 0);
      Resources_Release(icon);
      if (item && choice.mirror) ComboItem_SetIconFlags(item, uint32_t(choice.mirror));
    } else {
      Combo_AddItem(combo, choice.text, nullptr, data, 0);
    }
  }
}

// Binds a control to what its cell edits, from the object's current state.
void Bind(WINDOW* control, const PropertyCell& cell, const PropertyPage* page, WINDOW* object) {
  const PropertyBind& b = cell.bind;
  const char* name = b.name ? b.name : "";
  switch (b.kind) {
    case PBIND_FLAG:
      Inspector_bindFlag(control, name, uint32_t(PropertyPanel_GetInt(object, name)), b.mask, object);
      break;
    case PBIND_INTEGER: {
      int32_t values[BINDING_MAX_VALUES] = {};
      int32_t count = BINDING_MAX_VALUES;
      PropertyPanel_GetInts(object, name, values, &count);
      Inspector_bindInteger(control, name, values, b.minimum, b.maximum, object, b.index, b.count);
      break;
    }
    case PBIND_FLOAT: {
      Parser_Value values[BINDING_MAX_VALUES];
      for (Parser_Value& v : values) v = Parser_Value();
      int32_t count = BINDING_MAX_VALUES;
      float floats[BINDING_MAX_VALUES] = {};
      if (OBJECT::getAttributeValues(object, name, values, &count) && count > 0) {
        count = std::min(count, BINDING_MAX_VALUES);
        for (int32_t i = 0; i < count; ++i) {
          floats[i] = values[i].type == PARSER_FLOAT ? values[i].floatValue() : float(values[i].intValue());
        }
        Parser_ReleaseValues(values, count);
      }
      Inspector_bindFloat(control, name, floats, b.minimumFloat, b.maximumFloat, object, b.index, b.count);
      break;
    }
    case PBIND_TEXT: {
      dstring text(256);
      PropertyPanel_GetText(object, name, &text);
      Inspector_bindText(control, name, text.c_str(), object);
      break;
    }
    case PBIND_COLOUR: {
      int32_t values[BINDING_MAX_VALUES] = {};
      int32_t count = BINDING_MAX_VALUES;
      PropertyPanel_GetInts(object, name, values, &count);
      int32_t* live = page && page->live ? page->live(object) : nullptr;
      Inspector_bindOption(control, name, values, live, b.index, b.count, object);
      break;
    }
    case PBIND_VARIABLE:
      PropertyPanel_BindNameField(control, PropertyPanel_FindVariable(object, name));
      break;
    case PBIND_WINDOW_FLAG:
      Inspector_bindCustom(control, "", reinterpret_cast<void*>(intptr_t(b.mask)), 0, PropertyCallback_ToggleFlag,
                           object);
      break;
    case PBIND_RESOURCE:
      // The current text is read from the object when a change happens.
      Inspector_bindCustom(control, name, nullptr, 0, PropertyCallback_SetChoiceAttribute, object);
      break;
    case PBIND_FONT_SIZE:
      Inspector_bindFontSize(control, object);
      break;
    case PBIND_ALIGNMENT:
      Inspector_bindAlignment(control, object);
      break;
    case PBIND_CUSTOM:
      Inspector_bindCustom(control, name, nullptr, b.argument, b.callback, object);
      break;
    default:
      break;
  }
}

// What the control is made with, once: contents, limits, look.
void Prepare(WINDOW* control, const PropertyCell& cell, const BuildContext& ctx) {
  WINDOW* object = ctx.object;
  switch (cell.control) {
    case PCTL_CHECKBOX:
      if (cell.images[0]) {
        Resource* on = Resources_Get(cell.images[0]);
        Resource* off = cell.images[1] ? Resources_Get(cell.images[1]) : nullptr;
        Checkbox_SetImages(control, on, off);
        Resources_Release(on);
        Resources_Release(off);
        Checkbox_SetStyle(control, 0);
      }
      break;
    case PCTL_BUTTON:
      if (cell.images[0]) {
        Resource* normal = Resources_Get(cell.images[0]);
        Resource* pressed = cell.images[1] ? Resources_Get(cell.images[1]) : nullptr;
        Button_SetImages(control, normal, pressed, nullptr, nullptr);
        Resources_Release(normal);
        Resources_Release(pressed);
      }
      break;
    case PCTL_COMBO:
      if (cell.fill == PFILL_ANCHORS) {
        PropertyPanel_FillAnchorCombo(control);
      } else if (cell.fill == PFILL_RESOURCES) {
        dstring text(256);
        PropertyPanel_GetText(object, cell.bind.name, &text);
        PropertyPanel_FillResourceCombo(Runtime_FromWindow(object), text.c_str(), control);
      } else {
        FillChoices(control, cell);
      }
      break;
    case PCTL_COLOUR:
      RGBColor_SetFlags(control, 3);
      if (cell.bind.kind == PBIND_COLOUR && ctx.page && ctx.page->live) {
        SwatchGuard* guard = new (std::nothrow) SwatchGuard();
        if (guard) {
          guard->object = object;
          guard->serial = Window_GetSerial(object);
          guard->name = cell.bind.name;
          guard->index = cell.bind.index;
          guard->live = ctx.page->live;
          Window_SetProperty(control, GuardKey(), guard);
          // Installed before the binding, which then calls it.
          Window_SetProc(control, SwatchGuardProc, 0);
        }
      }
      break;
    case PCTL_TEXTFIELD:
    case PCTL_TEXTAREA: {
      int32_t length = cell.length;
      if (length == PROPERTY_LENGTH_CAPACITY) {
        length = std::max(0, PropertyPanel_TextCapacity(object, cell.bind.name) - 1);
      }
      if (cell.control == PCTL_TEXTAREA) {
        TextArea_SetFontSize(control, kFontSize);
        if (length > 0) TextArea_SetMaxLength(control, length);
        if (cell.hasBackground) TextArea_SetBackgroundColour(control, cell.background);
      } else {
        if (length > 0) TextField_SetMaxLength(control, length);
        if (cell.hasBackground) TextField_SetBackgroundColour(control, cell.background);
      }
      break;
    }
    default:
      break;
  }
  Bind(control, cell, ctx.page, object);
  if (cell.bind.kind == PBIND_VARIABLE) {
    PropertyPanel_FillExpressionField(control, PropertyPanel_FindVariable(object, cell.bind.name));
  }
}

void AddCell(StackBuilder& sb, const PropertyCell& cell, const BuildContext& ctx) {
  const BuildContext context = ctx;
  const PropertyCell copy = cell;
  auto created = [context, copy](WINDOW* w) { Prepare(w, copy, context); };
  switch (cell.control) {
    case PCTL_STATIC:
      sb.addStatic(cell.id, cell.caption ? cell.caption : "");
      break;
    case PCTL_CHECKBOX:
      sb.addCheckbox(cell.id, cell.caption ? cell.caption : "", created);
      break;
    case PCTL_TEXTFIELD:
      sb.addTextField(cell.id, created);
      break;
    case PCTL_TEXTAREA:
      sb.addClass("TEXTAREA", cell.id, created);
      break;
    case PCTL_COMBO:
      sb.addCombo(cell.id, created);
      break;
    case PCTL_COLOUR:
      sb.addColor(cell.id, created);
      break;
    case PCTL_BUTTON:
      sb.addButton(cell.id, cell.caption ? cell.caption : "", created);
      break;
    case PCTL_LIST:
      sb.addClass("LIST", cell.id, created);
      break;
    case PCTL_BLANK:
      sb.addBlank(cell.id);
      break;
    default:
      return;
  }
  if (const char* tip = TipText(cell.tip)) sb.tooltip(tip);
}

void Commit(StackBuilder& sb, const PropertyCell& cell, const BuildContext& ctx) {
  switch (cell.width) {
    case PROPERTY_FLEX:
      sb.flex(1);
      break;
    case PROPERTY_WIDTH_LABEL:
      sb.fixed(ctx.labelWidth);
      break;
    case PROPERTY_WIDTH_SQUARE:
      sb.fixed(ctx.rowHeight);
      break;
    case PROPERTY_WIDTH_AXIS:
      sb.fixed(ctx.axisWidth);
      break;
    default:
      sb.fixed(cell.width > 0 ? cell.width : 1);
      break;
  }
}

void BuildRow(StackBuilder& sb, const PropertyRow& row, const BuildContext& ctx) {
  const int32_t height = row.height > 0 ? row.height : ctx.rowHeight;
  switch (row.kind) {
    case PROW_SEPARATOR:
      sb.addSeparator(0, row.colour);
      return;
    case PROW_DIRECT:
      if (row.cellCount <= 0) return;
      AddCell(sb, row.cells[0], ctx);
      sb.fixed(height);
      return;
    case PROW_NESTED: {
      const uint32_t id = row.rowName ? Editor_hashName(row.rowName) : 0;
      const BuildContext context = ctx;
      const PropertyRow* r = &row;
      sb.addStackWithSpacing(
          id,
          [context, r](StackBuilder& inner) {
            for (int32_t i = 0; i < r->cellCount; ++i) {
              AddCell(inner, r->cells[i], context);
              Commit(inner, r->cells[i], context);
            }
          },
          row.spacing);
      sb.fixed(height);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Refreshing.

void SelectByData(WINDOW* combo, intptr_t data) {
  if (COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(data))) ComboItem_Select(item);
}

bool ShowWindow(WINDOW* w, bool show) {
  if (!Alive(w)) return false;
  const bool was = Window_IsVisible(w) != 0;
  if (was == show) return false;
  Window_Show(w, show ? 1 : 0, 0);
  return true;
}

void RefreshCell(const PropertyCell& cell, const PropertyPage* page, WINDOW* host, WINDOW* object,
                 bool* relayout) {
  if (cell.id == 0) return;
  WINDOW* control = Window_FindById(host, cell.id);
  if (!control) return;
  if (cell.visible && ShowWindow(control, cell.visible(object) != 0)) *relayout = true;
  const PropertyBind& b = cell.bind;
  const char* name = b.name ? b.name : "";
  // Bound again: the stored state a change writes as UNDO is the current one.
  if (b.kind != PBIND_NONE) Bind(control, cell, page, object);
  switch (b.kind) {
    case PBIND_FLAG: {
      const uint32_t word = uint32_t(PropertyPanel_GetInt(object, name));
      if (cell.control == PCTL_CHECKBOX) Checkbox_SetChecked(control, (word & b.mask) ? 1 : 0);
      else if (cell.control == PCTL_COMBO) SelectByData(control, intptr_t(word & b.mask));
      break;
    }
    case PBIND_INTEGER: {
      const int32_t value = PropertyPanel_GetInt(object, name, b.index);
      if (cell.control == PCTL_CHECKBOX) Checkbox_SetChecked(control, value ? 1 : 0);
      else if (cell.control == PCTL_COMBO) SelectByData(control, value);
      else if (cell.control == PCTL_TEXTFIELD) TextField_SetInt(control, value);
      break;
    }
    case PBIND_FLOAT: {
      Parser_Value values[BINDING_MAX_VALUES];
      for (Parser_Value& v : values) v = Parser_Value();
      int32_t count = BINDING_MAX_VALUES;
      if (OBJECT::getAttributeValues(object, name, values, &count) && count > 0) {
        count = std::min(count, BINDING_MAX_VALUES);
        if (b.index >= 0 && b.index < count) {
          const Parser_Value& v = values[b.index];
          dstring text(32);
          text.setFloat(v.type == PARSER_FLOAT ? v.floatValue() : float(v.intValue()));
          TextField_SetText(control, text.c_str());
        }
        Parser_ReleaseValues(values, count);
      }
      break;
    }
    case PBIND_TEXT: {
      dstring text(256);
      PropertyPanel_GetText(object, name, &text);
      if (cell.control == PCTL_TEXTAREA) TextArea_SetText(control, text.c_str());
      else TextField_SetText(control, text.c_str());
      break;
    }
    case PBIND_COLOUR:
      RGBColor_SetColour(control, ColourWord(PropertyPanel_GetInt(object, name, b.index)));
      break;
    case PBIND_VARIABLE:
      PropertyPanel_FillExpressionField(control, PropertyPanel_FindVariable(object, name));
      break;
    case PBIND_WINDOW_FLAG:
      if (cell.control == PCTL_CHECKBOX) Checkbox_SetChecked(control, (object->flags & b.mask) ? 1 : 0);
      break;
    case PBIND_RESOURCE: {
      dstring text(256);
      PropertyPanel_GetText(object, name, &text);
      // Refilled: images added or deleted since show, and a choice made
      // since is selected by its text.
      PropertyPanel_FillResourceCombo(Runtime_FromWindow(object), text.c_str(), control);
      PropertyPanel_SelectResource(control, text.c_str());
      break;
    }
    case PBIND_FONT_SIZE: {
      Resource* font = Window_GetFont(object);
      TextField_SetInt(control, font ? Window_FontSize(font) : 0);
      break;
    }
    case PBIND_ALIGNMENT:
      PropertyPanel_SelectAnchor(control, object);
      break;
    default:
      break;
  }
  if (cell.tip.kind == PTIP_CHOICE) PropertyPanel_UpdateChoiceTooltip(control);
}

// Lays out every stack under the window again (rows shown or hidden).
void Relayout(WINDOW* w) {
  if (!Alive(w)) return;
  for (WINDOW* c = w->first; c; c = c->next) Relayout(c);
  if (Window_IsOfClass(w, STACK_TAG)) static_cast<STACKWINDOW*>(w)->layout();
}

// The label column W: the widest caption of the cells in it (0 without
// any), at least the page's minimum.
int32_t LabelColumnWidth(pb::FontMetrics& metrics, const PropertyPage* page) {
  std::vector<std::string> captions;
  for (int32_t r = 0; page && r < page->rowCount; ++r) {
    const PropertyRow& row = page->rows[r];
    for (int32_t c = 0; c < row.cellCount; ++c) {
      const PropertyCell& cell = row.cells[c];
      if (cell.width == PROPERTY_WIDTH_LABEL && cell.caption) captions.emplace_back(cell.caption);
    }
  }
  const int32_t measured = captions.empty() ? 0 : pb::FontMetrics_MeasureLargest(metrics, captions).width;
  return std::max(measured, page ? page->minimumLabelWidth : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading the object.

int32_t PropertyPanel_GetInts(WINDOW* object, const char* name, int32_t* values, int32_t* count) {
  if (!values || !count || *count <= 0 || !name) return 0;
  if (!Object_FindAttribute(object, name)) {
    // The object's own send word (its low 8 flag bits) is no class attribute.
    OBJECT* o = std::strcmp(name, "send") == 0 ? Object_From(object) : nullptr;
    if (!o) return 0;
    values[0] = int32_t(o->objectFlags & OBJECT_SEND_BITS);
    *count = 1;
    return 1;
  }
  const int32_t capacity = std::min(*count, BINDING_MAX_VALUES);
  Parser_Value read[BINDING_MAX_VALUES];
  for (Parser_Value& v : read) v = Parser_Value();
  int32_t n = BINDING_MAX_VALUES;
  if (!OBJECT::getAttributeValues(object, name, read, &n) || n <= 0) return 0;
  n = std::min(n, BINDING_MAX_VALUES);
  for (int32_t i = 0; i < n && i < capacity; ++i) values[i] = AsInt(read[i]);
  Parser_ReleaseValues(read, n);
  *count = std::min(n, capacity);
  return 1;
}

int32_t PropertyPanel_GetInt(WINDOW* object, const char* name, int32_t index) {
  int32_t values[BINDING_MAX_VALUES] = {};
  int32_t count = BINDING_MAX_VALUES;
  if (!PropertyPanel_GetInts(object, name, values, &count)) return 0;
  return index >= 0 && index < count ? values[index] : 0;
}

int32_t PropertyPanel_GetText(WINDOW* object, const char* name, string* out) {
  if (!out) return 0;
  out->clear();
  if (!name || !Object_FindAttribute(object, name)) return 0;
  Parser_Value values[BINDING_MAX_VALUES];
  for (Parser_Value& v : values) v = Parser_Value();
  int32_t count = BINDING_MAX_VALUES;
  if (!OBJECT::getAttributeValues(object, name, values, &count) || count <= 0) return 0;
  count = std::min(count, BINDING_MAX_VALUES);
  if (values[0].type == PARSER_STRING && values[0].payload) {
    out->setString(reinterpret_cast<const dstring*>(values[0].payload));
  }
  Parser_ReleaseValues(values, count);
  return 1;
}

int32_t PropertyPanel_TextCapacity(WINDOW* object, const char* name) {
  ATTRIBUTE* a = name ? Object_FindAttribute(object, name) : nullptr;
  return a && a->kind == ATTRIBUTE_TEXT ? a->capacity : 0;
}

RuntimeExpression* PropertyPanel_FindVariable(WINDOW* object, const char* name) {
  OBJECT* o = Object_From(object);
  if (!o || !name) return nullptr;
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
    if (std::strcmp(v->name.c_str(), name) == 0) return v;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The interpreter.

void PropertyPanel_Metrics(const PropertyPage* page, int32_t* labelWidth, int32_t* rowHeight) {
  pb::FontMetrics metrics = pb::FontMetrics_Create(kFontSize);
  if (labelWidth) *labelWidth = LabelColumnWidth(metrics, page);
  if (rowHeight) *rowHeight = pb::FontMetrics_LineHeight(metrics) + 8;
}

int32_t PropertyPanel_Run(const PropertyPage* page, WINDOW* host, EditorItem* item, int32_t create) {
  if (!page || (page->flags & PAGE_EMPTY)) return 1;
  if (!Alive(host) || !Editor_IsLiveItem(item) || !item->window || !Window_IsAlive(item->window, item->windowSerial)) {
    return 1;
  }
  WINDOW* object = item->window;
  const uint64_t hostSerial = Window_GetSerial(host);
  if (create) {
    StackBuilder sb = StackBuilder::vertical(host, WindowLayout_Uniform(8), 0);
    sb.setFontSize(kFontSize);
    sb.setSpacing(5);
    if (!(page->flags & PAGE_PLACED)) {
      BuildContext ctx{page, host, object, 0, 0, 0};
      pb::FontMetrics metrics = pb::FontMetrics_Create(kFontSize);
      ctx.labelWidth = LabelColumnWidth(metrics, page);
      ctx.rowHeight = pb::FontMetrics_LineHeight(metrics) + 8;
      ctx.axisWidth = pb::FontMetrics_MeasureLargest(metrics, {"X:", "Y:"}).width;
      for (int32_t i = 0; i < page->rowCount; ++i) {
        BuildRow(sb, page->rows[i], ctx);
        if (!Window_IsAlive(host, hostSerial)) return 1;
      }
      if (page->build) page->build(host, item, object);
      if (!Window_IsAlive(host, hostSerial)) return 1;
    }
    const int32_t content = sb.height() + 16;
    Window_SetContentSize(host, 0, content);
    // The inspector sizes a page to its children's extent: the stack's
    // bottom edge (8 above the host's) then sits at the content height, and
    // the stack keeps exactly the room of its rows.
    if (Window_GetHeight(host) < content + 8) {
      Window_Resize(host, std::max(1, Window_GetWidth(host)), content + 8, 0);
    }
  }
  if (page->flags & PAGE_PLACED) return 1;
  if (!Window_IsAlive(host, hostSerial) || !Window_IsAlive(object, item->windowSerial)) return 1;
  PropertyPanel_Refresh(page, host, object);
  if (page->refresh && Window_IsAlive(host, hostSerial) && Window_IsAlive(object, item->windowSerial)) {
    page->refresh(host, item, object);
  }
  return 1;
}

void PropertyPanel_Refresh(const PropertyPage* page, WINDOW* host, WINDOW* object) {
  if (!page || !Alive(host) || !Alive(object)) return;
  bool relayout = false;
  for (int32_t r = 0; r < page->rowCount; ++r) {
    const PropertyRow& row = page->rows[r];
    if (row.visible) {
      WINDOW* shown = nullptr;
      if (row.rowName) shown = Window_FindById(host, Editor_hashName(row.rowName));
      else if (row.kind == PROW_DIRECT && row.cellCount > 0 && row.cells[0].id) {
        shown = Window_FindById(host, row.cells[0].id);
      }
      if (ShowWindow(shown, row.visible(object) != 0)) relayout = true;
    }
    for (int32_t c = 0; c < row.cellCount; ++c) RefreshCell(row.cells[c], page, host, object, &relayout);
  }
  if (relayout) Relayout(host);
}

// ---------------------------------------------------------------------------
// Shared helpers.

void PropertyPanel_FillAnchorCombo(WINDOW* combo) {
  if (!Window_IsValid(combo)) return;
  static const PropertyChoice kAnchors[] = {
      {"Top Left", 0x50},    {"Top", 0x70},    {"Top Right", 0x60},    {"Left", 0xD0},         {"Center", 0xF0},
      {"Right", 0xE0},       {"Bottom Left", 0x90}, {"Bottom", 0xB0}, {"Bottom Right", 0xA0},
  };
  Combo_SetCompare(combo, nullptr);
  for (const PropertyChoice& c : kAnchors) Combo_AddItem(combo, c.text, nullptr, reinterpret_cast<void*>(c.data), 0);
}

void PropertyPanel_SelectAnchor(WINDOW* combo, WINDOW* window) {
  if (!Window_IsValid(combo) || !Window_IsValid(window)) return;
  SelectByData(combo, intptr_t(window->flags & 0xF0));
}

void PropertyPanel_FillResourceCombo(ControllerRuntime* runtime, const char* currentName, WINDOW* combo) {
  if (!Window_IsValid(combo)) return;
  const char* current = currentName ? currentName : "";
  Combo_RemoveAll(combo);
  Combo_SetCompare(combo, nullptr);
  bool matched = false;
  if (OrvexResourceSource* source = runtime ? ProjectResources_Source(runtime) : nullptr) {
    for (ResourceEntry* e = source->first(); e; e = e->next) {
      Combo_AddItem(combo, e->name.c_str(), nullptr, nullptr, 0);
      if (std::strcmp(e->name.c_str(), current) == 0) matched = true;
    }
  }
  if (matched) return;
  if (current[0]) {
    dstring text(256);
    text.set(current);
    text.append(" (not found)");
    Combo_AddItem(combo, text.c_str(), nullptr, reinterpret_cast<void*>(intptr_t(-1)), 0);
  } else {
    Combo_AddItem(combo, "(empty)", nullptr, reinterpret_cast<void*>(intptr_t(-2)), 0);
  }
}

void PropertyPanel_SelectResource(WINDOW* combo, const char* currentName) {
  if (!Window_IsValid(combo)) return;
  const char* current = currentName ? currentName : "";
  // An image of that name first (the negative items carry other texts).
  for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
    dstring text(256);
    ComboItem_GetText(item, &text);
    if (reinterpret_cast<intptr_t>(ComboItem_GetData(item)) >= 0 && std::strcmp(text.c_str(), current) == 0) {
      ComboItem_Select(item);
      return;
    }
  }
  if (COMBOITEM* empty = Combo_FindItemByData(combo, reinterpret_cast<void*>(intptr_t(-2)))) {
    ComboItem_Select(empty);
  } else if (COMBOITEM* missing = Combo_FindItemByData(combo, reinterpret_cast<void*>(intptr_t(-1)))) {
    ComboItem_Select(missing);
  }
}

void PropertyPanel_UpdateChoiceTooltip(WINDOW* control) {
  if (!Window_IsValid(control)) return;
  const uint32_t id = control->id;
  int32_t value;
  if (id == PropertyId("qcap")) {
    value = Checkbox_IsChecked(control) ? 1 : 0;
  } else {
    COMBOITEM* item = Combo_GetSelectedItem(control);
    if (!item) return;
    value = int32_t(reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
  }
  struct Tips {
    uint32_t id;
    int16_t help[4];
  };
  static const Tips kTips[] = {
      {PropertyId("qcap"), {19, 18, -1, -1}},  // unchecked, checked
      {PropertyId("qcur"), {20, 21, 22, 23}},
      {PropertyId("qcum"), {20, 21, 24, 25}},
      {PropertyId("qphy"), {26, 27, 28, -1}},
      {PropertyId("qphn"), {6, 7, 8, -1}},
      {PropertyId("mode"), {47, 46, -1, -1}},
      {PropertyId("beha"), {76, 77, -1, -1}},
      {PropertyId("cdis"), {60, 61, 62, -1}},
  };
  for (const Tips& t : kTips) {
    if (t.id != id) continue;
    if (value < 0 || value > 3 || t.help[value] < 0) return;
    Window_SetHint(control, PropertyHelp(t.help[value]));
    return;
  }
}

const char* PropertyPanel_FontSizeTooltip() { return "Set font size (8pt - 24pt)"; }

void PropertyPanel_BindNameField(WINDOW* field, RuntimeExpression* variable) {
  if (!Window_IsValid(field) || !variable) return;
  Inspector_bindCustom(field, "name", variable, intptr_t(FourCC("exp ")), UpdateEditableExpression,
                       variable->ownerObject);
}

void PropertyPanel_FillExpressionField(WINDOW* field, RuntimeExpression* variable) {
  if (!Window_IsValid(field) || !variable) return;
  Window_SetText(field, variable->expression.c_str());
  TextField_SetMaxLength(field, VARIABLE_EXPRESSION_SIZE - 1);
  Window_SetColor(field, PropertyPanel_StatusColour(&variable->symbol.code));
}

PropertyPanelServices& PropertyPanel_Services() {
  static PropertyPanelServices services;
  return services;
}

uint32_t PropertyPanel_StatusColour(const Parser_Code* code) {
  PropertyPanelServices& s = PropertyPanel_Services();
  if (s.statusColour) return s.statusColour(s.user, code);
  if (!code) return 0;
  if (code->status == PARSER_CODE_ERROR) return kErrorColour;
  if (code->status == PARSER_CODE_COMPILED && code->constant) return kConstantColour;
  return 0;
}

// ---------------------------------------------------------------------------
// The change callbacks.

namespace {

// The variable is still one of its owner's (widget variables live as long
// as the widget; a user variable may have gone).
bool VariableAlive(RuntimeExpression* v, WINDOW* owner) {
  OBJECT* o = Object_From(owner);
  if (!o || !v) return false;
  for (RuntimeExpression* e = o->variables.first; e; e = e->next) {
    if (e == v) return true;
  }
  return false;
}

// The variable's element with its expression text replaced, inside the
// owner's window path (none at the project root); false when it cannot be
// written whole (out then may hold a part of it).
bool WriteVariable(watchedstring* out, RuntimeExpression* v, const char* text) {
  WINDOW* owner = v->ownerObject;
  EditorDocument& doc = Editor_Document();
  int32_t depth = 0;
  if (owner && owner != doc.root) {
    depth = Window_WriteXmlPath(owner, out, doc.root);
    if (depth <= 0) return false;
  }
  if (text) {
    // The writer's element with the name alone, then the expression put in.
    watchedstring element(256);
    Variable_WriteXml(v, &element, 0);
    const char* quote = std::strchr(element.c_str(), '"');
    const char* close = quote ? std::strchr(quote + 1, '"') : nullptr;
    if (!close || element.cut) return false;
    out->appendN(element.c_str(), int(close - element.c_str()));
    out->appendChar('=');
    watchedstring escaped(256);
    escaped.appendEscaped(text, "\"\\");
    if (escaped.cut) return false;
    out->appendString(&escaped);
    out->append(close);
  } else {
    Variable_WriteXml(v, out, 0x10000);
  }
  Window_WriteXmlPathEnd(out, depth);
  return !out->cut;
}

}  // namespace

int32_t UpdateEditableExpression(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                                 WINDOW* sender, intptr_t value, string* doText, string* undoText) {
  if (message != MSG_TEXT_CHANGED && message != MSG_CHANGE_END) return 0;
  WinLog_Message(message, "orvexproperty", 202, "UpdateEditableExpression");
  if (!binding) return 0;
  WINDOW* owner = Inspector_bindingTarget(binding);
  RuntimeExpression* v = static_cast<RuntimeExpression*>(binding->data);
  if (!owner || !VariableAlive(v, owner)) return 0;
  // The text the edited field reported (the same for every selected
  // object: a sibling page's field still shows its own old text). Watched:
  // a text that memory cut short is never written.
  watchedstring typed(1024), scratch(1024);
  if (value) typed.set(reinterpret_cast<const char*>(value));
  else if (Window_IsValid(sender)) Window_GetText(sender, &typed);
  Parser_TrimName(&scratch, typed.c_str());
  if (message == MSG_TEXT_CHANGED) {
    OBJECT* o = Object_From(v->ownerObject);
    ControllerRuntime* runtime = Runtime_FromWindow(v->ownerObject);
    if (!o || !runtime) return 0;
    Parser_Code code;
    // The code's status tells how the compile went.
    (void)Parser_Compile(&runtime->machine, &o->scope, &code, scratch.c_str(), nullptr);
    const int32_t status = code.status;
    const uint32_t colour = PropertyPanel_StatusColour(&code);
    code.free();
    if (WINDOW* field = Window_FindById(panel, id)) Window_SetColor(field, colour);
    return status != PARSER_CODE_ERROR ? 1 : 0;
  }
  if (!doText || !undoText) return 0;
  // Written aside first, then added whole: an edit that cannot be written
  // for one selected object is refused on all of them.
  Error_Clear();
  watchedstring doPiece(1024), undoPiece(1024);
  bool written = !typed.cut && !scratch.cut;
  PropertyPanelServices& s = PropertyPanel_Services();
  if (written && s.setExpressionText) {
    s.setExpressionText(s.user, &doPiece, &undoPiece, v, scratch.c_str());
    written = !doPiece.cut && !undoPiece.cut;
  } else if (written) {
    written = WriteVariable(&doPiece, v, scratch.c_str()) && WriteVariable(&undoPiece, v, nullptr);
  }
  if (written && doPiece.length == 0) return 1;  // nothing to write (the owner has gone from the project)
  if (!written || !Editor_appendChange(&doPiece, &undoPiece, doText, undoText)) {
    if (typed.cut || scratch.cut || doPiece.cut || undoPiece.cut) {
      Error_Set("Out of memory: the change could not be written");
    }
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}

int32_t PropertyCallback_ToggleFlag(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW*,
                                    intptr_t checked, string* doText, string* undoText) {
  if (message != MSG_ITEM_CHECKED) return 0;
  WINDOW* window = Inspector_bindingTarget(binding);
  if (!window || !doText || !undoText) return 0;
  const uint32_t mask = uint32_t(Inspector_bindingWord(binding));
  const uint32_t flags = window->flags;
  const uint32_t next = checked ? (flags | mask) : (flags & ~mask);
  // DO and UNDO go together or not at all; one that cannot be written
  // refuses the whole change (every selected object's).
  const int32_t doLength = doText->length, undoLength = undoText->length;
  Error_Clear();
  if (!Editor_writeElementWithFlags(window, doText, window->rect, next, WXML_STATE) ||
      !Editor_writeElementWithFlags(window, undoText, window->rect, flags, WXML_STATE)) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}

int32_t PropertyPanel_WriteAttributeChange(WINDOW* window, const string* name, const watchedstring* chosen,
                                           const watchedstring* current, uint32_t undoMask, string* doText,
                                           string* undoText) {
  watchedstring extra(600);
  auto attribute = [&](const watchedstring* text) {
    extra.setString(name);
    extra.append("=\"");
    extra.appendEscapedString(text, "\"\\");
    extra.append("\"");
    return !text->cut && !extra.cut;
  };
  // DO and UNDO go together or not at all; one that cannot be written
  // refuses the whole change (every selected object's).
  const int32_t doLength = doText->length, undoLength = undoText->length;
  const uint32_t flags = window->flags;
  Error_Clear();
  const bool written =
      attribute(chosen) && Editor_writeElementWithFlags(window, doText, window->rect, flags, 0, extra.c_str()) &&
      attribute(current) &&
      Editor_writeElementWithFlags(window, undoText, window->rect, flags, undoMask, extra.c_str());
  if (!written) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    if (chosen->cut || current->cut || extra.cut) Error_Set("Out of memory: the change could not be written");
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}

int32_t PropertyCallback_SetChoiceAttribute(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t,
                                            WINDOW* sender, intptr_t, string* doText, string* undoText) {
  if (message != MSG_ITEM_SELECTED || !binding) return 1;
  COMBOITEM* item = Window_IsValid(sender) ? Combo_GetSelectedItem(sender) : nullptr;
  if (!item || reinterpret_cast<intptr_t>(ComboItem_GetData(item)) < 0) return 1;
  WINDOW* window = Inspector_bindingTarget(binding);
  if (!window || !doText || !undoText) return 1;
  // Watched: a name that memory cut short is never written.
  watchedstring chosen(256), current(256);
  ComboItem_GetText(item, &chosen);
  // The stored text as it is now (a copy from the build is stale once an
  // action changed it).
  PropertyPanel_GetText(window, binding->name.c_str(), &current);
  return PropertyPanel_WriteAttributeChange(window, &binding->name, &chosen, &current, 0, doText, undoText);
}
