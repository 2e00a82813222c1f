// Selection editing: align codes, distribute (ties, far positions, large
// sizes), group numbers, the header's fields (numbers that do not fit in 32
// bits, texts that are no number), rename with quotes and backslashes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_selection.h"
#include "controls/textfield.h"
#include "darurivoze/editor_testing.h"
#include "controls/messagebox.h"
#include "platform/alloc_refusal.h"
#include "platform/keys.h"
#include "window/xml_window.h"

using namespace edtest;

namespace {

class SelectionTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Editor_installInspector();
    panel_ = Window_Create("FRAME", "Properties", WindowLayout_Of(0, 0, 300, 500), nullptr, 0,
                           WindowCreatedCallback());
    Window_SetProc(panel_, Editor_selectionMenuProc, 0);
    doc.addInspectorPanel(panel_);
  }

  // Windows at the x positions with the widths (y 10, height 20).
  std::vector<WINDOW*> Row(const std::vector<std::pair<int32_t, int32_t>>& xw) {
    std::vector<WINDOW*> out;
    uint32_t id = 1;
    for (auto [x, w] : xw) {
      out.push_back(Add("ITEM", ("o" + std::to_string(id)).c_str(), x, 10, w, 20, id));
      ++id;
    }
    return out;
  }
  void Select(const std::vector<WINDOW*>& windows, size_t current) {
    doc.clearSelection();
    for (WINDOW* w : windows) Editor_toggleSelection(w, 1);
    doc.currentItem = int32_t(current);
    doc.rebuildInspector();
  }
  std::string LastLabel() { return doc.history.undoTop() ? Str(doc.history.undoTop()->label) : std::string(); }
  int32_t Actions() { return doc.history.undoList.count; }
  WINDOW* Field(uint32_t id) { return Window_FindById(panel_, id); }
  void Type(uint32_t id, const char* text) {
    Window_SendMessage(panel_, MSG_CHANGE_END, intptr_t(id), reinterpret_cast<intptr_t>(text), 2);
  }
  // Text and a key (with a modifier held when one is given) as the window
  // system routes them: to the focus window.
  static void Keys(const std::string& text, int32_t key, int32_t modifier = 0) {
    for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
    if (modifier) Window_DispatchInput(MSG_KEYDOWN, modifier, 0);
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
    if (modifier) Window_DispatchInput(MSG_KEYUP, modifier, 0);
  }

  WINDOW* panel_ = nullptr;
};

TEST_F(SelectionTest, AlignCodesTakeTheCurrentItemAsReference) {
  struct Case {
    uint32_t code;
    int32_t value;
    const char* label;
    int32_t x, y, w, h;  // the other object afterwards
  };
  // Current: (100, 40) 50 x 30; other: (10, 10) 20 x 20.
  const Case cases[] = {
      {EDITOR_ALIGN_LEFT, EDITOR_NO_VALUE, "Align Left", 100, 10, 20, 20},
      {EDITOR_ALIGN_RIGHT, EDITOR_NO_VALUE, "Align Right", 130, 10, 20, 20},
      {EDITOR_ALIGN_TOP, EDITOR_NO_VALUE, "Align Top", 10, 40, 20, 20},
      {EDITOR_ALIGN_BOTTOM, EDITOR_NO_VALUE, "Align Bottom", 10, 50, 20, 20},
      {EDITOR_ALIGN_WIDTH, EDITOR_NO_VALUE, "Align Width", 10, 10, 50, 20},
      {EDITOR_ALIGN_HEIGHT, EDITOR_NO_VALUE, "Align Height", 10, 10, 20, 30},
      {EDITOR_ALIGN_LEFT, 7, "Align Left", 7, 10, 20, 20},
      {EDITOR_ALIGN_RIGHT, 100, "Align Right", 180, 10, 20, 20},
      {EDITOR_ALIGN_HEIGHT, 99, "Align Height", 10, 10, 20, 99},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    WINDOW* current = Add("ITEM", "cur", 100, 40, 50, 30, 1);
    WINDOW* other = Add("ITEM", "oth", 10, 10, 20, 20, 2);
    Select({other, current}, 1);
    ASSERT_EQ(1, Editor_alignSelection(k.code, k.value));
    EXPECT_EQ(k.label, LastLabel());
    EXPECT_EQ(k.x, other->rect.x);
    EXPECT_EQ(k.y, other->rect.y);
    EXPECT_EQ(k.w, other->rect.width);
    EXPECT_EQ(k.h, other->rect.height);
    Editor_undo();
    EXPECT_EQ(10, other->rect.x);
    EXPECT_EQ(20, other->rect.width);
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
    doc.history.clear(0);
  }
}

