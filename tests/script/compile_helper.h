// Test helper: a machine with the Math library and a few variables and
// object functions, and one-call compile-and-run for table-driven tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/compiler.h"
#include "script/machine.h"
#include "script/symbol.h"

// A machine with the library registered, an object scope "obj" and:
//   - global variables x (1 value, integer 1), v (4 values {1,2,3,4}),
//     ro (read-only, integer 9), vol (volatile, integer 5), and
//     a, b (256 value slots each, for differential tests);
//   - in obj: the object function twice(n) = n * 2 and the script
//     count() that returns the number of its calls so far.
class ScriptFixture {
 public:
  std::unique_ptr<Parser_Machine> machine;
  SCOPE obj;
  Parser_Value xValues[256];
  Parser_Value vValues[256];
  Parser_Value roValues[1];
  Parser_Value volValues[1];
  Parser_Value aValues[256];
  Parser_Value bValues[256];
  SYMBOL* x = nullptr;
  SYMBOL* v = nullptr;
  SYMBOL* a = nullptr;
  SYMBOL* b = nullptr;
  SYMBOL* twice = nullptr;
  SYMBOL* owner = nullptr;  // an object variable used as owner of compiled code

  ScriptFixture();
  ~ScriptFixture();

  // Sets a symbol's values (length and store limit follow).
  void SetValues(SYMBOL* symbol, const Parser_Value* values, int32_t count);
};

struct CompileResult {
  int32_t status = 0;
  int32_t constant = 0;
  std::string error;
  int32_t errorPosition = 0;
  std::string result;  // described result of a run (compiled code only)
};

// Compiles text (expression mode, or statement mode when script is set)
// in the fixture's obj scope without parameters, runs it when it compiled
// and describes the outcome.
CompileResult CompileAndRun(ScriptFixture* f, const char* text, bool script, Parser_Code* keep = nullptr);
