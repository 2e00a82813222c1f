// Symbols and scopes: definitions and their messages, path lookup, names,
// signatures, call-site invalidation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/machine.h"
#include "script/program_helper.h"

namespace {

void Nop(Parser_Machine* m, const Parser_Word*, int32_t) { Parser_PushInt(m, 0); }

class SymbolTest : public ::testing::Test {
 protected:
  std::unique_ptr<Parser_Machine> m = NewMachine();
};

TEST_F(SymbolTest, DefiningAFunctionTwiceFailsWithTheGlobalMessage) {
  SYMBOL* s = Parser_DefineFunction(m.get(), "sqrt", 1, Nop, SYMBOL_PURE, "sqrt(x)", "Math");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, SYMBOL_CALLABLE | SYMBOL_PURE);
  EXPECT_EQ(s->argumentCount, 1);
  EXPECT_STREQ(s->signature, "sqrt(x)");
  EXPECT_EQ(s->scope(), &m->globalScope);
  int32_t blocks = Mem_GetStats(nullptr)->blocks;
  EXPECT_EQ(Parser_DefineFunction(m.get(), "sqrt", 1, Nop, 0, "sqrt(x)", "Math"), nullptr);
  EXPECT_STREQ(Parser_GetError(m.get()), "Symbol 'sqrt' already exist");
  EXPECT_EQ(Mem_GetStats(nullptr)->blocks, blocks);  // the refused symbol was freed
  EXPECT_EQ(m->globalScope.symbols.count, 1);
}

TEST_F(SymbolTest, ScopeVariableCollisionNamesTheScope) {
  SCOPE fader;
  fader.setName("Fader1");
  fader.setParent(&m->globalScope);
  Parser_Value storage[2];
  storage[0].init();
  storage[1].init();
  SYMBOL own;
  ASSERT_NE(Parser_DefineScopeVariable(m.get(), &fader, nullptr, "x", storage, 2, 0, SYMBOL_VALUES), nullptr);
  EXPECT_EQ(Parser_DefineScopeVariable(m.get(), &fader, &own, "x", storage, 2, 0, SYMBOL_VALUES), nullptr);
  EXPECT_STREQ(Parser_GetError(m.get()), "Symbol 'x' already exist in 'Fader1'");
  EXPECT_FALSE(own.isLinked());  // a caller's symbol is not freed, just left out
  SYMBOL* x = fader.findSymbol("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->length, 2);
  EXPECT_EQ(x->storeLimit, 2);
  delete x;
}

TEST_F(SymbolTest, DefineVariableSetsLengthFlagsAndStorage) {
  float storage[3] = {1, 2, 3};
  SYMBOL* t = Parser_DefineVariable(m.get(), "accelerometer", storage, 3, 0x208, SYMBOL_FLOATS, "accelerometer",
                                    "Sensors");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, 0x208u);
  EXPECT_EQ(t->length, 3);
  EXPECT_EQ(t->valueKind, SYMBOL_FLOATS);
  EXPECT_STREQ(t->category, "Sensors");
}

// A small tree: root { A { B { x }, y }, x, C }.
class PathTest : public SymbolTest {
 protected:
  SCOPE a, b, c;
  SYMBOL* rootX = nullptr;
  SYMBOL* bX = nullptr;
  SYMBOL* aY = nullptr;
  void SetUp() override {
    a.setName("A");
    b.setName("B");
    c.setName("C");
    a.setParent(&m->globalScope);
    c.setParent(&m->globalScope);
    b.setParent(&a);
    rootX = Parser_DefineScopeVariable(m.get(), &m->globalScope, nullptr, "x", nullptr, 1, 0, 1);
    bX = Parser_DefineScopeVariable(m.get(), &b, nullptr, "x", nullptr, 1, 0, 1);
    aY = Parser_DefineScopeVariable(m.get(), &a, nullptr, "y", nullptr, 1, 0, 1);
  }
  void TearDown() override {
    delete bX;
    delete aY;
  }
};

