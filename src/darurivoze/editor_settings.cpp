// The Settings window and its "Editor" page.
#include "darurivoze/editor_settings.h"

#include <vector>

#include "controls/button.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_testing.h"
#include "graphics/label.h"
#include "platform/error.h"
#include "platform/host/prefs.h"
#include "platform/keys.h"
#include "platform/strings.h"

namespace {

constexpr uint32_t kSettingsFrameStyle = 229;
constexpr uint32_t kPageFrameStyle = 128;
constexpr int32_t kSettingsWidth = 460;
constexpr int32_t kSettingsHeight = 300;
constexpr const char* kResetText =
    "Reset all preferences? This will take effect the next time Orvex Editor launches. Please quit and relaunch "
    "the application to apply the reset.";
constexpr const char* kRedrawNote =
    "Experimental: Partial redraws improve performance and battery life. Enable full redraws if graphics appear "
    "stale or incomplete.";

int32_t TextWidth(const char* text) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  return svPomelBridge::FontMetrics_MeasureText(metrics, text).width;
}

// The pages of the dock, in the order they were docked.
std::vector<WINDOW*> Pages(WINDOW* dock) {
  std::vector<WINDOW*> pages;
  for (WINDOW* w = dock ? dock->first : nullptr; w; w = w->next) {
    if (Dock_GetLeaf(w)) pages.push_back(w);
  }
  return pages;
}

// The page whose tab is in front: the one visible page of the dock (a tab
// clicked by the user shows its page and hides the others).
int32_t ShownPage(WINDOW* dock) {
  std::vector<WINDOW*> pages = Pages(dock);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (Window_IsVisible(pages[i])) return int32_t(i);
  }
  return 0;
}

// The pages apply their settings, the shown page is remembered and the
// modal loop ends.
void CloseSettings(WINDOW* window) {
  const uint64_t serial = Window_GetSerial(window);
  WINDOW* dock = Window_FindById(window, EDITOR_SETTINGS_DOCK_ID);
  if (dock) {
    for (WINDOW* page : Pages(dock)) {
      const uint64_t pageSerial = Window_GetSerial(page);
      if (Window_IsAlive(page, pageSerial)) Window_SendMessage(page, MSG_BUTTON_PUSHED, 1, 0, 0);
      if (!Window_IsAlive(window, serial)) return;
    }
    Editor_Document().lastSettingsPage = ShownPage(dock);
  }
  Window_EndModal(window, 1);
}

void BuildSettings(WINDOW* window) {
  Frame_SetStyle(window, kSettingsFrameStyle);
  Window_Resize(window, kSettingsWidth, kSettingsHeight, 0);
  Window_Center(window);
  WINDOW* dock = nullptr;
  {
    StackBuilder builder = StackBuilder::vertical(window, WindowLayout_Uniform(8), 0);
    builder.addClass("DOCK", EDITOR_SETTINGS_DOCK_ID, [&](WINDOW* w) { dock = w; });
    cstring<64> version;
    version.printf("Orvex Editor %s", EDITOR_VERSION);
    const int32_t width = TextWidth(version.c_str());
    builder.addStack(
        0, 0,
        [&](StackBuilder& row) {
          row.addBlank(0);
          row.addStatic(0, version.c_str()).fixed(width);
        },
        5);
    builder.fixed(20);
  }
  if (!dock) return;
  WINDOW* editorPage = Window_Create("FRAME", "Editor", WindowLayout(), dock, 0, {});
  if (editorPage) {
    Window_SetProc(editorPage, Editor_resetPreferencesDialog, 1);
    Dock_AddWindow(dock, editorPage, DOCK_ZONE_TAB, -1, 0);
  }
  EditorPlugins_AddSettingsPages(dock);
  std::vector<WINDOW*> pages = Pages(dock);
  if (!pages.empty()) {
    const int32_t last = Editor_Document().lastSettingsPage;
    const size_t shown = last >= 0 && size_t(last) < pages.size() ? size_t(last) : 0;
    // Its tab to the front (each page added came to the front in turn) and
    // its leaf the active one.
    Dock_ShowWindow(pages[shown]);
    Dock_ActivateWindow(dock, pages[shown]);
  }
}

