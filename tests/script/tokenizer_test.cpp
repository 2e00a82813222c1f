// Tokenizer: token types, values, texts and positions, and every error with
// its text and position.
#include "script/tokenizer.h"
#include "script/tokenizer_testing.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ExpectedToken {
  int32_t type;
  std::string text;
  uint32_t value;
  int32_t position;
};

// The token records of this test's tokenizations.
Parser_Token* Tokens() {
  static std::vector<Parser_Token> tokens(PARSER_MAX_TOKENS);
  return tokens.data();
}

std::vector<ExpectedToken> Tokenize(const char* text, bool* ok = nullptr, std::string* error = nullptr,
                          int32_t* errorPos = nullptr) {
  Parser_Token* first = nullptr;
  char message[256] = "";
  int32_t pos = -1;
  bool r = Tokenizer_Run(Tokens(), text, &first, message, &pos);
  if (ok) *ok = r;
  if (error) *error = message;
  if (errorPos) *errorPos = pos;
  std::vector<ExpectedToken> out;
  for (Parser_Token* t = first; r && t; t = t->next) out.push_back({t->type, t->text, t->value, t->position});
  return out;
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(Tokenizer, EmptyAndBlankTextsGiveNoToken) {
  for (const char* text : {"", " \t\r\n", "\x01\x09\x80\xff  "}) {
    bool ok = false;
    EXPECT_TRUE(Tokenize(text, &ok).empty());
    EXPECT_TRUE(ok);
  }
  Parser_Token* first = reinterpret_cast<Parser_Token*>(1);
  EXPECT_TRUE(Tokenizer_Run(Tokens(), nullptr, &first, nullptr, nullptr));
  EXPECT_EQ(first, nullptr);
}

struct TokenizerCase {
  const char* text;
  std::vector<ExpectedToken> tokens;
};

TEST(Tokenizer, TokenTable) {
  const TokenizerCase cases[] = {
      {"x<<=1", {{T_IDENTIFIER, "x", 0, 0}, {T_ASSIGNMENT, "<<=", 6, 1}, {T_INTCONSTANT, "1", 1, 4}}},
      {"2^3", {{T_INTCONSTANT, "2", 2, 0}, {T_MUL, "^", 3, 1}, {T_INTCONSTANT, "3", 3, 2}}},
      {"0x1F", {{T_INTCONSTANT, "31", 31, 0}}},
      {"0XfF", {{T_INTCONSTANT, "255", 255, 0}}},
      {".5", {{T_FLOATCONSTANT, "0.500000", FloatBits(0.5f), 0}}},
      {"5.", {{T_FLOATCONSTANT, "5.000000", FloatBits(5.0f), 0}}},
      {"5f", {{T_FLOATCONSTANT, "5.000000", FloatBits(5.0f), 0}}},
      {"1.25f", {{T_FLOATCONSTANT, "1.250000", FloatBits(1.25f), 0}}},
      {"4294967295", {{T_INTCONSTANT, "-1", 0xFFFFFFFFu, 0}}},
      {"4294967296", {{T_INTCONSTANT, "0", 0, 0}}},
      {"007", {{T_INTCONSTANT, "7", 7, 0}}},
      {"'it\\'s'", {{T_STRING, "it's", 0, 0}}},
      {"'a\\\\b'", {{T_STRING, "a\\b", 0, 0}}},
      {"''", {{T_STRING, "", 0, 0}}},
      {"'say \"hi\"'", {{T_STRING, "say \"hi\"", 0, 0}}},
      {"a.b.c", {{T_IDENTIFIER, "a.b.c", 0, 0}}},
      {"Fader1.x+_y", {{T_IDENTIFIER, "Fader1.x", 0, 0}, {T_ADD, "+", 0, 8}, {T_IDENTIFIER, "_y", 0, 9}}},
      {"a\x80" "b", {{T_IDENTIFIER, "a", 0, 0}, {T_IDENTIFIER, "b", 0, 2}}},
      {"a(b", {{T_IDENTIFIER, "a", 0, 0}, {T_PONCTUATION, "(", 2, 1}, {T_IDENTIFIER, "b", 0, 2}}},
      {"if else while for do decl break continue return If",
       {{T_KEYWORD, "if", 0, 0},
        {T_KEYWORD, "else", 1, 3},
        {T_KEYWORD, "while", 2, 8},
        {T_KEYWORD, "for", 3, 14},
        {T_KEYWORD, "do", 4, 18},
        {T_KEYWORD, "decl", 5, 21},
        {T_KEYWORD, "break", 6, 26},
        {T_KEYWORD, "continue", 7, 32},
        {T_KEYWORD, "return", 8, 41},
        {T_IDENTIFIER, "If", 0, 48}}},
      {"ifx", {{T_IDENTIFIER, "ifx", 0, 0}}},
      {";,(){}[]?:",
       {{T_PONCTUATION, ";", 0, 0},
        {T_PONCTUATION, ",", 1, 1},
        {T_PONCTUATION, "(", 2, 2},
        {T_PONCTUATION, ")", 3, 3},
        {T_PONCTUATION, "{", 4, 4},
        {T_PONCTUATION, "}", 5, 5},
        {T_PONCTUATION, "[", 6, 6},
        {T_PONCTUATION, "]", 7, 7},
        {T_PONCTUATION, "?", 8, 8},
        {T_PONCTUATION, ":", 9, 9}}},
      {"== != = *= /= %= += -= <<= >>= &= ^= |=",
       {{T_EQUALITY, "==", 0, 0},
        {T_EQUALITY, "!=", 1, 3},
        {T_ASSIGNMENT, "=", 0, 6},
        {T_ASSIGNMENT, "*=", 1, 8},
        {T_ASSIGNMENT, "/=", 2, 11},
        {T_ASSIGNMENT, "%=", 3, 14},
        {T_ASSIGNMENT, "+=", 4, 17},
        {T_ASSIGNMENT, "-=", 5, 20},
        {T_ASSIGNMENT, "<<=", 6, 23},
        {T_ASSIGNMENT, ">>=", 7, 27},
        {T_ASSIGNMENT, "&=", 8, 31},
        {T_ASSIGNMENT, "^=", 9, 34},
        {T_ASSIGNMENT, "|=", 10, 37}}},
      {"|| && << >> <= >= < > ++ -- + - * / % ^ ! | &",
       {{T_OR, "||", 0, 0},     {T_AND, "&&", 0, 3},     {T_SHIFT, "<<", 0, 6},   {T_SHIFT, ">>", 1, 9},
        {T_RELATIVE, "<=", 0, 12}, {T_RELATIVE, ">=", 1, 15}, {T_RELATIVE, "<", 2, 18}, {T_RELATIVE, ">", 3, 20},
        {T_INC, "++", 0, 22},   {T_INC, "--", 1, 25},   {T_ADD, "+", 0, 28},     {T_ADD, "-", 1, 30},
        {T_MUL, "*", 0, 32},    {T_MUL, "/", 1, 34},    {T_MUL, "%", 2, 36},     {T_MUL, "^", 3, 38},
        {T_UNARY, "!", 0, 40},  {T_BOR, "|", 0, 42},    {T_BAND, "&", 0, 44}}},
      // Greedy matching in table order.
      {"a===b", {{T_IDENTIFIER, "a", 0, 0}, {T_EQUALITY, "==", 0, 1}, {T_ASSIGNMENT, "=", 0, 3}, {T_IDENTIFIER, "b", 0, 4}}},
      {"x+++y", {{T_IDENTIFIER, "x", 0, 0}, {T_INC, "++", 0, 1}, {T_ADD, "+", 0, 3}, {T_IDENTIFIER, "y", 0, 4}}},
      {"a=-1", {{T_IDENTIFIER, "a", 0, 0}, {T_ASSIGNMENT, "=", 0, 1}, {T_ADD, "-", 1, 2}, {T_INTCONSTANT, "1", 1, 3}}},
      // Comments are tokens without text.
      {"/* c */x// line\ny", {{T_COMMENT, "", 0, 0}, {T_IDENTIFIER, "x", 0, 7}, {T_COMMENT, "", 0, 8}, {T_IDENTIFIER, "y", 0, 16}}},
      {"/**/", {{T_COMMENT, "", 0, 0}}},
      {"// to the end", {{T_COMMENT, "", 0, 0}}},
      {"a/=b/c", {{T_IDENTIFIER, "a", 0, 0}, {T_ASSIGNMENT, "/=", 2, 1}, {T_IDENTIFIER, "b", 0, 3}, {T_MUL, "/", 1, 4}, {T_IDENTIFIER, "c", 0, 5}}},
  };
  for (const TokenizerCase& c : cases) {
    bool ok = false;
    std::string error;
    std::vector<ExpectedToken> got = Tokenize(c.text, &ok, &error);
    ASSERT_TRUE(ok) << c.text << ": " << error;
    ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.tokens[i].type) << c.text << " #" << i;
      EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text << " #" << i;
      EXPECT_EQ(got[i].value, c.tokens[i].value) << c.text << " #" << i;
      EXPECT_EQ(got[i].position, c.tokens[i].position) << c.text << " #" << i;
    }
  }
}

