// The string family (string, mstring, cstring<N>, dstring) and the plain
// NUL-terminated text, path and character functions.
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/memory.h"
#include "platform/platform_helper.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
void DisableLeakCheck() { __lsan_disable(); }
void EnableLeakCheck() { __lsan_enable(); }
#else
void DisableLeakCheck() {}
void EnableLeakCheck() {}
#endif

std::string Text(const string& s) { return std::string(s.c_str(), s.data ? size_t(s.length) : 0); }

// The representation's invariants: capacity a multiple of 4, length below
// it, terminator and zero fill to the 4-byte boundary.
::testing::AssertionResult Sound(const string& s) {
  if (!s.data) {
    if (s.capacity != 0 || s.length != 0)
      return ::testing::AssertionFailure() << "no storage but capacity " << s.capacity << " length " << s.length;
    return ::testing::AssertionSuccess();
  }
  if (s.capacity % 4 != 0 || s.capacity < 4)
    return ::testing::AssertionFailure() << "capacity " << s.capacity;
  if (s.length < 0 || s.length > s.capacity - 1)
    return ::testing::AssertionFailure() << "length " << s.length << " capacity " << s.capacity;
  for (int i = s.length; i < ((s.length + 4) & ~3); ++i) {
    if (s.data[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " after the text is not 0";
  }
  return ::testing::AssertionSuccess();
}

std::string Alphabet(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += char('a' + i % 26);
  return text;
}

// ===========================================================================
// Storage variants

TEST(StringStorage, FixedBuffersCutAtCapacityMinusOne) {
  cstring<32> name;
  std::string forty = Alphabet(40);
  EXPECT_EQ(name.set(forty.c_str()), 31);
  EXPECT_EQ(Text(name), forty.substr(0, 31));
  EXPECT_EQ(name.capacity, 32);
  EXPECT_TRUE(Sound(name));

  cstring<65> wide;  // capacity rounds down to 64
  EXPECT_EQ(wide.capacity, 64);
  EXPECT_EQ(wide.set(Alphabet(100).c_str()), 63);

  cstring<7> small;  // capacity 4: three characters
  EXPECT_EQ(small.capacity, 4);
  EXPECT_EQ(small.set("abcdef"), 3);
  EXPECT_EQ(Text(small), "abc");

  // A shorter text zero-fills over the longer one that was there.
  name.set("abcdefgh");
  name.set("xy");
  EXPECT_TRUE(Sound(name));
  EXPECT_EQ(name.data[2], 0);
  EXPECT_EQ(name.data[3], 0);
}

TEST(StringStorage, CstringCopiesItsText) {
  cstring<16> a("hello");
  cstring<16> b(a);
  a.set("changed");
  EXPECT_EQ(Text(b), "hello");
  EXPECT_NE(b.data, a.data);
  b = a;
  EXPECT_EQ(Text(b), "changed");
  EXPECT_TRUE(Sound(b));
}

TEST(StringStorage, MstringOverOwnersBuffer) {
  char buffer[16];
  std::memset(buffer, 'Q', sizeof buffer);
  mstring empty(buffer, 10);  // capacity 8
  EXPECT_EQ(empty.data, buffer);
  EXPECT_EQ(empty.capacity, 8);
  EXPECT_EQ(empty.length, 0);
  EXPECT_EQ(std::memcmp(buffer, "\0\0\0\0", 4), 0);
  EXPECT_EQ(empty.set("abcdefghij"), 7);
  EXPECT_EQ(buffer[8], 'Q') << "nothing is written past the capacity";

  char kept[16] = "hello";
  std::memset(kept + 5, 'Q', sizeof kept - 5);
  mstring over(kept, 16, 5);
  EXPECT_EQ(over.capacity, 16);
  EXPECT_EQ(Text(over), "hello");
  EXPECT_TRUE(Sound(over));
  EXPECT_EQ(kept[8], 'Q') << "only the fill up to the 4-byte boundary is cleared";

  mstring clamped(kept, 16, 40);
  EXPECT_EQ(clamped.length, 15);
  EXPECT_TRUE(Sound(clamped));

  mstring none(buffer, 3);
  EXPECT_EQ(none.data, nullptr);
  mstring nullBuffer(nullptr, 64);
  EXPECT_EQ(nullBuffer.data, nullptr);
}

TEST(StringStorage, StringWithoutStorageIgnoresEveryOperation) {
  string s;
  EXPECT_EQ(s.set("abc"), 0);
  EXPECT_EQ(s.append("abc"), 0);
  EXPECT_EQ(s.appendChar('x'), 0);
  EXPECT_EQ(s.printf("%d", 42), 0);
  EXPECT_EQ(s.insert(0, "abc"), 0);
  EXPECT_EQ(s.setLength(10), 0);
  EXPECT_EQ(s.incrementNumber(true), 0);
  EXPECT_EQ(s.setExtension(".x"), 0);
  EXPECT_EQ(s.replaceWords("a b", "a", "c"), 0);
  EXPECT_EQ(s.removeLast(), 0);
  EXPECT_EQ(s.find("a"), -1);
  const char* text = "token rest";
  EXPECT_EQ(s.readToken(text), text);
  EXPECT_EQ(s.data, nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.compareText(""), 0);
}

TEST(StringStorage, AttachToForeignStorage) {
  char buffer[16] = "hello";
  string s;
  s.attach(buffer, 5);
  EXPECT_EQ(s.data, buffer);
  EXPECT_EQ(s.length, 5);
  EXPECT_EQ(s.capacity, 8);
  s.attach(buffer, 4);
  EXPECT_EQ(s.capacity, 8);
  s.attach(buffer, 3);
  EXPECT_EQ(s.capacity, 4);

  char raw[20];
  std::memset(raw, 'Q', sizeof raw);
  std::memcpy(raw, "abcde", 5);
  string t;
  t.attachBuffer(raw, 18, 5);
  EXPECT_EQ(t.capacity, 16);
  EXPECT_EQ(Text(t), "abcde");
  EXPECT_TRUE(Sound(t));
  EXPECT_EQ(raw[8], 'Q');
  t.attachBuffer(raw, 18, 99);
  EXPECT_EQ(t.length, 15);
  EXPECT_TRUE(Sound(t));
  t.attachBuffer(raw, 2, 0);
  EXPECT_EQ(t.data, nullptr);
}

// ===========================================================================
// dstring growth rule

TEST(DstringGrowth, QuantumFromConstructor) {
  struct Case {
    int requested, quantum;
  } cases[] = {{0, 4}, {-8, 4}, {1, 4}, {4, 4}, {5, 8}, {256, 256}, {1000, 1000}, {1001, 1004}};
  for (const Case& c : cases) {
    dstring s(c.requested);
    EXPECT_EQ(s.quantum, c.quantum) << c.requested;
    EXPECT_EQ(s.capacity, c.quantum) << c.requested;
    EXPECT_TRUE(Sound(s));
    EXPECT_TRUE(s.canGrow());
  }
  dstring byDefault;
  EXPECT_EQ(byDefault.quantum, 256);
  EXPECT_FALSE(cstring<8>().canGrow());
}

TEST(DstringGrowth, CapacityAfterAssignmentsAndCompaction) {
  struct Step {
    enum Kind { kSet, kSetLength, kCompact, kErase } kind;
    int n;
    int capacity;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      // need 304 + one quantum; the slack never exceeds three quanta.
      {"300 then shorter", {{Step::kSet, 300, 560}, {Step::kSet, 10, 560}, {Step::kCompact, 0, 560}}},
      // 2000 characters: 2004 + 256; 10 characters free more than 3 quanta.
      {"2000 then 10", {{Step::kSet, 2000, 2260}, {Step::kSetLength, 10, 512}, {Step::kCompact, 0, 512}}},
      {"2000 then 1600", {{Step::kSet, 2000, 2260}, {Step::kErase, 400, 2260}, {Step::kCompact, 0, 2260}}},
      {"2000 then clear", {{Step::kSet, 2000, 2260}, {Step::kSet, 0, 512}}},
      {"exact fit", {{Step::kSet, 255, 256}, {Step::kSet, 256, 516}}},
  };
  for (const Case& c : cases) {
    dstring s(256);
    std::string model;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kSet:
          model = Alphabet(step.n);
          s.set(model.c_str());
          break;
        case Step::kSetLength:
          model.resize(size_t(step.n));
          s.setLength(step.n);
          break;
        case Step::kCompact:
          s.compact();
          break;
        case Step::kErase:  // not at the end, so the string compacts
          model.erase(model.size() - size_t(step.n) - 1, size_t(step.n));
          s.erase(s.length - step.n - 1, step.n);
          break;
      }
      EXPECT_EQ(s.capacity, step.capacity) << c.name;
      EXPECT_EQ(Text(s), model) << c.name;
      EXPECT_TRUE(Sound(s)) << c.name;
    }
  }
}