void BuildEditorPage(WINDOW* page) {
  Frame_SetStyle(page, kPageFrameStyle);
  const EditorDocument& doc = Editor_Document();
  uint8_t fullRedraw = 0;
  if (!Prefs_ReadBinary("FullRedraw", &fullRedraw, 1)) fullRedraw = 0;
  const int32_t resetWidth = TextWidth("Reset") + 32;
  StackBuilder builder = StackBuilder::vertical(page, WindowLayout_Uniform(8), 0);
  builder.addCheckbox(EDITOR_SETTINGS_HINT_ID, "Display Hints",
                      [&](WINDOW* box) { Checkbox_SetChecked(box, (doc.editorFlags & 1) != 0); })
      .fixed(20);
  builder.addStack(
      0, 1,
      [&](StackBuilder& stack) {
        stack.addCheckbox(EDITOR_SETTINGS_REDRAW_ID, "Full redraws",
                          [&](WINDOW* box) { Checkbox_SetChecked(box, fullRedraw != 0); })
            .fixed(20);
        stack.addStatic(0, kRedrawNote, [](WINDOW* text) { Window_SetFlags(text, 0x50); }).fixed(48);
      },
      5);
  builder.fixed(76);
  builder.addSeparator(0, 0x282828).fixed(9);
  builder.addStack(
      0, 1,
      [&](StackBuilder& stack) {
        stack.addStatic(0, "Reset to factory preferences").fixed(20);
        stack.addStack(
            0, 0,
            [&](StackBuilder& row) {
              row.addButton(EDITOR_SETTINGS_RESET_ID, "Reset").fixed(resetWidth);
              row.addBlank(0);
            },
            0);
        stack.fixed(24);
      },
      5);
  builder.fixed(52);
  builder.addBlank(0);
}

}  // namespace

int32_t Editor_lastSettingsPage() { return Editor_Document().lastSettingsPage; }

intptr_t Editor_resetPreferencesDialog(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  switch (message) {
    case MSG_INIT:
      BuildEditorPage(window);
      return 1;
    case MSG_ITEM_CHECKED:
      if (uint32_t(a) == EDITOR_SETTINGS_REDRAW_ID) {
        const uint8_t full = c ? 1 : 0;
        Window_SetPartialRedraw(full ? 0 : 1);
        // Best effort: the switch holds for this run either way.
        (void)Prefs_WriteBinary("FullRedraw", &full, 1);
        if (Window_IsValid(doc.mainWindow)) Window_Invalidate(doc.mainWindow, 1);
        return 1;
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == EDITOR_SETTINGS_RESET_ID) {
        if (MessageBox_Show("Reset Preferences", kResetText, MB_OK | MB_CANCEL, window) == MB_OK) {
          Editor_markPreferencesReset();
        }
        return 1;
      }
      if (a == 1) {
        WINDOW* box = Window_FindById(window, EDITOR_SETTINGS_HINT_ID);
        if (box) {
          const int32_t on = Checkbox_IsChecked(box) ? 1 : 0;
          Window_EnableHints(on);
          doc.editorFlags = on ? (doc.editorFlags | 1u) : (doc.editorFlags & ~1u);
        }
        return 1;
      }
      break;
    case MSG_LBUTTONDOWN:
    case MSG_RBUTTONDOWN:
    case MSG_MBUTTONDOWN:
      Window_SetFocus(window, 0);
      break;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

intptr_t Editor_settingsProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT:
      BuildSettings(window);
      return 1;
    case MSG_CLOSE:
      CloseSettings(window);
      return 1;
    case MSG_KEYDOWN:
      if (a == KEY_ESCAPE) {
        // During a move of the window Escape puts it back instead.
        if (!Frame_CancelMove(window)) CloseSettings(window);
        return 1;
      }
      break;
    case MSG_LBUTTONDOWN:
    case MSG_RBUTTONDOWN:
    case MSG_MBUTTONDOWN:
      Window_SetFocus(window, 0);
      break;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

int32_t Editor_openSettings() {
  EditorDocument& doc = Editor_Document();
  WINDOW* settings = Window_Create("FRAME", "Settings", WindowLayout(), doc.mainWindow, 0, {});
  if (!settings) {
    dstring text;
    text.set(Error_Get()->c_str());
    MessageBox_ShowText("Error", &text, MB_OK, doc.mainWindow);
    return 0;
  }
  const uint64_t serial = Window_GetSerial(settings);
  Window_SetProc(settings, Editor_settingsProc, 1);
  if (Window_IsAlive(settings, serial)) Window_RunModal(settings, 0, Dialog_ModalFrame, const_cast<char*>("settings"));
  if (Window_IsAlive(settings, serial)) Window_Destroy(settings);
  if (Window_IsValid(doc.root)) Window_SetFocus(doc.root, 0);
  return 1;
}
