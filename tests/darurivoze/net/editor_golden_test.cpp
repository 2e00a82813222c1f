// Golden pictures of the whole editor window at 1280 x 800, drawn through
// SoftDevice with the built-in fonts, scale 1, hints off and a fixed clock:
// the empty editor, a project with three widgets selected, the Settings
// window, the "Create Object" dialog and a locked container in the project
// tree. With ORVEX_UPDATE_GOLDEN=1 the pictures are written instead of
// compared (look at each one before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "controls/tableview.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_settings.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/headless_surfaces.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;

int64_t FixedClock() { return 5000000; }


// Per channel within 4; a few pixels of a whole window may differ.
constexpr GoldenOptions kWindowTolerance{.tolerance = 4, .strayPixels = 16};

// The main window's pixels after a full redraw (opaque).
std::vector<uint32_t> Capture(WINDOW* main) {
  Window_RedrawAll(1);
  std::vector<uint32_t> pixels = HeadlessSurfaces()[main->nativeWindow];
  pixels.resize(size_t(kWidth) * kHeight);
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  return pixels;
}

int32_t NoWait() { return 1; }

// Every change is accepted.
class AcceptingPlugin : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
};

// A box nobody expected fails the test and ends.
void UnexpectedBox(void*, WINDOW* dialog, const char* kind) {
  // The windows the pictures are taken of run their own loops.
  const std::string title = dialog->text.c_str();
  if (title == "Settings" || title == "Create Object") return;
  ADD_FAILURE() << "unexpected dialog " << kind << ": " << dialog->text.c_str();
  Window_EndModal(dialog, 0);
}

// Captures the first frame of a modal loop, then ends it.
std::vector<uint32_t> g_captured;
bool g_capturedOnce = false;
int32_t CaptureModal(WINDOW* window, void* user) {
  if (g_capturedOnce) return 1;
  g_capturedOnce = true;
  g_captured = Capture(static_cast<WINDOW*>(user));
  Window_EndModal(window, 0);
  return 1;
}

class EditorGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsHeadless_Reset();
    Display_SetBackend(nullptr);
    Display_ResetState();
    DISPLAYINFO monitor{};
    std::snprintf(monitor.name, sizeof(monitor.name), "Golden");
    monitor.rect = DisplayRect{0, 0, 1920, 1080};
    monitor.workRect = monitor.rect;
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_SetTestMonitors(&monitor, 1);
    Display_Refresh();
    Clock_SetTimeSource(FixedClock);
    Clock_Start();
    TextEngineHooks_Install();
    ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
    Resources_SetDefaultFontName("tahoma");
    WindowResourceHooks hooks = Window_ResourceManagerHooks();
    Window_SetResourceHooks(&hooks);
    ASSERT_EQ(1, Window_InitSystem());
    Window_UpdateDesktopBounds();
    ASSERT_EQ(1, Controls_RegisterAll());
    RenderWindowDriver driver = HeadlessSurfaces_Driver();
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
    Window_EnableHints(0);
    Window_SetFrameStep(NoWait);
    Window_SetPartialRedraw(0);
    DialogAnswers_Enable(1);
    DialogAnswerSeam seam;
    seam.onFrame = UnexpectedBox;
    Dialog_SetAnswerSeam(&seam);
    Editor_Plugins().append(&plugin_);
    Editor_loadImages();

    EditorDocument& doc = Editor_Document();
    // Every picture starts from a document without a project.
    doc.projectOpen = 0;
    doc.projectPath.clear();
    doc.history.clear(0);
    main_ = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0, {});
    ASSERT_NE(nullptr, main_);
    doc.mainWindow = main_;
    doc.xmlCommandHookSlot = Editor_xmlCommandHook;
    Editor_installEditing();
    Window_SetProc(main_, Editor_mainWindowProc, 1);
    Window_Show(main_, 1, 0);
    ASSERT_NE(nullptr, doc.root);
    ASSERT_NE(nullptr, doc.tree);
    runtime_ = std::make_unique<ControllerRuntime>();
    runtime_->registerWidgetClasses = Widgets_RegisterClasses;
    ASSERT_EQ(1, runtime_->init(doc.root, 800, 600, 64u << 20));
    Editor_RegisterWidgetKinds(doc);
    Editor_installObjects();
    Editor_fileWidgetKinds();
    Editor_buildCreationPalette();
    doc.history.setLimit(100);
    doc.history.clear(0);
    Editor_resetCreationDialog();
  }
  void TearDown() override {
    EditorDocument& doc = Editor_Document();
    Window_SetFrameHook(nullptr, nullptr);
    doc.clearSelection();
    if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, true);
    Editor_PruneItems();
    Editor_UnregisterWidgetKinds(doc);
    Editor_clearCreationKinds();
    if (Window_IsValid(doc.root)) Window_DestroyChildren(doc.root);
    runtime_->shutdown();
    runtime_.reset();
    if (Window_IsValid(main_)) Window_Destroy(main_);
    doc.mainWindow = nullptr;
    doc.root = nullptr;
    doc.tree = nullptr;
    doc.treePanel = nullptr;
    doc.palette = nullptr;
    doc.dockRoot = nullptr;
    doc.panelCount = 0;
    doc.hooks = EditorHooks();
    doc.history.clear(0);
    doc.projectOpen = 0;
    doc.projectPath.clear();
    Editor_releaseButtonImages();
    DialogAnswers_Enable(0);
    Dialog_SetAnswerSeam(nullptr);
    Editor_Plugins().remove(&plugin_);
    Window_SetFrameStep(nullptr);
    Window_ShutdownSystem();
    if (Render_GetBackend()) Render_Uninstall();
    Window_SetResourceHooks(nullptr);
    Clock_SetTimeSource(nullptr);
    Display_ResetState();
    OsHeadless_Reset();
    HeadlessSurfaces().clear();
  }

  void CaptureModalRun(const std::function<void()>& run) {
    g_captured.clear();
    g_capturedOnce = false;
    Window_SetFrameHook(CaptureModal, main_);
    run();
    Window_SetFrameHook(nullptr, nullptr);
  }
  void Apply(const std::string& text) {
    dstring d;
    d.set(text.c_str());
    Editor_Document().doAction("Create", &d, nullptr);
  }

  WINDOW* main_ = nullptr;
  std::unique_ptr<ControllerRuntime> runtime_;
  AcceptingPlugin plugin_;
};

