// Script values, custom value types, reference nodes and reference-counted
// objects.
#include "script/value.h"

#include <cstring>
#include <new>

#include "platform/mathtables.h"
#include "script/symbol.h"
#include "script/value_testing.h"
#include "script/valuetext.h"

// ---------------------------------------------------------------------------
// Float bits.


Parser_Value Parser_MakeInt(int32_t v) {
  Parser_Value r;
  r.init();
  r.type = PARSER_INT;
  r.payload = uint32_t(v);
  return r;
}

Parser_Value Parser_MakeFloat(float v) {
  Parser_Value r;
  r.init();
  r.type = PARSER_FLOAT;
  r.payload = Parser_FloatBits(v);
  return r;
}

// ---------------------------------------------------------------------------
// String storage of string values: a dstring in an untagged block.

namespace {

dstring* NewString() {
  void* block = Mem_AllocUntagged(int32_t(sizeof(dstring)));
  if (!block) return nullptr;
  dstring* s = new (block) dstring(PARSER_STRING_QUANTUM);
  if (!s->data) {  // no buffer: no usable string
    s->~dstring();
    Mem_FreeUntagged(block);
    return nullptr;
  }
  return s;
}

void DeleteString(dstring* s) {
  if (!s) return;
  s->~dstring();
  Mem_FreeUntagged(s);
}

// Makes v a string with an empty text (keeping its dstring when it has one).
// False when no string could be had (v is then none).
bool MakeString(Parser_Value* v) {
  if (v->type == PARSER_STRING && v->custom == nullptr && v->payload) return true;
  v->release();
  dstring* s = NewString();
  if (!s) return false;
  v->type = PARSER_STRING;
  v->payload = reinterpret_cast<uintptr_t>(s);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value operations.

int32_t Parser_Value::destroy() {
  int32_t result = 0;
  if (custom) {
    result = custom->release(this);
    custom = nullptr;
  } else if (type == PARSER_STRING) {
    DeleteString(str());
  }
  payload = 0;
  type = PARSER_NONE;
  pad = 0;
  return result;
}

void Parser_Value::release() { (void)destroy(); }


// ---------------------------------------------------------------------------
// String work.

namespace {
thread_local Parser_WorkMeter* g_workMeter = nullptr;
}  // namespace

Parser_WorkMeter* Parser_SetWorkMeter(Parser_WorkMeter* meter) {
  Parser_WorkMeter* previous = g_workMeter;
  g_workMeter = meter;
  return previous;
}

bool Parser_ChargeStringWork(int64_t bytes) {
  Parser_WorkMeter* meter = g_workMeter;
  if (!meter || !meter->budget || bytes <= 0) return true;
  meter->carry += bytes;
  const int64_t steps = meter->carry / PARSER_STRING_BYTES_PER_STEP;
  meter->carry -= steps * PARSER_STRING_BYTES_PER_STEP;
  int32_t& budget = *meter->budget;
  if (steps >= int64_t(budget)) {
    budget = 0;
    return false;
  }
  budget -= int32_t(steps);
  return true;
}

bool Parser_AllowStringLength(int64_t length) {
  if (length <= PARSER_MAX_STRING) return true;
  if (Parser_WorkMeter* meter = g_workMeter) {
    if (meter->budget) *meter->budget = 0;
    if (meter->aborted) *meter->aborted = 1;
  }
  return false;
}

// String work is paid before it is done: once the budget is spent, copies
// give the empty string (the run stops at its next step), so no execution
// copies more than its budget pays for.
void Parser_Value::setText(const char* text) {
  if (!MakeString(this)) return;
  if (!text || !Parser_ChargeStringWork(int64_t(std::strlen(text)))) text = "";
  str()->set(text);
}

void Parser_Value::setLiteral(const char* text, int32_t length) {
  if (!MakeString(this)) return;
  str()->setN(text ? text : "", text ? length : 0);
}

void Parser_Value::setString(const string* s) {
  if (!MakeString(this)) return;
  if (s == str()) return;
  if (s && !Parser_ChargeStringWork(s->length)) s = nullptr;
  if (s) {
    str()->setString(s);
  } else {
    str()->set("");
  }
}

void Parser_Value::setCustom(Parser_DataCustomType* t, uintptr_t p) {
  release();
  if (!t || !Parser_IsCustomTypeId(t->id)) return;
  type = t->id;
  custom = t;
  payload = p;
}

void Parser_Value_Assign(Parser_Value* destination, const Parser_Value* source) {
  if (!destination || !source || destination == source) {
    // Self-assignment keeps the value as it is (a custom copy onto itself
    // would only trade its node for a new one).
    return;
  }
  if (source->custom) {
    source->custom->copy(destination, source);
    return;
  }
  if (source->type == PARSER_STRING) {
    if (!MakeString(destination)) return;
    const dstring* s = source->str();
    if (s && Parser_ChargeStringWork(s->length)) {
      destination->str()->setString(s);
    } else {
      destination->str()->set("");
    }
    return;
  }
  if (destination->type >= PARSER_STRING || destination->custom) destination->release();
  destination->type = source->type;
  destination->custom = nullptr;
  destination->payload = source->payload;
}


void Parser_Value_Move(Parser_Value* destination, Parser_Value* source) {
  if (!destination || !source || destination == source) return;
  destination->release();
  *destination = *source;
  source->init();
}

void Parser_Value::move(Parser_Value* source) { Parser_Value_Move(this, source); }


void Parser_Value::blend(float a, const Parser_Value* other, float b) {
  if (!other || !isNumber() || !other->isNumber()) return;
  float r = toFloat() * a + other->toFloat() * b;
  type = PARSER_FLOAT;
  payload = Parser_FloatBits(r);
}

int32_t Parser_Value::compare(const Parser_Value* other) const {
  if (!other) return 0;
  if (type == PARSER_STRING && other->type == PARSER_STRING && !custom && !other->custom) {
    const dstring* a = str();
    const dstring* b = other->str();
    return String_Compare(a ? a->c_str() : "", b ? b->c_str() : "");
  }
  // Numbers compare by their 32-bit payload read as signed; anything holding
  // a pointer compares its whole payload.
  int64_t x = (type == PARSER_INT || type == PARSER_FLOAT || type == PARSER_NONE) ? int64_t(intValue())
                                                                                   : int64_t(payload);
  int64_t y = (other->type == PARSER_INT || other->type == PARSER_FLOAT || other->type == PARSER_NONE)
                  ? int64_t(other->intValue())
                  : int64_t(other->payload);
  // Saturated difference with the right sign.
  if (x > y) {
    uint64_t d = uint64_t(x) - uint64_t(y);
    return d > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(d);
  }
  if (x < y) {
    uint64_t d = uint64_t(y) - uint64_t(x);
    return d > uint64_t(INT32_MAX) ? -INT32_MAX : -int32_t(d);
  }
  return 0;
}

void Parser_ReleaseValues(Parser_Value* values, int32_t count) {
  if (!values) return;
  for (int32_t i = 0; i < count; i++) values[i].release();
}

void Parser_AppendValueText(string* out, const Parser_Value* v) {
  if (!out || !v) return;
  char buffer[400];
  if (v->custom) {
    v->custom->appendText(out, v);
    return;
  }
  switch (v->type) {
    case PARSER_FLOAT:
      ValueText_FormatFloat(buffer, sizeof buffer, v->floatValue());
      out->append(buffer);
      break;
    case PARSER_STRING:
      if (v->str()) out->appendString(v->str());
      break;
    default:
      ValueText_FormatInt(buffer, sizeof buffer, v->intValue());
      out->append(buffer);
      break;
  }
}

// ---------------------------------------------------------------------------
// Reference nodes.

namespace {

RCReferenceList& FreeNodes() {
  static RCReferenceList pool(nullptr, RCLIST_FREE);
  return pool;
}

int32_t g_nodesAllocated = 0;

}  // namespace

void* RCReference::operator new(std::size_t size) noexcept {
  void* p = Mem_AllocUntagged(int32_t(size));
  if (p) g_nodesAllocated++;
  return p;
}

void RCReference::operator delete(void* block) noexcept {
  if (!block) return;
  g_nodesAllocated--;
  Mem_FreeUntagged(block);
}

RCReference* RCReference_Take() {
  RCReferenceList& pool = FreeNodes();
  if (RCReference* node = pool.first) {
    node->unlink();
    return node;
  }
  return new RCReference();
}

void RCReference_Recycle(RCReference* node) {
  if (!node) return;
  if (node->owner && node->owner->kind == RCLIST_OBJECT) {
    RCObject_DetachReference(node);
  } else {
    node->unlink();
  }
  RCReferenceList& pool = FreeNodes();
  if (pool.count >= RCREFERENCE_POOL_LIMIT) {
    delete node;
    return;
  }
  pool.append(node);
}

RCReference_Stats RCReference_GetStats() {
  RCReference_Stats s;
  s.allocated = g_nodesAllocated;
  s.pooled = FreeNodes().count;
  return s;
}

void RCReference_DrainPool() {
  RCReferenceList& pool = FreeNodes();
  while (RCReference* node = pool.first) {
    node->unlink();
    delete node;
  }
}

RCObject* RCReference::object(const RCReference* node) {
  if (!node || !node->owner || node->owner->kind != RCLIST_OBJECT) return nullptr;
  return static_cast<RCObject*>(node->owner->target);
}

SCOPE* RCReference::scope(const RCReference* node) {
  if (!node || !node->owner || node->owner->kind != RCLIST_SCOPE) return nullptr;
  return static_cast<SCOPE*>(node->owner->target);
}

void RCReference::attach(RCReference* node, RCObject* object) {
  if (!node) return;
  if (node->owner && node->owner->kind == RCLIST_OBJECT) {
    if (object && node->owner == &object->references) return;
    RCObject_DetachReference(node);
  } else {
    node->unlink();
  }
  if (object) object->references.append(node);
}

// ---------------------------------------------------------------------------
// Reference-counted objects.

RCObject::RCObject(RCObjectPool* p) : references(this, RCLIST_OBJECT), self(this), pool(p) {}

RCObject::~RCObject() {
  // Values may still hold nodes: detach them (they read as "nil" and are
  // recycled when those values are released).
  references.detachAll();
  self = nullptr;
  pool = nullptr;
  unlink();
}

void* RCObject::operator new(std::size_t size) noexcept {
  if (size > std::size_t(INT32_MAX)) return nullptr;
  return Mem_AllocUntagged(int32_t(size));
}

void RCObject::operator delete(void* block) noexcept { Mem_FreeUntagged(block); }

RCObjectPool::~RCObjectPool() {
  while (RCObject* object = first) {
    object->unlink();
    delete object;
  }
}

void RCObject_DetachReference(RCReference* node) {
  if (!node) return;
  RCObject* object = RCReference::object(node);
  node->unlink();
  if (!object || object->references.count > 0) return;
  if (object->pool) {
    object->pool->append(object);
  } else {
    delete object;
  }
}

int32_t RCObject_AttachReference(Parser_DataCustomType* type, Parser_Value* destination, RCObject* object) {
  if (!type || !destination || !object || !Parser_IsCustomTypeId(type->id)) return 0;
  RCReference* node = RCReference_Take();
  if (!node) return 0;
  object->references.append(node);
  destination->release();
  destination->type = type->id;
  destination->custom = type;
  destination->payload = reinterpret_cast<uintptr_t>(node);
  return 1;
}

RCObject* Parser_Value::getObject(const Parser_DataCustomType* t, const Parser_Value* v) {
  if (!t || !v || v->custom != t || v->type != t->id) return nullptr;
  return RCReference::object(static_cast<const RCReference*>(v->pointer()));
}

// ---------------------------------------------------------------------------
// Parser_RCType.

int32_t Parser_RCType::release(Parser_Value* value) {
  if (!value) return 0;
  RCReference_Recycle(static_cast<RCReference*>(value->pointer()));
  value->payload = 0;
  return 1;
}

void Parser_RCType::appendText(string* out, const Parser_Value*) {
  if (out) out->appendString(&name);
}

void Parser_RCType::copy(Parser_Value* destination, const Parser_Value* source) {
  if (!destination || !source || destination == source) return;
  RCObject* object = RCReference::object(static_cast<const RCReference*>(source->pointer()));
  // Without a node for the reference (memory short) the destination
  // becomes a detached value, as for a detached source.
  if (object && RCObject_AttachReference(this, destination, object)) return;
  // A detached source: the destination becomes a detached value of this
  // type too.
  RCReference* node = Parser_IsCustomTypeId(id) ? RCReference_Take() : nullptr;
  destination->release();
  if (!node) return;
  destination->type = id;
  destination->custom = this;
  destination->payload = reinterpret_cast<uintptr_t>(node);
}

SCOPE* Parser_RCType::getObject(const Parser_DataCustomType* t, const Parser_Value* v) {
  if (!t || !v || v->custom != t || v->type != t->id) return nullptr;
  return RCReference::scope(static_cast<const RCReference*>(v->pointer()));
}

// ---------------------------------------------------------------------------
// Orvex_ScopeParserType.

Orvex_ScopeParserType Orvex_ScopeType;

int32_t Orvex_ScopeParserType::release(Parser_Value* value) {
  if (!value) return 0;
  RCReference_Recycle(static_cast<RCReference*>(value->pointer()));
  value->payload = 0;
  return 1;
}

void Orvex_ScopeParserType::appendText(string* out, const Parser_Value* value) {
  if (!out) return;
  SCOPE* s = value ? RCReference::scope(static_cast<const RCReference*>(value->pointer())) : nullptr;
  if (s) {
    out->append(s->name());
  } else {
    out->append("nil");
  }
}

void Orvex_ScopeParserType::copy(Parser_Value* destination, const Parser_Value* source) {
  if (!destination || !source || source->custom != this) return;
  SCOPE* target = scopeOf(source);
  if (destination->custom == this && destination->type == id && destination->payload) {
    const RCReference* node = static_cast<const RCReference*>(destination->pointer());
    if (RCReference::scope(node) == target && (target || !node->owner)) return;
  }
  makeValue(destination, target);
}

int32_t Orvex_ScopeParserType::makeValue(Parser_Value* value, SCOPE* target) {
  if (!value) return 0;
  value->release();
  if (!Parser_IsCustomTypeId(id)) return 0;
  RCReference* node = RCReference_Take();
  if (!node) return 0;
  if (target) target->references.append(node);
  value->type = id;
  value->custom = this;
  value->payload = reinterpret_cast<uintptr_t>(node);
  return 1;
}

SCOPE* Orvex_ScopeParserType::scopeOf(const Parser_Value* value) const {
  if (!value || value->custom != this) return nullptr;
  return RCReference::scope(static_cast<const RCReference*>(value->pointer()));
}