// Each token compares only the operators that begin with its first byte:
// names, numbers, strings and punctuation compare none, and an operator at
// most the four that share its first byte ("<<=", "<<", "<=", "<").
TEST(Tokenizer, ATokenComparesOnlyTheOperatorsOfItsFirstByte) {
  struct Count {
    const char* text;
    uint64_t compares;
  };
  const Count counts[] = {
      {"local12 = v0 * 12;", 2 + 2},  // "==" then "="; "*=" then "*"
      {"alpha beta 12 1.5 'text' ; ( ) [ ]", 0},
      {"a < b", 4},
      {"a <<= b", 1},
      {"!x", 2},
      {"x--", 2},
  };
  for (const Count& c : counts) {
    const uint64_t before = Tokenizer_OperatorCompares();
    bool ok = false;
    (void)Tokenize(c.text, &ok);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(c.compares, Tokenizer_OperatorCompares() - before) << c.text;
  }
}

TEST(Tokenizer, FractionAccumulatesInSinglePrecision) {
  // Each digit adds d * m with m = 0.1f, 0.01f ... computed in float.
  float expected = 3.0f;
  float m = 0.1f;
  for (char d : std::string("14159")) {
    expected += float(d - '0') * m;
    m *= 0.1f;
  }
  std::vector<ExpectedToken> got = Tokenize("3.14159");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, FloatBits(expected));
  EXPECT_EQ(got[0].text, "3.141590");
  // The integer part is read as an unsigned number.
  got = Tokenize("3000000000.5");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, FloatBits(3000000000.0f + 0.5f));
}

