// "COMBO": the drop-down choice control. The box shows the current item's
// text and icon with a down arrow; a press opens a list of every item below
// it in a top-level window that runs modally, and choosing an item makes it
// current and reports MSG_ITEM_SELECTED (id, item, item's data) to the
// parent. Items carry a text (at most 63 characters), user data, a value
// and an optional icon, kept in the order of a compare function (natural
// text order by default).
//
// The list window is a "COMBO" window too (its owner field names the box).
// It only looks at the box's items and never owns or frees them. While the
// list is open, destroying the box or changing its items ends the list with
// 0 first.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"
#include "platform/lists.h"
#include "platform/strings.h"

struct Bitmap;
class Resource;
struct COMBOITEM;
struct COMBOWINDOW;

constexpr uint32_t COMBOITEM_TAG = FourCC("_WCi");
// Longest list window; taller content scrolls.
constexpr int32_t COMBO_LIST_MAX_HEIGHT = 400;
// A release inside the list within this time of opening is the opening
// click's own; a release outside within the longer one leaves it open.
constexpr uint32_t COMBO_CLICK_MS = 200;
constexpr uint32_t COMBO_OUTSIDE_MS = 500;

// Negative when A sorts before B.
typedef int32_t (*ComboCompareProc)(const char* textA, const char* textB, void* dataA, void* dataB,
                                    Bitmap* iconA, Bitmap* iconB);

class ComboItemList : public list<ComboItemList, COMBOITEM> {};

struct COMBOITEM : public element<ComboItemList, COMBOITEM> {
  void* data = nullptr;
  COMBOWINDOW* box = nullptr;
  cstring<64> text;
  int32_t top = 0;         // row top in the list content, as of the last list paint
  int32_t rowHeight = 0;
  int32_t textWidth = 0;
  Bitmap* icon = nullptr;
  Resource* iconResource = nullptr;  // wins over icon
  uint32_t iconFlags = 0;            // RENDER_MIRROR_X / _Y
  int32_t value = 0;
  svPomelBridge::LabelView label;
};

struct COMBOWINDOW : public WINDOW {
  COMBOWINDOW* ownerBox = nullptr;  // the list window's box; null for a box
  ComboCompareProc compare = nullptr;
  int32_t rowHeight = 0;
  uint32_t openTime = 0;  // milliseconds
  ComboItemList items;    // a box's own items (a list window's stays empty)
  COMBOITEM* current = nullptr;
  svPomelBridge::LabelView label;
  // The items the window shows: the box's own list, or for a list window
  // its box's (null once detached).
  ComboItemList* view = nullptr;
  uint64_t ownerSerial = 0;
  // A box's open list window, or null.
  COMBOWINDOW* listWindow = nullptr;
  uint64_t listSerial = 0;

  COMBOWINDOW() = default;
  // Deletes the box's items.
  ~COMBOWINDOW() override;
};

int32_t Combo_Register();

// The natural text order (digit runs as numbers, letters without case).
int32_t Combo_NaturalCompare(const char* textA, const char* textB, void* dataA, void* dataB, Bitmap* iconA,
                             Bitmap* iconB);

COMBOITEM* Combo_AddItem(WINDOW* window, const char* text, Bitmap* icon, void* data, int32_t value);
COMBOITEM* Combo_AddItemWithIcon(WINDOW* window, const char* text, Resource* icon, void* data, int32_t value);
int32_t Combo_RemoveAll(WINDOW* window);
int32_t ComboItem_Delete(COMBOITEM* item);
int32_t Combo_ClearSelection(WINDOW* window);
COMBOITEM* Combo_FindItemByData(WINDOW* window, void* data);
COMBOITEM* Combo_FindItemByText(WINDOW* window, const char* text);
COMBOITEM* Combo_GetFirstItem(WINDOW* window);
COMBOITEM* ComboItem_GetNext(COMBOITEM* item);
COMBOITEM* Combo_GetSelectedItem(WINDOW* window);
// The item's text (copied into out when given); null for a stale item.
const char* ComboItem_GetText(COMBOITEM* item, string* out);
void* ComboItem_GetData(COMBOITEM* item);
int32_t ComboItem_GetValue(COMBOITEM* item);
Bitmap* ComboItem_GetIcon(COMBOITEM* item);
Resource* ComboItem_GetIconResource(COMBOITEM* item);
int32_t ComboItem_Select(COMBOITEM* item);
int32_t ComboItem_SetText(COMBOITEM* item, const char* text);
int32_t ComboItem_SetIconResource(COMBOITEM* item, Resource* icon);
int32_t ComboItem_SetIconFlags(COMBOITEM* item, uint32_t flags);
// A raw icon (not owned): when it differs, the item takes it, the list is
// put in order again and the box redrawn.
int32_t ComboItem_SetIcon(COMBOITEM* item, Bitmap* icon);
// Stores the user data; the order and the picture do not change.
int32_t ComboItem_SetData(COMBOITEM* item, void* data);
int32_t Combo_SetCompare(WINDOW* window, ComboCompareProc compare);

