// The shared OSC codec: golden bytes of what it writes, the bounds of what
// it reads (field by field and as a message with arguments), bundles and
// stream records, against hostile input.
#include "osc/osc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The test's own small OSC encoder (independent of the codec under test).
struct Msg {
  Bytes b;
  std::string tags = ",";
  Bytes args;
  explicit Msg(const std::string& address) { Text(b, address); }
  static void Text(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    size_t n = 4 - s.size() % 4;
    out.insert(out.end(), n, 0);
  }
  static void Word(Bytes& out, uint32_t w) {
    for (int k = 3; k >= 0; k--) out.push_back(uint8_t(w >> (8 * k)));
  }
  Msg& i(int32_t v) { tags += 'i'; Word(args, uint32_t(v)); return *this; }
  Msg& f(float v) { tags += 'f'; uint32_t w; std::memcpy(&w, &v, 4); Word(args, w); return *this; }
  Msg& h(int64_t v) { tags += 'h'; Word(args, uint32_t(uint64_t(v) >> 32)); Word(args, uint32_t(v)); return *this; }
  Msg& s(const std::string& v) { tags += 's'; Text(args, v); return *this; }
  Msg& T() { tags += 'T'; return *this; }
  Msg& F() { tags += 'F'; return *this; }
  Bytes bytes() const {
    Bytes out = b;
    Text(out, tags);
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
};

Bytes Bundle(const std::vector<Bytes>& elements) {
  Bytes out = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const Bytes& e : elements) {
    Msg::Word(out, uint32_t(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// ---------------------------------------------------------------------------
// Writing

TEST(OscCodec, WritesGoldenBytesWithZeroPadding) {
  uint8_t buffer[128];
  std::memset(buffer, 0xEE, sizeof buffer);
  const uint8_t blob[3] = {1, 2, 3};
  const int32_t n = Osc_BuildMessage(buffer, sizeof buffer, "/ab", "ifhsTbF", int32_t(-2), 1.5, int64_t(5000000000LL),
                                     "abcd", static_cast<const void*>(blob), int32_t(3));
  const Bytes golden = {'/', 'a', 'b', 0, ',', 'i', 'f', 'h', 's', 'T', 'b', 'F', 0, 0, 0, 0,
                        0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xC0, 0, 0, 0, 0, 0, 1, 0x2A, 0x05, 0xF2, 0,
                        'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0};
  ASSERT_EQ(int32_t(golden.size()), n);
  EXPECT_EQ(golden, Bytes(buffer, buffer + n));
  EXPECT_EQ(0xEE, buffer[n]);
  // Too small a buffer: nothing, and nothing past its end.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(0, Osc_BuildMessage(buffer, 10, "/abcdef", "i", 1));
  EXPECT_EQ(0xEE, buffer[10]);
  // A bundle header: "#bundle", NUL, time tag (0, 1).
  OscWriter w;
  OscWriter_Init(&w, buffer, 16);
  OscWriter_BundleHeader(&w);
  EXPECT_EQ(Bytes({'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1}), Bytes(buffer, buffer + 16));
}

// The bridge's message layouts, written field by field.
TEST(OscCodec, WritesTheBridgeLayoutsFieldByField) {
  uint8_t buffer[64];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, "/midi/in");
  OscWriter_String(&w, ",ihb");
  OscWriter_Int(&w, 9);
  OscWriter_Int64(&w, -2);
  const uint8_t data[5] = {0x90, 60, 100, 0x80, 60};
  OscWriter_Blob(&w, data, 5);
  ASSERT_FALSE(w.failed);
  const Bytes golden = {'/', 'm', 'i', 'd', 'i', '/', 'i', 'n', 0, 0, 0, 0, ',', 'i', 'h', 'b', 0, 0, 0, 0,
                        0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
                        0, 0, 0, 5, 0x90, 60, 100, 0x80, 60, 0, 0, 0};
  EXPECT_EQ(golden, Bytes(buffer, buffer + w.length));
}

// A write that does not fit fails the writer, leaves its length where it was,
// touches nothing past the buffer and stops every later write; sizes near the
// 32-bit limit do not wrap round.
TEST(OscCodec, WritesThatDoNotFitFailTheWriter) {
  struct Case {
    const char* what;
    void (*write)(OscWriter*);
  };
  static const uint8_t kByte = 7;
  const Case cases[] = {
      {"string past the end", [](OscWriter* w) { OscWriter_String(w, "/abcdefgh"); }},
      {"blob of 2^31-1 bytes", [](OscWriter* w) { OscWriter_Blob(w, &kByte, INT32_MAX); }},
      {"blob without bytes", [](OscWriter* w) { OscWriter_Blob(w, nullptr, 4); }},
      {"int64 past the end", [](OscWriter* w) { OscWriter_Int64(w, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    OscWriter w;
    OscWriter_Init(&w, buffer, 8);
    OscWriter_Int(&w, 1);
    c.write(&w);
    EXPECT_TRUE(w.failed);
    EXPECT_EQ(4, w.length);
    OscWriter_Int(&w, 2);
    EXPECT_EQ(4, w.length);
    EXPECT_EQ(Bytes(12, 0xEE), Bytes(buffer + 4, buffer + 16));
  }
  // A text with a NUL inside the given length ends there.
  uint8_t buffer[16];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_StringN(&w, "ab\0cd", 5);
  EXPECT_EQ(Bytes({'a', 'b', 0, 0}), Bytes(buffer, buffer + w.length));
  // A blob of 2^31-1 bytes in a message: no message.
  EXPECT_EQ(0, Osc_BuildMessage(buffer, sizeof buffer, "/b", "b", static_cast<const void*>(buffer), INT32_MAX));
}

// ---------------------------------------------------------------------------
// Reading

TEST(OscCodec, ReadsArgumentsAndStopsAtTheEndOfTheMessage) {
  Bytes m = Msg("/x").f(0.25f).T().i(7).h(-5000000000LL).s("hey").bytes();
  OscMessageView v;
  ASSERT_TRUE(Osc_ParseMessage(m.data(), int32_t(m.size()), &v));
  EXPECT_STREQ("/x", v.address);
  EXPECT_EQ(5, v.typeCount);
  OscArgumentReader r;
  OscArgumentReader_Begin(&r, &v);
  OscArgument a;
  ASSERT_TRUE(Osc_NextArgument(&r, &a));
  EXPECT_EQ(0.25f, a.f);
  ASSERT_TRUE(Osc_NextArgument(&r, &a));
  EXPECT_EQ(1, a.i);
  ASSERT_TRUE(Osc_NextArgument(&r, &a));
  EXPECT_EQ(7, a.i);
  ASSERT_TRUE(Osc_NextArgument(&r, &a));
  EXPECT_EQ(INT32_MIN, a.i);
  ASSERT_TRUE(Osc_NextArgument(&r, &a));
  EXPECT_STREQ("hey", a.text);
  EXPECT_FALSE(Osc_NextArgument(&r, &a));

  // A text without its NUL at the end of the message is not read.
  Bytes cut = Msg("/x").s("abcd").bytes();
  cut.resize(cut.size() - 4);
  ASSERT_TRUE(Osc_ParseMessage(cut.data(), int32_t(cut.size()), &v));
  OscArgumentReader_Begin(&r, &v);
  EXPECT_FALSE(Osc_NextArgument(&r, &a));
  // A blob whose length runs past the end is not read.
  Bytes blob = Msg("/x").bytes();
  blob[blob.size() - 3] = 'b';
  Msg::Word(blob, 0x7FFFFFFF);
  ASSERT_TRUE(Osc_ParseMessage(blob.data(), int32_t(blob.size()), &v));
  OscArgumentReader_Begin(&r, &v);
  EXPECT_FALSE(Osc_NextArgument(&r, &a));
}

TEST(OscCodec, ReaderStaysInsideTheMessage) {
  Bytes m = Msg("/a").bytes();
  m.resize(4);
  Msg::Text(m, ",sb");
  Msg::Text(m, "xyz");
  Msg::Word(m, 1000);  // a blob that claims 1000 bytes
  OscReader r;
  OscReader_Init(&r, m.data(), int32_t(m.size()));
  const char* s;
  int32_t n;
  ASSERT_TRUE(OscReader_String(&r, &s, &n));
  ASSERT_TRUE(OscReader_String(&r, &s, &n));
  ASSERT_TRUE(OscReader_String(&r, &s, &n));
  EXPECT_EQ(std::string("xyz"), s);
  const uint8_t* blob;
  EXPECT_FALSE(OscReader_Blob(&r, &blob, &n));
  Bytes noTerminator = {'/', 'a', 'b', 'c'};
  OscReader_Init(&r, noTerminator.data(), 4);
  EXPECT_FALSE(OscReader_String(&r, &s, &n));
  Bytes negative = Msg("/b").bytes();
  Msg::Word(negative, uint32_t(-4));
  OscReader_Init(&r, negative.data() + 4, 4);
  EXPECT_FALSE(OscReader_Blob(&r, &blob, &n));  // sizes are unsigned: 0xFFFFFFFC never fits
  // A blob whose bytes fit but whose padding is cut off is not read.
  Bytes unpadded = {0, 0, 0, 3, 1, 2, 3};
  OscReader_Init(&r, unpadded.data(), int32_t(unpadded.size()));
  EXPECT_FALSE(OscReader_Blob(&r, &blob, &n));
  unpadded.push_back(0);
  OscReader_Init(&r, unpadded.data(), int32_t(unpadded.size()));
  ASSERT_TRUE(OscReader_Blob(&r, &blob, &n));
  EXPECT_EQ(3, n);
  EXPECT_EQ(0, OscReader_Remaining(&r));
}

// A text is read only when its NUL and all of its zero padding lie inside
// the message: the field reader and the argument reader take the same
// texts, and step to the same place after them.
TEST(OscCodec, TextsNeedTheirWholeZeroPadding) {
  struct Case {
    const char* what;
    Bytes text;  // the bytes of one 's' argument, to the end of the message
    bool read;
    const char* expected;
  };
  const Case cases[] = {
      {"padded", {'a', 'b', 0, 0}, true, "ab"},
      {"a multiple of 4 takes a whole NUL word", {'a', 'b', 'c', 'd', 0, 0, 0, 0}, true, "abcd"},
      {"empty", {0, 0, 0, 0}, true, ""},
      {"padding cut off", {'a', 'b', 0}, false, nullptr},
      {"whole NUL word cut off", {'a', 'b', 'c', 'd', 0}, false, nullptr},
      {"no NUL", {'a', 'b', 'c', 'd'}, false, nullptr},
      {"a byte in the padding", {'a', 'b', 0, 'c'}, false, nullptr},
      {"a byte in the padding, NUL word after", {'a', 'b', 0, 'c', 'd', 0, 0, 0}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes m = Msg("/t").bytes();
    m.resize(4);
    Msg::Text(m, ",s");
    const int32_t at = int32_t(m.size());
    m.insert(m.end(), c.text.begin(), c.text.end());

    OscReader fields;
    OscReader_Init(&fields, m.data() + at, int32_t(c.text.size()));
    const char* text = nullptr;
    int32_t n = -1;
    EXPECT_EQ(c.read, OscReader_String(&fields, &text, &n));

    OscMessageView view;
    ASSERT_TRUE(Osc_ParseMessage(m.data(), int32_t(m.size()), &view));
    OscArgumentReader r;
    OscArgumentReader_Begin(&r, &view);
    OscArgument a;
    EXPECT_EQ(c.read, Osc_NextArgument(&r, &a));
    if (c.read) {
      EXPECT_STREQ(c.expected, text);
      EXPECT_STREQ(c.expected, a.text);
      EXPECT_EQ(int32_t(std::strlen(c.expected)), a.textLength);
      EXPECT_EQ(int32_t(c.text.size()), fields.position);
      EXPECT_EQ(int32_t(m.size()), r.offset);
    }
  }
}

TEST(OscCodec, RefusesMalformedMessages) {
  const Bytes unterminated = {'/', 'a', 'b', 'c'};
  const Bytes noComma = {'/', 'a', 0, 0, 'i', 0, 0, 0, 0, 0, 0, 1};
  const Bytes openTag = {'/', 'a', 0, 0, ',', 'i', 'i', 'i'};
  const Bytes paddingByte = {'/', 'a', 0, 'x', ',', 'i', 0, 0, 0, 0, 0, 1};
  const Bytes tagPaddingCut = {'/', 'a', 0, 0, ',', 'i', 'i', 'i', 'i', 0};
  Bytes many = Msg("/a").bytes();
  many.resize(4);
  std::string tag = "," + std::string(369, 'T');
  Msg::Text(many, tag);
  OscMessageView v;
  for (const Bytes* b : std::vector<const Bytes*>{&unterminated, &noComma, &openTag, &paddingByte, &tagPaddingCut,
                                                  &many}) {
    EXPECT_FALSE(Osc_ParseMessage(b->data(), int32_t(b->size()), &v));
  }
  Bytes limit = Msg("/a").bytes();
  limit.resize(4);
  Msg::Text(limit, "," + std::string(368, 'T'));
  EXPECT_TRUE(Osc_ParseMessage(limit.data(), int32_t(limit.size()), &v));
  // An address alone is a message without arguments.
  const Bytes bare = {'/', 'a', 0, 0};
  ASSERT_TRUE(Osc_ParseMessage(bare.data(), 4, &v));
  EXPECT_EQ(0, v.typeCount);
}

TEST(OscCodec, AddressesMatchOnlyWhole) {
  struct Case {
    Bytes message;
    const char* address;
    bool match;
  };
  const Case cases[] = {
      {Msg("/midi/in").b, "/midi/in", true},
      {Msg("/midi/in").i(1).bytes(), "/midi/in", true},
      {Msg("/midi/inx").b, "/midi/in", false},
      {Msg("/midi").b, "/midi/in", false},
      {{'/', 's', 'y', 'n', 'c', 0, 0, 'x'}, "/sync", false},  // the padding is part of the field
      {{'/', 's', 'y', 'n', 'c', 0, 0}, "/sync", false},       // shorter than the field
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, Osc_MatchAddress(c.message.data(), int32_t(c.message.size()), c.address)) << c.address;
  }
}

// ---------------------------------------------------------------------------
// Packets and stream records

void Collect(void* user, const uint8_t* e, int32_t size) {
  static_cast<std::vector<Bytes>*>(user)->push_back(Bytes(e, e + size));
}

TEST(OscCodec, BundleElementsAreBoundedByTheDatagram) {
  const Bytes a = Msg("/a").i(1).bytes();
  const Bytes b = Msg("/b").i(2).bytes();
  struct Case {
    const char* name;
    Bytes datagram;
    std::vector<Bytes> expected;
  };
  Bytes oversize = Bundle({a, b});
  oversize[16 + 4 + a.size() + 3] = uint8_t(b.size() + 4);  // second size past the end
  Bytes negative = Bundle({a, b});
  negative[16 + 4 + a.size()] = 0xFF;
  Bytes twelve = Bundle({});
  twelve.resize(12);
  Bytes trailing = Bundle({a});
  trailing.insert(trailing.end(), {0, 0, 0});
  Bytes nested = Bundle({Bundle({a}), b});
  const Case cases[] = {
      {"two in order", Bundle({a, b}), {a, b}},
      {"a plain message is one message", a, {a}},
      {"size past the end stops", oversize, {a}},
      {"negative size ends", negative, {a}},
      {"size 0 is skipped", Bundle({Bytes(), a, Bytes(), b}), {a, b}},
      {"12-byte bundle", twelve, {}},
      {"header only", Bundle({}), {}},
      {"three stray bytes after an element", trailing, {a}},
      {"a bundle inside is one message", nested, {Bundle({a}), b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> got;
    const int32_t handled = Osc_ForEachMessage(c.datagram.data(), int32_t(c.datagram.size()), Collect, &got);
    EXPECT_EQ(c.expected, got);
    EXPECT_EQ(int32_t(c.expected.size()), handled);
  }
}

TEST(OscCodec, StreamRecordsSplitMergedAndHostile) {
  OscStreamReader r;
  Bytes stream;
  const Bytes one = Msg("/one").i(1).bytes();
  const Bytes two = Msg("/two").s("x").bytes();
  for (const Bytes* m : {&one, &two}) {
    Msg::Word(stream, uint32_t(m->size()));
    stream.insert(stream.end(), m->begin(), m->end());
  }
  Msg::Word(stream, 0);  // an empty record is skipped
  // Fed one byte at a time, then all at once: the same two records.
  for (int32_t chunk : {1, int32_t(stream.size())}) {
    SCOPED_TRACE(chunk);
    std::vector<Bytes> got;
    for (size_t at = 0; at < stream.size();) {
      size_t end = std::min(stream.size(), at + size_t(chunk));
      const uint8_t* p = stream.data() + at;
      int32_t left = int32_t(end - at);
      while (left > 0) {
        int32_t used = 0;
        const int32_t result = OscStream_Feed(&r, p, left, &used);
        ASSERT_GE(result, 0);
        if (result == 1) got.push_back(Bytes(r.record, r.record + r.recordLength));
        p += used;
        left -= used;
        if (result == 0) break;
      }
      at = end;
    }
    EXPECT_EQ((std::vector<Bytes>{one, two}), got);
  }
  const uint8_t hostile[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  int32_t used = 0;
  OscStream_Reset(&r);
  EXPECT_EQ(-1, OscStream_Feed(&r, hostile, 6, &used));
  EXPECT_LE(r.recordCapacity, 64);
  OscStream_Free(&r);
}

}  // namespace
