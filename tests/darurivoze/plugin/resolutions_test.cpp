// Device resolutions: the factory table, the "UserResolutions" preference
// round trip, the toolbar combo and the manager window's sequences.
#include <gtest/gtest.h>

#include <string>

#include "controls/combo.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/orvexplugin/device_resolutions.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "platform/keys.h"
#include "runtime/runtime.h"

using namespace tooltest;

namespace {

class ResolutionsTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    DeviceResolutions_Clear(&OrvexPlugin_UserResolutions());
  }
  void TearDown() override {
    if (frame_ && Window_IsValid(frame_)) Window_Destroy(frame_);
    DeviceResolutions_Clear(&OrvexPlugin_UserResolutions());
    ToolsTest::TearDown();
  }
  // A manager window in a frame, not run modally: messages are sent to it.
  DeviceResolutionManagerWindow* OpenManager() {
    frame_ = Window_Create("FRAME", "Manage Resolutions", WindowLayout_Of(0, 0, 400, 400), main_, 0,
                           WindowCreatedCallback());
    auto* manager = new DeviceResolutionManagerWindow();
    EXPECT_NE(nullptr, Window_Attach(manager, "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), frame_, 0,
                                     WindowCreatedCallback()));
    return manager;
  }
  static std::vector<std::string> UserNames() {
    std::vector<std::string> out;
    for (DeviceResolution* r = OrvexPlugin_UserResolutions().first; r; r = r->next) out.push_back(r->name.c_str());
    return out;
  }
  static int32_t Rows(WINDOW* list) { return List_GetRowCount(list); }
  static void Edit(DeviceResolutionManagerWindow* m, WINDOW* field, const char* text, int32_t reason = 2) {
    TextField_SetText(field, text);
    m->onMessage(MSG_TEXT_CHANGED, field->id, reinterpret_cast<intptr_t>(text), 0);
    m->onMessage(MSG_CHANGE_END, field->id, reinterpret_cast<intptr_t>(text), reason);
  }
  static void Choose(DeviceResolutionManagerWindow* m, WINDOW* list, int32_t index, uint32_t message) {
    LISTROW* row = List_GetRowAt(list, index);
    ASSERT_NE(nullptr, row);
    m->onMessage(message, list->id, reinterpret_cast<intptr_t>(row), 0);
  }
  // Keys as the window system routes them to the focus window.
  static void Hit(int32_t key, int32_t modifier = 0) {
    if (modifier) Window_DispatchInput(MSG_KEYDOWN, modifier, 0);
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
    if (modifier) Window_DispatchInput(MSG_KEYUP, modifier, 0);
  }
  static void Type(const std::string& text) {
    for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
  }
  WINDOW* frame_ = nullptr;
};

TEST_F(ResolutionsTest, FactoryTableInOrder) {
  struct Row {
    const char* name;
    int32_t w, h;
  };
  const Row rows[] = {{"Legacy", 800, 600},           {"iPad 9.7\"", 1024, 724},   {"iPad 10.2\"", 1080, 766},
                      {"iPad 10.9\"", 1180, 776},     {"iPad 12.9\"", 1366, 980},  {"iPhone 3/4", 480, 276},
                      {"iPhone 5/5s", 568, 276},      {"iPhone 6", 667, 331},      {"iPhone 12", 844, 346},
                      {"iPhone 14 Pro Max", 932, 386}, {"Nexus 7", 960, 556}};
  DeviceResolution* r = OrvexPlugin_FactoryResolutions().first;
  for (const Row& row : rows) {
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ(row.name, r->name.c_str());
    EXPECT_EQ(row.w, r->width);
    EXPECT_EQ(row.h, r->height);
    EXPECT_TRUE(DeviceResolution_IsFactory(r));
    r = r->next;
  }
  EXPECT_EQ(nullptr, r);
}