// Appends grow by half the capacity at least, in whole quanta.
TEST(DstringGrowth, AppendingOneCharacterGrowsGeometrically) {
  dstring s(256);
  std::vector<int> capacities{s.capacity};
  std::vector<int> atLength;
  for (int i = 0; i < 1100; ++i) {
    EXPECT_EQ(s.appendChar(char('a' + i % 26)), i + 1);
    if (s.capacity != capacities.back()) {
      capacities.push_back(s.capacity);
      atLength.push_back(s.length);
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{256, 768, 1280}));
  EXPECT_EQ(atLength, (std::vector<int>{256, 768}));
  EXPECT_EQ(Text(s), Alphabet(1100));
  EXPECT_TRUE(Sound(s));
}

TEST(DstringGrowth, RepeatedAppendsReallocateLogarithmicallyInWholeQuanta) {
  struct Case {
    int quantum;
    int pieceLength;
  } cases[] = {{4, 1}, {32, 1}, {32, 250}, {256, 7}, {1000, 33}};
  for (const Case& c : cases) {
    dstring s(c.quantum);
    const std::string piece = Alphabet(c.pieceLength);
    int reallocations = 0;
    int previous = s.capacity;
    while (s.length < 200000) {
      s.append(piece.c_str());
      ASSERT_TRUE(Sound(s));
      ASSERT_EQ(s.capacity % s.quantum, 0) << "quantum " << c.quantum;
      ASSERT_LE(s.capacity - s.length, s.length / 2 + 2 * s.quantum + 2 * c.pieceLength + 4)
          << "quantum " << c.quantum;
      if (s.capacity != previous) ++reallocations;
      previous = s.capacity;
    }
    // 1.5 times per step: about log1.5(200000 / quantum) reallocations.
    EXPECT_LE(reallocations, 32) << "quantum " << c.quantum;
  }
  // Inserting at the front grows the same way.
  dstring front(32);
  int reallocations = 0;
  int previous = front.capacity;
  for (int i = 0; i < 20000; ++i) {
    front.insert(0, "ab");
    if (front.capacity != previous) ++reallocations;
    previous = front.capacity;
  }
  EXPECT_EQ(front.length, 40000);
  EXPECT_LE(reallocations, 24);
  EXPECT_TRUE(Sound(front));
}

// ===========================================================================
// A randomised sequence of operations on every storage variant against a
// plain model: text, invariants and cutting at the capacity.

class RandomOperations : public ::testing::TestWithParam<int> {};

std::string RandomText(std::mt19937& random, int maxLength) {
  static const char kChars[] = "abcxyz AB_019";
  int n = int(random() % unsigned(maxLength + 1));
  std::string text;
  for (int i = 0; i < n; ++i) text += kChars[random() % (sizeof kChars - 1)];
  return text;
}

void RunRandomOperations(string& s, int seed, int steps) {
  std::mt19937 random{uint32_t(seed)};
  std::string model = Text(s);
  const bool fixed = !s.canGrow();
  for (int step = 0; step < steps; ++step) {
    std::string before = model;
    std::string arg = RandomText(random, 40);
    int len = int(model.size());
    int op = int(random() % 14);
    int result = 0;
    switch (op) {
      case 0:
        result = s.set(arg.c_str());
        model = arg;
        break;
      case 1:
        result = s.append(arg.c_str());
        model += arg;
        break;
      case 2: {
        int pos = int(random() % unsigned(len + 6)) - 3;
        result = s.insert(pos, arg.c_str());
        if (pos < 0) {
          size_t drop = size_t(-pos);
          model.insert(0, drop < arg.size() ? arg.substr(drop) : std::string());
        } else {
          model.insert(size_t(std::min(pos, len)), arg);
        }
        break;
      }
      case 3: {
        int pos = int(random() % unsigned(len + 4)) - 2;
        int count = int(random() % 12) - 2;
        result = s.erase(pos, count);
        if (pos < 0) {
          count += pos;
          pos = 0;
        }
        if (pos < len && count > 0) model.erase(size_t(pos), size_t(std::min(count, len - pos)));
        break;
      }
      case 4: {
        int n = int(random() % 80) - 5;
        result = s.setLength(n);
        model.resize(size_t(std::max(n, 0)), '\0');
        break;
      }
      case 5:
        result = s.trimRight();
        while (!model.empty() && model.back() == ' ') model.pop_back();
        break;
      case 6: {
        char c = s.removeLast();
        EXPECT_EQ(c, model.empty() ? 0 : model.back());
        if (!model.empty()) model.pop_back();
        result = s.length;
        break;
      }
      case 7:
        result = s.clear();
        model.clear();
        break;
      case 8:
        // The argument is this string's own text.
        if (s.length > 0) {
          int from = int(random() % unsigned(s.length));
          result = s.append(s.data + from);
          model += std::string(before.c_str() + from);
        } else {
          result = s.length;
        }
        break;
      case 9:
        if (s.length > 0) {
          int from = int(random() % unsigned(s.length));
          int pos = int(random() % unsigned(s.length + 3));
          result = s.insert(pos, s.data + from);
          model.insert(size_t(std::min(pos, len)), std::string(before.c_str() + from));
        } else {
          result = s.length;
        }
        break;
      case 10:
        if (s.length > 0) {
          int from = int(random() % unsigned(s.length));
          result = s.set(s.data + from);
          model = std::string(before.c_str() + from);
        } else {
          result = s.length;
        }
        break;
      case 11: {
        dstring other;
        other.set(arg.c_str());
        int start = int(random() % unsigned(arg.size() + 3)) - 1;
        int count = int(random() % 10) - 1;
        result = s.setSubstring(&other, start, count);
        if (start < 0 || start >= int(arg.size()))
          model.clear();
        else
          model = arg.substr(size_t(start), count < 0 ? std::string::npos : size_t(count));
        break;
      }
      case 12:
        result = s.appendChar(arg.empty() ? 'q' : arg[0]);
        model += arg.empty() ? 'q' : arg[0];
        break;
      case 13:
        result = s.appendf("%d:%s", step, arg.c_str());
        model += std::to_string(step) + ":" + arg;
        break;
    }
    if (fixed && int(model.size()) > s.capacity - 1) model.resize(size_t(s.capacity - 1));
    ASSERT_TRUE(Sound(s)) << "step " << step << " op " << op;
    ASSERT_EQ(result, s.length) << "step " << step << " op " << op;
    ASSERT_EQ(Text(s), model) << "step " << step << " op " << op << " before \"" << before << "\"";
    if (s.canGrow()) {
      const auto& d = static_cast<const dstring&>(s);
      ASSERT_GE(d.capacity, d.quantum);
    }
  }
}

