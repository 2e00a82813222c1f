// The platform's XML reader and writer.
//
// The dialect is the platform's own: element names, attributes and nesting as
// in XML, but no declarations, comments, processing instructions, CDATA or
// character entities. Attribute values may be quoted with double or single
// quotes or left unquoted; inside quotes a backslash takes the next character
// literally while the document's escapes flag is set. Text content after a
// start tag is read up to 255 characters and handed to the open event only.
//
// The reader (Xml_Parse) scans the text once, builds a tree of XML_TAG
// records with their XML_ATTRIBUTEs under an XmlDocument, and calls a
// callback when a tag opens (XML_EVENT_OPEN), closes (XML_EVENT_CLOSE) or is
// empty (XML_EVENT_EMPTY), so a consumer can act while the tree is still
// being built. The attribute getters of platform/parse.h read and delete
// attributes.
//
// The writer (Xml_Write) turns a tag tree back into text in a fixed layout:
// one tag per line, attributes in name order, no indentation, no text
// content.
//
// Robustness:
//   - All reader state belongs to one Xml_Parse call: a callback may start
//     another parse (for example a style text read while a project loads)
//     without disturbing the parse that called it.
//   - The reader, the deletion of a tag tree and the writer never recurse, so
//     any nesting depth the reader can build (bounded only by memory) can be
//     read, written and deleted.
//   - A start tag's attributes enter its tree together when the start tag
//     ends (sorted once, linked size-balanced), so a tag with very many
//     attributes costs n log n instead of one whole-tree rebalance per
//     attribute; the outcome, errors included, is that of inserting them
//     one by one.
//   - The writer escapes a double quote and a backslash in values with a
//     backslash (the reader's escapes), and quotes a name only when it could
//     not be read back bare, so whatever the reader built is written back so
//     that it reads the same (with escapes on).
//
// Storage. The tags and attributes the reader builds live in an arena owned
// by their document (XmlArena): blocks of XML_ARENA_CHUNK bytes handed out
// front to back, each attribute's value directly after its record, and every
// tag or attribute name stored once per arena however often it repeats. Tags
// made later (Xml_AddTag), attributes given a value later and very long
// values are untagged memory blocks of their own that carry their
// characters inside the block, sized for them. Both kinds mix freely in one
// tree, and every operation works on both:
//   - `delete` on a tag or an attribute frees it, whichever kind it is; a
//     chunk goes back to the heap once nothing placed in it lives, so a
//     callback that deletes the tags it has read keeps memory small;
//   - a tag or attribute moved out of its document's tree (list operations,
//     an attribute inserted into another tag) keeps its arena
//     alive until it is deleted, also after its document is destroyed;
//   - the arena itself goes once its document is gone (or emptied) and
//     nothing placed in it lives any more; its chunks wait in a pool shared
//     by all documents (at most 32 MB) for the next parse, which spares a
//     large document read again the cost of new memory from the system.
// The name strings of tags and attributes are read-only: a parsed tag's or
// attribute's name may share its characters with every other of the same
// name in the document. Give an attribute another value by writing into its
// value string, which is its own, within its capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lists.h"
#include "platform/memory.h"
#include "platform/strings.h"

class XML_TAG;
class XML_ATTRIBUTE;
struct XmlDocument;

// Limits of the reader: tag names, attribute names and text content keep at
// most this many characters (longer ones are cut, the rest is consumed);
// attribute values have no limit.
constexpr int XML_NAME_MAX = 255;
constexpr int XML_TEXT_MAX = 255;

// Callback events.
constexpr int XML_EVENT_OPEN = 1;   // start tag ended with ">"; children follow
constexpr int XML_EVENT_CLOSE = 2;  // its end tag was read
constexpr int XML_EVENT_EMPTY = 3;  // tag ended with "/>"

// callback(tag, user value, event). Its result is not used.
//   - XML_EVENT_OPEN: the tag holds its attributes and its text; it becomes
//     the reader's current tag and must stay alive (and so must its
//     ancestors).
//   - XML_EVENT_CLOSE, XML_EVENT_EMPTY: the reader has already taken the
//     tag's parent as its next current tag; the callback may delete the tag
//     (with its subtree), but nothing above it.
// The callback may read and delete attributes, switch escapes off with
// Xml_SetEscapes, look at the tag's parent and start another parse with a
// document of its own.
typedef int (*XML_CALLBACK)(XML_TAG* tag, void* user, int event);

