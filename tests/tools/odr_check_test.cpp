// The one-definition check (cmake/OdrCheck.cmake, run over the project by
// tools/check-odr.sh): a small project of two translation units, one of
// them in a static library the program never calls into, is configured and
// built with the check's flags and link unit. The link must fail where the
// two define one name differently and pass on clean code.
#include <string>

#include "tools/tool_fixture.h"

namespace {

using toolfix::Outcome;
namespace fs = std::filesystem;

class OdrCheckTest : public toolfix::ScratchTest {
 protected:
  OdrCheckTest() : ScratchTest("orvex-odr") {}

  // Builds a program from main.cpp and a static library from library.cpp
  // with the check's flags, linked as the check links it.
  Outcome Build(const std::string& name, const std::string& library, const std::string& main) {
    const fs::path source = dir_ / name;
    fs::create_directories(source);
    Write(source / "CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.25)\n"
          "project(OdrFixture CXX)\n"
          "set(CMAKE_CXX_STANDARD 20)\n"
          "include(" ORVEX_SOURCE_DIR "/cmake/OdrCheck.cmake)\n"
          "add_library(fixture STATIC library.cpp)\n"
          "orvex_odr_unit(unit SOURCES main.cpp LIBS fixture)\n");
    Write(source / "library.cpp", library);
    Write(source / "main.cpp", main);
    const fs::path build = source / "build";
    const fs::path log = source / "log.txt";
    const std::string command = std::string("'") + ORVEX_CMAKE_COMMAND + "' -S '" + source.string() + "' -B '" +
                                build.string() + "' -DCMAKE_CXX_COMPILER='" + ORVEX_CXX_COMPILER +
                                "' -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O0 -g0' > '" + log.string() +
                                "' 2>&1 && '" + ORVEX_CMAKE_COMMAND + "' --build '" + build.string() + "' >> '" +
                                log.string() + "' 2>&1";
    return Run(command, log);
  }
};

// The main program never uses the library's object: only a check that links
// every object of a library sees the pair.
TEST_F(OdrCheckTest, FailsOnOneNameWithTwoBodiesAndPassesOnCleanCode) {
  const std::string main =
      "struct Record { int a; };\n"
      "Record* MakeNarrow() { return new Record(); }\n"
      "int main() { Record* r = MakeNarrow(); int a = r->a; delete r; return a; }\n";
  struct Case {
    const char* what;
    const char* library;
    bool passes;
  };
  const Case cases[] = {
      {"one name, two bodies",
       "struct Record { int a; int wide[64]; };\n"
       "Record* MakeWide() { return new Record(); }\n",
       false},
      {"one name, a body with other field names",
       "struct Record { int b; };\n"
       "Record* MakeOther() { return new Record(); }\n",
       false},
      {"the library's record under a name of its own",
       "struct WideRecord { int a; int wide[64]; };\n"
       "WideRecord* MakeWide() { return new WideRecord(); }\n",
       true},
      {"the library's record in an anonymous namespace",
       "namespace { struct Record { int a; int wide[64]; }; }\n"
       "void* MakeWide() { return new Record(); }\n",
       true},
      {"the same body twice",
       "struct Record { int a; };\n"
       "Record* MakeAnother() { return new Record(); }\n",
       true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Build("case" + std::to_string(index++), c.library, main);
    if (c.passes) {
      EXPECT_EQ(0, outcome.status) << outcome.output;
    } else {
      EXPECT_NE(0, outcome.status) << outcome.output;
      EXPECT_NE(std::string::npos, outcome.output.find("One Definition Rule")) << outcome.output;
      EXPECT_NE(std::string::npos, outcome.output.find("Record")) << outcome.output;
    }
  }
}

// A variable or function declared with one type and defined with another
// fails the link too.
TEST_F(OdrCheckTest, FailsOnADeclarationOfAnotherType) {
  const Outcome outcome = Build("mismatch", "long g_count = 0;\nlong* CountAddress() { return &g_count; }\n",
                                "extern int g_count;\nint main() { return g_count; }\n");
  EXPECT_NE(0, outcome.status) << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("g_count")) << outcome.output;
}

}  // namespace
