// The OrvexMenu Properties page: the table rows, and the items editor
// (list, name field, delete, add, up, down) with what each change writes,
// the quoting of items the widget's list reader would split, the refusals
// (empty names, a 33rd item, lists over 1023 characters), the UNDO text
// that lists the menu's current items, the selection set once the change
// was accepted, several menus at once, and the buttons' enabling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "controls/textfield.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/own_pages_helper.h"
#include "darurivoze/property/property_helper.h"
#include "platform/alloc_refusal.h"
#include "widgets/orvexmenu.h"

using namespace proptest;

namespace {

class MenuTest : public PropertyTest {
 protected:
  // A menu with the content text as it stands in the element (escaped).
  WINDOW* MakeMenu(const char* name, const std::string& content, int32_t x = 10) {
    WINDOW* m = Make("OrvexMenu", name, "content=\"" + content + "\"", x, 10, 120, 40);
    EXPECT_NE(nullptr, m);
    return m;
  }
  ORVEXMENU* M(WINDOW* w) { return static_cast<ORVEXMENU*>(w); }
  std::vector<std::string> Items(WINDOW* w) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < M(w)->itemCount; ++i) out.emplace_back(M(w)->items[i].c_str());
    return out;
  }
  WINDOW* List(WINDOW* m) { return Control(m, kProperties, Id("list")); }
  WINDOW* Name(WINDOW* m) { return Control(m, kProperties, Id("name")); }
  // Selects a row as a click does.
  void SelectRow(WINDOW* m, int32_t index) {
    WINDOW* list = List(m);
    ASSERT_NE(nullptr, list);
    LISTROW* row = List_GetRowAt(list, index);
    ASSERT_NE(nullptr, row) << index;
    ListRow_Select(row);
    Control_Notify(list, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(row), 0);
  }
  void Push(WINDOW* m, const char* id) {
    WINDOW* button = Control(m, kProperties, Id(id));
    ASSERT_NE(nullptr, button) << id;
    Control_Notify(button, MSG_BUTTON_PUSHED, 0, 0);
  }
  int32_t SelectedRow(WINDOW* m) { return MenuItems_IndexOf(List(m), List_GetSelectedRow(List(m))); }
  std::vector<std::string> Rows(WINDOW* m) {
    std::vector<std::string> out;
    for (LISTROW* r = List_GetFirstRow(List(m)); r; r = ListRow_GetNext(r)) {
      dstring a(16), b(64);
      ListCell_GetText(ListRow_GetCell(r, 0), &a);
      ListCell_GetText(ListRow_GetCell(r, 1), &b);
      out.push_back(std::string(a.c_str()) + ":" + b.c_str());
    }
    return out;
  }
  // Every action's UNDO restores the project byte for byte and its redo
  // the edit; the saved project loads back as it was saved.
  void ExpectExactUndo(const std::string& before) {
    const std::string after = Saved();
    Undo();
    EXPECT_EQ(before, Saved());
    Redo();
    EXPECT_EQ(after, Saved());
  }
  static std::string Windows(const std::string& project) {
    const size_t at = project.find("<WINDOW");
    return at == std::string::npos ? project : project.substr(at);
  }
};

TEST_F(MenuTest, PageHoldsTheRowsAndTheItemsEditor) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  for (uint32_t id : {Id("scal"), Id("qtra"), PROPERTY_FONT_SIZE_ID, PROPERTY_ALIGNMENT_ID, Id("rgb0"), Id("list"),
                      Id("name"), Id("dele"), Id("add "), Id("mvup"), Id("mvdn")}) {
    EXPECT_NE(nullptr, Control(m, kProperties, id)) << std::hex << id;
  }
  EXPECT_EQ(nullptr, Page(m, kBehavior)->first) << "the Behavior page is empty";
  WINDOW* list = List(m);
  EXPECT_EQ(200, Window_GetHeight(list));
  LISTCELL* index = List_GetFirstColumn(list);
  ASSERT_NE(nullptr, index);
  EXPECT_STREQ("Index", ListCell_GetText(index, nullptr));
  LISTCELL* item = ListCell_GetNext(index);
  ASSERT_NE(nullptr, item);
  EXPECT_STREQ("Item", ListCell_GetText(item, nullptr));
  EXPECT_EQ((std::vector<std::string>{"0:A", "1:B", "2:C"}), Rows(m));
  EXPECT_EQ(0, SelectedRow(m));
  EXPECT_STREQ("A", TextField_GetText(Name(m)));
  EXPECT_STREQ("Set text alignment", Control(m, kProperties, PROPERTY_ALIGNMENT_ID)->hint.c_str());
  EXPECT_STREQ("Set font size (8pt - 24pt)", Control(m, kProperties, PROPERTY_FONT_SIZE_ID)->hint.c_str());
  EXPECT_STREQ("Color of the object", Control(m, kProperties, Id("rgb0"))->hint.c_str());
}

