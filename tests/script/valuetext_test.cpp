// Value text conversion: locale-independent number texts, parsing a
// symbol's values from text and formatting them back, round trips.
#include "script/valuetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/strings.h"
#include "script/program_helper.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

// A symbol with value storage of the given store limit.
struct Variable {
  SYMBOL symbol;
  Parser_Value values[16];

  explicit Variable(int32_t limit) {
    for (Parser_Value& v : values) v.init();
    symbol.valueKind = SYMBOL_VALUES;
    symbol.values = values;
    symbol.storeLimit = limit;
    symbol.length = limit;
  }
  ~Variable() { Parser_ReleaseValues(values, 16); }

  std::string Format(int32_t precision) const {
    dstring out;
    Symbol_FormatValues(&symbol, &out, precision);
    return out.c_str();
  }
};

struct ParseCase {
  const char* text;
  int32_t limit;
  int32_t count;
  std::string values;     // described stored values (count of them)
  std::string rest;       // where parsing stopped
};

TEST(ValueText, ParseValues) {
  const ParseCase cases[] = {
      {"1, 2.5 ,'abc'", 4, 3, "{i:1,f:2.5,s:abc}", ""},
      {"1, 2.5 ,'abc'", 2, 2, "{i:1,f:2.5}", "'abc'"},
      {"\"0.5", 4, 1, "f:0.5", ""},
      {"\"1,2\"", 4, 2, "{i:1,i:2}", ""},
      {"-3,7.,.5", 4, 3, "{i:-3,f:7,f:0.5}", ""},
      {"-3,0x10", 4, 2, "{i:-3,i:0}", "x10"},
      {"'a b',c", 4, 1, "s:a b", "c"},
      {"'it''s'", 4, 2, "{s:it,s:s}", ""},
      {"'x',", 4, 1, "s:x", ""},
      {"1 2 3", 4, 3, "{i:1,i:2,i:3}", ""},
      {"1,,2", 4, 1, "i:1", ",2"},
      {"", 4, 0, "", ""},
      {"abc", 4, 0, "", "abc"},
      {"5", 0, 0, "", "5"},
      {"99999, -99999", 4, 2, "{i:1000,i:-1000}", ""},
  };
  for (const ParseCase& c : cases) {
    Variable var(c.limit);
    int32_t count = -1;
    const char* rest = Symbol_ParseValues(&var.symbol, c.text, &count, -1000.0f, 1000.0f, 0.0f);
    ASSERT_NE(rest, nullptr) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    if (count > 0) {
      EXPECT_EQ(DescribeList(var.values, count), c.values) << c.text;
    }
    EXPECT_EQ(std::string(rest), c.rest) << c.text;
  }
}

TEST(ValueText, LongStringsAreCutAt255Characters) {
  Variable var(2);
  std::string text = "'" + std::string(300, 'q') + "',7";
  int32_t count = 0;
  const char* rest = Symbol_ParseValues(&var.symbol, text.c_str(), &count, -10.0f, 10.0f, 0.0f);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(var.values[0].type, PARSER_STRING);
  EXPECT_EQ(var.values[0].str()->length, 255);
  EXPECT_EQ(var.values[1].intValue(), 7);
  EXPECT_STREQ(rest, "");
}

TEST(ValueText, OnlyValueStorageTakesPart) {
  float floats[4] = {1, 2, 3, 4};
  SYMBOL symbol;
  symbol.valueKind = SYMBOL_FLOATS;
  symbol.values = floats;
  symbol.length = symbol.storeLimit = 4;
  int32_t count = 5;
  EXPECT_EQ(Symbol_ParseValues(&symbol, "1,2", &count, 0.0f, 10.0f, 0.0f), nullptr);
  EXPECT_EQ(count, 0);
  dstring out;
  out.set("keep");
  Symbol_FormatValues(&symbol, &out, 2);
  EXPECT_STREQ(out.c_str(), "keep");
  SYMBOL empty;
  Symbol_FormatValues(&empty, &out, 2);
  EXPECT_EQ(Symbol_ParseValues(&empty, "1", nullptr, 0.0f, 10.0f, 0.0f), nullptr);
  EXPECT_EQ(Symbol_ParseValues(nullptr, "1", nullptr, 0.0f, 10.0f, 0.0f), nullptr);
  EXPECT_STREQ(out.c_str(), "keep");
}

