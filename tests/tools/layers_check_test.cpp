// The layer check (tools/check-layers.sh over the table cmake/layers.txt):
// small source trees, each with one file and one include, are checked
// against the project's own table. An include that reaches a library its
// row may not use fails and names the file, in quotes or in angle
// brackets; the edges the table allows, directly or through the libraries
// a row lists, pass. A table of its own
// shows the rules of the table itself: the longest path owns a file, and a
// broken table fails.
#include <string>
#include <vector>

#include "tools/tool_fixture.h"

namespace {

using toolfix::Outcome;
namespace fs = std::filesystem;

class LayersCheckTest : public toolfix::ScratchTest {
 protected:
  LayersCheckTest() : ScratchTest("orvex-layers") {}

  // Runs the check over <root> (which holds src/) with the given table.
  Outcome Check(const fs::path& root, const fs::path& table) {
    const fs::path log = dir_ / "log.txt";
    const std::string command = std::string("bash '") + ORVEX_SOURCE_DIR + "/tools/check-layers.sh' --table '" +
                                table.string() + "' '" + root.string() + "' > '" + log.string() + "' 2>&1";
    return Run(command, log);
  }

  static fs::path ProjectTable() { return fs::path(ORVEX_SOURCE_DIR) / "cmake" / "layers.txt"; }

};

struct Edge {
  const char* what;
  const char* file;     // below src/
  const char* include;  // the whole include line
  bool passes;
};

// Edges between the project's libraries, checked against the project's
// table.
TEST_F(LayersCheckTest, RefusesEdgesTheTableDoesNotAllowAndPassesTheOthers) {
  const Edge edges[] = {
      // The bridge stands on the platform core alone.
      {"bridge -> widgets", "bridge/daemon_peers.cpp", "#include \"widgets/widget.h\"", false},
      {"bridge -> runtime", "bridge/daemon.cpp", "#include \"runtime/runtime.h\"", false},
      {"bridge -> graphics", "bridge/midi_ports.cpp", "#include \"graphics/render.h\"", false},
      {"bridge -> OSC codec", "bridge/daemon_1.cpp", "#include \"osc/osc.h\"", true},
      {"bridge -> platform core", "bridge/daemon_2.cpp", "#include \"platform/xml.h\"", true},
      {"bridge -> host, through the core", "bridge/daemon_3.cpp", "#include \"platform/host/net.h\"", true},
      {"bridge -> base, through the codec", "bridge/daemon.h", "#include \"platform/memory.h\"", true},
      // The editor in three libraries: core < panels < plug-in.
      {"editor core -> plug-in", "darurivoze/editor_document.cpp",
       "#include \"darurivoze/orvexplugin/orvex_plugin.h\"", false},
      {"editor core -> panels", "darurivoze/editor_inspector.cpp",
       "#include \"darurivoze/orvexproperty/property_panel.h\"", false},
      {"panels -> plug-in", "darurivoze/orvexproperty/property_panel.cpp",
       "#include \"darurivoze/orvexplugin/plugin_tree.h\"", false},
      {"plug-in -> panels", "darurivoze/orvexplugin/orvex_plugin.cpp",
       "#include \"darurivoze/orvexproperty/property_panel.h\"", true},
      {"plug-in -> editor core", "darurivoze/orvexplugin/plugin_tree.cpp", "#include \"darurivoze/editor_tree.h\"",
       true},
      {"plug-in -> bridge", "darurivoze/orvexplugin/plugin_bridge.cpp", "#include \"bridge/daemon.h\"", true},
      // Only the plug-in runs the bridge.
      {"editor core -> bridge", "darurivoze/editor_main_1.cpp", "#include \"bridge/daemon.h\"", false},
      {"panels -> bridge", "darurivoze/orvexproperty/pages_leds.cpp", "#include \"bridge/midi_tables.h\"", false},
      {"panels -> widgets, through the core", "darurivoze/orvexproperty/pages_fader.cpp",
       "#include \"widgets/fader.h\"", true},
      {"the editor program -> plug-in", "darurivoze/main.cpp", "#include \"darurivoze/orvexplugin/orvex_plugin.h\"",
       true},
      {"editor core -> daemon", "darurivoze/editor_main.cpp", "#include \"daemon/daemon_main.h\"", false},
      // The daemon: no script language, runtime, widgets or editor.
      {"daemon -> runtime", "daemon/daemon_window.cpp", "#include \"runtime/runtime.h\"", false},
      {"daemon -> script", "daemon/daemon_window_1.cpp", "#include \"script/value.h\"", false},
      {"daemon -> editor", "daemon/daemon_main.cpp", "#include \"darurivoze/editor_main.h\"", false},
      {"daemon -> bridge", "daemon/daemon_main_1.cpp", "#include \"bridge/daemon.h\"", true},
      {"daemon -> controls", "daemon/daemon_setup.cpp", "#include \"controls/button.h\"", true},
      // The bridge serves the editor and the daemon alone.
      {"runtime -> bridge", "runtime/midi_in.cpp", "#include \"bridge/midi_ports.h\"", false},
      {"widgets -> bridge", "widgets/fader.cpp", "#include \"bridge/daemon.h\"", false},
      // The platform's layers.
      {"OSC codec -> platform core", "osc/osc.cpp", "#include \"platform/parse.h\"", false},
      {"OSC codec -> base", "osc/osc_1.cpp", "#include \"platform/strings.h\"", true},
      {"base -> host", "platform/memory.cpp", "#include \"platform/host/thread.h\"", false},
      {"base's test header -> core", "platform/memory_testing.h", "#include \"platform/vfs.h\"", false},
      {"host -> platform core", "platform/host/prefs.cpp", "#include \"platform/parse.h\"", false},
      {"host -> base", "platform/host/prefs_1.cpp", "#include \"platform/memory_testing.h\"", true},
      {"platform core -> window system", "platform/vfs.cpp", "#include \"window/window.h\"", false},
      {"platform core -> graphics", "platform/display.cpp", "#include \"graphics/render.h\"", false},
      {"graphics -> window system", "graphics/render.cpp", "#include \"window/window.h\"", false},
      {"window system -> program entry", "window/window_core.cpp", "#include \"app/app_main.h\"", false},
      {"window system -> graphics", "window/window_draw.cpp", "#include \"graphics/render.h\"", true},
      {"program entry -> graphics", "app/app_main.cpp", "#include \"graphics/d3d_backend.h\"", true},
      {"script -> graphics", "script/machine.cpp", "#include \"graphics/colour.h\"", false},
      {"script -> window system", "script/machine_1.cpp", "#include \"window/window.h\"", false},
      {"controls -> program entry", "controls/menu.cpp", "#include \"app/app_frame.h\"", false},
      {"controls -> runtime", "controls/menu_1.cpp", "#include \"runtime/object.h\"", false},
      {"widgets -> runtime", "widgets/fader_1.cpp", "#include \"runtime/object.h\"", true},
      {"widgets -> editor", "widgets/fader_2.cpp", "#include \"darurivoze/editor_document.h\"", false},
      // Operating-system headers belong to the host layer.
      {"graphics -> SDL", "graphics/render_1.cpp", "#include <SDL.h>", false},
      {"window system -> POSIX", "window/window_core_1.cpp", "#include <unistd.h>", false},
      {"bridge -> sockets", "bridge/daemon_4.cpp", "#include <sys/socket.h>", false},
      {"host -> SDL", "platform/host/oswindow_sdl.cpp", "#include <SDL.h>", true},
      {"host -> ALSA", "platform/host/midi_alsa.cpp", "#include <alsa/asoundlib.h>", true},
      {"bridge -> the C++ library", "bridge/daemon_5.cpp", "#include <vector>", true},
      // A project header in angle brackets is a project header all the same.
      {"bridge -> widgets in angle brackets", "bridge/daemon_6.cpp", "#include <widgets/fader.h>", false},
      {"editor core -> bridge in angle brackets", "darurivoze/editor_project.cpp", "#include <bridge/daemon.h>",
       false},
      {"base -> host in angle brackets", "platform/strings.cpp", "#  include <platform/host/thread.h>", false},
      {"plug-in -> widgets in angle brackets", "darurivoze/orvexplugin/plugin_tree_1.cpp", "#include <widgets/fader.h>",
       true},
      {"host -> base in angle brackets", "platform/host/prefs_2.cpp", "#include <platform/memory.h>", true},
  };
  // One tree holds every case (each in a file of its own): the check names
  // the files of the refused edges and no other. A second tree holds only
  // the allowed edges and passes.
  const fs::path all = dir_ / "all";
  const fs::path allowed = dir_ / "allowed";
  for (const Edge& edge : edges) {
    const std::string text = std::string("// fixture\n") + edge.include + "\nint fixture_value = 0;\n";
    Write(all / "src" / edge.file, text);
    if (edge.passes) Write(allowed / "src" / edge.file, text);
  }
  const Outcome outcome = Check(all, ProjectTable());
  EXPECT_EQ(1, outcome.status) << outcome.output;
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.what);
    const bool named = outcome.output.find(std::string("src/") + edge.file + ":") != std::string::npos;
    EXPECT_EQ(!edge.passes, named) << outcome.output;
  }
  const Outcome clean = Check(allowed, ProjectTable());
  EXPECT_EQ(0, clean.status) << clean.output;
  EXPECT_EQ("", clean.output);
}

