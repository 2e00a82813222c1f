#include "script/program_helper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/valuetext.h"

int32_t Program::opWords(Parser_Handler handler, const std::vector<Parser_Word>& operands, bool produces) {
  words.push_back(Parser_HandlerWord(handler));
  words.push_back(Parser_Word(operands.size()));
  words.insert(words.end(), operands.begin(), operands.end());
  return produces ? items++ : -1;
}

int32_t Program::op(Parser_Handler handler, std::initializer_list<Parser_Word> operands, bool produces) {
  return opWords(handler, std::vector<Parser_Word>(operands), produces);
}

int32_t Program::pushValues(const std::vector<Parser_Value>& values) {
  std::vector<Parser_Word> operands(values.size() * 3);
  for (size_t i = 0; i < values.size(); i++) {
    Parser_Value* slot = reinterpret_cast<Parser_Value*>(&operands[i * 3]);
    slot->init();
    slot->assign(&values[i]);
  }
  return opWords(Instr_PushValues, operands);
}

int32_t Program::pushInt(int32_t v) { return pushValues({IntV(v)}); }
int32_t Program::pushFloat(float v) { return pushValues({FloatV(v)}); }

int32_t Program::pushFloats(const std::vector<float>& values) {
  std::vector<Parser_Word> operands;
  for (float f : values) operands.push_back(Parser_FloatWord(f));
  return opWords(Instr_PushFloats, operands);
}

int32_t Program::pushString(const char* text) {
  int32_t length = int32_t(std::strlen(text));
  std::vector<Parser_Word> operands(size_t(Parser_TextWords(length)), 0);
  std::memcpy(operands.data(), text, size_t(length));
  return opWords(Instr_PushString, operands);
}

int32_t Program::copy(int32_t item) { return op(Instr_CopyItems, {Parser_Word(item)}); }

int32_t Program::load(SYMBOL* symbol) {
  return op(Instr_LoadSymbol, {reinterpret_cast<Parser_Word>(symbol), 0, 0, 0});
}

int32_t Program::list(std::initializer_list<int32_t> entries) {
  std::vector<Parser_Word> operands;
  for (int32_t e : entries) operands.push_back(Parser_Word(e));
  return opWords(Instr_MakeList, operands);
}

int32_t Program::index(int32_t source, std::initializer_list<int32_t> indices) {
  std::vector<Parser_Word> operands{Parser_Word(source)};
  for (int32_t e : indices) operands.push_back(Parser_Word(e));
  return opWords(Instr_Index, operands);
}

int32_t Program::binary(Parser_Handler instruction, int32_t a, int32_t b) {
  return op(instruction, {Parser_Word(a), Parser_Word(b)});
}

int32_t Program::unary(Parser_Handler instruction, int32_t a) { return op(instruction, {Parser_Word(a)}); }

int32_t Program::select(int32_t c, int32_t a, int32_t b) {
  return op(Instr_Select, {Parser_Word(c), Parser_Word(a), Parser_Word(b)});
}

int32_t Program::declare() { return op(Instr_DeclareLocal, {}); }

int32_t Program::storeLocal(int32_t local, int32_t index, int32_t source, int32_t store) {
  return op(Instr_StoreLocal, {Parser_Word(local), Parser_Word(index), Parser_Word(source), Parser_Word(store)});
}

int32_t Program::storeSymbol(SYMBOL* symbol, int32_t index, int32_t source, int32_t store) {
  return op(Instr_StoreSymbol, {reinterpret_cast<Parser_Word>(symbol), 0, 0, 0, Parser_Word(index),
                                Parser_Word(source), Parser_Word(store)});
}

int32_t Program::call(SYMBOL* symbol, std::initializer_list<int32_t> arguments) {
  std::vector<Parser_Word> operands{reinterpret_cast<Parser_Word>(symbol), 0, 0, 0};
  for (int32_t a : arguments) operands.push_back(Parser_Word(a));
  return opWords(Parser_Run, operands);
}

int32_t Program::builtin(Parser_Handler handler, std::initializer_list<int32_t> arguments) {
  std::vector<Parser_Word> operands;
  for (int32_t a : arguments) operands.push_back(Parser_Word(a));
  return opWords(handler, operands);
}