TEST_F(ResolutionsTest, PreferenceRoundTripKeepsQuotesAndLongNames) {
  const std::string longName(127, 'n');
  for (const std::string& name : {std::string("Tablet 11\""), std::string("back\\slash & <tag>"), longName}) {
    auto* r = new DeviceResolution(name.c_str(), 1000, 700);
    r->heap = true;
    OrvexPlugin_UserResolutions().append(r);
  }
  dstring text;
  OrvexPlugin_WriteUserResolutions(&text);
  EXPECT_EQ(0, OrvexPlugin_UserResolutions().count);  // released as written
  EXPECT_EQ(0u, Str(text).find("<UserResolution name=\"Tablet 11\\\"\" width=\"1000\" height=\"700\"/>"));
  OrvexPlugin_ReadUserResolutions(text.c_str());
  EXPECT_EQ((std::vector<std::string>{"Tablet 11\"", "back\\slash & <tag>", longName}), UserNames());
}

TEST_F(ResolutionsTest, PreferenceElementsTable) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    int32_t width, height;
  };
  const Case cases[] = {
      {"<UserResolution name=\"a\" width=\"20\" height=\"99999\"/>", {"a"}, 32, 16384},
      {"<UserResolution name=\"a\" height=\"500\"/>", {}, 0, 0},
      {"<UserResolution width=\"500\" height=\"500\"/>", {}, 0, 0},
      {"<Other name=\"a\" width=\"500\" height=\"500\"/>", {}, 0, 0},
      {"<UserResolution name=\"a\" width=\"500\" height=\"400\"/><UserResolution name=\"b\" width=\"0\" height=\"1\"/>",
       {"a", "b"}, 500, 400},
      {"", {}, 0, 0},
  };
  for (const Case& k : cases) {
    DeviceResolutions_Clear(&OrvexPlugin_UserResolutions());
    OrvexPlugin_ReadUserResolutions(k.text);
    EXPECT_EQ(k.names, UserNames()) << k.text;
    if (!k.names.empty()) {
      EXPECT_EQ(k.width, OrvexPlugin_UserResolutions().first->width) << k.text;
      EXPECT_EQ(k.height, OrvexPlugin_UserResolutions().first->height) << k.text;
    }
  }
}

TEST_F(ResolutionsTest, ComboSelectsTheLastMatchingEntry) {
  WINDOW* combo = Window_Create("COMBO", "", WindowLayout_Of(0, 0, 200, 20), main_, 0, WindowCreatedCallback());
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.deviceWidth = 1024;
  runtime.deviceHeight = 724;
  OrvexPlugin_ReadUserResolutions("<UserResolution name=\"Mine\" width=\"1024\" height=\"724\"/>");
  OrvexPlugin_fillResolutionCombo(combo);
  COMBOITEM* selected = Combo_GetSelectedItem(combo);
  ASSERT_NE(nullptr, selected);
  EXPECT_EQ(OrvexPlugin_UserResolutions().first, ComboItem_GetData(selected));
  int32_t items = 0;
  COMBOITEM* last = nullptr;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    items++;
    last = i;
  }
  EXPECT_EQ(13, items);
  dstring text;
  EXPECT_STREQ("Manage...", ComboItem_GetText(last, &text));
  EXPECT_EQ(nullptr, ComboItem_GetData(last));
  runtime.deviceWidth = 1001;
  OrvexPlugin_fillResolutionCombo(combo);
  EXPECT_EQ(nullptr, Combo_GetSelectedItem(combo));
}

