// The OSC mapping inspector (the one child of the "OSC" dock frame) and the
// "OSC" settings page with the runtime's eight OSC targets.
#include "darurivoze/orvexplugin/mapping_osc.h"

#include <algorithm>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/edit.h"
#include "controls/frame.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "graphics/resources.h"
#include "platform/parse.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/runtime.h"

namespace {

// Rows and controls of the inspector.
constexpr uint32_t kRowDefault = 1, kLabelDefault = 2, kComboDefault = 3;
constexpr uint32_t kRowTarget = 4, kLabelTarget = 5, kComboTarget = 6;
constexpr uint32_t kRowProperty = 7, kLabelProperty = 8, kComboProperty = 9;
constexpr uint32_t kRowAddress = 10, kFieldAddress = 11, kComboTrigger = 12;
constexpr uint32_t kCheckCustom = 13;
constexpr uint32_t kRowScale = 14, kCheckScale = 15, kFieldMinimum = 16, kLabelTo = 17, kFieldMaximum = 18;

constexpr float kFloatLimit = 3.4028235e38f;

void* Data(intptr_t value) { return reinterpret_cast<void*>(value); }

void SelectData(WINDOW* combo, intptr_t data) {
  if (COMBOITEM* item = Combo_FindItemByData(combo, Data(data))) ComboItem_Select(item);
}

void Show(WINDOW* window, bool show) {
  if (window) Window_Show(window, show ? 1 : 0, 0);
}

void Enable(WINDOW* window, bool enable) {
  if (window) Window_Enable(window, enable ? 1 : 0);
}

// "%f" with trailing zeros and a trailing point removed.
void SetFloatText(WINDOW* field, float value) {
  cstring<64> text;
  text.setFloat(value);
  TextField_SetText(field, text.c_str());
}

// Refreshes the inspectors after an action of this file (the runtime's
// hooks do the same when the plug-in runs; a refused action shows the
// record as it stayed).
void RefreshAfterAction() {
  OSCMapping_showExpression(Mapping_shownExpression());
}

}  // namespace

// ---------------------------------------------------------------------------
// OSCMappingInspector.

void OSCMappingInspector::onCreate() {
  ScrollBar_Message(this, MSG_CREATE, 0, 0, 0);
  static const char* const kLabels[3] = {"Default Target", "Target", "Property"};
  const int32_t h = mapping::RowHeight();
  // The label column holds the labels and the "Scale" check box.
  const int32_t w = std::max(mapping::LabelWidth(kLabels, 3), Checkbox_MeasureWidth("Scale", 12, h));
  const int32_t toWidth = mapping::TextWidth("to");
  auto unsorted = [](WINDOW* combo) { Combo_SetCompare(combo, nullptr); };
  int32_t height = 0;
  {
    WindowLayout layout = WindowLayout_Of(8, 8, 0, 0, 0);
    StackBuilder b = StackBuilder::vertical(this, layout, 0);
    b.addStack(
         kRowDefault, 0,
         [&](StackBuilder& r) {
           r.addStatic(kLabelDefault, "Default Target").fixed(w);
           r.addCombo(kComboDefault, unsorted).flex(1);
         },
         8)
        .fixed(h);
    b.addSeparator(0, 0x282828);
    b.addStack(
         kRowProperty, 0,
         [&](StackBuilder& r) {
           r.addStatic(kLabelProperty, "Property").fixed(w);
           r.addCombo(kComboProperty, unsorted).flex(1);
         },
         8)
        .fixed(h);
    b.addStack(
         kRowTarget, 0,
         [&](StackBuilder& r) {
           r.addStatic(kLabelTarget, "Target").fixed(w);
           r.addCombo(kComboTarget, unsorted).flex(1);
         },
         8)
        .fixed(h);
    b.addStack(
         kRowAddress, 0,
         [&](StackBuilder& r) {
           r.addTextField(kFieldAddress, [](WINDOW* f) { TextField_SetMaxLength(f, OSC_ADDRESS_SIZE - 1); }).flex(1);
           r.addCombo(kComboTrigger, unsorted).fixed(40);
         },
         8)
        .fixed(h);
    b.addCheckbox(kCheckCustom, "Custom Address").fixed(h);
    b.addStack(
         kRowScale, 0,
         [&](StackBuilder& r) {
           r.addCheckbox(kCheckScale, "Scale").fixed(w);
           r.addTextField(kFieldMinimum).flex(1);
           r.addStatic(kLabelTo, "to").fixed(toWidth);
           r.addTextField(kFieldMaximum).flex(1);
         },
         8)
        .fixed(h);
    b.addBlank(0).flex(1);
    height = b.height();
    stack = b.stack();
  }
  if (stack) Window_SetRect(stack, 8, 8, Window_GetScrollBarSize(this) + 8, height + 16, 0x3);
  Window_SetContentSize(this, 0, height + 16);
  Enable(Window_FindById(this, kLabelDefault), false);
  WINDOW* combo = Window_FindById(this, kComboDefault);
  Enable(combo, false);
  Combo_RemoveAll(combo);
  for (uint32_t row : {kRowProperty, kRowTarget, kCheckCustom, kRowAddress, kRowScale}) {
    Show(Window_FindById(this, row), false);
  }
}

