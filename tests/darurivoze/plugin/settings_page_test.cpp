// The "Orvex" settings page: switches that act at once, the automatic
// mapping defaults taken when the Settings window closes, the local
// addresses, the device field, the skins; the "Automap" preference values;
// the Help window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/textfield.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/tools_helper.h"
#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "runtime/runtime.h"
#include "widgets/canvas.h"

using namespace tooltest;

namespace {

class SettingsPageTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    saved_[0] = OrvexPlugin_State().automap[0];
    saved_[1] = OrvexPlugin_State().automap[1];
    saved_[2] = OrvexPlugin_State().automap[2];
    SettingsPageSeams seams;
    seams.interfaceCount = [](void*) { return 3; };
    seams.interfaceAddress = [](void*, int32_t i) { return 0x0A000001u + uint32_t(i); };
    OrvexPlugin_SetSettingsSeams(&seams);
  }
  void TearDown() override {
    OrvexPlugin_SetSettingsSeams(nullptr);
    for (int32_t i = 0; i < 3; i++) OrvexPlugin_State().automap[i] = saved_[i];
    OrvexPlugin_State().localAddress = 0;
    OrvexPlugin_Instance().importAsRetina = 0;
    Canvas_SetAntialias(0);
    ToolsTest::TearDown();
  }
  WINDOW* Page() {
    WINDOW* page = Window_Create("FRAME", "Orvex", WindowLayout_Of(0, 0, 500, 400), main_, FourCC("orvx"),
                                 WindowCreatedCallback());
    Window_SetProc(page, OrvexPlugin_settingsProc, 1);
    return page;
  }
  static void Check(WINDOW* page, uint32_t id, int32_t on) {
    WINDOW* box = FindId(page, id);
    ASSERT_NE(nullptr, box);
    Checkbox_SetChecked(box, on);
    Window_SendMessage(page, MSG_ITEM_CHECKED, id, 0, on);
  }
  static void Choose(WINDOW* page, uint32_t id, intptr_t data) {
    WINDOW* combo = FindId(page, id);
    for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
      if (reinterpret_cast<intptr_t>(ComboItem_GetData(item)) != data) continue;
      ComboItem_Select(item);
      Window_SendMessage(page, MSG_ITEM_SELECTED, id, reinterpret_cast<intptr_t>(item), data);
      return;
    }
    ADD_FAILURE() << "no item " << data;
  }
  static intptr_t Selected(WINDOW* page, uint32_t id) {
    COMBOITEM* item = Combo_GetSelectedItem(FindId(page, id));
    return item ? reinterpret_cast<intptr_t>(ComboItem_GetData(item)) : -999;
  }
  int32_t saved_[3] = {};
};

TEST_F(SettingsPageTest, AutomapTakesEffectWhenTheSettingsWindowCloses) {
  int32_t* automap = OrvexPlugin_State().automap;
  automap[0] = 1;
  automap[1] = 3;
  automap[2] = 0x90;
  WINDOW* page = Page();
  EXPECT_EQ(3, Selected(page, SETTINGS_ID_TARGET));
  EXPECT_EQ(0x90, Selected(page, SETTINGS_ID_MESSAGE));
  dstring text;
  EXPECT_STREQ("B0 - Control Change", ComboItem_GetText(Combo_GetFirstItem(FindId(page, SETTINGS_ID_MESSAGE)), &text));
  EXPECT_TRUE(Window_IsEnabled(FindId(page, SETTINGS_ID_TARGET)));
  Check(page, SETTINGS_ID_AUTOMAP, 0);
  EXPECT_FALSE(Window_IsEnabled(FindId(page, SETTINGS_ID_TARGET)));
  EXPECT_FALSE(Window_IsEnabled(FindId(page, SETTINGS_ID_MESSAGE)));
  EXPECT_EQ(1, automap[0]);  // still on until the window closes
  Choose(page, SETTINGS_ID_TARGET, -2);
  Choose(page, SETTINGS_ID_MESSAGE, 0xB0);
  EXPECT_EQ(3, automap[1]);
  Window_SendMessage(page, MSG_BUTTON_PUSHED, 1, 0, 0);
  EXPECT_EQ(0, automap[0]);
  EXPECT_EQ(-2, automap[1]);
  EXPECT_EQ(0xB0, automap[2]);
}

TEST_F(SettingsPageTest, SwitchesActAtOnce) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.applyProjectSkin = 0;
  WINDOW* page = Page();
  Check(page, SETTINGS_ID_PROJECT_SKIN, 1);
  EXPECT_EQ(1, runtime.applyProjectSkin);
  Check(page, SETTINGS_ID_ANTIALIAS, 1);
  EXPECT_EQ(1, Canvas_GetAntialias());
  Check(page, SETTINGS_ID_ANTIALIAS, 0);
  EXPECT_EQ(0, Canvas_GetAntialias());
  Check(page, SETTINGS_ID_RETINA, 1);
  EXPECT_EQ(1, OrvexPlugin_Instance().importAsRetina);
}

