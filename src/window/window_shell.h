// Shell services of the window system: the notification-area icon with its
// menu, and the open and save dialogs. A chosen item of the icon menu calls
// the icon callback as (null, MSG_COMMAND, command, 0, 0). The dialogs run the desktop's file
// chooser (platform/host/filechooser.h) while the frame loop keeps running
// (frame step and frame hook, as in a modal loop); while tests have the
// dialog answer queue on, the answer comes from it instead
// (platform/host/dialog_answers.h). User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

class string;
class dstring;

// One item of the icon menu.
struct OsMenuItem {
  const char* text;
  void* reserved;  // not used
  uint32_t command;
};

// A non-null callback shows the icon (the built-in image "tray_icon") with
// a menu of the items, replacing any earlier menu and callback; a null
// callback removes the icon. name is not used. 1 when the icon is shown (or
// removed); 0 when the desktop has no notification area.
int32_t Os_SetTrayIcon(WindowMessageProc callback, const OsMenuItem* items, int32_t count, const char* name);

// The name the desktop shows for the icon (its title, and the tooltip where
// the desktop shows one), CP1252; given before Os_SetTrayIcon. Null or
// empty: the program's file name.
void Os_SetTrayTitle(const char* title);

// What a chooser call answers when no chooser program could be started
// (the desktop has neither zenity nor kdialog): the caller can say what to
// install.
constexpr int32_t OS_CHOOSER_MISSING = -1;

// The open dialog: path holds the initial name and receives the chosen
// path. 1 when a file was chosen; OS_CHOOSER_MISSING without a chooser
// program; 0 when cancelled or refused (path unchanged): the description
// with the extension too long for the filter, or a chosen path longer than
// a fixed-size path string holds.
int32_t Os_ChooseOpenFile(const char* title, string* path, const char* description, const char* extension);

// The open dialog starting with no name: *files becomes a new array (delete
// it as an array) of *count chosen paths; one path unless multiple is 1.
// Answers as Os_ChooseOpenFile does.
int32_t Os_ChooseOpenFiles(const char* title, dstring** files, int32_t* count, const char* description,
                           const char* extension, int32_t multiple = 0);

// The save dialog; path and answer as for Os_ChooseOpenFile. The chooser
// asks before an existing file is replaced.
int32_t Os_ChooseSaveFile(const char* title, string* path, const char* description, const char* extension);
