// The storage of parsed XML trees: every tree operation on tags and
// attributes that live in a document's arena, on tags and attributes of
// blocks of their own, and on trees that mix both; documents destroyed
// while tags or attributes moved out of them live on; memory that stays
// small while a callback deletes what it has read; malformed, truncated and
// memory-short input that fails clearly and leaks nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/xml.h"
#include "platform/xml_testing.h"
#include "alloc_refusal.h"
#include "platform/platform_helper.h"

namespace {

std::string ArenaAttributes(const XML_TAG* tag) {
  std::string out = "[";
  for (const XML_ATTRIBUTE* a = tag->attributes.first; a; a = a->next) {
    if (a != tag->attributes.first) out += "|";
    out += std::string(a->key.c_str()) + "=" + a->value.c_str();
  }
  return out + "]";
}

// The tree as nested text, checking parent and document links on the way.
std::string ArenaTree(const XML_TAG* tag, const XmlDocument* document) {
  EXPECT_EQ(tag->document, document) << tag->name();
  std::string out = tag->name() + ArenaAttributes(tag);
  if (tag->firstChild()) {
    out += "(";
    for (const XML_TAG* c = tag->firstChild(); c; c = c->nextSibling()) {
      if (c != tag->firstChild()) out += ",";
      EXPECT_EQ(c->parent(), tag);
      out += ArenaTree(c, document);
    }
    out += ")";
  }
  return out;
}

std::string ArenaTree(const XmlDocument& document) {
  std::string out;
  for (const XML_TAG* t = document.tags.first; t; t = t->nextSibling()) {
    if (t != document.tags.first) out += ",";
    out += ArenaTree(t, &document);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Tree operations, on three kinds of the same tree
//   R[a=1|b=22](X[k=v],Y[],X[k=w])
// Parsed: read from text (all of it in the arena); Built: made with
// Xml_AddTag and Xml_SetAttribute (blocks of their own); Mixed: R and the
// first X read from text, X's attribute, Y and the second X added later.

enum class Kind { Parsed, Built, Mixed };

struct Fixture {
  std::unique_ptr<XmlDocument> doc = std::make_unique<XmlDocument>();
  XmlDocument other;  // a second document to move and copy into
  XML_TAG* r = nullptr;
  XML_TAG* x = nullptr;
  XML_TAG* y = nullptr;
  XML_TAG* x2 = nullptr;

  explicit Fixture(Kind kind) {
    if (kind == Kind::Parsed) {
      EXPECT_EQ(1, Xml_Parse(doc.get(), R"(<R b="22" a="1"><X k="v"/><Y></Y><X k="w"/></R>)", nullptr, nullptr));
      r = doc->tags.first;
      x = r->firstChild();
      y = x->nextSibling();
      x2 = y->nextSibling();
    } else if (kind == Kind::Built) {
      r = Xml_AddTag(doc.get(), "R", nullptr);
      EXPECT_NE(nullptr, Xml_SetAttribute(r, "b", "22"));
      EXPECT_NE(nullptr, Xml_SetAttribute(r, "a", "1"));
      x = Xml_AddTag(doc.get(), "X", r);
      EXPECT_NE(nullptr, Xml_SetAttribute(x, "k", "v"));
      y = Xml_AddTag(doc.get(), "Y", r);
      x2 = Xml_AddTag(doc.get(), "X", r);
      EXPECT_NE(nullptr, Xml_SetAttribute(x2, "k", "w"));
    } else {
      EXPECT_EQ(1, Xml_Parse(doc.get(), R"(<R b="22" a="1"><X/></R>)", nullptr, nullptr));
      r = doc->tags.first;
      x = r->firstChild();
      EXPECT_NE(nullptr, Xml_SetAttribute(x, "k", "v"));
      y = Xml_AddTag(doc.get(), "Y", r);
      x2 = Xml_AddTag(doc.get(), "X", r);
      EXPECT_NE(nullptr, Xml_SetAttribute(x2, "k", "w"));
    }
    const bool parsed = kind != Kind::Built;
    EXPECT_EQ(parsed, XmlTesting_InArena(r));
    EXPECT_EQ(parsed, XmlTesting_InArena(x));
    EXPECT_EQ(kind == Kind::Parsed, XmlTesting_InArena(x2));
    EXPECT_EQ(parsed, XmlTesting_InArena(r->findAttribute("a")));
    EXPECT_EQ(kind == Kind::Parsed, XmlTesting_InArena(x->findAttribute("k")));
    EXPECT_EQ("R[a=1|b=22](X[k=v],Y[],X[k=w])", ArenaTree(*doc));
  }
};

struct Operation {
  const char* name;
  std::function<void(Fixture&)> run;
  const char* tree;   // the first document afterwards ("-" once destroyed)
  const char* other;  // the second document afterwards
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"InsertChild", [](Fixture& f) { ASSERT_NE(nullptr, Xml_AddTag(nullptr, "Z", f.x)); },
       "R[a=1|b=22](X[k=v](Z[]),Y[],X[k=w])", ""},
      {"DeleteChild", [](Fixture& f) { delete f.x; }, "R[a=1|b=22](Y[],X[k=w])", ""},
      {"DeleteParentWithChildren", [](Fixture& f) { delete f.r; }, "", ""},
      {"SetAttributeInPlace",
       [](Fixture& f) {
         XML_ATTRIBUTE* before = f.r->findAttribute("b");
         EXPECT_EQ(before, Xml_SetAttribute(f.r, "b", "3"));
       },
       "R[a=1|b=3](X[k=v],Y[],X[k=w])", ""},
      {"SetAttributeLonger",
       [](Fixture& f) { ASSERT_NE(nullptr, Xml_SetAttribute(f.r, "a", "a value far longer than one")); },
       "R[a=a value far longer than one|b=22](X[k=v],Y[],X[k=w])", ""},
      {"SetAttributeNew", [](Fixture& f) { ASSERT_NE(nullptr, Xml_SetAttribute(f.y, "c", "3")); },
       "R[a=1|b=22](X[k=v],Y[c=3],X[k=w])", ""},
      {"DeleteAttributes",
       [](Fixture& f) {
         delete f.r->findAttribute("a");
         delete f.x2->findAttribute("k");
       },
       "R[b=22](X[k=v],Y[],X[])", ""},
      {"MoveAttributeToAnotherDocumentThenDestroyItsOwn",
       [](Fixture& f) {
         XML_TAG* t = Xml_AddTag(&f.other, "T", nullptr);
         XML_ATTRIBUTE* k = f.x->findAttribute("k");
         ASSERT_EQ(1, k->insert(&t->attributes, false));
         f.doc.reset();
       },
       "-", "T[k=v]"},
      {"MoveTagToAnotherDocumentThenDestroyItsOwn",
       [](Fixture& f) {
         ASSERT_EQ(1, Xml_MoveTag(f.x, &f.other, nullptr));
         XML_TAG* t = Xml_AddTag(&f.other, "T", nullptr);
         ASSERT_EQ(1, Xml_MoveTag(f.x2, nullptr, t));
         f.doc.reset();
       },
       "-", "X[k=v],T[](X[k=w])"},
      {"MoveWithinTheDocument", [](Fixture& f) { ASSERT_EQ(1, Xml_MoveTag(f.x, nullptr, f.y)); },
       "R[a=1|b=22](Y[](X[k=v]),X[k=w])", ""},
      {"MoveIntoItsOwnSubtreeIsRefused",
       [](Fixture& f) {
         EXPECT_EQ(0, Xml_MoveTag(f.r, nullptr, f.x));
         EXPECT_EQ(0, Xml_MoveTag(f.r, nullptr, f.r));
       },
       "R[a=1|b=22](X[k=v],Y[],X[k=w])", ""},
      {"CopyToAnotherDocumentThenDestroyTheSource",
       [](Fixture& f) {
         XML_TAG* copy = Xml_CopyTag(f.r, &f.other, nullptr);
         ASSERT_NE(nullptr, copy);
         EXPECT_FALSE(XmlTesting_InArena(copy));
         f.doc.reset();
       },
       "-", "R[a=1|b=22](X[k=v],Y[],X[k=w])"},
      {"CopyIntoItsOwnSubtree", [](Fixture& f) { ASSERT_NE(nullptr, Xml_CopyTag(f.r, nullptr, f.y)); },
       "R[a=1|b=22](X[k=v],Y[](R[a=1|b=22](X[k=v],Y[],X[k=w])),X[k=w])", ""},
      {"TagTakenOutLivesOnAlone",
       [](Fixture& f) {
         XML_TAG* x = f.x;
         static_cast<element<XML_TAG_LIST, XML_TAG>*>(x)->unlink();
         f.doc.reset();
         // Its name and attribute are still readable after its document is gone.
         EXPECT_STREQ("X", x->name());
         EXPECT_STREQ("v", x->findAttribute("k")->value.c_str());
         delete x;
       },
       "-", ""},
      {"ClearAndReadAgain",
       [](Fixture& f) {
         Xml_Clear(f.doc.get());
         EXPECT_EQ(nullptr, f.doc->arena);
         ASSERT_EQ(1, Xml_Parse(f.doc.get(), "<S s=1/>", nullptr, nullptr));
       },
       "S[s=1]", ""},
      {"DestroyTheDocument", [](Fixture& f) { f.doc.reset(); }, "-", ""},
  };
  return operations;
}

struct OperationCase {
  Kind kind;
  size_t operation;
};

std::string CaseName(const ::testing::TestParamInfo<OperationCase>& info) {
  static const char* const kKinds[] = {"Parsed", "Built", "Mixed"};
  return std::string(kKinds[int(info.param.kind)]) + "_" + Operations()[info.param.operation].name;
}

std::vector<OperationCase> AllCases() {
  std::vector<OperationCase> cases;
  for (Kind kind : {Kind::Parsed, Kind::Built, Kind::Mixed}) {
    for (size_t i = 0; i < Operations().size(); ++i) cases.push_back({kind, i});
  }
  return cases;
}

class XmlTreeOperation : public ::testing::TestWithParam<OperationCase> {};

// Each operation gives the same tree on every kind, the text written reads
// back as the same tree, and once every document is gone every block the
// tags and attributes took has gone back (the address sanitizer checks that
// nothing read freed storage on the way).
TEST_P(XmlTreeOperation, SameResultOnEveryKindAndNothingLeft) {
  const Operation& operation = Operations()[GetParam().operation];
  MemStats before;
  Mem_GetStats(&before);
  {
    Fixture f(GetParam().kind);
    operation.run(f);
    if (std::string(operation.tree) == "-") {
      EXPECT_EQ(nullptr, f.doc);
    } else {
      ASSERT_NE(nullptr, f.doc);
      EXPECT_EQ(operation.tree, ArenaTree(*f.doc));
      XmlDocument again;
      ASSERT_EQ(1, Xml_Parse(&again, Write(*f.doc).c_str(), nullptr, nullptr));
      EXPECT_EQ(operation.tree, ArenaTree(again));
    }
    EXPECT_EQ(operation.other, ArenaTree(f.other));
    XmlDocument again;
    ASSERT_EQ(1, Xml_Parse(&again, Write(f.other).c_str(), nullptr, nullptr));
    EXPECT_EQ(operation.other, ArenaTree(again));
  }
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, XmlTreeOperation, ::testing::ValuesIn(AllCases()), CaseName);

// ---------------------------------------------------------------------------
// Lifetimes.

// The arena of a destroyed document lives as long as anything moved out of
// it, and goes with the last of them.
TEST(XmlArena, OutlivesItsDocumentWhileMovedTagsAndAttributesLive) {
  MemStats before;
  Mem_GetStats(&before);
  XmlDocument keeper;
  XML_TAG* holder = Xml_AddTag(&keeper, "H", nullptr);
  XML_TAG* moved = nullptr;
  XML_ATTRIBUTE* attribute = nullptr;
  {
    XmlDocument source;
    std::string text = "<A>";
    for (int i = 0; i < 2000; ++i) text += "<B name=\"b" + std::to_string(i) + "\" value=\"some value\"/>";
    text += "<C c=\"kept\"/></A>";
    ASSERT_EQ(1, Xml_Parse(&source, text.c_str(), nullptr, nullptr));
    EXPECT_GT(XmlTesting_ArenaChunks(&source), 1);
    XML_TAG* a = source.tags.first;
    moved = a->firstChild()->nextSibling();  // b1
    ASSERT_EQ(1, Xml_MoveTag(moved, &keeper, holder));
    XML_TAG* c = a->XML_TAG_LIST::last;
    attribute = c->findAttribute("c");
    ASSERT_EQ(1, attribute->insert(&holder->attributes, false));
  }
  // The source's tags went; the arena record stays for the two moved out.
  MemStats during;
  Mem_GetStats(&during);
  EXPECT_EQ(during.blocks - before.blocks, 1 + 1);  // the holder and the arena record
  EXPECT_STREQ("b1", moved->findAttribute("name")->value.c_str());
  EXPECT_STREQ("c", attribute->key.c_str());
  EXPECT_STREQ("kept", attribute->value.c_str());
  EXPECT_EQ("H[c=kept](B[name=b1|value=some value])", ArenaTree(keeper));
  delete moved;
  Mem_GetStats(&during);
  EXPECT_EQ(during.blocks - before.blocks, 1 + 1);  // the attribute still holds it
  delete attribute;
  Mem_GetStats(&during);
  EXPECT_EQ(during.blocks - before.blocks, 1);
  Xml_Clear(&keeper);
  Mem_GetStats(&during);
  EXPECT_EQ(during.blocks, before.blocks);
}

// A callback that deletes every tag it has read (as the project loader
// does) keeps the arena at a few chunks however long the text (20 MB of
// tags here).
TEST(XmlArena, DeletingWhatWasReadKeepsTheArenaSmall) {
  std::string text = "<ROOT>";
  for (int i = 0; i < 20000; ++i) {
    text += "<WINDOW class=\"FADER\" id=\"" + std::to_string(i) + "\" x=\"1\" y=\"2\"><SCRIPT text=\"" +
            std::string(size_t(i % 700), 's') + "\"/></WINDOW>";
  }
  text += "</ROOT>";
  struct Watch {
    XmlDocument* document;
    int32_t largest = 0;
    int closed = 0;
  };
  XmlDocument document;
  Watch watch{&document};
  ASSERT_EQ(1, Xml_Parse(&document, text.c_str(),
                         [](XML_TAG* tag, void* user, int event) {
                           auto* w = static_cast<Watch*>(user);
                           w->largest = std::max(w->largest, XmlTesting_ArenaChunks(w->document));
                           if (event != XML_EVENT_OPEN && tag->parent()) {
                             ++w->closed;
                             delete tag;
                           }
                           return 0;
                         },
                         &watch));
  EXPECT_EQ(watch.closed, 40000);
  // The first tag's chunk, the one holding the open window, the current one.
  EXPECT_LE(watch.largest, 3);
  EXPECT_EQ("ROOT[]", ArenaTree(document));
  Xml_Clear(&document);
  EXPECT_EQ(nullptr, document.arena);
  EXPECT_EQ(0, XmlTesting_ArenaChunks(&document));
}

// A large document read again takes its chunks from the pool; emptying the
// pool gives them back.
TEST(XmlArena, ChunksWaitInThePoolForTheNextParse) {
  Xml_ReleaseCachedMemory();
  EXPECT_EQ(0, XmlTesting_PooledChunks());
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "<T a=\"" + std::to_string(i) + "\" b=\"x\"/>";
  int32_t used = 0;
  {
    XmlDocument document;
    ASSERT_EQ(1, Xml_Parse(&document, text.c_str(), nullptr, nullptr));
    used = XmlTesting_ArenaChunks(&document);
    EXPECT_GT(used, 2);
  }
  EXPECT_EQ(used, XmlTesting_PooledChunks());
  {
    XmlDocument document;
    ASSERT_EQ(1, Xml_Parse(&document, text.c_str(), nullptr, nullptr));
    EXPECT_EQ(0, XmlTesting_PooledChunks());
    EXPECT_EQ(used, XmlTesting_ArenaChunks(&document));
  }
  Xml_ReleaseCachedMemory();
  EXPECT_EQ(0, XmlTesting_PooledChunks());
}

// Chunks freed while their document lives (a reader applying and deleting
// the tags it has read) go back to the heap at once, for what is built from
// them; only a cleared document's chunks wait in the pool.
TEST(XmlArena, ChunksOfTagsDeletedAsReadGoBackToTheHeap) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "<T a=\"" + std::to_string(i) + "\" b=\"x\"/>";
  for (bool whileReading : {true, false}) {
    SCOPED_TRACE(whileReading ? "deleted as read" : "deleted after the parse");
    Xml_ReleaseCachedMemory();
    XmlDocument document;
    ASSERT_EQ(1, Xml_Parse(&document, text.c_str(), nullptr, nullptr));
    const int32_t used = XmlTesting_ArenaChunks(&document);
    ASSERT_GT(used, 2);
    if (whileReading) {
      while (XML_TAG* tag = document.tags.first) delete tag;
      EXPECT_LE(XmlTesting_PooledChunks(), 1);
    } else {
      Xml_Clear(&document);
      EXPECT_EQ(used, XmlTesting_PooledChunks());
    }
    EXPECT_EQ(nullptr, document.arena);
  }
  Xml_ReleaseCachedMemory();
}

