// Routing records and helpers that need no running runtime: OSC address
// normalisation, the MIDI input index, names, triggers and the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/memory_testing.h"
#include "runtime/expression.h"
#include "runtime/routing.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "runtime/trigger.h"

namespace {

TEST(OscAddress, NormalisationKeepsPrintableAsciiBehindOneSlash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  fader 1/x", "/fader1/x"},
      {"", "/"},
      {nullptr, "/"},
      {"/a/b", "/a/b"},
      {"\t\x01//x", "//x"},
      {"caf\xe9/\x7f", "/caf/\x7f"},
      {"a b\nc ", "/abc"},
  };
  for (const Case& c : cases) {
    cstring<256> out;
    OscAddress_Normalize(c.in, &out);
    EXPECT_STREQ(c.out, out.c_str()) << (c.in ? c.in : "(null)");
  }
  cstring<8> small;
  OscAddress_Normalize("abcdefghijkl", &small);
  EXPECT_STREQ("/abcdef", small.c_str());
}

TEST(MidiIndex, HeadsCoverEveryStatus) {
  EXPECT_EQ(0, MidiIndex_Head(0x80, 0));
  EXPECT_EQ(129, MidiIndex_Head(0x81, 1));
  EXPECT_EQ(MIDI_INDEX_NUMBERED - 1, MidiIndex_Head(0xBF, 127));
  EXPECT_EQ(-1, MidiIndex_Head(0x90, 128));
  EXPECT_EQ(MIDI_INDEX_CHANNEL, MidiIndex_Head(0xC0, 55));
  EXPECT_EQ(MIDI_INDEX_SYSTEM + 15, MidiIndex_Head(0xFF, 0));
  EXPECT_EQ(-1, MidiIndex_Head(0x7F, 0));
  EXPECT_EQ(-1, MidiIndex_Head(0x100, 0));
}

TEST(MidiIndex, RegistrationMakesOneRecordPerChannelAndNumber) {
  auto runtime = std::make_unique<ControllerRuntime>();
  struct Case {
    uint16_t first, last, from, to;
    int32_t records;
    int32_t head;  // a head that must hold a record
  } cases[] = {
      {0x90, 0x9F, 0, 127, 2048, MidiIndex_Head(0x9F, 127)},
      {0xB3, 0xB1, 7, 5, 9, MidiIndex_Head(0xB1, 5)},
      {0xE0, 0xE0, 0, 0, 1, MidiIndex_Head(0xE0, 0)},
      {0xC2, 0xC4, 0, 0, 3, MidiIndex_Head(0xC3, 0)},
      {0xF8, 0xF8, 0, 0, 1, MidiIndex_Head(0xF8, 0)},
      {0x70, 0x70, 0, 0, 0, -1},
  };
  int listener = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    RuntimeMidiMapping m;
    m.listener = &listener;
    m.message[0] = c.first;
    m.message[1] = c.last;
    m.message[2] = c.from;
    m.message[3] = c.to;
    EXPECT_EQ(c.records > 0 ? 1 : 0, Runtime_RegisterMidiInput(runtime.get(), &m, 1));
    EXPECT_EQ(c.records, MidiMapping_InputCount(&m));
    if (c.head >= 0) {
      ASSERT_EQ(1, runtime->midiInputs[c.head].count);
      EXPECT_EQ(&listener, runtime->midiInputs[c.head].first->listener);
    }
    EXPECT_EQ(0, Runtime_RegisterMidiInput(runtime.get(), &m, 0));
    EXPECT_EQ(0, MidiMapping_InputCount(&m));
    for (const MidiInputList& l : runtime->midiInputs) ASSERT_EQ(0, l.count);
  }
  // No listener: deaf.
  RuntimeMidiMapping deaf;
  EXPECT_EQ(0, Runtime_RegisterMidiInput(runtime.get(), &deaf, 1));
}

TEST(MidiMessage, FurtherValuesTakeABlockOnlyWhenWritten) {
  RuntimeMidiMapping m;
  const RuntimeMidiMapping& read = m;
  EXPECT_EQ(0x90, read.message[0]);
  EXPECT_EQ(0, read.message[4 + 10]);  // never written: 0, and no block for it
  m.message[2] = 60;
  EXPECT_FALSE(Routing_MessageHoldsExtra(m.message));
  m.message[4 + 3] = 77;
  ASSERT_TRUE(Routing_MessageHoldsExtra(m.message));
  EXPECT_EQ(77, read.message[4 + 3]);
  EXPECT_EQ(0, read.message[4 + 2]);
  EXPECT_EQ(0, read.message[4 + MIDI_MESSAGE_EXTRA]);  // past the end: 0
  RuntimeMidiMapping copy;
  copy.message.copyFrom(m.message);
  EXPECT_EQ(60, static_cast<const RuntimeMidiMapping&>(copy).message[2]);
  EXPECT_EQ(77, static_cast<const RuntimeMidiMapping&>(copy).message[4 + 3]);
  // A copy of a message without further values clears those of the target.
  RuntimeMidiMapping plain;
  copy.message.copyFrom(plain.message);
  EXPECT_EQ(0, static_cast<const RuntimeMidiMapping&>(copy).message[4 + 3]);
  EXPECT_EQ(0x90, static_cast<const RuntimeMidiMapping&>(copy).message[0]);
}

