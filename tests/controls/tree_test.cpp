// TREE: ordering, selection, deletion with destroy callbacks, layout,
// keys and pointers through Window_DispatchInput, drops refused through a
// real drag, a random model run, a 100 000-deep chain, and pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/drag.h"
#include "controls/tree.h"
#include "graphics/resources.h"
#include "platform/host/host_testing.h"
#include "platform/host/system.h"
#include "platform/keys.h"
#include "window/xml_window.h"

using namespace ctltest;

namespace {

TREEWINDOW* T(WINDOW* w) { return static_cast<TREEWINDOW*>(w); }

// A colour word as SoftDevice reads it back (channels 0..127 doubled).
uint32_t Px(uint32_t word) {
  auto ch = [](uint32_t v) { return std::min<uint32_t>(v & 0xFF, 127) * 2; };
  return (ch(word >> 16) << 16) | (ch(word >> 8) << 8) | ch(word);
}

TREEITEM* Add(WINDOW* tree, const char* text, TREEITEM* parent = nullptr, intptr_t data = 0) {
  return Tree_InsertItemText(tree, text, nullptr, nullptr, parent, data, 0, nullptr, nullptr);
}

// Texts of the rows in order, children of open items indented by '>'.
std::string Rows(WINDOW* tree) {
  std::string out;
  Tree_Layout(tree);
  TREEITEM* item = Tree_GetRootItem(tree);
  int depth = 0;
  while (item) {
    if (!out.empty()) out += ",";
    out += std::string(size_t(depth), '>') + TreeItem_GetText(item, nullptr);
    if (TreeItem_IsOpen(item) && TreeItem_GetFirstChild(item)) {
      item = TreeItem_GetFirstChild(item);
      ++depth;
      continue;
    }
    while (item && !TreeItem_GetNext(item)) {
      item = TreeItem_GetParentOrNull(item);
      --depth;
    }
    if (item) item = TreeItem_GetNext(item);
  }
  return out;
}

class TreeTest : public ControlTest {
 protected:
  WINDOW* MakeTree(uint32_t style = 0, int32_t w = 200, int32_t h = 150) {
    if (!parent_) Parent(400, 300);
    WINDOW* tree = Make("TREE", "", 0, 0, w, h, 9);
    Tree_SetStyle(tree, style);
    return tree;
  }
  // Window y of the middle of row k (no scroll).
  int32_t RowY(WINDOW* tree, int32_t k) { return 2 + k * (T(tree)->rowHeight + 3) + T(tree)->rowHeight / 2; }
  void Key(int32_t key) {
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
  }
  void Click(int32_t x, int32_t y) {
    Window_DispatchInput(MSG_MOUSEMOVE, x, y);
    Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
    Window_DispatchInput(MSG_LBUTTONUP, x, y);
  }
  std::string Selected(WINDOW* tree) {
    std::string out;
    for (int32_t i = 0; i < Tree_GetSelectionCount(tree); ++i) {
      out += std::string(i ? "," : "") + TreeItem_GetText(Tree_GetSelectedItem(tree, i), nullptr);
    }
    return out;
  }
};

TEST_F(TreeTest, InsertsInNaturalOrderGroupedByIcon) {
  WINDOW* tree = MakeTree();
  for (const char* t : {"b", "a10", "a9"}) Add(tree, t);
  EXPECT_EQ("a9,a10,b", Rows(tree));
  // Equal texts keep insertion order; no compare appends.
  TREEITEM* first = Add(tree, "b", nullptr, 1);
  Add(tree, "b", nullptr, 2);
  EXPECT_EQ(first, TreeItem_GetNext(TreeItem_FindSibling(Tree_GetRootItem(tree), "b")));
  Tree_SetCompare(tree, nullptr);
  Add(tree, "0");
  EXPECT_EQ("a9,a10,b,b,b,0", Rows(tree));
  // Icons: the same bitmap object sorts by text, a different one by its
  // reference, the larger first.
  EXPECT_LT(Tree_DefaultCompare("x", "y", 0, 0, nullptr, nullptr), 0);
  Bitmap* lo = reinterpret_cast<Bitmap*>(0x1000);
  Bitmap* hi = reinterpret_cast<Bitmap*>(0x2000);
  EXPECT_GT(Tree_DefaultCompare("a", "b", 0, 0, lo, hi), 0);
  EXPECT_LT(Tree_DefaultCompare("b", "a", 0, 0, hi, lo), 0);
}

int32_t g_compares = 0;
int32_t CountingCompare(const char* a, const char* b, intptr_t da, intptr_t db, Bitmap* ia, Bitmap* ib) {
  ++g_compares;
  return Tree_DefaultCompare(a, b, da, db, ia, ib);
}

// A list filled in order (a project tree as it opens) costs one comparison an
// item; an item out of order still finds its place.
TEST_F(TreeTest, ItemsInOrderCostOneComparisonEach) {
  WINDOW* tree = MakeTree();
  Tree_SetCompare(tree, CountingCompare);
  g_compares = 0;
  char text[16];
  for (int32_t i = 0; i < 2000; ++i) {
    snprintf(text, sizeof text, "item%d", i);
    ASSERT_NE(nullptr, Add(tree, text));
  }
  EXPECT_LE(g_compares, 2000);
  Add(tree, "item1000");
  TREEITEM* item = TreeItem_FindSibling(Tree_GetRootItem(tree), "item999");
  ASSERT_NE(nullptr, item);
  EXPECT_STREQ("item1000", TreeItem_GetText(TreeItem_GetNext(item), nullptr));
  EXPECT_STREQ("item1000", TreeItem_GetText(TreeItem_GetNext(TreeItem_GetNext(item)), nullptr));
  EXPECT_STREQ("item1001", TreeItem_GetText(TreeItem_GetNext(TreeItem_GetNext(TreeItem_GetNext(item))), nullptr));
}

// Items that go before a few greater ones at the end (a project root's
// variables before its pages), or first, cost a few comparisons each, not a
// walk over the items already there; each still lands in its place.
TEST_F(TreeTest, ItemsBeforeATailOrFirstCostFewComparisons) {
  WINDOW* tree = MakeTree();
  Tree_SetCompare(tree, CountingCompare);
  Add(tree, "zpage1");
  Add(tree, "zpage2");
  char text[16];
  g_compares = 0;
  for (int32_t i = 0; i < 2000; ++i) {
    snprintf(text, sizeof text, "item%d", i);
    ASSERT_NE(nullptr, Add(tree, text));
  }
  EXPECT_LE(g_compares, 2000 * 6);
  g_compares = 0;
  for (int32_t i = 0; i < 500; ++i) {
    snprintf(text, sizeof text, "a%d", 1000 - i);
    ASSERT_NE(nullptr, Add(tree, text));
  }
  EXPECT_LE(g_compares, 500 * 6);
  std::vector<std::string> rows;
  for (TREEITEM* it = Tree_GetRootItem(tree); it; it = TreeItem_GetNext(it)) rows.push_back(TreeItem_GetText(it, nullptr));
  ASSERT_EQ(2502u, rows.size());
  EXPECT_EQ("a501", rows.front());
  EXPECT_EQ("a1000", rows[499]);
  EXPECT_EQ("item0", rows[500]);
  EXPECT_EQ("item1999", rows[2499]);
  EXPECT_EQ("zpage2", rows.back());
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    return String_NaturalCompare(a.c_str(), b.c_str()) < 0;
  }));
}

