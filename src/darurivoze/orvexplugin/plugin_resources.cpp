#include "darurivoze/orvexplugin/plugin_resources.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "controls/button.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/tools_common.h"
#include "graphics/bitmap.h"
#include "graphics/label.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/base64.h"
#include "platform/host/files.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "window/window_shell.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"

using namespace svPomelBridge;

namespace {

// The "Retina" check box keeps the width the editor laid it out with (85 at
// 12 points), more than its box and caption need.
constexpr int32_t kRetinaWidth = 85;

constexpr uint32_t kInvalidColour = 0x800000;
constexpr uint32_t kBorderColour = 0x242C2C;
// A titled, movable frame of fixed size with a close box that takes the
// dialog keys.
constexpr uint32_t kEditorFrameStyle = FRAME_STYLE_TITLE | FRAME_STYLE_MOVE_BY_TITLE | FRAME_STYLE_ICONS |
                                       FRAME_STYLE_KEYBOARD | FRAME_STYLE_BORDER;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

OrvexResourceSource* Source() {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  return runtime ? ProjectResources_Source(runtime) : nullptr;
}

bool IsLiveEntry(const ResourceEntry* entry) {
  OrvexResourceSource* source = Source();
  if (!entry || !source) return false;
  for (ResourceEntry* e = source->first(); e; e = e->next) {
    if (e == entry) return true;
  }
  return false;
}

int32_t TextWidth(const char* text) {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_MeasureText(metrics, text).width;
}

int32_t RowHeight() {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_LineHeight(metrics) + 8;
}

// Why a file was not taken.
enum ReadResult { READ_OK, READ_MISSING, READ_EMPTY, READ_TOO_LARGE, READ_NOT_PNG };

const char* ReasonText(ReadResult r) {
  switch (r) {
    case READ_MISSING:
      return "cannot be read";
    case READ_EMPTY:
      return "is empty";
    case READ_TOO_LARGE:
      return "is too large";
    case READ_NOT_PNG:
      return "is not a PNG image";
    default:
      return "";
  }
}

// Reads a whole PNG file; the size is bounded before anything is allocated.
ReadResult ReadPng(const char* path, std::unique_ptr<uint8_t[]>* bytes, int64_t* size) {
  OSFILE* file = Os_OpenFile(path, OS_FILE_READ | OS_FILE_SHARE_READ);
  if (!file) return READ_MISSING;
  const int64_t n = Os_GetFileSize64(file);
  ReadResult result = READ_OK;
  if (n < 0) {
    result = READ_MISSING;
  } else if (n == 0) {
    result = READ_EMPTY;
  } else if (n > RESOURCE_IMPORT_MAX_BYTES) {
    result = READ_TOO_LARGE;
  } else {
    bytes->reset(new (std::nothrow) uint8_t[size_t(n)]);
    if (!*bytes || Os_ReadFile(file, bytes->get(), int32_t(n)) != int32_t(n)) {
      result = READ_MISSING;
    } else if (n < int64_t(sizeof kPngSignature) || std::memcmp(bytes->get(), kPngSignature, sizeof kPngSignature)) {
      result = READ_NOT_PNG;
    }
  }
  Os_CloseFile(file);
  if (result != READ_OK) bytes->reset();
  *size = result == READ_OK ? n : 0;
  return result;
}

void RunAction(const char* label, const string* doText, const string* undoText) {
  EditorDocument& doc = Editor_Document();
  doc.doAction(label, doText, undoText);
}

WINDOW* MainWindow() {
  EditorDocument& doc = Editor_Document();
  return Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr;
}

// The name field's verdict: not empty and either the current name or the
// name of no other resource.
bool NameAcceptable(const ResourceEntry* entry, const char* name) {
  if (!name || !*name) return false;
  if (String_Compare(name, entry->name.c_str()) == 0) return true;
  OrvexResourceSource* source = Source();
  return !source || !source->find(name);
}

}  // namespace

ResourceEntry* OrvexPlugin_liveInspectedResource() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.inspectedResource && !IsLiveEntry(state.inspectedResource)) state.inspectedResource = nullptr;
  return state.inspectedResource;
}

void OrvexPlugin_resourceBaseName(const char* path, string* out) {
  out->clear();
  if (!path) return;
  // Paths are bytes: the name is what follows the last '/', without its
  // last extension (a leading dot starts no extension).
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  if (dot && dot != name) {
    out->setN(name, int(dot - name));
  } else {
    out->set(name);
  }
}

