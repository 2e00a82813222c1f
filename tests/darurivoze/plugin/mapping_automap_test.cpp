// Automatic mapping: the free-range search against the cases that matter
// and against a brute-force search over random mapping tables, "AutoMap
// Expression", and "AutoMap Object" undone in one step with its creation.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_services.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

using namespace maptest;

namespace {

class AutoMapTest : public MappingTest {
 protected:
  // Maps a variable through the setters and the action machinery.
  void Map(RuntimeExpression* v, int32_t status1, int32_t status2, int32_t p1, int32_t p2, int32_t target = 0) {
    dstring d, u;
    Mapping_setExpressionMidiTarget(&d, &u, v, target);
    const int32_t p[2] = {p1, p2};
    Mapping_setExpressionMidiMessage(&d, &u, v, status1, status2, p, 2);
    RunTexts("MIDI Mapping", S(d), S(u));
  }
  static void SetValues(RuntimeExpression* v, int32_t n) {
    ASSERT_EQ(1, RuntimeExpression::resize(v, n, 0));
    RuntimeExpression::setCount(v, n);
    ASSERT_EQ(n, v->count());
  }
  struct Found {
    int32_t ok, s1, s2, n1, n2;
    bool operator==(const Found& o) const {
      return ok == o.ok && (!ok || (s1 == o.s1 && s2 == o.s2 && n1 == o.n1 && n2 == o.n2));
    }
  };
  static Found Search(RuntimeExpression* v, int32_t kind, const uint8_t* taken = nullptr) {
    int32_t s[2] = {-1, -1}, n[2] = {-1, -1};
    const int32_t ok = Mapping_findFreeMidiRange(v, kind, s, n, taken);
    return {ok, s[0], s[1], n[0], n[1]};
  }
};

TEST_F(AutoMapTest, TheCasesThatMatter) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  ASSERT_NE(nullptr, x);
  // Controllers 0..9 of channel 1 taken by ten other variables.
  for (int i = 0; i < 10; i++) {
    RuntimeExpression* other = AddVariable(nullptr, "o" + std::to_string(i) + "=0");
    ASSERT_NE(nullptr, other);
    Map(other, 0xB0, 0xB0, i, i);
  }
  EXPECT_EQ((Found{1, 0xB0, 0xB0, 10, 10}), Search(x, 0xB0));
  // Notes are free from 0.
  EXPECT_EQ((Found{1, 0x90, 0x90, 0, 0}), Search(x, 0x90));
  // Only notes and controllers are searched.
  EXPECT_EQ(0, Search(x, 0xA0).ok);
  EXPECT_EQ(0, Search(x, 0x80).ok);
  EXPECT_EQ(0, Search(x, 0xC0).ok);
  // A variable mapped alone to controllers 0 and 1 of channel 2 gets the
  // same numbers back: its own entries count as free.
  RuntimeExpression* w = AddVariable(nullptr, "w=0");
  SetValues(w, 2);
  Map(w, 0xB1, 0xB1, 0, 1);
  RuntimeExpression* blocker = AddVariable(nullptr, "b=0");
  Map(blocker, 0xB0, 0xB0, 10, 127);  // channel 1 is full
  EXPECT_EQ((Found{1, 0xB1, 0xB1, 0, 1}), Search(w, 0xB0));
  // Taken numbers are skipped when given.
  uint8_t taken[8192] = {};
  taken[3 * 2048 + 1 * 128 + 0] = 1;  // 0xB0, channel 2, controller 0
  EXPECT_EQ((Found{1, 0xB1, 0xB1, 1, 2}), Search(w, 0xB0, taken));
  // 128 values fill the first channel that is completely free; 129 never fit.
  RuntimeExpression* many = AddVariable(nullptr, "m=0");
  SetValues(many, 128);
  EXPECT_EQ((Found{1, 0xB2, 0xB2, 0, 127}), Search(many, 0xB0));
  SetValues(many, 129);
  EXPECT_EQ(0, Search(many, 0xB0).ok);
  // A variable without values still needs one number.
  RuntimeExpression* empty = AddVariable(nullptr, "e");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ((Found{1, 0xB0, 0xB0, 10, 10}).ok, Search(empty, 0xB0).ok);
}

