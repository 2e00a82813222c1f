// Script values and custom value types.
//
// Every quantity the script language handles is a Parser_Value: a constant in
// compiled code, a slot of the machine's value stack, a value of a variable,
// an argument or result of a built-in. Types: 0 none, 1 integer, 2 float,
// 3 string (the value owns one dstring), 4 and up a registered custom type.
//
// Word size: the payload is pointer-sized (it holds a dstring or a reference
// node pointer), but integers and floats keep their 32-bit meaning: an integer
// is stored zero-extended from its 32 bits, a float as its IEEE single bits.
// "The payload word" in truth tests is the whole payload, so 0, 0.0, none and
// a custom value without payload are false, every string is true, and -0.0 is
// true (its bit pattern is not zero).
//
// A value is exactly three code words (24 bytes) on x86-64, so constant
// values are stored inline in threaded code and read in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/lists.h"
#include "platform/saturate.h"
#include "platform/strings.h"

struct Parser_DataCustomType;
class RCObject;
class SCOPE;

enum Parser_ValueType : int32_t {
  PARSER_NONE = 0,
  PARSER_INT = 1,
  PARSER_FLOAT = 2,
  PARSER_STRING = 3,
  PARSER_FIRST_CUSTOM = 4
};

// A custom value always carries a registered custom type id (4 and up), so
// a value of type none, integer or float never has a custom type: the fast
// paths test the type alone. A custom type without such an id (not
// registered) makes no values.
inline bool Parser_IsCustomTypeId(int32_t id) { return id >= PARSER_FIRST_CUSTOM; }

// Initial capacity of the dstring a string value owns.
constexpr int PARSER_STRING_QUANTUM = 32;

// ---------------------------------------------------------------------------
// String work of a run.
//
// A run's step budget counts instructions, and string work besides: every
// byte a string value copies or concatenates is charged, one step per
// PARSER_STRING_BYTES_PER_STEP bytes, so what a run can do with strings is
// bounded by its budget like everything else (at most PARSER_STEP_BUDGET x
// PARSER_STRING_BYTES_PER_STEP bytes of string made per execution). A
// string value never grows past PARSER_MAX_STRING bytes by concatenation:
// an operation that would make it longer is refused and the run aborts, as
// at the other limits (the value keeps its old text).

constexpr int32_t PARSER_MAX_STRING = 1 << 20;
constexpr int32_t PARSER_STRING_BYTES_PER_STEP = 16;

// Where string work is charged: the step budget and the abort flag of a
// running execution, and the bytes not yet making a whole step.
struct Parser_WorkMeter {
  int32_t* budget = nullptr;
  int32_t* aborted = nullptr;
  int64_t carry = 0;
};

// Makes meter the one string work of this thread is charged to (null: none)
// and returns the one before. Parser_Execute installs its machine's meter
// for the outermost run; string work outside every run is free.
Parser_WorkMeter* Parser_SetWorkMeter(Parser_WorkMeter* meter);
// Charges bytes of string work to the running execution. False when its
// budget is used up (the run then stops at the next step, as when it runs
// out of instructions): the caller then leaves the work undone (a copy
// gives the empty string, a concatenation changes nothing). True without a
// running execution.
bool Parser_ChargeStringWork(int64_t bytes);
// True when a string may grow to length bytes; otherwise the running
// execution aborts (refused like the other limits) and the answer is false.
bool Parser_AllowStringLength(int64_t length);

struct Parser_Value {
  int32_t type;                  // Parser_ValueType or a custom type id
  uint32_t pad;                  // always 0 (keeps inline constants byte-exact)
  Parser_DataCustomType* custom; // the custom type, null for types 0..3
  uintptr_t payload;             // int: zero-extended bits; float: bits; string: dstring*; custom: node

  // Raw access to the 32-bit meaning of the payload.
  int32_t intValue() const { return int32_t(uint32_t(payload)); }
  float floatValue() const;
  dstring* str() const { return reinterpret_cast<dstring*>(payload); }
  void* pointer() const { return reinterpret_cast<void*>(payload); }

  // Makes the value cleared (type 0, no custom type, zero payload); used on
  // raw memory. Releases nothing.
  void init() {
    type = PARSER_NONE;
    pad = 0;
    custom = nullptr;
    payload = 0;
  }

  // Frees what the value holds (custom type release, or the dstring) and
  // leaves it cleared. destroy returns what the custom type's release
  // returned (0 for other types); reset is the same without result.
  void release();
  int32_t destroy();
  void reset() { release(); }

  void setInt(int32_t v);
  void setFloat(float v);
  // Make the value a string (a new empty dstring unless it already is one)
  // and set its text; null gives the empty string.
  void setText(const char* text);
  void setString(const string* s);
  // The same with the first length bytes of text, not charged as string
  // work (the text of a literal in compiled code).
  void setLiteral(const char* text, int32_t length);
  // Releases the old content and makes the value {type's id, type, payload}.
  void setCustom(Parser_DataCustomType* type, uintptr_t payload);

