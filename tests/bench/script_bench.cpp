// The script language against Lua 5.4, side by side in one run, on five
// small programs: an arithmetic loop of one million iterations, element-wise
// operations on lists of 64 values, building a string, calls of a small
// function from a loop, and a recursive function.
//
// Each side is written the way its language is written (compound
// assignments here, plain ones in Lua, which compiles them to one
// instruction). A script execution has a budget of 100000 instructions, so the million
// iterations run as 1000 executions of a 1000-iteration loop; the Lua side
// calls its function the same 1000 times. At the end the ratio of the times
// (script / Lua) is printed for each program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lua5.4/lua.hpp>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "bench/bench_anchor.h"

namespace {

constexpr int kCalls = 1000;  // executions per benchmark iteration

// A function the script calls: its signature and its body, defined in the
// scope the program is compiled in.
struct Function {
  const char* signature;
  const char* body;
};

struct Program {
  const char* name;
  const char* script;
  const char* lua;  // the body of a Lua function returning the same result
  Function function = {nullptr, nullptr};
  const char* luaPrelude = "";  // Lua locals the body sees (its functions)
};

const Program kPrograms[] = {
    {"arithmetic",
     "decl i = 0, s = 0; while (i < 1000) { s += i * 3 % 7 - (i & 1); i += 1; } return s;",
     "local i, s = 0, 0 while i < 1000 do s = s + i * 3 % 7 - (i & 1); i = i + 1 end return s"},
    {"lists",
     "decl a = wrap({1.5, 2, 3.25, 4}, 64), b = wrap({0.5, 2}, 64), c, k = 0;"
     " while (k < 16) { c = a * b + a - b; a = c / 2; k += 1; } return sumof(a);",
     "local a, b, c = {}, {}, {} local pa, pb = {1.5, 2, 3.25, 4}, {0.5, 2}"
     " for j = 1, 64 do a[j] = pa[(j - 1) % 4 + 1]; b[j] = pb[(j - 1) % 2 + 1] end"
     " local k = 0 while k < 16 do"
     "   for j = 1, 64 do c[j] = a[j] * b[j] + a[j] - b[j] end"
     "   for j = 1, 64 do a[j] = c[j] / 2 end k = k + 1 end"
     " local s = 0.0 for j = 64, 1, -1 do s = s + a[j] end return s"},
    {"string",
     "decl s = '', i = 0; while (i < 40) { s += 'ab' + i; i += 1; } return s;",
     "local s, i = '', 0 while i < 40 do s = s .. 'ab' .. i; i = i + 1 end return s"},
    {"calls",
     "decl i = 0, s = 0; while (i < 1000) { s += mix(i, i & 3); i += 1; } return s;",
     "local i, s = 0, 0 while i < 1000 do s = s + mix(i, i & 3); i = i + 1 end return s",
     {"mix(a, b)", "return a * 3 - b;"},
     "local function mix(a, b) return a * 3 - b end"},
    {"recursion",
     "decl k = 0, s = 0; while (k < 8) { s += fib(10); k += 1; } return s;",
     "local k, s = 0, 0 while k < 8 do s = s + fib(10); k = k + 1 end return s",
     {"fib(n)", "if (n < 2) return n; return fib(n - 1) + fib(n - 2);"},
     "local fib fib = function(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"},
};

// ---------------------------------------------------------------------------
// The script side.

struct ScriptRunner {
  std::unique_ptr<Parser_Machine> machine = std::make_unique<Parser_Machine>();
  SCOPE scope;  // where the program and its function live
  SYMBOL* function = nullptr;
  Parser_Code code;

  explicit ScriptRunner(const Program& program) {
    Parser_RegisterMathLibrary(machine.get());
    scope.setName("Bench");
    scope.setParent(&machine->globalScope);
    if (program.function.signature) {
      // Defined as a runtime object defines a script: the signature's
      // parameters are the body's first locals.
      if (!Parser_DefineObjectVariable(machine.get(), &scope, nullptr, program.function.signature, 0) ||
          !(function = scope.symbols.first) ||
          !Parser_CompileWithTokens(machine.get(), &scope, &function->code, program.function.body, function, nullptr,
                                    nullptr)) {
        std::fprintf(stderr, "function does not compile: %s\n", machine->errorText.c_str());
        std::abort();
      }
    }
    // The program itself takes no parameters.
    machine->parameterCount = 0;
    if (!Parser_CompileWithTokens(machine.get(), &scope, &code, program.script, nullptr, nullptr, nullptr)) {
      std::fprintf(stderr, "script does not compile: %s\n", machine->errorText.c_str());
      std::abort();
    }
  }
  ~ScriptRunner() {
    code.free();
    delete function;
    scope.setParent(nullptr);
  }

  const Parser_Value* Run(int32_t* count) { return Parser_Execute(machine.get(), &code, count, nullptr, nullptr, 0); }

