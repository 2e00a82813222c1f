// The inspector with stand-in pages that use every binder: one action for
// several objects, fields only some objects have, the writers' values,
// rebuild against refresh, live option changes, and bindings whose target
// went away.
#include <gtest/gtest.h>

#include <map>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "window/xml_window.h"

using namespace edtest;

namespace {

constexpr uint32_t kValue = 11, kFlags = 12, kColour = 13, kName = 14, kKnobOnly = 15, kCustom = 16, kRange = 17,
                   kPick = 18, kPickName = 19, kPickCustom = 20;

struct Counters {
  int32_t builds = 0, refreshes = 0;
};

int32_t g_live = 0;  // what a window shows while a colour is dragged

int32_t DestroyTarget(PropertyBinding* binding, WINDOW*, uint32_t, uint32_t, WINDOW*, intptr_t, string* doText,
                      string*) {
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target) return 0;
  // Something the callback runs deletes the object, pages and all.
  Editor_DestroyItemsBelow(target, true);
  Window_Destroy(target);
  doText->append("");
  return 1;
}

// Writes the item chosen in the reporting combo, as a choice callback does.
int32_t WriteChosenText(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW* sender, intptr_t,
                        string* doText, string* undoText) {
  COMBOITEM* item = message == MSG_ITEM_SELECTED ? Combo_GetSelectedItem(sender) : nullptr;
  if (!item || !Inspector_bindingTarget(binding)) return 0;
  dstring text(64);
  ComboItem_GetText(item, &text);
  doText->append("custom=\"");
  doText->append(text.c_str());
  doText->append("\" ");
  undoText->append("custom ");
  return 1;
}

// Five choices of data 0..4; the page's own current item stays the first.
void FillChoices(WINDOW* combo) {
  const char* names[] = {"zero", "one", "two", "three", "four"};
  for (intptr_t i = 0; i < 5; ++i) Combo_AddItem(combo, names[i], nullptr, reinterpret_cast<void*>(i), 0);
  ComboItem_Select(Combo_GetFirstItem(combo));
}

// A stand-in type with a page of every binder; knob adds one field.
class PageType : public EditorObject {
 public:
  PageType(const char* cls, bool knob) : EditorObject(cls, cls), knob_(knob) {}
  int32_t fillPage(WINDOW* page, EditorItem* item, const char* name, int32_t build) override {
    (build ? counters.builds : counters.refreshes)++;
    WINDOW* target = item->window;
    if (!build) return 1;
    StackBuilder sb = StackBuilder::vertical(page, WindowLayout_Of(0, 0, 200, 200), 0);
    const int32_t value = values[target];
    sb.addTextField(kValue, [=](WINDOW* c) {
      Inspector_bindInteger(c, "value", &value, 0, 127, target, 0, 1);
    });
    sb.fixed(20);
    sb.addCheckbox(kFlags, "flag", [=](WINDOW* c) { Inspector_bindFlag(c, "flags", 3, 4, target); });
    sb.fixed(20);
    sb.addColor(kColour, [=](WINDOW* c) {
      const int32_t stored = 0x102030;
      Inspector_bindOption(c, "color", &stored, &g_live, 0, 1, target);
    });
    sb.fixed(20);
    sb.addTextField(kName, [=](WINDOW* c) { Inspector_bindText(c, "label", "old\"\\", target); });
    sb.fixed(20);
    sb.addTextField(kRange, [=](WINDOW* c) {
      const float f[2] = {0.5f, 0.25f};
      Inspector_bindFloat(c, "range", f, 0.0f, 1.0f, target, 1, 2);
    });
    sb.fixed(20);
    sb.addButton(kCustom, "x", [=](WINDOW* c) { Inspector_bindCustom(c, "", nullptr, FourCC("exp "), DestroyTarget, target); });
    sb.fixed(20);
    // The same choices: a fader takes any of them, a knob at most 2.
    const int32_t pickMaximum = knob_ ? 2 : 127;
    sb.addCombo(kPick, [=](WINDOW* c) {
      FillChoices(c);
      const int32_t v = 0;
      Inspector_bindInteger(c, "pick", &v, 0, pickMaximum, target, 0, 1);
    });
    sb.fixed(20);
    sb.addCombo(kPickName, [=](WINDOW* c) {
      FillChoices(c);
      Inspector_bindText(c, "pickname", "zero", target);
    });
    sb.fixed(20);
    sb.addCombo(kPickCustom, [=](WINDOW* c) {
      FillChoices(c);
      Inspector_bindCustom(c, "", nullptr, 0, WriteChosenText, target);
    });
    sb.fixed(20);
    if (knob_) {
      sb.addTextField(kKnobOnly, [=](WINDOW* c) {
        const int32_t v = 1;
        Inspector_bindInteger(c, "knob", &v, 0, 9, target, 0, 1);
      });
      sb.fixed(20);
    }
    (void)name;
    return 1;
  }
  Counters counters;
  std::map<WINDOW*, int32_t> values;