// Values too long for a chunk get blocks of their own inside a parsed tree.
TEST(XmlArena, LongValuesGetBlocksOfTheirOwn) {
  const std::string image(100000, 'Q');
  XmlDocument document;
  ASSERT_EQ(1, Xml_Parse(&document, ("<R short=\"s\" data=\"" + image + "\"/>").c_str(), nullptr, nullptr));
  XML_TAG* r = document.tags.first;
  EXPECT_TRUE(XmlTesting_InArena(r));
  EXPECT_TRUE(XmlTesting_InArena(r->findAttribute("short")));
  EXPECT_FALSE(XmlTesting_InArena(r->findAttribute("data")));
  EXPECT_EQ(image, r->findAttribute("data")->value.c_str());
  delete r->findAttribute("data");
  EXPECT_EQ("R[short=s]", ArenaTree(document));
}

// Names are stored once per arena: the same name shares its characters, in
// one document, never across documents.
TEST(XmlArena, NamesAreStoredOncePerDocument) {
  XmlDocument one, two;
  ASSERT_EQ(1, Xml_Parse(&one, "<A name=1/><A name=2/>", nullptr, nullptr));
  ASSERT_EQ(1, Xml_Parse(&two, "<A name=3/>", nullptr, nullptr));
  XML_TAG* a1 = one.tags.first;
  XML_TAG* a2 = a1->nextSibling();
  EXPECT_EQ(a1->data, a2->data);
  EXPECT_EQ(a1->attributes.first->key.data, a2->attributes.first->key.data);
  EXPECT_NE(a1->data, two.tags.first->data);
}

