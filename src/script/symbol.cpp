// Symbols, scopes, definitions, lookup and names.
#include "script/symbol.h"

#include <cstdint>
#include <cstring>

#include "script/compiler.h"
#include "script/machine.h"
#include "script/scope_stamp.h"

// ---------------------------------------------------------------------------
// Symbols.

SYMBOL::SYMBOL() {
  callSites.self = this;
  code.owner = this;
}

void SYMBOL::detach() {
  while (CallSite* site = callSites.first) {
    Parser_Code* c = site->code;
    if (c && c->code) {
      c->free();  // unlinks every call site of that code, this one included
      if (callSites.first == site) site->unlink();
    } else {
      site->unlink();
    }
  }
  code.free();
  removeFromTree();
  unlink();
}

SYMBOL::~SYMBOL() { detach(); }

SCOPE* SYMBOL::scope() const { return owner ? owner->scope : nullptr; }

int32_t SYMBOL::rename(const char* text) {
  const cstring<SYMBOL_NAME_SIZE> wanted(text ? text : "");
  if (key.compare(wanted) == 0) return 1;
  SYMBOL_LIST* list = owner;
  if (!list) {
    setName(wanted.c_str());
    return 1;
  }
  // The tree is ordered by the keys: a key changed in place would hide this
  // symbol and the names around it from every lookup.
  SYMBOL* other = list->find(wanted);
  if (other && other != this) return 0;
  removeFromTree();
  unlink();
  setName(wanted.c_str());
  return insert(list, false);
}

// ---------------------------------------------------------------------------
// Scopes.

namespace {
// Scopes belong to the user-interface thread (the tree is the runtime's).
uint32_t g_scopeTreeStamp = 0;
}  // namespace

uint32_t Scope_TreeStamp() { return g_scopeTreeStamp; }

using ScopeElement = bs_cstring<SYMBOL_NAME_SIZE, SCOPE, SCOPE>;
using ScopeChildren = bs_stringlist<SCOPE, SCOPE>;

SCOPE::SCOPE() : references(this, RCLIST_SCOPE) {
  symbols.scope = this;
  // A project's objects all come into and leave their scopes at once when
  // it is loaded or closed: both collections take part in batches.
  symbols.batchable = true;
  ScopeChildren::batchable = true;
}

SCOPE::~SCOPE() {
  g_scopeTreeStamp++;
  references.detachAll();
  symbols.removeAll();
  ScopeChildren::removeAll();
}

void SCOPE::setName(const char* text) {
  SCOPE* parent = parentScope();
  if (parent) setParent(nullptr);
  key.set(text);
  if (parent) setParent(parent);
}

int32_t SCOPE::setParent(SCOPE* parent) {
  g_scopeTreeStamp++;
  if (!parent) {
    removeFromTree();
    ScopeElement::unlink();
    return 0;
  }
  if (parent == this) return 0;
  for (SCOPE* p = parent; p; p = p->parentScope()) {
    if (p == this) return 0;  // never a child of its own descendant
  }
  return ScopeElement::insert(parent, true);
}

SCOPE* SCOPE::findChild(const char* childName) const { return ScopeChildren::find(childName); }

SYMBOL* SCOPE::findSymbol(const char* symbolName) const { return symbols.find(symbolName); }

int32_t SCOPE::addSymbol(SYMBOL* symbol) {
  if (!symbol) return 0;
  return symbol->insert(&symbols, false);
}

// ---------------------------------------------------------------------------
// Paths.

namespace {

// Reads the next part of a path into part; returns the position after it
// and its separator, or null when no part is left. Empty parts are skipped.
const char* NextPart(const char* p, cstring<SYMBOL_NAME_SIZE>* part) {
  while (p && *p) {
    while (*p == '.' || *p == '/') p++;
    if (!*p) return nullptr;
    const char* after = part->readToken(p, "./", false);
    if (!after || after == p) {
      // A token the reader could not move past: skip one character.
      p++;
      continue;
    }
    p = after;
    if (*p == '.' || *p == '/') p++;
    if (part->length == 0) continue;
    return p;
  }
  return nullptr;
}

bool HasMoreParts(const char* p) {
  if (!p) return false;
  cstring<SYMBOL_NAME_SIZE> probe;
  return NextPart(p, &probe) != nullptr;
}

}  // namespace