int32_t OrvexPlugin_importResources(const char* const* paths, int32_t count) {
  if (!paths || count <= 0) return 0;
  const int32_t scale = OrvexPlugin_Instance().importAsRetina ? 1 : 0;
  dstring doText(4096);
  doText.set("<COPY>");
  dstring skipped(256);
  dstring name(64);
  int32_t taken = 0;
  for (int32_t i = 0; i < count; i++) {
    const char* path = paths[i];
    if (!path) continue;
    std::unique_ptr<uint8_t[]> bytes;
    int64_t size = 0;
    const ReadResult r = ReadPng(path, &bytes, &size);
    OrvexPlugin_resourceBaseName(path, &name);
    if (r != READ_OK) {
      skipped.appendf("\n%s %s", Path_FileNamePart(path), ReasonText(r));
      continue;
    }
    doText.append("<RESOURCE name=\"");
    Project_AppendEscaped(&doText, name.c_str());
    doText.appendf("\" type=\"png\" scale=\"%d\" data=\"", scale);
    if (!Base64_EncodeToString(&doText, bytes.get(), size_t(size))) return 0;
    doText.append("\"/>");
    taken++;
  }
  if (skipped.length > 0) {
    dstring message(skipped.length + 64);
    message.set("These files were not imported:");
    message.appendString(&skipped);
    MessageBox_ShowText("Import", &message, MB_OK, MainWindow());
  }
  if (taken == 0) return 0;
  OrvexPlugin_State().inspectedResource = nullptr;
  doText.append("</COPY>");
  RunAction(count > 1 ? "Import resources" : "Import resource", &doText, nullptr);
  // The runtime's notification may have made a new resource the inspected one.
  if (ResourceEntry* shown = OrvexPlugin_liveInspectedResource()) Tools_SelectTreeItem(shown);
  return 1;
}

namespace {

// The PNG chooser ("Select PNG"), several files or one. 1 with the chosen
// paths; 0 when none was chosen: a cancelled chooser says nothing, one that
// could not be started says what to install, as the editor's own file
// commands do.
int32_t ChoosePngFiles(int32_t multiple, std::unique_ptr<dstring[]>* files, int32_t* count) {
  dstring* chosen = nullptr;
  *count = 0;
  const int32_t answer = Os_ChooseOpenFiles("Select PNG", &chosen, count, "PNG Files", ".png", multiple);
  files->reset(chosen);
  if (answer == 1 && chosen && *count >= 1) return 1;
  Editor_reportChooserFailure(answer);
  return 0;
}

}  // namespace

int32_t OrvexPlugin_chooseAndImportResources() {
  std::unique_ptr<dstring[]> files;
  int32_t count = 0;
  if (!ChoosePngFiles(1, &files, &count)) return 0;
  struct Paths {
    const char** list = nullptr;
    ~Paths() { Mem_FreeUntagged(list); }
  } paths;
  paths.list = static_cast<const char**>(Mem_AllocUntagged(int32_t(sizeof(const char*)) * count));
  if (!paths.list) {
    MessageBox_Show("Import", "Out of memory: the chosen files could not be imported", MB_OK, MainWindow());
    return Error_Set("Out of memory: the chosen files could not be imported");
  }
  for (int32_t i = 0; i < count; i++) paths.list[i] = files[i].c_str();
  return OrvexPlugin_importResources(paths.list, count);
}

// ---------------------------------------------------------------------------
// The Edit Resource window.