// Start tags that repeat the names of the one before them (in its order or
// another, fewer, more, one changed, one with a value too long for the
// arena) read exactly as each does alone: the same attributes in name
// order, a balanced tree that finds each, and a duplicate still an error.
TEST(XmlArena, RepeatedTagShapesReadAsEachAlone) {
  const std::string big(6000, 'L');
  const std::vector<std::string> tags = {
      "<T b=1 a=2 c=3/>",         "<T b=4 a=5 c=6/>",     "<T b=4 a=5 c=6/>",    "<T a=7 b=8 c=9/>",
      "<T b=1 a=2/>",             "<T b=1 a=2 c=3 d=4/>", "<T b=1 a=2 d=3/>",    "<T bb=1 a=2 c=3/>",
      "<T b=1 a=" + big + " c=3/>", "<T b=1 a=2 c=3/>",    "<T b=1 c=2 a=3/>",    "<T/>",
      "<T b=1 a=2 c=3/>",         "<T b=1 a=2 b=3/>",
  };
  auto attributesOf = [](const XML_TAG* tag) {
    std::string out = ArenaAttributes(tag);
    int inTree = 0;
    for (const XML_ATTRIBUTE* a = tag->attributes.first; a; a = a->next) {
      EXPECT_EQ(a, tag->attributes.find(a->key));
      ++inTree;
    }
    EXPECT_EQ(inTree, tag->attributes.count);
    const XML_ATTRIBUTE* root = tag->attributes.root;
    if (root) {
      EXPECT_EQ(root->leftCount + root->rightCount + 1, tag->attributes.count);
      EXPECT_LE(std::abs(root->leftCount - root->rightCount), 1);
    }
    return out;
  };
  std::string text;
  for (const std::string& t : tags) text += t;
  XmlDocument together;
  Error_Clear();
  EXPECT_EQ(0, Xml_Parse(&together, text.c_str(), nullptr, nullptr));
  EXPECT_EQ("XML Parse Error : Duplicate ATTRIBUTE", LastError());
  ASSERT_EQ(int(tags.size()), together.tags.count);
  const XML_TAG* tag = together.tags.first;
  for (const std::string& t : tags) {
    SCOPED_TRACE(t.substr(0, 40));
    XmlDocument alone;
    (void)Xml_Parse(&alone, t.c_str(), nullptr, nullptr);
    ASSERT_EQ(1, alone.tags.count);
    EXPECT_EQ(attributesOf(alone.tags.first), attributesOf(tag));
    tag = tag->nextSibling();
  }
}

