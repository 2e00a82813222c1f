// The main window's dock layout.
#include "darurivoze/editor_docks.h"

#include "controls/control.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_tree.h"
#include "graphics/resources.h"

namespace {

constexpr uint32_t kRootDockFlags = 3;
constexpr uint32_t kSideDockFlags = 2;
constexpr int32_t kPanelMinWidth = 230;
constexpr int32_t kMaxPanels = 16;

WINDOW* Create(const char* className, const char* text, WINDOW* parent, uint32_t id, const WindowLayout& layout,
               const WindowCreatedCallback& init) {
  return Window_Create(className, text, layout, parent, id, init);
}

}  // namespace

void Editor_panelPaint(WINDOW* panel, int32_t width, int32_t height) {
  Window_CallClassPaint(panel, width, height);
  ScrollBar_Paint(panel, width, height);
}

WINDOW* Editor_createDocks(WINDOW* mainWindow, int32_t top, int32_t bottom) {
  EditorDocument& doc = Editor_Document();
  const WindowLayout stretched = WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH);

  WINDOW* root = Create("DOCK", "", mainWindow, 0, WindowLayout_Of(0, top, 0, bottom, LAYOUT_STRETCH), [](WINDOW* w) {
    if (Resource* font = Resources_GetFont(nullptr, 10, 0)) {
      Window_SetFont(w, font);
      Resources_Release(font);
    }
    Dock_SetFlags(w, kRootDockFlags);
    Window_SetTransparent(w, 1);
  });
  doc.dockRoot = root;
  if (!root) return nullptr;

  WINDOW* canvas = Create("FRAME", "ORVEX", root, 0, stretched, [&](WINDOW* w) {
    Frame_SetStyle(w, 514);
    // The runtime fills the device area with the frame's colour word: black,
    // as the device's screen and the zoomed canvas show it, so that the logo
    // of an empty project and the widgets' white labels stand out.
    Window_SetColor(w, 0);
    doc.root = w;
    // Kind 0: the container procedure and painter come with the record.
    doc.createItem(w, nullptr, nullptr, 0);
    Dock_AddWindowAt(root, w, 0, 0, 1);
  });
  if (!canvas) doc.root = nullptr;

  Create("DOCK", "OBJECT", root, EDITOR_OBJECT_DOCK_ID, stretched, [&](WINDOW* dock) {
    Dock_AddWindow(canvas, dock, DOCK_ZONE_LEFT, 100, 1);
    Dock_SetFlags(dock, kSideDockFlags);
    Create("FRAME", "Properties", dock, EDITOR_PROPERTIES_ID, stretched, [&](WINDOW* panel) {
      Frame_SetStyle(panel, 512);
      // The body drawn from the frame's border image lets what lies below
      // show through: transparent, so that a partial redraw repaints below
      // it as a full one does, and rows of a page that went do not stay.
      Window_SetTransparent(panel, 1);
      Dock_AddWindow(dock, panel, DOCK_ZONE_LEFT, 100, 0);
      Window_SetProcs(panel, Editor_selectionMenuProc, Editor_panelPaint, 1);
      if (doc.panelCount < kMaxPanels) doc.addInspectorPanel(panel);
      WindowLayout layout = panel->layout;
      layout.minWidth = kPanelMinWidth;
      Window_SetLayout(panel, &layout);
    });
  });

  WINDOW* project = Create("FRAME", "PROJECT", root, 0, stretched, [&](WINDOW* w) {
    Frame_SetStyle(w, 576);
    Window_SetProc(w, Editor_objectTreeProc, 1);
    Dock_AddWindow(canvas, w, DOCK_ZONE_RIGHT, -1, 1);
  });
  doc.treePanel = project;

  WINDOW* creation = Create("DOCK", "CREATION", root, EDITOR_CREATION_DOCK_ID, stretched, [&](WINDOW* dock) {
    Dock_AddWindow(project, dock, DOCK_ZONE_BOTTOM, 100, 1);
    Dock_SetFlags(dock, kSideDockFlags);
    doc.palette = Create("FRAME", "Palette", dock, 0, stretched, [&](WINDOW* palette) {
      Frame_SetStyle(palette, 576);
      Window_SetProc(palette, Editor_creationTableProc, 1);
      Dock_AddWindow(dock, palette, DOCK_ZONE_LEFT, 100, 0);
    });
  });
  return creation;
}
