// Project images: RESOURCE elements read into the runtime's image source,
// served by name to the resource manager, renamed, rescaled, copied,
// deleted and written back.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "platform/base64.h"
#include "platform/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/runtime/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Base64Of(const std::string& bytes) {
  std::vector<char> out(Base64_EncodedSize(bytes.size()));
  Base64_Encode(out.data(), bytes.data(), bytes.size());
  return out.data();
}

std::string Decoded(const std::string& text) {
  std::vector<char> out(Base64_DecodedSize(text.c_str()));
  const size_t n = Base64_Decode(out.data(), text.c_str());
  return std::string(out.data(), n);
}

class ImagesTest : public RuntimeTest {
 protected:
  bool Apply(const std::string& text) {
    dstring t(int(text.size()) + 16);
    t.set(text.c_str());
    return Project_LoadText(runtime_.get(), &t, nullptr, nullptr, nullptr, 0) == 1;
  }
  void Send(const std::string& element, uint32_t flags) {
    XmlDocument doc;
    ASSERT_EQ(1, Xml_Parse(&doc, element.c_str(), nullptr, nullptr));
    Window_SendMessage(host_, MSG_XML_READ_TAG, reinterpret_cast<intptr_t>(doc.tags.first), intptr_t(flags), 0);
  }
  OrvexResourceSource* Source() { return ProjectResources_Source(runtime_.get()); }
  std::string Element(const char* name, const std::string& bytes, int scale = 0) {
    return std::string("<RESOURCE name=\"") + name + "\" scale=\"" + std::to_string(scale) + "\" type=\"png\" data=\"" +
           Base64Of(bytes) + "\"/>";
  }
};

TEST_F(ImagesTest, ImagesLoadReplaceCopyAndReportLogicalSize) {
  Start();
  const std::string red = ReadFixture("wide_red.png");
  const std::string blue = ReadFixture("small_blue.png");
  ASSERT_FALSE(red.empty());
  const int32_t reloads = ProjectResources_ReloadCount();
  ASSERT_TRUE(Apply(Element("logo", red, 1) + Element("other", blue)));
  EXPECT_EQ(reloads + 1, ProjectResources_ReloadCount());  // once per applied text
  ResourceEntry* logo = Source()->find("logo");
  ASSERT_NE(nullptr, logo);
  int32_t w = 0, h = 0;
  logo->pixelSize(&w, &h);
  EXPECT_EQ(100, w);
  EXPECT_EQ(50, h);
  Resource* r = Resources_Get("logo");
  ASSERT_NE(nullptr, r);
  ASSERT_NE(nullptr, r->bitmap());
  EXPECT_EQ(1, r->bitmap()->scaleShift);
  EXPECT_EQ(200, int(r->bitmap()->width));
  Resources_Release(r);
  // Fonts and texts of that name are not served.
  Resource* font = Resources_GetText("logo");
  EXPECT_TRUE(!font || !font->data || font->source != Source());
  if (font) Resources_Release(font);

  // Outside a copy the same name replaces; a broken image changes nothing.
  ASSERT_TRUE(Apply(Element("logo", blue)));
  EXPECT_EQ(4, Source()->find("logo")->width);
  ASSERT_TRUE(Apply(Element("logo", "not a png at all")));
  EXPECT_EQ(4, Source()->find("logo")->width);
  // Line breaks inside the data are allowed.
  std::string split = Base64Of(red);
  split.insert(40, "\n");
  ASSERT_TRUE(Apply("<RESOURCE name=\"split\" data=\"" + split + "\"/>"));
  ASSERT_NE(nullptr, Source()->find("split"));
  EXPECT_EQ(200, Source()->find("split")->width);
  // Inside a copy the name is made unique.
  Send(Element("logo", red), PROJECT_IN_COPY);
  ASSERT_NE(nullptr, Source()->find("logo2"));
  EXPECT_EQ(200, Source()->find("logo2")->width);

  // Renaming onto a used name is refused.
  Send("<RESOURCE name=\"logo2\" rename=\"other\"/>", 0);
  EXPECT_NE(nullptr, Source()->find("logo2"));
  Send("<RESOURCE name=\"logo2\" rename=\"third\"/>", 0);
  EXPECT_NE(nullptr, Source()->find("third"));
  Send("<RESOURCE name=\"third\" rescale=\"1\"/>", 0);
  EXPECT_EQ(1, Source()->find("third")->scaleShift);

  // Written data decodes to the same bytes, and names are escaped.
  Send(Element("q\\\"x", blue), 0);
  dstring out(4096);
  Window_SendMessage(host_, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&out), 0, 0);
  const std::string text = out.c_str();
  EXPECT_NE(std::string::npos, text.find("<RESOURCE name=\"q\\\"x\" scale=\"0\" type=\"png\" data=\"")) << text;
  const size_t at = text.find("<RESOURCE name=\"third\" scale=\"1\" type=\"png\" data=\"");
  ASSERT_NE(std::string::npos, at);
  const size_t begin = text.find("data=\"", at) + 6;
  EXPECT_EQ(red, Decoded(text.substr(begin, text.find('"', begin) - begin)));

  // Deletion removes; reset removes the rest and reports each one.
  Send("<RESOURCE name=\"other\"/>", PROJECT_IN_DELETE);
  EXPECT_EQ(nullptr, Source()->find("other"));
  runtime_->reset();
  EXPECT_EQ(nullptr, Source()->first());
}

TEST_F(ImagesTest, ImagesAreChargedToTheBudget) {
  Start(RUNTIME_MODE_EDITOR, 64u << 20);
  const int64_t before = runtime_->budgetUsed;
  ASSERT_TRUE(Apply(Element("img", ReadFixture("wide_red.png"))));
  EXPECT_GE(runtime_->budgetUsed - before, 278);
  runtime_->reset();
  EXPECT_LE(runtime_->budgetUsed, before);
}

}  // namespace