// Many files in one tree: only the wrong ones are named.
TEST_F(LayersCheckTest, NamesEveryWrongFileOfATree) {
  const fs::path root = dir_ / "tree";
  Write(root / "src/bridge/daemon.cpp", "#include \"bridge/daemon.h\"\n#include \"osc/osc.h\"\n");
  Write(root / "src/bridge/daemon_view.cpp", "#include \"widgets/widget.h\"\n");
  Write(root / "src/bridge/kbmouse.cpp", "  #  include \"runtime/runtime.h\"\n");
  Write(root / "src/darurivoze/editor_document.cpp", "#include \"darurivoze/orvexplugin/orvex_plugin.h\"\n");
  Write(root / "src/darurivoze/orvexplugin/orvex_plugin.cpp",
        "#include \"darurivoze/orvexproperty/property_panel.h\"\n#include \"darurivoze/editor_document.h\"\n");
  const Outcome outcome = Check(root, ProjectTable());
  EXPECT_EQ(1, outcome.status) << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("src/bridge/daemon_view.cpp: orvex_bridge includes orvex_widgets"))
      << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("src/bridge/kbmouse.cpp: orvex_bridge includes orvex_runtime"))
      << outcome.output;
  EXPECT_NE(std::string::npos,
            outcome.output.find("src/darurivoze/editor_document.cpp: orvex_editor includes orvex_editor_plugin"))
      << outcome.output;
  EXPECT_EQ(std::string::npos, outcome.output.find("src/bridge/daemon.cpp")) << outcome.output;
  EXPECT_EQ(std::string::npos, outcome.output.find("orvex_plugin.cpp")) << outcome.output;
}

