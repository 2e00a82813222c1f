// The unlinked-function check (tools/check-unlinked.sh with
// cmake/UnlinkedCheck.cmake): a small project of one library and the two
// programs is built and checked. A function that neither program links is
// reported with the file and line of its definition, whether it sits in a
// loaded object, in an object no program loads, in a header as an inline
// function or as a static helper or one in an anonymous namespace; what
// either program calls, what a *_testing.h header declares and what the
// allow file lists (with a reason) is not, nor a helper that only such a
// function calls, the destructor of a class the programs keep PERMANENT
// (never destroyed) or a placement operator delete. An allow entry names
// one function: one that matches nothing, names such a helper, gives no
// reason or is a pattern fails the check too.
#include <string>

#include "tools/tool_fixture.h"

namespace {

using toolfix::Outcome;
namespace fs = std::filesystem;

class UnlinkedCheckTest : public toolfix::ScratchTest {
 protected:
  UnlinkedCheckTest() : ScratchTest("orvex-unlinked") {}

  void SetUp() override {
    ScratchTest::SetUp();
    Write(dir_ / "CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.25)\n"
          "project(UnlinkedFixture CXX)\n"
          "set(CMAKE_CXX_STANDARD 20)\n"
          // As the project's top level: the checks share one folder, the
          // objects carrying intermediate code beside their machine code.
          "if(ORVEX_ODR_CHECK)\n"
          "  include(" ORVEX_SOURCE_DIR "/cmake/OdrCheck.cmake)\n"
          "endif()\n"
          "include(" ORVEX_SOURCE_DIR "/cmake/UnlinkedCheck.cmake)\n"
          "add_library(fixture STATIC src/lib/lib.cpp src/lib/orphan.cpp)\n"
          "target_include_directories(fixture PUBLIC src)\n"
          "add_executable(orvex-editor src/editor/main.cpp)\n"
          "target_link_libraries(orvex-editor PRIVATE fixture)\n"
          "add_executable(orvex-daemon src/daemon/main.cpp)\n"
          "target_link_libraries(orvex-daemon PRIVATE fixture)\n"
          "orvex_unlinked_links(orvex-editor orvex-daemon)\n");
    Write(dir_ / "src/lib/lib.h",
          "#pragma once\n"
          "int Lib_Used();\n"
          "int Lib_DaemonOnly();\n"
          "int Lib_Unused();\n"
          "int Lib_Allowed();\n"
          "inline int Lib_InlineUsed() { return 8; }\n"
          "inline int Lib_InlineUnused() { return 7; }\n"
          "#include <cstddef>\n"
          "#include <new>\n"
          "template <class T> class PERMANENT {\n"
          " public:\n"
          "  PERMANENT() { new (storage_) T(); }\n"
          "  T* operator->() { return reinterpret_cast<T*>(storage_); }\n"
          " private:\n"
          "  alignas(T) unsigned char storage_[sizeof(T)];\n"
          "};\n"
          "struct Kept { Kept(); ~Kept(); int value; };\n"
          "struct Leaked { Leaked(); ~Leaked(); int value; };\n"
          "struct Pooled {\n"
          "  Pooled() noexcept;\n"
          "  static void* operator new(std::size_t size, int pool);\n"
          "  static void operator delete(void* block);\n"
          "  static void operator delete(void* block, int pool);\n"
          "};\n"
          "int Lib_AnonCaller();\n");
    Write(dir_ / "src/lib/lib_testing.h", "#pragma once\nint Lib_Seam();\n");
    Write(dir_ / "src/lib/lib.cpp",
          "#include \"lib/lib.h\"\n"
          "#include \"lib/lib_testing.h\"\n"
          "static int Lib_Helper() { return 2; }\n"
          "int Lib_Used() { return 1; }\n"
          "int Lib_DaemonOnly() { return 3; }\n"
          "int Lib_Unused() { return Lib_Helper(); }\n"
          "int Lib_Allowed() { return 4; }\n"
          "int Lib_Seam() { return 5; }\n"
          "Kept::Kept() : value(9) {}\n"
          "Kept::~Kept() { value = 0; }\n"
          "Leaked::Leaked() : value(10) {}\n"
          "Leaked::~Leaked() { value = 0; }\n"
          "Pooled::Pooled() noexcept {}\n"
          "void* Pooled::operator new(std::size_t size, int) { return ::operator new(size); }\n"
          "void Pooled::operator delete(void* block) { ::operator delete(block); }\n"
          "void Pooled::operator delete(void* block, int) { ::operator delete(block); }\n"
          "namespace {\n"
          "int Anon_Helper() { return 11; }\n"
          "}  // namespace\n"
          "int Lib_AnonCaller() { return Anon_Helper(); }\n");
    Write(dir_ / "src/lib/orphan.cpp", "int Orphan_Function() { return 6; }\n");
    Write(dir_ / "src/editor/main.cpp",
          "#include \"lib/lib.h\"\n"
          "int main() {\n"
          "  static PERMANENT<Kept> kept;\n"
          "  Pooled* pooled = new (1) Pooled();\n"
          "  delete pooled;\n"
          "  return Lib_Used() + Lib_InlineUsed() + kept->value + (new Leaked())->value;\n"
          "}\n");
    Write(dir_ / "src/daemon/main.cpp", "#include \"lib/lib.h\"\nint main() { return Lib_DaemonOnly(); }\n");
  }