 private:
  bool knob_;
};

PageType* Fader() {
  static PageType type("ITEM", false);
  return &type;
}
PageType* Knob() {
  static PageType type("KNOBX", true);
  return &type;
}

struct KnobClass : public WINDOW {
  KnobClass() {
    text.set("KNOBX");
    messageProc = Window_DefaultMessageProc;
  }
};

class InspectorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    static KnobClass knobClass;
    Window_RegisterClass(&knobClass, FourCC("EKNB"));
    doc.objects.remove(ItemType());
    doc.objects.append(Fader());
    doc.objects.append(Knob());
    Fader()->counters = Counters();
    Knob()->counters = Counters();
    Editor_installInspector();
    properties_ = Window_Create("FRAME", "Properties", WindowLayout_Of(0, 0, 300, 600), nullptr, 0,
                                WindowCreatedCallback());
    Window_SetProc(properties_, Editor_selectionMenuProc, 0);
    behavior_ = Window_Create("FRAME", "Behavior", WindowLayout_Of(300, 0, 300, 600), nullptr, 0,
                              WindowCreatedCallback());
    doc.addInspectorPanel(properties_);
    doc.addInspectorPanel(behavior_);
    g_live = 0x102030;
  }
  void TearDown() override {
    doc.clearSelection();
    if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, false);
    doc.objects.remove(Fader());
    doc.objects.remove(Knob());
    doc.objects.append(ItemType());
    EditorTest::TearDown();
  }
  void Select(const std::vector<WINDOW*>& windows, int32_t current) {
    doc.clearSelection();
    for (WINDOW* w : windows) Editor_toggleSelection(w, 1);
    doc.currentItem = current;
    doc.rebuildInspector();
  }
  WINDOW* Page(WINDOW* w, int32_t panel = 1) {
    EditorItem* item = Editor_ItemOf(w);
    return item && panel < item->pageCount ? item->pages[panel] : nullptr;
  }
  // As the controls report: a checked state in c, other values in b.
  void Send(WINDOW* page, uint32_t message, uint32_t id, intptr_t b) {
    if (message == MSG_ITEM_CHECKED) Window_SendMessage(page, message, intptr_t(id), 0, b);
    else Window_SendMessage(page, message, intptr_t(id), b, 0);
  }
  std::string LastDo() { return doc.history.undoTop() ? Str(doc.history.undoTop()->doText) : std::string(); }
  std::string LastUndo() { return doc.history.undoTop() ? Str(doc.history.undoTop()->undoText) : std::string(); }
  int32_t Actions() { return doc.history.undoList.count; }
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }

  WINDOW* properties_ = nullptr;
  WINDOW* behavior_ = nullptr;
};

TEST_F(InspectorTest, TwoObjectsOneAction) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  WINDOW* b = Add("ITEM", "b", 70, 0, 60, 120, 2);
  Fader()->values[a] = 10;
  Fader()->values[b] = 20;
  Select({a, b}, 0);
  Send(Page(a), MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("42"));
  ASSERT_EQ(1, Actions());
  EXPECT_EQ("Edit Property", Str(doc.history.undoTop()->label));
  EXPECT_EQ(2, Count(LastDo(), "value=\"42\""));
  EXPECT_EQ(1, Count(LastUndo(), "value=\"10\""));
  EXPECT_EQ(1, Count(LastUndo(), "value=\"20\""));
  EXPECT_EQ(2, Count(LastUndo(), "width=\"60\" height=\"120\""));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(0, Actions());
}