// Items that come out of order all through (a page's widgets of five kinds
// in turn, each kind's names in order: Fader, Knob, ..., Fader2, Knob2, ...)
// each land in the middle of the list: they cost a logarithmic number of
// comparisons each, not a walk over half the list, and the list is in order
// at the end. Items deleted and changed meanwhile keep the list's search
// right.
TEST_F(TreeTest, ItemsOutOfOrderCostALogarithmicSearchEach) {
  WINDOW* tree = MakeTree();
  Tree_SetCompare(tree, CountingCompare);
  const char* kinds[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
  constexpr int32_t kItems = 4000;
  char text[32];
  g_compares = 0;
  std::vector<TREEITEM*> items;
  for (int32_t i = 0; i < kItems; ++i) {
    snprintf(text, sizeof text, "%s%d", kinds[i % 5], i / 5 + 1);
    TREEITEM* item = Add(tree, text);
    ASSERT_NE(nullptr, item);
    items.push_back(item);
  }
  // About 22 a item (8 from the ends, then 12 halvings); a walk from both
  // ends costs about kItems / 5 a item.
  EXPECT_LE(g_compares, kItems * 24);
  // A few deleted and a few renamed out of place, then more added: each
  // still lands in its place.
  for (int32_t i = 0; i < kItems; i += 97) Tree_DeleteItem(items[size_t(i)]);
  dstring renamed;
  renamed.set("Knob0");
  TreeItem_SetText(items[7], &renamed);
  for (int32_t i = 0; i < 100; ++i) {
    snprintf(text, sizeof text, "%s%d", kinds[i % 5], kItems + i);
    ASSERT_NE(nullptr, Add(tree, text));
  }
  std::vector<std::string> rows;
  for (TREEITEM* it = Tree_GetRootItem(tree); it; it = TreeItem_GetNext(it)) rows.push_back(TreeItem_GetText(it, nullptr));
  EXPECT_EQ(size_t(kItems - (kItems + 96) / 97 + 100), rows.size());
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    return String_NaturalCompare(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ("Fader2", rows.front()) << "Fader1 was deleted";
  EXPECT_EQ("Switches4098", rows.back());
  EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), "Knob0"));
}

// A changed text or icon that leaves an item in order costs the comparisons
// with its neighbours, not a search of the list (each report of a record
// during a project load sets them); one out of order still moves.
TEST_F(TreeTest, ChangedItemInOrderStaysWithoutASearch) {
  WINDOW* tree = MakeTree();
  Tree_SetCompare(tree, CountingCompare);
  char text[16];
  for (int32_t i = 0; i < 2000; ++i) {
    snprintf(text, sizeof text, "item%d", i);
    ASSERT_NE(nullptr, Add(tree, text));
  }
  TREEITEM* item = TreeItem_FindSibling(Tree_GetRootItem(tree), "item1000");
  ASSERT_NE(nullptr, item);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"text", [&] {
         dstring t;
         t.set("item1000b");
         TreeItem_SetText(item, &t);
       }},
      {"icons", [&] { TreeItem_SetIconResources(item, nullptr, nullptr); }},
      {"data", [&] { TreeItem_SetData(item, 7); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    g_compares = 0;
    change.apply();
    EXPECT_LE(g_compares, 2);
    EXPECT_EQ(TreeItem_FindSibling(Tree_GetRootItem(tree), "item999"), item->previous);
  }
  // The icons it has already compare nothing.
  g_compares = 0;
  TreeItem_SetIconResources(item, nullptr, nullptr);
  EXPECT_EQ(0, g_compares);
  dstring moved;
  moved.set("item1999b");
  TreeItem_SetText(item, &moved);
  EXPECT_STREQ("item1999", TreeItem_GetText(item->previous, nullptr));
  EXPECT_EQ(nullptr, TreeItem_GetNext(item));
}

TEST_F(TreeTest, ALabelTakesABlockOnlyWhenItOutgrowsTheItem) {
  // A project tree holds a row per record: a short label lives in the item,
  // a longer one (up to 127 characters) in a block sized to it.
  WINDOW* tree = MakeTree();
  TREEITEM* item = Add(tree, "v0");
  ASSERT_NE(nullptr, item);
  struct Case {
    std::string text;
    int32_t blocks;  // blocks held beside the item
    int32_t bytes;   // their bytes
  } cases[] = {{std::string(31, 'a'), 0, 0}, {std::string(32, 'b'), 1, 33}, {std::string(200, 'c'), 1, 128},
               {"v0 = 1", 0, 0}};
  MemStats before;
  Mem_GetStats(&before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    cstring<256> text(c.text.c_str());
    ASSERT_EQ(1, TreeItem_SetText(item, &text));
    EXPECT_EQ(c.text.substr(0, TREEITEM_TEXT_SIZE - 1), TreeItem_GetText(item, nullptr));
    MemStats now;
    Mem_GetStats(&now);
    EXPECT_EQ(c.blocks, now.blocks - before.blocks);
    EXPECT_EQ(c.bytes, now.bytes - before.bytes);
  }
  // An item inserted with a long label holds it alike, and gives it back.
  TREEITEM* other = Add(tree, std::string(40, 'd').c_str());
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(std::string(40, 'd'), other->text);
  Tree_DeleteItem(other);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(before.blocks, after.blocks);
  EXPECT_EQ(before.bytes, after.bytes);
}

