// A picture the runtime cannot show (its pixels do not fit the memory
// budget, its header is damaged or names a size bitmaps cannot take, its
// stream ends early, its data is not base64) stays in the project as the
// bytes it was read from: the editor's Open names it in its message, Save
// writes it back unchanged, and Copy, Paste, Export and Import of a widget
// that shows it carry it with the widget. (The file takes its turn at the
// desktop's clipboard with the other files that name it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/editor_document.h"
#include "platform/host/clipboard.h"
#include "darurivoze/editor_tree.h"
#include "controls/tree.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "platform/crc32.h"
#include "runtime/project_resources.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::Base64Of;
using tooltest::CountOf;
using tooltest::FindClass;

void Put32(std::string* out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(bytes, 4);
}

void Chunk(std::string* png, const char* type, const std::string& data) {
  Put32(png, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  png->append(body);
  Put32(png, Crc32_Compute(body.data(), body.size()));
}

// A PNG whose header says w x h (bit depth and colour type as given),
// followed by a little image data that is never inflated.
std::string HeaderPng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Put32(&ihdr, w);
  Put32(&ihdr, h);
  ihdr += std::string{char(depth), char(colour), 0, 0, 0};
  Chunk(&png, "IHDR", ihdr);
  Chunk(&png, "IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff", 7));
  Chunk(&png, "IEND", "");
  return png;
}

std::string Truncated() {
  const std::vector<uint8_t> png = tooltest::MakePng(16, 16, 3);
  return std::string(png.begin(), png.begin() + long(png.size() / 2));
}

struct Cause {
  const char* what;
  std::string data;  // the "data" text as the file holds it
  const char* why;   // in the message that names the picture
};

std::vector<Cause> Causes() {
  return {
      {"pixels beyond the memory budget", Base64Of(HeaderPng(8192, 8192, 8, 2)), "does not fit the memory budget"},
      {"a damaged header", Base64Of(HeaderPng(16, 16, 3, 2)), "Invalid IHDR data"},
      {"1 x 10 000 000", Base64Of(HeaderPng(1, 10000000, 8, 6)), "Invalid IHDR data"},
      {"a stream that ends early", Base64Of(Truncated()), "PNG Error"},
      {"data that are not base64", "%not base64: kept as text%", "not base64"},
  };
}

std::string ResourceElement(const std::string& data) {
  return "<RESOURCE name=\"pic\" scale=\"0\" type=\"png\" data=\"" + data + "\"/>";
}

// A page holding an Image widget that shows "pic", with the picture's data.
std::string ProjectWithPicture(const std::string& data) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n"
         "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
         "group=\"0\">\n"
         "<WINDOW class=\"Image\" text=\"Image1\" x=\"10\" y=\"20\" width=\"80\" height=\"80\" id=\"1\" state=\"5\" "
         "group=\"0\" bitmap=\"pic\" resizeable=\"2\">\n</WINDOW>\n</WINDOW>\n" +
         ResourceElement(data) + "\n</QBML>\n";
}

const char* const kEmptyPage =
    "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Other\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
    "group=\"0\">\n</WINDOW>\n</QBML>\n";

class RefusedImagesTest : public EditorSessionTest {
 protected:
  // Opens the text as a project file; answers the messages shown.
  std::vector<std::string> Open(const std::string& text, const std::string& name) {
    EXPECT_TRUE(project_fuzz::WriteFile(Path(name), text));
    Boxes().clear();
    EXPECT_EQ(1, session_.Open(Path(name))) << name;
    return Boxes();
  }
  std::string Save(const std::string& name) {
    std::string bytes;
    EXPECT_EQ("", session_.Save(Path(name), &bytes)) << name;
    return bytes;
  }
  // Selects the only window of that class.
  void Select(const char* className) {
    WINDOW* w = FindClass(Editor_Document().root, className);
    ASSERT_NE(nullptr, w) << className;
    ASSERT_EQ(1, Editor_selectItem(w, 1)) << className;
  }
  ResourceEntry* Picture() { return ProjectResources_Source(&OrvexPlugin_Runtime())->find("pic"); }
};

