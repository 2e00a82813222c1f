// The controller plug-in's start-up and shutdown in the running editor:
// what a first start sets up and writes back, stored preferences taken
// only when they are valid, the canvas frame's procedures, and a project
// opened while a plug-in dialog runs; the shipped skin chosen at start.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/combo.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_docks.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/editor_testing.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "controls/tree.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "platform/host/prefs.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "widgets/canvas.h"

using namespace plugtest;

namespace {

template <class T>
bool Read(const char* name, T* value) {
  return Prefs_ReadBinary(name, value, int32_t(sizeof *value)) != 0;
}

std::string ReadText(const char* name, bool* present = nullptr) {
  dstring text(8192);
  const int32_t ok = Prefs_ReadString(name, &text);
  if (present) *present = ok != 0;
  return text.c_str();
}

class StartupTest : public PluginTest {};

TEST_F(StartupTest, AFirstStartUsesTheDefaultsAndWritesEveryPreferenceBack) {
  int32_t images = 0, width = 0, height = 0, zoom = 0, antialias = -1, filed = 0, iconed = 0;
  bool editorMode = false, rootProc = false, panels = false, docks = false, frameHook = false, monoEven = true;
  int32_t monoFonts = 0;
  bool monoRegistered = false;
  std::string layoutAtStart, layoutOfRoot;
  bool layoutWritten = false;
  ASSERT_EQ(0, RunEditor([&] {
    for (int32_t i = 0; i < ORVEX_PLUGIN_IMAGE_COUNT; ++i) images += OrvexPlugin_Image(i) != nullptr;
    width = Rt().deviceWidth;
    height = Rt().deviceHeight;
    zoom = OrvexPlugin_Instance().zoomSelection;
    antialias = Canvas_GetAntialias();
    editorMode = Rt().mode == RUNTIME_MODE_EDITOR && Rt().initialised;
    WINDOW* canvas = OrvexPlugin_Canvas();
    rootProc = canvas && canvas == Doc().root && Window_GetProc(canvas) == OrvexPlugin_rootMessageProc &&
               Window_GetPaintProc(canvas) == OrvexPlugin_rootPaintProc;
    OrvexPluginState& s = OrvexPlugin_State();
    WINDOW* behavior = OrvexPlugin_Live(s.behaviorPanel, s.behaviorPanelSerial);
    for (int32_t i = 0; i < Doc().panelCount; ++i) panels = panels || Doc().panels[i] == behavior;
    docks = OrvexPlugin_Live(s.mappingDock, s.mappingDockSerial) && OrvexPlugin_Live(s.midiFrame, s.midiFrameSerial) &&
            OrvexPlugin_Live(s.oscFrame, s.oscFrameSerial) && OrvexPlugin_Live(s.scriptFrame, s.scriptFrameSerial) &&
            Window_FindById(Doc().dockRoot, ORVEX_ID_MAPPING_DOCK) != nullptr;
    for (int32_t c = 0; c < ORVEX_PALETTE_CATEGORIES; ++c) filed += Editor_creationKindCount(c);
    for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
      OrvexObject* kind = Editor_WidgetKind(i);
      if (kind && kind->category && kind->icon) ++iconed;
    }
    // The default layout was applied and written back at once.
    layoutAtStart = ReadText("DockLayoutV2", &layoutWritten);
    dstring saved(8192);
    EXPECT_TRUE(Dock_SaveLayout(Doc().dockRoot, &saved));
    layoutOfRoot = saved.c_str();
    // The monospace fonts of size 11 at both densities, every glyph one cell.
    for (const char* family : {"monospace", "monospace@2x"}) {
      BitmapFont* built = BitmapFont_FindBuiltin(family, 11, 0);
      if (built) ++monoFonts;
      if (built) {
        RenderRect r{};
        monoEven = monoEven && BitmapFont_MeasureText(built, &r, "iiii", -1, 0) ==
                                   BitmapFont_MeasureText(built, &r, "WWWW", -1, 0);
      }
    }
    if (Resource* font = Resources_GetFont("monospace", 11, 0)) {
      // The density the manager's scale asks for.
      monoRegistered = font->data && (font->data == BitmapFont_FindBuiltin("monospace", 11, 0) ||
                                      font->data == BitmapFont_FindBuiltin("monospace@2x", 11, 0));
      Resources_Release(font);
    }
    // The frame hook runs the runtime's tick.
    const uint32_t ticks = Rt().tickCount;
    MainFrame();
    frameHook = Rt().tickCount == ticks + 1;
  }));
  EXPECT_EQ(ORVEX_PLUGIN_IMAGE_COUNT, images) << "every plug-in image loads";
  EXPECT_EQ(667, width);
  EXPECT_EQ(331, height);
  EXPECT_EQ(100, zoom);
  EXPECT_EQ(1, antialias);
  EXPECT_TRUE(editorMode);
  EXPECT_TRUE(rootProc) << "the plug-in's procedures are in front of the runtime's";
  EXPECT_TRUE(panels) << "the Behavior panel is an inspector panel";
  EXPECT_TRUE(docks);
  EXPECT_EQ(22, filed) << "every kind but Gesture is in the palette";
  EXPECT_EQ(22, iconed);
  EXPECT_TRUE(frameHook);
  EXPECT_EQ(2, monoFonts) << "\"monospace\" and \"monospace@2x\" 11 are built in";
  EXPECT_TRUE(monoRegistered);
  EXPECT_TRUE(monoEven);
  EXPECT_TRUE(layoutWritten);
  EXPECT_EQ(layoutOfRoot, layoutAtStart);

