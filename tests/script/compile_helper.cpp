#include "script/compile_helper.h"

#include <gtest/gtest.h>

#include "script/builtins.h"
#include "script/program_helper.h"

ScriptFixture::ScriptFixture() : machine(NewMachine()) {
  obj.setName("obj");
  Parser_Machine* m = machine.get();
  for (Parser_Value* arr : {xValues, vValues, aValues, bValues})
    for (int i = 0; i < 256; ++i) arr[i].init();
  roValues[0].init();
  volValues[0].init();
  Parser_RegisterMathLibrary(m);
  obj.setParent(&m->globalScope);
  x = Parser_DefineVariable(m, "x", xValues, 1, 0, SYMBOL_VALUES, "x", "Test");
  xValues[0].setInt(1);
  v = Parser_DefineVariable(m, "v", vValues, 4, 0, SYMBOL_VALUES, "v", "Test");
  for (int i = 0; i < 4; ++i) vValues[i].setInt(i + 1);
  Parser_DefineVariable(m, "ro", roValues, 1, SYMBOL_READONLY, SYMBOL_VALUES, "ro", "Test");
  roValues[0].setInt(9);
  Parser_DefineVariable(m, "vol", volValues, 1, SYMBOL_VOLATILE, SYMBOL_VALUES, "vol", "Test");
  volValues[0].setInt(5);
  a = Parser_DefineVariable(m, "a", aValues, 1, 0, SYMBOL_VALUES, "a", "Test");
  b = Parser_DefineVariable(m, "b", bValues, 1, 0, SYMBOL_VALUES, "b", "Test");

  Parser_DefineObjectVariable(m, &obj, nullptr, "twice(n)", SYMBOL_CALLABLE);
  twice = obj.findSymbol("twice");
  if (twice) {
    EXPECT_EQ(1, Parser_Compile(m, &obj, &twice->code, "n * 2", twice)) << m->errorText.c_str();
  }
  Parser_DefineObjectVariable(m, &obj, nullptr, "owner", 0);
  owner = obj.findSymbol("owner");
  m->parameterCount = 0;
}

ScriptFixture::~ScriptFixture() {
  // Code first (it links call sites into the symbols), then the symbols.
  for (SYMBOL* s = obj.symbols.first; s; s = s->next) s->code.free();
  while (SYMBOL* s = obj.symbols.first) {
    if (s->heapOwned)
      delete s;
    else
      s->detach();
  }
  obj.setParent(nullptr);
  machine->deleteGlobalSymbols();
  for (Parser_Value* arr : {xValues, vValues, aValues, bValues}) Parser_ReleaseValues(arr, 256);
  roValues[0].release();
  volValues[0].release();
}

void ScriptFixture::SetValues(SYMBOL* symbol, const Parser_Value* values, int32_t count) {
  Parser_Value* storage = symbol->valueStorage();
  for (int32_t i = 0; i < count; ++i) storage[i].assign(&values[i]);
  symbol->length = count;
  symbol->storeLimit = count;
}

CompileResult CompileAndRun(ScriptFixture* f, const char* text, bool script, Parser_Code* keep) {
  Parser_Code local;
  Parser_Code* code = keep ? keep : &local;
  Parser_Machine* m = f->machine.get();
  m->parameterCount = 0;
  int32_t ok = script ? Parser_CompileWithTokens(m, &f->obj, code, text, f->owner, nullptr, nullptr)
                      : Parser_Compile(m, &f->obj, code, text, f->owner);
  CompileResult r;
  r.status = code->status;
  r.constant = code->constant;
  r.error = m->errorText.c_str();
  r.errorPosition = m->errorPosition;
  if (ok) r.result = RunText(m, code);
  return r;
}