TEST_F(EditorGoldenTest, Empty) {
  Golden_Expect("editor_empty", Capture(main_), kWidth, kHeight, kWindowTolerance);
}

const char* kProject =
    "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Fader\" text=\"Volume\" x=\"40\" y=\"40\" width=\"60\" height=\"200\"/>\n"
    "<WINDOW class=\"Knob\" text=\"Pan\" x=\"140\" y=\"40\" width=\"64\" height=\"64\"/>\n"
    "<WINDOW class=\"Knob\" text=\"Send\" x=\"240\" y=\"40\" width=\"64\" height=\"64\"/>\n"
    "<WINDOW class=\"Text\" text=\"Label\" x=\"140\" y=\"160\" width=\"160\" height=\"48\"/>\n"
    "</WINDOW>\n</COPY>\n";

WINDOW* ChildNamed(WINDOW* parent, const char* text) {
  for (WINDOW* c = parent ? parent->first : nullptr; c; c = c->next) {
    if (std::string(c->text.c_str()) == text) return c;
  }
  return nullptr;
}

TEST_F(EditorGoldenTest, AProjectWithThreeWidgetsSelected) {
  Apply(kProject);
  WINDOW* page = Runtime_FindInterfaceByIndex(Editor_Document().root, 0);
  ASSERT_NE(nullptr, page);
  for (const char* name : {"Volume", "Pan", "Send"}) {
    WINDOW* w = ChildNamed(page, name);
    ASSERT_NE(nullptr, w) << name;
    Editor_toggleSelection(w, 1);
  }
  ASSERT_EQ(3, Editor_Document().selection.count);
  Editor_Document().rebuildInspector();
  Golden_Expect("editor_three_selected", Capture(main_), kWidth, kHeight, kWindowTolerance);
}

TEST_F(EditorGoldenTest, TheSettingsWindow) {
  CaptureModalRun([] { Editor_openSettings(); });
  ASSERT_FALSE(g_captured.empty());
  Golden_Expect("editor_settings", g_captured, kWidth, kHeight, kWindowTolerance);
}

TEST_F(EditorGoldenTest, TheCreateObjectDialog) {
  CaptureModalRun([] { Editor_runCreationDialog(); });
  ASSERT_FALSE(g_captured.empty());
  Golden_Expect("editor_create_object", g_captured, kWidth, kHeight, kWindowTolerance);
}

// The pixels of a box of the captured window that stand out from the box's
// most common colour (its background): some channel apart by more than 96.
int32_t StandingOut(const std::vector<uint32_t>& pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::map<uint32_t, int32_t> counts;
  for (int32_t j = std::max(y, 0); j < std::min(y + h, kHeight); ++j)
    for (int32_t i = std::max(x, 0); i < std::min(x + w, kWidth); ++i) counts[pixels[size_t(j) * kWidth + i]]++;
  uint32_t background = 0;
  int32_t most = -1;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, background = colour;
  int32_t out = 0;
  for (const auto& [colour, n] : counts) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t a = int32_t((colour >> shift) & 0xFF), b = int32_t((background >> shift) & 0xFF);
      if (a - b > 96 || b - a > 96) {
        out += n;
        break;
      }
    }
  }
  return out;
}