TEST_P(RandomOperations, GrowingString) {
  for (int quantum : {4, 8, 24, 256}) {
    dstring s(quantum);
    RunRandomOperations(s, GetParam() * 31 + quantum, 400);
  }
}

TEST_P(RandomOperations, FixedStrings) {
  cstring<32> a;
  RunRandomOperations(a, GetParam(), 400);
  cstring<13> b;  // capacity 12
  RunRandomOperations(b, GetParam() + 7, 400);

  // An owner's buffer: nothing past the capacity is ever touched.
  char buffer[72];
  std::memset(buffer, 0x5A, sizeof buffer);
  mstring m(buffer, 62);  // capacity 60
  RunRandomOperations(m, GetParam() + 13, 400);
  for (size_t i = 60; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x5A) << i;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomOperations, ::testing::Values(1, 2, 3));

// ===========================================================================
// Assignments

TEST(StringAssign, SetNAndOtherStrings) {
  dstring s;
  EXPECT_EQ(s.setN("abcdef", 3), 3);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(s.setN("ab", 5), 2);
  EXPECT_EQ(s.setN("abc", -1), 0);
  EXPECT_EQ(s.setN(nullptr, 4), 0);
  EXPECT_EQ(s.set(nullptr), 0);

  dstring other;
  other.set("source");
  EXPECT_EQ(s.setString(&other), 6);
  EXPECT_EQ(Text(s), "source");
  EXPECT_EQ(s.setStringN(&other, 3), 3);
  EXPECT_EQ(Text(s), "sou");
  EXPECT_EQ(s.setStringN(&other, 99), 6);
  s.set("x");
  EXPECT_EQ(s.setString(nullptr), 0);
  s.set("x");
  string noStorage;
  EXPECT_EQ(s.setString(&noStorage), 0);
  EXPECT_EQ(s.setString(&s), 0);

  cstring<8> small;
  EXPECT_EQ(small.setString(&other), 6);
  other.set("a much longer source");
  EXPECT_EQ(small.setString(&other), 7);
  EXPECT_EQ(Text(small), "a much ");
}

TEST(StringAssign, Substring) {
  dstring other;
  other.set("abcdef");
  struct Case {
    int start, count;
    const char* expected;
  } cases[] = {
      {1, 3, "bcd"}, {2, -1, "cdef"}, {4, 10, "ef"}, {0, 6, "abcdef"},
      {-1, 2, ""},   {6, 1, ""},      {2, 0, ""},    {99, -1, ""},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set("old");
    EXPECT_EQ(s.setSubstring(&other, c.start, c.count), int(std::strlen(c.expected))) << c.start << "," << c.count;
    EXPECT_EQ(Text(s), c.expected) << c.start << "," << c.count;
  }
  dstring s;
  s.set("old");
  EXPECT_EQ(s.setSubstring(nullptr, 0, 2), 0);
  s.set("abcdef");
  EXPECT_EQ(s.setSubstring(&s, 2, 3), 3);
  EXPECT_EQ(Text(s), "cde");
}

TEST(StringAssign, FormattingIsBoundedAt1023Characters) {
  std::string long2000 = Repeat('z', 2000);
  dstring s;
  EXPECT_EQ(s.printf("%s", long2000.c_str()), 1023);
  EXPECT_EQ(Text(s), Repeat('z', 1023));
  s.set("ab");
  EXPECT_EQ(s.appendf("%s", long2000.c_str()), 2 + 1023);
  EXPECT_EQ(s.printf("%d-%s-%05.1f", -7, "x", 2.5), 10);
  EXPECT_EQ(Text(s), "-7-x-002.5");
  EXPECT_EQ(s.printf(nullptr), 0);

  cstring<8> small;
  EXPECT_EQ(small.printf("%d", 123456789), 7);
  EXPECT_EQ(Text(small), "1234567");
}

TEST(StringAssign, AddressesAndFloats) {
  dstring s;
  s.setIPv4(0xC0A80001u);
  EXPECT_EQ(Text(s), "192.168.0.1");
  s.setIPv4(0xFFFFFFFFu);
  EXPECT_EQ(Text(s), "255.255.255.255");
  s.appendIPv4(0x7F000001u);
  EXPECT_EQ(Text(s), "255.255.255.255127.0.0.1");
  s.setMAC(0x00112233u, 0xFFFF4455u);
  EXPECT_EQ(Text(s), "00:11:22:33:44:55");
  s.setMAC(0xDEADBEEFu, 0x0A0Bu);
  EXPECT_EQ(Text(s), "DE:AD:BE:EF:0A:0B");
  s.set(">");
  s.appendMAC(1, 2);
  EXPECT_EQ(Text(s), ">00:00:00:01:00:02");

  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},       {-0.25f, "-0.25"}, {3.1415927f, "3.141593"}, {1.5f, "1.5"},
      {2.0f, "2"},       {100.0f, "100"},   {-100.0f, "-100"},        {1e-7f, "0"},
      {10.05f, "10.05"}, {0.000001f, "0.000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.setFloat(c.value), int(std::strlen(c.text))) << c.text;
    EXPECT_EQ(Text(s), c.text);
  }
  // Zeros are trimmed only inside the appended part.
  s.set("100");
  s.appendFloat(0.5f);
  EXPECT_EQ(Text(s), "1000.5");
  s.set("1.50");
  s.appendFloat(20.0f);
  EXPECT_EQ(Text(s), "1.5020");

  const float list[] = {1.0f, 2.5f, -3.0f};
  s.set("[");
  s.appendFloatList(list, 3);
  EXPECT_EQ(Text(s), "[1.000000,2.500000,-3.000000");
  s.set("");
  s.appendFloatList(list, 1);
  EXPECT_EQ(Text(s), "1.000000");
  s.set("x");
  EXPECT_EQ(s.appendFloatList(list, 0), 1);
  EXPECT_EQ(s.appendFloatList(nullptr, 3), 1);
}

TEST(StringAssign, SetReplaced) {
  struct Case {
    const char* source;
    const char* insertion;
    int position, removed;
    const char* expected;
  } cases[] = {
      {"abcdef", "XY", 2, 2, "abXYef"},
      {"abcdef", "XY", 2, 10, "abXY"},   // the removed range reaches the end
      {"abcdef", "XY", 4, 2, "abcdXY"},  // exactly to the end
      {"abcdef", "XY", 0, 0, "XYabcdef"},
      {"abcdef", "XY", 6, 0, "abcdef"},  // at the end: no insertion
      {"abcdef", "XY", 9, 1, "abcdef"},
      {"abcdef", "", 1, 3, "aef"},
      {"abcdef", nullptr, 1, 3, "aef"},
      {"", "XY", 0, 0, ""},
      {nullptr, "XY", 0, 0, ""},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set("previous");
    EXPECT_EQ(s.setReplaced(c.source, c.insertion, c.position, c.removed), int(std::strlen(c.expected)))
        << c.expected;
    EXPECT_EQ(Text(s), c.expected);
  }

  // Into a fixed string: cut at capacity - 1.
  cstring<8> small;
  EXPECT_EQ(small.setReplaced("abcdef", "XYZW", 1, 1), 7);
  EXPECT_EQ(Text(small), "aXYZWcd");

  // The source may be the string itself.
  dstring self;
  self.set("hello world");
  self.setReplaced(self.data, "there", 6, 5);
  EXPECT_EQ(Text(self), "hello there");
}

