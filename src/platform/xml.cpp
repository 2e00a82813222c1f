// The platform's XML reader and writer.
#include "platform/xml.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

const char* const XML_PARSE_ERROR_INVALID_TAG = "XML Parse Error : Invalid TAG";
const char* const XML_PARSE_ERROR_DUPLICATE_ATTRIBUTE = "XML Parse Error : Duplicate ATTRIBUTE";

namespace {

// Where a tag's text pointer goes once its open event is over: an empty
// string without storage, which every string operation leaves alone.
string g_noText;

// Capacity of a string buffer that holds length characters, the terminator
// and the zero fill to the 4-byte boundary.
int64_t BufferFor(int64_t length) { return (length + 4) & ~int64_t(3); }

// ---------------------------------------------------------------------------
// Tokens. The reader's tokens follow string::readToken exactly: a token that
// starts with a double or single quote runs to the matching quote (with
// escapes on, a backslash takes the next character literally); any other
// token runs up to the first delimiter; spaces and tabs after it are
// skipped. The reader scans tokens in place instead, so each token costs
// time for its own characters only and values need no intermediate buffer.

struct Delimiters {
  bool stop[256];
};

constexpr Delimiters MakeDelimiters(const char* set) {
  Delimiters d{};
  for (const char* c = set; *c; ++c) d.stop[static_cast<unsigned char>(*c)] = true;
  d.stop[0] = true;  // the end of the text ends every token
  return d;
}

constexpr Delimiters kTagNameDelimiters = MakeDelimiters(" \t\n/>");
constexpr Delimiters kAttributeNameDelimiters = MakeDelimiters(" \t\n/>=");
constexpr Delimiters kValueDelimiters = MakeDelimiters(" \t\n/>");
constexpr Delimiters kTextDelimiters = MakeDelimiters("<");

// One scanned token: its raw characters [begin, end) in the text, whether
// escapes must be removed while copying, and the characters it stores.
struct Token {
  const char* begin;
  const char* end;
  bool unescape;
  size_t length;  // characters of the token after escape removal
};

// Scans the token at p (the text ends at its terminator, textEnd) and returns
// the position after it and after the spaces and tabs that follow.
const char* ScanToken(const char* p, const char* textEnd, const Delimiters& delimiters,
                      bool escapes, Token* token) {
  token->unescape = false;
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    token->begin = p;
    if (!escapes) {
      const void* hit = std::memchr(p, quote, size_t(textEnd - p));
      p = hit ? static_cast<const char*>(hit) : textEnd;
      token->end = p;
      token->length = size_t(p - token->begin);
    } else {
      size_t length = 0;
      while (*p && *p != quote) {
        if (*p == '\\') {
          token->unescape = true;
          ++p;
          if (!*p) break;
        }
        ++p;
        ++length;
      }
      token->end = p;
      token->length = length;
    }
    if (*p == quote) ++p;
  } else {
    token->begin = p;
    while (!delimiters.stop[static_cast<unsigned char>(*p)]) ++p;
    token->end = p;
    token->length = size_t(p - token->begin);
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Copies at most limit characters of the token into out; returns how many.
size_t CopyToken(const Token& token, char* out, size_t limit) {
  size_t n = token.length < limit ? token.length : limit;
  if (!token.unescape) {
    if (n) std::memcpy(out, token.begin, n);
    return n;
  }
  const char* p = token.begin;
  for (size_t i = 0; i < n; ++i) {
    if (*p == '\\') ++p;  // inside the token a backslash is always followed by its character
    out[i] = *p++;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Reader. Everything it needs lives here, in the frame of one Xml_Parse
// call.

// An attribute read but not yet in its tag's tree, and its place in the
// start tag.
struct PendingAttribute {
  XML_ATTRIBUTE* attribute;
  size_t order;
};

struct Reader {
  XmlDocument* document;
  const char* end;  // the text's terminator
  char name[XML_NAME_MAX + 1];
  size_t nameLength;
  cstring<XML_TEXT_MAX + 1> text;  // the text content of the latest start tag
  // The attributes of the start tag being read. They enter the tag's tree
  // together when the start tag ends (see CommitAttributes).
  std::vector<PendingAttribute> pending;
};

// Reads a name token (cut to XML_NAME_MAX) into reader->name.
const char* ReadName(Reader* reader, const char* p, const Delimiters& delimiters) {
  Token token;
  p = ScanToken(p, reader->end, delimiters, reader->document->escapes != 0, &token);
  reader->nameLength = CopyToken(token, reader->name, XML_NAME_MAX);
  reader->name[reader->nameLength] = 0;
  return p;
}

// Reads one attribute at p (a name, then optionally '=' and a quoted or bare
// value) into the pending attributes. Result the position after it, or null
// when memory is short.
const char* ReadAttribute(Reader* reader, const char* p) {
  p = ReadName(reader, p, kAttributeNameDelimiters);
  while (*p == '\n') ++p;
  Token value{p, p, false, 0};
  if (*p == '=') {
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    p = ScanToken(p, reader->end, kValueDelimiters, reader->document->escapes != 0, &value);
  }
  if (value.length > size_t(INT32_MAX)) return nullptr;  // no block can hold it
  XML_ATTRIBUTE* attribute =
      XML_ATTRIBUTE::Allocate(int(reader->nameLength), int(value.length));
  if (!attribute) return nullptr;
  if (reader->nameLength) std::memcpy(attribute->key.data, reader->name, reader->nameLength);
  CopyToken(value, attribute->value.data, value.length);
  try {
    reader->pending.push_back({attribute, reader->pending.size()});
  } catch (const std::bad_alloc&) {
    delete attribute;
    return nullptr;
  }
  return p;
}

// Links the sorted attributes items[0..n) as a size-balanced subtree below
// parent and returns its root.
XML_ATTRIBUTE* LinkTree(PendingAttribute* items, size_t n, XML_ATTRIBUTE* parent) {
  if (n == 0) return nullptr;
  const size_t middle = n / 2;
  XML_ATTRIBUTE* node = items[middle].attribute;
  node->parent = parent;
  node->left = LinkTree(items, middle, node);
  node->right = LinkTree(items + middle + 1, n - middle - 1, node);
  node->leftCount = int32_t(middle);
  node->rightCount = int32_t(n - middle - 1);
  return node;
}

// Puts the pending attributes into the tag (which has none yet). The result
// is what inserting them one by one without duplicates gives: the list in
// ascending name order, a size-balanced tree, and at the first name that
// repeats an earlier one the duplicate error, with only the attributes read
// before it kept. Inserting one by one rebalances the whole tree each time,
// which costs time quadratic in the attributes of a tag; this costs
// n log n. Result false for a duplicate.
bool CommitAttributes(Reader* reader, XML_TAG* tag) {
  std::vector<PendingAttribute>& items = reader->pending;
  if (items.empty()) return true;
  std::sort(items.begin(), items.end(), [](const PendingAttribute& a, const PendingAttribute& b) {
    int c = a.attribute->key.compare(b.attribute->key);
    return c != 0 ? c < 0 : a.order < b.order;
  });
  size_t firstDuplicate = SIZE_MAX;
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i].attribute->key.compare(items[i - 1].attribute->key) == 0) {
      firstDuplicate = std::min(firstDuplicate, items[i].order);
    }
  }
  if (firstDuplicate != SIZE_MAX) {
    size_t kept = 0;
    for (const PendingAttribute& item : items) {
      if (item.order < firstDuplicate) {
        items[kept++] = item;
      } else {
        delete item.attribute;
      }
    }
    items.resize(kept);
  }
  for (const PendingAttribute& item : items) tag->attributes.append(item.attribute);
  tag->attributes.root = LinkTree(items.data(), items.size(), nullptr);
  items.clear();
  return firstDuplicate == SIZE_MAX;
}

// Reads the text content after a start tag's '>' into reader->text.
const char* ReadText(Reader* reader, const char* p) {
  Token token;
  p = ScanToken(p, reader->end, kTextDelimiters, reader->document->escapes != 0, &token);
  char buffer[XML_TEXT_MAX + 1];
  size_t n = CopyToken(token, buffer, XML_TEXT_MAX);
  reader->text.setN(buffer, int(n));
  // A NUL cannot occur inside a token, so setN keeps all n characters.
  return p;
}

int ParseError(const char* message) { return Error_Set("%s", message); }

int DuplicateError() { return ParseError(XML_PARSE_ERROR_DUPLICATE_ATTRIBUTE); }

// ---------------------------------------------------------------------------
// Writer.

bool IsDelimiter(const Delimiters& delimiters, char c) {
  return delimiters.stop[static_cast<unsigned char>(c)];
}

// Appends a name so that it reads back as the same name: bare when that is
// possible, else quoted with the reader's escapes.
void WriteName(std::string& out, const string& name, const Delimiters& delimiters) {
  const char* text = name.c_str();
  const int n = name.data ? name.length : 0;
  bool bare = n == 0 || (text[0] != '"' && text[0] != '\'');
  for (int i = 0; bare && i < n; ++i) bare = !IsDelimiter(delimiters, text[i]);
  if (bare) {
    out.append(text, size_t(n));
    return;
  }
  out += '"';
  for (int i = 0; i < n; ++i) {
    if (text[i] == '"' || text[i] == '\\') out += '\\';
    out += text[i];
  }
  out += '"';
}

void WriteValue(std::string& out, const string& value) {
  const char* text = value.c_str();
  const int n = value.data ? value.length : 0;
  out += '"';
  int run = 0;  // start of the characters not yet appended
  for (int i = 0; i < n; ++i) {
    if (text[i] == '"' || text[i] == '\\') {
      out.append(text + run, size_t(i - run));
      out += '\\';
      run = i;
    }
  }
  out.append(text + run, size_t(n - run));
  out += '"';
}

void WriteStartTag(std::string& out, const XML_TAG* tag) {
  out += '<';
  WriteName(out, *tag, kTagNameDelimiters);
  for (const XML_ATTRIBUTE* a = tag->attributes.first; a; a = a->next) {
    out += ' ';
    WriteName(out, a->key, kAttributeNameDelimiters);
    out += '=';
    WriteValue(out, a->value);
  }
  out += tag->firstChild() ? ">\n" : "/>\n";
}

void WriteEndTag(std::string& out, const XML_TAG* tag) {
  out += "</";
  WriteName(out, *tag, kTagNameDelimiters);
  out += ">\n";
}

}  // namespace

