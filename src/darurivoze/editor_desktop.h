// The editor on the desktop: opened and saved projects join the desktop's
// recently-used list, and a file command that found no chooser program says
// what to install.
//
// User-interface thread only.
#pragma once

#include <cstdint>

// The desktop's application record of the editor.
constexpr const char* EDITOR_DESKTOP_NAME = "Orvex Editor";
constexpr const char* EDITOR_DESKTOP_EXEC = "'orvex-editor %u'";
constexpr const char* EDITOR_DESKTOP_MIME = "application/xml";

// The text shown when no chooser program could be started.
constexpr const char* EDITOR_NO_CHOOSER_TEXT =
    "No file chooser is installed. Install zenity (sudo apt install zenity) or kdialog, then try again.";

// Adds a project path to the desktop's recently-used list. 0 with the
// last-error text when it could not (the list is kept as it was).
int32_t Editor_addRecentFile(const char* path);

// Links the desktop's hook into the plug-in list (after the plug-ins
// linked so far): every project opened or saved is recorded. The hook
// takes no part in accepting changes or commands.
void Editor_installDesktop();
void Editor_removeDesktop();

// Called with a chooser call's answer (Os_ChooseOpenFile and its kin) that
// gave no file: when it says that no chooser program could be started, an
// "Error" box names what to install. 1 when it showed the box; a cancelled
// or refused chooser says nothing here.
int32_t Editor_reportChooserFailure(int32_t chooserAnswer);