TEST(StringAssign, WithoutExtension) {
  dstring s;
  const char* text = "file.tar.gz";
  EXPECT_EQ(s.setWithoutExtension(text), text + 8);
  EXPECT_EQ(Text(s), "file.tar");
  const char* plain = "noext";
  EXPECT_EQ(s.setWithoutExtension(plain), nullptr);
  EXPECT_EQ(Text(s), "noext");
  const char* dotted = "dir.v2/name";
  EXPECT_EQ(s.setWithoutExtension(dotted), dotted + 3);
  EXPECT_EQ(Text(s), "dir");
  EXPECT_EQ(s.setWithoutExtension(nullptr), nullptr);
  EXPECT_EQ(s.length, 0);
}

// ===========================================================================
// Appends

TEST(StringAppend, CountedAndBoundedAppends) {
  dstring s;
  s.set("ab");
  EXPECT_EQ(s.appendN("cdefgh", 3), 5);
  EXPECT_EQ(Text(s), "abcde");
  EXPECT_EQ(s.appendN(nullptr, 3), 5);
  EXPECT_EQ(s.appendN("x", 0), 5);
  EXPECT_EQ(s.appendTextN("xy", 10), 7);
  EXPECT_EQ(s.appendTextN("12345", 2), 9);
  EXPECT_EQ(Text(s), "abcdexy12");
  EXPECT_EQ(s.append(nullptr), 9);

  dstring other;
  other.set("OTHER");
  s.set("");
  s.appendString(&other);
  s.appendStringN(&other, 2);
  s.appendString(nullptr);
  EXPECT_EQ(Text(s), "OTHEROT");
  s.appendString(&s);
  EXPECT_EQ(Text(s), "OTHEROTOTHEROT");

  cstring<8> small("abcdef");
  EXPECT_EQ(small.appendChar('g'), 7);
  EXPECT_EQ(small.appendChar('h'), 7) << "no room: the character is dropped";
  EXPECT_EQ(Text(small), "abcdefg");
  small.set("abc");
  EXPECT_EQ(small.append("defghijk"), 7);
  EXPECT_EQ(Text(small), "abcdefg");
}

TEST(StringAppend, EscapedAppends) {
  dstring s;
  const char quoteAndBackslash[] = "\"\\";
  EXPECT_EQ(s.appendEscaped("a\"b\\", quoteAndBackslash), 6);
  EXPECT_EQ(Text(s), "a\\\"b\\\\");
  s.set("");
  s.appendEscaped("a\"b", nullptr);
  EXPECT_EQ(Text(s), "a\"b");
  s.set("");
  s.appendEscapedN("\"\"xyz", 3, quoteAndBackslash);
  EXPECT_EQ(Text(s), "\\\"\\\"x");
  dstring other;
  other.set("q\"");
  s.set(">");
  s.appendEscapedString(&other, quoteAndBackslash);
  EXPECT_EQ(Text(s), ">q\\\"");

  // In a fixed buffer the number of source bytes shrinks by the overflow,
  // so an escape never ends the text without its character.
  struct Case {
    const char* start;
    const char* text;
    const char* expected;
  } cases[] = {
      {"abc", "\"\"\"", "abc\\\""},  // room 4, 3 + 3 specials: one source byte
      {"abcd", "\"x", "abcd\\\"x"},
      {"abcde", "\"", "abcde\\\""},
      {"abcdef", "\"", "abcdef"},    // an escape pair does not fit in 1
      {"abcde", "x\"", "abcdex"},
      {"", "\"\"\"\"", "\\\"\\\"\\\""},
  };
  for (const Case& c : cases) {
    cstring<8> fixed(c.start);
    fixed.appendEscaped(c.text, quoteAndBackslash);
    EXPECT_EQ(Text(fixed), c.expected) << c.start << " + " << c.text;
    EXPECT_TRUE(Sound(fixed));
    // Never a lone escape at the end.
    int backslashes = 0;
    for (int i = fixed.length - 1; i >= 0 && fixed.data[i] == '\\'; --i) ++backslashes;
    EXPECT_EQ(backslashes % 2, 0) << c.start << " + " << c.text;
  }
}

// ===========================================================================
// Edits

TEST(StringEdit, SetLengthZeroFillsWhatItExposes) {
  for (int kind = 0; kind < 2; ++kind) {
    dstring d;
    cstring<32> c;
    string& s = kind == 0 ? static_cast<string&>(d) : static_cast<string&>(c);
    s.set("abcdefghijkl");
    EXPECT_EQ(s.setLength(2), 2);
    EXPECT_EQ(s.setLength(10), 10);
    EXPECT_EQ(std::memcmp(s.data, "ab\0\0\0\0\0\0\0\0\0", 11), 0) << "old characters must not reappear";
    EXPECT_TRUE(Sound(s));
    EXPECT_EQ(s.setLength(-3), 0);
  }
  cstring<8> small("abc");
  EXPECT_EQ(small.setLength(100), 7);
  EXPECT_EQ(std::memcmp(small.data, "abc\0\0\0\0\0", 8), 0);

  dstring grow(8);
  grow.set("xyz");
  EXPECT_EQ(grow.setLength(50), 50);
  EXPECT_EQ(std::memcmp(grow.data, "xyz", 3), 0);
  for (int i = 3; i < 52; ++i) EXPECT_EQ(grow.data[i], 0) << i;
}

TEST(StringEdit, ClearTrimRemoveLast) {
  dstring s;
  s.set("name   ");
  EXPECT_EQ(s.trimRight(), 4);
  s.set("tab\t ");
  EXPECT_EQ(s.trimRight(), 4) << "only spaces are trimmed";
  s.set("   ");
  EXPECT_EQ(s.trimRight(), 0);
  s.set("ab");
  EXPECT_EQ(s.removeLast(), 'b');
  EXPECT_EQ(s.removeLast(), 'a');
  EXPECT_EQ(s.removeLast(), 0);
  EXPECT_TRUE(Sound(s));
  s.set("abcdef");
  EXPECT_EQ(s.clear(), 0);
  EXPECT_EQ(std::memcmp(s.data, "\0\0\0\0", 4), 0);
}

TEST(StringEdit, Erase) {
  struct Case {
    int position, count;
    const char* expected;
  } cases[] = {
      {-2, 3, "bcdef"},  // shortened by the negative position
      {1, 2, "adef"},    {4, 10, "abcd"}, {0, 6, ""},        {0, 0, "abcdef"},
      {6, 1, "abcdef"},  {9, 1, "abcdef"}, {-10, 3, "abcdef"}, {2, -1, "abcdef"},
      {5, 1, "abcde"},
  };
  for (const Case& c : cases) {
    cstring<16> s("abcdef");
    EXPECT_EQ(s.erase(c.position, c.count), int(std::strlen(c.expected))) << c.position << "," << c.count;
    EXPECT_EQ(Text(s), c.expected) << c.position << "," << c.count;
    EXPECT_TRUE(Sound(s));
  }
}

