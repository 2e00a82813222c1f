// "TREE": a hierarchical list of items with a text, two icons, an optional
// check box, user data and a value, nested to any depth and kept in the
// order of a compare function. Keys and pointers navigate, select (up to
// 256 items), open and close items, drag them and take drops; the tree
// reports to its parent with the MSG_ITEM_* messages.
//
// Items are tagged blocks ('_WTi') with a serial number of their own, so a
// caller that holds an item across a notification can tell it from a later
// item at the same address. Layout, painting, hit tests and deletion walk
// the items without recursion, so any depth works. A destroy callback runs
// on an item that is already out of its tree: it may delete other items or
// the tree itself.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

struct Bitmap;
class Resource;
struct TREEITEM;
struct TREEWINDOW;

constexpr uint32_t TREEITEM_TAG = FourCC("_WTi");

// Style bits.
constexpr uint32_t TREE_STYLE_CHECKBOXES = 0x1;
constexpr uint32_t TREE_STYLE_EXPANDERS = 0x2;
constexpr uint32_t TREE_STYLE_LIGHT = 0x4;      // lighter outline; a press on nothing keeps the selection
constexpr uint32_t TREE_STYLE_FULLROW = 0x8;    // the selection fill reaches the right edge
constexpr uint32_t TREE_STYLE_DRAGITEMS = 0x10;
constexpr uint32_t TREE_LAYOUT_PENDING = 0x80000000u;

// Item flags.
constexpr uint32_t TREEITEM_OPEN = 0x1;
constexpr uint32_t TREEITEM_CHECKED = 0x2;
constexpr uint32_t TREEITEM_HASCHECKBOX = 0x4;
constexpr uint32_t TREEITEM_SHOWN = 0x8;
constexpr uint32_t TREEITEM_DROPMARKED = 0x10000000u;
constexpr uint32_t TREEITEM_SELECTED = 0x40000000u;

constexpr int32_t TREE_SELECTION_CAPACITY = 256;
constexpr int32_t TREEITEM_TEXT_SIZE = 128;
// Bytes of a label kept inside the item; a longer one takes a block sized
// to it.
constexpr int32_t TREEITEM_TEXT_INLINE = 32;

// Negative when A sorts before B.
typedef int32_t (*TreeCompareProc)(const char* textA, const char* textB, intptr_t dataA, intptr_t dataB,
                                   Bitmap* iconA, Bitmap* iconB);
typedef void (*TreeItemDestroyProc)(TREEITEM* item, void* data);

// The items of a long list as an array in list order (tree.cpp): an
// insertion in order searches it in a logarithmic number of comparisons.
struct TreeItemOrder;

struct TreeItemList {
  int32_t count = 0;
  TREEITEM* first = nullptr;
  TREEITEM* last = nullptr;
  // Changes with every link and unlink; the order array holds the list while
  // it carries the version the list had when it was last brought up to date.
  uint64_t version = 0;
  TreeItemOrder* order = nullptr;
  TreeItemList() = default;
  TreeItemList(const TreeItemList&) = delete;
  TreeItemList& operator=(const TreeItemList&) = delete;
  ~TreeItemList();
};

struct TREEITEM {
  TreeItemList children;
  TreeItemList* list = nullptr;  // the sibling list the item is in
  TREEITEM* previous = nullptr;
  TREEITEM* next = nullptr;
  TREEITEM* parent = nullptr;    // null at top level
  intptr_t data = 0;
  TREEWINDOW* tree = nullptr;    // null once the item left its tree
  uint64_t serial = 0;
  // The label, at most TREEITEM_TEXT_SIZE - 1 characters: in textInline, or
  // in a block of its own when longer.
  char* text = textInline;
  char textInline[TREEITEM_TEXT_INLINE] = {};
  int32_t labelWidth = 0;
  uint32_t flags = 0;
  // Layout in content coordinates (32-bit: deep or long trees pass 32 767).
  int32_t width = 0, x = 0, y = 0;
  int32_t labelX = 0, labelY = 0;
  uint32_t textColour = 0;
  uint32_t background = 0;  // the row fill; 0: none
  Bitmap* icons[2] = {};
  Resource* iconResources[2] = {};
  intptr_t value = 0;
  TreeItemDestroyProc destroy = nullptr;
  void* destroyData = nullptr;
  svPomelBridge::LabelView* label = nullptr;  // made at the first paint

  TREEITEM() = default;
  TREEITEM(const TREEITEM&) = delete;
  TREEITEM& operator=(const TREEITEM&) = delete;
};

struct TREEWINDOW : public CONTROLWINDOW {
  uint32_t background = 0;
  uint32_t selectionColour = 0;
  int32_t layoutWidth = 0, layoutHeight = 0;
  TreeCompareProc compare = nullptr;
  int32_t rowHeight = 0;
  PointerRecord* pressed = nullptr;
  TreeItemList items;
  TREEITEM* dropTarget = nullptr;
  int32_t selectionCapacity = 0;
  int32_t selectionCount = 0;
  TREEITEM* selection[TREE_SELECTION_CAPACITY] = {};
  svPomelBridge::FontMetrics* metrics = nullptr;  // of the window font's size
  ~TREEWINDOW() override;
};