TEST_F(PathTest, FindSymbolWalksOutwardOnlyForTheFirstPart) {
  EXPECT_EQ(Parser_FindSymbol(&b, "x"), bX);            // the child's own x
  EXPECT_EQ(Parser_FindSymbol(&a, "x"), rootX);         // the parent's x when it has none
  EXPECT_EQ(Parser_FindSymbol(&b, "y"), aY);            // found in an ancestor
  EXPECT_EQ(Parser_FindSymbol(&c, "A.B.x"), bX);        // dotted
  EXPECT_EQ(Parser_FindSymbol(&c, "A/B/x"), bX);        // slashed
  EXPECT_EQ(Parser_FindSymbol(&c, "/A/B/x"), bX);       // an OSC-style leading slash
  EXPECT_EQ(Parser_FindSymbol(&b, "A.y"), aY);
  EXPECT_EQ(Parser_FindSymbol(&c, "A.C.x"), nullptr);   // C is not a child of A: no further search
  EXPECT_EQ(Parser_FindSymbol(&c, "A.nothing"), nullptr);
  EXPECT_EQ(Parser_FindSymbol(&c, "missing"), nullptr);
  SCOPE* out = nullptr;
  EXPECT_EQ(Parser_FindSymbol(&c, "A.B", &out), nullptr);  // names an object
  EXPECT_EQ(out, &a);
  EXPECT_EQ(Parser_FindSymbol(&c, "", &out), nullptr);
  EXPECT_EQ(out, &c);
  EXPECT_EQ(Parser_FindSymbol(&c, "A.y", &out), aY);
  EXPECT_EQ(out, &a);
}

TEST_F(PathTest, FindPathAndScopePath) {
  EXPECT_EQ(c.findPath("A.B"), &b);
  EXPECT_EQ(b.findPath("C"), &c);  // first part found in an ancestor
  EXPECT_EQ(b.findPath("B"), &b);  // found among the parent's children
  EXPECT_EQ(b.findPath("Q"), nullptr);
  EXPECT_EQ(a.findPath("B"), &b);
  EXPECT_EQ(c.findPath("A.x"), nullptr);
  cstring<256> out;
  Parser_ScopePath(&b, "x", &out, '/', '/');
  EXPECT_STREQ(out.c_str(), "/A/B/x");
  Parser_ScopePath(&b, nullptr, &out, '.', 0);
  EXPECT_STREQ(out.c_str(), "A.B");
  Parser_ScopePath(&m->globalScope, "time", &out, '/', '/');
  EXPECT_STREQ(out.c_str(), "/time");
}

TEST_F(PathTest, RenamingAScopeKeepsItFindable) {
  b.setName("Renamed");
  EXPECT_EQ(a.findChild("Renamed"), &b);
  EXPECT_EQ(a.findChild("B"), nullptr);
  EXPECT_EQ(Parser_FindSymbol(&c, "A.Renamed.x"), bX);
}

TEST(Names, IdentifiersAndTrimming) {
  struct Case {
    const char* text;
    int32_t isIdentifier;
    const char* made;
  };
  Case cases[] = {
      {"3 dB!", 0, "_3dB"}, {"_3dB", 1, "_3dB"}, {"3dB", 0, "_3dB"}, {"", 0, ""},
      {"a.b", 0, "ab"},     {"Fader_1", 1, "Fader_1"}, {"é x", 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parser_IsIdentifier(c.text), c.isIdentifier);
    cstring<68> out;
    Parser_MakeIdentifier(&out, c.text);
    EXPECT_STREQ(out.c_str(), c.made);
  }
  cstring<68> trimmed;
  Parser_TrimName(&trimmed, " \t My\tName ");
  EXPECT_STREQ(trimmed.c_str(), "MyName ");
}