void OrvexPlugin_buildResourceEditor(WINDOW* frame, int32_t first) {
  ResourceEntry* entry = OrvexPlugin_liveInspectedResource();
  if (!entry || !Window_IsValid(frame)) return;
  int32_t width = 0;
  int32_t height = 0;
  entry->pixelSize(&width, &height);
  const uint64_t serial = Window_GetSerial(frame);
  Window_DestroyChildren(frame);
  if (!Window_IsAlive(frame, serial)) return;
  const int32_t row = RowHeight();
  int32_t stackHeight = 0;
  const int32_t fieldWidth = TextWidth("12345678");
  {
    StackBuilder b = StackBuilder::vertical(frame, WindowLayout_Uniform(8), 0);
    b.addStack(
         0, STACK_HORIZONTAL,
         [&](StackBuilder& line) {
           line.addStatic(0, "Name:").fixed(TextWidth("Name:"));
           line.addTextField(RESOURCE_ID_NAME, [&](WINDOW* w) { TextField_SetText(w, entry->name.c_str()); }).flex(1);
         },
         8)
        .fixed(row);
    b.addSeparator(0, 0x282828);
    b.addClass("FRAME", RESOURCE_ID_PREVIEW, [](WINDOW* w) {
       Frame_SetStyle(w, 0);
       Window_SetPaintProc(w, OrvexPlugin_paintResourcePreview);
     }).fixed(200);
    b.addSeparator(0, 0x282828);
    b.addStack(
         0, STACK_HORIZONTAL,
         [&](StackBuilder& line) {
           char number[16];
           line.addStatic(0, "W:").fixed(TextWidth("W:"));
           std::snprintf(number, sizeof number, "%d", width);
           line.addTextField(RESOURCE_ID_WIDTH, [&](WINDOW* w) {
                 TextField_SetMaxLength(w, 4);
                 TextField_SetText(w, number);
                 Window_Enable(w, 0);
               })
               .fixed(fieldWidth);
           line.addStatic(0, "H:").fixed(TextWidth("H:"));
           std::snprintf(number, sizeof number, "%d", height);
           line.addTextField(RESOURCE_ID_HEIGHT, [&](WINDOW* w) {
                 TextField_SetMaxLength(w, 4);
                 TextField_SetText(w, number);
                 Window_Enable(w, 0);
               })
               .fixed(fieldWidth);
           line.addBlank(0).flex(1);
           line.addSeparator(0, 0x282828);
           line.addBlank(0).flex(1);
           line.addCheckbox(RESOURCE_ID_SCALE, "Retina",
                            [&](WINDOW* w) { Checkbox_SetChecked(w, entry->scaleShift == 1 ? 1 : 0); })
               .fixed(std::max(Checkbox_MeasureWidth("Retina", 12, row), kRetinaWidth));
         },
         5)
        .fixed(row);
    b.addSeparator(0, 0x282828);
    b.addStack(
         0, STACK_HORIZONTAL,
         [](StackBuilder& line) {
           line.addButton(RESOURCE_ID_OK, "OK").flex(1);
           line.addButton(RESOURCE_ID_LOAD, "Load...").flex(1);
         },
         5)
        .fixed(row + 4);
    b.commitPending();
    stackHeight = b.height();
  }
  if (!first || !Window_IsAlive(frame, serial)) return;
  const int32_t w = 320 + 16;
  const int32_t h = Frame_GetTitleHeight(frame) + stackHeight + 16;
  Window_Resize(frame, w, h, 0);
  if (!Window_IsAlive(frame, serial)) return;
  Window_Center(frame);
  frame->layout.minWidth = frame->layout.maxWidth = w;
  frame->layout.minHeight = frame->layout.maxHeight = h;
}

void OrvexPlugin_paintResourcePreview(WINDOW* window, int32_t width, int32_t height) {
  RenderDriver* driver = Render_Driver();
  if (!driver) return;
  Window_CallClassPaint(window, width, height);
  if (driver->fillRect) {
    driver->fillRect(0, 0, width, 1, kBorderColour);
    driver->fillRect(0, height - 1, width, 1, kBorderColour);
    driver->fillRect(0, 0, 1, height, kBorderColour);
    driver->fillRect(width - 1, 0, 1, height, kBorderColour);
  }
  ResourceEntry* entry = OrvexPlugin_liveInspectedResource();
  if (!entry || !driver->drawBitmapStretched) return;
  Resource* resource = Resources_Get(entry->name.c_str());
  Bitmap* bitmap = resource ? resource->bitmap() : nullptr;
  if (bitmap) {
    const int32_t iw = bitmap->width >> bitmap->scaleShift;
    const int32_t ih = bitmap->height >> bitmap->scaleShift;
    if (iw > 0 && ih > 0 && width > 2 && height > 2) {
      // Fit inside the border, keeping the aspect ratio, centred.
      const int32_t room = width - 2;
      const int32_t roomH = height - 2;
      int32_t dw = room;
      int32_t dh = int32_t(int64_t(ih) * room / iw);
      if (dh > roomH) {
        dh = roomH;
        dw = int32_t(int64_t(iw) * roomH / ih);
      }
      driver->drawBitmapStretched(1 + (room - dw) / 2, 1 + (roomH - dh) / 2, bitmap, dw, dh, 0xFFFFFFFFu, 0);
    }
  }
  Resources_Release(resource);
}