TEST(Names, NextUniqueCountsUpOrAppendsTwo) {
  struct Case {
    const char* in;
    int32_t blank;
    const char* out;
  } cases[] = {
      {"Fader9", 0, "Fader10"}, {"Fader", 0, "Fader2"},   {"Fader", 1, "Fader 2"},
      {"Page99", 1, "Page100"}, {"x2147483647", 0, "x2147483648"}, {"", 0, "2"},
  };
  for (const Case& c : cases) {
    cstring<68> name(c.in);
    Name_NextUnique(&name, c.blank);
    EXPECT_STREQ(c.out, name.c_str()) << c.in;
  }
  // A full buffer: the number replaces the last characters.
  cstring<8> full("abcdefg");
  Name_NextUnique(&full, 0);
  EXPECT_STREQ("abcdef2", full.c_str());
  cstring<8> digits("abcde99");
  Name_NextUnique(&digits, 0);
  EXPECT_STREQ("abcd100", digits.c_str());
}

TEST(Triggers, ModesFireOnTheirTransitions) {
  struct Case {
    int32_t mode;
    float from, to;
    bool fires;
  } cases[] = {
      {TRIGGER_NONE, 0, 1, false},     {TRIGGER_CHANGE, 1, 1, false},    {TRIGGER_CHANGE, 1, 2, true},
      {TRIGGER_UP, 0, 3, true},        {TRIGGER_UP, 2, 3, false},        {TRIGGER_DOWN, 2, 0, true},
      {TRIGGER_DOWN, 0, 2, false},     {TRIGGER_BOTH, 0, 1, true},       {TRIGGER_BOTH, 1, 0, true},
      {TRIGGER_BOTH, 1, 2, false},     {TRIGGER_INCREASE, 1, 2, true},   {TRIGGER_INCREASE, 2, 1, false},
      {TRIGGER_DECREASE, 2, 1, true},  {7, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.from << "->" << c.to);
    Parser_Value a[2] = {Parser_MakeInt(int32_t(c.to)), Parser_MakeInt(5)};
    Parser_Value b[2] = {Parser_MakeInt(int32_t(c.from)), Parser_MakeInt(5)};
    uint8_t mask[2] = {9, 9};
    EXPECT_EQ(c.fires, Trigger_DetectValues(a, b, 2, mask, c.mode) != 0);
    EXPECT_EQ(c.fires ? 1 : 0, mask[0]);
    EXPECT_EQ(0, mask[1]);
    const float nf[1] = {c.to}, of[1] = {c.from};
    EXPECT_EQ(c.fires, Trigger_DetectFloats(nf, of, 1, nullptr, c.mode) != 0);
    const uint16_t ns[1] = {uint16_t(c.to)}, os[1] = {uint16_t(c.from)};
    EXPECT_EQ(c.fires, Trigger_DetectShorts(ns, os, 1, nullptr, c.mode) != 0);
    const uint8_t nb[1] = {uint8_t(c.to)}, ob[1] = {uint8_t(c.from)};
    EXPECT_EQ(c.fires, Trigger_DetectBytes(nb, ob, 1, nullptr, c.mode) != 0);
  }
  // Floats in mode 4 look at the bits: -0.0 counts as non-zero.
  const float negativeZero[1] = {-0.0f}, zero[1] = {0.0f};
  EXPECT_NE(0, Trigger_DetectFloats(negativeZero, zero, 1, nullptr, TRIGGER_BOTH));
  EXPECT_EQ(0, Trigger_DetectFloats(negativeZero, zero, 1, nullptr, TRIGGER_CHANGE));
  // Values: another type with the same payload word is a change.
  Parser_Value i = Parser_MakeInt(0), f = Parser_MakeFloat(0.0f);
  EXPECT_NE(0, Trigger_DetectValues(&f, &i, 1, nullptr, TRIGGER_CHANGE));
}