TEST_F(MenuTest, TableRowsWriteTheirAttributes) {
  // The rows below, and the items editor's controls in the tests after.
  ownpages::ExpectEveryBoundControlEdited(
      OrvexMenu_PropertiesTable, {Id("scal"), Id("qtra"), PROPERTY_ALIGNMENT_ID, PROPERTY_FONT_SIZE_ID, Id("rgb0"),
                                  Id("list"), Id("name"), Id("dele"), Id("add "), Id("mvup"), Id("mvdn")});
  WINDOW* m = MakeMenu("m", "A,B");
  Select({m});
  std::string before = Saved();
  Check(Control(m, kProperties, Id("scal")), true);
  EXPECT_NE(std::string::npos, LastDo().find("scale=\"1\"")) << LastDo();
  EXPECT_EQ("1", Attr(m, "scale"));
  ExpectExactUndo(before);

  before = Saved();
  const uint32_t flags = Window_GetFlags(m);
  Check(Control(m, kProperties, Id("qtra")), true);
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string((flags | 4) & 0xFF) + "\"")) << LastDo();
  ExpectExactUndo(before);

  before = Saved();
  Choose(Control(m, kProperties, PROPERTY_ALIGNMENT_ID), 0xA0);
  EXPECT_EQ(0xA0u, Window_GetFlags(m) & 0xF0);
  EXPECT_EQ(0x4u, Window_GetFlags(m) & 0x4) << "the transparent bit stays";
  ExpectExactUndo(before);

  before = Saved();
  Type(Control(m, kProperties, PROPERTY_FONT_SIZE_ID), "18");
  EXPECT_NE(std::string::npos, LastDo().find(",18,")) << LastDo();
  ExpectExactUndo(before);

  before = Saved();
  DragColour(Control(m, kProperties, Id("rgb0")), 0x203040);
  EXPECT_EQ(0x203040u, M(m)->drawColor);
  EndColour(Control(m, kProperties, Id("rgb0")));
  EXPECT_NE(std::string::npos, LastDo().find("color=\"" + std::to_string(0x203040) + "\"")) << LastDo();
  ExpectExactUndo(before);
}

TEST_F(MenuTest, AddAppendsOptionNAndSelectsIt) {
  WINDOW* empty = MakeMenu("e", "");
  Select({empty});
  EXPECT_TRUE(Items(empty).empty());
  std::string before = Saved();
  Push(empty, "add ");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"Option 1\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("content=\"\"")) << LastUndo();
  EXPECT_EQ((std::vector<std::string>{"Option 1"}), Items(empty));
  EXPECT_EQ(0, SelectedRow(empty));
  ExpectExactUndo(before);

  WINDOW* m = MakeMenu("m", "A,B,C", 200);
  Select({m});
  before = Saved();
  Push(m, "add ");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"A,B,C,Option 4\"")) << LastDo();
  EXPECT_EQ(3, M(m)->displayed);
  EXPECT_EQ(3, SelectedRow(m));
  EXPECT_STREQ("Option 4", TextField_GetText(Name(m)));
  ExpectExactUndo(before);
}

TEST_F(MenuTest, AddIsRefusedAtThirtyTwoItemsAndPastTheListLength) {
  std::string content;
  for (int32_t i = 0; i < 32; ++i) content += (i ? "," : "") + std::to_string(i);
  WINDOW* full = MakeMenu("full", content);
  ASSERT_EQ(32, M(full)->itemCount);
  Select({full});
  int32_t actions = Actions();
  Push(full, "add ");
  EXPECT_EQ(actions, Actions());
  Click(Control(full, kProperties, Id("add ")));
  EXPECT_FALSE(Window_IsEnabled(Control(full, kProperties, Id("add "))));
  EXPECT_EQ(actions, Actions());

  // 30 quoted items of 31 characters fill 1019 characters; one more item
  // would pass 1023.
  std::string longContent;
  for (int32_t i = 0; i < 30; ++i) {
    longContent += std::string(i ? "," : "") + "\\\"" + std::string(29, char('a' + i % 26)) + ",x\\\"";
  }
  WINDOW* wide = MakeMenu("wide", longContent, 200);
  Select({wide});
  ASSERT_EQ(30, M(wide)->itemCount) << M(wide)->content.c_str();
  EXPECT_EQ(1019u, std::string(M(wide)->content.c_str()).size());
  actions = Actions();
  Push(wide, "add ");
  EXPECT_EQ(actions, Actions());
}