// Out of memory while the texts grow: a command that cannot write the
// change of one selected window changes none of them and says why; no
// action is recorded. Each command of the selection writes one element
// per window, so each meets the refusal part way through its windows.
TEST_F(SelectionTest, ACommandThatCannotWriteEveryWindowChangesNone) {
  struct Case {
    const char* name;
    std::function<void()> command;  // as the header's buttons, fields and keys run it
  };
  const Case cases[] = {
      {"align left", [] { (void)Editor_alignSelection(EDITOR_ALIGN_LEFT, 1); }},
      {"align right", [] { (void)Editor_alignSelection(EDITOR_ALIGN_RIGHT, 700); }},
      {"align height", [] { (void)Editor_alignSelection(EDITOR_ALIGN_HEIGHT, 77); }},
      {"the Y field", [this] { Type(EDITOR_ID_Y, "5"); }},
      {"the W field", [this] { Type(EDITOR_ID_WIDTH, "55"); }},
      {"distribute", [] { (void)Editor_distributeSelection(0); }},
      {"group", [] { (void)Editor_groupSelection(); }},
      {"rename", [this] { Type(EDITOR_ID_NAME, "renamed-with-a-longer-name"); }},
      {"move by the arrow keys", [] {
         Editor_nudgeSelection(3, 4);
         Editor_commitNudge();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // 120 windows with long names: every command's texts outgrow their
    // first 4096 bytes; odd ones out of step, so distribute moves half.
    std::vector<WINDOW*> row;
    for (uint32_t i = 0; i < 120; ++i) {
      const std::string name = "a-window-with-a-rather-long-name-" + std::to_string(i);
      row.push_back(Add("ITEM", name.c_str(), int32_t(i) * 30 + int32_t(i % 2) * 7, 10, 20, 20, i + 1));
    }
    Select(row, 0);
    auto state = [&] {
      std::vector<std::string> out;
      for (WINDOW* w : row) {
        out.push_back(Str(w->text) + " " + std::to_string(w->rect.x) + "," + std::to_string(w->rect.y) + " " +
                      std::to_string(w->rect.width) + "x" + std::to_string(w->rect.height) + " g" +
                      std::to_string(w->group));
      }
      return out;
    };
    const std::vector<std::string> before = state();
    const int32_t actions = Actions();
    BoxesSeen().clear();
    QueueBox(MB_OK);
    {
      alloctest::AllocRefusal refuse(4097, INT32_MAX, alloctest::ALLOC_ANY_TAG, 1);
      k.command();
      EXPECT_EQ(1, refuse.refused()) << "a text had to grow";
    }
    EXPECT_EQ(before, state()) << "no window changes";
    EXPECT_EQ(actions, Actions()) << "no action is recorded";
    EXPECT_EQ(0u, DrainBoxes()) << "the refusal is shown";
    for (const BoxSeen& box : BoxesSeen()) {
      EXPECT_EQ("Error", box.title);
      EXPECT_NE(std::string::npos, box.text.find("Out of memory")) << box.text;
    }
    // With memory the same command runs, as one action Undo takes back.
    k.command();
    EXPECT_EQ(actions + 1, Actions());
    EXPECT_NE(before, state());
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(before, state());
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
    doc.history.clear(0);
  }
}

TEST_F(SelectionTest, DistributeCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> xw;  // in selection order
    std::vector<int32_t> expected;                // x afterwards
    bool runs;
  };
  const Case cases[] = {
      {"even already", {{0, 10}, {50, 10}, {100, 20}}, {0, 50, 100}, false},
      {"middle moves", {{0, 10}, {30, 10}, {100, 20}}, {0, 50, 100}, true},
      {"selection order irrelevant", {{100, 20}, {0, 10}, {30, 10}}, {100, 0, 50}, true},
      // gap = (130 - 0 - 40) / 3 = 30: ties keep selection order.
      {"ties", {{0, 10}, {20, 10}, {20, 10}, {120, 10}}, {0, 40, 80, 120}, true},
      // Nothing qualifies after the first: the walk ends, nothing is read.
      {"far apart", {{0, 10}, {200000, 10}, {300000, 10}}, {0, 200000, 300000}, false},
      {"all far", {{100000, 10}, {100010, 10}, {100040, 10}}, {100000, 100020, 100040}, true},
      // Sizes that overflow 32 bits when added up.
      {"huge", {{0, 2000000000}, {10, 2000000000}, {20, 2000000000}}, {0, 10, 20}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<WINDOW*> windows = Row(k.xw);
    Select(windows, 0);
    const int32_t before = Actions();
    Editor_distributeSelection(0);
    EXPECT_EQ(k.runs ? before + 1 : before, Actions());
    if (k.runs) {
      EXPECT_EQ("Distribute X", LastLabel());
    }
    for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(k.expected[i], windows[i]->rect.x) << i;
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Window_DestroyChildren(doc.root);
    doc.history.clear(0);
  }
}

TEST_F(SelectionTest, DistributeVerticalAndTooSmall) {
  WINDOW* a = Add("ITEM", "a", 0, 0, 10, 10, 1);
  WINDOW* b = Add("ITEM", "b", 0, 12, 10, 10, 2);
  Select({a, b}, 0);
  EXPECT_EQ(0, Editor_distributeSelection(1));
  WINDOW* c = Add("ITEM", "c", 0, 100, 10, 20, 3);
  Select({a, b, c}, 0);
  EXPECT_EQ(1, Editor_distributeSelection(1));
  EXPECT_EQ("Distribute Y", LastLabel());
  EXPECT_EQ(50, b->rect.y);  // gap (120 - 40) / 2 = 40
}

TEST_F(SelectionTest, GroupTakesTheFirstFreeNumber) {
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}, {40, 10}, {60, 10}});
  Window_SetGroup(w[3], 1);
  Select({w[0], w[1], w[2]}, 0);
  ASSERT_EQ(1, Editor_groupSelection());
  EXPECT_EQ("Group", LastLabel());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(2, w[size_t(i)]->group);
  Select({w[0], w[1], w[2]}, 0);
  EXPECT_EQ(1, Editor_selectionIsOneGroup());
  ASSERT_EQ(1, Editor_groupSelection());
  EXPECT_EQ("UnGroup", LastLabel());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, w[size_t(i)]->group);
  Editor_undo();
  EXPECT_EQ(2, w[0]->group);
}