// Typed with the keys on a page: Tab and Shift+Tab apply the field and move
// the focus to the next or previous field of the panel, changed or not,
// across the selection header's fields too.
TEST_F(InspectorTest, TabAndShiftTabMoveAmongThePanelsFields) {
  WINDOW* w = Add("ITEM", "f", 0, 0, 60, 120, 1);
  Fader()->values[w] = 10;
  Select({w}, 0);
  WINDOW* page = Page(w, 0);
  ASSERT_NE(nullptr, page);
  WINDOW* value = Window_FindById(page, kValue);
  WINDOW* label = Window_FindById(page, kName);
  WINDOW* height = Window_FindById(properties_, EDITOR_ID_HEIGHT);
  ASSERT_TRUE(value && label && height);
  struct Step {
    const char* typed;  // replaces the focused field's text (the focus selected it)
    int32_t modifier;   // KEY_SHIFT or 0
    WINDOW* focus;      // after Tab
    const char* done;   // what the last action wrote
  };
  const Step steps[] = {{"64", 0, label, "value=\"64\""},
                        {"abc", KEY_SHIFT, value, "label=\"abc\""},
                        {"", KEY_SHIFT, height, "label=\"abc\""},
                        {"", 0, value, "label=\"abc\""}};
  Window_SetFocus(value, 0);
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + (k.modifier ? " Shift+Tab" : " Tab"));
    for (unsigned char ch : std::string(k.typed)) Window_DispatchInput(MSG_CHAR, ch, 0);
    if (k.modifier) Window_DispatchInput(MSG_KEYDOWN, k.modifier, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_TAB, 0);
    Window_DispatchInput(MSG_KEYUP, KEY_TAB, 0);
    if (k.modifier) Window_DispatchInput(MSG_KEYUP, k.modifier, 0);
    EXPECT_EQ(k.focus, Window_GetFocus());
    EXPECT_EQ(1, Count(LastDo(), k.done)) << LastDo();
  }
  EXPECT_EQ(2, Actions());
  Window_SetFocus(nullptr, 0);
}

TEST_F(InspectorTest, FieldsOnlySomeObjectsHaveAreDisabled) {
  WINDOW* fader = Add("ITEM", "f", 0, 0, 60, 120, 1);
  WINDOW* knob = Add("KNOBX", "k", 70, 0, 64, 64, 2);
  Select({fader, knob}, 1);  // the knob's page is shown
  WINDOW* page = Page(knob);
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(Window_IsVisible(page));
  EXPECT_FALSE(Window_IsVisible(Page(fader)));
  EXPECT_FALSE(Window_IsEnabled(Window_FindById(page, kKnobOnly)));
  EXPECT_TRUE(Window_IsEnabled(Window_FindById(page, kValue)));
  // A change of the shared field edits both; the knob-only one only the knob.
  Send(page, MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("5"));
  EXPECT_EQ(2, Count(LastDo(), "value=\"5\""));
  Send(page, MSG_CHANGE_END, kKnobOnly, reinterpret_cast<intptr_t>("3"));
  EXPECT_EQ(1, Count(LastDo(), "knob=\"3\""));
  EXPECT_EQ(1, Count(LastDo(), "<WINDOW"));
}

