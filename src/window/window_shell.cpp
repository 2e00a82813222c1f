// The notification-area icon's menu and callback, and the file dialogs.
#include "window/window_shell.h"

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "platform/error.h"
#include "platform/host/dialog_answers.h"
#include "platform/host/filechooser.h"
#include "platform/host/tray.h"
#include "platform/strings.h"
#include "window/window_internal.h"

namespace {

void TrayChosen(void* user, uint32_t command) {
  WindowMessageProc callback = WindowSystem().trayCallback;
  if (callback) callback(nullptr, MSG_COMMAND, intptr_t(command), 0, 0);
}

// The built-in icon image as words, or an empty image when it is missing.
TrayIcon TrayImage() {
  TrayIcon icon{nullptr, 0, 0};
  Bitmap* bitmap = BuiltinImage_Find("tray_icon@2x");
  if (!bitmap || bitmap->format != BITMAP_FORMAT_8888) bitmap = BuiltinImage_Find("tray_icon");
  if (!bitmap || bitmap->format != BITMAP_FORMAT_8888) return icon;
  const uint8_t* pixels =
      bitmap->pixels ? static_cast<const uint8_t*>(bitmap->pixels) : reinterpret_cast<const uint8_t*>(bitmap + 1);
  std::vector<uint32_t>& kept = WindowSystem().trayPixels;
  kept.assign(size_t(bitmap->width) * bitmap->height, 0);
  memcpy(kept.data(), pixels, kept.size() * 4);
  icon.pixels = kept.data();
  icon.width = bitmap->width;
  icon.height = bitmap->height;
  return icon;
}

// One frame while a chooser is open: the frame step, then the frame hook.
// 0 once the program is quitting (the chooser is then closed).
int32_t ChooserTick(void* user) {
  WindowFrameStep step = Window_GetFrameStep();
  if (step && !step()) return 0;
  Window_RunFrameHook(nullptr);
  return 1;
}

// Runs one dialog, through the answer queue when tests have it on.
int32_t RunDialog(int32_t mode, int32_t multiple, const char* title, const char* initial, const char* description,
                  const char* extension, dstring** paths, int32_t* count) {
  *paths = nullptr;
  *count = 0;
  Window_ShowHint(nullptr, nullptr);
  char filter[FILECHOOSER_FILTER_SIZE];
  int32_t filterSize = FileChooser_BuildFilter(description, extension, filter);
  if (filterSize < 0) return Error_Set("File filter too long");

  DialogRequest request{mode == FILECHOOSER_SAVE ? DIALOG_FILE_SAVE : DIALOG_FILE_OPEN, title, initial, filter,
                        filterSize, multiple};
  DialogAnswer answer;
  int32_t queued = DialogAnswers_Take(&request, &answer);
  if (queued >= 0) {
    if (queued == 0 || !answer.result || answer.count <= 0) return Error_Set("Cancelled");
    int32_t n = multiple ? answer.count : 1;
    dstring* result = new dstring[size_t(n)];
    for (int32_t i = 0; i < n; ++i) result[i].set(answer.texts[i]);
    *paths = result;
    *count = n;
    return 1;
  }
  FileChooserRequest chooser{mode, multiple, title, initial, filter};
  static_assert(FILECHOOSER_MISSING == OS_CHOOSER_MISSING);
  return FileChooser_Run(&chooser, ChooserTick, nullptr, paths, count);
}

// The open and save dialogs over a caller's path string.
int32_t ChooseIntoPath(int32_t mode, const char* title, string* path, const char* description,
                       const char* extension) {
  if (!path) return Error_Set("Invalid Parameter");
  // The initial text is copied: the frame hook may run other code meanwhile.
  dstring initial;
  initial.setString(path);
  dstring* paths = nullptr;
  int32_t count = 0;
  const int32_t chosen = RunDialog(mode, 0, title, initial.c_str(), description, extension, &paths, &count);
  if (chosen != 1) return chosen;
  int32_t result = 1;
  if (!path->canGrow() && paths[0].length > path->capacity - 1) {
    result = Error_Set("Chosen path too long for its buffer");
  } else {
    path->setString(&paths[0]);
  }
  delete[] paths;
  return result;
}

}  // namespace

int32_t Os_SetTrayIcon(WindowMessageProc callback, const OsMenuItem* items, int32_t count, const char* name) {
  WindowSystemState& s = WindowSystem();
  s.trayCallback = callback;
  if (!callback) {
    Tray_Hide();
    return 1;
  }
  std::vector<TrayItem> menu;
  for (int32_t i = 0; items && i < count; ++i) menu.push_back(TrayItem{items[i].text, items[i].command});
  TrayIcon icon = TrayImage();
  icon.title = s.trayTitle.empty() ? nullptr : s.trayTitle.c_str();
  return Tray_Show(&icon, menu.data(), int32_t(menu.size()), TrayChosen, nullptr);
}

void Os_SetTrayTitle(const char* title) { WindowSystem().trayTitle = title ? title : ""; }

int32_t Os_ChooseOpenFile(const char* title, string* path, const char* description, const char* extension) {
  return ChooseIntoPath(FILECHOOSER_OPEN, title, path, description, extension);
}

int32_t Os_ChooseOpenFiles(const char* title, dstring** files, int32_t* count, const char* description,
                           const char* extension, int32_t multiple) {
  if (!files || !count) return Error_Set("Invalid Parameter");
  return RunDialog(FILECHOOSER_OPEN, multiple ? 1 : 0, title, "", description, extension, files, count);
}

int32_t Os_ChooseSaveFile(const char* title, string* path, const char* description, const char* extension) {
  return ChooseIntoPath(FILECHOOSER_SAVE, title, path, description, extension);
}