  // Shutdown wrote every preference, even unchanged ones.
  int32_t version = 0, w = 0, h = 0, z = 0, port = -1;
  uint32_t ip = 1;
  uint8_t force = 9, retina = 9, aa = 9;
  uint8_t automap[12] = {};
  EXPECT_TRUE(Read("Version", &version));
  EXPECT_EQ(5800, version);
  EXPECT_TRUE(Read("OrvexWidth", &w));
  EXPECT_EQ(667, w);
  EXPECT_TRUE(Read("OrvexHeight", &h));
  EXPECT_EQ(331, h);
  EXPECT_TRUE(Read("CanvasZoomSelection", &z));
  EXPECT_EQ(100, z);
  EXPECT_TRUE(Read("ForceProjectSkin", &force));
  EXPECT_EQ(0, force);
  EXPECT_TRUE(Read("ClientIp", &ip));
  EXPECT_EQ(0u, ip);
  EXPECT_TRUE(Read("ClientPort", &port));
  EXPECT_EQ(0, port);
  EXPECT_TRUE(Read("Automap", &automap));
  EXPECT_TRUE(Read("ImportAsRetina", &retina));
  EXPECT_EQ(0, retina);
  EXPECT_TRUE(Read("CanvasAntiAliasing", &aa));
  EXPECT_EQ(1, aa);
  bool present = false;
  EXPECT_EQ("", ReadText("UserResolutions", &present)) << "an empty list writes an empty text";
  EXPECT_TRUE(present);
  for (const char* name : {"PreferredSkin", "DockLayoutV2", "MappingLayout", "CreationLayout", "ObjectLayout"}) {
    ReadText(name, &present);
    EXPECT_TRUE(present) << name;
  }
}

// An image the plug-in draws with that is missing ends the start: the
// plug-in stops what it started, the editor shows the reason naming the
// image and ends with 1. In a process of its own, since the image stays
// missing for the rest of the process.
TEST_F(StartupTest, AMissingPluginImageEndsTheStartWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);  // a start that does not end is a failure too
        Resources_AddBuiltinBitmap("orvexplugin/trigger_any", nullptr);
        Resources_AddBuiltinBitmap("orvexplugin/trigger_any@2x", nullptr);
        QueueBox(MB_OK);
        const int32_t code = RunEditor(nullptr);
        for (const BoxSeen& box : BoxesSeen()) std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        std::fflush(stderr);
        _exit(code == 1 && BoxesSeen().size() == 1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "Error: The plug-in cannot start: its image .orvexplugin/trigger_any. is missing");
}

