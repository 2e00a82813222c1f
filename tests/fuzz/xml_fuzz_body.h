// One run of the XML reader, writer and number parsers over arbitrary bytes,
// with the properties every run must keep. Shared by the libFuzzer target
// (tests/fuzz/xml_fuzz.cpp) and the corpus regression test that CI runs
// (tests/platform/xml_corpus_test.cpp).
//
// What a run does with the input (read as a NUL-terminated text):
//   - parses it with a callback that reads attributes through the getters,
//     deletes some closed tags, switches escapes off at tags named OLD and
//     parses the "src" value of tags named NEST as a document of its own
//     (up to four levels), like a style file read during a project load;
//   - checks the tree: parent links, counts, unique attributes in ascending
//     name order, the name and text limits;
//   - writes the tree, reads the text back and writes again: both texts must
//     be equal and the second read must succeed;
//   - runs every number parser over the input and checks positions and
//     ranges.
// Result: an empty string, or a description of the first broken property.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/xml_attributes.h"
#include "platform/strings.h"
#include "platform/xml.h"
#include "platform/xml_testing.h"

namespace xml_fuzz {

struct Run {
  std::string failure;
  int depth = 0;  // nesting of parses started from callbacks

  void fail(const std::string& what) {
    if (failure.empty()) failure = what;
  }
};

// Size of the attribute subtree at node after checking its links and counts
// (the tree is size-balanced, so the recursion is shallow).
inline int CheckAttributeSubtree(Run* run, const XML_ATTRIBUTE* node,
                                 const XML_ATTRIBUTE* parent, int depth) {
  if (!node) return 0;
  if (depth > 64) {
    run->fail("attribute tree depth");
    return 0;
  }
  if (node->parent != parent) run->fail("attribute parent link");
  int left = CheckAttributeSubtree(run, node->left, node, depth + 1);
  int right = CheckAttributeSubtree(run, node->right, node, depth + 1);
  if (node->leftCount != left || node->rightCount != right) run->fail("attribute tree counts");
  if (left - right > 1 || right - left > 1) run->fail("attribute tree balance");
  return left + right + 1;
}

inline void CheckTree(Run* run, const XmlDocument& document) {
  // Iterative walk: the tree may be as deep as the input is long.
  const XML_TAG* node = document.tags.first;
  int seen = 0;
  while (node) {
    ++seen;
    if (node->length < 1 || node->length > XML_NAME_MAX) run->fail("tag name length");
    if (int(std::strlen(node->c_str())) != node->length) run->fail("tag name terminator");
    const XML_ATTRIBUTE* previous = nullptr;
    int attributes = 0;
    for (const XML_ATTRIBUTE* a = node->attributes.first; a; a = a->next) {
      ++attributes;
      if (a->key.length > XML_NAME_MAX) run->fail("attribute name length");
      if (previous && previous->key.compare(a->key) >= 0) run->fail("attribute order");
      if (node->attributes.find(a->key) != a) run->fail("attribute lookup");
      previous = a;
    }
    if (attributes != node->attributes.count) run->fail("attribute count");
    if (CheckAttributeSubtree(run, node->attributes.root, nullptr, 0) != attributes) {
      run->fail("attribute tree size");
    }
    int children = 0;
    for (const XML_TAG* c = node->firstChild(); c; c = c->nextSibling()) {
      ++children;
      if (c->parent() != node) run->fail("parent link");
    }
    if (children != XmlTesting_ChildCount(node)) run->fail("child count");
    if (node->text && node->text->length != 0) run->fail("text kept past its open event");

    if (const XML_TAG* child = node->firstChild()) {
      node = child;
      continue;
    }
    while (node) {
      if (const XML_TAG* sibling = node->nextSibling()) {
        node = sibling;
        break;
      }
      node = node->parent();
    }
  }
  if (seen < document.tags.count) run->fail("top-level count");
}

inline int Callback(XML_TAG* tag, void* user, int event) {
  Run* run = static_cast<Run*>(user);
  if (tag->length < 1 || tag->length > XML_NAME_MAX) run->fail("event tag name");
  if (event == XML_EVENT_OPEN) {
    if (!tag->text) {
      run->fail("open event without text");
    } else if (tag->text->length > XML_TEXT_MAX ||
               int(std::strlen(tag->text->c_str())) != tag->text->length) {
      run->fail("text limit");
    }
    if (tag->compareText("OLD") == 0) Xml_SetEscapes(tag->document, 0);
    if (tag->compareText("NEST") == 0 && run->depth < 4) {
      if (string* source = AttributeList_GetString(&tag->attributes, "src", nullptr)) {
        dstring copy;  // the inner text must not live in the tag it may change
        copy.setString(source);
        XmlDocument inner;
        ++run->depth;
        (void)Xml_Parse(&inner, copy.c_str(), Callback, run);
        --run->depth;
        CheckTree(run, inner);
      }
    }
    return 0;
  }
  if (event == XML_EVENT_EMPTY && tag->text) run->fail("empty tag with text");

  int32_t values[4] = {0, 0, 0, 0};
  int32_t count = -1;
  AttributeList_GetIntListCount(&tag->attributes, "n", values, &count, 4, -100, 100, 0);
  if (count < 0 || count > 4) run->fail("getter count");
  for (int i = 0; i < count; ++i) {
    if (values[i] < -100 || values[i] > 100) run->fail("getter range");
  }
  float f[2] = {0, 0};  // an empty value stores nothing
  AttributeList_GetFloatList(&tag->attributes, "f", f, -1, 1, 0, 2);
  if (!(f[0] >= -1 && f[0] <= 1)) run->fail("float getter range");
  uint32_t address;
  AttributeList_GetIPv4(&tag->attributes, "ip", &address, 0);
  cstring<32> text;
  AttributeList_GetString(&tag->attributes, "s", &text);
  if (tag->name()[0] == 'D') delete tag;
  return 0;
}

inline void CheckParsers(Run* run, const char* text) {
  const char* end = text + std::strlen(text);
  auto inside = [&](const char* p, const char* what) {
    if (p < text || p > end) run->fail(std::string("position of ") + what);
  };
  int32_t i;
  inside(String_ParseInt(text, &i, -50, 50, 7), "int");
  if (i < -50 || i > 50) run->fail("int range");
  uint32_t u;
  inside(String_ParseUInt(text, &u, 3, 9, 0), "uint");
  if (u < 3 || u > 9) run->fail("uint range");
  float f;
  inside(String_ParseFloat(text, &f, -2, 2, 0), "float");
  if (!(f >= -2 && f <= 2)) run->fail("float range");
  int32_t flag;
  f = 0;
  inside(String_ParseNumber(text, &i, &f, &flag, -1e6f, 1e6f, 0), "number");
  if (flag ? !(f >= -1e6f && f <= 1e6f) : (i < -1000000 || i > 1000000)) {
    run->fail("number range");
  }
  inside(String_ParseIPv4(text, &u), "ipv4");
  uint32_t low;
  inside(String_ParseMAC(text, &u, &low), "mac");
  if (low > 0xFFFF) run->fail("mac low part");
  inside(String_ParseHex(text, &u), "hex");
  int32_t list[3];
  int32_t count;
  String_ParseIntList(text, list, &count, 3, INT_MIN, INT_MAX, 0);
  if (count < 0 || count > 3) run->fail("int list count");
  float floats[3];
  String_ParseFloatList(text, floats, &count, 3, -FLT_MAX, FLT_MAX, 0);
  if (count < 0 || count > 3) run->fail("float list count");
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  inside(String_ReadTokenToBuffer(text, buffer, 5, " ,"), "token");
  if (std::strlen(buffer) > 4 || buffer[5] != 'Z') run->fail("token buffer");
}

// Runs everything over the bytes; returns "" or the first broken property.
inline std::string RunOnce(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  Run run;
  {
    XmlDocument document;
    (void)Xml_Parse(&document, text.c_str(), Callback, &run);
    CheckTree(&run, document);

    dstring first(4096);
    Xml_Write(&document, &first);
    XmlDocument again;
    if (Xml_Parse(&again, first.c_str(), nullptr, nullptr) != 1) {
      run.fail("written text does not read back");
    }
    CheckTree(&run, again);
    dstring second(4096);
    Xml_Write(&again, &second);
    if (first.compare(second) != 0) run.fail("write-read-write differs");
  }
  CheckParsers(&run, text.c_str());
  return run.failure;
}

}  // namespace xml_fuzz
