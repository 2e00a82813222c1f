// Attribute getters: the number parsers applied to an XML tag's attributes.
#include "platform/xml_attributes.h"

namespace {

XML_ATTRIBUTE* Find(XML_ATTRIBUTE_LIST* attributes, const string* name) {
  if (!attributes || !name) return nullptr;
  return attributes->find(*name);
}

// A read-only view of a NUL-terminated name as a string.
struct NameView {
  explicit NameView(const char* name) {
    if (!name) name = "";
    view.attach(const_cast<char*>(name), String_Length(name));
  }
  ~NameView() {
    view.data = nullptr;  // never let the view touch the caller's text
    view.capacity = view.length = 0;
  }
  string view;
};

}  // namespace

bool AttributeList_GetIntList(XML_ATTRIBUTE_LIST* attributes, const string* name, int32_t* out,
                              int32_t minimum, int32_t maximum, int32_t fallback, int32_t n) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) {
    if (out) out[0] = fallback;
    return false;
  }
  String_ParseIntList(attribute->value.c_str(), out, nullptr, n, minimum, maximum, fallback);
  delete attribute;
  return true;
}

bool AttributeList_GetUIntList(XML_ATTRIBUTE_LIST* attributes, const string* name,
                               uint32_t* out, uint32_t minimum, uint32_t maximum,
                               uint32_t fallback, int32_t n) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) {
    if (out) out[0] = fallback;
    return false;
  }
  String_ParseUIntList(attribute->value.c_str(), out, nullptr, n, minimum, maximum, fallback);
  delete attribute;
  return true;
}

bool AttributeList_GetFloatList(XML_ATTRIBUTE_LIST* attributes, const string* name, float* out,
                                float minimum, float maximum, float fallback, int32_t n) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) {
    if (out) out[0] = fallback;
    return false;
  }
  String_ParseFloatList(attribute->value.c_str(), out, nullptr, n, minimum, maximum, fallback);
  delete attribute;
  return true;
}

bool AttributeList_GetIntListCount(XML_ATTRIBUTE_LIST* attributes, const string* name,
                                   int32_t* out, int32_t* count, int32_t n, int32_t minimum,
                                   int32_t maximum, int32_t fallback) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) {
    if (count) *count = 0;
    return false;
  }
  String_ParseIntList(attribute->value.c_str(), out, count, n, minimum, maximum, fallback);
  delete attribute;
  return true;
}

bool AttributeList_GetIPv4(XML_ATTRIBUTE_LIST* attributes, const string* name,
                           uint32_t* address, uint32_t fallback) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) {
    if (address) *address = fallback;
    return false;
  }
  String_ParseIPv4(attribute->value.c_str(), address);
  delete attribute;
  return true;
}

string* AttributeList_GetString(XML_ATTRIBUTE_LIST* attributes, const string* name,
                                string* out) {
  XML_ATTRIBUTE* attribute = Find(attributes, name);
  if (!attribute) return nullptr;
  if (!out) return &attribute->value;
  out->setString(&attribute->value);
  delete attribute;
  return out;
}

bool AttributeList_GetIntList(XML_ATTRIBUTE_LIST* attributes, const char* name, int32_t* out,
                              int32_t minimum, int32_t maximum, int32_t fallback, int32_t n) {
  NameView key(name);
  return AttributeList_GetIntList(attributes, &key.view, out, minimum, maximum, fallback, n);
}

bool AttributeList_GetUIntList(XML_ATTRIBUTE_LIST* attributes, const char* name, uint32_t* out,
                               uint32_t minimum, uint32_t maximum, uint32_t fallback,
                               int32_t n) {
  NameView key(name);
  return AttributeList_GetUIntList(attributes, &key.view, out, minimum, maximum, fallback, n);
}

bool AttributeList_GetFloatList(XML_ATTRIBUTE_LIST* attributes, const char* name, float* out,
                                float minimum, float maximum, float fallback, int32_t n) {
  NameView key(name);
  return AttributeList_GetFloatList(attributes, &key.view, out, minimum, maximum, fallback, n);
}

bool AttributeList_GetIntListCount(XML_ATTRIBUTE_LIST* attributes, const char* name,
                                   int32_t* out, int32_t* count, int32_t n, int32_t minimum,
                                   int32_t maximum, int32_t fallback) {
  NameView key(name);
  return AttributeList_GetIntListCount(attributes, &key.view, out, count, n, minimum, maximum,
                                       fallback);
}

bool AttributeList_GetIPv4(XML_ATTRIBUTE_LIST* attributes, const char* name, uint32_t* address,
                           uint32_t fallback) {
  NameView key(name);
  return AttributeList_GetIPv4(attributes, &key.view, address, fallback);
}

string* AttributeList_GetString(XML_ATTRIBUTE_LIST* attributes, const char* name, string* out) {
  NameView key(name);
  return AttributeList_GetString(attributes, &key.view, out);
}