intptr_t OrvexPlugin_resourceEditorProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  switch (message) {
    case MSG_INIT:
      if (!OrvexPlugin_liveInspectedResource()) return 0;
      Frame_SetStyle(frame, kEditorFrameStyle);
      OrvexPlugin_buildResourceEditor(frame, 1);
      return 1;
    case MSG_KEYDOWN:
      if (a != KEY_ESCAPE) break;
      // During a move or resize of the dialog Escape puts it back instead.
      if (!Frame_CancelMove(frame)) Window_SendMessage(frame, MSG_CLOSE, 0, 0, 0);
      return 1;
    case MSG_CLOSE:
      // Every edit is applied when it is made, the name being typed too:
      // closing is "OK".
      if (TextField_CommitFocused(frame)) Window_EndModal(frame, 1);
      return 1;
    case MSG_TEXT_CHANGED:
    case MSG_CHANGE_END: {
      if (id != RESOURCE_ID_NAME) break;
      ResourceEntry* entry = OrvexPlugin_liveInspectedResource();
      WINDOW* field = Window_FindById(frame, RESOURCE_ID_NAME);
      if (!entry || !field) return 1;
      const char* text = TextField_GetText(field);
      const bool ok = NameAcceptable(entry, text);
      TextField_SetTextColor(field, ok ? 0 : kInvalidColour);
      if (message != MSG_CHANGE_END) return 1;
      if (!ok) {
        TextField_SetText(field, entry->name.c_str());
        TextField_SetTextColor(field, 0);
        return 1;
      }
      if (String_Compare(text, entry->name.c_str()) == 0) return 1;
      dstring newName(64);
      newName.set(text);
      dstring doText(256);
      dstring undoText(256);
      doText.set("<RESOURCE name=\"");
      Project_AppendEscaped(&doText, entry->name.c_str());
      doText.append("\" rename=\"");
      Project_AppendEscaped(&doText, newName.c_str());
      doText.append("\"/>");
      undoText.set("<RESOURCE name=\"");
      Project_AppendEscaped(&undoText, newName.c_str());
      undoText.append("\" rename=\"");
      Project_AppendEscaped(&undoText, entry->name.c_str());
      undoText.append("\"/>");
      RunAction("Rename resource", &doText, &undoText);
      return 1;
    }
    case MSG_ITEM_CHECKED: {
      if (id != RESOURCE_ID_SCALE) break;
      ResourceEntry* entry = OrvexPlugin_liveInspectedResource();
      const int32_t state = c ? 1 : 0;
      if (!entry || state == entry->scaleShift) return 1;
      dstring doText(128);
      dstring undoText(128);
      doText.set("<RESOURCE name=\"");
      Project_AppendEscaped(&doText, entry->name.c_str());
      doText.appendf("\" rescale=\"%d\"/>", state);
      undoText.set("<RESOURCE name=\"");
      Project_AppendEscaped(&undoText, entry->name.c_str());
      undoText.appendf("\" rescale=\"%d\"/>", entry->scaleShift);
      RunAction("Change resource scale", &doText, &undoText);
      return 1;
    }
    case MSG_BUTTON_PUSHED:
      if (id == RESOURCE_ID_OK) {
        Window_EndModal(frame, 1);
        return 1;
      }
      if (id == RESOURCE_ID_LOAD) {
        const uint64_t serial = Window_GetSerial(frame);
        std::unique_ptr<dstring[]> owned;
        int32_t count = 0;
        const int32_t chosen = ChoosePngFiles(0, &owned, &count);
        // The chooser ran frames: the window and the resource are checked again.
        if (!chosen || !Window_IsAlive(frame, serial)) return 1;
        ResourceEntry* entry = OrvexPlugin_liveInspectedResource();
        if (!entry) return 1;
        std::unique_ptr<uint8_t[]> bytes;
        int64_t size = 0;
        const ReadResult r = ReadPng(owned[0].c_str(), &bytes, &size);
        if (r != READ_OK) {
          dstring message(256);
          message.printf("%s %s", Path_FileNamePart(owned[0].c_str()), ReasonText(r));
          MessageBox_ShowText("Update resource", &message, MB_OK, frame);
          return 1;
        }
        dstring undoText(256);
        if (!entry->writeXml(&undoText, 3)) {
          // Without the current image in the undo text the update could not
          // be undone: it is not made.
          dstring message(256);
          message.setString(Error_Get());
          MessageBox_ShowText("Update resource", &message, MB_OK, frame);
          return 1;
        }
        dstring doText(size_t(size) * 4 / 3 + 256);
        doText.set("<RESOURCE name=\"");
        Project_AppendEscaped(&doText, entry->name.c_str());
        // The reader takes the scale of an element with image data from the
        // element, so the current flag is written to keep it.
        doText.appendf("\" scale=\"%d\" type=\"png\" data=\"", entry->scaleShift);
        if (!Base64_EncodeToString(&doText, bytes.get(), size_t(size))) return 1;
        doText.append("\"/>");
        RunAction("Update resource", &doText, &undoText);
        if (Window_IsAlive(frame, serial)) OrvexPlugin_buildResourceEditor(frame, 0);
        return 1;
      }
      return 1;
    default:
      break;
  }
  return Window_CallClassProc(frame, message, a, b, c);
}

int32_t OrvexPlugin_runResourceEditor(WINDOW* owner) {
  if (!OrvexPlugin_liveInspectedResource()) return 0;
  WINDOW* frame = Window_Create("FRAME", "Edit Resource", WindowLayout_Of(0, 0, 336, 400), owner, 0,
                                WindowCreatedCallback());
  if (!frame) return 0;
  const uint64_t serial = Window_GetSerial(frame);
  Window_SetProc(frame, OrvexPlugin_resourceEditorProc, 1);
  int32_t result = 0;
  if (Window_IsAlive(frame, serial)) {
    result = Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("resource"));
  }
  if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  return result;
}