TEST(StringEdit, Insert) {
  struct Case {
    int position;
    const char* text;
    int n;
    const char* expected;
  } cases[] = {
      {2, "XY", -1, "abXYcdef"}, {0, "XY", -1, "XYabcdef"}, {-1, "XYZ", -1, "YZabcdef"},
      {-3, "XYZ", -1, "abcdef"}, {-5, "XY", -1, "abcdef"},  {6, "XY", -1, "abcdefXY"},
      {10, "XY", -1, "abcdefXY"}, {2, "XYZ", 1, "abXcdef"}, {2, "XY", 10, "abXYcdef"},
      {2, "XY", 0, "abcdef"},    {2, "", -1, "abcdef"},     {2, nullptr, -1, "abcdef"},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set("abcdef");
    EXPECT_EQ(s.insert(c.position, c.text, c.n), int(std::strlen(c.expected))) << c.expected;
    EXPECT_EQ(Text(s), c.expected);
  }

  // In a fixed buffer the end of the tail goes first, then the inserted text.
  struct Cut {
    int position;
    const char* text;
    const char* expected;
  } cuts[] = {
      {1, "XYZ", "aXYZbcd"}, {0, "0123456789", "0123456"}, {5, "XYZ", "abcdeXY"}, {6, "XYZ", "abcdefX"},
  };
  for (const Cut& c : cuts) {
    cstring<8> s("abcdef");
    EXPECT_EQ(s.insert(c.position, c.text), 7);
    EXPECT_EQ(Text(s), c.expected);
    EXPECT_TRUE(Sound(s));
  }
}

// Arguments that point into the string's own buffer stay valid even when
// the buffer is reallocated (AddressSanitizer watches the freed one).
TEST(StringEdit, OwnTextAsArgumentSurvivesReallocation) {
  dstring s(4);
  s.set("abc");
  s.insert(3, s.data);  // appends, reallocating
  EXPECT_EQ(Text(s), "abcabc");
  s.insert(1, s.data + 4);
  EXPECT_EQ(Text(s), "abcbcabc");
  s.append(s.data);
  EXPECT_EQ(Text(s), "abcbcabcabcbcabc");
  s.appendEscaped(s.data, "b");
  EXPECT_EQ(Text(s), "abcbcabcabcbcabca\\bc\\bca\\bca\\bc\\bca\\bc");
  s.set(s.data + 16);
  EXPECT_EQ(Text(s), "a\\bc\\bca\\bca\\bc\\bca\\bc");
  EXPECT_EQ(s.replaceWords(s.data, "bca", s.data), 79);
  EXPECT_EQ(Text(s),
            "a\\bc\\a\\bc\\bca\\bca\\bc\\bca\\bc\\a\\bc\\bca\\bca\\bc\\bca\\bc\\bc\\a\\bc\\bca\\bca\\"
            "bc\\bca\\bc\\bc");
  EXPECT_TRUE(Sound(s));
  s.set("long enough to make the buffer grow a few times over");
  s.setExtension(s.data + 5);
  EXPECT_EQ(Text(s), "long enough to make the buffer grow a few times overenough to make the buffer grow a few times over");
}

TEST(StringEdit, SetExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"dir.v2\\name", ".qblib", "dir.v2\\name.qblib"},  // the dot before the separator does not count
      {"a.b.c", ".qblib", "a.b.qblib"},
      {"file.txt", nullptr, "file"},
      {"file.txt", "", "file"},
      {"name", ".qbml", "name.qbml"},
      {"C:file.x", ".y", "C:file.y"},
      {"dir/x.y/", ".z", "dir/x.y/.z"},
      {"", ".qbml", ".qbml"},
      {".hidden", ".x", ".x"},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set(c.path);
    EXPECT_EQ(s.setExtension(c.extension), int(std::strlen(c.expected))) << c.path;
    EXPECT_EQ(Text(s), c.expected) << c.path;
  }
  cstring<8> small("abc.def");
  small.setExtension(".longer");
  EXPECT_EQ(Text(small), "abc.lon");
}

TEST(StringEdit, ReplaceWords) {
  struct Case {
    const char* source;
    const char* word;
    const char* replacement;
    const char* expected;
  } cases[] = {
      // Only at an identifier boundary; the following character is not examined.
      {"x = foo + foo2 + afoo + _foo + 1foo + foo", "foo", "bar", "x = bar + bar2 + afoo + _foo + 1foo + bar"},
      {"a.a(a)", "a", "xyz", "xyz.xyz(xyz)"},
      {"aaaa", "a", "bb", "bbaaa"},
      {"a b a", "a", nullptr, " b "},
      {"a b a", "a", "", " b "},
      {"short", "much longer word", "x", "short"},
      {"", "a", "b", ""},
      {nullptr, "a", "b", ""},
      // An empty word is refused: nothing is replaced (no endless loop).
      {"abc", "", "x", "abc"},
      {"abc", nullptr, "x", "abc"},
      {"var1 + var1", "var1", "counter_value", "counter_value + counter_value"},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set("old");
    EXPECT_EQ(s.replaceWords(c.source, c.word, c.replacement), int(std::strlen(c.expected))) << c.expected;
    EXPECT_EQ(Text(s), c.expected);
    EXPECT_TRUE(Sound(s));
  }
  cstring<12> small;
  EXPECT_EQ(small.replaceWords("a a a a", "a", "long"), 11);
  EXPECT_EQ(Text(small), "long long l");

  // The buffer form: cut to the buffer, never past it.
  char buffer[16];
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(String_ReplaceWords(buffer, "a+a+a+a", "a", "xyz", 12), 11);
  EXPECT_STREQ(buffer, "xyz+xyz+xyz");
  EXPECT_EQ(buffer[12], 'Q');
  EXPECT_EQ(String_ReplaceWords(buffer, "abc", "", "x", 16), 3);
  EXPECT_STREQ(buffer, "abc");
  std::strcpy(buffer, "v + v");
  EXPECT_EQ(String_ReplaceWords(buffer, buffer, "v", "w", 16), 5);
  EXPECT_STREQ(buffer, "w + w");
  EXPECT_EQ(String_ReplaceWords(nullptr, "a", "a", "b", 16), 0);
}

TEST(StringEdit, IncrementNumber) {
  struct Case {
    const char* before;
    bool addSpace;
    const char* after;
  } cases[] = {
      {"x9", false, "x10"},          {"Fader 2", true, "Fader 3"}, {"Fader", true, "Fader 2"},
      {"Fader", false, "Fader2"},    {"99", false, "100"},         {"a0", false, "a1"},
      {"v1.9", true, "v1.10"},       {"x09", false, "x10"},        {"", false, "2"},
      {"n4294967295", false, "n4294967296"},                       {"Knob 199", true, "Knob 200"},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set(c.before);
    EXPECT_EQ(s.incrementNumber(c.addSpace), int(std::strlen(c.after))) << c.before;
    EXPECT_EQ(Text(s), c.after) << c.before;
  }
  // A full fixed buffer gives way at the name, never at the number.
  struct Cut {
    const char* before;
    bool addSpace;
    const char* after;
  } cuts[] = {{"abcdef9", false, "abcde10"}, {"Faders", true, "Fader 2"}, {"Fader", true, "Fader 2"},
              {"9999999", false, "1000000"}};  // the last: no room even for the number
  for (const Cut& c : cuts) {
    cstring<8> s(c.before);
    EXPECT_EQ(s.incrementNumber(c.addSpace), 7) << c.before;
    EXPECT_EQ(Text(s), c.after) << c.before;
    EXPECT_TRUE(Sound(s));
  }
}

// ===========================================================================
// Queries

