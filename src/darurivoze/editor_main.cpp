// The editor's application main: start-up, the frame loop and shutdown in a
// fixed order.
#include "darurivoze/editor_main.h"

#include "controls/control.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_testing.h"
#include "graphics/resources.h"
#include "app/app_frame.h"
#include "app/app_main.h"
#include "platform/error.h"
#include "platform/host/instance.h"
#include "platform/host/prefs.h"
#include "platform/host/session.h"
#include "platform/host/system.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "window/window.h"
#include "window/window_native.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

const uint32_t kEditorDefaultColours[EDITOR_DEFAULT_COLOURS] = {0x00800000, 0x00005000, 0x00000080, 0x00808000};

namespace {

constexpr uint32_t kApplicationCode = FourCC("VXED");
constexpr int32_t kUndoLimit = 100;
constexpr int32_t kMinWidth = 700;
constexpr int32_t kMinHeight = 400;
// Button images released at shutdown: new, open, save, import, export.
constexpr int32_t kButtonImages = 10;

const char* const kImageNames[EDITOR_IMAGE_COUNT] = {
    "new_off", "new_on", "open_off", "open_on", "save_off", "save_on", "import_off", "import_on", "export_off",
    "export_on", "copy_off", "copy_on", "cut_off", "cut_on", "paste_off", "paste_on", "undo_off", "undo_on",
    "redo_off", "redo_on", "settings_off", "settings_on", "container_open", "container_close", "editor_object",
    "selection_grid", "refresh_off", "refresh_on", "new_object_off", "new_object_on", "textalign_topleft",
    "textalign_topcenter", "textalign_topright", "textalign_centerleft", "textalign_centercenter",
    "textalign_centerright", "textalign_bottomleft", "textalign_bottomcenter", "textalign_bottomright",
    "align_left", "align_right", "align_top", "align_bottom", "align_width", "align_height",
    "distribute_horizontal", "distribute_vertical", "group", "ungroup"};

Resource* g_images[EDITOR_IMAGE_COUNT] = {};

// A text value of at most 255 characters into a path string.
void ReadPathPreference(const char* name, string* out) {
  cstring<256> value;
  if (Prefs_ReadString(name, &value)) out->set(value.c_str());
}

// The recent colours: the four defaults for a count of 0, else exactly
// count colour words (a stored count is bounded before it sizes anything;
// a value of any other size is ignored).
void ReadRecentColours() {
  int32_t count = 0;
  if (!Prefs_ReadBinary("numColors", &count, 4)) count = 0;
  if (count == 0) {
    RGBColor_SetRecentColours(kEditorDefaultColours, EDITOR_DEFAULT_COLOURS);
    return;
  }
  // A value holds at most PREFS_MAX_VALUE bytes, so a larger count never
  // matches a stored "colors": refuse it before allocating.
  if (count < 0 || count > PREFS_MAX_VALUE / 4) return;
  ColourWord* colours = static_cast<ColourWord*>(Mem_Alloc(count * 4, FourCC("eCol")));
  if (!colours) return;
  if (Prefs_ReadBinary("colors", colours, count * 4)) {
    RGBColor_SetRecentColours(colours, count < RGBCOLOR_MAX_RECENT ? count : RGBCOLOR_MAX_RECENT);
  }
  Mem_Free(colours, FourCC("eCol"));
}

void WriteRecentColours() {
  ColourWord colours[RGBCOLOR_MAX_RECENT] = {};
  int32_t count = RGBColor_GetRecentColours(colours, RGBCOLOR_MAX_RECENT);
  if (count < 0) count = 0;
  if (count > RGBCOLOR_MAX_RECENT) count = RGBCOLOR_MAX_RECENT;
  // Best effort, as every preference written at shutdown: a value that
  // cannot be stored leaves the one stored before.
  if (Prefs_WriteBinary("numColors", &count, 4) && count != 0) (void)Prefs_WriteBinary("colors", colours, count * 4);
}

// A start that cannot go on: the last-error text in the "Error" box, and
// on the standard error stream for a start that nobody watches.
void ShowErrorBox(WINDOW* owner) {
  dstring text;
  text.set(Error_Get()->c_str());
  Debug_Printf("Orvex Editor: %s\n", text.c_str());
  MessageBox_ShowText("Error", &text, MB_OK, owner);
}

// A later start queued a request (listener thread): wake the frame loop.
void WakeOnRequest(void*) { Os_WakeFrame(); }

// Paths a later start handed over; an activation raises the main window.
void ForwardedDocuments() {
  EditorDocument& doc = Editor_Document();
  dstring text(INSTANCE_MAX_TEXT);
  for (int32_t n = 0; n < INSTANCE_MAX_QUEUED; ++n) {
    const int32_t request = Platform_NextInstanceRequest(&text);
    if (request == INSTANCE_REQUEST_NONE) return;
    if (request == INSTANCE_REQUEST_ACTIVATE && Window_IsValid(doc.mainWindow)) {
      Window_BringToFront(doc.mainWindow);
    } else if (request == INSTANCE_REQUEST_DOCUMENT) {
      Editor_openDocument(text.c_str());
    }
  }
}

}  // namespace

Resource* Editor_image(int32_t index) {
  return index >= 0 && index < EDITOR_IMAGE_COUNT ? g_images[index] : nullptr;
}

void Editor_loadImages() {
  for (int32_t i = 0; i < EDITOR_IMAGE_COUNT; ++i) {
    cstring<128> name;
    name.printf("editor/%s", kImageNames[i]);
    // Registers the image and its "@2x" variant, then acquires it once.
    if (!Control_LoadImage(&g_images[i], name.c_str())) {
      if (g_images[i]) Resources_Release(g_images[i]);
      g_images[i] = nullptr;
      return;
    }
  }
}

