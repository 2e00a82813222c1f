// Attribute getters: the number parsers of platform/parse.h applied to the
// attributes of an XML tag (platform/xml.h); each getter deletes the
// attribute it has read.
#pragma once

#include <cstdint>

#include "platform/parse.h"
#include "platform/strings.h"
#include "platform/xml.h"

// ---------------------------------------------------------------------------
// Attribute getters. Each looks the name up in a tag's attributes, parses
// the value, deletes the attribute (so a second call finds nothing) and
// returns true. When there is no such attribute (or no list) it stores the
// default into the first output and returns false. A null output array
// reads and deletes without storing. Names compare byte-wise.

bool AttributeList_GetIntList(XML_ATTRIBUTE_LIST* attributes, const string* name, int32_t* out,
                              int32_t minimum, int32_t maximum, int32_t fallback, int32_t n);
bool AttributeList_GetUIntList(XML_ATTRIBUTE_LIST* attributes, const string* name,
                               uint32_t* out, uint32_t minimum, uint32_t maximum,
                               uint32_t fallback, int32_t n);
bool AttributeList_GetFloatList(XML_ATTRIBUTE_LIST* attributes, const string* name, float* out,
                                float minimum, float maximum, float fallback, int32_t n);
// When absent: count = 0 (when given) and the array is left untouched.
bool AttributeList_GetIntListCount(XML_ATTRIBUTE_LIST* attributes, const string* name,
                                   int32_t* out, int32_t* count, int32_t n, int32_t minimum,
                                   int32_t maximum, int32_t fallback);
bool AttributeList_GetIPv4(XML_ATTRIBUTE_LIST* attributes, const string* name,
                           uint32_t* address, uint32_t fallback);
// With out: assigns the value to out, deletes the attribute and returns out.
// Without out: returns the attribute's own value string and leaves the
// attribute in place. Null when there is no such attribute (out unchanged).
string* AttributeList_GetString(XML_ATTRIBUTE_LIST* attributes, const string* name,
                                string* out);

// The same getters with the name as a NUL-terminated text.
bool AttributeList_GetIntList(XML_ATTRIBUTE_LIST* attributes, const char* name, int32_t* out,
                              int32_t minimum, int32_t maximum, int32_t fallback, int32_t n);
bool AttributeList_GetUIntList(XML_ATTRIBUTE_LIST* attributes, const char* name, uint32_t* out,
                               uint32_t minimum, uint32_t maximum, uint32_t fallback,
                               int32_t n);
bool AttributeList_GetFloatList(XML_ATTRIBUTE_LIST* attributes, const char* name, float* out,
                                float minimum, float maximum, float fallback, int32_t n);
bool AttributeList_GetIntListCount(XML_ATTRIBUTE_LIST* attributes, const char* name,
                                   int32_t* out, int32_t* count, int32_t n, int32_t minimum,
                                   int32_t maximum, int32_t fallback);
bool AttributeList_GetIPv4(XML_ATTRIBUTE_LIST* attributes, const char* name, uint32_t* address,
                           uint32_t fallback);
string* AttributeList_GetString(XML_ATTRIBUTE_LIST* attributes, const char* name, string* out);