  std::string ResultText() {
    int32_t count = 0;
    const Parser_Value* v = Run(&count);
    char buffer[64];
    if (v->type == PARSER_STRING) return v->str()->c_str();
    if (v->type == PARSER_FLOAT) {
      std::snprintf(buffer, sizeof buffer, "%.4g", double(v->floatValue()));
      return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", v->intValue());
    return buffer;
  }
};

// ---------------------------------------------------------------------------
// Whole budgets: one execution of an endless loop runs until its step
// budget is spent (or a string is refused at its limit). The hostile
// programs do what they can with strings and lists; string work is charged
// to the budget, so the worst of them stays within 10 times the arithmetic
// loop per budget.

#define ORVEX_TEXT_64 "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"

const Program kBudgetPrograms[] = {
    {"arithmetic", "decl i = 0, s = 0; while (1) { s += i * 3 % 7 - (i & 1); i += 1; }", nullptr},
    {"append-local",
     "decl s = ''; while (1) { s += '" ORVEX_TEXT_64 ORVEX_TEXT_64 ORVEX_TEXT_64 "'; }",
     nullptr},
    {"append-global",
     "g = ''; while (1) { g = g + '" ORVEX_TEXT_64 ORVEX_TEXT_64 ORVEX_TEXT_64 "'; }",
     nullptr},
    {"append-front", "decl s = ''; while (1) { s = '" ORVEX_TEXT_64 "' + s; }", nullptr},
    {"doubling", "decl s = 'ab'; while (1) { s += s; }", nullptr},
    {"doubling-copies", "decl s = 'ab', t; while (1) { t = s; s = t + t; }", nullptr},
    {"nested-lists", "decl a = {'" ORVEX_TEXT_64 "'}; while (1) { a = {a, a, a}; }", nullptr},
    {"list-strings", "decl a = {'ab', 'cd', 'ef', 'gh'}; while (1) { a = a + a; }", nullptr},
};

#undef ORVEX_TEXT_64

void BM_Budget(benchmark::State& state, const Program* program) {
  auto machine = std::make_unique<Parser_Machine>();
  Parser_RegisterMathLibrary(machine.get());
  Parser_Value global[256];
  for (Parser_Value& v : global) v.init();
  Parser_DefineVariable(machine.get(), "g", global, 1, 0, SYMBOL_VALUES, "g", "Bench");
  Parser_Code code;
  if (!Parser_CompileWithTokens(machine.get(), nullptr, &code, program->script, nullptr, nullptr, nullptr)) {
    std::fprintf(stderr, "script does not compile: %s\n", machine->errorText.c_str());
    std::abort();
  }
  for (auto _ : state) {
    int32_t count = 0;
    benchmark::DoNotOptimize(Parser_Execute(machine.get(), &code, &count, nullptr, nullptr, 0));
  }
  code.free();
  machine->deleteGlobalSymbols();
  for (Parser_Value& v : global) v.release();
}

// ---------------------------------------------------------------------------
// The Lua side.

struct LuaRunner {
  lua_State* L = luaL_newstate();
  int function = LUA_NOREF;

  explicit LuaRunner(const Program& program) {
    luaL_openlibs(L);
    std::string chunk = std::string(program.luaPrelude) + " return function() " + program.lua + " end";
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "Lua does not compile: %s\n", lua_tostring(L, -1));
      std::abort();
    }
    function = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~LuaRunner() { lua_close(L); }

  void Run() {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_call(L, 0, 1);
  }

  std::string ResultText() {
    Run();
    std::string text;
    char buffer[64];
    if (lua_isinteger(L, -1)) {
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(lua_tointeger(L, -1)));
      text = buffer;
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
      std::snprintf(buffer, sizeof buffer, "%.4g", double(float(lua_tonumber(L, -1))));
      text = buffer;
    } else {
      text = lua_tostring(L, -1);
    }
    lua_pop(L, 1);
    return text;
  }
};