// ===========================================================================
// Records

XML_ATTRIBUTE* XML_ATTRIBUTE::Allocate(int nameLength, int valueLength) {
  if (nameLength < 0 || valueLength < 0) return nullptr;
  const int64_t nameCapacity = BufferFor(nameLength);
  const int64_t valueCapacity = BufferFor(valueLength);
  const int64_t size = int64_t(sizeof(XML_ATTRIBUTE)) + nameCapacity + valueCapacity;
  if (size > INT32_MAX) return nullptr;
  void* block = Mem_AllocUntagged(int32_t(size));
  if (!block) return nullptr;
  XML_ATTRIBUTE* attribute = new (block) XML_ATTRIBUTE();
  char* names = static_cast<char*>(block) + sizeof(XML_ATTRIBUTE);
  attribute->key.attachBuffer(names, int(nameCapacity), nameLength);
  attribute->value.attachBuffer(names + nameCapacity, int(valueCapacity), valueLength);
  return attribute;
}

XML_TAG* XML_TAG::parent() const {
  const XML_TAG_LIST* owner = element<XML_TAG_LIST, XML_TAG>::owner;
  return owner ? owner->ownerTag : nullptr;
}

XML_TAG::~XML_TAG() {
  // The subtree goes leaf by leaf, walking down and back up through the
  // parent links, so its depth never reaches the machine stack.
  XML_TAG* node = this;
  for (;;) {
    if (XML_TAG* child = node->firstChild()) {
      node = child;
      continue;
    }
    if (node == this) break;
    XML_TAG* up = node->parent();
    delete node;  // a leaf: its own destructor finds no children
    node = up;
  }

  // Dismantle the attribute tree first, so each deletion is a plain unlink
  // instead of a removal that rebalances the tree.
  for (XML_ATTRIBUTE* a = attributes.first; a; a = a->next) {
    a->parent = a->left = a->right = nullptr;
    a->leftCount = a->rightCount = 0;
  }
  attributes.root = nullptr;
  while (XML_ATTRIBUTE* a = attributes.first) delete a;

  element<XML_TAG_LIST, XML_TAG>::unlink();
  text = nullptr;
  document = nullptr;
}