TEST_F(MenuTest, DeleteAndMoves) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  // Nothing selected: nothing written.
  List_ClearSelection(List(m));
  int32_t actions = Actions();
  Push(m, "dele");
  Push(m, "mvup");
  Push(m, "mvdn");
  EXPECT_EQ(actions, Actions());

  SelectRow(m, 0);
  Push(m, "mvup");
  EXPECT_EQ(actions, Actions()) << "the first row does not move up";
  SelectRow(m, 2);
  Push(m, "mvdn");
  EXPECT_EQ(actions, Actions()) << "the last row does not move down";

  std::string before = Saved();
  SelectRow(m, 1);
  Push(m, "mvup");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"B,A,C\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("content=\"A,B,C\"")) << LastUndo();
  EXPECT_EQ(0, SelectedRow(m)) << "the selection follows the moved item";
  ExpectExactUndo(before);

  before = Saved();
  SelectRow(m, 0);
  Push(m, "mvdn");
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Items(m));
  EXPECT_EQ(1, SelectedRow(m));
  ExpectExactUndo(before);

  before = Saved();
  SelectRow(m, 1);
  Push(m, "dele");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"A,C\"")) << LastDo();
  EXPECT_EQ((std::vector<std::string>{"A", "C"}), Items(m));
  ExpectExactUndo(before);

  // The last item goes: an empty list.
  WINDOW* one = MakeMenu("one", "Solo", 200);
  Select({one});
  SelectRow(one, 0);
  Push(one, "dele");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"\"")) << LastDo();
  EXPECT_TRUE(Items(one).empty());
  EXPECT_FALSE(Window_IsEnabled(Control(one, kProperties, Id("dele"))));
}

TEST_F(MenuTest, RenamingWritesEachKeystroke) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  SelectRow(m, 1);
  EXPECT_STREQ("B", TextField_GetText(Name(m)));
  // A double click focuses the name field with its whole text selected.
  Control_Notify(List(m), MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(List_GetRowAt(List(m), 1)), 0);
  EXPECT_EQ(Name(m), Window_GetFocus());
  const std::string before = Saved();
  const int32_t actions = Actions();
  for (const char* typed : {"x", "xy", "xyz"}) {
    Keystroke(Name(m), typed);
    EXPECT_NE(std::string::npos, LastDo().find(std::string("content=\"A,") + typed + ",C\"")) << LastDo();
  }
  EXPECT_EQ(actions + 3, Actions());
  EXPECT_EQ((std::vector<std::string>{"A", "xyz", "C"}), Items(m));
  EXPECT_EQ(1, SelectedRow(m));
  Undo();
  Undo();
  Undo();
  EXPECT_EQ(before, Saved());
}

TEST_F(MenuTest, RealInputRenamesThroughTheList) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  LISTROW* second = List_GetRowAt(List(m), 1);
  ASSERT_NE(nullptr, second);
  // A click on the second row selects it and fills the name field.
  Rect r;
  Window_GetScreenRect(List(m), &r);
  bool selected = false;
  for (int32_t y = r.y + 2; y < r.y + r.height && !selected; y += 2) {
    Window_DispatchInput(MSG_LBUTTONDOWN, r.x + 30, y);
    Window_DispatchInput(MSG_LBUTTONUP, r.x + 30, y);
    selected = SelectedRow(m) == 1;
  }
  ASSERT_TRUE(selected);
  EXPECT_STREQ("B", TextField_GetText(Name(m)));
  TypeKeys(Name(m), "Bee");
  EXPECT_EQ((std::vector<std::string>{"A", "Bee", "C"}), Items(m));
}

struct NameCase {
  const char* typed;
  const char* written;  // the content written, escaped as in the text; null: refused
  const char* item;     // the item read back
  bool red = false;     // refused and shown in 0x800000
};