TEST_F(EditorGoldenTest, TreeAndPaletteLabelsStandOutFromTheirRows) {
  Apply(kProject);
  WINDOW* page = Runtime_FindInterfaceByIndex(Editor_Document().root, 0);
  ASSERT_NE(nullptr, page);
  Editor_toggleSelection(ChildNamed(page, "Pan"), 1);
  const std::vector<uint32_t> pixels = Capture(main_);
  const int32_t left = Window_GetOriginX(main_), top = Window_GetOriginY(main_);

  // Every row of the project tree, selected ("Pan") or not.
  WINDOW* tree = Editor_Document().tree;
  ASSERT_NE(nullptr, tree);
  const int32_t tx = Window_GetOriginX(tree) - left, ty = Window_GetOriginY(tree) - top;
  int32_t rows = 0, selected = 0;
  std::vector<TREEITEM*> items;
  for (TREEITEM* i = Tree_GetRootItem(tree); i; i = TreeItem_GetNext(i)) {
    items.push_back(i);
    for (TREEITEM* c = TreeItem_GetFirstChild(i); c; c = TreeItem_GetNext(c)) items.push_back(c);
  }
  for (TREEITEM* item : items) {
    if (!item->text[0] || !(item->flags & TREEITEM_SHOWN)) continue;
    SCOPED_TRACE(item->text);
    const int32_t rowHeight = static_cast<TREEWINDOW*>(tree)->rowHeight;
    EXPECT_GT(StandingOut(pixels, tx + item->labelX, ty + item->labelY, item->labelWidth, rowHeight), 15)
        << "the label reads on its row";
    ++rows;
    selected += (item->flags & TREEITEM_SELECTED) ? 1 : 0;
  }
  EXPECT_GE(rows, 4) << "the page and its four widgets";
  EXPECT_EQ(1, selected);

  // Every palette cell shown whole: the section header and the kinds.
  WINDOW* table = Window_FindById(Editor_Document().palette, EDITOR_PALETTE_TABLE_ID);
  if (!table) table = Editor_Document().palette;
  ASSERT_NE(nullptr, table);
  const int32_t px = Window_GetOriginX(table) - left, py = Window_GetOriginY(table) - top;
  const int32_t visible = Window_GetHeight(table);
  int32_t cells = 0;
  for (int32_t n = 0; TableViewCellRecord* cell = TableView_GetCell(table, n); ++n) {
    const TableViewCellConfiguration& c = cell->effective;
    const int32_t x = cell->x + c.insetLeft + cell->titleRect.x;
    const int32_t y = cell->y - static_cast<TABLEVIEWWINDOW*>(table)->scrollY + c.insetTop + cell->titleRect.y;
    if (y < 0 || y + cell->titleRect.height > visible || cell->titleRect.width <= 0) continue;
    SCOPED_TRACE(c.title);
    EXPECT_GT(StandingOut(pixels, px + x, py + y, cell->titleRect.width, cell->titleRect.height), 15)
        << "the title reads on its cell";
    ++cells;
  }
  EXPECT_GE(cells, 2) << "the header and at least one kind are shown";
}

TEST_F(EditorGoldenTest, ALockedContainerInTheTree) {
  Apply("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
        "<WINDOW class=\"Container\" text=\"Group\" x=\"40\" y=\"40\" width=\"300\" height=\"200\">\n"
        "<WINDOW class=\"Knob\" text=\"Inner\" x=\"20\" y=\"20\" width=\"64\" height=\"64\"/>\n"
        "</WINDOW>\n</WINDOW>\n</COPY>\n");
  EditorDocument& doc = Editor_Document();
  WINDOW* page = Runtime_FindInterfaceByIndex(doc.root, 0);
  ASSERT_NE(nullptr, page);
  WINDOW* group = ChildNamed(page, "Group");
  ASSERT_NE(nullptr, group);
  Object_From(group)->objectFlags |= OBJECT_GROUP;
  doc.setItemLocked(group, 1);
  EditorItem* item = Editor_ItemOf(group);
  ASSERT_NE(nullptr, item);
  ASSERT_NE(nullptr, item->treeItem);
  TreeItem_SetOpen(item->treeItem, 1);
  Editor_selectItem(group, 1);
  // A locked container hides what it holds from the project tree: "Inner"
  // keeps its item, hidden, and "Group" shows no expander.
  WINDOW* inner = ChildNamed(group, "Inner");
  ASSERT_NE(nullptr, inner);
  ASSERT_NE(nullptr, Editor_ItemOf(inner));
  ASSERT_NE(nullptr, Editor_ItemOf(inner)->treeItem);
  EXPECT_EQ(0u, Editor_ItemOf(inner)->treeItem->flags & TREEITEM_SHOWN);
  Golden_Expect("editor_locked_container", Capture(main_), kWidth, kHeight, kWindowTolerance);
}

}  // namespace