TEST(ValueText, FormatValues) {
  Variable var(3);
  var.values[0].setInt(1);
  var.values[1].setFloat(0.25f);
  var.values[2].setText("x");
  EXPECT_EQ(var.Format(2), "1,0.25,'x'");
  EXPECT_EQ(var.Format(12), "1,0.250000,'x'");
  EXPECT_EQ(var.Format(0), "1,0,'x'");
  EXPECT_EQ(var.Format(9), "1,0.250000000,'x'");
  EXPECT_EQ(var.Format(-1), "1,0.250000,'x'");
  // A none value is written as its payload; length 0 writes nothing.
  var.values[2].release();
  EXPECT_EQ(var.Format(3), "1,0.250,0");
  var.symbol.length = 0;
  EXPECT_EQ(var.Format(3), "");
  // Appends to what the string holds.
  var.symbol.length = 1;
  dstring out;
  out.set("v=");
  Symbol_FormatValues(&var.symbol, &out, 2);
  EXPECT_STREQ(out.c_str(), "v=1");
}

TEST(ValueText, CustomValuesWriteTheirTypesText) {
  Variable var(2);
  Orvex_ScopeParserType type;
  type.id = PARSER_FIRST_CUSTOM;
  SCOPE scope("Fader1");
  ASSERT_EQ(type.makeValue(&var.values[0], &scope), 1);
  ASSERT_EQ(type.makeValue(&var.values[1], nullptr), 1);
  EXPECT_EQ(var.Format(2), "Fader1,nil");
  Parser_ReleaseValues(var.values, 2);
}

TEST(ValueText, RoundTrips) {
  // Formatting with six decimals and parsing back gives the same values
  // (the number reader accumulates digits in single precision, so the
  // floats here are ones whose digits add up exactly).
  const std::vector<Parser_Value> lists[] = {
      {Parser_MakeInt(0), Parser_MakeInt(-2147483647), Parser_MakeInt(2147483647)},
      {Parser_MakeFloat(0.5f), Parser_MakeFloat(-12.5f), Parser_MakeFloat(0.25f), Parser_MakeFloat(1000.0f)},
      {StrV("abc"), StrV("a b;c"), StrV("")},
      {Parser_MakeInt(7), Parser_MakeFloat(2.75f), StrV("mixed")},
  };
  for (const std::vector<Parser_Value>& list : lists) {
    Variable source(int32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i) source.values[i].assign(&list[i]);
    std::string text = source.Format(6);
    Variable copy(int32_t(list.size()));
    int32_t count = 0;
    const char* rest = Symbol_ParseValues(&copy.symbol, text.c_str(), &count, -3.0e9f, 3.0e9f, 0.0f);
    EXPECT_STREQ(rest, "") << text;
    ASSERT_EQ(count, int32_t(list.size())) << text;
    EXPECT_EQ(DescribeList(copy.values, count), DescribeList(source.values, count)) << text;
    EXPECT_EQ(copy.Format(6), text);
  }
  for (const std::vector<Parser_Value>& list : lists)
    for (const Parser_Value& v : list) const_cast<Parser_Value&>(v).release();
}

TEST(ValueText, NumberTextsIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "xx_XX") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma";
  char buffer[64];
  ValueText_FormatFloat(buffer, sizeof buffer, 1.5);
  std::string f = buffer;
  ValueText_FormatFixed(buffer, sizeof buffer, -0.125, 2);
  std::string fixed = buffer;
  Variable var(2);
  var.values[0].setFloat(2.5f);
  var.values[1].setFloat(-1.0f);
  std::string formatted = var.Format(1);
  Variable parsed(2);
  int32_t count = 0;
  EXPECT_NE(nullptr, Symbol_ParseValues(&parsed.symbol, "2.5,-1.0", &count, -10.0f, 10.0f, 0.0f));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(f, "1.500000");
  EXPECT_EQ(fixed, "-0.12");
  EXPECT_EQ(formatted, "2.5,-1.0");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(parsed.values[0].floatValue(), 2.5f);
}

TEST(ValueText, FixedFormatting) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 6, "0.000000"},       {1.5, 0, "2"},          {2.5, 0, "2"},  {-0.0, 2, "-0.00"},
      {1e10, 1, "10000000000.0"}, {0.125, 2, "0.12"},     {3.0, 9, "3.000000000"},
  };
  char buffer[64];
  for (const Case& c : cases) {
    ValueText_FormatFixed(buffer, sizeof buffer, c.value, c.decimals);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
  // Cut to the buffer, always terminated.
  char small[4];
  EXPECT_EQ(ValueText_FormatFixed(small, sizeof small, 123.5, 2), 3);
  EXPECT_STREQ(small, "123");
  EXPECT_EQ(ValueText_FormatInt(buffer, sizeof buffer, INT32_MIN), 11);
  EXPECT_STREQ(buffer, "-2147483648");
}

}  // namespace