// Open names the picture and why; the picture is not shown but stays, and
// Save writes it back byte for byte (a second open and save change
// nothing).
TEST_F(RefusedImagesTest, SaveWritesARefusedPictureBackAsItWasRead) {
  for (const Cause& c : Causes()) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> boxes = Open(ProjectWithPicture(c.data), "input.qbml");
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find("'pic'")) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[0].find(c.why)) << boxes[0];
    ResourceEntry* pic = Picture();
    ASSERT_NE(nullptr, pic);
    EXPECT_TRUE(pic->refused);
    Resource* shown = Resources_Get("pic");
    EXPECT_TRUE(!shown || !shown->bitmap()) << "a refused picture was served";
    if (shown) Resources_Release(shown);

    const std::string saved = Save("saved.qbml");
    EXPECT_EQ(1u, CountOf(saved, ResourceElement(c.data))) << saved.substr(0, 600);
    EXPECT_EQ(1u, CountOf(saved, "bitmap=\"pic\""));
    Open(saved, "saved.qbml");
    EXPECT_EQ(saved, Save("again.qbml"));
  }
}

// Copy and Paste of the widget carry its picture into a project that has
// none of that name, as it was read; pasted where the picture is, nothing
// is added. Export writes it into the library, and Import brings it from
// there. Copy from the PROJECT tree carries it too.
TEST_F(RefusedImagesTest, CopyPasteExportAndImportCarryTheRefusedPicture) {
  for (const Cause& c : Causes()) {
    SCOPED_TRACE(c.what);
    const std::string element = ResourceElement(c.data);
    const std::string input = ProjectWithPicture(c.data);
    Open(input, "input.qbml");
    Select("Image");
    ASSERT_EQ(1, Editor_copy());
    const std::string library = Path("picture.qblib");
    DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {library});
    ASSERT_EQ(1, Editor_exportLibrary());
    const std::string exported = project_fuzz::ReadFile(library);
    EXPECT_EQ(1u, CountOf(exported, "<RESOURCE name=\"pic\" scale=\"0\" type=\"png\" data=\"" + c.data + "\"")) << exported;
    // The PROJECT tree's Copy of the same widget (its item picked there).
    {
      EditorDocument& doc = Editor_Document();
      WINDOW* image = FindClass(doc.root, "Image");
      ASSERT_TRUE(image && Editor_ItemOf(image) && Editor_ItemOf(image)->treeItem);
      Window_SetProc(doc.treePanel, Editor_objectTreeProc, 0);
      Tree_ClearSelection(doc.tree);
      Tree_SelectItem(Editor_ItemOf(image)->treeItem, 1);
      ASSERT_TRUE(Clipboard_SetText("", 0));
      Window_SendMessage(doc.treePanel, MSG_COMMAND, FourCC("copy"), 0, 0);
      const int32_t size = Clipboard_GetTextSize();
      std::string copied(size_t(std::max(size, 0)) + 8, '\0');
      copied.resize(size_t(std::max(Clipboard_GetText(copied.data(), size + 8), 0)));
      EXPECT_EQ(1u, CountOf(copied, "bitmap=\"pic\"")) << copied.substr(0, 600);
      EXPECT_EQ(1u, CountOf(copied, "data=\"" + c.data + "\"")) << copied.substr(0, 600);
      Window_SetProc(doc.treePanel, nullptr, 0);
      Select("Image");
      ASSERT_EQ(1, Editor_copy());
    }

    // Pasted into the same project: still one picture.
    Select("QUIBINTERFACE");
    Editor_paste();
    std::string saved = Save("same.qbml");
    EXPECT_EQ(2u, CountOf(saved, "bitmap=\"pic\"")) << "the copy was not pasted";
    EXPECT_EQ(1u, CountOf(saved, "<RESOURCE ")) << saved.substr(0, 600);
    EXPECT_EQ(1u, CountOf(saved, element));

    // Pasted into a project without it: the picture comes along, named.
    Open(kEmptyPage, "other.qbml");
    ASSERT_EQ(nullptr, Picture());
    Select("QUIBINTERFACE");
    Boxes().clear();
    Editor_paste();
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_NE(std::string::npos, Boxes()[0].find("'pic'")) << Boxes()[0];
    EXPECT_NE(std::string::npos, Boxes()[0].find(c.why)) << Boxes()[0];
    saved = Save("pasted.qbml");
    EXPECT_EQ(1u, CountOf(saved, "bitmap=\"pic\""));
    EXPECT_EQ(1u, CountOf(saved, element)) << saved.substr(0, 600);
    // Undo takes the picture away with the widget.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(nullptr, Picture());

    // Imported from the library.
    Open(kEmptyPage, "other.qbml");
    Select("QUIBINTERFACE");
    ASSERT_TRUE(Session::Import(library));
    saved = Save("imported.qbml");
    EXPECT_EQ(1u, CountOf(saved, "bitmap=\"pic\""));
    EXPECT_EQ(1u, CountOf(saved, element)) << saved.substr(0, 600);
  }
}

}  // namespace
