// The runtime built-ins through a machine whose services record what goes
// out: MIDI bytes, keyboard-mouse words, OSC messages and clock calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtins_runtime.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/services.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

struct RecordingServices : Parser_Services {
  std::vector<std::string> log;
  static std::string Hex(const uint8_t* b, int32_t n) {
    std::string s;
    char buf[8];
    for (int32_t i = 0; i < n; i++) {
      std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
      s += buf;
    }
    return s;
  }
  int32_t midiSend(int32_t t, const uint8_t* b, int32_t n, uint32_t, uint32_t) override {
    log.push_back("midi" + std::to_string(t) + ":" + Hex(b, n));
    return 1;
  }
  int32_t keyboardMouseSend(int32_t t, const uint8_t* b, int32_t n) override {
    log.push_back("kb" + std::to_string(t) + ":" + Hex(b, n));
    return 1;
  }
  void oscAppend(int32_t t, const uint8_t* b, int32_t n) override {
    log.push_back("osc" + std::to_string(t) + ":" + Hex(b, n));
  }
  float clockBpm(int32_t t) override { return 120.0f + float(t); }
  void clockSetBpm(int32_t t, float bpm) override { log.push_back("bpm" + std::to_string(t) + ":" + std::to_string(int(bpm))); }
  void clockSetOffset(int32_t t, int64_t us) override { log.push_back("offset" + std::to_string(t) + ":" + std::to_string(us)); }
  void clockStart(int32_t t) override { log.push_back("start" + std::to_string(t)); }
};

class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.services = &services_;
    Parser_RegisterMathLibrary(&machine_);
    Parser_RegisterCustomType(&machine_, &Orvex_ScopeType);
    Runtime_RegisterBuiltins(&machine_);
  }
  void TearDown() override { machine_.deleteGlobalSymbols(); }
  // The result values as text, "a,b,c".
  std::string Eval(const char* text) {
    Parser_Code code;
    if (!Parser_Compile(&machine_, &machine_.globalScope, &code, text, nullptr)) return "compile error";
    int32_t count = 0;
    const Parser_Value* r = Parser_Execute(&machine_, &code, &count, nullptr, nullptr, 0);
    std::string out;
    for (int32_t i = 0; i < count; i++) {
      cstring<256> t;
      Parser_AppendValueText(&t, &r[i]);
      if (i) out += ",";
      out += t.c_str();
    }
    return out;
  }
  Parser_Machine machine_;
  RecordingServices services_;
};

TEST_F(BuiltinsTest, OutputFunctionsSendExactBytes) {
  struct Case {
    const char* call;
    const char* result;
    const char* sent;  // null: nothing sent
  } cases[] = {
      {"noteout(0, 60, 100, 1)", "1", "midi0:90 3C 64"},
      {"noteout(8, 60, 100, 1)", "0", nullptr},
      {"noteout(0, 60, 100, 17)", "0", nullptr},
      {"noteout(2, 60, 100, 257)", "1", "midi2:90 3C 64"},
      {"ctlout(1, 7, 200, 2)", "1", "midi1:B1 07 C8"},
      {"programchangeout(0, 5, 16)", "1", "midi0:CF 05"},
      {"channelpressureout(0, 9, 1)", "1", "midi0:D0 09"},
      {"polypressureout(0, 1, 2, 3)", "1", "midi0:A2 01 02"},
      {"pitchbendout(0, 64, 0, 127, 1)", "1", "midi0:E0 00 40"},
      {"pitchbendout(0, 200, 0, 127, 1)", "0", nullptr},
      {"sysexout(0, {1, 247, 300, -5})", "1", "midi0:F0 01 7F 00 F7"},
      {"midiout(3, {0xF8})", "1", "midi3:F8"},
      {"mouseout(0, 10, 20)", "1", "kb0:00 00 00 00 00 00 00 0A 00 00 00 14"},
      {"mousedeltaout(1, -1, 2)", "1", "kb1:00 00 00 03 FF FF FF FF 00 00 00 02"},
      {"keyout(0, 'a', 1)", "1", "kb0:00 00 00 05 00 00 00 61 00 00 00 01"},
      {"keycomboout(0, 1, 0, 0, 'c')", "1",
       "kb0:00 00 00 05 00 00 00 02 00 00 00 01 00 00 00 07 00 00 00 05 00 00 00 63 00 00 00 01 00 00 00 05 00 00 "
       "00 63 00 00 00 00 00 00 00 07 00 00 00 05 00 00 00 02 00 00 00 00"},
      {"oscout(0, '/a', {1, 2.5, 'x'})", "1",
       "osc0:2F 61 00 00 2C 69 66 73 00 00 00 00 00 00 00 01 40 20 00 00 78 00 00 00"},
      {"oscout(0, 5, 1)", "0", nullptr},
      {"clock_setbpm(2, 90)", "1", "bpm2:90"},
      {"clock_setoffset(1, 5)", "1", "offset1:5000"},
      {"clock_start(9)", "0", nullptr},
  };
  for (const Case& c : cases) {
    services_.log.clear();
    EXPECT_EQ(c.result, Eval(c.call)) << c.call;
    if (c.sent) {
      ASSERT_EQ(1u, services_.log.size()) << c.call;
      EXPECT_EQ(c.sent, services_.log[0]) << c.call;
    } else {
      EXPECT_TRUE(services_.log.empty()) << c.call;
    }
  }
  EXPECT_EQ("121.000000", Eval("clock_getbpm(1)"));
}