TEST_F(InspectorTest, WritersTable) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  Fader()->values[a] = 64;
  Select({a}, 0);
  struct Case {
    uint32_t message, id;
    intptr_t b;
    const char* doPart;
    const char* undoPart;
  };
  const Case cases[] = {
      {MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("abc"), "value=\"64\"", "value=\"64\""},
      {MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("300"), "value=\"127\"", "value=\"64\""},
      {MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("4294967306"), "value=\"127\"", "value=\"64\""},
      {MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("-4294967306"), "value=\"0\"", "value=\"64\""},
      {MSG_ITEM_CHECKED, kFlags, 1, "flags=\"7\"", "flags=\"3\""},
      {MSG_ITEM_CHECKED, kFlags, 0, "flags=\"3\"", "flags=\"3\""},
      {MSG_CHANGE_END, kName, reinterpret_cast<intptr_t>("a\"b\\c"), "label=\"a\\\"b\\\\c\"",
       "label=\"old\\\"\\\\\""},
      {MSG_CHANGE_END, kRange, reinterpret_cast<intptr_t>("2.5"), "range=\"0.5,1\"", "range=\"0.5,0.25\""},
      {MSG_CHANGE_END, kRange, reinterpret_cast<intptr_t>("nan"), "range=\"0.5,0.25\"", "range=\"0.5,0.25\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.doPart);
    const int32_t before = Actions();
    Send(Page(a), k.message, k.id, k.b);
    ASSERT_EQ(before + 1, Actions());
    EXPECT_NE(std::string::npos, LastDo().find(k.doPart)) << LastDo();
    EXPECT_NE(std::string::npos, LastUndo().find(k.undoPart)) << LastUndo();
  }
}

// A choice made in the shown page reaches the combo of the same id on every
// other page: each applies the item chosen, not the item its own combo still
// shows, clamped by its own binding.
TEST_F(InspectorTest, ChoiceReachesEveryPageClampedByEach) {
  WINDOW* fader = Add("ITEM", "f", 0, 0, 60, 120, 1);
  WINDOW* knob = Add("KNOBX", "k", 70, 0, 64, 64, 2);
  struct Case {
    uint32_t id;
    const char* choice;
    std::vector<std::string> doParts;  // each expected once
  };
  const Case cases[] = {
      {kPick, "four", {"pick=\"4\"", "pick=\"2\""}},
      {kPick, "one", {"pick=\"1\""}},
      {kPickName, "three", {"pickname=\"three\""}},
      {kPickCustom, "two", {"custom=\"two\""}},
  };
  for (int32_t current = 0; current < 2; ++current) {
    Select({fader, knob}, current);
    WINDOW* page = Page(current ? knob : fader, 0);
    ASSERT_TRUE(Window_IsVisible(page));
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.choice) + (current ? " on the knob's page" : " on the fader's page"));
      WINDOW* combo = Window_FindById(page, k.id);
      ASSERT_NE(nullptr, combo);
      COMBOITEM* item = Combo_FindItemByText(combo, k.choice);
      ASSERT_NE(nullptr, item);
      ComboItem_Select(item);
      const int32_t before = Actions();
      Control_Notify(combo, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item),
                     reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
      ASSERT_EQ(before + 1, Actions());
      const std::string done = LastDo();
      if (k.id != kPickCustom) {
        EXPECT_EQ(2, Count(done, "<WINDOW")) << done;
      }
      int32_t total = 0;
      for (const std::string& part : k.doParts) {
        const int n = Count(done, part);
        EXPECT_GE(n, 1) << part << " in " << done;
        total += n;
      }
      EXPECT_EQ(2, total) << done;
      EXPECT_EQ(std::string::npos, done.find("zero")) << "a page applied its own current item: " << done;
    }
  }
}

TEST_F(InspectorTest, RebuildVersusRefresh) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  WINDOW* b = Add("ITEM", "b", 70, 0, 60, 120, 2);
  Select({a, b}, 0);
  EXPECT_EQ(4, Fader()->counters.builds);  // two objects, two panels
  const int32_t rebuilds = Inspector_counters().rebuilds;
  Select({a, b}, 0);  // the same objects in the same order: refreshed
  EXPECT_EQ(4, Fader()->counters.builds);
  EXPECT_EQ(4, Fader()->counters.refreshes);
  EXPECT_EQ(rebuilds, Inspector_counters().rebuilds);
  Select({a, b}, 1);  // another current item: rebuilt
  EXPECT_EQ(8, Fader()->counters.builds);
  EXPECT_TRUE(Window_IsVisible(Page(b)));
  EXPECT_FALSE(Window_IsVisible(Page(a)));
  Select({b, a}, 1);  // another order: rebuilt
  EXPECT_EQ(12, Fader()->counters.builds);
  Editor_installInspector();
  Select({b, a}, 1);  // installed afresh: rebuilt for the same selection
  EXPECT_EQ(16, Fader()->counters.builds);
}