void OSCMappingInspector::refresh(RuntimeExpression* v) {
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) v = nullptr;
  WINDOW* rowProperty = Window_FindById(this, kRowProperty);
  WINDOW* rowTarget = Window_FindById(this, kRowTarget);
  WINDOW* custom = Window_FindById(this, kCheckCustom);
  WINDOW* rowAddress = Window_FindById(this, kRowAddress);
  WINDOW* rowScale = Window_FindById(this, kRowScale);
  // The records of the owner and the variable's own target.
  Show(rowProperty, v != nullptr);
  Show(rowTarget, v != nullptr);
  if (v) {
    WINDOW* property = Window_FindById(this, kComboProperty);
    Mapping_listObjectRecords(property, owner);
    SelectData(property, reinterpret_cast<intptr_t>(v));
    WINDOW* target = Window_FindById(this, kComboTarget);
    Mapping_listExpressionOscTargets(target, v);
    SelectData(target, v->oscTarget);
  }
  // The custom-address switch and the address with its trigger.
  Show(custom, v != nullptr);
  Show(rowAddress, v != nullptr);
  if (v) {
    const bool customAddress = (v->flags & VARIABLE_CUSTOM_OSC) != 0;
    Checkbox_SetChecked(custom, customAddress ? 1 : 0);
    WINDOW* address = Window_FindById(this, kFieldAddress);
    TextField_SetText(address, v->oscAddress.address());
    Enable(address, customAddress);
    WINDOW* trigger = Window_FindById(this, kComboTrigger);
    Mapping_listTriggerModes(trigger, 0);
    SelectData(trigger, v->oscTrigger);
  }
  // Scaling, for a widget's own variable that may be scaled.
  const bool scalable = v && (v->flags & VARIABLE_WIDGET_OUTPUT) && !(v->flags & VARIABLE_UNBOUNDED);
  Show(rowScale, scalable);
  if (scalable) {
    const bool on = (v->flags & 0x4) != 0;
    Checkbox_SetChecked(Window_FindById(this, kCheckScale), on ? 1 : 0);
    for (uint32_t id : {kFieldMinimum, kLabelTo, kFieldMaximum}) Enable(Window_FindById(this, id), on);
    SetFloatText(Window_FindById(this, kFieldMinimum), v->oscMinimum);
    SetFloatText(Window_FindById(this, kFieldMaximum), v->oscMaximum);
  }
  Window_Redraw(this);
}