TEST_F(BuiltinsTest, OscMessagesAreBoundedAndCustomValuesSendZero) {
  uint8_t out[64];
  Parser_Value v[2];
  v[0].init();
  v[1].init();
  Orvex_ScopeType.makeValue(&v[0], nullptr);  // a custom value: its payload is a pointer
  v[1].setInt(7);
  const int32_t n = Builtin_BuildOscMessage("/x", v, 2, out, 64);
  ASSERT_EQ(16, n);
  EXPECT_EQ(0, std::memcmp(out, "/x\0\0,ii\0", 8));
  EXPECT_EQ(0, out[8] | out[9] | out[10] | out[11]);
  EXPECT_EQ(7, out[15]);
  EXPECT_EQ(0, Builtin_BuildOscMessage("/x", v, 2, out, 12));
  Parser_ReleaseValues(v, 2);
  // A list that makes the message longer than 1472 bytes sends nothing.
  std::vector<Parser_Value> many(200);
  for (Parser_Value& m : many) {
    m.init();
    m.setText("abcdefgh");
  }
  uint8_t big[1472];
  EXPECT_EQ(0, Builtin_BuildOscMessage("/a", many.data(), 200, big, 1472));
  EXPECT_LT(0, Builtin_BuildOscMessage("/a", many.data(), 100, big, 1472));
  Parser_ReleaseValues(many.data(), 200);
}

TEST_F(BuiltinsTest, ColorsAndPolylines) {
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"RGB(1, 0, 0)", "8323072"},
      {"RGB({1, 0}, 0, 1)", "8323199,127"},
      {"HSV(0, 1, 1)", "8323072"},
      {"HSV(1, 1, 1)", "8323072"},
      {"breakpointat({0, 10}, {0, 20}, 0.5)", "5.000000,10.000000"},
      {"breakpointat({0, 10}, {0, 20}, 1)", "10.000000,20.000000"},
      {"breakpointat({3}, {4}, 0.5)", "3,4"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Eval(c.call)) << c.call;
  // NaN parts give 0 rather than undefined conversions.
  EXPECT_EQ("0", Eval("RGB(0/0, 0, 0)"));
}

TEST_F(BuiltinsTest, ObjectFunctionsWithoutObjectsGiveZero) {
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"getobject()", "0"},       {"findobject('x')", "0"},        {"getobjectrect(1)", "0"},
      {"selectinterface(-1)", "0"}, {"selectinterface('nope')", "0"}, {"getexpression(0, 'x')", "0"},
      {"setexpression(0, 'x', 1)", "0"}, {"invoke2(0, 'f', 1, 2)", "0"}, {"getattributelist(0)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Eval(c.call)) << c.call;
}

}  // namespace