TEST_F(TreeTest, RegistersWithItsDefaultsAndA24BitStyle) {
  WINDOW* prototype = Window_FindClass("TREE");
  ASSERT_NE(nullptr, prototype);
  EXPECT_EQ(TREE_TAG, prototype->flags);
  WINDOW* tree = MakeTree();
  EXPECT_EQ(0x808080u, T(tree)->background);
  EXPECT_EQ(0x606060u, T(tree)->selectionColour);
  EXPECT_EQ(0x50u, Window_GetFlags(tree) & 0xF0);
  EXPECT_GT(T(tree)->rowHeight, 2);
  cstring<256> xml;
  xml.set("<WINDOW class=\"TREE\" text=\"\" id=\"9\" style=\"16777215\"/>");
  ASSERT_EQ(1, Window_LoadXmlText(parent_, &xml, nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(0xFFFFFFu, T(tree)->style & 0xFFFFFFu);
  dstring out;
  Window_SendMessage(tree, MSG_XML_WRITE, reinterpret_cast<intptr_t>(&out), 0, 0);
  EXPECT_STREQ(" style=\"16777215\"", out.c_str());
}

TEST_F(TreeTest, HandlesOfAnotherKindOrTreeAreRefused) {
  WINDOW* tree = MakeTree();
  WINDOW* other = Make("TREE", "", 0, 160, 100, 100, 10);
  WINDOW* button = Make("BUTTON", "b", 0, 0, 10, 10, 11);
  TREEITEM* foreign = Add(other, "x");
  EXPECT_EQ(nullptr, Add(tree, "child", foreign)) << "a parent item of another tree";
  EXPECT_EQ(nullptr, Add(button, "x"));
  EXPECT_EQ(nullptr, Tree_GetSelectedItem(tree, 0)) << "empty selection";
  EXPECT_EQ(nullptr, Tree_GetSelectedItem(tree, -1));
  EXPECT_EQ(0, Tree_DeleteItem(reinterpret_cast<TREEITEM*>(button)));
  EXPECT_EQ(0, TreeItem_SetOpen(nullptr, 1));
  TREEITEM* a = Add(tree, "a");
  Tree_SelectItem(a, 1);
  EXPECT_EQ(a, Tree_GetSelectedItem(tree, -5));
  EXPECT_EQ(nullptr, Tree_GetSelectedItem(tree, 1));
  Tree_DeleteItem(a);
  EXPECT_EQ(0, TreeItem_SetText(a, nullptr)) << "stale item";
  EXPECT_EQ(nullptr, TreeItem_GetText(a, nullptr));
  EXPECT_EQ(0, Tree_GetSelectionCount(tree));
}

TEST_F(TreeTest, ShowItemWithoutItemOrTreeOnlyReports) {
  WINDOW* tree = MakeTree();
  TREEITEM* a = Add(tree, "a");
  char path[] = "/tmp/orvex_tree_debugXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  Debug_SetOutput(fd);
  Tree_ShowItem(nullptr);
  Tree_DeleteItem(a);
  Tree_ShowItem(a);  // stale: reported as a missing item
  // An item out of its tree (in its destroy callback).
  TREEITEM* b = Tree_InsertItemText(tree, "b", nullptr, nullptr, nullptr, 0, 0,
                                    [](TREEITEM* item, void*) { Tree_ShowItem(item); }, nullptr);
  Tree_DeleteItem(b);
  Debug_SetOutput(-1);
  char text[256] = {};
  ASSERT_GT(pread(fd, text, sizeof text - 1, 0), 0);
  close(fd);
  unlink(path);
  EXPECT_STREQ(
      "ShowItem called with null item\nShowItem called with null item\n"
      "ShowItem called with item having null tree\n",
      text);
}

TEST_F(TreeTest, SelectionHoldsAtMost256AndOpensAncestors) {
  WINDOW* tree = MakeTree();
  TREEITEM* root = Add(tree, "root");
  std::vector<TREEITEM*> items;
  for (int i = 0; i < 300; ++i) items.push_back(Add(tree, ("n" + std::to_string(i)).c_str(), root));
  EXPECT_FALSE(TreeItem_IsOpen(root));
  for (TREEITEM* item : items) Tree_SelectItem(item, 0);
  EXPECT_EQ(256, Tree_GetSelectionCount(tree));
  EXPECT_TRUE(TreeItem_IsOpen(root)) << "selecting opens the ancestors";
  EXPECT_FALSE(items[299]->flags & TREEITEM_SELECTED) << "the 257th is ignored";
  EXPECT_EQ(items[0], Tree_GetSelectedItem(tree, 0)) << "the anchor stays";
  TreeItem_Unselect(items[0]);
  EXPECT_EQ(items[1], Tree_GetSelectedItem(tree, 0));
  Tree_SelectItem(items[299], 1);
  EXPECT_EQ(1, Tree_GetSelectionCount(tree));
  Tree_ClearSelection(tree);
  EXPECT_EQ(0, Tree_GetSelectionCount(tree));
  EXPECT_TRUE(NotesOf(MSG_ITEM_SELECTED).empty()) << "function calls do not notify";
}

TEST_F(TreeTest, DeletingTheAnchorSelectsTheNextAndDropsDescendantsFromTheSelection) {
  struct Case {
    const char* name;
    const char* remove;
    const char* selectedAfter;
  };
  // Top level a, b (with children b1, b2), c; b1 and b2 selected with b first.
  const Case cases[] = {
      {"anchor with a next sibling", "a", "b"},
      {"anchor with a previous sibling only", "c", "b"},
      {"anchor child: its next sibling", "b1", "b2"},
      {"last child: previous", "b2", "b1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* tree = MakeTree();
    TREEITEM* a = Add(tree, "a");
    TREEITEM* b = Add(tree, "b");
    Add(tree, "c");
    Add(tree, "b1", b);
    Add(tree, "b2", b);
    (void)a;
    TREEITEM* target = nullptr;
    for (TREEITEM* it = Tree_GetRootItem(tree); it; it = TreeItem_GetNextInOrder(it, 0)) {
      if (std::string(it->text) == k.remove) target = it;
    }
    ASSERT_NE(nullptr, target);
    Tree_SelectItem(target, 1);
    ClearNotes();
    Tree_DeleteItem(target);
    EXPECT_EQ(k.selectedAfter, Selected(tree));
    ASSERT_EQ(1u, NotesOf(MSG_ITEM_SELECTED).size());
    EXPECT_EQ(reinterpret_cast<intptr_t>(Tree_GetSelectedItem(tree, 0)), NotesOf(MSG_ITEM_SELECTED)[0].b);
    Window_Destroy(tree);
  }
  WINDOW* tree = MakeTree();
  TREEITEM* p = Add(tree, "p");
  Add(tree, "q");
  TREEITEM* c1 = Add(tree, "c1", p);
  TREEITEM* c2 = Add(tree, "c2", p);
  Tree_SelectItem(Tree_GetRootItem(tree), 1);
  TreeItem_Unselect(p);
  Tree_SelectItem(c1, 0);
  Tree_SelectItem(c2, 0);
  ClearNotes();
  Tree_DeleteItem(p);
  EXPECT_EQ(0, Tree_GetSelectionCount(tree)) << "no deleted item stays selected";
  EXPECT_TRUE(NotesOf(MSG_ITEM_SELECTED).empty()) << "p was not the anchor";
}

struct CallbackLog {
  std::vector<std::string> destroyed;
  WINDOW* destroyTree = nullptr;
  TREEITEM* alsoDelete = nullptr;
  TREEITEM* checkParent = nullptr;
};

void LogDestroy(TREEITEM* item, void* data) {
  CallbackLog* log = static_cast<CallbackLog*>(data);
  log->destroyed.push_back(item->text);
  EXPECT_EQ(nullptr, item->tree) << "already out of its tree";
  EXPECT_EQ(nullptr, TreeItem_GetFirstChild(item)) << "children go first";
  if (log->alsoDelete) {
    TREEITEM* other = log->alsoDelete;
    log->alsoDelete = nullptr;
    Tree_DeleteItem(other);
  }
  if (log->destroyTree) {
    WINDOW* tree = log->destroyTree;
    log->destroyTree = nullptr;
    Window_Destroy(tree);
  }
}

TEST_F(TreeTest, DestroyCallbacksRunChildrenFirstAndMayDeleteOtherItemsOrTheTree) {
  WINDOW* tree = MakeTree();
  CallbackLog log;
  auto add = [&](const char* t, TREEITEM* parent) {
    return Tree_InsertItemText(tree, t, nullptr, nullptr, parent, 0, 0, LogDestroy, &log);
  };
  TREEITEM* p = add("p", nullptr);
  TREEITEM* x = add("x", p);
  add("x1", x);
  add("y", p);
  TREEITEM* other = add("other", nullptr);
  add("other1", other);
  Tree_SelectItem(p, 1);
  log.alsoDelete = other;  // the first callback deletes a tree item outside
  Tree_DeleteItem(p);
  EXPECT_EQ((std::vector<std::string>{"y", "other1", "other", "x1", "x", "p"}), log.destroyed);
  EXPECT_EQ(nullptr, Tree_GetRootItem(tree));
  EXPECT_EQ(0, Tree_GetSelectionCount(tree));

  // A callback that destroys the tree while a deletion walks on.
  log.destroyed.clear();
  TREEITEM* q = add("q", nullptr);
  add("q1", q);
  add("q2", q);
  add("r", nullptr);
  Tree_SelectItem(q, 1);
  log.destroyTree = tree;
  Tree_DeleteItem(q);
  EXPECT_FALSE(Window_IsValid(tree));
  EXPECT_EQ((std::vector<std::string>{"q2", "r", "q1", "q"}), log.destroyed);

  // A callback that inserts into a tree being destroyed is refused.
  tree = MakeTree();
  static WINDOW* s_tree;
  static TREEITEM* s_inserted;
  s_tree = tree;
  s_inserted = reinterpret_cast<TREEITEM*>(1);
  Tree_InsertItemText(tree, "x", nullptr, nullptr, nullptr, 0, 0,
                      [](TREEITEM*, void*) { s_inserted = Add(s_tree, "late"); }, nullptr);
  Window_Destroy(tree);
  EXPECT_EQ(nullptr, s_inserted);
}

TEST_F(TreeTest, LayoutIs32BitAndNothingRecursesOverA100000DeepChain) {
  WINDOW* tree = MakeTree(TREE_STYLE_EXPANDERS, 200, 100);
  int destroyed = 0;
  TREEITEM* root = nullptr;
  TREEITEM* last = nullptr;
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) {
    last = Tree_InsertItemText(tree, "", nullptr, nullptr, last, i, 0,
                               [](TREEITEM*, void* d) { ++*static_cast<int*>(d); }, &destroyed);
    ASSERT_NE(nullptr, last);
    if (!root) root = last;
  }
  Tree_SelectItem(last, 1);  // opens every ancestor, lays out, scrolls
  const int32_t step = T(tree)->rowHeight + 3;
  EXPECT_EQ((kDepth - 1) * step, last->y) << "past 32 767 without wrapping";
  EXPECT_EQ((kDepth - 1) * 20, last->x);
  int32_t sx = 0, sy = 0, cw = 0, ch = 0;
  Window_GetScrollInfo(tree, &sx, &sy, &cw, &ch);
  EXPECT_EQ(kDepth * step + 2, ch);
  EXPECT_GT(sy, 32767);
  // The last row is hit where it is drawn.
  int32_t part = -1;
  EXPECT_EQ(last, Tree_HitTest(tree, last->x - sx + 2 + 30, last->y - sy + 2 + 2, &part));
  EXPECT_EQ(0, part);
  Paint(tree, 200, 100);
  Window_DispatchInput(MSG_MOUSEMOVE, 5, 5);
  Window_SetFocus(tree, 0);
  Key(KEY_HOME);
  EXPECT_EQ(root, Tree_GetSelectedItem(tree, 0));
  Tree_DeleteItem(root);
  EXPECT_EQ(kDepth, destroyed);
  EXPECT_EQ(nullptr, Tree_GetRootItem(tree));
}

TEST_F(TreeTest, ExpanderPressesWithAltAndChildlessItems) {
  WINDOW* tree = MakeTree(TREE_STYLE_EXPANDERS);
  TREEITEM* a = Add(tree, "a");
  TREEITEM* b = Add(tree, "b");
  TREEITEM* c = Add(tree, "c");
  Add(tree, "a1", a);
  Add(tree, "b1", b);
  // Childless: only the focus.
  Click(10, RowY(tree, 2));
  EXPECT_EQ(tree, Window_GetFocus());
  EXPECT_FALSE(TreeItem_IsOpen(c));
  EXPECT_EQ(0, Tree_GetSelectionCount(tree));
  Click(10, RowY(tree, 0));
  EXPECT_EQ("a,>a1,b,c", Rows(tree));
  // Alt: every sibling takes the pressed item's new state (b opens).
  Window_DispatchInput(MSG_KEYDOWN, KEY_ALT, 0);
  Click(10, RowY(tree, 2));  // b's expander: b was closed, so all open
  EXPECT_EQ("a,>a1,b,>b1,c", Rows(tree));
  Click(10, RowY(tree, 0));  // a closes, and so do b and c
  Window_DispatchInput(MSG_KEYUP, KEY_ALT, 0);
  EXPECT_EQ("a,b,c", Rows(tree));
  EXPECT_FALSE(TreeItem_IsOpen(c)) << "a childless sibling follows too";
  EXPECT_TRUE(NotesOf(MSG_ITEM_SELECTED).empty()) << "expanders do not select";
}

TEST_F(TreeTest, KeysWalkVisibleRowsAndStopAtTheEnds) {
  WINDOW* tree = MakeTree();
  TREEITEM* a = Add(tree, "a");
  Add(tree, "a1", a);
  TREEITEM* b = Add(tree, "b");
  Add(tree, "b1", b);
  Add(tree, "c");
  Window_SetFocus(tree, 0);
  struct Step {
    int32_t key;
    const char* selected;
    size_t notes;  // MSG_ITEM_SELECTED sent by this key
  };
  const Step steps[] = {
      {KEY_LEFT, "", 0},     // empty selection: nothing
      {KEY_DOWN, "a", 1},    // empty selection: the first item
      {KEY_UP, "a", 0},      // at the top: stays, nothing sent
      {KEY_RIGHT, "a", 0},   // opens a
      {KEY_DOWN, "a1", 1},
      {KEY_DOWN, "b", 1},    // up and over to b
      {KEY_END, "c", 1},
      {KEY_DOWN, "c", 0},    // at the end: stays, nothing sent
      {KEY_UP, "b", 1},
      {KEY_RIGHT, "b", 0},   // opens b
      {KEY_RIGHT, "b1", 1},  // open: its first child
      {KEY_LEFT, "b", 1},    // no children: the parent
      {KEY_LEFT, "b", 0},    // open with children: closes
      {KEY_UP, "a1", 1},     // deepest last visible descendant of a
      {KEY_HOME, "a", 1},
      {KEY_NEXT, "c", 1},    // a page holds every row
      {KEY_PRIOR, "a", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    ClearNotes();
    Key(s.key);
    EXPECT_EQ(s.selected, Selected(tree));
    EXPECT_EQ(s.notes, NotesOf(MSG_ITEM_SELECTED).size());
  }
  EXPECT_FALSE(TreeItem_IsOpen(b));
  ClearNotes();
  Key(KEY_RETURN);
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_OPENED).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(a), NotesOf(MSG_ITEM_OPENED)[0].b);
  Key(KEY_DELETE);
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_DELETE).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(a), NotesOf(MSG_ITEM_DELETE)[0].b);
  EXPECT_NE(nullptr, Tree_GetRootItem(tree)) << "the tree does not delete it";
  EXPECT_EQ(0, Window_SendMessage(tree, MSG_KEYDOWN, 'Q', 0, 0));
}