// A file no row owns, and an include of a header no row owns, fail: every
// new folder gets its row (and with it its library) first.
TEST_F(LayersCheckTest, RefusesFilesAndHeadersOutsideTheTable) {
  const fs::path unowned = dir_ / "unowned";
  Write(unowned / "src/newthing/thing.cpp", "int thing = 0;\n");
  Outcome outcome = Check(unowned, ProjectTable());
  EXPECT_EQ(1, outcome.status) << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("src/newthing/thing.cpp: no row")) << outcome.output;

  const fs::path stray = dir_ / "stray";
  Write(stray / "src/widgets/fader.cpp", "#include \"newthing/thing.h\"\n");
  outcome = Check(stray, ProjectTable());
  EXPECT_EQ(1, outcome.status) << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("src/widgets/fader.cpp: includes \"newthing/thing.h\""))
      << outcome.output;
}

// The table's own rules, on a table of its own: the longest path owns a
// file, a file pattern takes files from its folder's row, the edges are
// followed through the libraries a row lists and never backwards.
TEST_F(LayersCheckTest, TheLongestPathOwnsAFileAndEdgesFollowTheRows) {
  const fs::path table = dir_ / "layers.txt";
  Write(table,
        "# a fixture\n"
        "low core/low_*.* :\n"
        "core core/ : low\n"
        "deep core/deep/ : low\n"
        "top top/ : core\n"
        "side side/ :\n"
        "prog top/main.cpp : top side\n");
  struct Case {
    const char* what;
    const char* file;
    const char* include;
    bool passes;
  };
  const Case cases[] = {
      {"file pattern beats its folder", "core/low_a.cpp", "#include \"core/b.h\"", false},
      {"folder row uses the file row", "core/b1.cpp", "#include \"core/low_a.h\"", true},
      {"deeper folder beats its parent", "core/deep/d1.cpp", "#include \"core/b.h\"", false},
      {"deeper folder uses what it lists", "core/deep/d2.cpp", "#include \"core/low_x.h\"", true},
      {"transitive edge", "top/t1.cpp", "#include \"core/low_a.h\"", true},
      {"a library beside the path", "top/t2.cpp", "#include \"core/deep/d.h\"", false},
      {"backwards", "core/b2.cpp", "#include \"top/t.h\"", false},
      {"the program's own file", "top/main.cpp", "#include \"side/s.h\"", true},
      {"the library beside the program's file", "top/t3.cpp", "#include \"side/s.h\"", false},
      {"a library into its program", "top/t4.cpp", "#include \"top/main.cpp\"", false},
  };
  const fs::path root = dir_ / "own";
  for (const Case& c : cases) Write(root / "src" / c.file, std::string(c.include) + "\n");
  const Outcome outcome = Check(root, table);
  EXPECT_EQ(1, outcome.status) << outcome.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool named = outcome.output.find(std::string("src/") + c.file + ":") != std::string::npos;
    EXPECT_EQ(!c.passes, named) << outcome.output;
  }
}

// A broken table fails the check whatever the sources are.
TEST_F(LayersCheckTest, RefusesABrokenTable) {
  struct Case {
    const char* what;
    const char* table;
    const char* says;
  };
  const Case cases[] = {
      {"a library with no row", "a a/ : b\n", "a uses b, which has no row"},
      {"a cycle", "a a/ : b\nb b/ : a\n", "reaches itself"},
      {"a name with two rows", "a a/ :\na b/ :\n", "a has two rows"},
      {"a row without its colon", "a a/ b\n", "a row is"},
  };
  const fs::path root = dir_ / "sources";
  Write(root / "src/a/a.cpp", "int a = 0;\n");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path table = dir_ / ("table" + std::to_string(index++) + ".txt");
    Write(table, c.table);
    const Outcome outcome = Check(root, table);
    EXPECT_NE(0, outcome.status) << outcome.output;
    EXPECT_NE(std::string::npos, outcome.output.find(c.says)) << outcome.output;
  }
}

// The project's own sources keep to the table.
TEST_F(LayersCheckTest, TheProjectPasses) {
  const Outcome outcome = Check(ORVEX_SOURCE_DIR, ProjectTable());
  EXPECT_EQ(0, outcome.status) << outcome.output;
  EXPECT_EQ("", outcome.output);
}

}  // namespace