TEST_F(SymbolTest, SignaturesAndTheirMessages) {
  struct Case {
    const char* text;
    int32_t result;
    const char* message;
    const char* name;  // a text that does not parse keeps the symbol's own
    int32_t parameters;
    uint32_t flags;
  };
  Case cases[] = {
      {"volume", 1, "", "volume", 0, 0},
      {"f()", 1, "", "f", 0, SYMBOL_CALLABLE},
      {"f(a, b)", 1, "", "f", 2, SYMBOL_CALLABLE},
      {"f(a,b,c,d,e,f,g,h)", 1, "", "f", 8, SYMBOL_CALLABLE},
      {"f(a,b,c,d,e,f,g,h,i)", 0, "Too many arguments", "kept", 0, 0xFFFF},
      {"f(a,)", 0, "Expected identifier", "kept", 0, 0xFFFF},
      {"f(a) x", 0, "Expected end of string", "kept", 0, 0xFFFF},
      {"f(a b)", 0, "Expected ')'", "kept", 0, 0xFFFF},
      {"f(a", 0, "Expected ')'", "kept", 0, 0xFFFF},
      {"f x", 0, "Expected '('", "kept", 0, 0xFFFF},
      {"3", 0, "Expected identifier", "kept", 0, 0xFFFF},
      {"f(#)", 0, "Error: Unexpected character '#'", "kept", 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SYMBOL s;
    s.setName("kept");
    s.flags = 0xFFFF;
    EXPECT_EQ(Parser_ParseSignature(m.get(), c.text, &s), c.result);
    EXPECT_STREQ(Parser_GetError(m.get()), c.message);
    EXPECT_STREQ(s.name(), c.name);
    EXPECT_EQ(s.flags, c.flags);
    if (c.result) {
      EXPECT_EQ(s.argumentCount, c.parameters);
      EXPECT_EQ(m->parameterCount, c.parameters);
    } else {
      EXPECT_EQ(m->parameterCount, 0);
    }
  }
  ASSERT_EQ(Parser_ParseSignature(m.get(), "g(left, right)", nullptr), 1);
  EXPECT_STREQ(m->parameterNames[0].c_str(), "left");
  EXPECT_STREQ(m->parameterNames[1].c_str(), "right");
}

// A symbol of a scope keeps its key, and every name of the scope stays
// found, whatever text it is parsed from: the key changes only through the
// scope's tree, and only to a name the scope does not hold.
TEST_F(SymbolTest, SignaturesKeepTheScopeFindingItsNames) {
  SCOPE object;
  object.setName("Pad");
  std::vector<std::unique_ptr<SYMBOL>> owned;
  for (char c = 'a'; c <= 'z'; c++) {
    owned.push_back(std::make_unique<SYMBOL>());
    ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, owned.back().get(), std::string(1, c).c_str(), 0), 1);
  }
  SYMBOL* g = object.findSymbol("g");
  ASSERT_NE(g, nullptr);
  const struct {
    const char* text;
    int32_t result;
    const char* name;
  } cases[] = {
      {"g(a)'", 0, "g"},          // the tokenizer refuses the text
      {"g(a,b)a*.", 0, "g"},       // tokens after the list
      {"g(a)", 1, "g"},
      {"p(a)", 0, "g"},            // the scope holds p
      {"gain(a, b)", 1, "gain"},   // moves among the names
      {"g", 1, "g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parser_ParseSignature(m.get(), c.text, g), c.result);
    EXPECT_STREQ(g->name(), c.name);
    EXPECT_EQ(object.findSymbol(c.name), g);
    for (char k = 'a'; k <= 'z'; k++) {
      if (k == 'g') continue;
      EXPECT_NE(object.findSymbol(std::string(1, k).c_str()), nullptr) << k;
    }
  }
  EXPECT_STREQ(Parser_GetError(m.get()), "");
  ASSERT_EQ(Parser_ParseSignature(m.get(), "p(a)", g), 0);
  EXPECT_STREQ(Parser_GetError(m.get()), "Symbol 'p' already exist in 'Pad'");
  // Defined again from a text that does not parse, or under a name the
  // scope holds, the symbol stays where it was.
  EXPECT_EQ(Parser_DefineObjectVariable(m.get(), &object, g, "g(a)'", 0), 0);
  EXPECT_EQ(Parser_DefineObjectVariable(m.get(), &object, g, "q", 0), 0);
  EXPECT_EQ(object.findSymbol("g"), g);
  EXPECT_EQ(object.symbols.count, 26);
}

