// A model-based random test: objects, variables and scripts are created,
// renamed and deleted at random; after every step the scopes hold
// unique names, the OSC address list holds exactly the custom addresses of
// live records and the MIDI index exactly the records of live mappings.
// After a reset the budget is back at its baseline.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "runtime/runtime_testing.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

struct LiveObject {
  OBJECT* object;
  uint64_t serial;
};

class ModelTest : public RuntimeTest {
 protected:
  std::mt19937 rng_;
  std::vector<LiveObject> objects_;
  std::vector<WINDOW*> pages_;
  std::vector<RuntimeExpression*> variables_;
  std::vector<SCRIPT*> scripts_;
  std::map<const void*, LiveObject> owners_;  // record -> its object

  int32_t Pick(int32_t n) { return n <= 0 ? 0 : int32_t(rng_() % uint32_t(n)); }
  const char* Name() {
    static const char* const names[] = {"A", "B", "Pad", "Pad2", "Fader", "x", "go", "n1"};
    return names[Pick(8)];
  }
  bool Alive(const LiveObject& o) const { return Window_IsAlive(o.object, o.serial); }

  // Drops records whose object went.
  void Forget() {
    std::vector<LiveObject> kept;
    for (const LiveObject& o : objects_) {
      if (Alive(o)) kept.push_back(o);
    }
    objects_ = kept;
    auto gone = [&](const void* record) { return !Alive(owners_[record]); };
    variables_.erase(std::remove_if(variables_.begin(), variables_.end(), gone), variables_.end());
    scripts_.erase(std::remove_if(scripts_.begin(), scripts_.end(), gone), scripts_.end());
  }

  OBJECT* AnyOwner() {
    int32_t i = Pick(int32_t(objects_.size()) + 1);
    return i == int32_t(objects_.size()) ? runtime_->rootObject : objects_[size_t(i)].object;
  }

  WINDOW* AnyContainer() {
    std::vector<WINDOW*> all(pages_);
    for (const LiveObject& o : objects_) {
      if (Runtime_IsContainerWindow(o.object)) all.push_back(o.object);
    }
    return all[size_t(Pick(int32_t(all.size())))];
  }

  void Step() {
    switch (Pick(10)) {
      case 0:
      case 1: {  // create an object
        TestObject* o = Make(Name(), AnyContainer(), Pick(2) == 0);
        if (o) objects_.push_back({o, Window_GetSerial(o)});
        break;
      }
      case 2:
      case 3:  // rename
        if (!objects_.empty()) OBJECT::rename(objects_[size_t(Pick(int32_t(objects_.size())))].object, Name());
        break;
      case 4:  // delete an object (and its subtree)
        if (!objects_.empty()) {
          Window_Destroy(objects_[size_t(Pick(int32_t(objects_.size())))].object);
          Forget();
        }
        break;
      case 5: {  // a variable, sometimes with a custom address and a MIDI mapping
        OBJECT* owner = AnyOwner();
        const bool custom = Pick(2) == 0;
        RuntimeExpression* v = OBJECT::newVariable(owner, Name(), 4, 0x201 | (custom ? VARIABLE_CUSTOM_OSC : 0), 1);
        if (!v) break;
        if (custom) RuntimeExpression::setOscAddress(v, Pick(2) ? "/shared" : Name());
        if (Pick(2)) {
          v->midi.listener = v;
          v->midi.message[0] = uint16_t(0x90 + Pick(3));
          v->midi.message[1] = uint16_t(0x90 + Pick(3));
          v->midi.message[3] = uint16_t(Pick(4));
          (void)Runtime_RegisterMidiInput(runtime_.get(), &v->midi, 1);  // the model checks what registered
        }
        variables_.push_back(v);
        owners_[v] = {owner, Window_GetSerial(owner)};
        break;
      }
      case 6: {  // a script on OSC or MIDI
        OBJECT* owner = AnyOwner();
        SCRIPT* s = OBJECT::newScript(owner, Name());
        if (!s) break;
        if (Pick(2)) {
          s->flags |= SCRIPT_CUSTOM_OSC;
          SCRIPT::setOscAddress(s, "/shared");
          SCRIPT::setTrigger(s, SCRIPT_ON_OSC, nullptr);
        } else {
          s->midi.target = Pick(2) ? 0 : -1;
          SCRIPT::setTrigger(s, SCRIPT_ON_MIDI, nullptr);
        }
        scripts_.push_back(s);
        owners_[s] = {owner, Window_GetSerial(owner)};
        break;
      }
      case 7:  // delete a variable
        if (!variables_.empty()) {
          size_t i = size_t(Pick(int32_t(variables_.size())));
          RuntimeExpression::destroy(variables_[i]);
          delete variables_[i];
          variables_.erase(variables_.begin() + long(i));
        }
        break;
      case 8:  // delete a script, or change its trigger
        if (!scripts_.empty()) {
          size_t i = size_t(Pick(int32_t(scripts_.size())));
          if (Pick(2)) {
            delete scripts_[i];
            scripts_.erase(scripts_.begin() + long(i));
          } else {
            SCRIPT::setTrigger(scripts_[i], Pick(2) ? SCRIPT_ON_FRAME : SCRIPT_ON_OSC, nullptr);
          }
        }
        break;
      default:
        runtime_->tick();
        break;
    }
  }