TEST(Budget, LimitsAreExactAndCannotOverflow) {
  auto runtime = std::make_unique<ControllerRuntime>();
  ControllerRuntime& r = *runtime;
  r.budget.limit = 100;
  r.budget.used = 100;
  EXPECT_EQ(nullptr, r.alloc(1, 0));
  r.budget.used = 0;
  EXPECT_EQ(nullptr, r.alloc(0, 0));
  void* a = r.alloc(100, 0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(100, r.budget.used);
  EXPECT_EQ(nullptr, r.alloc(1, 0));
  r.budget.used = 50;  // freeing more than was charged stops at 0
  r.free(a, 0);
  EXPECT_EQ(0, r.budget.used);
  // A limit near the top of the range: used + size would wrap.
  r.budget.limit = UINT64_MAX - 8;
  r.budget.used = INT64_MAX;
  EXPECT_EQ(nullptr, r.alloc(SIZE_MAX - 4, 0));
  r.budget.limit = 10;
  r.budget.used = 20;  // used above the limit
  EXPECT_EQ(nullptr, r.alloc(1, 0));
  r.free(nullptr, 0);
  int stack = 0;
  r.free(&stack, 0);  // not a block: untouched
  EXPECT_EQ(20, r.budget.used);
}

// Two budgets with blocks made and freed in mixed order: each block goes
// back to the budget that paid for it and no other; a wrong tag leaves a
// block alone; after a clear the blocks charged before belong to no budget
// (the clear's owner keeps its books from zero) and are freed as plain
// blocks. Every block is freed once and nothing is left listed.
TEST(Budget, BlocksGoBackOnlyToTheBudgetThatPaidForThem) {
  constexpr uint32_t kTag = FourCC("bdgt");
  auto listed = [] {
    int32_t n = 0;
    for (const MemBlockHeader* h = Mem_GetBlockList()->first; h; h = h->next) n += h->tag == kTag;
    return n;
  };
  RuntimeBudget a, b;
  a.limit = b.limit = 1u << 30;
  const MemStats start = *Mem_GetStats(nullptr);
  std::vector<std::pair<RuntimeBudget*, void*>> blocks;
  int64_t expectA = 0, expectB = 0;
  for (int i = 0; i < 3000; i++) {
    RuntimeBudget* owner = i % 3 ? &a : &b;
    const size_t size = 1 + size_t(i % 97);
    void* block = Budget_Alloc(owner, size, kTag);
    ASSERT_NE(nullptr, block);
    blocks.emplace_back(owner, block);
    (owner == &a ? expectA : expectB) += int64_t(size);
  }
  EXPECT_EQ(expectA, a.used);
  EXPECT_EQ(expectB, b.used);
  EXPECT_EQ(3000, listed());
  std::mt19937 random(49);
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (size_t i = 0; i < blocks.size() / 2; i++) {
    auto [owner, block] = blocks[i];
    RuntimeBudget* other = owner == &a ? &b : &a;
    const int32_t size = Mem_GetSize(block, kTag);
    EXPECT_FALSE(Budget_Free(other, block, kTag));  // not the payer
    EXPECT_FALSE(Budget_Free(owner, block, MEM_TAG_NONE));  // wrong tag
    ASSERT_TRUE(Mem_IsValid(block, kTag));
    EXPECT_TRUE(Budget_Free(owner, block, kTag));
    EXPECT_FALSE(Mem_IsValid(block, kTag));
    EXPECT_FALSE(Budget_Free(owner, block, kTag));  // twice: refused
    (owner == &a ? expectA : expectB) -= size;
  }
  EXPECT_EQ(expectA, a.used);
  EXPECT_EQ(expectB, b.used);

  // A clear of a: its remaining blocks are no longer its own; b's still are.
  Budget_Clear(&a);
  EXPECT_EQ(0, a.used);
  void* fresh = Budget_Alloc(&a, 10, kTag);
  ASSERT_NE(nullptr, fresh);
  for (size_t i = blocks.size() / 2; i < blocks.size(); i++) {
    auto [owner, block] = blocks[i];
    if (owner == &a) {
      EXPECT_FALSE(Budget_Free(&a, block, kTag));
      EXPECT_FALSE(Budget_Free(&b, block, kTag));
      ASSERT_TRUE(Mem_IsValid(block, kTag));
      Mem_Free(block, kTag);
    } else {
      EXPECT_TRUE(Budget_Free(&b, block, kTag));
    }
  }
  EXPECT_EQ(0, b.used);
  EXPECT_EQ(10, a.used);
  EXPECT_TRUE(Budget_Free(&a, fresh, kTag));
  EXPECT_EQ(0, a.used);
  EXPECT_EQ(0, listed());
  EXPECT_EQ(start.blocks, Mem_GetStats(nullptr)->blocks);
}

}  // namespace
