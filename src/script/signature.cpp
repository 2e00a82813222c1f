// Signatures: "name" or "name(a, b, ...)", tokenized with the machine's
// tokenizer; the parameter names stay in the machine for the compiler.
#include "script/compiler.h"

#include "script/compile_state.h"

namespace {

// What a signature gives, read apart from any symbol: a symbol that sits in
// its scope's keyed tree is changed only once the whole text has parsed.
struct ParsedSignature {
  cstring<SYMBOL_NAME_SIZE> name;
  bool callable = false;
  int32_t count = 0;
};

int32_t ParseInto(Parser_Machine* machine, const char* text, ParsedSignature* out) {
  Parser_Token* token = nullptr;
  if (!Parser_Tokenize(machine, text, &token)) return 0;
  if (!token || token->type != T_IDENTIFIER) {
    Parser_SetError(machine, "Expected identifier");
    return 0;
  }
  out->name.set(token->text);
  token = token->next;
  if (!token) return 1;
  if (token->type != T_PONCTUATION || token->value != P_OPEN_PAREN) {
    Parser_SetError(machine, "Expected '('");
    return 0;
  }
  out->callable = true;
  token = token->next;
  int32_t count = 0;
  if (token && token->type == T_PONCTUATION && token->value == P_CLOSE_PAREN) {
    token = token->next;
  } else {
    for (;;) {
      if (!token || token->type != T_IDENTIFIER) {
        Parser_SetError(machine, "Expected identifier");
        return 0;
      }
      if (count >= PARSER_MAX_PARAMETERS) {
        Parser_SetError(machine, "Too many arguments");
        return 0;
      }
      machine->parameterNames[count++].set(token->text);
      token = token->next;
      if (token && token->type == T_PONCTUATION && token->value == P_COMMA) {
        token = token->next;
        continue;
      }
      if (token && token->type == T_PONCTUATION && token->value == P_CLOSE_PAREN) {
        token = token->next;
        break;
      }
      Parser_SetError(machine, "Expected ')'");
      return 0;
    }
  }
  if (token) {
    Parser_SetError(machine, "Expected end of string");
    return 0;
  }
  out->count = count;
  return 1;
}

}  // namespace

int32_t Parser_ParseSignature(Parser_Machine* machine, const char* text, SYMBOL* symbol) {
  if (!machine || !machine->compile) return 0;
  if (machine->compile->busy) {
    // The tokens and parameter names belong to the compilation in progress.
    Parser_SetError(machine, PARSER_MSG_BUSY);
    return 0;
  }
  Parser_ClearError(machine);
  machine->parameterCount = 0;
  ParsedSignature parsed;
  if (!ParseInto(machine, text, &parsed)) return 0;
  if (symbol) {
    // The key moves through the tree the symbol sits in; another symbol of
    // that name there refuses it.
    if (!symbol->rename(parsed.name.c_str())) {
      Parser_ReportExists(machine, parsed.name.c_str(), symbol->scope());
      return 0;
    }
    symbol->flags = parsed.callable ? SYMBOL_CALLABLE : 0;
    symbol->argumentCount = parsed.count;
  }
  machine->parameterCount = parsed.count;
  return 1;
}