TEST_F(StartupTest, TheShippedSkinPixelIsSelectedAndListedInTheSettings) {
  // The build ships the skin beside the programs, this test's included.
  std::string current, path, fader, combo;
  int32_t count = 0;
  bool listed = false;
  ASSERT_EQ(0, RunEditor([&] {
    dstring name;
    Rt().skins.currentName(&name);
    current = name.c_str();
    path = SkinManager_CurrentPath(Rt().skins);
    count = Rt().skins.count();
    for (int32_t i = 0; i < count; ++i) {
      dstring n;
      if (Rt().skins.skinAt(i, &n) && std::string(n.c_str()) == "Pixel") listed = true;
    }
    // A widget image comes from the skin's folder.
    if (Resource* r = Resources_Get("object/fader_bar_top")) {
      if (r->bitmap() && r->source) fader = r->source->path.c_str();
      Resources_Release(r);
    }
    // The Settings page's skin list, with the current skin chosen.
    WINDOW* page = Window_Create("FRAME", "Orvex", WindowLayout_Of(0, 0, 500, 400), Doc().mainWindow,
                                 FourCC("orvx"), WindowCreatedCallback());
    ASSERT_NE(nullptr, page);
    Window_SetProc(page, OrvexPlugin_settingsProc, 1);
    WINDOW* skins = Window_FindById(page, SETTINGS_ID_SKIN);
    ASSERT_NE(nullptr, skins);
    if (COMBOITEM* item = Combo_GetSelectedItem(skins)) {
      dstring t;
      combo = ComboItem_GetText(item, &t);
    }
    Window_Destroy(page);
  }));
  EXPECT_EQ("Pixel", current);
  const std::string suffix = "/Resources/Skins/Pixel";
  ASSERT_GE(path.size(), suffix.size());
  EXPECT_EQ(suffix, path.substr(path.size() - suffix.size()));
  EXPECT_GE(count, 1);
  EXPECT_TRUE(listed);
  EXPECT_EQ(path, fader) << "the widgets take their images from the skin";
  EXPECT_EQ("Pixel", combo);
  EXPECT_EQ("Pixel", ReadText("PreferredSkin")) << "written back at shutdown";
}