TEST_F(MenuTest, NamesAreQuotedForTheListReaderOrRefused) {
  const NameCase cases[] = {
      {"plain", "A,plain,C", "plain"},
      {"a,b", "A,\\\"a,b\\\",C", "a,b"},
      {"\"q", "A,'\\\"q',C", "\"q"},
      {"'q", "A,\\\"'q\\\",C", "'q"},
      {" lead", "A,\\\" lead\\\",C", " lead"},
      {"in\"side", "A,in\\\"side,C", "in\"side"},
      {"back\\slash", "A,back\\\\slash,C", "back\\slash"},
      {"tab\there", "A,tab\there,C", "tab\there"},
      {"cr\r\nlf", "A,cr\r\nlf,C", "cr\r\nlf"},
      {"\x80\xA9\xFF", "A,\x80\xA9\xFF,C", "\x80\xA9\xFF"},
      {"1234567890123456789012345678901", "A,1234567890123456789012345678901,C", "1234567890123456789012345678901"},
      {"", nullptr, nullptr},
      {"\"both',\"", nullptr, nullptr, true},
      {"12345678901234567890123456789012", nullptr, nullptr},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.typed + "\"");
    WINDOW* m = MakeMenu("m", "A,B,C");
    Select({m});
    SelectRow(m, 1);
    const std::string before = Saved();
    const int32_t actions = Actions();
    Keystroke(Name(m), c.typed);
    if (!c.written) {
      EXPECT_EQ(actions, Actions());
      EXPECT_EQ(before, Saved());
      EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Items(m));
      if (c.red) {
        EXPECT_EQ(0x800000u, Window_GetColor(Name(m))) << "an invalid name shows in 0x800000";
      }
    } else {
      ASSERT_EQ(actions + 1, Actions());
      EXPECT_NE(std::string::npos, LastDo().find(std::string("content=\"") + c.written + "\"")) << LastDo();
      EXPECT_EQ((std::vector<std::string>{"A", c.item, "C"}), Items(m));
      ExpectExactUndo(before);
      const std::string saved = Saved();
      LoadProject(saved);
      EXPECT_EQ(Windows(saved), Windows(Saved()));
    }
    doc.clearSelection();
    Inspector_rebuild();
    Window_DestroyChildren(Interface());
    Editor_PruneItems();
  }
}

TEST_F(MenuTest, AnEmptyNameWritesNothingUntilTheNameIsValid) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  SelectRow(m, 1);
  const int32_t actions = Actions();
  Keystroke(Name(m), "");
  EXPECT_EQ(actions, Actions());
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Items(m));
  Keystroke(Name(m), "D");
  EXPECT_EQ(actions + 1, Actions());
  EXPECT_EQ((std::vector<std::string>{"A", "D", "C"}), Items(m));
  // Deleting the first item of ",B,C" keeps the rest.
  SelectRow(m, 0);
  Push(m, "dele");
  EXPECT_EQ((std::vector<std::string>{"D", "C"}), Items(m));
}

TEST_F(MenuTest, UndoListsTheItemsAScriptSet) {
  WINDOW* m = MakeMenu("m", "A,B");
  Select({m});
  // A script sets "items": the content text is now stale.
  Parser_Value values[3];
  for (Parser_Value& v : values) v = Parser_Value();
  values[0].setText("X");
  values[1].setText("Y, z");
  values[2].setText("W");
  int32_t count = 3;
  ASSERT_TRUE(OBJECT::setAttributeValues(m, "items", values, &count));
  Parser_ReleaseValues(values, 3);
  ASSERT_EQ((std::vector<std::string>{"X", "Y, z", "W"}), Items(m));
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"0:X", "1:Y, z", "2:W"}), Rows(m));
  Push(m, "add ");
  EXPECT_NE(std::string::npos, LastDo().find("content=\"X,\\\"Y, z\\\",W,Option 4\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("content=\"X,\\\"Y, z\\\",W\"")) << LastUndo();
  Undo();
  EXPECT_EQ((std::vector<std::string>{"X", "Y, z", "W"}), Items(m));
}