TEST_F(TreeTest, CheckBoxesByPointerAndSpaceSurviveAParentThatDeletes) {
  WINDOW* tree = MakeTree(TREE_STYLE_CHECKBOXES | TREE_STYLE_EXPANDERS);
  TREEITEM* a = Add(tree, "a");
  TREEITEM* b = Add(tree, "b");
  EXPECT_TRUE(TreeItem_HasCheckBox(a));
  Click(30, RowY(tree, 1));  // the check box column of b: x 22..38
  EXPECT_TRUE(TreeItem_IsChecked(b));
  EXPECT_EQ("b", Selected(tree));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_CHECKED).size());
  EXPECT_EQ(1, NotesOf(MSG_ITEM_CHECKED)[0].c);
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_SELECTED).size()) << "selected before the toggle";
  ClearNotes();
  Key(KEY_SPACE);
  EXPECT_FALSE(TreeItem_IsChecked(b));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_CHECKED).size());
  EXPECT_EQ(0, NotesOf(MSG_ITEM_CHECKED)[0].c);
  // A parent that deletes the item on MSG_ITEM_SELECTED: no toggle, no
  // MSG_ITEM_CHECKED, no crash.
  SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t, intptr_t item, intptr_t) -> intptr_t {
    if (m == MSG_ITEM_SELECTED && item == reinterpret_cast<intptr_t>(a)) Tree_DeleteItem(a);
    return 0;
  });
  ClearNotes();
  Click(30, RowY(tree, 0));
  EXPECT_TRUE(NotesOf(MSG_ITEM_CHECKED).empty());
  EXPECT_EQ("b", Rows(tree));
  // A parent that destroys the tree on MSG_ITEM_SELECTED.
  SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_ITEM_SELECTED) Window_Destroy(tree);
    return 0;
  });
  Tree_ClearSelection(tree);
  Click(30, RowY(tree, 0));
  EXPECT_FALSE(Window_IsValid(tree));
}