namespace {

// The object the default-target choice edits: with nothing selected the
// project (null without one), else the selected object at the selection's
// current index, or the owner of the shown variable; null when the
// selection holds no object.
OBJECT* DefaultTargetObject() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return mapping::ProjectRoot();
  EditorItem* item = doc.selection.itemAt(doc.currentItem);
  OBJECT* object = item && Editor_IsLiveItem(item) ? Object_From(item->window) : nullptr;
  if (RuntimeExpression* v = Mapping_shownExpression()) object = mapping::OwnerOfExpression(v);
  return object;
}

// The default-target choice: the project, or the inspected object.
void WriteDefaultTarget(int32_t t) {
  EditorDocument& doc = Editor_Document();
  OBJECT* root = mapping::ProjectRoot();
  OBJECT* object = DefaultTargetObject();
  if (!object && doc.selection.count > 0) return;
  mapping::ClearTexts();
  string* d = mapping::DoText();
  string* u = mapping::UndoText();
  if (!object || object == root) {
    Mapping_writeProjectTargets(d, u, t, root ? root->midiTarget[0] : -1, root ? root->kbMouseTarget[0] : -1);
    mapping::RunAction("Project OSC Target");
  } else {
    Mapping_writeObjectTargets(d, u, object, t, object->midiTarget[0], object->kbMouseTarget[0]);
    mapping::RunAction("Object OSC Target");
  }
}

}  // namespace