TEST_F(InspectorTest, ColourDragLiveReleasedCancelled) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  Select({a}, 0);
  WINDOW* page = Page(a);
  Send(page, MSG_POS_CHANGED, kColour, 0x445566);
  EXPECT_EQ(0x445566, g_live);
  EXPECT_EQ(0, Actions());
  Send(page, MSG_CHANGE_CANCEL, kColour, 0);
  EXPECT_EQ(0x102030, g_live);
  EXPECT_EQ(0, Actions());
  Send(page, MSG_POS_CHANGED, kColour, 0x778899);
  Send(page, MSG_CHANGE_END, kColour, 0);
  ASSERT_EQ(1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("color=\"" + std::to_string(0x778899) + "\""));
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"" + std::to_string(0x102030) + "\""));
  EXPECT_EQ(0x102030, g_live);
}

TEST_F(InspectorTest, BindingsOfAGoneTargetWriteNothing) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  WINDOW* b = Add("ITEM", "b", 70, 0, 60, 120, 2);
  Select({a, b}, 0);
  WINDOW* pageB = Page(b, 0);
  WINDOW* fieldB = Window_FindById(pageB, kValue);
  PropertyBinding* binding = Inspector_getBinding(fieldB);
  ASSERT_NE(nullptr, binding);
  // While an Undo or a received project runs (the rebuild waits), b is
  // deleted and a window of the same class and id is made in its place;
  // the field's edit ends then.
  doc.beginBusy();
  Editor_DestroyItemsBelow(b, true);
  Window_Destroy(b);
  WINDOW* again = Add("ITEM", "b", 70, 0, 60, 120, 2);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(nullptr, Inspector_bindingTarget(binding));
  dstring d, u;
  const int32_t v = 9;
  EXPECT_EQ(0, Inspector_writeInteger(binding, &v, 1, &d, &u));
  EXPECT_EQ(0, d.length);
  Send(pageB, MSG_CHANGE_END, kValue, reinterpret_cast<intptr_t>("8"));
  doc.endBusy();
  EXPECT_EQ(1, Actions());
  EXPECT_EQ(1, Count(LastDo(), "<WINDOW"));
  EXPECT_NE(std::string::npos, LastDo().find("text=\"a\""));
  Window_Destroy(again);
}

TEST_F(InspectorTest, AnObjectDeletedFromItsPagesNotification) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  WINDOW* b = Add("ITEM", "b", 70, 0, 60, 120, 2);
  Select({a, b}, 0);
  // The custom callback deletes each target: the pages go with them.
  Send(Page(a), MSG_BUTTON_PUSHED, kCustom, 1);
  EXPECT_EQ(0, Actions());
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(0, doc.selection.count);
}

// The alignment binding writes the state with the alignment bits replaced.
TEST_F(InspectorTest, TheAlignmentBindingReplacesTheAlignmentBits) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
  a->flags = (a->flags & ~0xF0u) | 0x70;
  Select({a}, 0);
  WINDOW* page = Page(a, 1);
  WINDOW* button = Window_Create("BUTTON", "", WindowLayout_Of(0, 0, 20, 20), page, 0xF0, WindowCreatedCallback());
  Inspector_bindAlignment(button, a);
  const uint32_t state = a->flags & 0xFF;
  Send(page, MSG_BUTTON_PUSHED, 0xF0, 0);
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string((state & 0x0F) | 0xF0) + "\""));
  EXPECT_NE(std::string::npos, LastUndo().find("state=\"" + std::to_string(state) + "\""));
}