TEST_F(MenuTest, TheSelectionIsSetOnlyWhenTheChangeIsAccepted) {
  WINDOW* m = MakeMenu("m", "A,B,C");
  Select({m});
  SelectRow(m, 2);
  EXPECT_EQ(0, M(m)->displayed);
  plugin.accept = 0;
  edtest::QueueBox(1);
  const std::string before = Saved();
  Push(m, "mvup");
  EXPECT_EQ(before, Saved());
  EXPECT_EQ(0, M(m)->displayed) << "a refused change sets no index";
  plugin.accept = 1;
  Refresh();
  SelectRow(m, 2);
  Push(m, "mvup");
  EXPECT_EQ((std::vector<std::string>{"A", "C", "B"}), Items(m));
  EXPECT_EQ(1, M(m)->displayed);
}

TEST_F(MenuTest, SeveralMenusEachUseTheirOwnList) {
  WINDOW* a = MakeMenu("a", "A1,A2,A3");
  WINDOW* b = MakeMenu("b", "B1,B2", 200);
  Select({a, b}, 0);
  SelectRow(a, 1);
  SelectRow(b, 0);
  const std::string before = Saved();
  Push(a, "dele");
  EXPECT_EQ(2, Count(LastDo(), "<WINDOW class=\"OrvexMenu\""));
  EXPECT_EQ((std::vector<std::string>{"A1", "A3"}), Items(a));
  EXPECT_EQ((std::vector<std::string>{"B2"}), Items(b));
  Undo();
  EXPECT_EQ(before, Saved());
  Push(a, "add ");
  EXPECT_EQ((std::vector<std::string>{"A1", "A2", "A3", "Option 4"}), Items(a));
  EXPECT_EQ((std::vector<std::string>{"B1", "B2", "Option 3"}), Items(b));
}

// Short of memory once while a change of the items is written: part way
// through the change of many menus (the texts outgrow their first block),
// or while the moved list itself is written. The change is refused on
// every menu with its reason; no menu's items change and no action runs.
TEST_F(MenuTest, AChangeShortOfMemoryIsRefusedWhole) {
  const std::string longItem = "abcdefghijklmnopqrstuvwxyzABCDE";
  struct Case {
    const char* name;
    const char* button;
    int32_t menus;
    int32_t minimum, maximum, times;  // the allocations refused
  };
  const Case cases[] = {
      {"delete in many menus", "dele", 34, 8192, INT32_MAX, 1},
      {"move up in many menus", "mvup", 34, 8192, INT32_MAX, 1},
      // Every buffer of a content attribute (2200 bytes, then 4400 when
      // the first is refused): the exchanged list cannot be written.
      {"move up: the moved list", "mvup", 1, 2200, 4400, INT32_MAX},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<WINDOW*> menus;
    for (int32_t i = 0; i < k.menus; ++i) {
      menus.push_back(MakeMenu(("m" + std::to_string(i)).c_str(), "A," + longItem, 10 + i));
    }
    Select(menus, 0);
    for (WINDOW* m : menus) SelectRow(m, 1);
    doc.history.clear(0);  // far from the history's limit
    const int32_t actions = Actions();
    const std::string before = Saved();
    edtest::BoxesSeen().clear();
    edtest::QueueBox(MB_OK);
    {
      alloctest::AllocRefusal refuse(k.minimum, k.maximum, alloctest::ALLOC_ANY_TAG, k.times);
      Push(menus[0], k.button);
      ASSERT_GE(refuse.refused(), 1) << "nothing was refused";
    }
    EXPECT_EQ(actions, Actions()) << "no action";
    EXPECT_EQ(before, Saved());
    for (WINDOW* m : menus) EXPECT_EQ((std::vector<std::string>{"A", longItem}), Items(m)) << m->text.c_str();
    EXPECT_EQ(0u, edtest::DrainBoxes()) << "the refusal is shown";
    for (const edtest::BoxSeen& box : edtest::BoxesSeen()) {
      EXPECT_EQ("Error", box.title);
      EXPECT_NE(std::string::npos, box.text.find("Out of memory")) << box.text;
    }
    // With memory the same button changes every menu in one action.
    for (WINDOW* m : menus) SelectRow(m, 1);
    Push(menus[0], k.button);
    EXPECT_EQ(actions + 1, Actions());
    for (WINDOW* m : menus) EXPECT_NE((std::vector<std::string>{"A", longItem}), Items(m)) << m->text.c_str();
    ClearInterface();
  }
}