int32_t Tree_Register();

// The default compare: icons of the same bitmap in natural text order,
// otherwise the larger bitmap reference first.
int32_t Tree_DefaultCompare(const char* textA, const char* textB, intptr_t dataA, intptr_t dataB, Bitmap* iconA,
                            Bitmap* iconB);

// An item with raw icons (not owned; the second defaults to the first)
// under parent (the top level when null), placed by the compare function.
TREEITEM* Tree_InsertItem(WINDOW* tree, const string* text, Bitmap* icon, Bitmap* icon2, TREEITEM* parent,
                          intptr_t data, intptr_t value, TreeItemDestroyProc destroy, void* destroyData);
TREEITEM* Tree_InsertItemText(WINDOW* tree, const char* text, Bitmap* icon, Bitmap* icon2, TREEITEM* parent,
                              intptr_t data, intptr_t value, TreeItemDestroyProc destroy, void* destroyData);
TREEITEM* Tree_InsertItemResources(WINDOW* tree, const string* text, Resource* icon, Resource* icon2,
                                   TREEITEM* parent, intptr_t data, intptr_t value, TreeItemDestroyProc destroy,
                                   void* destroyData);
TREEITEM* Tree_InsertItemResourcesText(WINDOW* tree, const char* text, Resource* icon, Resource* icon2,
                                       TREEITEM* parent, intptr_t data, intptr_t value);
int32_t Tree_RemoveAll(WINDOW* tree);
int32_t Tree_DeleteItem(TREEITEM* item);
int32_t Tree_SelectItem(TREEITEM* item, int32_t exclusive);
int32_t Tree_ClearSelection(WINDOW* tree);
int32_t TreeItem_Unselect(TREEITEM* item);
TREEITEM* Tree_GetSelectedItem(WINDOW* tree, int32_t n);
int32_t Tree_GetSelectionCount(WINDOW* tree);
TREEITEM* Tree_GetRootItem(WINDOW* tree);
TREEITEM* TreeItem_GetFirstChild(TREEITEM* item);
TREEITEM* TreeItem_GetNext(TREEITEM* item);
TREEITEM* TreeItem_GetParentOrNull(TREEITEM* item);
TREEITEM* TreeItem_GetFirstSibling(TREEITEM* item);
TREEITEM* TreeItem_FindByData(TREEITEM* item, intptr_t data);
TREEITEM* TreeItem_FindSibling(TREEITEM* item, const char* text);
const char* TreeItem_GetText(TREEITEM* item, string* out);
intptr_t TreeItem_GetData(TREEITEM* item);
intptr_t TreeItem_GetValue(TREEITEM* item);
// The first raw icon for which non-zero, the second for 0.
Bitmap* TreeItem_GetIcon(TREEITEM* item, int32_t which);
int32_t TreeItem_IsOpen(TREEITEM* item);
int32_t TreeItem_IsChecked(TREEITEM* item);
int32_t TreeItem_HasCheckBox(TREEITEM* item);
int32_t TreeItem_SetOpen(TREEITEM* item, int32_t open);
int32_t TreeItem_SetChecked(TREEITEM* item, int32_t checked);
int32_t TreeItem_SetCheckBox(TREEITEM* item, int32_t on);
int32_t TreeItem_Show(TREEITEM* item, int32_t show);
int32_t TreeItem_SetText(TREEITEM* item, const string* text);
int32_t TreeItem_SetData(TREEITEM* item, intptr_t data);
int32_t TreeItem_SetValue(TREEITEM* item, intptr_t value);
// Raw icons: a missing first one takes the second, a missing second one the
// first.
int32_t TreeItem_SetIcons(TREEITEM* item, Bitmap* icon, Bitmap* icon2);
// Colour words of the item's label and of its row's fill (0: none).
int32_t TreeItem_SetTextColour(TREEITEM* item, uint32_t colour);
int32_t TreeItem_SetBackgroundColour(TREEITEM* item, uint32_t colour);
int32_t TreeItem_SetIconResources(TREEITEM* item, Resource* icon, Resource* icon2);
int32_t TreeItem_SetDestroyCallback(TREEITEM* item, TreeItemDestroyProc destroy, void* data);
int32_t Tree_SetCompare(WINDOW* tree, TreeCompareProc compare);
int32_t Tree_SetStyle(WINDOW* tree, uint32_t style);
int32_t Tree_SetBackgroundColour(WINDOW* tree, uint32_t colour);
int32_t Tree_SetSelectionColour(WINDOW* tree, uint32_t colour);

// Scrolls the item into view (after a pending layout).
void Tree_ShowItem(TREEITEM* item);