TEST_F(SymbolTest, ObjectVariablesFromSignatures) {
  SCOPE object;
  object.setName("Pad");
  SYMBOL own;
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, &own, "hit(v, n)", 0), 1);
  EXPECT_EQ(object.findSymbol("hit"), &own);
  EXPECT_EQ(own.flags, SYMBOL_CALLABLE);
  EXPECT_EQ(own.argumentCount, 2);
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "out", SYMBOL_FIXEDLENGTH), 1);
  SYMBOL* out = object.findSymbol("out");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->flags, SYMBOL_FIXEDLENGTH);
  EXPECT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "out", 0), 0);
  EXPECT_STREQ(Parser_GetError(m.get()), "Symbol 'out' already exist in 'Pad'");
  EXPECT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "bad(", 0), 0);
  EXPECT_EQ(object.symbols.count, 2);
  delete out;
}

TEST_F(SymbolTest, LongNamesAreCut) {
  std::string longName(80, 'n');
  SYMBOL* s = Parser_DefineFunction(m.get(), longName.c_str(), 0, Nop, 0, "", "");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->name()).size(), 67u);
}

TEST_F(SymbolTest, DeletingASymbolDropsEveryCodeThatUsesIt) {
  SCOPE object;
  object.setName("Obj");
  object.setParent(&m->globalScope);
  Parser_Value storage[1];
  storage[0] = IntV(41);
  SYMBOL* v = Parser_DefineScopeVariable(m.get(), &object, nullptr, "v", storage, 1, 0, SYMBOL_VALUES);
  SYMBOL* f = nullptr;
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "f()", 0), 1);
  f = object.findSymbol("f");

  // Two codes read v, one calls f.
  Parser_Code reader1, reader2, caller;
  Program p1;
  p1.binary(Instr_Add, p1.load(v), p1.pushInt(1));
  ASSERT_EQ(p1.install(&reader1), 1);
  Program p2;
  p2.load(v);
  p2.load(v);
  ASSERT_EQ(p2.install(&reader2), 1);
  Program p3;
  p3.call(f, {});
  ASSERT_EQ(p3.install(&caller), 1);
  EXPECT_EQ(v->callSites.count, 3);
  EXPECT_EQ(f->callSites.count, 1);
  EXPECT_TRUE(reader1.hasCalls());
  EXPECT_EQ(RunText(m.get(), &reader1), "i:42");

  delete v;
  EXPECT_EQ(reader1.status, PARSER_CODE_NONE);
  EXPECT_EQ(reader2.status, PARSER_CODE_NONE);
  EXPECT_EQ(reader1.code, nullptr);
  EXPECT_EQ(caller.status, PARSER_CODE_COMPILED);
  EXPECT_EQ(RunText(m.get(), &reader1), "i:0");  // must be compiled again

  delete f;
  EXPECT_EQ(caller.status, PARSER_CODE_NONE);
}

TEST_F(SymbolTest, FreeingCodeUnlinksItsCallSites) {
  SYMBOL* v = Parser_DefineVariable(m.get(), "v", nullptr, 1, 0, SYMBOL_VALUES, "v", "State");
  Parser_Code code;
  Program p;
  p.load(v);
  p.install(&code);
  EXPECT_EQ(v->callSites.count, 1);
  code.free();
  EXPECT_EQ(v->callSites.count, 0);
  EXPECT_FALSE(code.hasCalls());
}