// ---------------------------------------------------------------------------
// Bad input and short memory.

struct BadInput {
  const char* name;
  std::string text;
  int result;
  const char* error;  // "" for none
  std::string tree;
};

class XmlBadInput : public ::testing::TestWithParam<BadInput> {};

// Malformed and truncated texts: the result and message the reader gives,
// the partial tree left for the caller, and nothing left once it is gone.
TEST_P(XmlBadInput, ClearErrorAndNothingLeaked) {
  const BadInput& c = GetParam();
  MemStats before;
  Mem_GetStats(&before);
  {
    XmlDocument document;
    Error_Set("before");
    EXPECT_EQ(c.result, Xml_Parse(&document, c.text.c_str(), nullptr, nullptr));
    EXPECT_EQ(c.error[0] ? c.error : "before", LastError());
    EXPECT_EQ(c.tree, ArenaTree(document));
  }
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

std::vector<BadInput> BadInputs() {
  // Many tags first, so the failure comes when the arena has several chunks.
  std::string many = "<R>";
  std::string manyTree = "R[](";
  for (int i = 0; i < 1500; ++i) {
    many += "<T v=\"" + std::to_string(i) + "\"/>";
    manyTree += std::string(i ? "," : "") + "T[v=" + std::to_string(i) + "]";
  }
  return {
      {"DuplicateAttributeDeep", many + "<U x=1 y=2 x=3/></R>", 0, "XML Parse Error : Duplicate ATTRIBUTE",
       manyTree + ",U[x=1|y=2])"},
      {"WrongEndTagDeep", many + "</Q>", 0, "XML Parse Error : Invalid TAG", manyTree + ")"},
      {"CutInsideAQuotedValue", "<R><T v=\"abc", 1, "", "R[](T[v=abc])"},
      {"CutAfterAnEscape", "<R><T v=\"abc\\", 1, "", "R[](T[v=abc])"},
      {"CutInsideAName", "<R><T ver", 1, "", "R[](T[ver=])"},
      {"CutAfterLessThan", "<R><", 0, "XML Parse Error : Invalid TAG", "R[]"},
      {"StraySlash", "<R><T a=1 / b=2/></R>", 0, "XML Parse Error : Duplicate ATTRIBUTE", "R[](T[=|a=1])"},
      {"EndTagOnly", "</R>", 0, "XML Parse Error : Invalid TAG", ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlBadInput, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// With memory short for the arena record, for a chunk at the start, or for
// a chunk in the middle of a document, the reader answers 0 without a
// message, keeps the tags it has read, and leaks nothing.
TEST(XmlArena, ShortMemoryFailsWithoutMessageAndLeaksNothing) {
  std::string text = "<R>";
  for (int i = 0; i < 1500; ++i) text += "<T v=\"" + std::to_string(i) + "\"/>";
  text += "</R>";
  MemStats before;
  Mem_GetStats(&before);
  struct Case {
    const char* what;
    int32_t refusedFrom;
    int32_t refusedTo;
    int pooled;  // chunks in the pool before the parse
  };
  for (const Case& c : {Case{"everything", 0, INT32_MAX, 0}, Case{"the first chunk", XML_ARENA_CHUNK, XML_ARENA_CHUNK, 0},
                        Case{"a later chunk", XML_ARENA_CHUNK, XML_ARENA_CHUNK, 1}}) {
    SCOPED_TRACE(c.what);
    Xml_ReleaseCachedMemory();
    if (c.pooled) {
      XmlDocument warm;
      ASSERT_EQ(1, Xml_Parse(&warm, "<W/>", nullptr, nullptr));
    }
    ASSERT_EQ(c.pooled, XmlTesting_PooledChunks());
    XmlDocument document;
    Error_Set("kept");
    int result = -1;
    {
      alloctest::AllocRefusal refuse(c.refusedFrom, c.refusedTo);
      result = Xml_Parse(&document, text.c_str(), nullptr, nullptr);
      EXPECT_GT(refuse.refused(), 0);
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ("kept", LastError());
    if (c.pooled) {
      // The tags read into the first chunk stay for the caller.
      ASSERT_EQ(1, document.tags.count);
      EXPECT_GT(XmlTesting_ChildCount(document.tags.first), 10);
    } else {
      EXPECT_EQ(0, document.tags.count);
      EXPECT_EQ(nullptr, document.arena);
    }
  }
  Xml_ReleaseCachedMemory();
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

}  // namespace