void BM_Script(benchmark::State& state, const Program* program) {
  ScriptRunner runner(*program);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      int32_t count = 0;
      benchmark::DoNotOptimize(runner.Run(&count));
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Lua(benchmark::State& state, const Program* program) {
  LuaRunner runner(*program);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      runner.Run();
      lua_pop(runner.L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// Records the times and prints the script / Lua ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(reports);
  }

  void PrintRatios() {
    auto arithmetic = times.find("budget/arithmetic");
    if (arithmetic != times.end() && arithmetic->second > 0) {
      double worst = 0;
      std::string worstName;
      for (const Program& p : kBudgetPrograms) {
        auto t = times.find(std::string("budget/") + p.name);
        if (t == times.end() || t->first == arithmetic->first) continue;
        std::printf("ratio budget %-16s / arithmetic = %.2f\n", p.name, t->second / arithmetic->second);
        if (t->second > worst) {
          worst = t->second;
          worstName = p.name;
        }
      }
      std::printf("ratio budget worst (%s) / arithmetic = %.2f (target within 10)\n", worstName.c_str(),
                  worst / arithmetic->second);
    }
    for (const Program& p : kPrograms) {
      auto s = times.find(std::string("script/") + p.name);
      auto l = times.find(std::string("lua/") + p.name);
      if (s == times.end() || l == times.end() || l->second <= 0) continue;
      std::printf("ratio %-10s script / Lua = %.2f (one run each, one after the other)\n", p.name,
                  s->second / l->second);
    }
  }
};

// Each program in the script and in Lua in alternating rounds (each round
// 1000 executions of each side in turn), with the result both gave.
void CompareWithLua(const std::map<std::string, std::string>& results) {
  for (const Program& p : kPrograms) {
    ScriptRunner script(p);
    LuaRunner lua(p);
    std::vector<bench::RoundSide> sides = {
        {"script",
         [&] {
           for (int i = 0; i < kCalls; ++i) {
             int32_t count = 0;
             benchmark::DoNotOptimize(script.Run(&count));
           }
         },
         {}},
        {"Lua",
         [&] {
           for (int i = 0; i < kCalls; ++i) {
             lua.Run();
             lua_pop(lua.L, 1);
           }
         },
         {}},
    };
    bench::Rounds_Run(sides, bench::Rounds_Count(20), 1);
    const bench::RoundRatio ratio = bench::Rounds_Ratio(sides[0], sides[1]);
    const auto result = results.find(p.name);
    std::printf("%-10s %d executions, %zu alternating rounds, fastest round: script %.3f ms, Lua %.3f ms; script / "
                "Lua %.2f per round (%.2f-%.2f); both returned %s\n",
                p.name, kCalls, sides[0].ms.size(), sides[0].Fastest(), sides[1].Fastest(), ratio.median, ratio.low,
                ratio.high, result == results.end() ? "?" : result->second.c_str());
  }
}

// One side's kCalls executions, in a function of its own so callgrind
// counts its instructions (--toggle-collect=*CountedScriptSide* and
// *CountedLuaSide*).
[[gnu::noinline]] void CountedScriptSide(ScriptRunner* script) {
  for (int i = 0; i < kCalls; ++i) {
    int32_t count = 0;
    benchmark::DoNotOptimize(script->Run(&count));
  }
}

[[gnu::noinline]] void CountedLuaSide(LuaRunner* lua) {
  for (int i = 0; i < kCalls; ++i) {
    lua->Run();
    lua_pop(lua->L, 1);
  }
}

// --count=<program>: each side of that program runs its kCalls executions
// once after a warm-up, and nothing else runs: run it under
//   valgrind --tool=callgrind --toggle-collect='*CountedScriptSide*'
// (and again with *CountedLuaSide*) for the instructions each side takes.
int CountOneProgram(const char* name) {
  for (const Program& p : kPrograms) {
    if (std::strcmp(p.name, name) != 0) continue;
    ScriptRunner script(p);
    LuaRunner lua(p);
    const std::string a = script.ResultText(), b = lua.ResultText();
    CountedScriptSide(&script);
    CountedLuaSide(&lua);
    std::printf("%s: %d executions of each side; both returned %s%s\n", p.name, kCalls, a.c_str(),
                a == b ? "" : (" (Lua: " + b + ")").c_str());
    return a == b ? 0 : 1;
  }
  std::fprintf(stderr, "no program %s\n", name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--count=", 8) == 0) return CountOneProgram(argv[1] + 8);
  // Both sides must compute the same results before they are timed.
  std::map<std::string, std::string> results;
  for (const Program& p : kPrograms) {
    ScriptRunner script(p);
    LuaRunner lua(p);
    std::string a = script.ResultText();
    std::string b = lua.ResultText();
    if (a != b) {
      std::fprintf(stderr, "%s: script gives %s, Lua gives %s\n", p.name, a.c_str(), b.c_str());
      return 1;
    }
    // A long text is shown by its length and ends.
    results[p.name] = a.size() <= 24 ? "\"" + a + "\""
                                     : std::to_string(a.size()) + " characters \"" + a.substr(0, 8) + "..." +
                                           a.substr(a.size() - 8) + "\"";
    benchmark::RegisterBenchmark((std::string("script/") + p.name).c_str(), BM_Script, &p)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("lua/") + p.name).c_str(), BM_Lua, &p)->Unit(benchmark::kMicrosecond);
  }
  for (const Program& p : kBudgetPrograms) {
    benchmark::RegisterBenchmark((std::string("budget/") + p.name).c_str(), BM_Budget, &p)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  CompareWithLua(results);
  benchmark::Shutdown();
  return 0;
}