intptr_t OSCMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(this, message, a, b, c)) return answer;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  const uint32_t id = uint32_t(a);
  switch (message) {
    case MSG_ITEM_CHECKED: {
      RuntimeExpression* v = Mapping_shownExpression();
      if (!v || (id != kCheckCustom && id != kCheckScale)) return 0;
      const uint32_t bit = id == kCheckCustom ? VARIABLE_CUSTOM_OSC : 0x4;
      const uint32_t flags = c ? (v->flags | bit) : (v->flags & ~bit);
      mapping::ClearTexts();
      Mapping_setExpressionField(mapping::DoText(), mapping::UndoText(), v, flags);
      mapping::RunAction(id == kCheckCustom ? "OSC Custom Address" : "OSC Scale");
      if (Window_IsAlive(self, serial)) RefreshAfterAction();
      return 1;
    }
    case MSG_ITEM_SELECTED: {
      auto* item = reinterpret_cast<COMBOITEM*>(b);
      if (!item) return 0;
      if (id == kComboDefault) {
        WriteDefaultTarget(int32_t(c));
        return 1;
      }
      if (id == kComboProperty) {
        mapping::ShowChosenRecord(item, Mapping_isMidiEntry(item));
        return 1;
      }
      RuntimeExpression* v = Mapping_shownExpression();
      if (!v || (id != kComboTarget && id != kComboTrigger)) return 0;
      mapping::ClearTexts();
      if (id == kComboTarget) {
        Mapping_setExpressionOscTarget(mapping::DoText(), mapping::UndoText(), v, int32_t(c));
      } else {
        Mapping_setExpressionOscTrigger(mapping::DoText(), mapping::UndoText(), v, int32_t(c));
      }
      mapping::RunAction("OSC Target");
      if (Window_IsAlive(self, serial)) RefreshAfterAction();
      return 1;
    }
    case MSG_CHANGE_BEGIN:
    case MSG_TEXT_CHANGED:
      return 1;
    case MSG_CHANGE_CANCEL:
      // Tab in an unchanged field moves on as after a commit.
      TextField_FocusAfterEnd(this, c);
      return 1;
    case MSG_CHANGE_END: {
      RuntimeExpression* v = Mapping_shownExpression();
      if (!v) return 0;
      WINDOW* field = Window_FindById(this, id);
      if (id == kFieldAddress) {
        const char* text = reinterpret_cast<const char*>(b);
        mapping::ClearTexts();
        Mapping_setExpressionOscAddress(mapping::DoText(), mapping::UndoText(), v, text ? text : "");
        mapping::RunAction("OSC Address");
      } else if (id == kFieldMinimum || id == kFieldMaximum) {
        dstring text(64);
        float minimum = v->oscMinimum, maximum = v->oscMaximum;
        mapping::TextOf(Window_FindById(this, kFieldMinimum), &text);
        String_ParseFloat(text.c_str(), &minimum, -kFloatLimit, kFloatLimit, v->oscMinimum);
        mapping::TextOf(Window_FindById(this, kFieldMaximum), &text);
        String_ParseFloat(text.c_str(), &maximum, -kFloatLimit, kFloatLimit, v->oscMaximum);
        mapping::ClearTexts();
        Mapping_setExpressionOscScale(mapping::DoText(), mapping::UndoText(), v, minimum, maximum);
        mapping::RunAction("OSC Scale");
      } else {
        return 0;
      }
      if (!Window_IsAlive(self, serial)) return 1;
      RefreshAfterAction();
      if (field && Window_IsAlive(self, serial)) TextField_FocusAfterEnd(this, c);
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(this, 0);
      return 1;
    default:
      break;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// The dock frame.

intptr_t Mapping_buildOscInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT: {
      Frame_SetStyle(frame, 0x200);
      auto* inspector = new OSCMappingInspector();
      WindowLayout layout = WindowLayout_Of(0, 0, 0, 0, 0x33);
      Window_Attach(inspector, "", layout, frame, mapping::Hash("OSCMappingInspector"), {});
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(frame, 0);
      return 1;
    default:
      return Window_CallClassProc(frame, message, a, b, c);
  }
}

// The OSC mapping is a variable's alone: a MIDI output shows none.
void OSCMappingInspector::showRecord(RuntimeExpression* variable, CUSTOMMIDI*) { refresh(variable); }

// A disabled row shows no object (nothing selected yet, or a script, a
// resource or a MIDI output of the project shown) and stays so.
void OSCMappingInspector::refreshDefaultTarget() {
  WINDOW* combo = Window_FindById(this, kComboDefault);
  if (!combo || !Window_IsEnabled(combo)) return;
  Mapping_fillObjectOscTargets(DefaultTargetObject());
}

OSCMappingInspector* mapping::FindOscInspector() {
  return dynamic_cast<OSCMappingInspector*>(FindInspector("OSCMappingInspector"));
}

void OSCMapping_showExpression(RuntimeExpression* v) {
  if (Mapping_viewsHeld()) return Mapping_noteListsStale();
  if (OSCMappingInspector* inspector = mapping::FindOscInspector()) inspector->refresh(v);
}

// ---------------------------------------------------------------------------
// The "OSC" settings page.

namespace {

constexpr uint32_t kAddressBase = 100;
constexpr uint32_t kPortBase = 200;
constexpr uint32_t kMyIpBase = 300;

WINDOW* Label(WINDOW* page, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, int32_t size,
              int32_t style) {
  WINDOW* label = Window_Create("STATIC", text, WindowLayout_Of(x, y, w, h, flags), page, 0, {});
  if (!label) return nullptr;
  if (Resource* font = Resources_GetFont(nullptr, size, style)) {
    Window_SetFont(label, font);
    Resources_Release(font);
  }
  return label;
}

void AppendIPv4(string* out, uint32_t address) {
  out->appendf("%d.%d.%d.%d", int32_t((address >> 24) & 255), int32_t((address >> 16) & 255),
               int32_t((address >> 8) & 255), int32_t(address & 255));
}

// One OSC element: the host-name form for a host name, else the address
// form. The host name is escaped: it is the user's text.
void AppendTarget(string* out, int32_t index, const char* hostName, uint32_t address, int32_t port) {
  if (hostName && *hostName) {
    out->appendf("<OSC target=\"%d\" hostname=\"", index);
    Project_AppendEscaped(out, hostName);
    out->appendf("\" port=\"%d\"/>", port);
  } else {
    out->appendf("<OSC target=\"%d\" ip=\"", index);
    AppendIPv4(out, address);
    out->appendf("\" port=\"%d\"/>", port);
  }
}

void BuildSettingsPage(WINDOW* page) {
  Frame_SetStyle(page, 0x80);
  ControllerRuntime* runtime = mapping::Runtime();
  if (!runtime || !runtime->isConnected()) {
    Label(page, "No Orvex Connected", 15, 15, 0, 20, 3, 12, 1);
    return;
  }
  if (WINDOW* l = Label(page, "IP Address", 35, 3, 140, 20, 0, 9, 0)) Window_SetFlags(l, 0x30);
  if (WINDOW* l = Label(page, "Port", 180, 3, 60, 20, 0, 9, 0)) Window_SetFlags(l, 0x30);
  cstring<32> number;
  dstring text(256);
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) {
    const RuntimeOscTarget& t = runtime->osc.targets[i];
    const int32_t y = 18 + 23 * i;
    number.printf("%d", i);
    Label(page, number.c_str(), 10, y, 20, 20, 0, 12, 1);
    text.clear();
    if (t.hostName.length) {
      text.set(t.hostName.c_str());
    } else {
      AppendIPv4(&text, t.address);
    }
    WINDOW* address = Window_Create("EDIT", "", WindowLayout_Of(35, y, 140, 20), page, kAddressBase + uint32_t(i), {});
    // A stored host name longer than the usual 16 characters keeps its
    // length: cutting it would write the cut name back.
    Edit_SetMaxLength(address, std::max<int32_t>(16, text.length));
    Window_SetText(address, text.c_str());
    WINDOW* port = Window_Create("EDIT", "", WindowLayout_Of(180, y, 60, 20), page, kPortBase + uint32_t(i), {});
    Edit_SetMaxLength(port, 6);
    number.printf("%d", t.port);
    Window_SetText(port, number.c_str());
    Window_Create("BUTTON", "My IP", WindowLayout_Of(245, y, 50, 20), page, kMyIpBase + uint32_t(i), {});
  }
}

void ApplySettingsPage(WINDOW* page) {
  ControllerRuntime* runtime = mapping::Runtime();
  if (!runtime || !Window_FindById(page, kAddressBase)) return;
  mapping::ClearTexts();
  string* d = mapping::DoText();
  string* u = mapping::UndoText();
  dstring text(256);
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) {
    const RuntimeOscTarget& t = runtime->osc.targets[i];
    AppendTarget(u, i, t.hostName.c_str(), t.address, t.port);
    uint32_t address = 0;
    text.clear();
    if (WINDOW* field = Window_FindById(page, kAddressBase + uint32_t(i))) Window_GetText(field, &text);
    if (text.length) String_ParseIPv4(text.c_str(), &address);
    dstring portText(32);
    int32_t port = t.port;
    if (WINDOW* field = Window_FindById(page, kPortBase + uint32_t(i))) Window_GetText(field, &portText);
    String_ParseInt(portText.c_str(), &port, INT32_MIN, INT32_MAX, t.port);
    if (address == 0 && text.length) {
      AppendTarget(d, i, text.c_str(), 0, port);
    } else {
      AppendTarget(d, i, nullptr, address, port);
    }
  }
  mapping::RunAction("Change Settings");
}

}  // namespace

intptr_t OrvexPlugin_oscSettingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT:
      BuildSettingsPage(page);
      return 1;
    case MSG_BUTTON_PUSHED: {
      const uint32_t id = uint32_t(a);
      if (id == 1) {
        ApplySettingsPage(page);
        return 1;
      }
      if (id >= kMyIpBase && id < kMyIpBase + RUNTIME_TARGETS) {
        MappingHooks& hooks = Mapping_Hooks();
        const uint32_t local = hooks.localAddress ? hooks.localAddress(hooks.user) : OrvexPlugin_State().localAddress;
        dstring text(32);
        AppendIPv4(&text, local);
        if (WINDOW* field = Window_FindById(page, id - 200)) Window_SetText(field, text.c_str());
        return 1;
      }
      break;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(page, 0);
      return 1;
    default:
      break;
  }
  return Window_CallClassProc(page, message, a, b, c);
}
