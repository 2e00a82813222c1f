// Test views of the XML reader's storage (platform/xml.h), for tests only:
// what a document's arena holds, what waits in the pool of chunks, and
// whether a tag or attribute lives in an arena or in a block of its own.
#pragma once

#include <cstdint>

#include "platform/xml.h"

// Chunks the document's arena holds (0 when it has no arena).
int32_t XmlTesting_ArenaChunks(const XmlDocument* document);
// Chunks waiting in the pool for the next parse.
int32_t XmlTesting_PooledChunks();
// Texts Xml_Parse has read since the program started (every call that had a
// document and a text), from every thread.
int64_t XmlTesting_ParseCount();
// The characters of those texts, in all.
int64_t XmlTesting_ParsedBytes();
// True when the tag or attribute was placed in an arena.
bool XmlTesting_InArena(const XML_TAG* tag);
bool XmlTesting_InArena(const XML_ATTRIBUTE* attribute);
// The number of the tag's children.
int32_t XmlTesting_ChildCount(const XML_TAG* tag);

// Tree operations the programs have no path for: they build trees only by
// parsing, and read and delete them; the tests use these to reach every way
// a tag or attribute can be stored, moved and freed.

// Moves the tag with its subtree to the end of parent's children, or of the
// document's top-level tags when parent is null (a null document takes the
// parent's), and makes the document the subtree's document. Result 1; 0 for
// a null tag, no place, or a parent inside the tag's own subtree.
int Xml_MoveTag(XML_TAG* tag, XmlDocument* document, XML_TAG* parent);

// Copies the tag with its attributes and subtree (without recursion) to the
// end of parent's children, or of the document's top-level tags when parent
// is null (a null document takes the parent's). The copy is made of blocks
// of its own. Result the copy, or null for a null tag, no place, or when
// memory is short (then nothing of the copy stays).
XML_TAG* Xml_CopyTag(const XML_TAG* tag, XmlDocument* document, XML_TAG* parent);

// Frees the arena chunks that wait for the next parse (see the top of this
// file). The programs keep the pool (at most 32 MB) until they exit; tests
// empty it to count blocks.
void Xml_ReleaseCachedMemory();