// A project of a size no entry has: the box names nothing, whether it is
// filled again (start, Manage Resolutions) or only reselected (after every
// action, Undo and Redo), rather than the entry it named before.
TEST_F(ResolutionsTest, ASizeNoEntryHasLeavesTheComboNamingNothing) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  for (const bool refill : {true, false}) {
    SCOPED_TRACE(refill ? "filled again" : "reselected");
    WINDOW* combo = Window_Create("COMBO", "", WindowLayout_Of(0, 0, 200, 20), main_, ORVEX_COMBO_SIZE,
                                  WindowCreatedCallback());
    runtime.deviceWidth = 667;
    runtime.deviceHeight = 331;
    OrvexPlugin_fillResolutionCombo(combo);
    ASSERT_NE(nullptr, Combo_GetSelectedItem(combo));
    dstring shown;
    Window_GetText(combo, &shown);
    EXPECT_STREQ("iPhone 6", shown.c_str());
    runtime.deviceWidth = 1280;
    runtime.deviceHeight = 720;
    if (refill) {
      OrvexPlugin_fillResolutionCombo(combo);
    } else {
      OrvexPlugin_Instance().selectCurrentResolution();
    }
    EXPECT_EQ(nullptr, Combo_GetSelectedItem(combo));
    Window_GetText(combo, &shown);
    EXPECT_STREQ("", shown.c_str());
    Window_Destroy(combo);
  }
}

TEST_F(ResolutionsTest, NewThreeTimesThenFactoryDeleteRefused) {
  DeviceResolutionManagerWindow* m = OpenManager();
  ASSERT_NE(nullptr, m->userList);
  EXPECT_EQ(11, Rows(m->factoryList));
  EXPECT_FALSE(Window_IsEnabled(m->nameField));
  EXPECT_FALSE(Window_IsEnabled(m->deleteButton));
  for (int32_t i = 0; i < 3; i++) m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_NEW, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"New Resolution", "New Resolution 2", "New Resolution 3"}), UserNames());
  for (DeviceResolution* r = OrvexPlugin_UserResolutions().first; r; r = r->next) {
    EXPECT_EQ(1024, r->width);
    EXPECT_EQ(724, r->height);
  }
  EXPECT_EQ(3, Rows(m->userList));
  EXPECT_EQ(OrvexPlugin_UserResolutions().last, m->selected);
  EXPECT_TRUE(Window_IsEnabled(m->deleteButton));

  // A factory entry: fields disabled, deleting refused with a message.
  Choose(m, m->factoryList, 1, MSG_ITEM_OPENED);
  EXPECT_EQ(OrvexPlugin_FactoryResolutions().first->next, m->selected);
  EXPECT_FALSE(Window_IsEnabled(m->nameField));
  EXPECT_STREQ("iPad 9.7\"", TextField_GetText(m->nameField));
  QueueDialog(Box(MB_OK));
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_DELETE, 0, 0);
  ASSERT_EQ(1u, DialogsSeen().size());
  EXPECT_EQ("Invalid Command", DialogsSeen()[0].title);
  EXPECT_EQ("Factory resolutions cannot be deleted.", DialogsSeen()[0].text);
  EXPECT_EQ(11, OrvexPlugin_FactoryResolutions().count);

  // Nothing selected.
  m->select(nullptr);
  QueueDialog(Box(MB_OK));
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_DELETE, 0, 0);
  EXPECT_EQ("This item cannot be deleted.", DialogsSeen().back().text);

  // A user entry goes.
  Choose(m, m->userList, 1, MSG_ITEM_SELECTED);
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_DELETE, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"New Resolution", "New Resolution 3"}), UserNames());
  EXPECT_EQ(2, Rows(m->userList));
  EXPECT_EQ(nullptr, m->selected);
  // The freed name is taken again by the next New.
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_NEW, 0, 0);
  EXPECT_EQ("New Resolution 2", UserNames().back());
}