// A list of sibling tags: the top-level tags of a document, or the children
// of a tag (an XML_TAG is its own child list). ownerTag is the tag whose
// children the list holds, null for a document's list.
class XML_TAG_LIST : public list<XML_TAG_LIST, XML_TAG> {
 public:
  XML_TAG* ownerTag = nullptr;
};

// A tag's attributes: kept in ascending name order in the list and in a
// size-balanced tree for lookup; names are unique.
class XML_ATTRIBUTE_LIST : public bs_stringlist<XML_ATTRIBUTE_LIST, XML_ATTRIBUTE> {};

// One attribute: the key (inherited `key`) is the name, followed by the
// value. The value's characters follow the record (in its own block, or in
// the arena right after it), sized for them; the name's too for an attribute
// of its own block, while a parsed one shares the arena's copy of its name.
// `delete attribute` takes it out of its tag's tree and list and frees it.
class XML_ATTRIBUTE : public bs_string<XML_ATTRIBUTE_LIST, XML_ATTRIBUTE> {
 public:
  mstring value;  // the attribute's own characters

  // A block for an attribute whose name has nameLength and whose value has
  // valueLength bytes; both strings get their storage inside it and hold
  // that many bytes (contents unset, terminated). Not in any list. Null when
  // a length is negative or the block cannot be had.
  static XML_ATTRIBUTE* Allocate(int nameLength, int valueLength);

 protected:
  XML_ATTRIBUTE() = default;
};

// One tag. The record is its own name string (case-sensitive) and its own
// list of children; its element link places it among its siblings (its
// owner is the parent tag's child list, or the document's tag list for a
// top-level tag).
//
// Virtual operations in slot order: the deleting destructor, then the three
// string operations of mstring. `delete tag` deletes its subtree (without
// recursion), deletes every attribute, unlinks the tag from its parent or
// document and frees its storage (its block, or its room in the arena).
class XML_TAG : public mstring, public XML_TAG_LIST, public element<XML_TAG_LIST, XML_TAG> {
 public:
  XmlDocument* document = nullptr;  // the document the tag was created for
  XML_ATTRIBUTE_LIST attributes;    // ascending by name, names unique
  // The text content read after the start tag. Valid during the tag's open
  // event only: afterwards it points at an empty string without storage
  // (a consumer that needs the text later copies it). Null for a tag closed
  // by "/>" and for tags made with Xml_AddTag.
  string* text = nullptr;

  ~XML_TAG() override;

  // The tag name (the record itself).
  const char* name() const { return c_str(); }
  // The parent tag, or null for a top-level tag or a tag in no list.
  XML_TAG* parent() const;
  // Children and siblings (the record is its own child list).
  XML_TAG* firstChild() const { return XML_TAG_LIST::first; }
  XML_TAG* nextSibling() const { return element<XML_TAG_LIST, XML_TAG>::next; }

  // The attribute of that name, or null.
  XML_ATTRIBUTE* findAttribute(const char* attributeName) const {
    return attributes.find(attributeName);
  }

  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept { Mem_FreeUntagged(block); }
  static void operator delete(void*, void*) noexcept {}

 protected:
  XML_TAG() = default;

 private:
  friend XML_TAG* Xml_AddTagN(XmlDocument* document, const char* name, int length,
                              XML_TAG* parent);
};

// The storage of the tags and attributes read into a document (see the top
// of this file). Opaque; made by the first parse that creates a tag.
struct XmlArena;

// Size and alignment of the arena's blocks.
constexpr int32_t XML_ARENA_CHUNK = 32 * 1024;

// The root of a parse: the top-level tags and the escapes flag. Usually a
// local record of the caller. The caller deletes the top-level tags when it
// is done (Xml_Clear, or `delete` on each); tags still in the document when
// it is destroyed are deleted then, so none is leaked or left pointing at it.
struct XmlDocument {
  XML_TAG_LIST tags;    // top-level tags in document order
  uint8_t escapes = 1;  // 1: backslash escapes are honoured inside quotes
  // Set by Xml_Parse: 1 when the text ended inside a tag (a start tag, a
  // quoted value in it, or an end tag before its '>'). Such a start tag is
  // built under the document but never reported to the callback.
  uint8_t endedInsideTag = 0;
  // The storage of the tags read into this document; null while none of
  // them lives (or none was read).
  XmlArena* arena = nullptr;

  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  ~XmlDocument();
};

