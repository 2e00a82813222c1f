// "MENU": the pop-up menu of context menus, palettes and colour swatches.
// Menu_Popup opens it at a pointer inside the owner's top-level window; it
// is chosen with the pointer or the keys, closes itself, and reports the
// chosen entry's command to the owner as MSG_COMMAND (command, 0, 0) once
// the menu is gone and the owner has the focus again. It is not modal:
// Menu_Popup returns at once.
//
// The menu keeps its own copy of the entries and their texts, so the
// caller's array may go as soon as Menu_Popup returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/control.h"
#include "graphics/label.h"

struct Bitmap;

// One entry: a text ("-" makes a separator; null counts as empty), an
// optional raw icon bitmap (the caller keeps it alive while the menu is
// open) and the command sent with MSG_COMMAND.
struct MenuEntry {
  const char* text;
  Bitmap* icon;
  uint32_t command;
};

// A count of -1 (any negative count) scans for the terminating entry (null
// text and null icon) over at most this many entries.
constexpr int32_t MENU_MAX_SCAN = 256;
// Height of a separator row.
constexpr int32_t MENU_SEPARATOR_HEIGHT = 7;

struct MenuItem {
  std::string text;
  Bitmap* icon = nullptr;
  uint32_t command = 0;
  bool separator = false;
};

struct MENUWINDOW : public CONTROLWINDOW {
  std::vector<MenuItem> items;
  int32_t rowHeight = 0;
  int32_t hovered = -1;  // index of the hovered entry, -1 none
  WINDOW* commandTarget = nullptr;  // the window the chosen command goes to
  uint64_t commandTargetSerial = 0;
  std::vector<svPomelBridge::LabelView> labels;
};

int32_t Menu_Register();

// Opens a menu of count entries (negative: up to the terminating entry) for
// owner at the pointer's desktop position (null pointer: the mouse). The
// menu window, or null when nothing opened (no owner, no entries, no
// terminator within MENU_MAX_SCAN, only separators).
WINDOW* Menu_Popup(WINDOW* owner, PointerRecord* pointer, const MenuEntry* entries, int32_t count);

// The entry of the menu at y (menu coordinates), or -1 for none (a
// separator, above the first or below the last entry, a foreign window).
int32_t Menu_EntryAt(WINDOW* menu, int32_t y);
