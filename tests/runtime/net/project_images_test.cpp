// Project images: RESOURCE elements read into the runtime's image source,
// served by name to the resource manager, renamed, rescaled, copied,
// deleted and written back.
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "graphics/bitmap.h"
#include "platform/alloc_refusal.h"
#include "platform/base64.h"
#include "platform/error.h"
#include "window/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/project_testing.h"
#include "runtime_helper.h"

using namespace rttest;
using alloctest::AllocRefusal;

namespace {

std::string ReadImageFixture(const char* name) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/runtime/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Base64Of(const std::string& bytes) {
  std::vector<char> out(Base64_EncodedSize(bytes.size()));
  Base64_Encode(out.data(), bytes.data(), bytes.size());
  return out.data();
}

std::string LastError() { return LastErrorText(); }

std::string Decoded(const std::string& text) {
  std::vector<char> out(Base64_DecodedSize(text.c_str()));
  const size_t n = Base64_Decode(out.data(), text.c_str());
  return std::string(out.data(), n);
}

// A w x h RGB PNG of one colour (green 200), its rows deflated a row at a time (a large
// image of one colour is a small file).
std::string SolidPng(uint32_t w, uint32_t h) {
  auto chunk = [](std::string* out, const char* type, const std::string& data) {
    const uint32_t n = uint32_t(data.size());
    const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out->append(length, 4);
    const std::string body = std::string(type, 4) + data;
    out->append(body);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    out->append(sum, 4);
  };
  const char header[13] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w), char(h >> 24), char(h >> 16),
                           char(h >> 8),  char(h),       8,            2,       0,             0,  0};
  std::string row(1 + size_t(w) * 3, '\0');
  for (size_t i = 2; i < row.size(); i += 3) row[i] = char(200);  // green
  z_stream z{};
  deflateInit(&z, 6);
  std::string idat;
  std::vector<unsigned char> buffer(1 << 16);
  for (uint32_t y = 0; y <= h; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < h ? uInt(row.size()) : 0;
    const int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(&png, "IHDR", std::string(header, 13));
  chunk(&png, "IDAT", idat);
  chunk(&png, "IEND", "");
  return png;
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
  const std::string red = ReadImageFixture("wide_red.png");
  const std::string blue = ReadImageFixture("small_blue.png");
  ASSERT_FALSE(red.empty());
  const int32_t reloads = ProjectResources_ReloadCount(runtime_.get());
  ASSERT_TRUE(Apply(Element("logo", red, 1) + Element("other", blue)));
  EXPECT_EQ(reloads + 1, ProjectResources_ReloadCount(runtime_.get()));  // once per applied text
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

  // Outside a copy the same name replaces. Bytes that are no image are
  // kept as they were read (never shown), named in the error, and an image
  // replaces them again.
  ASSERT_TRUE(Apply(Element("logo", blue)));
  EXPECT_EQ(4, Source()->find("logo")->width);
  Error_Clear();
  ASSERT_TRUE(Apply(Element("logo", "not a png at all")));
  EXPECT_TRUE(Source()->find("logo")->refused);
  EXPECT_EQ("not a png at all", std::string(reinterpret_cast<const char*>(Source()->find("logo")->bytes),
                                            size_t(Source()->find("logo")->size)));
  EXPECT_NE(std::string::npos, LastError().find("The image 'logo' cannot be shown")) << LastError();
  ASSERT_TRUE(Apply(Element("logo", blue)));
  EXPECT_EQ(4, Source()->find("logo")->width);
  EXPECT_FALSE(Source()->find("logo")->refused);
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
  const int64_t before = runtime_->budget.used;
  ASSERT_TRUE(Apply(Element("img", ReadImageFixture("wide_red.png"))));
  EXPECT_GE(runtime_->budget.used - before, 278);
  runtime_->reset();
  EXPECT_LE(runtime_->budget.used, before);
}

