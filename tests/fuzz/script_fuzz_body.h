// One run of the script compiler and machine over arbitrary bytes, with the
// properties every run must keep. Shared by the libFuzzer target
// (tests/fuzz/script_fuzz.cpp) and the corpus regression test that CI runs
// (tests/script/script_fuzz_corpus_test.cpp).
//
// What a run does with the input (read as a NUL-terminated text): compiles
// it in expression mode and in statement mode on one machine with the
// built-in library and a few global variables (one of them holding a
// string, lists and numbers between runs), with a small step budget; runs
// what compiled, twice, and checks that:
//   - every run ends (the budget is spent at most, string work included);
//   - the machine's stacks are back at rest after each run;
//   - no value holds a string longer than the string limit (or than the
//     input, whose constants may be longer);
//   - a simple expression still gives its result afterwards.
// Result: an empty string, or a description of the first broken property.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "script/symbol.h"

namespace script_fuzz {

// A small budget keeps each run short; the limits hold the same way.
constexpr int32_t kStepBudget = 20000;

struct World {
  std::unique_ptr<Parser_Machine> machine = std::make_unique<Parser_Machine>();
  SCOPE scope;
  Parser_Value g[256];
  Parser_Value list[256];
  Parser_Value text[256];

  World() {
    scope.setName("obj");
    Parser_Machine* m = machine.get();
    for (int i = 0; i < 256; ++i) {
      g[i].init();
      list[i].init();
      text[i].init();
    }
    Parser_RegisterMathLibrary(m);
    scope.setParent(&m->globalScope);
    Parser_DefineVariable(m, "g", g, 1, 0, SYMBOL_VALUES, "g", "Fuzz");
    Parser_DefineVariable(m, "list", list, 8, 0, SYMBOL_VALUES, "list", "Fuzz");
    Parser_DefineVariable(m, "text", text, 1, 0, SYMBOL_VALUES, "text", "Fuzz");
    Parser_DefineObjectVariable(m, &scope, nullptr, "twice(n)", SYMBOL_CALLABLE);
    // A fixed text that compiles; the fuzzed programs call it.
    if (SYMBOL* twice = scope.findSymbol("twice")) (void)Parser_Compile(m, &scope, &twice->code, "n * 2", twice);
    m->stepBudget = kStepBudget;
  }

  // Global values back to their start, so that runs do not depend on each
  // other.
  void reset() {
    g[0].setInt(1);
    for (int i = 0; i < 8; ++i) list[i].setFloat(float(i) * 0.5f);
    text[0].setText("start");
  }
};

inline World& TheWorld() {
  static World* world = new World();  // lives for the whole process
  return *world;
}

inline std::string CheckValues(const Parser_Value* values, int32_t count, size_t limit) {
  for (int32_t i = 0; i < count; ++i) {
    const Parser_Value& v = values[i];
    if (v.type == PARSER_STRING && !v.custom && v.str() && size_t(v.str()->length) > limit) {
      return "a string past the limit";
    }
  }
  return "";
}

inline std::string RunOnce(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.c_str();  // the compiler reads up to the first NUL
  World& world = TheWorld();
  world.reset();
  Parser_Machine* m = world.machine.get();
  const size_t limit = std::max(size_t(PARSER_MAX_STRING), input.size());

  for (int mode = 0; mode < 2; ++mode) {
    Parser_Code code;
    m->parameterCount = 0;
    int32_t ok = mode == 0 ? Parser_Compile(m, &world.scope, &code, input.c_str(), nullptr)
                           : Parser_CompileWithTokens(m, &world.scope, &code, input.c_str(), nullptr,
                                                      nullptr, nullptr);
    if (ok) {
      for (int run = 0; run < 2; ++run) {
        int32_t count = 0;
        const Parser_Value* result = Parser_Execute(m, &code, &count, nullptr, nullptr, 0);
        if (!result) {
          code.free();
          return "no result";
        }
        if (count < 1 || count > PARSER_MAX_LIST) {
          code.free();
          return "result count";
        }
        std::string bad = CheckValues(result, count, limit);
        if (bad.empty()) bad = CheckValues(world.g, 1, limit);
        if (bad.empty()) bad = CheckValues(world.list, 8, limit);
        if (bad.empty()) bad = CheckValues(world.text, 1, limit);
        if (!bad.empty()) {
          code.free();
          return bad;
        }
        if (m->runDepth != 0 || m->callDepth != 0) {
          code.free();
          return "the machine is not at rest after a run";
        }
        if (m->budget < -PARSER_MAX_STRING) {
          code.free();
          return "the budget went far below zero";
        }
      }
    }
    code.free();
  }

  // The machine still computes.
  Parser_Code check;
  if (!Parser_Compile(m, &world.scope, &check, "2 + 3 * 4", nullptr)) return "a plain expression failed";
  int32_t count = 0;
  const Parser_Value* result = Parser_Execute(m, &check, &count, nullptr, nullptr, 0);
  const bool right = result && count == 1 && result->type == PARSER_INT && result->intValue() == 14;
  check.free();
  return right ? "" : "a plain expression gives a wrong result";
}

}  // namespace script_fuzz