TEST(StringQuery, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int exact;
  } cases[] = {
      {"abc", "abd", -1}, {"abc", "abc", 0}, {"abc", "ab", 1}, {"ab", "abc", -1},
      {"\xE9", "a", 1},   // unsigned bytes
      {"", "", 0},        {"B", "a", -1},
  };
  for (const Case& c : cases) {
    dstring a, b;
    a.set(c.a);
    b.set(c.b);
    EXPECT_EQ(a.compare(&b), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(a.compareText(c.b), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(String_Compare(c.a, c.b), c.exact) << c.a << " " << c.b;
  }
  dstring s;
  s.set("Hello");
  EXPECT_EQ(s.compareNoCaseText("hELLO"), 0);
  EXPECT_LT(s.compareNoCaseText("help"), 0);
  EXPECT_GT(s.compareNoCaseText("HELL"), 0);
  EXPECT_GT(s.compareNoCaseText("B_"), 0);
  dstring other;
  other.set("HELLO");
  EXPECT_EQ(s.compareNoCase(&other), 0);
  EXPECT_EQ(s.compareText(nullptr), 1);
  EXPECT_EQ(s.compare(nullptr), 1);
}

TEST(StringQuery, Searches) {
  dstring s;
  s.set("hello world");
  struct Find {
    const char* text;
    int start, expected;
  } finds[] = {{"o", 0, 4}, {"o", 5, 7}, {"o", -3, 4}, {"o", 11, -1}, {"o", 50, -1},
               {"", 0, -1}, {nullptr, 0, -1}, {"xyz", 0, -1}, {"world", 0, 6}, {"world!", 0, -1}};
  for (const Find& f : finds) {
    EXPECT_EQ(s.find(f.text, f.start), f.expected) << (f.text ? f.text : "null") << " " << f.start;
    EXPECT_EQ(String_Find("hello world", f.text, f.start), f.expected);
  }
  EXPECT_EQ(s.findChar('o'), 4);
  EXPECT_EQ(s.findChar('o', 5), 7);
  EXPECT_EQ(s.findChar('h', -4), 0);
  EXPECT_EQ(s.findChar('z'), -1);
  EXPECT_EQ(s.findChar('d', 11), -1);
  EXPECT_EQ(s.findAnyOf("wr"), 6);
  EXPECT_EQ(s.findAnyOf("xyz"), -1);
  EXPECT_EQ(s.findAnyOf(""), -1);
  EXPECT_EQ(s.findAnyOf(nullptr), -1);

  struct Reverse {
    const char* text;
    char c;
    int start, expected;
  } reverses[] = {
      {"abca", 'a', -1, 3}, {"abcd", 'a', -1, 0},  // found only at 0: same as absent
      {"abcd", 'z', -1, 0}, {"abca", 'a', 2, 0},   {"abab", 'b', 2, 1},
      {"abab", 'b', 99, 3}, {"", 'a', -1, -1},     {"abc", 'a', -5, -1},
  };
  for (const Reverse& r : reverses) {
    dstring t;
    t.set(r.text);
    EXPECT_EQ(t.findCharReverse(r.c, r.start), r.expected) << r.text << " " << r.start;
  }
}

TEST(StringQuery, ReadToken) {
  struct Case {
    const char* text;
    const char* delimiters;
    bool escapes;
    const char* token;
    int advance;  // bytes consumed
  } cases[] = {
      {"\"a\\\"b\" rest", nullptr, true, "a\"b", 7},
      {"\"a\\\"b\" rest", nullptr, false, "a\\", 4},  // stops at the escaped quote
      {"/>", " \t\n/>", false, "", 0},
      {"name=value", "=", false, "name", 4},
      {"  lead", nullptr, false, "", 2},  // a delimiter first: empty, then the skip
      {"'single quoted' x", nullptr, false, "single quoted", 16},
      {"'it\\'s' x", nullptr, true, "it's", 8},
      {"\"unterminated", nullptr, true, "unterminated", 13},
      {"\"ends in \\", nullptr, true, "ends in ", 10},
      {"tok\t\t next", nullptr, false, "tok", 6},
      {"abc\ndef", nullptr, false, "abc", 3},
      {"\"\" after", nullptr, false, "", 3},
      {"\"a b\"c", nullptr, false, "a b", 5},
      {"plain\\\"x", nullptr, true, "plain\\\"x", 8},  // no escapes outside quotes
      {"", nullptr, false, "", 0},
  };
  for (const Case& c : cases) {
    dstring s(4);
    s.set("previous content");
    const char* end = s.readToken(c.text, c.delimiters, c.escapes);
    EXPECT_EQ(Text(s), c.token) << c.text;
    EXPECT_EQ(end - c.text, c.advance) << c.text;
    EXPECT_TRUE(Sound(s));

    cstring<256> fixed;
    EXPECT_EQ(fixed.readToken(c.text, c.delimiters, c.escapes), end);
    EXPECT_EQ(Text(fixed), c.token);
  }

  // A fixed string drops what does not fit but consumes the whole token.
  cstring<8> small;
  const char* text = "abcdefghijkl rest";
  EXPECT_EQ(small.readToken(text), text + 13);
  EXPECT_EQ(Text(small), "abcdefg");
  const char* quoted = "\"abcdefghijkl\" rest";
  EXPECT_EQ(small.readToken(quoted, nullptr, true), quoted + 15);
  EXPECT_EQ(Text(small), "abcdefg");

  // A growing string takes a long token whole.
  dstring grow(4);
  std::string longToken = Alphabet(600) + " tail";
  EXPECT_EQ(grow.readToken(longToken.c_str()), longToken.c_str() + 601);
  EXPECT_EQ(Text(grow), Alphabet(600));
  EXPECT_TRUE(Sound(grow));

  EXPECT_EQ(grow.readToken(nullptr), nullptr);
  EXPECT_EQ(grow.length, 0);

  // The text may be the string's own.
  grow.set("first second");
  grow.readToken(grow.data);
  EXPECT_EQ(Text(grow), "first");
}

// ===========================================================================
// NUL-terminated text functions

TEST(TextFunctions, CopyAndConcat) {
  char buffer[16];
  String_Copy(buffer, "abc");
  EXPECT_STREQ(buffer, "abc");
  String_Copy(buffer, nullptr);
  EXPECT_STREQ(buffer, "abc") << "copies only when both are given";
  String_Copy(nullptr, "abc");
  String_Concat(buffer, "def");
  EXPECT_STREQ(buffer, "abcdef");
  String_Concat(buffer, nullptr);
  EXPECT_STREQ(buffer, "abcdef");

  char padded[8];
  std::memset(padded, 'Q', sizeof padded);
  String_CopyN(padded, "ab", 6);
  EXPECT_EQ(std::memcmp(padded, "ab\0\0\0\0QQ", 8), 0);
  String_CopyN(padded, "abcdefgh", 3);
  EXPECT_EQ(std::memcmp(padded, "abc\0\0\0QQ", 8), 0) << "no terminator when the source is longer";
  String_CopyN(padded, "zz", 0);
  String_CopyN(padded, nullptr, 4);
  EXPECT_EQ(padded[0], 'a');

  EXPECT_EQ(String_Length("abc"), 3);
  EXPECT_EQ(String_Length(nullptr), 0);
}

TEST(TextFunctions, ComparisonsWithNullAndCase) {
  EXPECT_EQ(String_Compare(nullptr, "abc"), 0);
  EXPECT_EQ(String_Compare("abc", nullptr), 0);
  EXPECT_EQ(String_CompareN("abcX", "abcY", 3), 0);
  EXPECT_EQ(String_CompareN("abcX", "abcY", 4), -1);
  EXPECT_EQ(String_CompareN("b", "a", 1), 1);
  EXPECT_EQ(String_CompareN("a", "b", 0), 0);
  EXPECT_EQ(String_CompareN(nullptr, "b", 3), 0);

  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "ABD", 'C' - 'D'}, {"z", "a", 'Z' - 'A'}, {"abc", "ab", 1},
      {"ab", "abc", -1}, {"a{", "A[", '{' - '['},   {"", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(String_CompareNoCase(c.a, c.b), c.expected) << c.a << " " << c.b;
  EXPECT_EQ(String_CompareNoCase(nullptr, "a"), 0);
  EXPECT_EQ(String_CompareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_EQ(String_CompareNoCaseN("abcX", "ABCy", 4), 'X' - 'Y');
  EXPECT_EQ(String_CompareNoCaseN("a", "b", 0), 0);
  EXPECT_EQ(String_CompareNoCaseN("a", nullptr, 4), 0);
}

TEST(TextFunctions, NaturalOrder) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"item2", "item10", -1},  {"item10", "item2", 1},   {"Item", "item", -1},    {"item", "Item", 1},
      {"item1a", "item1b", -1}, {"a1", "a1", 0},          {"007", "7", 1},         {"7", "007", -1},
      {"ab", "Ac", 1},          {"aB", "Ab", 1},          {"abc", "ab", 1},        {"ab", "abc", -1},
      {"", "", 0},              {"", "a", -1},            {"a", "", 1},            {"\xE9", "a", -1},
      {"1", "a", -1},           {"x2y", "x2z", -1},       {"file9.txt", "file10.txt", -1},
      {"x99999999999999999999", "x100000000000000000000", -1},
      {"x4294967296", "x1", 1},  // beyond 32 bits still compares by value
  };
  for (const Case& c : cases) EXPECT_EQ(String_NaturalCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;

  std::vector<std::string> names = {"item10", "Item", "item2", "item", "item1b", "item1a", "Item2"};
  std::sort(names.begin(), names.end(),
            [](const std::string& x, const std::string& y) { return String_NaturalCompare(x.c_str(), y.c_str()) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"Item", "Item2", "item", "item1a", "item1b", "item2", "item10"}));
}