TEST_F(SelectionTest, GroupWithEveryNumberTakenUngroups) {
  WINDOW* box = Add("BOX", "box", 0, 0, 400, 400, 1);
  for (int32_t g = 1; g <= 255; ++g) {
    WINDOW* w = Window_Create("ITEM", "", WindowLayout_Of(0, 0, 5, 5), box, uint32_t(g), WindowCreatedCallback());
    Window_SetGroup(w, g);
  }
  WINDOW* a = Add("ITEM", "a", 0, 0, 5, 5, 300, box);
  WINDOW* b = Add("ITEM", "b", 9, 0, 5, 5, 301, box);
  // b is in group 7 (a group that ungrouping changes).
  Window_SetGroup(b, 7);
  Select({a, b}, 0);
  ASSERT_EQ(1, Editor_groupSelection());
  EXPECT_EQ("UnGroup", LastLabel());
  EXPECT_EQ(0, a->group);
  EXPECT_EQ(0, b->group);
}

TEST_F(SelectionTest, HeaderFieldsParseSaturateAndApplyToAll) {
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}, {40, 10}});
  Select(w, 0);
  ASSERT_NE(nullptr, Field(EDITOR_ID_WIDTH));
  struct Case {
    uint32_t field;
    const char* text;
    int32_t value;
    const char* label;
  };
  const Case cases[] = {
      {EDITOR_ID_WIDTH, "300", 300, "Align Width"},
      {EDITOR_ID_WIDTH, "abc", 0, "Align Width"},
      {EDITOR_ID_WIDTH, "0x20", 32, "Align Width"},
      {EDITOR_ID_Y, "-5", -5, "Align Top"},
      {EDITOR_ID_Y, "4294967306", INT32_MAX, "Align Top"},
      {EDITOR_ID_X, "99999999999999999999", INT32_MAX, "Align Left"},
      {EDITOR_ID_HEIGHT, "7", 7, "Align Height"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const int32_t before = Actions();
    Type(k.field, k.text);
    EXPECT_EQ(before + 1, Actions());
    EXPECT_EQ(k.label, LastLabel());
    for (WINDOW* x : w) {
      const int32_t v = k.field == EDITOR_ID_WIDTH ? x->rect.width
                        : k.field == EDITOR_ID_Y   ? x->rect.y
                        : k.field == EDITOR_ID_X   ? x->rect.x
                                                   : x->rect.height;
      EXPECT_EQ(k.value, v);
    }
  }
  // An empty text runs nothing and puts the field back.
  const int32_t before = Actions();
  Type(EDITOR_ID_WIDTH, "");
  EXPECT_EQ(before, Actions());
}