// Last-error texts of the reader (named apart from expat's XML_ERROR_ codes).
extern const char* const XML_PARSE_ERROR_INVALID_TAG;          // "XML Parse Error : Invalid TAG"
extern const char* const XML_PARSE_ERROR_DUPLICATE_ATTRIBUTE;  // "XML Parse Error : Duplicate ATTRIBUTE"

// Reads text (NUL-terminated) into tags under document and reports events to
// callback (may be null). Result 1 when the text was read to its end (tags
// left unclosed are no error), 0 on an error: a syntax error sets the
// last-error text (Invalid TAG, Duplicate ATTRIBUTE); a null document or
// text, or memory short for a tag or attribute, leaves it unchanged. On an
// error the tags built so far stay in the document and the caller deletes
// them. The document's escapes flag is set to 1 at the start, and its
// endedInsideTag tells whether the text ended inside a tag.
[[nodiscard]] int Xml_Parse(XmlDocument* document, const char* text, XML_CALLBACK callback, void* user);

// Creates a tag named name (no attributes, no children, no text) and appends
// it to parent's children, or to the document's top-level tags when parent
// is null. A name longer than XML_NAME_MAX is cut. A null document takes the
// parent's. Null for a null or empty name, when there is neither document
// nor parent, or when memory is short.
[[nodiscard]] XML_TAG* Xml_AddTag(XmlDocument* document, const string* name, XML_TAG* parent);
[[nodiscard]] XML_TAG* Xml_AddTag(XmlDocument* document, const char* name, XML_TAG* parent);
// The same for a name of length bytes (no terminator needed).
[[nodiscard]] XML_TAG* Xml_AddTagN(XmlDocument* document, const char* name, int length, XML_TAG* parent);

// Gives the attribute of that name (cut to XML_NAME_MAX) the value (null
// counts as ""): the existing attribute's value is set in place when it fits
// its storage, else the attribute is replaced by a new one; a missing one is
// created. Result the attribute, or null for a null tag or when memory is
// short (then the tag keeps what it had).
XML_ATTRIBUTE* Xml_SetAttribute(XML_TAG* tag, const char* name, const char* value);

// Sets the escapes flag; the reader uses it from its next token on.
void Xml_SetEscapes(XmlDocument* document, int flag);

// Appends the text of every top-level tag and its subtree to output:
//   <name a="1" b="2">\n ... children ... </name>\n   for a tag with children
//   <name a="1" b="2"/>\n                             for a tag without
// Attributes in list order (ascending by name). A value's double quotes and
// backslashes are written with a backslash before them; a name that is
// empty of a tag, holds a delimiter of the reader or starts with a quote is
// written quoted. A fixed output cuts the text at its capacity. Result 1; 0
// for a null document or output.
int Xml_Write(XmlDocument* document, string* output);

// Just past the '>' that ends the tag whose '<' comes right before from, as
// Xml_Parse reads the tag (with escapes on), with the reader's own
// scanning: the name, then unquoted values up to a blank, '/' or '>' (a
// quote inside one is a character of it), quoted values read through
// (inside quotes a backslash takes the next character); an end tag ends at
// the first '>' after its name. Null when the text (up to end, or its
// first NUL) ends first, or where the reader stops with an error in the
// tag (an empty name, a stray '/'). A scan of raw text for where a tag
// ends, without building anything; attribute names are not checked for
// duplicates.
const char* Xml_TagEnd(const char* from, const char* end);

// Deletes every top-level tag of the document (with their subtrees).
void Xml_Clear(XmlDocument* document);

// The tag after tag in a walk over root's subtree in document order (a tag,
// then each child's subtree in turn), which needs no recursion however
// deep the tree: null after root's last tag. With root null the walk goes
// over the whole document (starting from its first top-level tag), the next
// top-level tag following each one's subtree. Null for a null tag.
XML_TAG* Xml_NextTag(const XML_TAG* tag, const XML_TAG* root);