TEST(TextFunctions, ReplaceAt) {
  char buffer[16];
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(String_ReplaceAt(buffer, "abcdef", "XYZW", 1, 1, 8), 7);
  EXPECT_STREQ(buffer, "aXYZWcd");
  EXPECT_EQ(buffer[8], 'Q');
  std::strcpy(buffer, "abcdef");
  EXPECT_EQ(String_ReplaceAt(buffer, buffer, "XY", 2, 2, 16), 6);
  EXPECT_STREQ(buffer, "abXYef");
  EXPECT_EQ(String_ReplaceAt(buffer, "ab", buffer + 2, 1, 0, 16), 6);
  EXPECT_STREQ(buffer, "aXYefb");
  EXPECT_EQ(String_ReplaceAt(nullptr, "a", "b", 0, 0, 16), 0);
  EXPECT_EQ(String_ReplaceAt(buffer, "a", "b", 0, 0, 0), 0);
}

TEST(TextFunctions, LinesBlanksAndSums) {
  const char* text = "ab\n\rcd";
  EXPECT_EQ(String_FindLineEnd(text), text + 2);
  EXPECT_EQ(String_NextLine(text), text + 4);
  const char* crlf = "ab\r\ncd";
  EXPECT_EQ(String_NextLine(crlf), crlf + 4);
  const char* single = "abc";
  EXPECT_EQ(String_FindLineEnd(single), single + 3);
  EXPECT_EQ(String_NextLine(single), single + 3);
  EXPECT_EQ(String_FindLineEnd(nullptr), nullptr);

  const char* spaced = " \t ,x";
  EXPECT_EQ(String_SkipSpaces(spaced), spaced + 3);
  EXPECT_EQ(String_SkipBlanks(spaced), spaced + 4);
  EXPECT_EQ(String_SkipSpaces(nullptr), nullptr);

  char trim[] = "ab \t \t";
  String_TrimRight(trim);
  EXPECT_STREQ(trim, "ab");
  char allBlank[] = " \t";
  String_TrimRight(allBlank);
  EXPECT_STREQ(allBlank, "");

  EXPECT_EQ(String_Sum("AB"), 131u);
  EXPECT_EQ(String_Sum("\xFF\x01"), 256u) << "bytes count unsigned";
  EXPECT_EQ(String_Sum(nullptr), 0u);

  EXPECT_EQ(String_IndexOfChar("hello", 'l'), 2);
  EXPECT_EQ(String_IndexOfChar("hello", 'z'), -1);
  EXPECT_EQ(String_IndexOfChar(nullptr, 'a'), -1);
}

TEST(TextFunctions, Utf8) {
  struct Case {
    const char* text;
    int byteCount;
    int length;
  } cases[] = {
      {"abc", -1, 3},
      {"\xC3\xA9", -1, 1},                    // two-byte sequence
      {"\xE2\x82\xAC", -1, 1},                // three-byte sequence
      {"a\xC3\xA9\xE2\x82\xAC", -1, 3},
      {"\xC3", -1, 0},                        // a lone lead byte at the end
      {"abc\xC3", -1, 0},
      {"\xE2\x82", -1, 0},                    // truncated three-byte sequence
      {"\xC3" "A", -1, 0},                    // malformed continuation
      {"a\x80" "b", -1, 2},                   // stray continuation counts nothing
      {"a\xF0\x9F\x98\x80" "b", -1, 2},       // a four-byte sequence counts nothing
      {"a\xC3\xA9", 2, 0},                    // the count cuts the sequence
      {"a\xC3\xA9", 1, 1},
      {"a\xC3\xA9", 3, 2},
      {"ab", 10, 2},
      {"", -1, 0},
      {nullptr, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String_Utf8Length(c.text, c.byteCount), c.length)
        << (c.text ? c.text : "null") << " / " << c.byteCount;
  }

  const char* mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  struct At {
    int index;
    uint32_t code;
  } ats[] = {{0, 'a'}, {1, 0xE9}, {2, 0x20AC}, {3, 'z'}, {4, 0}, {-1, 0}};
  for (const At& a : ats) EXPECT_EQ(String_Utf8CharAt(mixed, a.index, -1), a.code) << a.index;
  EXPECT_EQ(String_Utf8CharAt("a\xC3\xA9", 1, 2), 0u) << "cut by the byte count";
  EXPECT_EQ(String_Utf8CharAt("\xC3" "A", 0, -1), 0u);
  EXPECT_EQ(String_Utf8CharAt(nullptr, 0, -1), 0u);
}