// A picture bomb: a small file whose image would take more than the budget
// once decoded is refused when it is added, by the size in its header, with
// an error that names it; it is kept as its bytes (charged as such, never
// decoded) and the rest of the text applies. An image that fits is charged its decoded block when a widget
// asks for it (not the compressed bytes alone), once, and given back when
// let go; one that no longer fits beside it is refused by name and the
// manager goes on.
TEST_F(ImagesTest, DecodedPixelsAreCountedAgainstTheBudget) {
  Start(RUNTIME_MODE_EDITOR, 64u << 20);
  const std::string bomb = SolidPng(8192, 4096);  // 128 MiB decoded, a few hundred KB
  ASSERT_LT(bomb.size(), 512u * 1024);
  const int64_t before = runtime_->budget.used;
  Error_Clear();
  EXPECT_TRUE(Apply(Element("bomb", bomb) + Element("small", SolidPng(30, 20))));
  ResourceEntry* kept = Source()->find("bomb");
  ASSERT_NE(nullptr, kept);
  EXPECT_TRUE(kept->refused);
  EXPECT_EQ(bomb, std::string(reinterpret_cast<const char*>(kept->bytes), size_t(kept->size)));
  EXPECT_NE(std::string::npos, LastError().find("'bomb' (8192 x 4096) does not fit")) << LastError();
  ASSERT_NE(nullptr, Source()->find("small"));
  const int64_t added = runtime_->budget.used;
  EXPECT_EQ(Source()->find("small")->size + kept->size, added - before) << "only the two images' bytes";
  Resource* refused = Resources_Get("bomb");
  EXPECT_TRUE(!refused || !refused->bitmap()) << "the bomb was decoded";
  if (refused) Resources_Release(refused);
  EXPECT_EQ(added, runtime_->budget.used);

  // 3000 x 2000: 24 MB decoded; two fit the budget, the third does not.
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(Apply(Element(name, SolidPng(3000, 2000))));
  ASSERT_NE(nullptr, Source()->find("c"));
  const int64_t block = Bitmap_BlockSize(BITMAP_FORMAT_8888, 3000, 2000);
  const int64_t loaded = runtime_->budget.used;
  Resource* a = Resources_Get("a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, a->bitmap());
  const uint8_t* pixel = Bitmap_GetPixels(a->bitmap()) + (size_t(1999) * 3000 + 2999) * 4;
  EXPECT_EQ((std::vector<uint8_t>{0, 200, 0, 255}), std::vector<uint8_t>(pixel, pixel + 4)) << "the last pixel";
  EXPECT_EQ(block, runtime_->budget.used - loaded);
  Resource* b = Resources_Get("b");
  ASSERT_NE(nullptr, b);
  ASSERT_NE(nullptr, b->bitmap());
  EXPECT_EQ(2 * block, runtime_->budget.used - loaded);
  Error_Clear();
  Resource* c = Resources_Get("c");
  EXPECT_TRUE(!c || !c->bitmap()) << "a third decoded image passes the budget";
  EXPECT_NE(std::string::npos, LastError().find("'c' (3000 x 2000) does not fit")) << LastError();
  EXPECT_EQ(2 * block, runtime_->budget.used - loaded);
  Resources_Release(c);
  Resources_Release(b);
  Resources_Release(a);
  EXPECT_EQ(loaded, runtime_->budget.used);
  runtime_->reset();
  EXPECT_LE(runtime_->budget.used, before);
}

// Copies of one image take the names a search from the start would give
// (logo2, logo3 ... logo1001, then "Name already exists" once a thousand
// candidates are taken), each candidate tried once: the look-ups grow with
// the copies, not with their square. A name given up is chosen again.
TEST_F(ImagesTest, CopiesOfOneNameAreNamedInLinearTime) {
  Start();
  const std::string png = ReadImageFixture("small_blue.png");
  ASSERT_TRUE(Apply(Element("logo", png)));
  const int copies = 1200;
  std::string text;
  for (int i = 0; i < copies; i++) text += "<COPY>" + Element("logo", png) + "</COPY>";
  const int64_t before = Source()->compares;
  ASSERT_TRUE(Apply(text));
  const int64_t compares = Source()->compares - before;
  EXPECT_LE(compares, 5 * copies) << "entries looked at";
  std::vector<std::string> names;
  for (ResourceEntry* e = Source()->first(); e; e = e->next) names.push_back(e->name.c_str());
  // Past the first 1 000 successors the search goes on above the highest
  // number in use: every copy is made.
  ASSERT_EQ(size_t(copies) + 1, names.size());
  EXPECT_EQ("logo", names[0]);
  for (size_t i = 1; i < names.size(); i++) ASSERT_EQ("logo" + std::to_string(i + 1), names[i]);
  EXPECT_NE("Name already exists", LastError());

  // A removed name (and a renamed one) is free again and taken first.
  Send("<RESOURCE name=\"logo500\"/>", PROJECT_IN_DELETE);
  Send("<RESOURCE name=\"logo77\" rename=\"other\"/>", 0);
  Send(Element("logo", png), PROJECT_IN_COPY);
  Send(Element("logo", png), PROJECT_IN_COPY);
  ASSERT_NE(nullptr, Source()->find("logo77"));
  ASSERT_NE(nullptr, Source()->find("logo500"));
  EXPECT_EQ(nullptr, Source()->find(("logo" + std::to_string(copies + 2)).c_str()));
  EXPECT_EQ(png.size(), size_t(Source()->find("other")->size));
}

// A copied picture whose name has no free form that fits (the first 1 000
// successors taken, and the number above the highest too long for a name)
// is not made, and the load that holds it is refused, naming why.
TEST_F(ImagesTest, ACopiedPictureWithoutAFreeNameRefusesTheLoad) {
  Start();
  const std::string png = ReadImageFixture("small_blue.png");
  std::string text = Element("logo", png);
  for (int i = 2; i <= 1001; i++) text += Element(("logo" + std::to_string(i)).c_str(), png);
  text += Element(("logo" + std::string(251, '9')).c_str(), png);
  ASSERT_TRUE(Apply(text));
  const uint64_t refused = Window_XmlRefusedLoads();
  EXPECT_FALSE(Apply("<COPY>" + Element("logo", png) + "</COPY>"));
  EXPECT_EQ(refused + 1, Window_XmlRefusedLoads());
  EXPECT_NE(std::string::npos, LastError().find("0 of 1 pictures could be made (no free name")) << LastError();
  int32_t entries = 0;
  for (ResourceEntry* e = Source()->first(); e; e = e->next) entries++;
  EXPECT_EQ(1002, entries);
}

// What a failed image operation must leave alone: every entry's name,
// scale and bytes in list order, and the budget.
struct SourceState {
  std::vector<std::string> entries;
  int64_t budget = 0;
  bool operator==(const SourceState&) const = default;
};

class ImageFailureTest : public ImagesTest {
 protected:
  SourceState State() {
    SourceState state;
    for (ResourceEntry* e = Source()->first(); e; e = e->next) {
      state.entries.push_back(std::string(e->name.c_str()) + "/" + std::to_string(e->scaleShift) + "/" +
                              std::string(reinterpret_cast<const char*>(e->bytes), size_t(e->size)));
    }
    state.budget = runtime_->budget.used;
    return state;
  }
  void SetUp() override {
    ImagesTest::SetUp();
    Start();
    red_ = ReadImageFixture("wide_red.png");
    blue_ = ReadImageFixture("small_blue.png");
    ASSERT_FALSE(red_.empty());
    ASSERT_FALSE(blue_.empty());
    ASSERT_TRUE(Apply(Element("logo", red_)));
  }
  std::string red_, blue_;
};

// The budget refuses the copy of an image: add answers null with the reason
// and the list, the entries and the budget stay as they were, for a new name
// and for one that already has an image. (The element reader keeps such an
// image refused, outside the budget: the test below.)
TEST_F(ImageFailureTest, AnImageTheBudgetRefusesChangesNothing) {
  for (const char* name : {"logo", "fresh"}) {
    const SourceState before = State();
    runtime_->budget.limit = uint64_t(runtime_->budget.used) + 16;
    Error_Clear();
    EXPECT_EQ(nullptr, Source()->add(name, 0, 0, blue_.data(), int64_t(blue_.size()))) << name;
    EXPECT_NE(std::string::npos, LastError().find("does not fit")) << name;
    EXPECT_EQ(before, State()) << name;
    runtime_->budget.limit = 64u << 20;
  }
  ASSERT_NE(nullptr, Source()->add("logo", 0, 0, blue_.data(), int64_t(blue_.size())));
  EXPECT_EQ(4, Source()->find("logo")->width) << "with room the same image goes in";
}

// An image the runtime refuses (here a damaged stream) whose bytes the
// budget has no room for either is kept outside the budget all the same:
// written back as it was read, replaced and removed like any other.
TEST_F(ImageFailureTest, ARefusedImageTheBudgetCannotHoldIsKeptOutsideIt) {
  const std::string damaged = "\x89PNG damaged " + std::string(4000, 'x');
  const int64_t used = runtime_->budget.used;
  runtime_->budget.limit = uint64_t(used) + 16;
  Error_Clear();
  dstring text;
  text.set(Element("broken", damaged).c_str());
  (void)Project_LoadText(runtime_.get(), &text, nullptr, nullptr, nullptr, 0);
  EXPECT_NE(std::string::npos, LastError().find("'broken'")) << LastError();
  EXPECT_NE(std::string::npos, LastError().find("it is kept and saved as it was read")) << LastError();
  ResourceEntry* e = Source()->find("broken");
  ASSERT_NE(nullptr, e);
  EXPECT_TRUE(e->refused);
  EXPECT_TRUE(e->outsideBudget);
  EXPECT_EQ(damaged, std::string(reinterpret_cast<const char*>(e->bytes), size_t(e->size)));
  EXPECT_EQ(used, runtime_->budget.used) << "nothing charged";
  dstring out(8192);
  ASSERT_EQ(1, Source()->writeXml(&out));
  EXPECT_NE(std::string::npos, std::string(out.c_str()).find(Base64Of(damaged))) << "written back as read";
  // With room again an image of that name replaces it, charged.
  runtime_->budget.limit = 64u << 20;
  ASSERT_NE(nullptr, Source()->add("broken", 0, 0, blue_.data(), int64_t(blue_.size())));
  EXPECT_FALSE(Source()->find("broken")->outsideBudget);
  EXPECT_GT(runtime_->budget.used, used);
  // And a refused one kept outside goes with its entry.
  runtime_->budget.limit = uint64_t(runtime_->budget.used) + 16;
  text.set(Element("other", damaged).c_str());
  (void)Project_LoadText(runtime_.get(), &text, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, Source()->find("other"));
  EXPECT_TRUE(Source()->find("other")->outsideBudget);
  EXPECT_EQ(int64_t(damaged.size()), runtime_->images.outsideBytes);
  Source()->remove(Source()->find("other"));
  EXPECT_EQ(nullptr, Source()->find("other"));
  EXPECT_EQ(0, runtime_->images.outsideBytes);
  // Outside the budget too the kept bytes have their bound: past it
  // nothing is kept, and the load is short of a picture (refused whole,
  // naming it; the image is named among the dropped).
  runtime_->images.outsideBytes = PROJECT_REFUSED_OUTSIDE_BYTES - 100;
  (void)ProjectResources_TakeDropped(runtime_.get(), nullptr);
  text.set(Element("third", damaged).c_str());
  EXPECT_EQ(0, Project_LoadText(runtime_.get(), &text, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, Source()->find("third"));
  EXPECT_NE(std::string::npos, LastError().find("0 of 1 pictures could be made")) << LastError();
  dstring dropped(256);
  EXPECT_EQ(1, ProjectResources_TakeDropped(runtime_.get(), &dropped));
  EXPECT_NE(std::string::npos, std::string(dropped.c_str()).find("the image 'third' could not be kept")) << dropped.c_str();
  runtime_->images.outsideBytes = 0;
  runtime_->budget.limit = 64u << 20;
}

// A buffer that cannot be had for decoding, for the undo text, or for the
// clean copy of wrapped data fails the element; the image that was there
// stays byte for byte (it used to be erased), and a deletion whose undo
// text cannot be written deletes nothing.
TEST_F(ImageFailureTest, AReadThatCannotAllocateKeepsTheImage) {
  std::string wrapped = Base64Of(blue_);
  wrapped.insert(8, "\n");
  const int32_t decodeSize = int32_t(Base64_DecodedSize(Base64Of(blue_).c_str()));
  const int32_t redText = int32_t(Base64_EncodedSize(red_.size()));
  struct Case {
    const char* what;
    std::string element;
    uint32_t flags;
    int32_t refusedSize;  // the untagged allocation that fails
    int32_t refusedUpTo;
  };
  const Case cases[] = {
      {"decoding buffer", Element("logo", blue_), 0, decodeSize, decodeSize},
      {"clean copy of wrapped data", "<RESOURCE name=\"logo\" data=\"" + wrapped + "\"/>", 0,
       int32_t(wrapped.size()), int32_t(wrapped.size()) + 1024},
      {"undo text of the replaced image", Element("logo", blue_), 0, redText, redText},
      {"undo text of the deleted image", "<RESOURCE name=\"logo\"/>", PROJECT_IN_DELETE, redText, redText},
  };
  for (const Case& c : cases) {
    const SourceState before = State();
    dstring undo;
    undo.set("kept");
    XmlDocument doc;
    ASSERT_EQ(1, Xml_Parse(&doc, c.element.c_str(), nullptr, nullptr)) << c.what;
    intptr_t answer = 0;
    int32_t refused = 0;
    {
      AllocRefusal refuse(c.refusedSize, c.refusedUpTo, MEM_TAG_NONE);
      answer = Window_SendMessage(host_, MSG_XML_READ_TAG, reinterpret_cast<intptr_t>(doc.tags.first),
                                  intptr_t(c.flags), reinterpret_cast<intptr_t>(&undo));
      refused = refuse.refused();
    }
    EXPECT_GT(refused, 0) << c.what << ": the allocation was not asked for";
    EXPECT_EQ(0, answer) << c.what;
    EXPECT_NE(std::string::npos, LastError().find("Out of memory")) << c.what;
    EXPECT_EQ(before, State()) << c.what;
    EXPECT_EQ("kept", std::string(undo.c_str())) << c.what;
  }
  // With memory the same elements apply.
  Send(Element("logo", blue_), 0);
  EXPECT_EQ(blue_, std::string(reinterpret_cast<const char*>(Source()->find("logo")->bytes), blue_.size()));
}

// The element reader takes the data as the platform's decoder does: white
// space of any kind anywhere, padding; data the decoder refuses (a foreign
// character anywhere, even after a whole image) are never decoded in part:
// they are kept as the text they are, refused, and written back as read.
TEST_F(ImageFailureTest, ImageDataIsReadAsTheDecoderReadsIt) {
  const std::string text = Base64Of(blue_);
  struct Case {
    const char* what;
    std::string data;
    bool image;  // the blue image, else the text itself (no bytes when blank)
  };
  const Case cases[] = {
      {"plain", text, true},
      {"line breaks", text.substr(0, 20) + "\r\n" + text.substr(20, 30) + "\n" + text.substr(50), true},
      {"tabs, blanks, vertical tab and form feed", " " + text.substr(0, 8) + "\t\v\f" + text.substr(8) + " ", true},
      {"a foreign character after the image", text + "!", false},
      {"a foreign character inside", text.substr(0, 12) + "-" + text.substr(12), false},
      {"padding inside", text.substr(0, 12) + "=" + text.substr(12), false},
      {"no base64 at all", "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Apply(Element("logo", red_)));
    std::string element = "<RESOURCE name=\"logo\" data=\"" + c.data + "\"/>";
    ASSERT_TRUE(Apply(element));
    ResourceEntry* logo = Source()->find("logo");
    ASSERT_NE(nullptr, logo);
    const bool blank = c.data.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
    const std::string kept = c.image ? blue_ : blank ? std::string() : c.data;
    EXPECT_EQ(kept, std::string(reinterpret_cast<const char*>(logo->bytes), size_t(logo->size)));
    EXPECT_EQ(!c.image && !blank, logo->refused);
    dstring written;
    ASSERT_EQ(1, logo->writeXml(&written, 3));
    if (!c.image && !blank) {
      EXPECT_EQ("<RESOURCE name=\"logo\" scale=\"0\" type=\"png\" data=\"" + c.data + "\"/>", std::string(written.c_str()));
    }
  }
  // Quotes and backslashes of such a text are written escaped, as read.
  ASSERT_TRUE(Apply("<RESOURCE name=\"logo\" data=\"a\\\"b\\\\c\"/>"));
  dstring written;
  ASSERT_EQ(1, Source()->find("logo")->writeXml(&written, 3));
  EXPECT_EQ("<RESOURCE name=\"logo\" scale=\"0\" type=\"png\" data=\"a\\\"b\\\\c\"/>", std::string(written.c_str()));
}

// An element is written whole or not at all: a string that cannot take the
// image's data answers 0 and keeps what it held, and the host window says
// the project's images could not be written, so no saved text loses one.
TEST_F(ImageFailureTest, AnImageThatCannotBeWrittenFailsTheText) {
  ResourceEntry* logo = Source()->find("logo");
  ASSERT_NE(nullptr, logo);
  const int32_t encoded = int32_t(Base64_EncodedSize(size_t(logo->size)));
  // A fixed string too small for the data.
  cstring<256> small;
  small.set("before");
  EXPECT_EQ(0, logo->writeXml(&small, 3));
  EXPECT_EQ("before", std::string(small.c_str()));
  // A growing string whose encoding buffer cannot be had.
  dstring text;
  text.set("before");
  {
    AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
    EXPECT_EQ(0, logo->writeXml(&text, 3));
    EXPECT_EQ(1, refuse.refused());
  }
  EXPECT_EQ("before", std::string(text.c_str()));
  EXPECT_NE(std::string::npos, LastError().find("'logo' could not be written"));
  // The host window's elements: the failure reaches whoever writes them.
  dstring project;
  {
    AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
    EXPECT_EQ(XML_WRITE_FAILED, Window_SendMessage(host_, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&project), 0, 0));
  }
  EXPECT_EQ(std::string::npos, std::string(project.c_str()).find("name=\"logo\""));
  // Without the refusal the same element is written and reads back the same.
  ASSERT_EQ(1, logo->writeXml(&text, 3));
  const std::string written = text.c_str();
  const size_t begin = written.find("data=\"") + 6;
  EXPECT_EQ(red_, Decoded(written.substr(begin, written.find('"', begin) - begin)));
  EXPECT_EQ(1, Window_SendMessage(host_, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&project), 0, 0));
}

// The device's answer to DOWNLOAD: a project whose image cannot be written
// is not sent at all (the editor would take it for the whole project); with
// memory again the whole project, image included, goes out once.
TEST_F(ImageFailureTest, ADownloadThatCannotWriteAnImageSendsNothing) {
  ResourceEntry* logo = Source()->find("logo");
  ASSERT_NE(nullptr, logo);
  const int32_t encoded = int32_t(Base64_EncodedSize(size_t(logo->size)));
  std::vector<std::string> sent;
  ProjectHooks hooks;
  hooks.user = &sent;
  hooks.uploadXml = [](ControllerRuntime*, void* user, const string* text) {
    static_cast<std::vector<std::string>*>(user)->push_back(text->c_str());
  };
  Project_SetHooks(runtime_.get(), &hooks);
  dstring text;
  int32_t built = 1;
  {
    AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
    built = Project_Download(runtime_.get(), &text);
    EXPECT_GT(refuse.refused(), 0) << "the image's encoding was not asked for";
  }
  EXPECT_EQ(0, built);
  EXPECT_TRUE(sent.empty()) << sent.front().substr(0, 80);
  EXPECT_EQ(0, text.length);
  EXPECT_NE(std::string::npos, LastError().find("'logo' could not be written")) << LastError();

  // The request as the device reads it: still nothing goes out.
  {
    AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
    Send("<DOWNLOAD/>", 0);
  }
  EXPECT_TRUE(sent.empty());

  EXPECT_EQ(1, Project_Download(runtime_.get(), &text));
  Project_SetHooks(runtime_.get(), nullptr);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0u, sent[0].find("<RESET/>"));
  EXPECT_NE(std::string::npos, sent[0].find("name=\"logo\"")) << "the image goes with the project";
}

}  // namespace