// The text style bar: the button of the window's alignment takes the
// marked tint, every other alignment button the plain one (only when the
// flag's low byte asks for it), and the font-size box shows the window's
// size without notifying anyone. Controls of another class under those
// ids are left alone.
int32_t g_barNotices = 0;
intptr_t BarProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_ITEM_SELECTED || message == MSG_CHANGE_END) ++g_barNotices;
  return Window_CallClassProc(w, message, a, b, c);
}

TEST_F(InspectorTest, TextStyleBarShowsTheAlignmentAndTheFontSize) {
  static const uint32_t kCodes[9] = {0x50, 0x70, 0x60, 0xD0, 0xF0, 0xE0, 0x90, 0xB0, 0xA0};
  struct Case {
    uint32_t alignment;  // the window's bits 4 to 7
    uint32_t flag;       // the alignment flag handed over
    int32_t fontSize;
    bool tinted;         // the buttons were given their tints
  };
  const Case cases[] = {{0x70, 1, 12, true}, {0xA0, 0x101, 14, true}, {0xF0, 0x100, 12, false}, {0x50, 0, 16, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "alignment 0x" << std::hex << k.alignment << " flag 0x" << k.flag);
    WINDOW* a = Add("ITEM", "a", 0, 0, 60, 120, 1);
    a->flags = (a->flags & ~0xF0u) | k.alignment;
    Resource* font = Resources_GetFont(nullptr, k.fontSize, 0);
    ASSERT_NE(nullptr, font);
    Window_SetFont(a, font);
    Resources_Release(font);
    ASSERT_EQ(k.fontSize, Window_FontSize(Window_GetFont(a)));

    WINDOW* bar = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 300, 40), nullptr, 0, WindowCreatedCallback());
    ASSERT_NE(nullptr, bar);
    Window_SetProc(bar, BarProc, 0);
    std::map<uint32_t, WINDOW*> buttons;
    int32_t x = 0;
    for (uint32_t code : kCodes) {
      // The top-left slot holds a text field: not a button.
      const char* cls = code == 0x50 ? "TEXTFIELD" : "BUTTON";
      buttons[code] = Window_Create(cls, "", WindowLayout_Of(x, 0, 20, 20), bar, 0x8000 + code, WindowCreatedCallback());
      ASSERT_NE(nullptr, buttons[code]);
      (void)Button_SetColours(buttons[code], 0x111111u, 0x222222u, 0, 0);
      x += 20;
    }
    WINDOW* sizes = Window_Create("COMBO", "", WindowLayout_Of(200, 0, 80, 20), bar, 0x4000, WindowCreatedCallback());
    ASSERT_NE(nullptr, sizes);
    for (intptr_t size : {10, 12, 14, 16}) {
      Combo_AddItem(sizes, std::to_string(size).c_str(), nullptr, reinterpret_cast<void*>(size), 0);
    }
    ComboItem_Select(Combo_GetFirstItem(sizes));
    g_barNotices = 0;

    Editor_refreshTextStyleBar(bar, a, k.flag);

    for (uint32_t code : kCodes) {
      BUTTONWINDOW* button = Control_As<BUTTONWINDOW>(buttons[code], BUTTON_TAG);
      if (code == 0x50) {
        EXPECT_EQ(nullptr, button);
        continue;
      }
      ASSERT_NE(nullptr, button);
      if (!k.tinted) {
        EXPECT_EQ(0x111111u, button->colours[0]) << std::hex << code << " untouched";
        continue;
      }
      EXPECT_EQ(code == k.alignment ? 0x505080u : 0x808080u, button->colours[0]) << std::hex << code;
      EXPECT_EQ(0x508080u, button->colours[1]) << std::hex << code;
    }
    COMBOITEM* current = Combo_GetSelectedItem(sizes);
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(k.fontSize, int32_t(reinterpret_cast<intptr_t>(ComboItem_GetData(current))));
    EXPECT_EQ(std::to_string(k.fontSize), std::string(sizes->text.c_str()));
    EXPECT_EQ(0, g_barNotices) << "the bar shows the size; it edits nothing";
    Window_Destroy(bar);
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
  }
}

}  // namespace