TEST_F(TreeTest, DoubleClickOpensOrReportsAndRightButtonAsksForAMenu) {
  WINDOW* tree = MakeTree();
  TREEITEM* a = Add(tree, "a");
  Add(tree, "a1", a);
  TREEITEM* b = Add(tree, "b");
  Window_DispatchInput(MSG_MOUSEMOVE, 40, RowY(tree, 0));
  Window_DispatchInput(MSG_LBUTTONDBLCLK, 40, RowY(tree, 0));
  Window_DispatchInput(MSG_LBUTTONUP, 40, RowY(tree, 0));
  EXPECT_TRUE(TreeItem_IsOpen(a));
  EXPECT_TRUE(NotesOf(MSG_ITEM_OPENED).empty());
  Window_DispatchInput(MSG_MOUSEMOVE, 40, RowY(tree, 2));
  Window_DispatchInput(MSG_LBUTTONDBLCLK, 40, RowY(tree, 2));
  Window_DispatchInput(MSG_LBUTTONUP, 40, RowY(tree, 2));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_OPENED).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(b), NotesOf(MSG_ITEM_OPENED)[0].b);
  Window_DispatchInput(MSG_RBUTTONDOWN, 40, RowY(tree, 2));
  Window_DispatchInput(MSG_RBUTTONUP, 40, RowY(tree, 2));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_MENU).size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(b), NotesOf(MSG_ITEM_MENU)[0].b);
  // A press on empty space with the focus deselects with a notification;
  // style 0x4 keeps the selection.
  ClearNotes();
  Click(40, 140);
  EXPECT_EQ(0, Tree_GetSelectionCount(tree));
  ASSERT_EQ(1u, NotesOf(MSG_ITEM_SELECTED).size());
  EXPECT_EQ(0, NotesOf(MSG_ITEM_SELECTED)[0].b);
  Tree_SelectItem(b, 1);
  Tree_SetStyle(tree, TREE_STYLE_LIGHT);
  Click(40, 140);
  EXPECT_EQ(1, Tree_GetSelectionCount(tree));
}