TEST_F(StartupTest, StoredPreferencesAreTakenOnlyWhenValid) {
  struct Case {
    const char* name;
    std::function<void()> store;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"zoom outside the table is ignored", [] { int32_t v = 33; EXPECT_TRUE(Prefs_WriteBinary("CanvasZoomSelection", &v, 4)); },
       [] { EXPECT_EQ(100, OrvexPlugin_Instance().zoomSelection); }},
      {"Fit is taken", [] { int32_t v = -1; EXPECT_TRUE(Prefs_WriteBinary("CanvasZoomSelection", &v, 4)); },
       [] { EXPECT_EQ(-1, OrvexPlugin_Instance().zoomSelection); }},
      {"a value of the wrong size is ignored", [] { int16_t v = 50; EXPECT_TRUE(Prefs_WriteBinary("CanvasZoomSelection", &v, 2)); },
       [] { EXPECT_EQ(100, OrvexPlugin_Instance().zoomSelection); }},
      {"a device size beyond the bounds never sizes the canvas",
       [] {
         int32_t w = 100000, h = -5;
         EXPECT_TRUE(Prefs_WriteBinary("OrvexWidth", &w, 4));
         EXPECT_TRUE(Prefs_WriteBinary("OrvexHeight", &h, 4));
       },
       [] {
         EXPECT_EQ(ORVEX_DEVICE_SIZE_MAX, Rt().deviceWidth);
         EXPECT_EQ(ORVEX_DEVICE_SIZE_MIN, Rt().deviceHeight);
       }},
      {"a stored size is taken",
       [] {
         int32_t w = 1024, h = 768;
         EXPECT_TRUE(Prefs_WriteBinary("OrvexWidth", &w, 4));
         EXPECT_TRUE(Prefs_WriteBinary("OrvexHeight", &h, 4));
       },
       [] {
         EXPECT_EQ(1024, Rt().deviceWidth);
         EXPECT_EQ(768, Rt().deviceHeight);
       }},
      {"anti-aliasing off", [] { uint8_t v = 0; EXPECT_TRUE(Prefs_WriteBinary("CanvasAntiAliasing", &v, 1)); },
       [] { EXPECT_EQ(0, Canvas_GetAntialias()); }},
      {"the device address", [] {
         uint32_t ip = 0x0A000102;
         int32_t port = 8002;
         EXPECT_TRUE(Prefs_WriteBinary("ClientIp", &ip, 4));
         EXPECT_TRUE(Prefs_WriteBinary("ClientPort", &port, 4));
       },
       [] {
         EXPECT_EQ(0x0A000102u, Rt().link.deviceAddress);
         EXPECT_EQ(8002, Rt().link.devicePort);
       }},
      {"force the project's skin", [] { uint8_t v = 1; EXPECT_TRUE(Prefs_WriteBinary("ForceProjectSkin", &v, 1)); },
       [] { EXPECT_EQ(1, Rt().applyProjectSkin); }},
      {"a stored layout is loaded and not written at start",
       [] { EXPECT_TRUE(Prefs_WriteText("DockLayoutV2", "")); },
       [] { EXPECT_EQ("", ReadText("DockLayoutV2")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)Prefs_DeleteAll();
    Canvas_SetAntialias(1);
    OrvexPlugin_Instance().zoomSelection = 100;
    c.store();
    ASSERT_EQ(0, RunEditor([&] { c.check(); }));
  }
}

TEST_F(StartupTest, AProjectOpenedWhileAPluginDialogRunsWaitsForItsEnd) {
  const std::string path = (dir_ / "held.qbml").string();
  ASSERT_EQ(0, RunEditor([&] {
    // A project file to open.
    Doc().projectPath.set(path.c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    Doc().projectPath.clear();
    bool heldWhileOpen = false;
    OnDialog("connection", [&](WINDOW* dialog) {
      Editor_openDocument(path.c_str());
      heldWhileOpen = Doc().projectPath.length == 0;
      Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    EXPECT_TRUE(heldWhileOpen) << "no load nests inside the dialog";
    EXPECT_EQ(0, Doc().projectPath.length);
    ASSERT_TRUE(FramesUntil([&] {
      Editor_openHeldDocument();
      return Doc().projectPath.length > 0;
    }));
    EXPECT_EQ(path, std::string(Doc().projectPath.c_str()));
  }));
}

// Opening a project reports each of its records to the inspectors. What
// they do for the reports does not grow with the records: a reported
// record's owner is known without a walk over the project, the MIDI
// message list is built (its texts measured) once, and the shown owner's
// records are listed a few times, not once per record; closing the
// project again likewise.
TEST_F(StartupTest, OpeningAndClosingAProjectCostTheInspectorsTheSameWhateverItHolds) {
  struct Cost {
    uint64_t walks = 0, messageLists = 0, recordLists = 0;
    int32_t records = 0;
  };
  std::vector<Cost> costs;
  ASSERT_EQ(0, RunEditor([&] {
    MainFrame();
    for (int scale : {1, 4}) {
      SCOPED_TRACE(scale);
      const std::string path = (dir_ / ("mapped" + std::to_string(scale) + ".qbml")).string();
      {
        const std::string text = MappedProject(50 * scale, 10 * scale);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
      const MappingListCounts lists = Mapping_listCounts();
      const uint64_t walks = Mapping_ownerWalks();
      ASSERT_EQ(1, Editor_openProject(path.c_str()));
      MainFrame();
      Cost cost;
      cost.records = Editor_ItemCount();
      Editor_runCommand(FourCC("new "), 0);
      MainFrame();
      cost.walks = Mapping_ownerWalks() - walks;
      cost.messageLists = Mapping_listCounts().midiMessages - lists.midiMessages;
      cost.recordLists = Mapping_listCounts().objectRecords - lists.objectRecords;
      costs.push_back(cost);
    }
  }));
  ASSERT_EQ(2u, costs.size());
  EXPECT_GT(costs[1].records, 3 * costs[0].records) << "the larger project shows its records";
  for (const Cost& c : costs) {
    EXPECT_LE(c.walks, 4u);
    EXPECT_LE(c.messageLists, 1u);
    EXPECT_LE(c.recordLists, 8u);
  }
  EXPECT_LE(costs[1].walks, costs[0].walks);
  EXPECT_LE(costs[1].recordLists, costs[0].recordLists);
}

// The runtime reports a record several times while a project file is read
// and its load passes run; the tree item, the errors-list entry and the
// inspectors of each record are brought up to date once, and show what the
// record holds at the end.
TEST_F(StartupTest, OpeningAProjectBringsEachRecordUpToDateOnce) {
  ASSERT_EQ(0, RunEditor([&] {
    MainFrame();
    const std::string path = (dir_ / "reported.qbml").string();
    {
      std::string text = MappedProject(20, 6);
      // A variable and a script that do not compile, in the first widget.
      const size_t at = text.find("<SCRIPT name=\"s0\"");
      ASSERT_NE(std::string::npos, at);
      text.insert(at, "<VARIABLE name=\"broken=w0.x *\"/>\n<SCRIPT name=\"bad\" script=\"local = ;\" "
                      "trigger_name=\"manual\"/>\n");
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(nullptr, f);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    const int64_t before = OrvexPlugin_recordRefreshes();
    ASSERT_EQ(1, Editor_openProject(path.c_str()));
    MainFrame();
    const int32_t records = RecordsUnder(Rt().rootWindow) + (Rt().rootObject != Rt().rootWindow ? RecordsUnder(Rt().rootObject) : 0);
    EXPECT_GT(records, 20 + 6 * 5);
    EXPECT_EQ(records, OrvexPlugin_recordRefreshes() - before);

    // What the tree and the errors list show is the records' final state:
    // an item per listed record with the record's own text, an errors-list
    // entry for each one that does not compile.
    OrvexPlugin& plugin = OrvexPlugin_Instance();
    OBJECT* w0 = nullptr;
    int32_t failing = 0;
    for (WINDOW* page = Rt().rootWindow->first; page; page = page->next) {
      for (WINDOW* w = page->first; w; w = w->next) {
        OBJECT* object = Object_From(w);
        if (!object) continue;
        dstring name;
        Window_GetText(w, &name);
        if (std::string(name.c_str()) == "w0") w0 = object;
        for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
          const std::string what = std::string(name.c_str()) + "." + v->name.c_str();
          if (!(v->flags & (VARIABLE_WIDGET_OUTPUT | VARIABLE_HEAP))) continue;
          TREEITEM* item = OrvexPlugin_elementItem(v);
          ASSERT_NE(nullptr, item) << what;
          dstring shown, expected;
          TreeItem_GetText(item, &shown);
          OrvexPlugin_variableText(v, &expected);
          EXPECT_EQ(std::string(expected.c_str()), std::string(shown.c_str())) << what;
          const bool fails = (v->flags & VARIABLE_HEAP) && !(v->flags & VARIABLE_WIDGET_OUTPUT) &&
                             !OrvexPlugin_variableCompiles(v);
          failing += fails ? 1 : 0;
          EXPECT_EQ(fails, OrvexPlugin_errorEntry(v) != nullptr) << what;
        }
        for (SCRIPT* script = object->scripts.first; script; script = script->next) {
          const bool fails = !OrvexPlugin_scriptCompiles(script);
          failing += fails ? 1 : 0;
          EXPECT_NE(nullptr, OrvexPlugin_elementItem(script)) << script->name();
          EXPECT_EQ(fails, OrvexPlugin_errorEntry(script) != nullptr) << script->name();
        }
      }
    }
    EXPECT_EQ(failing, plugin.errorCount);
    ASSERT_NE(nullptr, w0);
    for (RuntimeExpression* v = w0->variables.first; v; v = v->next) {
      dstring shown;
      if (TREEITEM* item = OrvexPlugin_elementItem(v)) TreeItem_GetText(item, &shown);
      const std::string name = v->name.c_str();
      if (name == "v1") {
        EXPECT_EQ(std::string("v1\x03=w0.x * 5 + 1"), std::string(shown.c_str()));
      } else if (name == "broken") {
        EXPECT_NE(nullptr, OrvexPlugin_errorEntry(v));
      }
    }
    SCRIPT* bad = w0->scripts.first;
    while (bad && std::string(bad->name()) != "bad") bad = bad->next;
    ASSERT_NE(nullptr, bad);
    EXPECT_NE(nullptr, OrvexPlugin_errorEntry(bad));
    Editor_runCommand(FourCC("new "), 0);
    MainFrame();
  }));
}

TEST_F(StartupTest, ShutdownPutsTheCanvasProceduresBackAndLeavesNothingBehind) {
  WindowMessageProc before = nullptr;
  ASSERT_EQ(0, RunEditor([&] { before = OrvexPlugin_State().editorProc; }));
  EXPECT_NE(nullptr, before);
  EXPECT_EQ(0, Rt().initialised);
  EXPECT_EQ(nullptr, Rt().hooks.onWindowLoaded);
  EXPECT_EQ(0, OrvexPlugin_State().started);
  for (int32_t i = 0; i < ORVEX_PLUGIN_IMAGE_COUNT; ++i) EXPECT_EQ(nullptr, OrvexPlugin_Image(i));
  // A second run in the same process starts afresh.
  int32_t filed = 0;
  ASSERT_EQ(0, RunEditor([&] {
    for (int32_t c = 0; c < ORVEX_PALETTE_CATEGORIES; ++c) filed += Editor_creationKindCount(c);
  }));
  EXPECT_EQ(22, filed);
}

}  // namespace