TEST(TextFunctions, Formatting) {
  char buffer[8];
  EXPECT_EQ(String_Format(buffer, sizeof buffer, "%s", "abcdefghij"), 7);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(String_Format(buffer, sizeof buffer, nullptr), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(String_Format(nullptr, 8, "%d", 1), 0);
  EXPECT_EQ(String_Format(buffer, 0, "%d", 1), 0);

  char ip[STRING_IPV4_SIZE];
  EXPECT_EQ(String_FormatIPv4(ip, 0x0A000102u), ip);
  EXPECT_STREQ(ip, "10.0.1.2");
  char mac[STRING_MAC_SIZE];
  EXPECT_STREQ(String_FormatMAC(mac, 0xA1B2C3D4u, 0x12E5F6u), "A1:B2:C3:D4:E5:F6");
  char number[STRING_INT_SIZE];
  EXPECT_STREQ(String_FormatInt(number, INT32_MIN), "-2147483648");
  EXPECT_STREQ(String_FormatInt(number, 0), "0");
  char* end = String_WriteInt(number, -42);
  EXPECT_EQ(end, number + 3);
  EXPECT_EQ(*end, 0);
  EXPECT_STREQ(number, "-42");
  EXPECT_EQ(String_FormatInt(nullptr, 1), nullptr);
}

TEST(TextFunctions, ByteSizes) {
  struct Case {
    int64_t count;
    const char* suffix;
    const char* text;
  } cases[] = {
      {999, "B", "999 B"},
      {0, "B", "0 B"},
      {-5, "B", "0 B"},
      {1000, "B", "0.98 KB"},
      {1536, "B", "1.50 KB"},
      {10239, "B", "10.00 KB"},
      {20480, "B", "20.0 KB"},
      {102400, "B", "100 KB"},
      {5242880, "B", "5.00 MB"},
      {52428800, "B", "50.0 MB"},
      {524288000, "B", "500 MB"},
      {2147483648LL, "B", "2.00 GB"},
      {1536, "", "1.50 K"},
      {1536, nullptr, "1.50 K"},
  };
  for (const Case& c : cases) {
    dstring s;
    EXPECT_EQ(String_FormatByteSize(&s, c.count, c.suffix), int(std::strlen(c.text))) << c.count;
    EXPECT_EQ(Text(s), c.text) << c.count;
  }
  EXPECT_EQ(String_FormatByteSize(nullptr, 1, "B"), 0);
}

// Numbers come out with a decimal point whatever the thread's locale says.
TEST(TextFunctions, FormattingIgnoresTheLocale) {
  locale_t comma = locale_t(0);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    comma = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (comma) break;
  }
  std::string dir;
  if (!comma) {
    // Build one from the system's locale sources when they are installed.
    char scratch[] = "/tmp/orvex-locale-XXXXXX";
    if (mkdtemp(scratch)) {
      dir = scratch;
      std::string command = "localedef -i de_DE -f ISO-8859-1 " + dir + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) {
        const char* previous = std::getenv("LOCPATH");
        std::string saved = previous ? previous : "";
        setenv("LOCPATH", dir.c_str(), 1);
        // The C library keeps the LOCPATH list it builds here for good.
        DisableLeakCheck();
        comma = newlocale(LC_ALL_MASK, "de_DE.ISO-8859-1", locale_t(0));
        EnableLeakCheck();
        if (previous)
          setenv("LOCPATH", saved.c_str(), 1);
        else
          unsetenv("LOCPATH");
      }
    }
  }
  if (!comma) {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no locale with a decimal comma is available";
  }
  locale_t previous = uselocale(comma);
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the test locale is active";

  dstring s;
  s.setFloat(2.5f);
  EXPECT_EQ(Text(s), "2.5");
  s.printf("%.2f|%f", 0.25, 1.0);
  EXPECT_EQ(Text(s), "0.25|1.000000");
  s.set("");
  const float list[] = {1.5f, 2.0f};
  s.appendFloatList(list, 2);
  EXPECT_EQ(Text(s), "1.500000,2.000000");
  String_FormatByteSize(&s, 1536, "B");
  EXPECT_EQ(Text(s), "1.50 KB");
  char buffer[32];
  String_Format(buffer, sizeof buffer, "%g", 0.5);
  EXPECT_STREQ(buffer, "0.5");
  Error_Set("%.1f", 3.5);
  ASSERT_NE(Error_Get(), nullptr);
  EXPECT_STREQ(LastErrorText(), "3.5");
  // The thread's own locale is left as it was.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");

  uselocale(previous);
  freelocale(comma);
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

// ===========================================================================
// Paths and characters

TEST(PathFunctions, PiecesOfPaths) {
  const char* path = "C:\\dir/sub\\file.txt";
  EXPECT_EQ(Path_FileNamePart(path), path + 11);
  const char* bare = "name";
  EXPECT_EQ(Path_FileNamePart(bare), bare);
  const char* folder = "dir/";
  EXPECT_EQ(Path_FileNamePart(folder), folder + 4);
  EXPECT_EQ(Path_FileNamePart(nullptr), nullptr);

  struct Directory {
    const char* path;
    const char* directory;
  } directories[] = {{"C:\\dir\\file.txt", "C:\\dir"}, {"file", ""}, {"/file", ""},
                     {"a/b/c", "a/b"},                 {"C:x", "C"}, {nullptr, ""}};
  for (const Directory& d : directories) {
    dstring s;
    s.set("old");
    Path_CopyDirectory(d.path, &s);
    EXPECT_EQ(Text(s), d.directory) << (d.path ? d.path : "null");
  }

  struct Split {
    const char* path;
    const char* name;
    const char* extension;
  } splits[] = {
      {"dir.v2/archive.tar.gz", "archive.tar", ".gz"},
      {"dir.v2/name", "name", ""},
      {"C:\\x\\Project.qbml", "Project", ".qbml"},
      {".hidden", "", ".hidden"},
      {"", "", ""},
  };
  for (const Split& s : splits) {
    char name[32], extension[32];
    Path_SplitToBuffers(s.path, name, sizeof name, extension, sizeof extension);
    EXPECT_STREQ(name, s.name) << s.path;
    EXPECT_STREQ(extension, s.extension) << s.path;
  }
  char name[5];
  Path_SplitToBuffers("dir/longname.ext", name, sizeof name, nullptr, 0);
  EXPECT_STREQ(name, "long");
  char extension[8];
  Path_SplitToBuffers("dir/longname.ext", nullptr, 0, extension, sizeof extension);
  EXPECT_STREQ(extension, ".ext");
  // The path may share its buffer with an output.
  char shared[32] = "dir/base.qblib";
  Path_SplitToBuffers(shared, shared, sizeof shared, extension, sizeof extension);
  EXPECT_STREQ(shared, "base");
  EXPECT_STREQ(extension, ".qblib");
}

TEST(PathFunctions, ChangeExtensionInPlace) {
  struct Case {
    const char* path;
    const char* extension;
    int size;
    const char* expected;
  } cases[] = {
      {"dir.v2\\name.txt", ".qbml", 32, "dir.v2\\name.qbml"},
      {"dir.v2\\name", ".qbml", 32, "dir.v2\\name.qbml"},
      {"a.b.c", nullptr, 32, "a.b"},
      {"name.txt", ".longextension", 12, "name.longex"},  // cut to the buffer
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'Q', sizeof buffer);
    std::strcpy(buffer, c.path);
    EXPECT_EQ(Path_ChangeExtension(buffer, c.size, c.extension), int(std::strlen(c.expected))) << c.path;
    EXPECT_STREQ(buffer, c.expected);
    if (c.size < int(sizeof buffer)) {
      EXPECT_EQ(buffer[c.size], 'Q');
    }
  }
  EXPECT_EQ(Path_ChangeExtension(nullptr, 32, ".x"), 0);
}

TEST(CharacterTests, AsciiOnly) {
  for (int c = 0; c < 256; ++c) {
    bool digit = c >= '0' && c <= '9';
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(Char_IsDigit(c), digit) << c;
    EXPECT_EQ(Char_IsAlpha(c), upper || lower) << c;
    EXPECT_EQ(Char_IsHexDigit(c), hex) << c;
    EXPECT_EQ(Char_ToUpper(c), lower ? c - 32 : c) << c;
  }
}

}  // namespace