TEST_F(AutoMapTest, RandomTablesAgreeWithABruteForceSearch) {
  std::mt19937 rng(77);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::set<std::tuple<int, int, int>> distinct;  // the search must meet varied tables
  std::vector<RuntimeExpression*> vars;
  for (int i = 0; i < 24; i++) vars.push_back(AddVariable(nullptr, "r" + std::to_string(i) + "=0"));
  for (int round = 0; round < 6; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Random mappings: mostly on the first channels, some crossing.
    for (RuntimeExpression* v : vars) {
      const int32_t kind = pick(0, 1) ? 0xB0 : 0x90;
      const int32_t c1 = pick(0, 2), c2 = pick(0, 2);
      const int32_t n1 = pick(0, 127), n2 = std::min(127, n1 + pick(0, 40));
      const bool down = pick(0, 3) == 0;
      Map(v, kind + c1, kind + c2, down ? n2 : n1, down ? n1 : n2, pick(0, 5) ? 0 : -1);
    }
    // Brute force over the mapping definitions.
    std::map<std::tuple<int, int, int>, std::vector<RuntimeExpression*>> users;
    for (RuntimeExpression* v : vars) {
      if (v->midi.effectiveTarget < 0) continue;
      const int s = v->midi.message[0];
      const int kind = s & 0xF0;
      const int c1 = s & 15, c2 = v->midi.message[1] & 15;
      const int n1 = v->midi.message[2], n2 = v->midi.message[3];
      for (int c = std::min(c1, c2); c <= std::max(c1, c2); c++) {
        for (int n = std::min(n1, n2); n <= std::max(n1, n2); n++) users[{kind, c, n}].push_back(v);
      }
    }
    for (int probe = 0; probe < 8; probe++) {
      RuntimeExpression* v = vars[size_t(pick(0, int32_t(vars.size()) - 1))];
      SetValues(v, pick(1, 70));
      const int kind = pick(0, 1) ? 0xB0 : 0x90;
      uint8_t taken[8192] = {};
      for (int t = 0; t < 50; t++) taken[((kind - 0x80) >> 4) * 2048 + pick(0, 3) * 128 + pick(0, 127)] = 1;
      Found expected{0, 0, 0, 0, 0};
      for (int c = 0; c < 16 && !expected.ok; c++) {
        int start = 0;
        for (int n = 0; n < 128; n++) {
          auto it = users.find({kind, c, n});
          const bool free = (it == users.end() || (it->second.size() == 1 && it->second[0] == v)) &&
                            !taken[((kind - 0x80) >> 4) * 2048 + c * 128 + n];
          if (!free) {
            start = n + 1;
            continue;
          }
          if (n - start + 1 >= v->count()) {
            expected = {1, kind + c, kind + c, start, n};
            break;
          }
        }
      }
      EXPECT_EQ(expected, Search(v, kind, taken)) << "probe " << probe << " length " << v->count();
      distinct.insert({expected.s1, expected.n1, expected.n2});
    }
  }
  EXPECT_GT(distinct.size(), 20u);
}

TEST_F(AutoMapTest, AutoMapExpressionWritesTargetAndMessage) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  OrvexPluginState& state = OrvexPlugin_State();
  state.automap[1] = 3;
  state.automap[2] = 0x90;
  const std::string before = ProjectText();
  ASSERT_EQ(1, Mapping_autoMapExpression(x));
  EXPECT_EQ("AutoMap Expression", LastLabel());
  EXPECT_EQ(3, x->midi.target);
  EXPECT_EQ(0x90, x->midi.message[0]);
  EXPECT_EQ(0, x->midi.message[2]);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(before, ProjectText());
  // Key pressure is no kind to search: nothing is written.
  state.automap[2] = 0xA0;
  const int32_t count = UndoCount();
  EXPECT_EQ(0, Mapping_autoMapExpression(x));
  EXPECT_EQ(count, UndoCount());
}

TEST_F(AutoMapTest, AutoMapObjectIsUndoneWithItsCreation) {
  Mapping_fillEditorServices(&Editor_ObjectServices());
  OrvexPluginState& state = OrvexPlugin_State();
  state.automap[0] = 1;
  state.automap[1] = 2;
  state.automap[2] = 0xB0;
  WINDOW* page = Page();
  const std::string before = ProjectText();
  const int32_t entries = UndoCount();
  dstring out;
  OrvexObject* kind = static_cast<OrvexObject*>(doc.objects.find("MultiSlider"));
  ASSERT_NE(nullptr, kind);
  ASSERT_EQ(1, kind->writeCreation("ms", page, &out, 0, 5, 5));
  Editor_beginCreation();
  doc.doAction("Create Object", &out, nullptr);
  Editor_endCreation();
  WINDOW* created = doc.lastCreatedObject();
  ASSERT_NE(nullptr, created);
  kind->autoMap(Editor_ItemOf(created));
  EXPECT_EQ(entries + 1, UndoCount());
  // Every output variable got its own run of controllers.
  OBJECT* object = Object_From(created);
  std::set<int> numbers;
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    if (!(v->flags & 0x100)) continue;
    EXPECT_EQ(2, v->midi.target) << v->name.c_str();
    EXPECT_EQ(0xB0, v->midi.message[0] & 0xF0);
    for (int n = v->midi.message[2]; n <= v->midi.message[3]; n++) {
      EXPECT_TRUE(numbers.insert((v->midi.message[0] & 15) * 128 + n).second) << "shared " << n;
    }
  }
  EXPECT_FALSE(numbers.empty());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(nullptr, page->first);
  EXPECT_EQ(before, ProjectText());
  Editor_ObjectServices() = EditorObjectServices();
}

}  // namespace
