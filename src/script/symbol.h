// Symbols, scopes and compiled code records.
//
// Names resolve through a tree of SCOPEs: the machine owns the global scope
// (built-ins, system variables); every runtime object embeds a scope of its
// own (its variables and scripts), placed in the tree of objects. A SYMBOL is
// a named entry; it also records every call site in compiled code that calls,
// reads or stores it, so deleting a symbol frees exactly the code that
// depends on it (that code drops to PARSER_CODE_NONE and must be compiled again).
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "script/code.h"
#include "script/value.h"

struct Parser_Machine;
class SYMBOL;
class SYMBOL_LIST;
class SCOPE;
class OBJECT;  // the runtime object window a scope belongs to (runtime)

// Called after a script stored values into a symbol: (symbol, first index
// or -1 for the whole variable, number of values written).
using Parser_ChangeCallback = void (*)(SYMBOL* symbol, int32_t first, int32_t count);

// Symbol flags.
constexpr uint32_t SYMBOL_CALLABLE = 0x1;
constexpr uint32_t SYMBOL_PURE = 0x4;
constexpr uint32_t SYMBOL_VOLATILE = 0x8;
constexpr uint32_t SYMBOL_READONLY = 0x200;
constexpr uint32_t SYMBOL_FIXEDLENGTH = 0x400;

// Value kinds of a symbol's storage.
constexpr int32_t SYMBOL_FLOATS = 0;  // an array of 32-bit floats
constexpr int32_t SYMBOL_VALUES = 1;  // an array of Parser_Value

// Owner tags set by the runtime.
constexpr uint32_t SYMBOL_OWNER_SCRIPT = FourCC("scsy");
constexpr uint32_t SYMBOL_OWNER_OBJECT = FourCC("obsy");
constexpr uint32_t SYMBOL_OWNER_EXPRESSION = FourCC("qesy");

constexpr int32_t SYMBOL_NAME_SIZE = 68;  // at most 67 characters
constexpr int32_t PARSER_MAX_PARAMETERS = 8;

// ---------------------------------------------------------------------------
// Call sites.

class CallSite;

// A symbol's list of call sites; self leads back to the symbol.
class CallSiteList : public list<CallSiteList, CallSite> {
 public:
  SYMBOL* self = nullptr;
};

// Four code words inside a call, load or store instruction: {call-site list
// of the target symbol, previous, next, owning Parser_Code}. While code is
// being compiled the first word holds the SYMBOL pointer instead;
// Parser_Code::setBlock converts it.
class CallSite : public element<CallSiteList, CallSite> {
 public:
  Parser_Code* code = nullptr;

  // The target symbol, or null when the call site is in no list.
  SYMBOL* symbol() const { return owner ? owner->self : nullptr; }
};

constexpr int32_t PARSER_CALLSITE_WORDS = 4;
static_assert(sizeof(CallSite) == PARSER_CALLSITE_WORDS * sizeof(Parser_Word), "a call site is four words");

// ---------------------------------------------------------------------------
// Symbols.

class SYMBOL : public bs_cstring<SYMBOL_NAME_SIZE, SYMBOL_LIST, SYMBOL> {
 public:
  // What a read of the symbol and the frame tick use stand side by side,
  // right behind the call-site list through which code reaches the symbol
  // (its self word): a read of a symbol not yet in the cache then waits
  // for one line of memory rather than three.
  CallSiteList callSites;            // call sites of code that uses this symbol (self = this)
  uint32_t flags = 0;                // SYMBOL_*
  int32_t length = 0;                // values a read gives
  int32_t storeLimit = 0;            // most values a store without SYMBOL_FIXEDLENGTH writes
  int32_t valueKind = SYMBOL_VALUES;
  void* values = nullptr;            // storage, not owned
  uint32_t ownerTag = 0;             // SYMBOL_OWNER_*
  int32_t argumentCount = 0;         // parameters of a callable symbol
  void* ownerRecord = nullptr;       // the runtime record the tag names
  Parser_Handler handler = nullptr;  // built-in functions
  Parser_Code code;                  // object variables, functions and scripts (owner = this)
  Parser_ChangeCallback onChange = nullptr;
  // A symbol whose storage grows as stores need it (a variable sized to
  // what it holds): asked before a store that would write past storeLimit,
  // with the values the store needs; it may grow the storage (values and
  // storeLimit change) and answers the storeLimit it has then.
  int32_t (*onReserve)(SYMBOL* symbol, int32_t count) = nullptr;
  const char* signature = nullptr;   // "sqrt(x)", or a variable's display name
  const char* category = nullptr;    // "Math", "Vector", ...
  void* reserved = nullptr;
  bool heapOwned = false;            // allocated by a Parser_Define* function

  SYMBOL();
  // Frees every compiled code that has a call site of this symbol (that code
  // drops to PARSER_CODE_NONE), then its own code; leaves its collection.
  ~SYMBOL() override;
  // What the destructor does, for a symbol that lives on: frees the code
  // that uses it and its own code, leaves its collection.
  void detach();