TEST_F(SymbolTest, DeleteGlobalSymbolsFreesOwnAndDetachesCallers) {
  Parser_DefineFunction(m.get(), "a", 0, Nop, 0, "", "");
  Parser_DefineFunction(m.get(), "b", 0, Nop, 0, "", "");
  SYMBOL clocks;  // kept by its caller, as the runtime keeps some symbols
  ASSERT_NE(Parser_DefineScopeVariable(m.get(), &m->globalScope, &clocks, "midi_clocks", nullptr, 8, 0x208, 1),
            nullptr);
  Parser_Code reader;
  Program p;
  p.load(&clocks);
  p.install(&reader);
  m->deleteGlobalSymbols();
  EXPECT_EQ(m->globalScope.symbols.count, 0);
  EXPECT_FALSE(clocks.isLinked());
  EXPECT_EQ(reader.status, PARSER_CODE_NONE);
  // Defining it again after a reset reuses the caller's symbol.
  EXPECT_EQ(Parser_DefineScopeVariable(m.get(), &m->globalScope, &clocks, "midi_clocks", nullptr, 8, 0x208, 1),
            &clocks);
  m->deleteGlobalSymbols();
}

TEST_F(SymbolTest, DestroyedScopeLeavesItsTreeAndDetachesChildren) {
  auto* parent = new SCOPE();
  parent->setName("P");
  SCOPE child;
  child.setName("C");
  parent->setParent(&m->globalScope);
  child.setParent(parent);
  EXPECT_EQ(m->globalScope.findChild("P"), parent);
  delete parent;
  EXPECT_EQ(m->globalScope.findChild("P"), nullptr);
  EXPECT_EQ(child.parentScope(), nullptr);
  EXPECT_EQ(child.setParent(&child), 0);  // never its own parent
}

TEST_F(SymbolTest, CallingNonConstantCodeMarksTheOwnerVolatile) {
  SCOPE object;
  object.setName("O");
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "k()", 0), 1);
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "g()", 0), 1);
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, "owner", 0), 1);
  SYMBOL* k = object.findSymbol("k");
  SYMBOL* g = object.findSymbol("g");
  SYMBOL* owner = object.findSymbol("owner");
  Program kp;
  kp.pushInt(1);
  ASSERT_EQ(kp.install(&k->code, k, true), 1);  // constant code
  Program gp;
  gp.pushInt(2);
  ASSERT_EQ(gp.install(&g->code, g, false), 1);
  Program calls;
  calls.call(k, {});
  ASSERT_EQ(calls.install(&owner->code, owner), 1);
  EXPECT_EQ(owner->flags & SYMBOL_VOLATILE, 0u);
  calls.call(g, {});
  ASSERT_EQ(calls.install(&owner->code, owner), 1);
  EXPECT_EQ(owner->flags & SYMBOL_VOLATILE, SYMBOL_VOLATILE);
  delete k;
  delete g;
  delete owner;
}

TEST_F(SymbolTest, CodeWithBadJumpsOrCountsIsRefused) {
  Parser_Code code;
  Program p;
  int32_t j = p.jump();
  p.pushInt(1);
  p.patch(j, p.here() - 1);  // lands inside the push's operands
  EXPECT_EQ(p.install(&code), 0);
  EXPECT_EQ(code.status, PARSER_CODE_ERROR);
  EXPECT_EQ(code.code, nullptr);
  Parser_Word truncated[] = {Parser_HandlerWord(Instr_PushFloats), 5, 0};
  EXPECT_EQ(code.setBlock(truncated, 3, nullptr, 0), 0);
  Parser_Word shortCall[] = {Parser_HandlerWord(Parser_Run), 2, 0, 0, 0};
  EXPECT_EQ(code.setBlock(shortCall, 5, nullptr, 0), 0);
}

}  // namespace