TEST_F(SettingsPageTest, LocalAddressesAndTheDeviceField) {
  OrvexPlugin_State().localAddress = 0x0A000002u;
  WINDOW* page = Page();
  WINDOW* combo = FindId(page, SETTINGS_ID_LOCAL_IP);
  std::vector<std::string> texts;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    dstring t;
    texts.push_back(ComboItem_GetText(i, &t));
  }
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}), texts);
  EXPECT_EQ(intptr_t(0x0A000002), Selected(page, SETTINGS_ID_LOCAL_IP));
  Choose(page, SETTINGS_ID_LOCAL_IP, 0x0A000003);
  EXPECT_EQ(0x0A000003u, OrvexPlugin_State().localAddress);
  // No device connected: empty, grey, disabled, with the hint.
  WINDOW* field = nullptr;
  std::vector<WINDOW*> stack{page};
  while (!stack.empty() && !field) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w->windowClass && std::string(w->windowClass->text.c_str()) == "TEXTFIELD") field = w;
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  ASSERT_NE(nullptr, field);
  EXPECT_STREQ("", TextField_GetText(field));
  EXPECT_STREQ("Not Connected", TextField_GetHintText(field));
  EXPECT_EQ(0x404040u, field->colour);
  EXPECT_FALSE(Window_IsEnabled(field));
}

TEST_F(SettingsPageTest, ChoosingASkinSelectsIt) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/Skins/Alpha");
  fs::create_directories(dir_ + "/Skins/Beta");
  Resources_AddStandardHandlers();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  ASSERT_TRUE(runtime.skins.addFolder((dir_ + "/Skins").c_str()));
  WINDOW* page = Page();
  WINDOW* combo = FindId(page, SETTINGS_ID_SKIN);
  int32_t n = 0;
  intptr_t beta = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    n++;
    dstring t;
    if (std::string(ComboItem_GetText(i, &t)) == "Beta") beta = reinterpret_cast<intptr_t>(ComboItem_GetData(i));
  }
  EXPECT_EQ(2, n);
  ASSERT_NE(0, beta);
  EXPECT_EQ(nullptr, Combo_GetSelectedItem(combo));  // "Pixel" is not there
  Choose(page, SETTINGS_ID_SKIN, beta);
  dstring current;
  runtime.skins.currentName(&current);
  EXPECT_EQ("Beta", Str(current));
  runtime.skins.select(nullptr);
}

TEST_F(SettingsPageTest, AutomapPreferenceValuesTable) {
  struct Case {
    int32_t stored[3];
    int32_t read[3];
  };
  const Case cases[] = {
      {{1, 5, 0x90}, {1, 5, 0x90}},        {{2, 5, 0x90}, {0, 5, 0x90}},   {{1, -1, 0xB0}, {1, -3, 0xB0}},
      {{1, 8, 0xB0}, {1, -3, 0xB0}},       {{0, -2, 0x80}, {0, -2, 0xB0}}, {{-7, -3, 0x91}, {0, -3, 0xB0}},
  };
  for (const Case& k : cases) {
    uint8_t bytes[AUTOMAP_PREFERENCE_SIZE];
    Automap_WritePreference(k.stored, bytes);
    int32_t values[3] = {9, 9, 9};
    EXPECT_EQ(1, Automap_ReadPreference(values, bytes, AUTOMAP_PREFERENCE_SIZE));
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(k.read[i], values[i]) << k.stored[0] << "," << k.stored[1];
  }
  // Little-endian words, and a wrong size changes nothing.
  const int32_t v[3] = {1, -2, 0x90};
  uint8_t bytes[AUTOMAP_PREFERENCE_SIZE];
  Automap_WritePreference(v, bytes);
  EXPECT_EQ(0xFE, bytes[4]);
  EXPECT_EQ(0xFF, bytes[7]);
  EXPECT_EQ(0x90, bytes[8]);
  int32_t values[3] = {7, 7, 7};
  EXPECT_EQ(0, Automap_ReadPreference(values, bytes, 11));
  EXPECT_EQ(7, values[0]);
}

TEST_F(SettingsPageTest, HelpWindowShowsTheTextAndCloses) {
  QueueDialog([](WINDOW* frame, const std::string& kind) {
    EXPECT_EQ("help", kind);
    EXPECT_STREQ("Help", frame->text.c_str());
    WINDOW* edit = FindId(frame, HELP_ID_TEXT);
    ASSERT_NE(nullptr, edit);
    EXPECT_STREQ("sin(x): the sine", edit->text.c_str());
    // Any other button is answered without effect.
    EXPECT_EQ(1, Window_SendMessage(frame, MSG_BUTTON_PUSHED, 77, 0, 0));
    Push(frame, HELP_ID_CLOSE);
  });
  EXPECT_EQ(0, OrvexPlugin_runHelp(main_, "sin(x): the sine"));
  QueueDialog([](WINDOW* frame, const std::string&) {
    EXPECT_STREQ("No Help", FindId(frame, HELP_ID_TEXT)->text.c_str());
    Push(frame, HELP_ID_CLOSE);
  });
  OrvexPlugin_runHelp(main_, nullptr);
}

}  // namespace