// Typed with the keys: each Tab and Shift+Tab applies the field and moves
// the focus to the next or previous header field, changed or not, so that
// what is typed next (Delete too) lands there.
TEST_F(SelectionTest, TabAndShiftTabMoveAmongTheHeaderFields) {
  std::vector<WINDOW*> w = Row({{0, 10}});
  Select(w, 0);
  struct Step {
    const char* typed;  // replaces the focused field's text (the focus selected it)
    int32_t key;
    int32_t modifier;
    uint32_t focus;  // the field with the focus after the key, 0 none
  };
  const Step steps[] = {
      {"Lead", KEY_TAB, 0, EDITOR_ID_X},           {"25", KEY_TAB, 0, EDITOR_ID_WIDTH},
      {"", KEY_TAB, KEY_SHIFT, EDITOR_ID_X},       {"", KEY_TAB, KEY_SHIFT, EDITOR_ID_NAME},
      {"", KEY_TAB, KEY_SHIFT, EDITOR_ID_HEIGHT},  {"", KEY_TAB, 0, EDITOR_ID_NAME},
      {"", KEY_TAB, 0, EDITOR_ID_X},               {"", KEY_DELETE, 0, EDITOR_ID_X},
      {"30", KEY_RETURN, 0, 0},
  };
  Window_SetFocus(Field(EDITOR_ID_NAME), 0);
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + " then key " + std::to_string(k.key));
    Keys(k.typed, k.key, k.modifier);
    EXPECT_EQ(k.focus ? Field(k.focus) : nullptr, Window_GetFocus());
  }
  EXPECT_STREQ("Lead", w[0]->text.c_str());
  EXPECT_EQ(30, w[0]->rect.x);
  EXPECT_EQ(10, w[0]->rect.width);
}

TEST_F(SelectionTest, ParseIntegerTable) {
  struct Case {
    const char* text;
    int32_t value;
    int32_t valid;
  };
  const Case cases[] = {{"abc", 0, 0},           {"300", 300, 1},           {"-12", -12, 1},
                        {"0x7f", 127, 1},         {"4294967306", INT32_MAX, 1}, {"-4294967306", INT32_MIN, 1},
                        {"0xFFFFFFFFFF", INT32_MAX, 1}, {"", 0, 0},         {"12abc", 12, 1}};
  for (const Case& k : cases) {
    int32_t valid = -1;
    EXPECT_EQ(k.value, Editor_parseInteger(k.text, &valid)) << k.text;
    EXPECT_EQ(k.valid, valid) << k.text;
  }
}

TEST_F(SelectionTest, RenameEscapesAndOneUndoRestoresAll) {
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}, {40, 10}});
  WINDOW* bystander = Add("ITEM", "x", 200, 10, 10, 10, 9);
  Select({w[0], w[1]}, 0);
  const char* names[] = {"x\"><DELETE><WINDOW class=\"ITEM\" id=\"9\"/></DELETE><RENAME text=\"y", "back\\slash",
                         "plain"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Type(EDITOR_ID_NAME, name);
    EXPECT_EQ("Rename", LastLabel());
    EXPECT_STREQ(name, w[0]->text.c_str());
    EXPECT_STREQ(name, w[1]->text.c_str());
    EXPECT_STREQ("x", bystander->text.c_str());
    EXPECT_EQ(4u, Children().size());
  }
  Editor_undo();
  Editor_undo();
  Editor_undo();
  EXPECT_STREQ("o1", w[0]->text.c_str());
  EXPECT_STREQ("o2", w[1]->text.c_str());
  EXPECT_STREQ("o3", w[2]->text.c_str());
}