SYMBOL* Parser_FindSymbol(const SCOPE* scope, const char* path, SCOPE** outScope) {
  if (outScope) *outScope = const_cast<SCOPE*>(scope);
  if (!scope) return nullptr;
  cstring<SYMBOL_NAME_SIZE> part;
  const char* p = NextPart(path, &part);
  if (!p) return nullptr;
  if (outScope) *outScope = nullptr;
  const SCOPE* current = scope;
  bool firstPart = true;
  for (;;) {
    bool last = !HasMoreParts(p);
    const SCOPE* at = current;
    for (;;) {
      SYMBOL* symbol = at->findSymbol(part.c_str());
      if (symbol && last) {
        if (outScope) *outScope = const_cast<SCOPE*>(at);
        return symbol;
      }
      SCOPE* child = at->findChild(part.c_str());
      if (child) {
        if (last) {
          if (outScope) *outScope = const_cast<SCOPE*>(at);
          return nullptr;
        }
        current = child;
        break;
      }
      if (!firstPart) return nullptr;
      at = at->parentScope();
      if (!at) return nullptr;
    }
    firstPart = false;
    p = NextPart(p, &part);
    if (!p) return nullptr;
  }
}

SCOPE* SCOPE::findPath(const char* path) const {
  cstring<SYMBOL_NAME_SIZE> part;
  const char* p = NextPart(path, &part);
  if (!p) return nullptr;
  const SCOPE* at = this;
  SCOPE* found = nullptr;
  while (at) {
    found = at->findChild(part.c_str());
    if (found) break;
    at = at->parentScope();
  }
  if (!found) return nullptr;
  while ((p = NextPart(p, &part)) != nullptr) {
    found = found->findChild(part.c_str());
    if (!found) return nullptr;
  }
  return found;
}

void Parser_ScopePath(const SCOPE* scope, const char* leaf, string* out, char separator, char prefix) {
  if (!out) return;
  constexpr int kSize = 8192;
  char buffer[kSize];
  int length = 0;
  auto put = [&](const char* text, int n) {
    if (n > kSize - 1 - length) n = kSize - 1 - length;
    if (n > 0) {
      std::memcpy(buffer + length, text, size_t(n));
      length += n;
    }
  };
  if (prefix) put(&prefix, 1);
  // The scopes below the root, outermost first.
  const SCOPE* chain[1024];
  int depth = 0;
  for (const SCOPE* s = scope; s && s->parentScope() && depth < 1024; s = s->parentScope()) chain[depth++] = s;
  for (int i = depth - 1; i >= 0; i--) {
    if (i != depth - 1) put(&separator, 1);
    put(chain[i]->name(), String_Length(chain[i]->name()));
  }
  if (leaf) {
    if (depth > 0) put(&separator, 1);
    put(leaf, String_Length(leaf));
  }
  buffer[length] = 0;
  out->set(buffer);
}

// ---------------------------------------------------------------------------
// Names.

namespace {
inline bool IsWordChar(char c) { return Char_IsAlpha(c) || Char_IsDigit(c) || c == '_'; }
}  // namespace

int32_t Parser_IsIdentifier(const char* text) {
  if (!text || !*text) return 0;
  if (!Char_IsAlpha(text[0]) && text[0] != '_') return 0;
  for (const char* p = text + 1; *p; p++) {
    if (!IsWordChar(*p)) return 0;
  }
  return 1;
}

void Parser_MakeIdentifier(string* out, const char* text) {
  if (!out) return;
  out->clear();
  if (!text) return;
  for (const char* p = text; *p; p++) {
    if (!IsWordChar(*p)) continue;
    if (out->length == 0 && Char_IsDigit(*p)) out->appendChar('_');
    out->appendChar(*p);
  }
}

void Parser_TrimName(string* out, const char* text) {
  if (!out) return;
  out->clear();
  if (!text) return;
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  for (; *p; p++) {
    if (*p != '\t') out->appendChar(*p);
  }
}

// ---------------------------------------------------------------------------
// Definition.

void Parser_ReportExists(Parser_Machine* machine, const char* name, const SCOPE* scope) {
  if (scope && scope->name()[0]) {
    Parser_SetError(machine, "Symbol '%s' already exist in '%s'", name, scope->name());
  } else {
    Parser_SetError(machine, "Symbol '%s' already exist", name);
  }
}