TEST_F(TreeTest, ItemDragStartsAtTheFirstMoveAndARefusedDropLeavesNoTarget) {
  Parent(400, 300);
  WINDOW* source = MakeTree(TREE_STYLE_DRAGITEMS, 150, 150);
  WINDOW* target = Make("TREE", "", 200, 0, 150, 150, 12);
  Add(source, "drag me");
  TREEITEM* refuse = Add(target, "refuse");
  TREEITEM* accept = Add(target, "accept");
  int payload = 0;
  intptr_t dropResult = -1;
  std::vector<std::string> log;
  SetParentBehaviour([&](WINDOW*, uint32_t m, intptr_t id, intptr_t b, intptr_t c) -> intptr_t {
    TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
    switch (m) {
      case MSG_ITEM_DRAGGED:
        dropResult = Drag_Start(reinterpret_cast<PointerRecord*>(c),
                                [](WINDOW*, int32_t, int32_t) {}, 8, 8, &payload, 0, 0, source);
        return 0;
      case MSG_ITEM_DRAGENTER:
        log.push_back("enter " + std::string(item->text) + " " + std::to_string(id));
        EXPECT_EQ(reinterpret_cast<intptr_t>(&payload), c);
        return item == accept ? 1 : 0;
      case MSG_ITEM_DRAGLEAVE:
        log.push_back("leave " + std::string(item->text));
        return 0;
      case MSG_ITEM_DRAGDROP:
        log.push_back("drop " + std::string(item->text));
        return 77;
      default:
        return 0;
    }
  });
  // Rows: accept (0), refuse (1).
  const int32_t y0 = RowY(target, 1), y1 = RowY(target, 0);
  // Over the refused item, then release: no target, the drop answers 0.
  SetFrameActions({[&] { Pointer_MoveTo(Pointer_GetMouse(), 240, y0); return 1; },
                   [&] { Pointer_MoveTo(Pointer_GetMouse(), 241, y0); return 1; },
                   [&] {
                     EXPECT_EQ(nullptr, T(target)->dropTarget);
                     Pointer_SetButtons(Pointer_GetMouse(), 0);
                     return 1;
                   }});
  Window_DispatchInput(MSG_MOUSEMOVE, 20, RowY(source, 0));
  Window_DispatchInput(MSG_LBUTTONDOWN, 20, RowY(source, 0));
  EXPECT_EQ(dropResult, -1) << "no drag at the press";
  Window_DispatchInput(MSG_MOUSEMOVE, 22, RowY(source, 0));
  EXPECT_EQ(0, dropResult);
  EXPECT_EQ((std::vector<std::string>{"enter refuse 12", "enter refuse 12"}), log);
  EXPECT_FALSE(refuse->flags & TREEITEM_DROPMARKED);
  EXPECT_EQ(0, Window_SendMessage(target, MSG_DRAG_DROP, 0, 240, y0)) << "a later drop there answers 0";

  // Accepted, moved on to the refused item (leave, refused), back (accepted),
  // dropped: the parent's answer.
  log.clear();
  dropResult = -1;
  SetFrameActions({[&] { Pointer_MoveTo(Pointer_GetMouse(), 240, y1); return 1; },
                   [&] {
                     EXPECT_EQ(accept, T(target)->dropTarget);
                     EXPECT_TRUE(accept->flags & TREEITEM_DROPMARKED);
                     Pointer_MoveTo(Pointer_GetMouse(), 240, y0);
                     return 1;
                   },
                   [&] { Pointer_MoveTo(Pointer_GetMouse(), 240, y1); return 1; },
                   [&] { Pointer_SetButtons(Pointer_GetMouse(), 0); return 1; }});
  Window_DispatchInput(MSG_LBUTTONUP, 22, RowY(source, 0));
  Window_DispatchInput(MSG_MOUSEMOVE, 20, RowY(source, 0));
  Window_DispatchInput(MSG_LBUTTONDOWN, 20, RowY(source, 0));
  Window_DispatchInput(MSG_MOUSEMOVE, 23, RowY(source, 0));
  EXPECT_EQ(77, dropResult);
  EXPECT_EQ((std::vector<std::string>{"enter accept 12", "leave accept", "enter refuse 12", "enter accept 12",
                                      "drop accept"}),
            log);
  EXPECT_EQ(nullptr, T(target)->dropTarget);
  EXPECT_FALSE(accept->flags & TREEITEM_DROPMARKED);
}

TEST_F(TreeTest, PixelsOfExpandersCheckBoxesAndSelection) {
  WINDOW* tree = MakeTree(TREE_STYLE_EXPANDERS | TREE_STYLE_CHECKBOXES, 120, 60);
  TREEITEM* a = Add(tree, "");
  Add(tree, "", a);
  TREEITEM* b = Add(tree, "");
  TreeItem_SetChecked(b, 1);
  Tree_SelectItem(b, 1);
  const int32_t R = T(tree)->rowHeight, step = R + 3;
  std::vector<uint32_t> p = Paint(tree, 120, 60);
  auto at = [&](int x, int y) { return p[size_t(y) * 120 + size_t(x)] & 0xFFFFFFu; };
  const uint32_t bg = Px(0x808080), sel = Px(0x606060), outline = Px(0x282828);
  EXPECT_EQ(bg, at(100, 50));
  // Row 0 at y 2: the closed arrow (4 x 6) centred in the 16-pixel column.
  const int32_t ay = 2 + (R - 6) / 2;
  EXPECT_NE(bg, at(2 + 6 + 1, ay + 3)) << "arrow ink";
  EXPECT_EQ(bg, at(2 + 1, ay + 3)) << "left of the arrow";
  // Check boxes at x 22, 14 x 14 centred in R: both rows have a box.
  const int32_t cy = (R - 14) / 2;
  EXPECT_NE(bg, at(22 + 1 + 2, 2 + cy + 7));
  EXPECT_NE(at(22 + 1 + 6, 2 + cy + 7), at(22 + 1 + 6, 2 + step + cy + 7)) << "ticked differs from empty";
  // Row 1 (b) is selected: fill and outline from x 42 + 1, width 6 - 2 for an
  // empty label.
  const int32_t sy = 2 + step;
  EXPECT_EQ(outline, at(43, sy + 1));
  EXPECT_EQ(outline, at(43, sy + step - 2));
  EXPECT_EQ(sel, at(44, sy + 5));
  EXPECT_EQ(outline, at(46, sy + 5));
  EXPECT_EQ(bg, at(47, sy + 5));
  EXPECT_EQ(bg, at(44, 2 + 5)) << "row 0 is not selected";
  // Style 0x8: the fill reaches the right edge; style 0x4: the lighter outline.
  Tree_SetStyle(tree, TREE_STYLE_EXPANDERS | TREE_STYLE_CHECKBOXES | TREE_STYLE_FULLROW | TREE_STYLE_LIGHT);
  p = Paint(tree, 120, 60);
  EXPECT_EQ(sel, at(100, sy + 5));
  EXPECT_EQ(Px(0x505050), at(118, sy + 5));
  // Opening a: the arrow turns down and b moves one row lower.
  TreeItem_SetOpen(a, 1);
  p = Paint(tree, 120, 60);
  EXPECT_EQ(bg, at(100, sy + 5)) << "row 1 is a's child now";
  EXPECT_EQ(sel, at(100, 2 + 2 * step + 5));
}