TEST(Tokenizer, NumberTextsIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "xx_XX") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma";
  std::vector<ExpectedToken> got = Tokenize("2.5 -7 1f");
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].text, "2.500000");
  EXPECT_EQ(got[2].text, "7");
  EXPECT_EQ(got[3].text, "1.000000");
}

TEST(Tokenizer, NamesUpTo67Characters) {
  std::string name67(67, 'a');
  std::vector<ExpectedToken> got = Tokenize((name67 + " ").c_str());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, name67);
  // A '.' as the 68th character ends the name; the dot then starts a number.
  got = Tokenize((name67 + ".5").c_str());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].type, T_FLOATCONSTANT);
}

struct ErrorCase {
  std::string text;
  std::string message;
  int32_t position;
};

TEST(Tokenizer, Errors) {
  std::string name68(68, 'n');
  const ErrorCase cases[] = {
      {"0xG", "Error: Expected hexadecimal number", 0},
      {"1 + 0x", "Error: Expected hexadecimal number", 4},
      {".", "Error: Unexpected character '.'", 0},
      {"a + . ", "Error: Unexpected character '.'", 4},
      {"a.", "Error: Name cannot be ended by '.'", 2},
      {"  x.y.", "Error: Name cannot be ended by '.'", 6},
      {name68, "Error: Name '" + std::string(67, 'n') + "' is too long, 68 characters maximum", 68},
      {"\"a\"", "Error: Unexpected character '\"'", 0},
      {"x # y", "Error: Unexpected character '#'", 2},
      {"x\x0by", "Error: Unexpected character '\x0b'", 1},
      {"'abc", "Error: Unexpected character ", 5},
      {"'abc\\", "Error: Unexpected character ", 6},
      {"'" + std::string(256, 's') + "'", "Error: Unexpected character s", 257},
      {"/*", "Expected '*/'", 0},
      {"x /* open", "Expected '*/'", 2},
      {"/*/", "Expected '*/'", 0},
      {std::string(4097, ';'), "Script has more than 4096 tokens", 4096},
  };
  for (const ErrorCase& c : cases) {
    bool ok = true;
    std::string error;
    int32_t pos = -1;
    Tokenize(c.text.c_str(), &ok, &error, &pos);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_EQ(pos, c.position) << c.text;
  }
  // 255 characters are the most a string holds; 4096 tokens the most a text holds.
  bool ok = false;
  std::vector<ExpectedToken> got = Tokenize(("'" + std::string(255, 's') + "'").c_str(), &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.size(), 255u);
  got = Tokenize(std::string(4096, ';').c_str(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), 4096u);
}

TEST(Tokenizer, UnlinkDropsATokenFromTheList) {
  Parser_Token* first = nullptr;
  ASSERT_TRUE(Tokenizer_Run(Tokens(), "/*c*/ a // x\n b", &first, nullptr, nullptr));
  Parser_Token* t = first;
  while (t) {
    Parser_Token* next = t->next;
    if (t->type == T_COMMENT) first = Token_Unlink(first, t);
    t = next;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->text, "a");
  EXPECT_EQ(first->previous, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_STREQ(first->next->text, "b");
  EXPECT_EQ(first->next->previous, first);
  EXPECT_EQ(first->next->next, nullptr);
}

}  // namespace