void Program::mark() { op(Instr_PushMark, {}, false); }

void Program::resetToMark(int32_t itemsAtMark) {
  op(Instr_ResetToMark, {}, false);
  items = itemsAtMark;
}

void Program::popMark(int32_t itemsAtMark) {
  op(Instr_PopMark, {}, false);
  items = itemsAtMark;
}

void Program::ret() { op(Instr_Return, {}, false); }

int32_t Program::jump() {
  op(Instr_Jump, {0}, false);
  return here() - 1;
}

int32_t Program::jumpIfAllFalse(int32_t item) {
  op(Instr_JumpIfAllFalse, {Parser_Word(item), 0}, false);
  return here() - 1;
}

int32_t Program::jumpIfAllTrue(int32_t item) {
  op(Instr_JumpIfAllTrue, {Parser_Word(item), 0}, false);
  return here() - 1;
}

void Program::patch(int32_t offsetPosition, int32_t target) {
  // Offsets count from the end of the jump instruction, which is the word
  // after the offset word.
  words[size_t(offsetPosition)] = Parser_OffsetWord(target - (offsetPosition + 1));
}

int32_t Program::install(Parser_Code* code, SYMBOL* owner, bool constant) const {
  std::vector<Parser_Word> all = words;
  all.push_back(0);
  return code->setBlock(all.data(), int32_t(all.size()), owner, constant ? 1 : 0);
}

std::unique_ptr<Parser_Machine> NewMachine() { return std::make_unique<Parser_Machine>(); }

std::string Describe(const Parser_Value* v) {
  char buffer[400];
  if (v->custom) {
    cstring<256> text;
    v->custom->appendText(&text, v);
    return std::string("custom:") + text.c_str();
  }
  switch (v->type) {
    case PARSER_NONE:
      return "none";
    case PARSER_INT:
      ValueText_FormatInt(buffer, sizeof buffer, v->intValue());
      return std::string("i:") + buffer;
    case PARSER_FLOAT: {
      float f = v->floatValue();
      if (f != f) return "f:nan";
      // Shortest text that reads back to the same float.
      std::snprintf(buffer, sizeof buffer, "%.9g", double(f));
      for (int precision = 1; precision <= 9; precision++) {
        char probe[64];
        std::snprintf(probe, sizeof probe, "%.*g", precision, double(f));
        if (std::strtof(probe, nullptr) == f) {
          std::strcpy(buffer, probe);
          break;
        }
      }
      return std::string("f:") + buffer;
    }
    case PARSER_STRING:
      return std::string("s:") + (v->str() ? v->str()->c_str() : "");
    default:
      return "type" + std::to_string(v->type);
  }
}

std::string DescribeList(const Parser_Value* values, int32_t count) {
  if (!values) return "null";
  if (count == 1) return Describe(values);
  std::string s = "{";
  for (int32_t i = 0; i < count; i++) {
    if (i) s += ",";
    s += Describe(&values[i]);
  }
  return s + "}";
}

std::string RunText(Parser_Machine* machine, Parser_Code* code) {
  int32_t count = 0;
  const Parser_Value* r = Parser_Execute(machine, code, &count, nullptr, nullptr, 0);
  return DescribeList(r, count);
}

Parser_Value IntV(int32_t v) { return Parser_MakeInt(v); }
Parser_Value FloatV(float v) { return Parser_MakeFloat(v); }
std::vector<Parser_Value> I(std::initializer_list<int32_t> v) {
  std::vector<Parser_Value> r;
  for (int32_t x : v) r.push_back(IntV(x));
  return r;
}
Parser_Value StrV(const char* text) {
  Parser_Value v = Parser_MakeNone();
  v.setText(text);
  return v;
}

ValueHolder::~ValueHolder() {
  for (Parser_Value& v : values) v.release();
}

Parser_Value* ValueHolder::add(const Parser_Value& v) {
  values.push_back(v);
  return &values.back();
}

int FakeCanvasObject::destroyed = 0;

std::vector<ChangeRecord> g_changes;
void RecordChange(SYMBOL* symbol, int32_t first, int32_t count) { g_changes.push_back({symbol, first, count}); }