TEST_F(TreeTest, IconsHiddenItemsAndScrolling) {
  WINDOW* tree = MakeTree(TREE_STYLE_EXPANDERS, 200, 60);
  Resource* open = Resources_Get("api/treecheck_on");
  Resource* closed = Resources_Get("api/treecheck_off");
  ASSERT_NE(nullptr, open);
  const int32_t refs = open->references, refs2 = closed->references;
  TREEITEM* folder = Tree_InsertItemResourcesText(tree, "folder", open, closed, nullptr, 0, 0);
  TREEITEM* single = Tree_InsertItemResourcesText(tree, "single", nullptr, closed, nullptr, 0, 0);
  EXPECT_EQ(refs + 1, open->references);
  EXPECT_EQ(refs2 + 3, closed->references) << "the second falls back to the first, the first to the second";
  Add(tree, "child", folder);
  Tree_Layout(tree);
  EXPECT_EQ(folder->labelWidth + 40, folder->width) << "expander and icon columns";
  // The icon column is hit between x 20 and 40 of the row.
  int32_t part = -1;
  TREEITEM* first = Tree_GetRootItem(tree);
  EXPECT_EQ(first, Tree_HitTest(tree, 2 + 25, RowY(tree, 0), &part));
  EXPECT_EQ(2, part);
  EXPECT_EQ(first, Tree_HitTest(tree, 2 + 5, RowY(tree, 0), &part));
  EXPECT_EQ(1, part);
  EXPECT_EQ(first, reinterpret_cast<uintptr_t>(open->bitmap()) > reinterpret_cast<uintptr_t>(closed->bitmap())
                       ? folder
                       : single)
      << "different first icons: the larger bitmap reference first";
  // References move with the icons.
  TreeItem_SetIconResources(single, open, nullptr);
  EXPECT_EQ(refs + 3, open->references);
  EXPECT_EQ(refs2 + 1, closed->references);
  Tree_DeleteItem(folder);
  Tree_DeleteItem(single);
  EXPECT_EQ(refs, open->references);
  EXPECT_EQ(refs2, closed->references);
  Resources_Release(open);
  Resources_Release(closed);

  // Hidden items and their children are no rows.
  TREEITEM* a = Add(tree, "a");
  Add(tree, "a1", a);
  TREEITEM* b = Add(tree, "b");
  TreeItem_SetOpen(a, 1);
  TreeItem_Show(a, 0);
  Tree_Layout(tree);
  EXPECT_EQ(0, b->y);
  EXPECT_EQ(b, Tree_HitTest(tree, 30, RowY(tree, 0), nullptr));
  TreeItem_Show(a, 1);
  // Wheel turns scroll three rows; the end is clamped.
  for (int i = 0; i < 20; ++i) Add(tree, ("z" + std::to_string(i)).c_str());
  Tree_Layout(tree);
  Window_DispatchInput(MSG_MOUSEMOVE, 50, 30);
  Window_DispatchInput(MSG_VWHEELDOWN, 50, 30);
  int32_t sx = 0, sy = 0;
  Window_GetScrollPos(tree, &sx, &sy);
  EXPECT_EQ(3 * (T(tree)->rowHeight + 3), sy);
  // Selecting the last row scrolls it into view at the bottom.
  TREEITEM* last = TreeItem_FindSibling(Tree_GetRootItem(tree), "z19");
  Tree_SelectItem(last, 1);
  Window_GetScrollPos(tree, &sx, &sy);
  EXPECT_EQ(last->y - Window_GetVisibleHeight(tree) + T(tree)->rowHeight + 5, sy);
  Window_SetFocus(tree, 0);
  Key(KEY_HOME);
  Window_GetScrollPos(tree, &sx, &sy);
  EXPECT_EQ(0, sy);
}

