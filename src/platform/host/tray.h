// The notification-area icon with its popup menu. The installed backend
// shows the icon; a click on it opens the menu, and a chosen item reports
// its command through the choice callback (dismissing the menu reports
// nothing). The default backend shows a StatusNotifierItem over the
// session bus when a StatusNotifierWatcher is there (current KDE, GNOME
// with its indicator extension, most panels), else docks an icon in the
// desktop's XEmbed system tray; where the desktop has neither (as under a
// bare X server) showing fails softly: the call answers 0 with the
// last-error text "No notification area" and nothing else happens. Tests
// install a fake backend. User-interface thread only.
#pragma once

#include <cstdint>

struct TrayItem {
  const char* text;  // CP1252
  uint32_t command;
};

typedef void (*TrayChoice)(void* user, uint32_t command);

// The icon image: width * height words, alpha 24-31, red 16-23, green 8-15,
// blue 0-7, rows top to bottom (null: a plain square).
struct TrayIcon {
  const uint32_t* pixels;
  int32_t width;
  int32_t height;
  const char* title = nullptr;  // the name the desktop shows for it (CP1252); null: the program's name
};

struct TrayBackend {
  const char* name;
  // Shows the icon with a menu of the items (copied), or replaces the menu
  // of the icon already shown. 1 when the icon is shown.
  int32_t (*show)(void* user, const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose,
                  void* chooseUser);
  // Removes the icon and its menu; nothing when none is shown.
  void (*hide)(void* user);
  // Handles what the desktop sent (clicks, the menu); called every frame.
  void (*pump)(void* user);
  void* user;
};

int32_t Tray_Show(const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose, void* chooseUser);
void Tray_Hide();
// The frame loop calls this once a frame so clicks on the icon are seen.
void Tray_Pump();