namespace {

SYMBOL* NewSymbol(Parser_Machine* machine) {
  SYMBOL* s = new SYMBOL();
  if (!s) {
    string* e = Error_Get();
    Parser_SetError(machine, "%s", e && e->length ? e->c_str() : "Out of memory");
    return nullptr;
  }
  s->heapOwned = true;
  return s;
}

// True when a symbol defined again already sits in the scope under that
// name (cut as keys are): it keeps its place in the list and the tree, so
// recompiling a scope's scripts never re-keys its symbols.
bool StaysInPlace(const SYMBOL* symbol, const SCOPE* scope, const char* name) {
  if (symbol->owner != &scope->symbols) return false;
  const cstring<SYMBOL_NAME_SIZE> wanted(name ? name : "");
  return symbol->key.compare(wanted) == 0;
}

// Inserts into the scope, or reports and frees a symbol of our own.
SYMBOL* Insert(Parser_Machine* machine, SCOPE* scope, SYMBOL* symbol) {
  if (scope->addSymbol(symbol)) return symbol;
  Parser_ReportExists(machine, symbol->name(), scope);
  if (symbol->heapOwned) delete symbol;
  return nullptr;
}

}  // namespace

SYMBOL* Parser_DefineFunction(Parser_Machine* machine, const char* name, int32_t argumentCount,
                              Parser_Handler handler, uint32_t flags, const char* signature,
                              const char* category) {
  if (!machine) return nullptr;
  SYMBOL* s = NewSymbol(machine);
  if (!s) return nullptr;
  s->setName(name);
  s->flags = flags | SYMBOL_CALLABLE;
  s->argumentCount = argumentCount;
  s->handler = handler;
  s->signature = signature;
  s->category = category;
  return Insert(machine, &machine->globalScope, s);
}

SYMBOL* Parser_DefineVariable(Parser_Machine* machine, const char* name, void* values, int32_t count,
                              uint32_t flags, int32_t valueKind, const char* displayName,
                              const char* category) {
  if (!machine) return nullptr;
  SYMBOL* s = NewSymbol(machine);
  if (!s) return nullptr;
  s->setName(name);
  s->flags |= flags;
  s->length = s->storeLimit = count < 0 ? 0 : count;
  s->valueKind = valueKind;
  s->values = values;
  s->signature = displayName;
  s->category = category;
  return Insert(machine, &machine->globalScope, s);
}

SYMBOL* Parser_DefineScopeVariable(Parser_Machine* machine, SCOPE* scope, SYMBOL* existing, const char* name,
                                   void* values, int32_t count, uint32_t flags, int32_t valueKind) {
  if (!machine || !scope) return nullptr;
  SYMBOL* s = existing ? existing : NewSymbol(machine);
  if (!s) return nullptr;
  const bool inPlace = StaysInPlace(s, scope, name);
  if (s->owner && !inPlace) {
    s->removeFromTree();
    s->unlink();
  }
  if (!inPlace) s->setName(name);
  s->flags |= flags;
  s->length = s->storeLimit = count < 0 ? 0 : count;
  s->valueKind = valueKind;
  s->values = values;
  return inPlace ? s : Insert(machine, scope, s);
}

int32_t Parser_DefineObjectVariable(Parser_Machine* machine, SCOPE* scope, SYMBOL* existing, const char* text,
                                    uint32_t flags) {
  if (!machine || !scope) return 0;
  // The whole text parses before any symbol changes, and the name is
  // checked against the scope before an existing symbol leaves its place.
  SYMBOL parsed;
  if (!Parser_ParseSignature(machine, text, &parsed)) return 0;
  SYMBOL* holder = scope->findSymbol(parsed.name());
  if (holder && holder != existing) {
    Parser_ReportExists(machine, parsed.name(), scope);
    return 0;
  }
  SYMBOL* s = existing ? existing : NewSymbol(machine);
  if (!s) return 0;
  const bool inPlace = StaysInPlace(s, scope, parsed.name());
  if (s->owner && !inPlace) {
    s->removeFromTree();
    s->unlink();
  }
  s->flags = parsed.flags | flags;
  s->argumentCount = parsed.argumentCount;
  if (inPlace) return 1;
  s->setName(parsed.name());
  return Insert(machine, scope, s) ? 1 : 0;
}

void Parser_RegisterCustomType(Parser_Machine* machine, Parser_DataCustomType* type) {
  if (!machine || !type) return;
  type->id = machine->customTypeCount + PARSER_FIRST_CUSTOM;
  machine->customTypeCount++;
}