XmlDocument::~XmlDocument() { Xml_Clear(this); }

void Xml_Clear(XmlDocument* document) {
  if (!document) return;
  while (XML_TAG* tag = document->tags.first) delete tag;
}

XML_TAG* Xml_AddTagN(XmlDocument* document, const char* name, int length, XML_TAG* parent) {
  if (!name || length <= 0) return nullptr;
  if (!document && parent) document = parent->document;
  if (!document && !parent) return nullptr;
  if (length > XML_NAME_MAX) length = XML_NAME_MAX;
  const int capacity = int(BufferFor(length));
  void* block = Mem_AllocUntagged(int32_t(sizeof(XML_TAG) + size_t(capacity)));
  if (!block) return nullptr;
  XML_TAG* tag = new (block) XML_TAG();
  char* characters = static_cast<char*>(block) + sizeof(XML_TAG);
  std::memcpy(characters, name, size_t(length));
  tag->attachBuffer(characters, capacity, length);
  tag->XML_TAG_LIST::ownerTag = tag;
  tag->document = document;
  XML_TAG_LIST* siblings = parent ? static_cast<XML_TAG_LIST*>(parent) : &document->tags;
  siblings->append(tag);
  return tag;
}

XML_TAG* Xml_AddTag(XmlDocument* document, const char* name, XML_TAG* parent) {
  return Xml_AddTagN(document, name, String_Length(name), parent);
}

XML_TAG* Xml_AddTag(XmlDocument* document, const string* name, XML_TAG* parent) {
  if (!name || !name->data) return nullptr;
  return Xml_AddTagN(document, name->data, name->length, parent);
}

