// MIDI outputs of an object.
#include "runtime/custommidi.h"

#include "runtime/runtime.h"
#include "script/compiler.h"

namespace {
ControllerRuntime* RuntimeOf(const CUSTOMMIDI* m) {
  return Runtime_OfObject(m->ownerObject);
}
}  // namespace

CUSTOMMIDI::~CUSTOMMIDI() { destroy(this); }

void* CUSTOMMIDI::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocRecord(runtime, size);
}
void CUSTOMMIDI::operator delete(void* block) noexcept { Runtime_FreeRecord(block); }

CUSTOMMIDI* OBJECT::newMidiOutput(OBJECT* object, const char* name) {
  if (!object) return nullptr;
  CUSTOMMIDI* m = new (Runtime_OfObject(object)) CUSTOMMIDI();
  if (!m) {
    Error_Set("Out of memory");
    return nullptr;
  }
  m->key.set(name);
  m->ownerObject = object;
  m->insert(&object->midiOutputs, true);
  // The output pass visits the objects with MIDI outputs every frame.
  WalkOrder_Invalidate(RuntimeOf(m));
  if (ControllerRuntime* runtime = RuntimeOf(m)) runtime->reportMidiOutput(m, 0);
  return m;
}

int32_t CUSTOMMIDI::setExpression(CUSTOMMIDI* m, int32_t index, const char* text) {
  if (!m || index < 0 || index >= CUSTOMMIDI_EXPRESSIONS) return 0;
  // A new text may end where the old one did not (script/machine.h).
  if (String_Compare(m->expressions[index].c_str(), text ? text : "") != 0) m->compiled[index].clearStops();
  m->expressions[index].set(text);
  m->compiled[index].free();
  ControllerRuntime* runtime = RuntimeOf(m);
  if (!m->expressions[index].length || !runtime || !m->ownerObject) return 1;
  return Parser_Compile(&runtime->machine, &m->ownerObject->scope, &m->compiled[index], m->expressions[index].c_str(),
                        nullptr);
}

void CUSTOMMIDI::recompile(CUSTOMMIDI* m) {
  if (!m) return;
  for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) {
    cstring<256> text(m->expressions[i].c_str());
    setExpression(m, i, text.c_str());
  }
  if (ControllerRuntime* runtime = RuntimeOf(m)) runtime->reportMidiOutput(m, 0);
}

void CUSTOMMIDI::destroy(CUSTOMMIDI* m) {
  if (!m) return;
  const bool linked = m->owner != nullptr;
  m->removeFromTree();
  m->unlink();
  if (linked) WalkOrder_Invalidate(RuntimeOf(m));
  if (linked) {
    if (ControllerRuntime* runtime = RuntimeOf(m)) runtime->reportMidiOutput(m, 1);
  }
  for (Parser_Code& code : m->compiled) code.free();
  for (auto& text : m->expressions) text.clear();
}