void Editor_releaseButtonImages() {
  for (int32_t i = 0; i < kButtonImages; ++i) {
    if (g_images[i]) Resources_Release(g_images[i]);
    g_images[i] = nullptr;
  }
}

void Editor_markPreferencesReset() { Editor_Document().resetMark = 1; }
int32_t Editor_preferencesResetMarked() { return Editor_Document().resetMark; }

int32_t Editor_GetExitCode() { return Editor_Document().exitCode; }

namespace {
int32_t RunEditor(EditorDocument* doc, int32_t argc, char** argv);
}  // namespace

int32_t Editor_run(EditorDocument* doc, int32_t argc, char** argv) {
  doc->resetMark = 0;
  if (!Platform_CheckSingleInstance(argc, argv, kApplicationCode)) return 0;
  Platform_SetInstanceNotify(WakeOnRequest, nullptr);
  const int32_t result = RunEditor(doc, argc, argv);
  Platform_SetInstanceNotify(nullptr, nullptr);
  return result;
}

namespace {

// Takes down what the start made below the plug-ins, in the reverse order
// of its making: the document's windows and items, the main window (its
// placement stored when asked), the undo history and the button images.
// Serves every way out of the editor, whatever the start had reached.
void TearDown(EditorDocument* doc, WINDOW* main, uint64_t mainSerial, bool storePlacement) {
  // Nothing rebuilds panels the plug-ins removed while the document goes.
  doc->clearSelection();
  if (Window_IsValid(doc->root)) {
    Editor_DestroyItemsBelow(doc->root, true);
    Window_Destroy(doc->root);
  }
  doc->root = nullptr;
  Editor_PruneItems();
  if (main && Window_IsAlive(main, mainSerial)) {
    if (storePlacement) OsWindow_SavePlacement(main->nativeWindow);
    Window_Destroy(main);
  }
  doc->mainWindow = nullptr;
  doc->history.clear(0);
  Editor_releaseButtonImages();
}

int32_t RunEditor(EditorDocument* doc, int32_t argc, char** argv) {
  uint8_t fullRedraw = 0;
  if (!Prefs_ReadBinary("FullRedraw", &fullRedraw, 1)) fullRedraw = 0;
  Window_SetPartialRedraw(fullRedraw == 0 ? 1 : 0);
  Resources_SetOption(RESOURCE_OPTION_WATCH, 1);
  Editor_loadImages();
  if (!Controls_RegisterAll()) {
    // The classes a message box is made of may be among those missing.
    App_ShowStartupError("Error", Error_Get()->c_str());
    TearDown(doc, nullptr, 0, false);
    return 1;
  }

  uint32_t flags = 1;
  if (!Prefs_ReadBinary("EditorFlags", &flags, 4)) flags = 1;
  doc->editorFlags = flags;
  Window_EnableHints((flags & 1) != 0);

  doc->projectOpen = 0;
  doc->projectReplaced = 0;
  doc->loadingMode = EDITOR_LOADING_IDLE;
  doc->currentItem = 0;

  WindowLayout placement;
  WINDOW* main = nullptr;
  if (OsWindow_RestorePlacement(&placement, 0, 0, kMinWidth, kMinHeight)) {
    main = Window_Create("FRAME", "Orvex Editor", placement, nullptr, 0, {});
  }
  if (!main) {
    TearDown(doc, nullptr, 0, false);
    return 1;
  }
  const uint64_t mainSerial = Window_GetSerial(main);
  doc->mainWindow = main;
  doc->projectOpen = 0;
  doc->xmlCommandHookSlot = Editor_xmlCommandHook;
  Editor_installEditing();
  Window_SetProc(main, Editor_mainWindowProc, 1);
  Window_Show(main, 1, 0);
  doc->history.setLimit(kUndoLimit);

  ReadPathPreference("lastFile", &doc->lastFile);
  ReadPathPreference("lastLibrary", &doc->lastLibrary);
  ReadRecentColours();

  Editor_installDesktop();
  if (!EditorPlugins_Init()) {
    // The plug-ins have stopped whatever they had started; the reason is
    // shown, then the rest goes. No preference is written on this path.
    ShowErrorBox(Window_IsAlive(main, mainSerial) ? main : nullptr);
    Editor_removeDesktop();
    TearDown(doc, main, mainSerial, false);
    return 1;
  }
  if (argc > 1 && argv[1]) Editor_openProject(argv[1]);

  while (Platform_Frame()) {
    if (Window_IsAlive(main, mainSerial)) Window_RunFrameHook(main);
    ForwardedDocuments();
    Editor_openHeldDocument();
  }

  // Shutdown.
  // Best effort: a preference that cannot be stored keeps its old value.
  (void)Prefs_WriteBinary("EditorFlags", &doc->editorFlags, 4);
  // Nothing stays selected while the plug-ins take the project's windows
  // down: each selected record that went would rebuild the inspector.
  doc->clearSelection();
  doc->rebuildInspector();
  EditorPlugins_Shutdown();
  Editor_removeDesktop();
  (void)Prefs_WriteString("lastLibrary", &doc->lastLibrary);
  (void)Prefs_WriteString("lastFile", &doc->lastFile);
  WriteRecentColours();
  TearDown(doc, main, mainSerial, true);
  if (doc->resetMark) Prefs_Reset();
  return 0;
}

}  // namespace

int32_t Editor_main(int32_t argc, char** argv) {
  EditorDocument& doc = Editor_Document();
  doc.exitCode = Editor_run(&doc, argc, argv);
  return doc.exitCode;
}
