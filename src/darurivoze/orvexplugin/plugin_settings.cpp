#include "darurivoze/orvexplugin/plugin_settings.h"

#include <algorithm>
#include <cstring>

#include "bridge/midi_tables.h"
#include "controls/button.h"
#include "controls/combo.h"
#include "controls/dock.h"
#include "controls/edit.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "graphics/label.h"
#include "platform/host/net.h"
#include "runtime/runtime.h"
#include "widgets/canvas.h"

using namespace svPomelBridge;

namespace {

SettingsPageSeams g_seams;

int32_t InterfaceCount() {
  if (g_seams.interfaceCount) return g_seams.interfaceCount(g_seams.user);
  return Net_GetInterfaceCount();
}

uint32_t InterfaceAddress(int32_t index) {
  if (g_seams.interfaceAddress) return g_seams.interfaceAddress(g_seams.user, index);
  NetSettings settings{};
  return Net_GetInterfaceSettings(index, &settings) ? settings.address : 0;
}

int32_t TextWidth(const char* text) {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_MeasureText(metrics, text).width;
}

bool ValidTarget(int32_t t) { return t == -3 || t == -2 || (t >= 0 && t <= 7); }

int32_t ReadWord(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void WriteWord(uint8_t* p, int32_t value) {
  const uint32_t v = uint32_t(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void SelectByData(WINDOW* combo, intptr_t data) {
  for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
    if (reinterpret_cast<intptr_t>(ComboItem_GetData(item)) == data) {
      ComboItem_Select(item);
      return;
    }
  }
}

intptr_t SelectedData(WINDOW* combo, intptr_t fallback) {
  COMBOITEM* item = Combo_GetSelectedItem(combo);
  return item ? reinterpret_cast<intptr_t>(ComboItem_GetData(item)) : fallback;
}

void BuildPage(WINDOW* page) {
  Frame_SetStyle(page, 0x80);
  const int32_t* automap = OrvexPlugin_State().automap;
  const bool enabled = automap[0] != 0;
  FontMetrics metrics = FontMetrics_Create(12);
  const int32_t row = FontMetrics_LineHeight(metrics) + 8;
  // The label column holds the labels and the "Automap" check box; the page
  // keeps the column it was laid out with (93 at 12 points), wider than
  // they need.
  constexpr int32_t kMinimumLabelWidth = 93;
  const int32_t labelWidth = std::max({Checkbox_MeasureWidth("Automap", 12, row), TextWidth("Local IP"),
                                       TextWidth("Orvex"), TextWidth("Skin"), kMinimumLabelWidth});
  StackBuilder b = StackBuilder::vertical(page, WindowLayout_Uniform(8), 0);
  // Automatic mapping.
  b.addStack(
       0, STACK_HORIZONTAL,
       [&](StackBuilder& line) {
         line.addCheckbox(SETTINGS_ID_AUTOMAP, "Automap",
                          [&](WINDOW* w) { Checkbox_SetChecked(w, enabled ? 1 : 0); })
             .fixed(labelWidth);
         const int32_t comboWidth = std::max({TextWidth("MIDI 0"), TextWidth("Parent"), TextWidth("Project")}) + 64;
         line.addCombo(SETTINGS_ID_TARGET, [&](WINDOW* w) {
               Combo_SetCompare(w, nullptr);
               char text[32];
               for (int32_t i = 0; i < 8; i++) {
                 std::snprintf(text, sizeof text, "MIDI %d", i);
                 Combo_AddItem(w, text, nullptr, reinterpret_cast<void*>(intptr_t(i)), 0);
               }
               Combo_AddItem(w, "Parent", nullptr, reinterpret_cast<void*>(intptr_t(-2)), 0);
               Combo_AddItem(w, "Project", nullptr, reinterpret_cast<void*>(intptr_t(-3)), 0);
               SelectByData(w, automap[1]);
               Window_Enable(w, enabled ? 1 : 0);
             })
             .fixed(comboWidth);
         line.addCombo(SETTINGS_ID_MESSAGE, [](WINDOW* w) { OrvexPlugin_fillAutomapMessageCombo(w); }).flex(1);
       },
       5)
      .fixed(row);
  // The computer's own address.
  b.addStack(
       0, STACK_HORIZONTAL,
       [&](StackBuilder& line) {
         line.addStatic(0, "Local IP").fixed(labelWidth);
         line.addCombo(SETTINGS_ID_LOCAL_IP, [](WINDOW* w) {
               Combo_SetCompare(w, nullptr);
               const uint32_t current = OrvexPlugin_State().localAddress;
               const int32_t n = InterfaceCount();
               dstring text(32);
               for (int32_t i = 0; i < n; i++) {
                 const uint32_t address = InterfaceAddress(i);
                 text.setIPv4(address);
                 COMBOITEM* item =
                     Combo_AddItem(w, text.c_str(), nullptr, reinterpret_cast<void*>(uintptr_t(address)), 0);
                 if (item && address == current) ComboItem_Select(item);
               }
             })
             .flex(1);
       },
       5)
      .fixed(row);
  // The connected device.
  b.addStack(
       0, STACK_HORIZONTAL,
       [&](StackBuilder& line) {
         line.addStatic(0, "Orvex").fixed(labelWidth);
         line.addTextField(0, [](WINDOW* w) { OrvexPlugin_showDeviceAddress(w); }).flex(1);
       },
       5)
      .fixed(row);
  // The skin.
  b.addStack(
       0, STACK_HORIZONTAL,
       [&](StackBuilder& line) {
         line.addStatic(0, "Skin").fixed(labelWidth);
         line.addCombo(SETTINGS_ID_SKIN, [](WINDOW* w) {
               Combo_SetCompare(w, nullptr);
               ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
               if (!runtime) return;
               dstring current(64);
               if (!runtime->skins.currentName(&current) || current.length == 0) current.set("Pixel");
               dstring name(64);
               const int32_t n = runtime->skins.count();
               COMBOITEM* match = nullptr;
               for (int32_t i = 0; i < n; i++) {
                 if (!runtime->skins.skinAt(i, &name)) continue;
                 COMBOITEM* item = Combo_AddItem(w, name.c_str(), nullptr, reinterpret_cast<void*>(intptr_t(i + 1)), 0);
                 if (item && String_Compare(name.c_str(), current.c_str()) == 0) match = item;
               }
               Combo_ClearSelection(w);
               if (match) ComboItem_Select(match);
             })
             .flex(1);
       },
       5)
      .fixed(row);
  // Always the project's skin.
  b.addStack(
       0, STACK_HORIZONTAL,
       [&](StackBuilder& line) {
         line.addBlank(0).fixed(labelWidth);
         line.addCheckbox(SETTINGS_ID_PROJECT_SKIN, "Always use Project Skin", [](WINDOW* w) {
               ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
               Checkbox_SetChecked(w, runtime && runtime->applyProjectSkin ? 1 : 0);
             })
             .flex(1);
       },
       5)
      .fixed(row);
  // The import and canvas check boxes.
  b.addCheckbox(SETTINGS_ID_RETINA, "Always import resources as Retina",
                [](WINDOW* w) { Checkbox_SetChecked(w, OrvexPlugin_Instance().importAsRetina ? 1 : 0); })
      .fixed(row);
  b.addCheckbox(SETTINGS_ID_ANTIALIAS, "Anti-alias Canvas objects",
                [](WINDOW* w) { Checkbox_SetChecked(w, Canvas_GetAntialias() ? 1 : 0); })
      .fixed(row);
  b.commitPending();
}

}  // namespace

void Automap_Sanitise(int32_t values[3]) {
  if (!values) return;
  if (values[0] != 0 && values[0] != 1) values[0] = AUTOMAP_DEFAULT_ENABLED;
  if (!ValidTarget(values[1])) values[1] = AUTOMAP_DEFAULT_TARGET;
  if (values[2] != 0x90 && values[2] != 0xB0) values[2] = AUTOMAP_DEFAULT_MESSAGE;
}

int32_t Automap_ReadPreference(int32_t values[3], const void* bytes, int32_t size) {
  if (!values || !bytes || size != AUTOMAP_PREFERENCE_SIZE) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < 3; i++) values[i] = ReadWord(p + 4 * i);
  Automap_Sanitise(values);
  return 1;
}

void Automap_WritePreference(const int32_t values[3], uint8_t out[AUTOMAP_PREFERENCE_SIZE]) {
  for (int32_t i = 0; i < 3; i++) WriteWord(out + 4 * i, values ? values[i] : 0);
}

void OrvexPlugin_SetSettingsSeams(const SettingsPageSeams* seams) { g_seams = seams ? *seams : SettingsPageSeams(); }

void OrvexPlugin_fillAutomapMessageCombo(WINDOW* combo) {
  if (!combo) return;
  Combo_SetCompare(combo, nullptr);
  char text[64];
  for (int32_t status : {0xB0, 0x90}) {
    std::snprintf(text, sizeof text, "%02X - %s", status, Midi_StatusName(status));
    Combo_AddItem(combo, text, nullptr, reinterpret_cast<void*>(intptr_t(status)), 0);
  }
  const int32_t* automap = OrvexPlugin_State().automap;
  SelectByData(combo, automap[2]);
  Window_Enable(combo, automap[0] ? 1 : 0);
}

void OrvexPlugin_showDeviceAddress(WINDOW* field) {
  if (!field) return;
  TextField_SetHintText(field, "Not Connected");
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (runtime && runtime->isConnected()) {
    dstring text(32);
    text.setIPv4(runtime->link.deviceAddress);
    TextField_SetText(field, text.c_str());
  } else {
    TextField_SetText(field, "");
    TextField_SetTextColor(field, 0x404040);
  }
  Window_Enable(field, 0);
}

intptr_t OrvexPlugin_settingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  switch (message) {
    case MSG_INIT:
      BuildPage(page);
      return Window_CallClassProc(page, message, a, b, c);
    case MSG_ITEM_CHECKED: {
      const int32_t checked = c ? 1 : 0;
      if (id == SETTINGS_ID_AUTOMAP) {
        // The setting itself changes when the Settings window closes.
        Window_Enable(Window_FindById(page, SETTINGS_ID_TARGET), checked);
        Window_Enable(Window_FindById(page, SETTINGS_ID_MESSAGE), checked);
        return 1;
      }
      if (id == SETTINGS_ID_PROJECT_SKIN) {
        if (ControllerRuntime* runtime = OrvexPlugin_RunningRuntime()) runtime->applyProjectSkin = uint8_t(checked);
        return 1;
      }
      if (id == SETTINGS_ID_ANTIALIAS) {
        Canvas_SetAntialias(checked);
        if (ControllerRuntime* runtime = OrvexPlugin_RunningRuntime()) Window_Invalidate(runtime->hostWindow, 1);
        return 1;
      }
      if (id == SETTINGS_ID_RETINA) {
        OrvexPlugin_Instance().importAsRetina = uint8_t(checked);
        return 1;
      }
      break;
    }
    case MSG_ITEM_SELECTED: {
      COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
      if (id == SETTINGS_ID_LOCAL_IP) {
        if (item) OrvexPlugin_State().localAddress = uint32_t(reinterpret_cast<uintptr_t>(ComboItem_GetData(item)));
        return 1;
      }
      if (id == SETTINGS_ID_SKIN) {
        ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
        if (item && runtime) {
          dstring name(64);
          ComboItem_GetText(item, &name);
          runtime->skins.select(name.c_str());
          Window_Invalidate(runtime->hostWindow, 1);
          Window_Redraw(runtime->rootWindow ? runtime->rootWindow : runtime->hostWindow);
        }
        return 1;
      }
      if (id == SETTINGS_ID_TARGET || id == SETTINGS_ID_MESSAGE) return 1;
      break;
    }
    case MSG_BUTTON_PUSHED:
      if (a == 1) {
        // The Settings window closes: the automatic mapping settings change.
        int32_t* automap = OrvexPlugin_State().automap;
        int32_t values[3] = {Checkbox_IsChecked(Window_FindById(page, SETTINGS_ID_AUTOMAP)) ? 1 : 0,
                             int32_t(SelectedData(Window_FindById(page, SETTINGS_ID_TARGET), automap[1])),
                             int32_t(SelectedData(Window_FindById(page, SETTINGS_ID_MESSAGE), automap[2]))};
        Automap_Sanitise(values);
        for (int32_t i = 0; i < 3; i++) automap[i] = values[i];
        return 1;
      }
      break;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(page, 0);
      break;
    default:
      break;
  }
  return Window_CallClassProc(page, message, a, b, c);
}

