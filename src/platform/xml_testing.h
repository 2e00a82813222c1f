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
// True when the tag or attribute was placed in an arena.
bool XmlTesting_InArena(const XML_TAG* tag);
bool XmlTesting_InArena(const XML_ATTRIBUTE* attribute);
