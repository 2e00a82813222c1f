#include "platform/platform_helper.h"

#include <SDL.h>

#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/strings.h"
#include "platform/xml.h"

std::string LastError() {
  const string* e = Error_Get();
  return e ? e->c_str() : "";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

std::string Write(XmlDocument& document) {
  dstring out(64);
  EXPECT_EQ(Xml_Write(&document, &out), 1);
  return out.c_str();
}

void SdlEnvironment::TearDown() { SDL_Quit(); }