  const char* name() const { return key.c_str(); }
  // Only for a symbol in no list: the key of a listed one moves with rename.
  void setName(const char* text) { key.set(text); }
  // Gives the symbol that name (cut as keys are). A symbol in a list is
  // taken out of the list's tree and put back under the new key: 0 when
  // another symbol of the list has that name (then nothing changes), else 1.
  int32_t rename(const char* text);
  // The scope whose symbol list holds this symbol, or null.
  SCOPE* scope() const;

  // Lets a growing symbol take the storage for count values (see onReserve).
  void reserve(int64_t count) {
    if (onReserve && count > storeLimit) onReserve(this, count > INT32_MAX ? INT32_MAX : int32_t(count));
  }

  Parser_Value* valueStorage() const { return static_cast<Parser_Value*>(values); }
  float* floatStorage() const { return static_cast<float*>(values); }
};

// A scope's symbols: {count, first, last, tree root, owning scope}.
class SYMBOL_LIST : public bs_stringlist<SYMBOL_LIST, SYMBOL> {
 public:
  SCOPE* scope = nullptr;
};

// ---------------------------------------------------------------------------
// Scopes.

class SCOPE : public bs_cstring<SYMBOL_NAME_SIZE, SCOPE, SCOPE>, public bs_stringlist<SCOPE, SCOPE> {
 public:
  SYMBOL_LIST symbols;           // this scope's symbols
  OBJECT* window = nullptr;      // the runtime object, or null
  RCReferenceList references;    // nodes of scope reference values pointing here

  SCOPE();
  // Leaves the parent's children; detaches (does not free) the child scopes
  // and the symbols; detaches the reference nodes (values holding them read
  // as "nil").
  ~SCOPE() override;

  const char* name() const { return key.c_str(); }
  void setName(const char* text);
  SCOPE* parentScope() const { return bs_cstring<SYMBOL_NAME_SIZE, SCOPE, SCOPE>::owner; }
  SCOPE* firstChild() const { return bs_stringlist<SCOPE, SCOPE>::first; }
  SCOPE* nextSibling() const { return bs_cstring<SYMBOL_NAME_SIZE, SCOPE, SCOPE>::next; }
  // Makes this scope a child of parent (duplicates allowed); null parent:
  // leaves the tree. Returns 1 when inserted.
  int32_t setParent(SCOPE* parent);
  // Child scope of exactly that name (one level), or null.
  SCOPE* findChild(const char* childName) const;
  // Symbol of exactly that name in this scope, or null.
  SYMBOL* findSymbol(const char* symbolName) const;
  // Inserts a symbol (refused when the name exists): 1 or 0.
  int32_t addSymbol(SYMBOL* symbol);

  // The scope that the last part of the path names: the first part is
  // searched here and in each ancestor, later parts only downward.
  SCOPE* findPath(const char* path) const;
};

// ---------------------------------------------------------------------------
// Definition. Failures write the machine's error text and return null / 0.

SYMBOL* Parser_DefineFunction(Parser_Machine* machine, const char* name, int32_t argumentCount,
                              Parser_Handler handler, uint32_t flags, const char* signature,
                              const char* category);
SYMBOL* Parser_DefineVariable(Parser_Machine* machine, const char* name, void* values, int32_t count,
                              uint32_t flags, int32_t valueKind, const char* displayName,
                              const char* category);
SYMBOL* Parser_DefineScopeVariable(Parser_Machine* machine, SCOPE* scope, SYMBOL* existing,
                                   const char* name, void* values, int32_t count, uint32_t flags,
                                   int32_t valueKind);
// Parses text as a signature (a name, or a name with up to eight parameter
// names in parentheses) and inserts the symbol (existing, or a new one) into
// the scope; the parameter names stay in the machine. 1 or 0: a text that
// is no signature, or names a symbol the scope already holds, changes
// nothing (an existing symbol stays where it was, under its name).
int32_t Parser_DefineObjectVariable(Parser_Machine* machine, SCOPE* scope, SYMBOL* existing,
                                    const char* text, uint32_t flags);
// Writes the machine's error text for a name its scope already holds.
void Parser_ReportExists(Parser_Machine* machine, const char* name, const SCOPE* scope);
// Gives the type the next id (count + 4) and counts it.
void Parser_RegisterCustomType(Parser_Machine* machine, Parser_DataCustomType* type);


// ---------------------------------------------------------------------------
// Lookup.

// Resolves a path ("x", "Fader1.x", "Fader1/x"): the first part is looked up
// in the scope and then in each ancestor, later parts only downward. A path
// that names a scope gives null with *outScope set to the scope that
// contains it; an empty path gives null with *outScope = scope.
SYMBOL* Parser_FindSymbol(const SCOPE* scope, const char* path, SCOPE** outScope = nullptr);

// Writes the path of a scope (names below the root, outermost first, joined
// by separator, prefix first when not 0, then separator and leaf when a leaf
// is given). Built in an 8192-byte buffer.
void Parser_ScopePath(const SCOPE* scope, const char* leaf, string* out, char separator, char prefix);

// ---------------------------------------------------------------------------
// Names.

int32_t Parser_IsIdentifier(const char* text);
void Parser_MakeIdentifier(string* out, const char* text);
void Parser_TrimName(string* out, const char* text);
