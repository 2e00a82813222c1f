// The layer table's CMake side (cmake/Orvex.cmake): a small project with a
// table of its own is configured and built. orvex_library and orvex_program
// take each row's sources and links from the table, so a library links what
// its row lists without saying so, and a program gets the file its row
// names out of its folder's library; each compiles against the headers its
// row may use alone. Configuring fails where a CMakeLists
// links a library of the table by hand, builds a library the table does not
// know, or the table itself is broken.
#include <string>

#include "tools/tool_fixture.h"

namespace {

using toolfix::Outcome;
namespace fs = std::filesystem;

class LayersCmakeTest : public toolfix::ScratchTest {
 protected:
  LayersCmakeTest() : ScratchTest("orvex-layers-cmake") {}

  // A project whose src/ has two libraries and a program: low/low.cpp,
  // high/high.cpp (which calls into low) and high/main.cpp (which calls
  // into high and answers 0 when both answered).
  fs::path Project(const std::string& name, const std::string& table, const std::string& targets) {
    const fs::path source = dir_ / name;
    Write(source / "CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.25)\n"
          "project(LayersFixture CXX)\n"
          "set(CMAKE_CXX_STANDARD 20)\n"
          "set(ORVEX_LAYERS_FILE ${PROJECT_SOURCE_DIR}/layers.txt)\n"
          "include(" ORVEX_SOURCE_DIR "/cmake/Orvex.cmake)\n" +
              targets);
    Write(source / "layers.txt", table);
    Write(source / "src/low/low.cpp", "int Low_Value() { return 7; }\n");
    Write(source / "src/high/high.cpp", "int Low_Value();\nint High_Value() { return Low_Value() + 1; }\n");
    Write(source / "src/high/main.cpp", "int High_Value();\nint main() { return High_Value() == 8 ? 0 : 1; }\n");
    return source;
  }

  // Configures the project and, when asked, builds it and runs the program.
  Outcome Run(const fs::path& source, bool build) {
    const fs::path out = source / "build";
    const fs::path log = source / "log.txt";
    std::string command = std::string("'") + ORVEX_CMAKE_COMMAND + "' -S '" + source.string() + "' -B '" +
                          out.string() + "' -DCMAKE_CXX_COMPILER='" + ORVEX_CXX_COMPILER +
                          "' -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O0 -g0' > '" + log.string() +
                          "' 2>&1";
    if (build) {
      command += " && '" + std::string(ORVEX_CMAKE_COMMAND) + "' --build '" + out.string() + "' >> '" +
                 log.string() + "' 2>&1 && '" + (out / "prog").string() + "' >> '" + log.string() + "' 2>&1";
    }
    Outcome outcome = ScratchTest::Run(command, log);
    const std::string text = outcome.output;
    outcome.output.clear();
    // CMake wraps its messages: runs of blanks and line ends read as one
    // blank.
    for (const char c : text) {
      const bool blank = c == ' ' || c == '\n' || c == '\t';
      if (!blank) {
        outcome.output += c;
      } else if (!outcome.output.empty() && outcome.output.back() != ' ') {
        outcome.output += ' ';
      }
    }
    return outcome;
  }
};

const char kTable[] =
    "# two libraries and a program\n"
    "low low/ :\n"
    "high high/ : low\n"
    "prog high/main.cpp : high\n";

// high links low and prog links high only because the table says so; the
// program's main.cpp is not in high (else prog had no source, or two
// programs' mains would meet).
TEST_F(LayersCmakeTest, LibrariesAndProgramsTakeSourcesAndLinksFromTheTable) {
  const Outcome outcome =
      Run(Project("clean", kTable, "orvex_library(low)\norvex_library(high)\norvex_program(prog)\n"), true);
  EXPECT_EQ(0, outcome.status) << outcome.output;
}

// A library compiles against the headers its row may use alone: the header
// of a library beside its row does not compile, in quotes or in angle
// brackets, while the header of a library the row lists does.
TEST_F(LayersCmakeTest, AHeaderTheRowMayNotUseDoesNotCompile) {
  const fs::path source =
      Project("headers",
              "low low/ :\n"
              "side side/ :\n"
              "high high/ : low\n"
              "prog high/main.cpp : high side\n",
              "orvex_library(low)\norvex_library(side)\norvex_library(high)\norvex_program(prog)\n");
  Write(source / "src/low/low.h", "int Low_Value();\n");
  Write(source / "src/side/side.h", "int Side_Value();\n");
  Write(source / "src/side/side.cpp", "int Side_Value() { return 1; }\n");
  struct Case {
    const char* what;
    const char* include;
    bool builds;
  };
  const Case cases[] = {
      {"a listed library's header", "#include \"low/low.h\"", true},
      {"a listed library's header in angle brackets", "#include <low/low.h>", true},
      {"the header of a library beside the row", "#include \"side/side.h\"", false},
      {"the same in angle brackets", "#include <side/side.h>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(source / "src/high/high.cpp",
          std::string(c.include) + "\nint Low_Value();\nint High_Value() { return Low_Value() + 1; }\n");
    const Outcome outcome = Run(source, true);
    EXPECT_EQ(c.builds, outcome.status == 0) << outcome.output;
    if (!c.builds) {
      EXPECT_NE(std::string::npos, outcome.output.find("side/side.h")) << outcome.output;
    }
  }
}

TEST_F(LayersCmakeTest, RefusesLinksBesideTheTableAndRowsItDoesNotHave) {
  struct Case {
    const char* what;
    const char* table;
    const char* targets;
    const char* says;
  };
  const Case cases[] = {
      {"a library of the table linked by hand", kTable,
       "orvex_library(low)\norvex_library(high DEPS low)\norvex_program(prog)\n", "listed in"},
      {"a library of the table linked privately by hand", kTable,
       "orvex_library(low)\norvex_library(high PRIVATE_DEPS low)\norvex_program(prog)\n", "listed in"},
      {"a library with no row", kTable,
       "orvex_library(low)\norvex_library(high)\norvex_library(other)\norvex_program(prog)\n",
       "other has no row"},
      {"a row that uses a library with no row", "low low/ : nothing\nhigh high/ : low\nprog high/main.cpp : high\n",
       "orvex_library(low)\n", "low uses nothing, which has no row"},
      {"a cycle", "low low/ : high\nhigh high/ : low\nprog high/main.cpp : high\n",
       "orvex_library(low)\norvex_library(high)\norvex_program(prog)\n", "reaches itself"},
      {"a program with no file", "low low/ :\nhigh high/ : low\nprog high/none.cpp : high\n",
       "orvex_library(low)\norvex_library(high)\norvex_program(prog)\n", "gives it no source"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Run(Project("case" + std::to_string(index++), c.table, c.targets), false);
    EXPECT_NE(0, outcome.status) << outcome.output;
    EXPECT_NE(std::string::npos, outcome.output.find(c.says)) << outcome.output;
  }
}

}  // namespace