TEST_F(ResolutionsTest, DimensionsOutsideTheLimitsAreRedAndReverted) {
  DeviceResolutionManagerWindow* m = OpenManager();
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_NEW, 0, 0);
  DeviceResolution* entry = OrvexPlugin_UserResolutions().first;
  struct Case {
    const char* text;
    int32_t stored;
  };
  const Case cases[] = {{"31", 1024}, {"16385", 1024}, {"32", 32}, {"16384", 16384}, {"", 16384}, {"12x", 16384},
                        {"0x40", 64}};
  for (const Case& k : cases) {
    TextField_SetText(m->widthField, k.text);
    m->onMessage(MSG_TEXT_CHANGED, RESOLUTION_ID_WIDTH, 0, 0);
    m->onMessage(MSG_CHANGE_END, RESOLUTION_ID_WIDTH, 0, 2);
    EXPECT_EQ(k.stored, entry->width) << k.text;
    // After a refused commit the field shows the stored value again.
    if (std::string(k.text) != "0x40") {
      EXPECT_EQ(std::to_string(k.stored), std::string(TextField_GetText(m->widthField))) << k.text;
    }
  }
  // While typing, an invalid value is red.
  TextField_SetText(m->heightField, "31");
  int32_t value = 0;
  EXPECT_FALSE(m->parseDimension(m->heightField, 32, 16384, &value));
  TextField_SetText(m->heightField, "32");
  EXPECT_TRUE(m->parseDimension(m->heightField, 32, 16384, &value));
  EXPECT_EQ(32, value);
  // An empty name is refused; a new one is stored and shown in the row.
  Edit(m, m->nameField, "");
  EXPECT_STREQ("New Resolution", entry->name.c_str());
  Edit(m, m->nameField, "Wall \"screen\"");
  EXPECT_STREQ("Wall \"screen\"", entry->name.c_str());
  dstring cell;
  EXPECT_STREQ("Wall \"screen\"", ListCell_GetText(ListRow_GetCell(List_GetRowAt(m->userList, 0), 0), &cell));
}

// Typed as a user types: Tab after each field and Shift+Tab back, changed
// or not; what is typed next lands in the field moved to, and each commit
// is kept.
TEST_F(ResolutionsTest, TabAndShiftTabMoveAmongTheFields) {
  DeviceResolutionManagerWindow* m = OpenManager();
  m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_NEW, 0, 0);
  DeviceResolution* entry = OrvexPlugin_UserResolutions().first;
  ASSERT_NE(nullptr, entry);
  struct Step {
    const char* typed;  // replaces the focused field's text (the focus selected it)
    int32_t modifier;   // 0 none
    WINDOW* focus;      // after the key
  };
  const Step steps[] = {
      {"Stage", 0, m->widthField},        {"1280", 0, m->heightField},        {"720", KEY_SHIFT, m->widthField},
      {"", KEY_SHIFT, m->nameField},      {"", KEY_SHIFT, m->heightField},    {"", 0, m->nameField},
      {"", 0, m->widthField},             {"1300", 0, m->heightField},
  };
  Window_SetFocus(m->nameField, 0);
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + (k.modifier ? " Shift+Tab" : " Tab"));
    Type(k.typed);
    Hit(KEY_TAB, k.modifier);
    EXPECT_EQ(k.focus, Window_GetFocus());
  }
  EXPECT_STREQ("Stage", entry->name.c_str());
  EXPECT_EQ(1300, entry->width);
  EXPECT_EQ(720, entry->height);
}

TEST_F(ResolutionsTest, RunModalCommitsAndRefillsTheCombo) {
  WINDOW* combo = Window_Create("COMBO", "", WindowLayout_Of(0, 0, 200, 20), main_, 0, WindowCreatedCallback());
  QueueDialog([](WINDOW* frame, const std::string&) {
    auto* m = static_cast<DeviceResolutionManagerWindow*>(frame->first);
    m->onMessage(MSG_BUTTON_PUSHED, RESOLUTION_ID_NEW, 0, 0);
    TextField_SetText(m->nameField, "Edited");
    Window_EndModal(frame, 0);
  });
  OrvexPlugin_runResolutionManager(main_, combo);
  EXPECT_EQ((std::vector<std::string>{"Edited"}), UserNames());
  int32_t items = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) items++;
  EXPECT_EQ(13, items);
}

}  // namespace
