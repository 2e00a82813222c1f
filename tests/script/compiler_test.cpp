// Compiler: the grammar as a table of texts with their status, constant
// flag and result (or exact error text), the code it emits, folding against
// running, names and flags, limits and the scratch area.
#include "script/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/compile_helper.h"
#include "script/program_helper.h"

namespace {

constexpr int32_t kError = PARSER_CODE_ERROR;
constexpr int32_t kEmpty = PARSER_CODE_EMPTY;
constexpr int32_t kCompiled = PARSER_CODE_COMPILED;

struct GrammarCase {
  bool script;
  const char* text;
  int32_t status;
  int32_t constant;
  std::string expected;  // the described result, or the error text
  int32_t position = 0;  // error position
};

constexpr bool E = false;  // expression mode
constexpr bool S = true;   // statement mode

const GrammarCase kGrammar[] = {
    // Literals and constants.
    {E, "7", kCompiled, 1, "i:7"},
    {E, "2.5", kCompiled, 1, "f:2.5"},
    {E, ".5f", kCompiled, 1, "f:0.5"},
    {E, "0x10", kCompiled, 1, "i:16"},
    {E, "1 + 2 * 3", kCompiled, 1, "i:7"},
    {E, "(1 + 2) * 3", kCompiled, 1, "i:9"},
    {E, "7 / 2", kCompiled, 1, "f:3.5"},
    {E, "7 % 2", kCompiled, 1, "i:1"},
    {E, "-7 % 2", kCompiled, 1, "i:-1"},
    {E, "2 ^ 10", kCompiled, 1, "f:1024"},
    {E, "2 ^ 3 ^ 2", kCompiled, 1, "f:64"},
    {E, "10 - 2 - 3", kCompiled, 1, "i:5"},
    {E, "1 << 4 >> 2", kCompiled, 1, "i:4"},
    {E, "1 < 2 == 1", kCompiled, 1, "i:1"},
    {E, "5 & 3", kCompiled, 1, "i:1"},
    {E, "5 | 3", kCompiled, 1, "i:7"},
    {E, "1 | 2 & 0", kCompiled, 1, "i:1"},
    {E, "0 || 1 && 0", kCompiled, 1, "i:0"},
    {E, "!0", kCompiled, 1, "i:1"},
    {E, "!!5", kCompiled, 1, "i:1"},
    {E, "-(3 + 1)", kCompiled, 1, "i:-4"},
    {E, "+5", kCompiled, 1, "i:5"},
    {E, "- -5", kCompiled, 1, "i:5"},
    {E, "1 ? 2 : 3", kCompiled, 1, "i:2"},
    {E, "0 ? 2 : 0 ? 3 : 4", kCompiled, 1, "i:4"},
    {E, "{1, 2, 3}", kCompiled, 1, "{i:1,i:2,i:3}"},
    {E, "{1, {2, 3}, 4}", kCompiled, 1, "{i:1,i:2,i:3,i:4}"},
    {E, "{1, 2, 3} + {10, 20}", kCompiled, 1, "{i:11,i:22,i:3}"},
    {E, "5 - {1, 2}", kCompiled, 1, "{i:4,i:3}"},
    {E, "{10, 20, 30}[1]", kCompiled, 1, "i:20"},
    {E, "{10, 20, 30}[1.5]", kCompiled, 1, "f:25"},
    {E, "{10, 20, 30}[2, 0]", kCompiled, 1, "{i:30,i:10}"},
    {E, "sqrt(16)", kCompiled, 1, "f:4"},
    {E, "min({1, 5}, 3)", kCompiled, 1, "{i:1,i:3}"},
    {E, "max(2, 1) + sizeof({1, 2, 3})", kCompiled, 1, "i:5"},
    // Reads, strings and calls are not constant.
    {E, "x", kCompiled, 0, "i:1"},
    {E, "x + 2 * 3", kCompiled, 0, "i:7"},
    {E, "2 * 3 + x", kCompiled, 0, "i:7"},
    {E, "v", kCompiled, 0, "{i:1,i:2,i:3,i:4}"},
    {E, "v[2]", kCompiled, 0, "i:3"},
    {E, "v[x, 0]", kCompiled, 0, "{i:2,i:1}"},
    {E, "{x, 2, x}", kCompiled, 0, "{i:1,i:2,i:1}"},
    {E, "ro + vol", kCompiled, 0, "i:14"},
    {E, "'abc'", kCompiled, 0, "s:abc"},
    {E, "'a' + 1", kCompiled, 0, "s:a1"},
    {E, "'a' + 1.5", kCompiled, 0, "s:a1.500000"},
    {E, "1 + 'a'", kCompiled, 0, "i:1"},
    {E, "'abc' < 'abd'", kCompiled, 0, "i:1"},
    {E, "x ? 'yes' : 'no'", kCompiled, 0, "s:yes"},
    {E, "twice(21)", kCompiled, 0, "i:42"},
    {E, "twice(x) + twice(2)", kCompiled, 0, "i:6"},
    {E, "obj.twice(4)", kCompiled, 0, "i:8"},
    {E, "rand() < 1", kCompiled, 0, "i:1"},
    {E, "stringtonumber('12')", kCompiled, 0, "i:12"},
    {E, "(x = 5)", kCompiled, 0, "i:5"},
    {E, "(v[1] = 7)", kCompiled, 0, "i:7"},
    {E, "x ? (x += 1) : 0", kCompiled, 0, "i:2"},
    {E, "x++", kCompiled, 0, "i:1"},
    {E, "x--", kCompiled, 0, "i:1"},
    {E, "++x", kCompiled, 0, "f:2"},
    {E, "--x", kCompiled, 0, "f:0"},
    // Expression mode errors.
    {E, "", kEmpty, 0, ""},
    {E, "  // only a comment", kError, 0, PARSER_MSG_UNEXPECTED_COMMENT},
    {E, "1 // note", kError, 0, PARSER_MSG_UNEXPECTED_COMMENT},
    {E, "x = 1", kError, 0, "Unexpected '='"},
    {E, "1 +", kError, 0, PARSER_MSG_UNEXPECTED_END},
    {E, "1 2", kError, 0, "Unexpected '2'"},
    {E, "(1", kError, 0, "Expected token of type : T_PONCTUATION"},
    {E, "(1 2", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_INTCONSTANT"},
    {E, "(1;", kError, 0, "Expected token of id : 3"},
    {E, "{1, 2", kError, 0, "Expected token of type : T_PONCTUATION"},
    {E, "{1, 2]", kError, 0, "Expected token of id : 5"},
    {E, "v[0", kError, 0, "Expected token of type : T_PONCTUATION"},
    {E, "1 ? 2", kError, 0, "Expected token of type : T_PONCTUATION"},
    {E, "sqrt", kError, 0, "'sqrt' is a function"},
    {E, "sqrt(1, 2)", kError, 0, "'sqrt' takes 1 arguments"},
    {E, "min(1)", kError, 0, "'min' takes 2 arguments"},
    {E, "twice", kError, 0, "'twice' is a function"},
    {E, "x(1)", kError, 0, "'x' is not a function"},
    {E, "nothing", kError, 0, "Unknown symbol 'nothing'"},
    {E, "obj", kError, 0, "'obj' is an object, not a value"},
    {E, "obj.nothing", kError, 0, "Unknown symbol 'obj.nothing'"},
    {E, "(ro = 1)", kError, 0, "'ro' is read-only"},
    {E, "(sqrt = 1)", kError, 0, "'sqrt' is a function"},
    {E, "(a = b = 1)", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_ASSIGNMENT"},
    {E, "x[1][2]", kError, 0, "Unexpected '['"},
    {E, "0x", kError, 0, "Error: Expected hexadecimal number", 0},
    {E, "x + #", kError, 0, "Error: Unexpected character '#'", 4},
    {E, "else", kError, 0, "Unexpected 'else'"},
    // Statements.
    {S, "decl a = 1; a += 2; return a;", kCompiled, 0, "i:3"},
    {S, "decl a = {1, 2}, b = 3; a[1] = b; return a;", kCompiled, 0, "{i:1,i:3}"},
    {S, "decl a; return a;", kCompiled, 0, "i:0"},
    {S, "decl a = 2; decl b = a * a; return b;", kCompiled, 0, "i:4"},
    {S, "x = 4; x *= 2; x;", kCompiled, 0, "i:8"},
    {S, "x = 4;", kCompiled, 0, "i:4"},
    {S, ";", kEmpty, 0, ""},
    {S, ";;;", kEmpty, 0, ""},
    {S, "1 + 2;", kEmpty, 0, ""},
    {S, "{ }", kEmpty, 0, ""},
    {S, "{1, 2}[1];", kEmpty, 0, ""},
    {S, "return {1, 2}[1];", kCompiled, 0, "i:2"},
    {S, "return;", kCompiled, 0, "i:0"},
    {S, "return 5; x = 9;", kCompiled, 0, "i:5"},
    {S, "if (0) x = 10; x = x + 1;", kCompiled, 0, "i:2"},
    {S, "if (1) x = 10; x = x + 1;", kCompiled, 0, "i:11"},
    {S, "if (x == 1) return 10; else return 20;", kCompiled, 0, "i:10"},
    {S, "if (x == 2) return 10; else return 20;", kCompiled, 0, "i:20"},
    {S, "if (x) { decl a = 5; a += 1; x = a; } else { decl b = 2; x = b; } decl c = 3; return c + x;", kCompiled, 0,
     "i:9"},
    {S, "if (x) decl y = 1; return x;", kCompiled, 0, "i:1"},
    {S, "decl i = 0, s = 0; while (i < 10) { s += i; i++; } return s;", kCompiled, 0, "i:45"},
    {S, "decl i, s = 0; for (i = 0; i < 5; i++) { if (i == 3) continue; s += i; } return s;", kCompiled, 0,
     "i:7"},
    {S, "decl i, s = 0; for (i = 0; i < 5; i++) { if (i == 3) break; s += i; } return s;", kCompiled, 0, "i:3"},
    {S, "decl i = 0; for (;;) { i++; if (i > 6) { if (i > 3) break; } } return i;", kCompiled, 0, "i:7"},
    {S, "decl i = 0; for (; i < 4;) i++; return i;", kCompiled, 0, "i:4"},
    {S, "decl i = 0; do i++; while (i < 5); return i;", kCompiled, 0, "i:5"},
    {S, "decl i = 0, s = 0; do { i++; if (i == 2) continue; s += i; } while (i < 4); return s;", kCompiled, 0,
     "i:8"},
    {S, "decl i = 0; do { if (i == 3) break; i++; } while (1); return i;", kCompiled, 0, "i:3"},
    {S,
     "decl i, j, s = 0; for (i = 0; i < 4; i++) for (j = 0; j < 4; j++) { if (j > i) break; s += 1; } return s;",
     kCompiled, 0, "i:10"},
    {S, "decl i = 0; while (1) { i++; if (i == 100) return i; }", kCompiled, 0, "i:100"},
    {S, "while (1) ;", kCompiled, 0, "i:0"},
    {S, "decl s = ''; decl i = 0; while (i < 3) { s = s + i; i++; } return s;", kCompiled, 0, "s:012"},
    {S, "decl a = 5; (a = 6) + 1; return a;", kCompiled, 0, "i:7"},
    {S, "return twice(3) + count();", kCompiled, 0, "i:7"},
    {S, "/* lead */ return 1; // tail", kCompiled, 0, "i:1"},
    {S, "{ decl a = 1; } decl a = 2; return a;", kCompiled, 0, "i:2"},
    {S, "decl x = 3; return x;", kCompiled, 0, "i:3"},
    // Statement errors.
    {S, "x = 1", kError, 0, "Expected token of type : T_PONCTUATION"},
    {S, "x = 1 2;", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_INTCONSTANT"},
    {S, "a = b = 1;", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_ASSIGNMENT"},
    {S, "else x = 1;", kError, 0, "Unexpected 'else'"},
    {S, "break;", kError, 0, PARSER_MSG_BREAK},
    {S, "continue;", kError, 0, PARSER_MSG_CONTINUE},
    {S, "if (x) break;", kError, 0, PARSER_MSG_BREAK},
    {S, "if (", kError, 0, PARSER_MSG_CONDITION_IF},
    {S, "if ()", kError, 0, PARSER_MSG_CONDITION_IF},
    {S, "if (1)", kError, 0, PARSER_MSG_STATEMENT_IF},
    {S, "if x", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_IDENTIFIER"},
    {S, "while ()", kError, 0, PARSER_MSG_CONDITION_WHILE},
    {S, "while (1)", kError, 0, PARSER_MSG_STATEMENT_WHILE},
    {S, "do", kError, 0, PARSER_MSG_STATEMENT_DO},
    {S, "do x = 1;", kError, 0, PARSER_MSG_WHILE_AFTER_DO},
    {S, "do x = 1; while (1)", kError, 0, "Expected token of type : T_PONCTUATION"},
    {S, "for (;;)", kError, 0, PARSER_MSG_UNEXPECTED_END},
    {S, "decl;", kError, 0, "Expected token of type : T_IDENTIFIER\tFound : T_PONCTUATION"},
    {S, "decl a; decl a;", kError, 0, "'a' is already declared"},
    {S, "decl a += 1;", kError, 0, "Expected token of type : T_PONCTUATION\tFound : T_ASSIGNMENT"},
    {S, "pi = 1;", kError, 0, "Unknown symbol 'pi'"},
    {S, "ro = 1;", kError, 0, "'ro' is read-only"},
    {S, "ro++;", kError, 0, "'ro' is read-only"},
    {S, "++sqrt;", kError, 0, "'sqrt' is a function"},
    {S, "twice(1, 2);", kError, 0, "'twice' takes 1 arguments"},
    {S, "{ x = 1; ", kError, 0, "Expected token of id : 5"},
    {S, "return 1", kError, 0, "Expected token of type : T_PONCTUATION"},
    {S, "'unterminated", kError, 0, "Error: Unexpected character ", 14},
};

class CompilerTest : public ::testing::Test {
 protected:
  ScriptFixture f;
  void SetUp() override {
    // count(): a script of obj that counts its calls in a global.
    Parser_Machine* m = f.machine.get();
    Parser_DefineObjectVariable(m, &f.obj, nullptr, "count()", SYMBOL_CALLABLE);
    SYMBOL* count = f.obj.findSymbol("count");
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &count->code, "b = b + 1; return b;", count, nullptr, nullptr), 1)
        << m->errorText.c_str();
    m->parameterCount = 0;
  }
  void ResetVariables() {
    Parser_Value one = Parser_MakeInt(1);
    f.SetValues(f.x, &one, 1);
    Parser_Value v[4] = {Parser_MakeInt(1), Parser_MakeInt(2), Parser_MakeInt(3), Parser_MakeInt(4)};
    f.SetValues(f.v, v, 4);
    Parser_Value zero = Parser_MakeInt(0);
    f.SetValues(f.b, &zero, 1);
  }
};

TEST_F(CompilerTest, GrammarTable) {
  for (const GrammarCase& c : kGrammar) {
    ResetVariables();
    CompileResult r = CompileAndRun(&f, c.text, c.script);
    SCOPED_TRACE(std::string(c.script ? "script: " : "expression: ") + c.text);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_EQ(r.constant, c.constant);
    if (c.status == kCompiled) {
      EXPECT_EQ(r.result, c.expected);
      EXPECT_EQ(r.error, "");
    } else {
      EXPECT_EQ(r.error, c.expected);
      EXPECT_EQ(r.errorPosition, c.position);
    }
  }
}

// The instructions of compiled code, as handler pointers, with the values
// of Instr_PushValues described.
std::vector<std::string> Listing(const Parser_Code& code) {
  std::vector<std::string> out;
  for (const Parser_Word* ip = code.code; ip && ip[0]; ip = Parser_NextInstruction(ip)) {
    Parser_Handler h = reinterpret_cast<Parser_Handler>(ip[0]);
    int32_t n = Parser_OperandCount(ip);
    std::string s;
    if (h == Instr_PushValues)
      s = "push " + DescribeList(reinterpret_cast<const Parser_Value*>(ip + 2), n / 3);
    else if (h == Instr_PushFloats)
      s = "floats";
    else if (h == Instr_PushString)
      s = "string";
    else if (h == Instr_LoadSymbol)
      s = "load";
    else if (h == Instr_StoreSymbol)
      s = "store " + std::to_string(ip[2 + 4]) + "," + std::to_string(ip[2 + 5]) + " op" + std::to_string(ip[2 + 6]);
    else if (h == Instr_StoreLocal)
      s = "storelocal " + std::to_string(ip[2]) + "," + std::to_string(ip[3]) + "," + std::to_string(ip[4]) + " op" +
          std::to_string(ip[5]);
    else if (h == Instr_CopyItems)
      s = "copy " + std::to_string(ip[2]);
    else if (h == Instr_Add)
      s = "add " + std::to_string(ip[2]) + "," + std::to_string(ip[3]);
    else if (h == Instr_Multiply)
      s = "mul " + std::to_string(ip[2]) + "," + std::to_string(ip[3]);
    else if (h == Instr_DeclareLocal)
      s = "declare";
    else if (h == Instr_PushMark)
      s = "pushmark";
    else if (h == Instr_PopMark)
      s = "popmark";
    else if (h == Instr_ResetToMark)
      s = "reset";
    else if (h == Instr_Jump)
      s = "jump " + std::to_string(intptr_t(ip[2]));
    else if (h == Instr_JumpIfAllFalse)
      s = "jfalse " + std::to_string(ip[2]) + " " + std::to_string(intptr_t(ip[3]));
    else if (h == Instr_JumpIfAllTrue)
      s = "jtrue " + std::to_string(ip[2]) + " " + std::to_string(intptr_t(ip[3]));
    else if (h == Instr_Return)
      s = "return";
    else if (h == Parser_Run)
      s = "run";
    else if (h == Instr_Select)
      s = "select";
    else
      s = "other";
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> CompileListing(ScriptFixture* f, const char* text, bool script, Parser_Code* code) {
  CompileAndRun(f, text, script, code);
  return Listing(*code);
}

TEST_F(CompilerTest, EmittedCode) {
  Parser_Code code;
  using L = std::vector<std::string>;
  // A constant operand is one push at the place its item needs.
  EXPECT_EQ(CompileListing(&f, "x + 2 * 3", E, &code), (L{"load", "push i:6", "add 0,1"}));
  EXPECT_EQ(CompileListing(&f, "2 * 3 + x", E, &code), (L{"push i:6", "load", "add 0,1"}));
  EXPECT_EQ(CompileListing(&f, "1 + x * 2", E, &code), (L{"push i:1", "load", "push i:2", "mul 1,2", "add 0,3"}));
  EXPECT_EQ(CompileListing(&f, "1 + 2 * 3", E, &code), (L{"push i:7"}));
  EXPECT_EQ(code.constant, 1);
  // Stores: the index item first, then the value.
  EXPECT_EQ(CompileListing(&f, "x = 5;", S, &code), (L{"floats", "push i:5", "store 0,1 op0"}));
  EXPECT_EQ(CompileListing(&f, "x++;", S, &code), (L{"floats", "push i:1", "store 0,1 op11"}));
  EXPECT_EQ(CompileListing(&f, "--x;", S, &code), (L{"floats", "floats", "store 0,1 op5"}));
  EXPECT_EQ(CompileListing(&f, "v[2] -= 1;", S, &code), (L{"push i:2", "push i:1", "store 0,1 op5"}));
  // decl x = e: the local, then e, the index, the store.
  EXPECT_EQ(CompileListing(&f, "decl a = 4; a;", S, &code),
            (L{"declare", "push i:4", "floats", "storelocal 0,2,1 op0", "copy 0"}));
  // if / else with marks around each branch.
  EXPECT_EQ(CompileListing(&f, "if (x) x = 1; else x = 2;", S, &code),
            (L{"load", "jfalse 0 24", "pushmark", "floats", "push i:1", "store 1,2 op0", "popmark", "jump 21",
               "pushmark", "floats", "push i:2", "store 1,2 op0", "popmark"}));
  EXPECT_EQ(CompileListing(&f, "if (x) ;", S, &code), (L{"load", "jfalse 0 7", "pushmark", "popmark", "jump 0"}));
  // while: PushMark, L0: ResetToMark, c, JumpIfAllFalse -> L9, S, Jump -> L0, L9: PopMark
  EXPECT_EQ(CompileListing(&f, "while (x) x--;", S, &code),
            (L{"pushmark", "reset", "load", "jfalse 0 20", "floats", "push i:1", "store 1,2 op12", "jump -32",
               "popmark"}));
  // do: PushMark, L0: ResetToMark, S, L1: ResetToMark, c, JumpIfAllTrue -> L0, L9: PopMark
  EXPECT_EQ(CompileListing(&f, "do ; while (x);", S, &code),
            (L{"pushmark", "reset", "reset", "load", "jtrue 0 -14", "popmark"}));
  // for without condition and step: the jump is L1.
  EXPECT_EQ(CompileListing(&f, "for (;;) break;", S, &code), (L{"pushmark", "reset", "jump 3", "jump -8", "popmark"}));
  // break inside an if branch pops the branch's mark first.
  EXPECT_EQ(CompileListing(&f, "while (1) if (x) break;", S, &code),
            (L{"pushmark", "reset", "push i:1", "jfalse 0 25", "load", "jfalse 1 12", "pushmark", "popmark", "jump 8",
               "popmark", "jump 0", "jump -36", "popmark"}));
  // Strings, calls, return.
  EXPECT_EQ(CompileListing(&f, "return twice('a');", S, &code), (L{"string", "run", "return"}));
  EXPECT_EQ(CompileListing(&f, "x ? 1 : 2", E, &code), (L{"load", "push i:1", "push i:2", "select"}));
}

// Every operator on literals is folded while compiling; on variables holding
// the same values it runs on the machine. Both give the same values.
TEST_F(CompilerTest, FoldingMatchesRunning) {
  struct Operand {
    const char* text;
    std::vector<Parser_Value> values;
  };
  const std::vector<Operand> operands = {
      {"0", {Parser_MakeInt(0)}},
      {"1", {Parser_MakeInt(1)}},
      {"-7", {Parser_MakeInt(-7)}},
      {"3", {Parser_MakeInt(3)}},
      {"2147483647", {Parser_MakeInt(2147483647)}},
      {"-2147483648", {Parser_MakeInt(INT32_MIN)}},
      {"2.5", {Parser_MakeFloat(2.5f)}},
      {"-0.5", {Parser_MakeFloat(-0.5f)}},
      {"0.0", {Parser_MakeFloat(0.0f)}},
      {"{1, 2.5, 3}", {Parser_MakeInt(1), Parser_MakeFloat(2.5f), Parser_MakeInt(3)}},
      {"{10, -20}", {Parser_MakeInt(10), Parser_MakeInt(-20)}},
  };
  const char* binary[] = {"+", "-", "*", "/", "%", "^", "==", "!=", "<", ">", "<=", ">=", "<<", ">>", "|", "&",
                          "&&", "||"};
  const char* unary[] = {"-", "!"};
  int checked = 0;
  auto check = [&](const std::string& folded, const std::string& run) {
    CompileResult c = CompileAndRun(&f, folded.c_str(), false);
    CompileResult r = CompileAndRun(&f, run.c_str(), false);
    ASSERT_EQ(c.status, kCompiled) << folded << ": " << c.error;
    ASSERT_EQ(r.status, kCompiled) << run << ": " << r.error;
    EXPECT_EQ(c.constant, 1) << folded;
    EXPECT_EQ(r.constant, 0) << run;
    EXPECT_EQ(c.result, r.result) << folded << " against " << run;
    ++checked;
  };
  for (const Operand& left : operands) {
    f.SetValues(f.a, left.values.data(), int32_t(left.values.size()));
    for (const char* op : unary) check(std::string(op) + "(" + left.text + ")", std::string(op) + "a");
    for (const Operand& right : operands) {
      f.SetValues(f.b, right.values.data(), int32_t(right.values.size()));
      for (const char* op : binary)
        check(std::string("(") + left.text + ") " + op + " (" + right.text + ")", std::string("a ") + op + " b");
      check(std::string("(") + left.text + ") ? 7 : (" + right.text + ")", "a ? 7 : b");
      check(std::string("{") + left.text + ", " + right.text + "}", "{a, b}");
      check(std::string("(") + left.text + ")[" + right.text + "]", "a[b]");
    }
  }
  EXPECT_GT(checked, 2000);
}

// Pure built-ins fold the same way; volatile ones never do.
TEST_F(CompilerTest, PureBuiltinsFoldVolatileOnesDoNot) {
  Parser_Value list[4] = {Parser_MakeInt(0), Parser_MakeFloat(-2.5f), Parser_MakeInt(7), Parser_MakeFloat(0.25f)};
  f.SetValues(f.a, list, 4);
  Parser_Value three = Parser_MakeInt(3);
  f.SetValues(f.b, &three, 1);
  const char* literal = "{0, -2.5, 7, 0.25}";
  for (const Parser_BuiltinEntry& e : Parser_MathLibrary) {
    std::string folded = std::string(e.name) + "(";
    std::string run = folded;
    for (int32_t i = 0; i < e.argumentCount; ++i) {
      folded += i ? ", 3" : literal;
      run += i ? ", b" : "a";
    }
    folded += ")";
    run += ")";
    CompileResult c = CompileAndRun(&f, folded.c_str(), false);
    CompileResult r = CompileAndRun(&f, run.c_str(), false);
    ASSERT_EQ(c.status, kCompiled) << folded << ": " << c.error;
    bool pure = (e.flags & SYMBOL_PURE) != 0;
    EXPECT_EQ(c.constant, pure ? 1 : 0) << folded;
    if (e.handler != ScriptMath_Rand) {
      EXPECT_EQ(c.result, r.result) << folded;
    }
  }
}

TEST_F(CompilerTest, VolatileReadsAndCallsMarkTheOwner) {
  struct Case {
    const char* text;
    bool isVolatile;
  };
  const Case cases[] = {
      {"x + 1", false}, {"vol + 1", true}, {"rand()", true}, {"sqrt(x)", false}, {"arraytostring({65})", true},
      {"twice(1)", true},  // an object function whose code is not constant
  };
  for (const Case& c : cases) {
    f.owner->flags = 0;
    Parser_Code code;
    ASSERT_EQ(Parser_Compile(f.machine.get(), &f.obj, &code, c.text, f.owner), 1) << c.text;
    EXPECT_EQ((f.owner->flags & SYMBOL_VOLATILE) != 0, c.isVolatile) << c.text;
  }
  // A failed compilation leaves the owner as it was.
  f.owner->flags = 0;
  Parser_Code code;
  EXPECT_EQ(Parser_Compile(f.machine.get(), &f.obj, &code, "vol +", f.owner), 0);
  EXPECT_EQ(f.owner->flags, 0u);
}

TEST_F(CompilerTest, ParametersAreTheFirstLocals) {
  Parser_Machine* m = f.machine.get();
  ASSERT_EQ(Parser_DefineObjectVariable(m, &f.obj, nullptr, "mix(p, q, r)", SYMBOL_CALLABLE), 1);
  SYMBOL* mix = f.obj.findSymbol("mix");
  ASSERT_NE(mix, nullptr);
  ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &mix->code, "decl t = p * 100 + q * 10; return t + r;", mix,
                                     nullptr, nullptr),
            1)
      << m->errorText.c_str();
  m->parameterCount = 0;
  EXPECT_EQ(CompileAndRun(&f, "mix(1, 2, 3)", false).result, "i:123");
  // A parameter cannot be declared again in the outermost block.
  ASSERT_EQ(1, Parser_ParseSignature(m, "g(p)", nullptr));
  Parser_Code code;
  EXPECT_EQ(Parser_CompileWithTokens(m, &f.obj, &code, "decl p;", nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(m->errorText.c_str(), "'p' is already declared");
}

TEST_F(CompilerTest, TokensReachTheCallbackCommentsIncluded) {
  std::vector<std::pair<int32_t, int32_t>> seen;
  auto callback = [](int32_t position, int32_t type, void* user) {
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user)->push_back({position, type});
  };
  Parser_Code code;
  EXPECT_EQ(Parser_CompileWithTokens(f.machine.get(), &f.obj, &code, "x = 1; // one", f.owner, callback, &seen), 1);
  std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, T_IDENTIFIER}, {2, T_ASSIGNMENT}, {4, T_INTCONSTANT}, {5, T_PONCTUATION}, {7, T_COMMENT}};
  EXPECT_EQ(seen, expected);
}

TEST_F(CompilerTest, RecompilingAndDeletingSymbols) {
  Parser_Machine* m = f.machine.get();
  Parser_Code code;
  ASSERT_EQ(Parser_Compile(m, &f.obj, &code, "twice(x)", f.owner), 1);
  EXPECT_TRUE(code.hasCalls());
  // A failing compilation leaves no block behind.
  EXPECT_EQ(Parser_Compile(m, &f.obj, &code, "twice(", f.owner), 0);
  EXPECT_EQ(code.status, PARSER_CODE_ERROR);
  EXPECT_EQ(code.code, nullptr);
  EXPECT_EQ(RunText(m, &code), "i:0");
  // Deleting a called function drops the caller's code to PARSER_CODE_NONE.
  ASSERT_EQ(Parser_Compile(m, &f.obj, &code, "twice(x)", f.owner), 1);
  Parser_Code other;
  ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &other, "return twice(2);", f.owner, nullptr, nullptr), 1);
  delete f.twice;
  f.twice = nullptr;
  EXPECT_EQ(code.status, PARSER_CODE_NONE);
  EXPECT_EQ(other.status, PARSER_CODE_NONE);
  EXPECT_EQ(RunText(m, &code), "i:0");
}

// Items of branches and loop bodies end with them: declarations and folded
// constants inside do not push later items out of place.
TEST_F(CompilerTest, BranchesAndLoopsReturnToTheirMark) {
  std::string text = "decl keep = 40;";
  for (int i = 0; i < 60; ++i)
    text += " if (x) { decl a = 1, b = 2; a = a + b * 3; } else { decl c = {1, 2}; c[1] = 5; }"
            " while (0) { decl d = 3; d++; }";
  text += " return keep + x + 1;";
  CompileResult r = CompileAndRun(&f, text.c_str(), true);
  ASSERT_EQ(r.status, kCompiled) << r.error;
  EXPECT_EQ(r.result, "i:42");
}

// Items of straight-line statements stay: 205 statements of five items each
// reach the 1024-item limit at run time, after the earlier stores.
TEST_F(CompilerTest, StraightLineItemsAbortAtTheItemLimit) {
  std::string text;
  for (int i = 0; i < 205; ++i) text += "x = x + 1; ";
  Parser_Code code;
  CompileResult r = CompileAndRun(&f, text.c_str(), true, &code);
  ASSERT_EQ(r.status, kCompiled) << r.error;
  EXPECT_EQ(r.result, "i:0");
  EXPECT_EQ(f.xValues[0].intValue(), 1 + 204);
  // The same statement in a loop body runs any number of times: each
  // iteration resets to the loop's mark.
  f.xValues[0].setInt(0);
  r = CompileAndRun(&f, "decl i = 0; while (i < 1000) { i++; x = x + 1; } return x;", true);
  ASSERT_EQ(r.status, kCompiled) << r.error;
  EXPECT_EQ(r.result, "i:1000");
}

TEST_F(CompilerTest, MarksNestAtMost128Deep) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += i % 2 ? "while (0) " : "if (1) ";
    return text + "x = 3;";
  };
  CompileResult r = CompileAndRun(&f, nested(128).c_str(), true);
  EXPECT_EQ(r.status, kCompiled) << r.error;
  r = CompileAndRun(&f, nested(129).c_str(), true);
  EXPECT_EQ(r.status, kError);
  EXPECT_EQ(r.error, "More than 128 nested loops and conditions");
}