  // Runs the check over the project with that allow file.
  Outcome Check(const std::string& allow) {
    Write(dir_ / "allow.txt", allow);
    const fs::path log = dir_ / "log.txt";
    const std::string command = "bash '" ORVEX_SOURCE_DIR "/tools/check-unlinked.sh' --root '" + dir_.string() +
                                "' --allow '" + (dir_ / "allow.txt").string() + "' > '" + log.string() + "' 2>&1";
    return Run(command, log);
  }

  static bool Reports(const Outcome& outcome, const std::string& text) {
    return outcome.output.find(text) != std::string::npos;
  }

  // Every function of the project that neither program links, by name.
  static constexpr const char* kAllNamed =
      "Lib_Unused        kept for a caller to come\n"
      "Lib_Allowed       kept for a caller to come\n"
      "Lib_InlineUnused  kept for a caller to come\n"
      "Leaked::~Leaked   its one instance lives as long as the program\n"
      "Orphan_Function   kept for a caller to come\n"
      "Lib_AnonCaller    kept for a caller to come\n";
};

TEST_F(UnlinkedCheckTest, ReportsWhatNeitherProgramLinksAndPassesOnceEachIsAllowed) {
  const Outcome first = Check("# nothing allowed\n");
  ASSERT_NE(0, first.status) << first.output;
  const char* const reported[] = {"src/lib/lib.cpp:6: Lib_Unused()", "src/lib/lib.cpp:3: Lib_Helper()",
                                  "src/lib/orphan.cpp:1: Orphan_Function()", "src/lib/lib.h:7: Lib_InlineUnused()",
                                  "src/lib/lib.cpp:12: Leaked::~Leaked()",
                                  "src/lib/lib.cpp:18: (anonymous namespace)::Anon_Helper()",
                                  "src/lib/lib.cpp:20: Lib_AnonCaller()"};
  for (const char* text : reported) EXPECT_TRUE(Reports(first, text)) << text << "\n" << first.output;
  for (const char* name : {"Lib_Used", "Lib_DaemonOnly", "Lib_Seam", "Lib_InlineUsed", "Kept::", "Pooled::"}) {
    EXPECT_FALSE(Reports(first, name)) << name << "\n" << first.output;
  }
  EXPECT_TRUE(Reports(first, "Lib_Allowed()")) << first.output;

  const Outcome allowed = Check(kAllNamed);
  // The static helper and the one in the anonymous namespace count with
  // their allowed callers.
  EXPECT_EQ(0, allowed.status) << allowed.output;
}

TEST_F(UnlinkedCheckTest, AnEntryThatMatchesNothingOrGivesNoReasonFails) {
  const std::string all = kAllNamed;
  const Outcome stale = Check(all + "Lib_Used          the editor calls it\n");
  EXPECT_NE(0, stale.status) << stale.output;
  EXPECT_TRUE(Reports(stale, "Lib_Used matches no unlinked function")) << stale.output;
  // A helper that only an allowed function calls counts with it: its entry
  // would never go stale.
  const Outcome helper = Check(all + "Lib_Helper        helper of Lib_Unused\n");
  EXPECT_NE(0, helper.status) << helper.output;
  EXPECT_TRUE(Reports(helper, "Lib_Helper is called only by functions accounted for otherwise")) << helper.output;
  const Outcome bare = Check(all + "Lib_Other\n");
  EXPECT_NE(0, bare.status) << bare.output;
  EXPECT_TRUE(Reports(bare, "Lib_Other has no reason")) << bare.output;
}

// A name stands for one function, so a new uncalled function beside the
// allowed ones of its family is reported; a pattern is refused (it would
// cover the newcomer), while the "*" of an operator is part of its name.
// An object that a shared compiler cache took from another copy of the
// project names its sources there: its functions are still reported, at
// their files in this one.
TEST_F(UnlinkedCheckTest, EveryAllowedFunctionIsNamed) {
  struct Case {
    const char* name;
    const char* planted;  // appended to src/lib/lib.cpp
    const char* cmake;    // appended to CMakeLists.txt
    const char* allow;    // after every unlinked function of the project by name
    bool passes;
    const char* said;
  };
  const Case cases[] = {
      {"a new member of an allowed family", "int Lib_Planted() { return 12; }\n", "", "", false,
       "src/lib/lib.cpp:21: Lib_Planted()"},
      {"a pattern over the family", "int Lib_Planted() { return 12; }\n", "",
       "Lib_*             the library's functions\n", false,
       "Lib_* is a pattern; name each function it stands for"},
      {"an operator named by its star", "struct Tag { int operator*() const; };\nint Tag::operator*() const { return 13; }\n",
       "", "Tag::operator*    kept for a caller to come\n", true, "every function under src/ is linked"},
      {"objects built in another copy", "int Lib_Planted() { return 12; }\n",
       "target_compile_options(fixture PRIVATE -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=/elsewhere/orvex)\n", "", false,
       "src/lib/lib.cpp:21: Lib_Planted()"},
  };
  const std::string cmake = ReadAll(dir_ / "CMakeLists.txt");
  const std::string lib = ReadAll(dir_ / "src/lib/lib.cpp");
  for (const Case& c : cases) {
    Write(dir_ / "CMakeLists.txt", cmake + c.cmake);
    Write(dir_ / "src/lib/lib.cpp", lib + c.planted);
    const Outcome outcome = Check(std::string(kAllNamed) + c.allow);
    EXPECT_EQ(c.passes, outcome.status == 0) << c.name << "\n" << outcome.output;
    EXPECT_TRUE(Reports(outcome, c.said)) << c.name << "\n" << outcome.output;
  }
}

}  // namespace