// ---------------------------------------------------------------------------
// The plug-in's pages of the Settings window.

void OrvexPlugin::addSettingsPages(WINDOW* dock) {
  // Each page becomes a tab of the Settings window's dock, after the pages
  // already there.
  struct Page {
    const char* title;
    uint32_t id;
    WindowMessageProc proc;
  };
  const Page pages[] = {{"Orvex", ORVEX_ID_SETTINGS_PAGE, OrvexPlugin_settingsProc},
                        {"OSC", ORVEX_ID_OSC_SETTINGS_PAGE, OrvexPlugin_oscSettingsProc}};
  for (const Page& p : pages) {
    if (!Window_IsValid(dock)) return;
    const uint64_t dockSerial = Window_GetSerial(dock);
    WINDOW* page = Window_Create("FRAME", p.title, WindowLayout(), dock, p.id, {});
    if (!page) continue;
    const uint64_t serial = Window_GetSerial(page);
    Window_SetProc(page, p.proc, 1);
    if (Window_IsAlive(dock, dockSerial) && Window_IsAlive(page, serial)) Dock_AddWindow(dock, page, DOCK_ZONE_TAB, -1, 0);
  }
}

// ---------------------------------------------------------------------------
// Help.

intptr_t OrvexPlugin_helpProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT: {
      Window_Create("BUTTON", "Close", WindowLayout_Of(10, 10, 100, 20, LAYOUT_RIGHT | LAYOUT_BOTTOM), window,
                    HELP_ID_CLOSE, WindowCreatedCallback());
      WINDOW* edit = Window_Create("EDIT", "No Help", WindowLayout_Of(10, 10, 10, 40, LAYOUT_STRETCH), window,
                                   HELP_ID_TEXT, WindowCreatedCallback());
      Edit_SetStyle(edit, 4);
      return Window_CallClassProc(window, message, a, b, c);
    }
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == HELP_ID_CLOSE) Window_EndModal(window, 0);
      return 1;
    default:
      return Window_CallClassProc(window, message, a, b, c);
  }
}

int32_t OrvexPlugin_runHelp(WINDOW* owner, const char* text) {
  WINDOW* frame =
      Window_Create("FRAME", "Help", WindowLayout_Of(0, 0, 320, 200), owner, 0, WindowCreatedCallback());
  if (!frame) return 0;
  const uint64_t serial = Window_GetSerial(frame);
  Window_SetProc(frame, OrvexPlugin_helpProc, 1);
  if (!Window_IsAlive(frame, serial)) return 0;
  if (text && *text) Window_SetText(Window_FindById(frame, HELP_ID_TEXT), text);
  Window_Center(frame);
  const int32_t result = Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("help"));
  if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  return result;
}