  // The copy rule (see Parser_Value_Assign).
  void assign(const Parser_Value* source);
  // Releases this value, takes the source's three words, clears the source.
  void move(Parser_Value* source);

  // Float: truncated toward zero, saturating (NaN gives 0). Integer: its
  // value. None, strings and custom values: 0 (their payload is a pointer,
  // whose bits carry no number).
  int32_t toInt() const;
  // Float: itself. Integer: converted. Everything else: 0.0.
  float toFloat() const;
  // Only when both are integers or floats: this = this*a + other*b in float,
  // and this becomes a float. Otherwise nothing changes.
  void blend(float a, const Parser_Value* other, float b);
  // Two strings: by text (unsigned bytes, -1/0/1). Any other pair: the
  // difference of the payloads as signed numbers, saturated to 32 bits (so
  // the sign is always right).
  int32_t compare(const Parser_Value* other) const;

  bool isNotInt() const { return type != PARSER_INT; }
  bool hasPayload() const { return payload != 0; }
  bool isNumber() const { return type == PARSER_INT || type == PARSER_FLOAT; }

  // The RCObject that a value of that custom type references, or null.
  static RCObject* getObject(const Parser_DataCustomType* type, const Parser_Value* value);
};

static_assert(sizeof(Parser_Value) == 3 * sizeof(uintptr_t), "a value is three code words");
static_assert(offsetof(Parser_Value, payload) == 2 * sizeof(uintptr_t), "payload is the third word");

// Float bits helpers.
inline uint32_t Parser_FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float Parser_BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
inline float Parser_Value::floatValue() const { return Parser_BitsFloat(uint32_t(payload)); }

void Parser_Value_Assign(Parser_Value* destination, const Parser_Value* source);

// Hot paths inline: numbers never touch the heap.
inline void Parser_Value::setInt(int32_t v) {
  if (type != PARSER_INT) {
    if (type >= PARSER_STRING) release();
    type = PARSER_INT;
  }
  payload = uint32_t(v);
}

inline void Parser_Value::setFloat(float v) {
  if (type != PARSER_FLOAT) {
    if (type >= PARSER_STRING) release();
    type = PARSER_FLOAT;
  }
  payload = Parser_FloatBits(v);
}

inline void Parser_Value::assign(const Parser_Value* source) {
  if (source->type < PARSER_STRING && type < PARSER_STRING) {
    type = source->type;
    payload = source->payload;
    return;
  }
  Parser_Value_Assign(this, source);
}

inline int32_t Parser_Value::toInt() const {
  if (type == PARSER_INT) return intValue();
  if (type == PARSER_FLOAT) return Math_FloatToInt(floatValue());
  return 0;
}

inline float Parser_Value::toFloat() const {
  if (type == PARSER_FLOAT) return floatValue();
  if (type == PARSER_INT) return float(intValue());
  return 0.0f;
}

// Convenience constructors for tables and tests.
Parser_Value Parser_MakeInt(int32_t v);
Parser_Value Parser_MakeFloat(float v);
inline Parser_Value Parser_MakeNone() {
  Parser_Value v;
  v.init();
  return v;
}

// Releases count consecutive values and clears them (null or count <= 0:
// nothing).
void Parser_ReleaseValues(Parser_Value* values, int32_t count);

// Appends the text form of a value: integers "%d" (none too), floats "%f",
// strings their text, custom values through appendText.
void Parser_AppendValueText(string* out, const Parser_Value* value);

// ---------------------------------------------------------------------------
// Custom value types.

// The interface of a custom value type: one field (the id, set by
// Parser_RegisterCustomType) and three operations in this order.
struct Parser_DataCustomType {
  int32_t id = 0;

  // Frees whatever the payload holds; the caller clears the custom field.
  virtual int32_t release(Parser_Value* value) = 0;
  // Appends the value's text form.
  virtual void appendText(string* out, const Parser_Value* value) = 0;
  // Makes destination an independent value of this type equal to source.
  virtual void copy(Parser_Value* destination, const Parser_Value* source) = 0;

 protected:
  Parser_DataCustomType() = default;
  ~Parser_DataCustomType() = default;
};

// ---------------------------------------------------------------------------
// Reference nodes.
//
// A node of three pointer-sized words {list, previous, next}. It is the
// payload of a Parser_RCType value (the list is an RCObject's references) and
// of an Orvex_ScopeParserType value (the list is a SCOPE's references). A
// node whose target is destroyed is detached (its list is null): the value
// that holds it stays valid and reads as "nil"; releasing the value recycles
// the node. Free nodes wait in one global pool list, bounded by
// RCREFERENCE_POOL_LIMIT (extra nodes go back to the heap).

class RCReference;

enum RCReferenceListKind : int32_t {
  RCLIST_FREE = 0,    // the global pool of free nodes
  RCLIST_OBJECT = 1,  // the references of an RCObject
  RCLIST_SCOPE = 2    // the references of a SCOPE
};