TEST_F(CompilerTest, ScratchAreaOverflowIsACompileError) {
  // Each statement is two tokens but 34 code words: 2000 of them need more
  // than the scratch area holds.
  std::string text;
  std::string literal = "'" + std::string(250, 's') + "'";
  for (int i = 0; i < 2000; ++i) text += literal + ";";
  Parser_Code code;
  CompileResult r = CompileAndRun(&f, text.c_str(), true, &code);
  EXPECT_EQ(r.status, kError);
  EXPECT_EQ(r.error, PARSER_MSG_TOO_LARGE);
  EXPECT_EQ(code.code, nullptr);
  // Values in scratch never outlive it: the machine compiles on.
  EXPECT_EQ(CompileAndRun(&f, "1 + 1", false).result, "i:2");
}

TEST_F(CompilerTest, DeepNestingIsACompileError) {
  std::string open(PARSER_MAX_NESTING, '(');
  std::string close(PARSER_MAX_NESTING, ')');
  CompileResult r = CompileAndRun(&f, (open + "1" + close).c_str(), false);
  EXPECT_EQ(r.status, kError);
  EXPECT_EQ(r.error, PARSER_MSG_TOO_DEEP);
  std::string nots(2000, '!');
  r = CompileAndRun(&f, (nots + "x").c_str(), false);
  EXPECT_EQ(r.error, PARSER_MSG_TOO_DEEP);
  // Moderate nesting is fine.
  std::string open100(100, '(');
  std::string close100(100, ')');
  r = CompileAndRun(&f, (open100 + "x" + close100).c_str(), false);
  EXPECT_EQ(r.result, "i:1");
}

