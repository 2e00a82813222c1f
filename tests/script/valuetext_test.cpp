// Value text conversion: locale-independent number texts and a symbol's
// values formatted as text.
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

TEST(ValueText, OnlyValueStorageTakesPart) {
  float floats[4] = {1, 2, 3, 4};
  SYMBOL symbol;
  symbol.valueKind = SYMBOL_FLOATS;
  symbol.values = floats;
  symbol.length = symbol.storeLimit = 4;
  dstring out;
  out.set("keep");
  Symbol_FormatValues(&symbol, &out, 2);
  EXPECT_STREQ(out.c_str(), "keep");
  SYMBOL empty;
  Symbol_FormatValues(&empty, &out, 2);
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
  SCOPE scope;
  scope.setName("Fader1");
  ASSERT_EQ(type.makeValue(&var.values[0], &scope), 1);
  ASSERT_EQ(type.makeValue(&var.values[1], nullptr), 1);
  EXPECT_EQ(var.Format(2), "Fader1,nil");
  Parser_ReleaseValues(var.values, 2);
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
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(f, "1.500000");
  EXPECT_EQ(fixed, "-0.12");
  EXPECT_EQ(formatted, "2.5,-1.0");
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
