// The XML reader and writer: event sequences, errors, limits, the writer's
// layout, round trips, nesting depth and re-entrant parsing.
#include "platform/xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/xml_testing.h"
#include "platform/platform_helper.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers.

// One line per event: "<event> <name> [name=value|...] text=<text>" where
// the attributes are listed in list order and the text appears for open
// events only. Characters below 32 are shown as \xNN.
std::string Visible(const char* text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string Visible(const string& s) { return Visible(s.c_str(), s.data ? s.length : 0); }

std::string Attributes(const XML_TAG* tag) {
  std::string out = "[";
  for (const XML_ATTRIBUTE* a = tag->attributes.first; a; a = a->next) {
    if (a != tag->attributes.first) out += "|";
    out += Visible(a->key) + "=" + Visible(a->value);
  }
  return out + "]";
}

struct EventLog {
  std::vector<std::string> lines;
  // Optional behaviour of the callback.
  const char* escapesOffAt = nullptr;  // switch escapes off at this tag's open event
  bool deleteClosed = false;           // delete tags at events 2 and 3
};

int LogEvent(XML_TAG* tag, void* user, int event) {
  auto* log = static_cast<EventLog*>(user);
  std::string line = std::to_string(event) + " " + Visible(*tag) + " " + Attributes(tag);
  if (event == XML_EVENT_OPEN) {
    EXPECT_NE(tag->text, nullptr);
    if (tag->text) line += " text=" + Visible(*tag->text);
    if (log->escapesOffAt && tag->compareText(log->escapesOffAt) == 0) {
      Xml_SetEscapes(tag->document, 0);
    }
  } else if (event == XML_EVENT_EMPTY) {
    EXPECT_EQ(tag->text, nullptr);
  }
  log->lines.push_back(line);
  if (log->deleteClosed && event != XML_EVENT_OPEN) delete tag;
  return 0;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The tree as nested text: name[attributes](children).
std::string Tree(const XML_TAG* tag) {
  std::string out = Visible(*tag) + Attributes(tag);
  if (tag->firstChild()) {
    out += "(";
    for (const XML_TAG* c = tag->firstChild(); c; c = c->nextSibling()) {
      if (c != tag->firstChild()) out += ",";
      EXPECT_EQ(c->parent(), tag);
      out += Tree(c);
    }
    out += ")";
  }
  return out;
}

std::string Tree(const XmlDocument& document) {
  std::string out;
  for (const XML_TAG* t = document.tags.first; t; t = t->nextSibling()) {
    if (t != document.tags.first) out += ",";
    EXPECT_EQ(t->parent(), nullptr);
    out += Tree(t);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Event sequences.

struct ParseCase {
  const char* name;
  std::string text;
  int result;
  const char* error;  // expected last-error text ("" for none)
  std::string events;
  std::string tree;
  const char* escapesOffAt = nullptr;
};

std::vector<ParseCase> ParseCases() {
  const std::string n255 = Repeat('N', 255);
  const std::string t255 = Repeat('t', 255);
  return {
      {"EventsAndAttributeOrder", R"(<A x="1" y='2 3'><B/></A>)", 1, "",
       "1 A [x=1|y=2 3] text=\n3 B []\n2 A [x=1|y=2 3]\n", "A[x=1|y=2 3](B[])"},
      {"EscapedQuoteInValue", R"(<A a="x\"y"/>)", 1, "", "3 A [a=x\"y]\n", "A[a=x\"y]"},
      {"EscapedBackslashAndSingleQuotes", R"(<A a='p\\q\'r' b="\z"/>)", 1, "",
       "3 A [a=p\\q'r|b=z]\n", "A[a=p\\q'r|b=z]"},
      {"EscapesOffValueEndsAfterBackslash", R"(<V><A a="x\"y"/></V>)", 1, "",
       "1 V [] text=\n3 A [a=x\\|y\"=]\n2 V []\n", "V[](A[a=x\\|y\"=])", "V"},
      {"EscapesOffAppliesToText", R"(<V><T>"a\"b</T></V>)", 1, "",
       "1 V [] text=\n1 T [] text=a\\\n2 T []\n2 V []\n", "V[](T[])", "V"},
      {"AttributesListedByName", R"(<A b="2" c=3 a="1"/>)", 1, "", "3 A [a=1|b=2|c=3]\n",
       "A[a=1|b=2|c=3]"},
      {"EndTagMeetsOtherTag", "<A><B></A>", 0, "XML Parse Error : Invalid TAG",
       "1 A [] text=\n1 B [] text=\n", "A[](B[])"},
      {"EndTagIsCaseSensitive", "<A></a>", 0, "XML Parse Error : Invalid TAG", "1 A [] text=\n",
       "A[]"},
      {"EndTagWithoutOpenTag", "</A>", 0, "XML Parse Error : Invalid TAG", "", ""},
      {"EndTagWithoutName", "<A></>", 0, "XML Parse Error : Invalid TAG", "1 A [] text=\n", "A[]"},
      {"BlankAfterLessThan", "<A>< B/></A>", 0, "XML Parse Error : Invalid TAG",
       "1 A [] text=\n", "A[]"},
      {"EmptyQuotedName", R"(<""/>)", 0, "XML Parse Error : Invalid TAG", "", ""},
      {"LoneLessThanAtEnd", "text <", 0, "XML Parse Error : Invalid TAG", "", ""},
      {"DuplicateAttribute", R"(<A x="1" x="2"/>)", 0, "XML Parse Error : Duplicate ATTRIBUTE",
       "", "A[x=1]"},
      {"NoTagsAtAll", "just some text & more", 1, "", "", ""},
      {"EmptyText", "", 1, "", "", ""},
      {"TextContent", "<A>hello</A>", 1, "", "1 A [] text=hello\n2 A []\n", "A[]"},
      {"TextCutAt255", "<A>" + Repeat('t', 300) + "</A>", 1, "",
       "1 A [] text=" + t255 + "\n2 A []\n", "A[]"},
      {"QuotedTextMayHoldLessThan", R"(<A>"a<b" junk</A>)", 1, "", "1 A [] text=a<b\n2 A []\n",
       "A[]"},
      {"QuotedTextWithEscape", R"(<A>'it\'s'</A>)", 1, "", "1 A [] text=it's\n2 A []\n", "A[]"},
      {"TextKeepsNewlines", "<A>\n  <B/>\n</A>", 1, "",
       "1 A [] text=\\x0A  \n3 B []\n2 A []\n", "A[](B[])"},
      {"UnquotedValueEndsAtBlank", "<A v=1 2/>", 1, "", "3 A [2=|v=1]\n", "A[2=|v=1]"},
      {"UnquotedValueMayHoldEquals", "<A v=a=b/>", 1, "", "3 A [v=a=b]\n", "A[v=a=b]"},
      {"ValueAfterBlanksAndNewlines", "<A v = \n \"1\"/>", 1, "", "3 A [v=1]\n", "A[v=1]"},
      {"QuotedValueHoldsDelimiters", R"(<A v="a/>b c"/>)", 1, "", "3 A [v=a/>b c]\n",
       "A[v=a/>b c]"},
      {"AttributeWithoutValue", "<A flag/>", 1, "", "3 A [flag=]\n", "A[flag=]"},
      {"EmptyUnquotedValue", "<A v=>", 1, "", "1 A [v=] text=\n", "A[v=]"},
      {"LineBreakGivesEmptyNamedAttribute", "<A x=\"1\"\n    y=\"2\"/>", 1, "",
       "3 A [=|x=1|y=2]\n", "A[=|x=1|y=2]"},
      {"TwoLineBreaksAreDuplicate", "<A x=\"1\"\n    y=\"2\"\n    z=\"3\"/>", 0,
       "XML Parse Error : Duplicate ATTRIBUTE", "", "A[=|x=1|y=2]"},
      {"NewlineRightBeforeClose", "<A\n>", 1, "", "1 A [=] text=\n", "A[=]"},
      {"CarriageReturnIsAnAttributeName", "<A x=\"1\"\r\n y=\"2\"/>", 1, "",
       "3 A [=|\\x0D=|x=1|y=2]\n", "A[=|\\x0D=|x=1|y=2]"},
      {"StraySlashIsDuplicate", "<A / >", 0, "XML Parse Error : Duplicate ATTRIBUTE", "", "A[=]"},
      {"StraySlashAfterEmptyNameIsDuplicate", "<A x=1\n/y>", 0,
       "XML Parse Error : Duplicate ATTRIBUTE", "", "A[=|x=1]"},
      {"NewlineBeforeEmptyClose", "<A x=1\n/>", 1, "", "3 A [=|x=1]\n", "A[=|x=1]"},
      {"AttributesAfterDuplicateAreDropped", "<A b=1 c=2 b=3 a=4/>", 0,
       "XML Parse Error : Duplicate ATTRIBUTE", "", "A[b=1|c=2]"},
      {"EarliestDuplicateDecides", "<A x=1 y=2 z=3 y=4 x=5/>", 0,
       "XML Parse Error : Duplicate ATTRIBUTE", "", "A[x=1|y=2|z=3]"},
      {"CharacterReferencesStay", R"(<A v="&amp;&#60;">&lt;</A>)", 1, "",
       "1 A [v=&amp;&#60;] text=&lt;\n2 A [v=&amp;&#60;]\n", "A[v=&amp;&#60;]"},
      {"DeclarationBecomesOpenTag", R"(<?xml version="1.0"?><A/>)", 1, "",
       "1 ?xml [?=|version=1.0] text=\n3 A []\n", "?xml[?=|version=1.0](A[])"},
      {"CommentBecomesOpenTag", "<!-- note --><A/>", 1, "",
       "1 !-- [--=|note=] text=\n3 A []\n", "!--[--=|note=](A[])"},
      {"UnclosedTagsAreNoError", "<A><B>", 1, "", "1 A [] text=\n1 B [] text=\n", "A[](B[])"},
      {"TagEndedByTextEnd", R"(<A x="1")", 1, "", "", "A[x=1]"},
      {"EndTagSkipsToGreaterThan", "<A></A junk>after<B/>", 1, "",
       "1 A [] text=\n2 A []\n3 B []\n", "A[],B[]"},
      {"EndTagWithoutGreaterThan", "<A></A", 1, "", "1 A [] text=\n2 A []\n", "A[]"},
      {"QuotedTagName", R"(<"x y" a=1></"x y">)", 1, "", "1 x y [a=1] text=\n2 x y [a=1]\n",
       "x y[a=1]"},
      {"TagNameMayHoldEqualsAndLessThan", "<a=b<c/>", 1, "", "3 a=b<c []\n", "a=b<c[]"},
      {"TagNameCutAt255", "<" + Repeat('N', 300) + "></" + Repeat('N', 260) + ">", 1, "",
       "1 " + n255 + " [] text=\n2 " + n255 + " []\n", n255 + "[]"},
      {"AttributeNameCutAt255", "<A " + Repeat('n', 300) + "=1/>", 1, "",
       "3 A [" + Repeat('n', 255) + "=1]\n", "A[" + Repeat('n', 255) + "=1]"},
      {"AttributeNamesEqualAfterCutAreDuplicate",
       "<A " + Repeat('n', 256) + "=1 " + Repeat('n', 257) + "=2/>", 0,
       "XML Parse Error : Duplicate ATTRIBUTE", "", "A[" + Repeat('n', 255) + "=1]"},
      {"SiblingsAndNesting", "<R><A/><B><C/></B><D></D></R><S/>", 1, "",
       "1 R [] text=\n3 A []\n1 B [] text=\n3 C []\n2 B []\n1 D [] text=\n2 D []\n2 R []\n3 S "
       "[]\n",
       "R[](A[],B[](C[]),D[]),S[]"},
  };
}

class XmlParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParseTable, EventsResultAndTree) {
  const ParseCase& c = GetParam();
  Error_Set("before");
  XmlDocument document;
  EventLog log;
  log.escapesOffAt = c.escapesOffAt;
  int result = Xml_Parse(&document, c.text.c_str(), LogEvent, &log);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(LastError(), c.error[0] ? c.error : "before");
  EXPECT_EQ(Join(log.lines), c.events);
  EXPECT_EQ(Tree(document), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlParseTable, ::testing::ValuesIn(ParseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a tag ends in raw text, as the reader reads the tag: quoted values
// (either quote, with a backslash taking the next character) are read
// through, an unquoted value holding a quote ends at a blank, '/' or '>'; a
// text that ends first has no end, nor has a tag the reader stops in. The
// reader agrees: the text up to a tag's end holds that tag whole, and a
// text whose first tag has no end tells that it ended inside a tag (or is
// refused).
TEST(XmlTagEnd, QuotedValuesAreReadThroughAndACutTagHasNoEnd) {
  struct Case {
    const char* text;
    int ends;  // offset just past the tag's '>', -1 for none
  };
  const Case cases[] = {
      {"<A b=\"1\"/> rest", 10},
      {"<A b=\"x>y\" c='>'>", 17},
      {"<A b=\"a\\\">c\">", 13},
      {"<A b=v>", 7},
      {"<A b=\"cut>", -1},
      {"<A b='x\\", -1},
      {"<A", -1},
      // An unquoted value holding a quote: the quote opens nothing.
      {"<A q=x\"y/> rest", 10},
      {"<A q=x\"y><B c=\"z\">", 9},
      {"<A q=x'y/><B n='a>", 10},
      {"<A q=x\"y/><B n=\"a>", 10},
      {"<A q=x\"y z=\"1>", -1},
      {"<A q=x\"y", -1},
      // Newlines between attributes, a quoted name, end tags.
      {"<A\nb=\"1\"\n/>", 11},
      {"<\"a>b\" c=1>", 11},
      {"</A x=\">\">", 8},
      {"</A", -1},
      // Where the reader stops: an empty name, a stray '/'.
      {"< A>", -1},
      {"<A b=1 / c=2>", -1},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const char* end = Xml_TagEnd(text.c_str() + 1, text.c_str() + text.size());
    EXPECT_EQ(c.ends, end ? int(end - text.c_str()) : -1) << text;
    if (text[1] == '/') continue;  // an end tag alone is no text the reader takes
    XmlDocument document;
    EventLog log;
    const std::string read = c.ends >= 0 ? text.substr(0, size_t(c.ends)) : text;
    const int parsed = Xml_Parse(&document, read.c_str(), LogEvent, &log);
    if (c.ends >= 0) {
      EXPECT_EQ(1, parsed) << text;
      EXPECT_EQ(0, document.endedInsideTag) << text;
      ASSERT_FALSE(log.lines.empty()) << text;
      EXPECT_TRUE(log.lines[0][0] == '1' || log.lines[0][0] == '3') << text << ": " << log.lines[0];
    } else {
      EXPECT_TRUE(!parsed || document.endedInsideTag) << text;
    }
  }
  // Bounded by end, or by a NUL before it.
  const std::string nul = std::string("<A b=1>") + '\0' + "<B c=\"2\">";
  EXPECT_EQ(nul.c_str() + 7, Xml_TagEnd(nul.c_str() + 1, nul.c_str() + nul.size()));
  EXPECT_EQ(nullptr, Xml_TagEnd(nul.c_str() + 9, nul.c_str() + nul.size() - 1));
  const std::string cutByNul = std::string("<A b=1") + '\0' + ">";
  EXPECT_EQ(nullptr, Xml_TagEnd(cutByNul.c_str() + 1, cutByNul.c_str() + cutByNul.size()));
  EXPECT_EQ(nullptr, Xml_TagEnd(nullptr, nullptr));
}

// The reader tells whether the text ended inside a tag, which it builds
// but never reports.
TEST(XmlParse, ATextEndingInsideATagIsTold) {
  struct Case {
    const char* text;
    int inside;
  };
  const Case cases[] = {
      {"<A/>", 0},          {"<A><B/></A>", 0},   {"<A>text", 0},      {"<A b=1", 1},
      {"<A b=\"1>\"", 1},   {"<A q=x\"y/>", 0},   {"<A q=x\"y", 1},    {"<A></A", 1},
      {"<A>\"<B q='\"</A>", 0},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    document.endedInsideTag = 1 - uint8_t(c.inside);
    ASSERT_EQ(1, Xml_Parse(&document, c.text, nullptr, nullptr)) << c.text;
    EXPECT_EQ(c.inside, document.endedInsideTag) << c.text;
  }
}

TEST(XmlParse, NullArgumentsFailWithoutMessage) {
  XmlDocument document;
  Error_Set("kept");
  EXPECT_EQ(Xml_Parse(&document, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Xml_Parse(nullptr, "<A/>", nullptr, nullptr), 0);
  EXPECT_EQ(LastError(), "kept");
  EXPECT_EQ(document.tags.count, 0);
}

TEST(XmlParse, EscapesFlagIsSetAtStartAndLeftAsCallbacksLeaveIt) {
  XmlDocument document;
  document.escapes = 0;
  EventLog log;
  log.escapesOffAt = "A";
  ASSERT_EQ(Xml_Parse(&document, "<A><B v=\"p\\\"q\"/></A>", LogEvent, &log), 1);
  EXPECT_EQ(document.escapes, 0);
  // Escapes were on for A's own attributes and off from its text on.
  EXPECT_EQ(Tree(document), "A[](B[q\"=|v=p\\])");
  Xml_Clear(&document);
  ASSERT_EQ(Xml_Parse(&document, "<B v=\"p\\\"q\"/>", nullptr, nullptr), 1);
  EXPECT_EQ(document.escapes, 1);
  EXPECT_EQ(Tree(document), "B[v=p\"q]");
}

TEST(XmlParse, LongValuesAreKeptWhole) {
  std::string value(100000, 'v');
  value[500] = ' ';
  value[70000] = '>';
  std::string text = "<A data=\"" + value + "\" b=" + std::string(20000, 'u') + "/>";
  XmlDocument document;
  ASSERT_EQ(Xml_Parse(&document, text.c_str(), nullptr, nullptr), 1);
  XML_TAG* a = document.tags.first;
  ASSERT_NE(a, nullptr);
  XML_ATTRIBUTE* data = a->findAttribute("data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data->value.c_str()), value);
  EXPECT_EQ(data->value.length, 100000);
  EXPECT_EQ(a->findAttribute("b")->value.length, 20000);
}

TEST(XmlParse, TextPointerIsValidInOpenEventOnly) {
  XmlDocument document;
  ASSERT_EQ(Xml_Parse(&document, "<A>alpha<B>beta</B><C/></A>", nullptr, nullptr), 1);
  XML_TAG* a = document.tags.first;
  XML_TAG* b = a->firstChild();
  XML_TAG* c = b->nextSibling();
  // After the parse the open tags' texts read empty (never a stale buffer).
  ASSERT_NE(a->text, nullptr);
  EXPECT_STREQ(a->text->c_str(), "");
  ASSERT_NE(b->text, nullptr);
  EXPECT_STREQ(b->text->c_str(), "");
  a->text->set("ignored");  // a string without storage takes no text
  EXPECT_STREQ(b->text->c_str(), "");
  EXPECT_EQ(c->text, nullptr);
}

// A parsed tree lives in its document's arena: one block (the arena record,
// which holds the names) however many tags and attributes, and all of it
// goes back with the last tag.
TEST(XmlParse, ParsedTreeSharesOneArenaAndAllGoesBack) {
  MemStats before;
  Mem_GetStats(&before);
  {
    XmlDocument document;
    std::string text = R"(<A a="1" b="2">)";
    for (int i = 0; i < 500; ++i) text += R"(<B c="3" d="value )" + std::to_string(i) + R"("/><C/>)";
    text += "</A>";
    ASSERT_EQ(Xml_Parse(&document, text.c_str(), nullptr, nullptr), 1);
    ASSERT_NE(document.arena, nullptr);
    ASSERT_EQ(XmlTesting_ChildCount(document.tags.first), 1000);
    MemStats during;
    Mem_GetStats(&during);
    EXPECT_EQ(during.blocks - before.blocks, 1);
    delete document.tags.first;
    EXPECT_EQ(document.arena, nullptr);
    Mem_GetStats(&during);
    EXPECT_EQ(during.blocks, before.blocks);
    // A partial tree of a failed parse is deleted by the document.
    ASSERT_EQ(Xml_Parse(&document, R"(<A><B x=1 x=2/></A>)", nullptr, nullptr), 0);
    EXPECT_EQ(document.tags.count, 1);
  }
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

TEST(XmlParse, CallbackMayDeleteClosedAndEmptyTags) {
  MemStats before;
  Mem_GetStats(&before);
  XmlDocument document;
  EventLog log;
  log.deleteClosed = true;
  ASSERT_EQ(Xml_Parse(&document, R"(<R a=1><A x=1/><B><C/><D y=2></D></B></R><S/>)", LogEvent,
                      &log),
            1);
  EXPECT_EQ(Join(log.lines),
            "1 R [a=1] text=\n3 A [x=1]\n1 B [] text=\n3 C []\n1 D [y=2] text=\n2 D [y=2]\n"
            "2 B []\n2 R [a=1]\n3 S []\n");
  EXPECT_EQ(document.tags.count, 0);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
}

// The callback sees the tag's parent, and at event 2 the closed tag is still
// in the tree (its parent is the reader's next current tag).
TEST(XmlParse, ParentsAreVisibleInEvents) {
  struct Seen {
    std::vector<std::string> lines;
  } seen;
  auto callback = [](XML_TAG* tag, void* user, int event) {
    auto* s = static_cast<Seen*>(user);
    XML_TAG* p = tag->parent();
    s->lines.push_back(std::to_string(event) + tag->name() + "<" + (p ? p->name() : "-"));
    return 0;
  };
  XmlDocument document;
  ASSERT_EQ(Xml_Parse(&document, "<A><B><C/></B></A>", callback, &seen), 1);
  EXPECT_EQ(Join(seen.lines), "1A<-\n1B<A\n3C<B\n2B<A\n2A<-\n");
}

// The attribute tree of a tag read from text: every node's counts are the
// sizes of its subtrees and differ by at most one, the list is ascending,
// and every name is found; removals keep all of that.
int CheckSubtree(const XML_ATTRIBUTE* node, const XML_ATTRIBUTE* parent) {
  if (!node) return 0;
  EXPECT_EQ(node->parent, parent);
  int left = CheckSubtree(node->left, node);
  int right = CheckSubtree(node->right, node);
  EXPECT_EQ(node->leftCount, left);
  EXPECT_EQ(node->rightCount, right);
  EXPECT_LE(std::abs(left - right), 1);
  return left + right + 1;
}

void CheckAttributeTree(const XML_TAG* tag) {
  const XML_ATTRIBUTE_LIST& list = tag->attributes;
  EXPECT_EQ(CheckSubtree(list.root, nullptr), list.count);
  int n = 0;
  for (const XML_ATTRIBUTE* a = list.first; a; a = a->next, ++n) {
    if (a->next) {
      EXPECT_LT(a->key.compare(a->next->key), 0);
    }
    EXPECT_EQ(list.find(a->key), a);
  }
  EXPECT_EQ(n, list.count);
}

TEST(XmlParse, AttributeTreesAreBalancedAndSurviveRemovals) {
  std::mt19937 random(99);
  for (int k : {0, 1, 2, 3, 5, 8, 13, 31, 64, 200}) {
    SCOPED_TRACE(k);
    std::vector<int> names(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) names[size_t(i)] = i;
    std::shuffle(names.begin(), names.end(), random);
    std::string text = "<T";
    for (int i : names) text += " n" + std::to_string(i) + "=" + std::to_string(i);
    text += "/>";
    XmlDocument document;
    ASSERT_EQ(Xml_Parse(&document, text.c_str(), nullptr, nullptr), 1);
    XML_TAG* tag = document.tags.first;
    ASSERT_EQ(tag->attributes.count, k);
    CheckAttributeTree(tag);
    std::shuffle(names.begin(), names.end(), random);
    for (int i : names) {
      XML_ATTRIBUTE* a = tag->findAttribute(("n" + std::to_string(i)).c_str());
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(std::string(a->value.c_str()), std::to_string(i));
      delete a;
      CheckAttributeTree(tag);
    }
    EXPECT_EQ(tag->attributes.root, nullptr);
  }
}

// One tag with very many attributes is read in n log n time, not in time
// quadratic in its attributes (which would take minutes here).
TEST(XmlParse, HundredThousandAttributesInOneTag) {
  constexpr int kCount = 100000;
  std::string text = "<T";
  for (int i = kCount - 1; i >= 0; --i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += " a77=\"again\"/>";
  XmlDocument document;
  Error_Clear();
  ASSERT_EQ(Xml_Parse(&document, text.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(LastError(), "XML Parse Error : Duplicate ATTRIBUTE");
  XML_TAG* tag = document.tags.first;
  ASSERT_EQ(tag->attributes.count, kCount);
  EXPECT_EQ(CheckSubtree(tag->attributes.root, nullptr), kCount);
  EXPECT_STREQ(tag->findAttribute("a77")->value.c_str(), "77");
  EXPECT_STREQ(tag->attributes.first->key.c_str(), "a0");
  EXPECT_STREQ(tag->attributes.last->key.c_str(), "a99999");
}

// ---------------------------------------------------------------------------
// Re-entrancy: a callback that parses another text does not disturb the
// parse that called it.

struct Nested {
  std::vector<std::string> outer;
  std::string innerTree;
  int innerResult = -1;
};

int InnerCallback(XML_TAG* tag, void* user, int event) {
  // Switches the inner document's escapes off; the outer one must not see it.
  if (event == XML_EVENT_OPEN) Xml_SetEscapes(tag->document, 0);
  return 0;
}

int OuterCallback(XML_TAG* tag, void* user, int event) {
  auto* nested = static_cast<Nested*>(user);
  std::string line = std::to_string(event) + " " + tag->name() + " " + Attributes(tag);
  if (event == XML_EVENT_OPEN) line += " text=" + std::string(tag->text->c_str());
  if (event == XML_EVENT_OPEN && tag->compareText("STYLE") == 0) {
    XmlDocument inner;
    nested->innerResult = Xml_Parse(
        &inner, "<SKIN><COLOR v=\"a\\b\">inner text</COLOR><BROKEN></SKIN>", InnerCallback,
        nullptr);
    nested->innerTree = Tree(inner);
    // The outer tag's text is still its own after the inner parse.
    line += " after=" + std::string(tag->text->c_str());
  }
  nested->outer.push_back(line);
  return 0;
}

TEST(XmlParse, CallbackMayStartAnotherParse) {
  XmlDocument document;
  Nested nested;
  Error_Clear();
  int result = Xml_Parse(&document,
                         "<PROJECT v=\"1\\\"\"><STYLE file=\"s\">outer text<X q=\"\\\\\"/>"
                         "</STYLE><Y>y</Y></PROJECT>",
                         OuterCallback, &nested);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(nested.innerResult, 0);  // the inner text ends with a wrong end tag
  EXPECT_EQ(nested.innerTree, "SKIN[](COLOR[v=a\\b],BROKEN[])");
  EXPECT_EQ(Join(nested.outer),
            "1 PROJECT [v=1\"] text=\n"
            "1 STYLE [file=s] text=outer text after=outer text\n"
            "3 X [q=\\]\n"
            "2 STYLE [file=s]\n"
            "1 Y [] text=y\n"
            "2 Y []\n"
            "2 PROJECT [v=1\"]\n");
  EXPECT_EQ(document.escapes, 1);
  EXPECT_EQ(Tree(document), "PROJECT[v=1\"](STYLE[file=s](X[q=\\]),Y[])");
}

// ---------------------------------------------------------------------------
// Depth.

TEST(XmlDepth, HundredThousandNestedElements) {
  constexpr int kDepth = 100000;
  MemStats beforeParse;
  Mem_GetStats(&beforeParse);
  std::string text;
  text.reserve(size_t(kDepth) * 9);
  for (int i = 0; i < kDepth; ++i) text += "<A>";
  for (int i = 0; i < kDepth; ++i) text += "</A>";

  XmlDocument document;
  int opened = 0, closed = 0;
  struct Counts {
    int* opened;
    int* closed;
  } counts{&opened, &closed};
  ASSERT_EQ(Xml_Parse(&document, text.c_str(),
                      [](XML_TAG*, void* user, int event) {
                        auto* c = static_cast<Counts*>(user);
                        if (event == XML_EVENT_OPEN) ++*c->opened;
                        if (event == XML_EVENT_CLOSE) ++*c->closed;
                        return 0;
                      },
                      &counts),
            1);
  EXPECT_EQ(opened, kDepth);
  EXPECT_EQ(closed, kDepth);

  // Written without recursion: kDepth start lines, one empty innermost tag,
  // kDepth - 1 end lines.
  std::string written = Write(document);
  EXPECT_EQ(written.size(), size_t(kDepth - 1) * 4 + 5 + size_t(kDepth - 1) * 5);
  EXPECT_EQ(written.substr(0, 8), "<A>\n<A>\n");
  EXPECT_EQ(written.substr(size_t(kDepth - 2) * 4, 14), "<A>\n<A/>\n</A>\n");
  EXPECT_EQ(written.substr(written.size() - 5), "</A>\n");

  // Walked without recursion, from the top and from within.
  int walked = 0;
  for (const XML_TAG* t = document.tags.first; t; t = Xml_NextTag(t, nullptr)) ++walked;
  EXPECT_EQ(walked, kDepth);
  const XML_TAG* inner = document.tags.first->firstChild();
  walked = 0;
  for (const XML_TAG* t = inner; t; t = Xml_NextTag(t, inner)) ++walked;
  EXPECT_EQ(walked, kDepth - 1);

  // And deleted without recursion, everything the parse took going back.
  delete document.tags.first;
  EXPECT_EQ(document.tags.count, 0);
  EXPECT_EQ(document.arena, nullptr);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, beforeParse.blocks);
  EXPECT_EQ(after.bytes, beforeParse.bytes);
}

TEST(XmlDepth, UnclosedDeepTreeIsDeletedByTheDocument) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<B x=\"1\">";
  MemStats before;
  Mem_GetStats(&before);
  {
    XmlDocument document;
    ASSERT_EQ(Xml_Parse(&document, text.c_str(), nullptr, nullptr), 1);
  }
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
}

// Xml_NextTag walks a subtree (or the whole document) in document order.
TEST(XmlDepth, NextTagWalksInDocumentOrderWithinItsRoot) {
  XmlDocument document;
  ASSERT_EQ(Xml_Parse(&document, "<A><B><C/></B><D/></A><E><F/></E>", nullptr, nullptr), 1);
  auto find = [&](const char* name) -> const XML_TAG* {
    for (const XML_TAG* t = document.tags.first; t; t = Xml_NextTag(t, nullptr)) {
      if (std::string(t->name()) == name) return t;
    }
    return nullptr;
  };
  const struct {
    const char* start;
    const char* root;  // null: the whole document
    const char* order;
  } cases[] = {
      {"A", nullptr, "ABCDEF"}, {"C", nullptr, "CDEF"}, {"A", "A", "ABCD"}, {"B", "B", "BC"},
      {"C", "C", "C"},          {"E", "E", "EF"},       {"C", "A", "CD"},
  };
  for (const auto& c : cases) {
    const XML_TAG* root = c.root ? find(c.root) : nullptr;
    std::string order;
    for (const XML_TAG* t = find(c.start); t; t = Xml_NextTag(t, root)) order += t->name();
    EXPECT_EQ(order, c.order) << "from " << c.start << " within " << (c.root ? c.root : "the document");
  }
  EXPECT_EQ(Xml_NextTag(nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Building trees.

TEST(XmlAddTag, NamesParentsAndLimits) {
  XmlDocument document;
  EXPECT_EQ(Xml_AddTag(&document, static_cast<const char*>(nullptr), nullptr), nullptr);
  EXPECT_EQ(Xml_AddTag(&document, "", nullptr), nullptr);
  EXPECT_EQ(Xml_AddTag(nullptr, "A", nullptr), nullptr);
  cstring<8> empty;
  EXPECT_EQ(Xml_AddTag(&document, &empty, nullptr), nullptr);

  XML_TAG* a = Xml_AddTag(&document, "A", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->document, &document);
  EXPECT_EQ(a->text, nullptr);
  EXPECT_EQ(a->parent(), nullptr);
  cstring<8> bName("B");
  XML_TAG* b = Xml_AddTag(nullptr, &bName, a);  // takes the parent's document
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->document, &document);
  EXPECT_EQ(b->parent(), a);
  std::string longName(400, 'L');
  XML_TAG* l = Xml_AddTag(&document, longName.c_str(), b);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->length, 255);
  EXPECT_EQ(XmlTesting_ChildCount(a), 1);
  EXPECT_EQ(document.tags.count, 1);

  EXPECT_NE(Xml_SetAttribute(a, "k", "v"), nullptr);
  EXPECT_EQ(Xml_SetAttribute(nullptr, "k", "w"), nullptr);
  XML_ATTRIBUTE* n = Xml_SetAttribute(a, "n", nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->value.c_str(), "");

  // Deleting a middle tag takes its subtree and leaves the parent intact.
  delete b;
  EXPECT_EQ(XmlTesting_ChildCount(a), 0);
  EXPECT_EQ(Tree(document), "A[k=v|n=]");
}

// ---------------------------------------------------------------------------
// Writer.

TEST(XmlWrite, SystemLayout) {
  XmlDocument document;
  XML_TAG* a = Xml_AddTag(&document, "A", nullptr);
  ASSERT_NE(nullptr, Xml_SetAttribute(a, "b", "2"));
  ASSERT_NE(nullptr, Xml_SetAttribute(a, "a", "1"));
  ASSERT_NE(nullptr, Xml_AddTag(&document, "B", a));
  EXPECT_EQ(Write(document), "<A a=\"1\" b=\"2\">\n<B/>\n</A>\n");

  XML_TAG* c = Xml_AddTag(&document, "C", nullptr);
  XML_TAG* d = Xml_AddTag(&document, "D", c);
  ASSERT_NE(nullptr, Xml_AddTag(&document, "E", d));
  ASSERT_NE(nullptr, Xml_SetAttribute(Xml_AddTag(&document, "F", c), "x", ""));
  EXPECT_EQ(Write(document),
            "<A a=\"1\" b=\"2\">\n<B/>\n</A>\n<C>\n<D>\n<E/>\n</D>\n<F x=\"\"/>\n</C>\n");
}

TEST(XmlWrite, AppendsToOutputAndCutsFixedOutput) {
  XmlDocument document;
  ASSERT_NE(nullptr, Xml_AddTag(&document, "LONGNAME", nullptr));
  dstring out(4);
  out.set("head:");
  ASSERT_EQ(Xml_Write(&document, &out), 1);
  EXPECT_STREQ(out.c_str(), "head:<LONGNAME/>\n");
  cstring<8> fixed;
  ASSERT_EQ(Xml_Write(&document, &fixed), 1);
  EXPECT_STREQ(fixed.c_str(), "<LONGNA");
  EXPECT_EQ(Xml_Write(nullptr, &out), 0);
  EXPECT_EQ(Xml_Write(&document, nullptr), 0);
  XmlDocument empty;
  dstring none;
  EXPECT_EQ(Xml_Write(&empty, &none), 1);
  EXPECT_STREQ(none.c_str(), "");
}

// Values and names that would not read back bare are escaped or quoted.
TEST(XmlWrite, EscapesValuesAndQuotesNamesThatNeedIt) {
  XmlDocument document;
  XML_TAG* t = Xml_AddTag(&document, "x y", nullptr);
  ASSERT_NE(nullptr, Xml_SetAttribute(t, "v", "say \"hi\" C:\\dir"));
  ASSERT_NE(nullptr, Xml_SetAttribute(t, "a=b", "1"));
  ASSERT_NE(nullptr, Xml_SetAttribute(t, "'q", "2"));
  ASSERT_NE(nullptr, Xml_SetAttribute(t, "", "3"));
  ASSERT_NE(nullptr, Xml_SetAttribute(t, "back\\slash", "4"));
  ASSERT_NE(nullptr, Xml_AddTag(&document, "/>", t));
  std::string text = Write(document);
  EXPECT_EQ(text,
            "<\"x y\" =\"3\" \"'q\"=\"2\" \"a=b\"=\"1\" back\\slash=\"4\" "
            "v=\"say \\\"hi\\\" C:\\\\dir\">\n<\"/>\"/>\n</\"x y\">\n");

  XmlDocument again;
  ASSERT_EQ(Xml_Parse(&again, text.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(Tree(again), Tree(document));
  EXPECT_EQ(Write(again), text);
}

// A random tree written, read and written again gives the same text, and the
// tree read equals the tree written.
TEST(XmlWrite, WriteReadWriteRoundTrip) {
  std::mt19937 random(1234);
  const std::string alphabet = "abcXYZ09_-.:\"'\\ \t\n/>=<&\r?!";
  auto randomText = [&](int minLength, int maxLength) {
    std::string s(size_t(std::uniform_int_distribution<int>(minLength, maxLength)(random)), 'a');
    for (char& c : s) c = alphabet[size_t(random()) % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    XmlDocument document;
    std::vector<XML_TAG*> tags;
    for (int i = 0; i < 60; ++i) {
      XML_TAG* parent = tags.empty() || random() % 5 == 0 ? nullptr : tags[random() % tags.size()];
      XML_TAG* tag = Xml_AddTag(&document, randomText(1, 12).c_str(), parent);
      ASSERT_NE(tag, nullptr);
      tags.push_back(tag);
      int attributes = int(random() % 6);
      for (int k = 0; k < attributes; ++k) {
        // A name drawn twice takes the later value.
        (void)Xml_SetAttribute(tag, randomText(0, 8).c_str(), randomText(0, 30).c_str());
      }
    }
    std::string first = Write(document);
    XmlDocument read;
    ASSERT_EQ(Xml_Parse(&read, first.c_str(), nullptr, nullptr), 1) << first;
    EXPECT_EQ(Tree(read), Tree(document));
    EXPECT_EQ(Write(read), first);
  }
}

}  // namespace