  void CheckScope(const SCOPE* scope) {
    std::set<std::string> symbols, children;
    for (const SYMBOL* s = scope->symbols.first; s; s = s->next) {
      EXPECT_TRUE(symbols.insert(s->name()).second) << "symbol " << s->name() << " twice in " << scope->name();
    }
    for (const SCOPE* c = scope->firstChild(); c; c = c->nextSibling()) {
      EXPECT_TRUE(children.insert(c->name()).second) << "object " << c->name() << " twice in " << scope->name();
      EXPECT_TRUE(symbols.count(c->name())) << "object " << c->name() << " without its symbol";
      ASSERT_NE(nullptr, c->window);
      EXPECT_STREQ(c->name(), c->window->text.c_str());
      CheckScope(c);
    }
  }

  void Check() {
    CheckScope(&runtime_->rootObject->scope);
    // Addresses: exactly the custom ones of live records (scripts only on OSC).
    std::multiset<const OSC_ADDRESS*> expected, listed;
    for (RuntimeExpression* v : variables_) {
      if (v->flags & VARIABLE_CUSTOM_OSC) expected.insert(&v->oscAddress);
    }
    for (SCRIPT* s : scripts_) {
      if ((s->flags & SCRIPT_CUSTOM_OSC) && s->triggerType == SCRIPT_ON_OSC) expected.insert(&s->oscAddress);
    }
    for (const OSC_ADDRESS* a = runtime_->osc.addresses.first; a; a = a->next) listed.insert(a);
    EXPECT_EQ(expected, listed);
    // The MIDI index: exactly the records of live mappings.
    std::set<const void*> listeners;
    int64_t records = 0;
    for (RuntimeExpression* v : variables_) {
      records += MidiMapping_InputCount(&v->midi);
      listeners.insert(v);
    }
    for (SCRIPT* s : scripts_) {
      records += MidiMapping_InputCount(&s->midi);
      listeners.insert(s);
      if (s->triggerType != SCRIPT_ON_MIDI) {
        EXPECT_EQ(0, MidiMapping_InputCount(&s->midi));
      }
    }
    int64_t indexed = 0;
    for (const MidiInputList& l : runtime_->midiInputs) {
      indexed += l.count;
      for (const MidiInputRecord* r = l.first; r; r = r->next) {
        ASSERT_TRUE(listeners.count(r->listener)) << "a record of a deleted listener";
      }
    }
    EXPECT_EQ(records, indexed);
  }
};

TEST_F(ModelTest, RandomEditsKeepScopesAddressesAndTheMidiIndexExact) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Start();
    rng_.seed(seed);
    const int64_t baseline = runtime_->budget.used;
    objects_.clear();
    variables_.clear();
    scripts_.clear();
    pages_ = {MakeInterface("One"), MakeInterface("Two")};
    for (int step = 0; step < 300; step++) {
      Step();
      Check();
      if (HasFailure()) {
        ADD_FAILURE() << "step " << step;
        return;
      }
    }
    runtime_->reset();
    objects_.clear();
    variables_.clear();
    scripts_.clear();
    EXPECT_EQ(baseline, runtime_->budget.used);
    EXPECT_EQ(0, runtime_->osc.addresses.count);
    for (const MidiInputList& l : runtime_->midiInputs) ASSERT_EQ(0, l.count);
    Stop();
  }
}

}  // namespace
