// Signatures: "name" or "name(a, b, ...)", tokenized with the machine's
// tokenizer; the parameter names stay in the machine for the compiler.
#include "script/compiler.h"

#include "script/compile_state.h"

int32_t Parser_ParseSignature(Parser_Machine* machine, const char* text, SYMBOL* symbol) {
  if (!machine || !machine->compile) return 0;
  if (machine->compile->busy) {
    // The tokens and parameter names belong to the compilation in progress.
    Parser_SetError(machine, PARSER_MSG_BUSY);
    return 0;
  }
  if (symbol) {
    symbol->flags = 0;
    symbol->setName("");
  }
  Parser_ClearError(machine);
  machine->parameterCount = 0;
  Parser_Token* token = nullptr;
  if (!Parser_Tokenize(machine, text, &token)) return 0;
  if (!token || token->type != T_IDENTIFIER) {
    Parser_SetError(machine, "Expected identifier");
    return 0;
  }
  if (symbol) symbol->setName(token->text);
  token = token->next;
  if (!token) {
    if (symbol) symbol->argumentCount = 0;
    return 1;
  }
  if (token->type != T_PONCTUATION || token->value != P_OPEN_PAREN) {
    Parser_SetError(machine, "Expected '('");
    return 0;
  }
  if (symbol) symbol->flags |= SYMBOL_CALLABLE;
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
  machine->parameterCount = count;
  if (symbol) symbol->argumentCount = count;
  return 1;
}