XML_ATTRIBUTE* Xml_AddAttribute(XML_TAG* tag, const char* name, const char* value) {
  if (!tag) return nullptr;
  int nameLength = String_Length(name);
  if (nameLength > XML_NAME_MAX) nameLength = XML_NAME_MAX;
  const int valueLength = String_Length(value);
  XML_ATTRIBUTE* attribute = XML_ATTRIBUTE::Allocate(nameLength, valueLength);
  if (!attribute) return nullptr;
  if (nameLength) std::memcpy(attribute->key.data, name, size_t(nameLength));
  if (valueLength) std::memcpy(attribute->value.data, value, size_t(valueLength));
  if (!attribute->insert(&tag->attributes, false)) {
    delete attribute;
    return nullptr;
  }
  return attribute;
}

void Xml_SetEscapes(XmlDocument* document, int flag) {
  if (document) document->escapes = flag ? 1 : 0;
}

// ===========================================================================
// Reading

int Xml_Parse(XmlDocument* document, const char* text, XML_CALLBACK callback, void* user) {
  if (!document || !text) return 0;
  document->escapes = 1;

  Reader reader;
  reader.document = document;
  reader.end = text + std::strlen(text);
  reader.nameLength = 0;
  XML_TAG* current = nullptr;
  const char* p = text;

  for (;;) {
    // Characters outside tags are ignored.
    const void* open = std::memchr(p, '<', size_t(reader.end - p));
    if (!open) return 1;
    p = static_cast<const char*>(open) + 1;

    const bool endTag = *p == '/';
    if (endTag) ++p;
    p = ReadName(&reader, p, kTagNameDelimiters);
    if (reader.nameLength == 0) return ParseError(XML_PARSE_ERROR_INVALID_TAG);

    if (endTag) {
      if (!current || size_t(current->length) != reader.nameLength ||
          std::memcmp(current->data, reader.name, reader.nameLength) != 0) {
        return ParseError(XML_PARSE_ERROR_INVALID_TAG);
      }
      XML_TAG* closed = current;
      current = closed->parent();  // taken before the callback may delete the tag
      if (callback) callback(closed, user, XML_EVENT_CLOSE);
      const void* close = std::memchr(p, '>', size_t(reader.end - p));
      p = close ? static_cast<const char*>(close) + 1 : reader.end;
      continue;
    }

    XML_TAG* tag = Xml_AddTagN(document, reader.name, int(reader.nameLength), current);
    if (!tag) return 0;
    for (;;) {
      const char c = *p;
      if (c == '>') {
        if (!CommitAttributes(&reader, tag)) return DuplicateError();
        p = ReadText(&reader, p + 1);
        tag->text = &reader.text;
        if (callback) callback(tag, user, XML_EVENT_OPEN);
        tag->text = &g_noText;  // the buffer is this call's and changes with the next text
        current = tag;
        break;
      }
      if (c == '/' && p[1] == '>') {
        if (!CommitAttributes(&reader, tag)) return DuplicateError();
        if (callback) callback(tag, user, XML_EVENT_EMPTY);
        p += 2;
        break;
      }
      if (c == 0) {  // the tag stays open; the text has ended
        if (!CommitAttributes(&reader, tag)) return DuplicateError();
        break;
      }
      if (c == '\n') {
        while (*p == '\n') ++p;
      }
      const char* next = ReadAttribute(&reader, p);
      if (!next) {
        // Memory is short: the attributes read so far stay with the tag.
        CommitAttributes(&reader, tag);
        return 0;
      }
      if (next == p && *p == '/' && p[1] != '>') {
        // A stray '/': nothing was consumed, so every further read here
        // would give the same attribute with an empty name and value, and
        // the second one is a duplicate.
        CommitAttributes(&reader, tag);
        return DuplicateError();
      }
      p = next;
    }
  }
}

// ===========================================================================
// Writing

int Xml_Write(XmlDocument* document, string* output) {
  if (!document || !output) return 0;
  // The whole text is made first and appended in one step: a growing string
  // then reallocates once instead of once per quantum.
  std::string out;
  const XML_TAG* node = document->tags.first;
  while (node) {
    WriteStartTag(out, node);
    if (const XML_TAG* child = node->firstChild()) {
      node = child;
      continue;
    }
    // Up through the finished ancestors to the next sibling.
    while (node) {
      if (const XML_TAG* sibling = node->nextSibling()) {
        node = sibling;
        break;
      }
      node = node->parent();
      if (node) WriteEndTag(out, node);
    }
  }
  size_t n = out.size();
  if (n > size_t(INT32_MAX) - 8) n = size_t(INT32_MAX) - 8;  // a string cannot hold more
  output->appendN(out.data(), int(n));
  return 1;
}