// Raw icons, values and the colours of one row, through a tree that
// orders, lays out and paints them.
TEST_F(TreeTest, RawIconsValuesAndRowColours) {
  WINDOW* tree = MakeTree(0, 120, 60);
  Resource* on = Resources_Get("api/treecheck_on");
  Resource* off = Resources_Get("api/treecheck_off");
  ASSERT_TRUE(on && off);
  Bitmap* x = on->bitmap();
  Bitmap* y = off->bitmap();
  Add(tree, "a");
  Add(tree, "c");
  cstring<16> bText("b");
  TREEITEM* b = Tree_InsertItem(tree, &bText, x, nullptr, nullptr, 7, 8, nullptr, nullptr);
  ASSERT_NE(nullptr, b);
  const std::string order = Rows(tree);
  const intptr_t insertedValue = TreeItem_GetValue(b);
  Bitmap* insertedOpen = TreeItem_GetIcon(b, 1);
  Bitmap* insertedClosed = TreeItem_GetIcon(b, 0);
  TreeItem_SetIcons(b, nullptr, y);
  Bitmap* onlySecondOpen = TreeItem_GetIcon(b, 1);
  TreeItem_SetIcons(b, x, y);
  TreeItem_SetValue(b, 9);

  struct Case {
    const char* name;
    intptr_t got, want;
  };
  const Case cases[] = {
      {"inserted with a string, its icon first (the larger bitmap reference)", order == "b,a,c", 1},
      {"inserted with its value", insertedValue, 8},
      {"inserted: the first icon", intptr_t(insertedOpen), intptr_t(x)},
      {"inserted: the second icon defaults to the first", intptr_t(insertedClosed), intptr_t(x)},
      {"set icons without a first one: the second", intptr_t(onlySecondOpen), intptr_t(y)},
      {"set icons: the first", intptr_t(TreeItem_GetIcon(b, 1)), intptr_t(x)},
      {"set icons: the second", intptr_t(TreeItem_GetIcon(b, 0)), intptr_t(y)},
      {"set value", TreeItem_GetValue(b), 9},
      {"a bad item has no icon", intptr_t(TreeItem_GetIcon(nullptr, 1)), 0},
      {"a bad item takes no value", TreeItem_SetValue(nullptr, 1), 0},
      {"a bad item takes no colour", TreeItem_SetBackgroundColour(nullptr, 1), 0},
      {"a window of another class is no tree",
       intptr_t(Tree_InsertItem(parent_, &bText, x, x, nullptr, 0, 0, nullptr, nullptr)), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, k.got) << k.name;
  Tree_DeleteItem(b);

  // Colours of the row of "c" (row 1): its fill reaches the right edge,
  // its label ink is red; row 0 keeps the tree's background.
  TREEITEM* c = TreeItem_FindSibling(Tree_GetRootItem(tree), "c");
  ASSERT_EQ(1, TreeItem_SetBackgroundColour(c, 0x007F00));
  ASSERT_EQ(1, TreeItem_SetTextColour(c, 0x7F0000));
  const int32_t step = T(tree)->rowHeight + 3;
  std::vector<uint32_t> p = Paint(tree, 120, 60);
  auto at = [&](int px, int py) { return p[size_t(py) * 120 + size_t(px)] & 0xFFFFFFu; };
  EXPECT_EQ(Px(0x007F00), at(100, 2 + step + 2));
  EXPECT_EQ(Px(0x808080), at(100, 2 + 2));
  int red = 0;
  for (int py = 2 + step; py < 2 + 2 * step; ++py) {
    for (int px = 3; px < 40; ++px) red += ((at(px, py) >> 16) & 0xFF) > 0x80;
  }
  EXPECT_GT(red, 3) << "the label draws in the item's text colour";
  Resources_Release(on);
  Resources_Release(off);
}

// ---------------------------------------------------------------------------
// A random run against a model.

struct ModelItem {
  int parent;  // -1 top level
  std::string text;
  uint64_t seq;  // insertion or re-sort order among equals
  bool open = false;
};

class TreeModelTest : public TreeTest {
 protected:
  std::map<int, ModelItem> model;
  std::map<int, TREEITEM*> items;
  std::vector<int> selection;
  std::multiset<int> destroyed;
  uint64_t seq = 0;

  std::vector<int> Children(int parent) {
    std::vector<int> out;
    for (auto& [id, m] : model) {
      if (m.parent == parent) out.push_back(id);
    }
    std::sort(out.begin(), out.end(), [&](int x, int y) {
      int c = String_NaturalCompare(model[x].text.c_str(), model[y].text.c_str());
      return c != 0 ? c < 0 : model[x].seq < model[y].seq;
    });
    return out;
  }
  void Subtree(int id, std::vector<int>& out) {
    std::vector<int> stack{id};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      out.push_back(n);
      for (auto& [cid, m] : model) {
        if (m.parent == n) stack.push_back(cid);
      }
    }
  }
  void Check(WINDOW* tree) {
    // Structure and order.
    std::vector<std::pair<int, TREEITEM*>> stack{{-1, nullptr}};
    size_t seen = 0;
    while (!stack.empty()) {
      auto [id, item] = stack.back();
      stack.pop_back();
      std::vector<int> expect = Children(id);
      std::vector<int> got;
      for (TREEITEM* c = item ? item->children.first : Tree_GetRootItem(tree); c; c = c->next) {
        got.push_back(int(c->data));
        ASSERT_EQ(item, c->parent);
        stack.push_back({int(c->data), c});
      }
      ASSERT_EQ(expect, got) << "children of " << id;
      seen += got.size();
      if (id >= 0) {
        ASSERT_EQ(model[id].open, TreeItem_IsOpen(item) != 0) << id;
      }
    }
    ASSERT_EQ(model.size(), seen);
    // Selection: in order, live, flagged, at most 256.
    ASSERT_LE(Tree_GetSelectionCount(tree), 256);
    ASSERT_EQ(int32_t(selection.size()), Tree_GetSelectionCount(tree));
    for (size_t i = 0; i < selection.size(); ++i) {
      TREEITEM* s = Tree_GetSelectedItem(tree, int32_t(i));
      ASSERT_TRUE(Mem_IsValid(s, TREEITEM_TAG));
      ASSERT_EQ(items[selection[i]], s);
      ASSERT_TRUE(s->flags & TREEITEM_SELECTED);
    }
    // Rows strictly below each other, one step apart.
    Tree_Layout(tree);
    int64_t lastY = -1;
    for (TREEITEM* it = Tree_GetRootItem(tree); it;) {
      ASSERT_GT(int64_t(it->y), lastY);
      if (lastY >= 0) {
        ASSERT_EQ(lastY + T(tree)->rowHeight + 3, it->y);
      }
      lastY = it->y;
      it = TreeItem_GetNextInOrder(it, 1);
    }
  }
  void SelectModel(int id, bool exclusive) {
    if (std::find(selection.begin(), selection.end(), id) != selection.end()) return;
    if (exclusive) selection.clear();
    if (selection.size() >= 256) return;
    selection.push_back(id);
    for (int p = model[id].parent; p >= 0; p = model[p].parent) model[p].open = true;
  }
  void RemoveModel(int id) {
    std::vector<int> sub;
    Subtree(id, sub);
    for (int n : sub) {
      model.erase(n);
      items.erase(n);
      selection.erase(std::remove(selection.begin(), selection.end(), n), selection.end());
    }
  }
};

void CountDestroy(TREEITEM* item, void* data) {
  static_cast<std::multiset<int>*>(data)->insert(int(item->data));
}

TEST_F(TreeModelTest, RandomOperationsMatchTheModel) {
  WINDOW* tree = MakeTree(TREE_STYLE_EXPANDERS | TREE_STYLE_CHECKBOXES);
  std::mt19937 rng(2024);
  int nextId = 0;
  auto pick = [&]() {
    auto it = model.begin();
    std::advance(it, rng() % model.size());
    return it->first;
  };
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    const int op = model.size() < 5 ? 0 : int(rng() % 10);
    if (op <= 3) {
      const int parent = model.empty() || rng() % 3 == 0 ? -1 : pick();
      const std::string text = "t" + std::to_string(rng() % 25);
      const int id = nextId++;
      TREEITEM* item = Tree_InsertItemText(tree, text.c_str(), nullptr, nullptr, parent < 0 ? nullptr : items[parent],
                                           id, 0, CountDestroy, &destroyed);
      ASSERT_NE(nullptr, item);
      model[id] = {parent, text, ++seq};
      items[id] = item;
    } else if (op == 4) {
      const int id = pick();
      // The anchor's successor, from the model's order.
      int next = -1;
      if (!selection.empty() && selection[0] == id) {
        std::vector<int> sib = Children(model[id].parent);
        size_t i = size_t(std::find(sib.begin(), sib.end(), id) - sib.begin());
        next = i + 1 < sib.size() ? sib[i + 1] : i > 0 ? sib[i - 1] : model[id].parent;
      }
      std::vector<int> sub;
      Subtree(id, sub);
      destroyed.clear();
      Tree_DeleteItem(items[id]);
      ASSERT_EQ(std::multiset<int>(sub.begin(), sub.end()), destroyed) << "one callback per item";
      RemoveModel(id);
      if (next >= 0) SelectModel(next, true);
    } else if (op <= 6) {
      const int id = pick();
      const bool exclusive = rng() % 8 == 0;
      Tree_SelectItem(items[id], exclusive);
      SelectModel(id, exclusive);
    } else if (op == 7) {
      const int id = pick();
      model[id].open = !model[id].open;
      TreeItem_SetOpen(items[id], model[id].open);
    } else if (op == 8) {
      const int id = pick();
      const std::string text = "t" + std::to_string(rng() % 25);
      cstring<64> s;
      s.set(text.c_str());
      TreeItem_SetText(items[id], &s);
      if (text != model[id].text) {
        model[id].text = text;
        model[id].seq = ++seq;
      }
    } else {
      const int id = pick();
      TreeItem_Unselect(items[id]);
      selection.erase(std::remove(selection.begin(), selection.end(), id), selection.end());
    }
    ASSERT_NO_FATAL_FAILURE(Check(tree));
  }
  destroyed.clear();
  const size_t left = model.size();
  Window_Destroy(tree);
  EXPECT_EQ(left, destroyed.size()) << "destroying the tree destroys every item";
}

}  // namespace