TEST_F(CompilerTest, ListsHoldAtMost256Entries) {
  auto list = [](int n) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += i ? ",x" : "x";
    return text + "}";
  };
  CompileResult r = CompileAndRun(&f, ("sizeof(" + list(256) + ")").c_str(), false);
  EXPECT_EQ(r.result, "i:256");
  r = CompileAndRun(&f, list(257).c_str(), false);
  EXPECT_EQ(r.status, kError);
  EXPECT_EQ(r.error, "More than 256 values in a list");
}

TEST_F(CompilerTest, BlockHoldsAtMost128Names) {
  std::string text;
  for (int i = 0; i < 128; ++i) text += "decl n" + std::to_string(i) + ";";
  CompileResult r = CompileAndRun(&f, (text + "return n127;").c_str(), true);
  EXPECT_EQ(r.status, kCompiled) << r.error;
  r = CompileAndRun(&f, (text + "decl more;").c_str(), true);
  EXPECT_EQ(r.error, "More than 128 locals in a block");
  // A nested block has 128 names of its own.
  r = CompileAndRun(&f, (text + "{ decl more = 2; x = more; } return x;").c_str(), true);
  EXPECT_EQ(r.status, kCompiled) << r.error;
}

TEST_F(CompilerTest, CompilingDuringARunKeepsTheRunIntact) {
  // A nested compile (as a notification from a built-in might do) folds
  // above the running activation.
  Parser_Machine* m = f.machine.get();
  m->runDepth = 1;
  m->itemBase = m->items;
  m->itemCount = 3;
  m->valueTop = 3;
  for (int i = 0; i < 3; ++i) {
    m->items[i] = {0, i};
    m->values[i].setInt(100 + i);
  }
  Parser_Code code;
  ASSERT_EQ(Parser_Compile(m, &f.obj, &code, "{1, 2} * 3", nullptr), 1);
  EXPECT_EQ(m->itemCount, 3);
  EXPECT_EQ(m->valueTop, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->values[i].intValue(), 100 + i);
  m->runDepth = 0;
  EXPECT_EQ(RunText(m, &code), "{i:3,i:6}");
}

