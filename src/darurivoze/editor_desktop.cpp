// The editor on the desktop: recent files and the missing chooser.
#include "darurivoze/editor_desktop.h"

#include "controls/messagebox.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_plugin.h"
#include "platform/error.h"
#include "platform/host/recent.h"
#include "platform/permanent.h"
#include "window/window_shell.h"

namespace {

// Records the document's path after a project was opened or saved. It
// accepts no change on its own (answers 0: the other plug-ins decide) and
// handles no command, key or notification.
class DesktopHook : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string*) override { return 0; }
  void afterLoad() override { Record(); }
  void afterSave() override { Record(); }

 private:
  static void Record() {
    EditorDocument& doc = Editor_Document();
    if (doc.projectPath.length == 0) return;
    dstring path(doc.projectPath.length + 1);
    path.setString(&doc.projectPath);
    // Not being listed is no reason to stop the user: the error text stays.
    Editor_addRecentFile(path.c_str());
  }
};

DesktopHook& Hook() {
  static PERMANENT<DesktopHook> hook;
  return *hook;
}

}  // namespace

int32_t Editor_addRecentFile(const char* path) {
  const RecentApplication app{EDITOR_DESKTOP_NAME, EDITOR_DESKTOP_EXEC, EDITOR_DESKTOP_MIME};
  return Recent_AddFile(path, &app);
}

void Editor_installDesktop() { Editor_Plugins().append(&Hook()); }

void Editor_removeDesktop() { Editor_Plugins().remove(&Hook()); }

int32_t Editor_reportChooserFailure(int32_t chooserAnswer) {
  if (chooserAnswer != OS_CHOOSER_MISSING) return 0;
  EditorDocument& doc = Editor_Document();
  MessageBox_Show("Error", EDITOR_NO_CHOOSER_TEXT, MB_OK, Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr);
  return 1;
}