TEST_F(MenuTest, ButtonsKeepTheirEnablingAfterARebuild) {
  WINDOW* m = MakeMenu("m", "");
  Select({m});
  WINDOW* dele = Control(m, kProperties, Id("dele"));
  ASSERT_NE(nullptr, dele);
  // The inspector enabled every control of the new page; no row is
  // selected, so the delete button refuses input and shows disabled.
  Click(dele);
  EXPECT_FALSE(Window_IsEnabled(dele));
  Click(Control(m, kProperties, Id("mvup")));
  EXPECT_FALSE(Window_IsEnabled(Control(m, kProperties, Id("mvup"))));
  EXPECT_TRUE(Window_IsEnabled(Control(m, kProperties, Id("add "))));
  Click(Control(m, kProperties, Id("add ")));
  EXPECT_EQ((std::vector<std::string>{"Option 1"}), Items(m));
  EXPECT_TRUE(Window_IsEnabled(Control(m, kProperties, Id("dele"))));
  EXPECT_FALSE(Window_IsEnabled(Control(m, kProperties, Id("mvdn"))));
}

// The content text with two rows' items exchanged, for rows of the page's
// own list; rows that are not its items write nothing.
TEST_F(MenuTest, JoinContentExchangesTheItemsOfTwoRows) {
  WINDOW* m = MakeMenu("m", "A,\\\"b,c\\\",D");
  Select({m});
  WINDOW* panel = Page(m, kProperties);
  ASSERT_NE(nullptr, panel);
  LISTROW* first = List_GetRowAt(List(m), 0);
  LISTROW* second = List_GetRowAt(List(m), 1);
  LISTROW* third = List_GetRowAt(List(m), 2);
  ASSERT_TRUE(first && second && third);
  WINDOW* other = Window_Create("LIST", "", WindowLayout_Of(0, 0, 40, 40), Panel(kProperties), 77,
                                WindowCreatedCallback());
  LISTROW* stranger = List_AddRowText(other, "A", nullptr, 0, 0, nullptr);
  ASSERT_NE(nullptr, stranger);
  struct Case {
    const char* name;
    LISTROW* a;
    LISTROW* b;
    int32_t ok;
    const char* content;
  };
  const Case cases[] = {
      {"first and second", first, second, 1, "content=\"\\\"b,c\\\",A,D\""},
      {"third and first", third, first, 1, "content=\"D,\\\"b,c\\\",A\""},
      {"a row with itself", second, second, 1, "content=\"A,\\\"b,c\\\",D\""},
      {"no row", first, nullptr, 0, ""},
      {"a row of another list", first, stranger, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    dstring out(1100);
    EXPECT_EQ(k.ok, MenuItems_JoinContent(panel, m, k.a, k.b, &out));
    if (k.ok) {
      EXPECT_STREQ(k.content, out.c_str());
    }
  }
  EXPECT_EQ((std::vector<std::string>{"A", "b,c", "D"}), Items(m)) << "the menu itself is not changed";
  dstring out(64);
  EXPECT_EQ(0, MenuItems_JoinContent(panel, List(m), first, second, &out)) << "the list is no menu";
  Window_Destroy(other);
}

TEST_F(MenuTest, JoinAndQuote) {
  struct Case {
    std::vector<const char*> items;
    int32_t ok;
    const char* joined;
  };
  const Case cases[] = {
      {{}, 1, ""},
      {{"a"}, 1, "a"},
      {{"a", "b,c", "'d"}, 1, "a,\"b,c\",\"'d\""},
      {{"\"e\"", "f"}, 1, "'\"e\"',f"},
      {{"a", ""}, 0, ""},
      {{"x\"y'z,"}, 0, ""},
  };
  for (const Case& c : cases) {
    dstring out(1100);
    EXPECT_EQ(c.ok, MenuItems_Join(c.items.data(), int32_t(c.items.size()), &out)) << c.joined;
    if (c.ok) {
      EXPECT_STREQ(c.joined, out.c_str());
      // The widget's list reader gives the items back.
      ORVEXMENU menu;
      menu.content.set(out.c_str());
      OrvexMenu_Parse(&menu);
      ASSERT_EQ(int32_t(c.items.size()), menu.itemCount);
      for (size_t i = 0; i < c.items.size(); ++i) EXPECT_STREQ(c.items[i], menu.items[i].c_str());
    }
  }
  std::vector<std::string> many(33, "i");
  std::vector<const char*> pointers;
  for (const std::string& s : many) pointers.push_back(s.c_str());
  dstring out(1100);
  EXPECT_EQ(0, MenuItems_Join(pointers.data(), 33, &out));
}

}  // namespace