// Each machine compiles with tables of its own: a compilation started from
// a token callback on another machine succeeds and leaves the outer one's
// tokens alone; one on the same machine (compile or signature) is refused.
struct NestedCompile {
  Parser_Machine* machine = nullptr;
  SCOPE* scope = nullptr;
  int32_t calls = 0;
  int32_t result = -1;
  std::string error;
  int32_t signatureResult = -1;
  std::string signatureError;
};

void CompileFromCallback(int32_t, int32_t, void* user) {
  NestedCompile* nested = static_cast<NestedCompile*>(user);
  if (nested->calls++ != 0) return;
  Parser_Code code;
  nested->result = Parser_Compile(nested->machine, nested->scope, &code, "(4 + 5) * 2", nullptr);
  nested->error = nested->machine->errorText.c_str();
  if (nested->result) nested->error = RunText(nested->machine, &code);
  SYMBOL probe;
  nested->signatureResult = Parser_ParseSignature(nested->machine, "late(a, b)", &probe);
  nested->signatureError = nested->machine->errorText.c_str();
}

TEST_F(CompilerTest, MachinesCompileWithTablesOfTheirOwn) {
  Parser_Machine* m = f.machine.get();
  std::unique_ptr<Parser_Machine> other = NewMachine();
  NestedCompile elsewhere;
  elsewhere.machine = other.get();
  elsewhere.scope = nullptr;
  Parser_Code code;
  ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &code, "decl k = 3; return k * twice(x) + 1;", f.owner,
                                     CompileFromCallback, &elsewhere),
            1)
      << m->errorText.c_str();
  EXPECT_GT(elsewhere.calls, 1);
  EXPECT_EQ(elsewhere.result, 1);
  EXPECT_EQ(elsewhere.error, "i:18");
  EXPECT_EQ(elsewhere.signatureResult, 1);
  EXPECT_EQ(other->parameterCount, 2);
  EXPECT_EQ(RunText(m, &code), "i:7");

  NestedCompile same;
  same.machine = m;
  same.scope = &f.obj;
  Parser_Code again;
  ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &again, "return x + 1;", f.owner, CompileFromCallback, &same), 1)
      << m->errorText.c_str();
  EXPECT_EQ(same.result, 0);
  EXPECT_EQ(same.error, PARSER_MSG_BUSY);
  EXPECT_EQ(same.signatureResult, 0);
  EXPECT_EQ(same.signatureError, PARSER_MSG_BUSY);
  EXPECT_EQ(RunText(m, &again), "i:2");
  // Once the compilation is over the machine compiles again.
  EXPECT_EQ(CompileAndRun(&f, "x + 2", false).result, "i:3");
}

}  // namespace