class RCReferenceList : public list<RCReferenceList, RCReference> {
 public:
  void* target = nullptr;  // the RCObject or SCOPE, null for the free pool
  int32_t kind = RCLIST_FREE;

  RCReferenceList(void* t, int32_t k) : target(t), kind(k) {}
  // Nodes still in the list are detached, never freed: values holding them
  // read as "nil" from then on.
  ~RCReferenceList() = default;
};

class RCReference : public element<RCReferenceList, RCReference> {
 public:
  // Detaches the node from its previous object (which may then be deleted or
  // pooled) and appends it to the object's references.
  static void attach(RCReference* node, RCObject* object);
  // The object the node belongs to, or null (detached, or a scope node).
  static RCObject* object(const RCReference* node);
  // The scope the node belongs to, or null.
  static SCOPE* scope(const RCReference* node);

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

constexpr int32_t RCREFERENCE_POOL_LIMIT = 4096;

// A node from the global pool, or a new one (null only when memory is out).
// The node is in no list.
[[nodiscard]] RCReference* RCReference_Take();
// Detaches the node from wherever it is (an RCObject losing its last
// reference is deleted or pooled) and returns it to the global pool.
void RCReference_Recycle(RCReference* node);

// ---------------------------------------------------------------------------
// Reference-counted objects.

class RCObjectPool;

// Base of script-visible objects that live as long as some value references
// them (canvas paths and gradients).
class RCObject : public element<RCObjectPool, RCObject> {
 public:
  RCReferenceList references;  // RCReference nodes of the values that hold it
  RCObject* self;              // this object
  RCObjectPool* pool;          // where it goes at its last reference, or null

  explicit RCObject(RCObjectPool* pool = nullptr);
  // Detaches (does not free) the remaining reference nodes: the values that
  // hold them read as "nil"; leaves its pool list.
  virtual ~RCObject();


  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

// A list of RCObjects: a pool of objects waiting for reuse (or any other
// list of them). Deleting a pool deletes the objects still in it.
class RCObjectPool : public list<RCObjectPool, RCObject> {
 public:
  RCObjectPool() = default;
  ~RCObjectPool();
};

// Takes a node, appends it to the object's references, releases the
// destination and makes it {type id, type, node}. Null object or type:
// nothing. Returns 1 on success, 0 when no node could be had.
[[nodiscard]] int32_t RCObject_AttachReference(Parser_DataCustomType* type, Parser_Value* destination, RCObject* object);
// Unlinks the node; when the object has no reference left it is deleted
// (no pool) or appended to its pool. The node itself is not recycled.
void RCObject_DetachReference(RCReference* node);

// A custom type whose values reference an RCObject (canvas paths, gradients).
class Parser_RCType : public Parser_DataCustomType {
 public:
  cstring<64> name;

  explicit Parser_RCType(const char* typeName) : name(typeName) {}
  virtual ~Parser_RCType() = default;

  int32_t release(Parser_Value* value) override;
  // Appends the type name.
  void appendText(string* out, const Parser_Value* value) override;
  // A source whose node has an object: the destination gets a node of its
  // own attached to that object. A detached source gives a detached value
  // of this type (reads as "nil"), never a stale destination.
  void copy(Parser_Value* destination, const Parser_Value* source) override;

  // The SCOPE a value of the given type references (scope reference values,
  // see Orvex_ScopeParserType), or null.
  static SCOPE* getObject(const Parser_DataCustomType* type, const Parser_Value* value);
};

// The custom type whose values reference a runtime object by its SCOPE. The
// runtime keeps one global instance and registers it first at every reset
// (so its id is 4).
class Orvex_ScopeParserType : public Parser_DataCustomType {
 public:
  Orvex_ScopeParserType() = default;
  virtual ~Orvex_ScopeParserType() = default;

  // Unlinks the node from the scope's references and recycles it.
  int32_t release(Parser_Value* value) override;
  // The scope's name, or "nil" when the node has no scope.
  void appendText(string* out, const Parser_Value* value) override;
  // Only a source of this type is copied; a destination that already
  // references the same scope is left as it is; otherwise makeValue.
  void copy(Parser_Value* destination, const Parser_Value* source) override;

  // Releases the value's old content, takes a node, appends it to the
  // scope's references (a null scope gives a detached node, "nil") and
  // makes the value {id, this type, node}. Returns 0 only when memory is out
  // (the value is then none).
  int32_t makeValue(Parser_Value* value, SCOPE* scope);
  // The scope a value of this type references, or null.
  SCOPE* scopeOf(const Parser_Value* value) const;
};

// The global instance the runtime registers.
extern Orvex_ScopeParserType Orvex_ScopeType;

// ---------------------------------------------------------------------------
// Free-function forms of the value operations (same contracts).

void Parser_Value_Assign(Parser_Value* destination, const Parser_Value* source);
void Parser_Value_Move(Parser_Value* destination, Parser_Value* source);