// A type that refuses names with a digit in front.
class SelectionStrictType : public EditorObject {
 public:
  SelectionStrictType() : EditorObject("ITEM", "Item") {}
  int32_t validateName(EditorItem*, const char* name) override { return name[0] < '0' || name[0] > '9'; }
};

TEST_F(SelectionTest, ARefusedNameIsNotApplied) {
  static SelectionStrictType strict;
  doc.objects.remove(ItemType());
  doc.objects.append(&strict);
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}});
  Select(w, 0);
  Type(EDITOR_ID_NAME, "2nd");
  EXPECT_EQ(0, Actions());
  EXPECT_STREQ("o1", w[0]->text.c_str());
  EXPECT_STREQ("o1", TextField_GetText(Field(EDITOR_ID_NAME)));
  Type(EDITOR_ID_NAME, "second");
  EXPECT_STREQ("second", w[1]->text.c_str());
  doc.clearSelection();
  Editor_DestroyItemsBelow(doc.root, false);
  doc.objects.remove(&strict);
  doc.objects.append(ItemType());
}

// An edit of the selection that leaves every selected window as it was is
// no step: Undo then takes back the edit before it, which changed them.
TEST_F(SelectionTest, AnEditThatChangesNothingIsNoStep) {
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}});
  Select(w, 1);
  struct Case {
    const char* name;
    std::function<void()> edit;
    bool step;
  };
  const Case cases[] = {
      {"X typed", [&] { Type(EDITOR_ID_X, "50"); }, true},
      {"the same X typed again", [&] { Type(EDITOR_ID_X, "050"); }, false},
      {"Align Left with both at 50", [&] { Editor_alignSelection(EDITOR_ALIGN_LEFT, EDITOR_NO_VALUE); }, false},
      {"W typed", [&] { Type(EDITOR_ID_WIDTH, "30"); }, true},
      {"the same W typed again", [&] { Type(EDITOR_ID_WIDTH, "0x1E"); }, false},
      {"Align Width with both 30 wide", [&] { Editor_alignSelection(EDITOR_ALIGN_WIDTH, EDITOR_NO_VALUE); }, false},
      {"Y typed as it is", [&] { Type(EDITOR_ID_Y, "10"); }, false},
      {"H typed as it is", [&] { Type(EDITOR_ID_HEIGHT, "20"); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t before = Actions();
    k.edit();
    EXPECT_EQ(before + (k.step ? 1 : 0), Actions());
  }
  // One Undo for each edit that changed something.
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(10, w[0]->rect.width);
  EXPECT_EQ(50, w[0]->rect.x);
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(0, w[0]->rect.x);
  EXPECT_EQ(20, w[1]->rect.x);
}

TEST_F(SelectionTest, HeaderButtonsFollowTheSelectionSize) {
  std::vector<WINDOW*> w = Row({{0, 10}, {20, 10}, {40, 10}});
  Select({w[0]}, 0);
  ASSERT_NE(nullptr, Field(EDITOR_ALIGN_LEFT));
  EXPECT_FALSE(Window_IsEnabled(Field(EDITOR_ALIGN_LEFT)));
  Select({w[0], w[1]}, 0);
  EXPECT_TRUE(Window_IsEnabled(Field(EDITOR_ALIGN_LEFT)));
  EXPECT_FALSE(Window_IsEnabled(Field(EDITOR_DISTRIBUTE_X)));
  Select(w, 2);
  EXPECT_TRUE(Window_IsEnabled(Field(EDITOR_DISTRIBUTE_Y)));
  EXPECT_STREQ("40", TextField_GetText(Field(EDITOR_ID_X)));
  EXPECT_STREQ("o3", TextField_GetText(Field(EDITOR_ID_NAME)));
  Window_Move(w[0], 0, 30, 0);
  Window_SendMessage(panel_, MSG_BUTTON_PUSHED, EDITOR_ALIGN_TOP, 0, 0);
  EXPECT_EQ("Align Top", LastLabel());
  EXPECT_EQ(10, w[0]->rect.y);
}

}  // namespace
