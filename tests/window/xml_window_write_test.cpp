// Window trees as XML written: the writer's masks and paths, a round trip
// of a tree with every attribute, a property test that undoes random edit
// sequences, hostile attribute values, many siblings, and the id set.
#include "window/xml_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/error_text.h"
#include "platform/lists.h"
#include "platform/xml_attributes.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// ---------------------------------------------------------------------------
// Writer.

TEST_F(XmlWindowTest, WriterWritesTheFixedOrderChildrenAndChildElements) {
  WINDOW* box = Make("pa\"ge", root_, 3, WindowLayout_Of(10, 20, 300, 200), "BOX");
  box->flags |= 0x30;
  box->group = 2;
  box->colour = 5;
  box->hint.set("lab\\el");
  AddNote(box, 8);
  WINDOW* item = Make("knob", box, 0, WindowLayout_Of(1, 2, 30, 40), "ITEM");
  Window_SetFont(item, nullptr);
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" text=\"pa\\\"ge\" x=\"10\" y=\"20\" width=\"300\" height=\"200\" "
      "id=\"3\" state=\"49\" group=\"2\" font=\"tahoma,11,0\" colour=\"5\" label=\"lab\\\\el\">\n"
      "<WINDOW class=\"ITEM\" text=\"knob\" x=\"1\" y=\"2\" width=\"30\" height=\"40\" state=\"1\" "
      "group=\"0\" colour=\"0\" label=\"\">\n"
      "</WINDOW>\n"
      "<NOTE v=\"8\"/>\n"
      "</WINDOW>\n",
      Write(box));
  dstring out(256);
  EXPECT_EQ(1, Window_WriteXml(box, &out, WXML_DELETE | WXML_EMPTY, 5, 6));
  EXPECT_EQ("<WINDOW class=\"BOX\" text=\"pa\\\"ge\" id=\"3\">\n</WINDOW>\n", Str(out));
  out.clear();
  EXPECT_EQ(1, Window_WriteXml(box, &out, WXML_X | WXML_Y, 5, 6));
  EXPECT_EQ("<WINDOW class=\"BOX\" x=\"15\" y=\"26\">\n</WINDOW>\n", Str(out));
}

TEST_F(XmlWindowTest, WriteXmlOpenMasks) {
  struct Case {
    uint32_t mask;
    const char* expected;
  };
  cstring<16> cls("FADER");
  cstring<16> text("t\"x");
  cstring<32> attributes("a=\"1\"");
  Resource* font = Window_GetDefaultFont();
  const Case cases[] = {
      {0, "<WINDOW class=\"FADER\">\n"},
      {WXML_EMPTY | 0x1 | 0x800, "<WINDOW class=\"FADER\"/>\n"},
      {WXML_TEXT | WXML_EMPTY, "<WINDOW class=\"FADER\" text=\"t\\\"x\"/>\n"},
      {WXML_ID | WXML_STATE, "<WINDOW class=\"FADER\" id=\"4000000000\" state=\"250\">\n"},
      {WXML_CLASS_DATA | WXML_GROUP, "<WINDOW class=\"FADER\" group=\"4294967295\" a=\"1\">\n"},
      {WXML_FONT | WXML_WIDTH | WXML_HEIGHT,
       "<WINDOW class=\"FADER\" width=\"3\" height=\"4\" font=\"tahoma,11,0\">\n"},
  };
  for (const Case& k : cases) {
    dstring out(256);
    Window_WriteXmlOpen(&out, &cls, &text, Rect{1, 2, 3, 4}, 4000000000u, 0x1FA, -1,
                        &attributes, font, k.mask);
    EXPECT_EQ(k.expected, Str(out)) << std::hex << k.mask;
  }
  dstring out(64);
  Window_WriteXmlOpen(&out, &cls, nullptr, Rect{}, 0, 0, 0, nullptr, nullptr,
                      WXML_TEXT | WXML_ID | WXML_FONT | WXML_CLASS_DATA);
  EXPECT_EQ("<WINDOW class=\"FADER\" text=\"\">\n", Str(out));
  EXPECT_EQ(0, Window_WriteXmlOpen(nullptr, &cls, nullptr, Rect{}, 0, 0, 0, nullptr,
                                   nullptr, 0));
}

TEST_F(XmlWindowTest, TextWithQuotesAndBackslashesReadsBackUnchanged) {
  const char* texts[] = {"a\"b", "\\", "\"\"", "x\\\"y", "<tag/> = 'q'"};
  for (const char* t : texts) {
    Window_DestroyChildren(root_);
    Make(t, root_, 1, WindowLayout_Of(0, 0, 5, 5), "ITEM");
    std::string written = Write(root_->first);
    Window_DestroyChildren(root_);
    Load(written);
    ASSERT_EQ(1, root_->count) << t;
    EXPECT_STREQ(t, root_->first->text.c_str());
  }
}

TEST_F(XmlWindowTest, WriterStopsWhenAWindowDiesInItsHandlers) {
  for (uint32_t killer : {MSG_GETTEXT, MSG_XML_WRITE, MSG_XML_WRITE_TAG}) {
    Window_DestroyChildren(root_);
    WINDOW* p = Make("p", root_, 1);
    const std::string victim = "victim" + std::to_string(killer);
    SetBehaviourByText(victim, [killer](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) {
      if (m == MSG_CREATE) return intptr_t(1);
      if (m == killer) Window_Destroy(w);
      return intptr_t(0);
    });
    Make(victim.c_str(), p, 2);
    dstring out(256);
    EXPECT_EQ(0, Window_WriteXml(p, &out, WXML_TREE, 0, 0)) << killer;
    EXPECT_EQ(0u, Str(out).find("<WINDOW class=\"REC\" text=\"p\""));
  }
  dstring out(16);
  EXPECT_EQ(0, Window_WriteXml(nullptr, &out, WXML_TREE, 0, 0));
}

TEST_F(XmlWindowTest, PathNamesWindowsByIdElseText) {
  WINDOW* p = Make("pa\"ge", root_, 0, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* c = Make("c", p, 12, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* leaf = Make("leaf", c, 0, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  int32_t depth = 0;
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" text=\"pa\\\"ge\">\n<WINDOW class=\"BOX\" id=\"12\">\n"
      "<WINDOW class=\"ITEM\" text=\"leaf\">\n",
      Path(leaf, &depth));
  EXPECT_EQ(3, depth);
  // Each case writes nothing and answers 0.
  WINDOW* outside = Make("outside", nullptr, 0, WindowLayout_Of(0, 0, 10, 10));
  WINDOW* dead = Make("dead", p);
  Window_Destroy(dead);
  dstring out(64);
  EXPECT_EQ(0, Window_WriteXmlPath(root_, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(outside, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(dead, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(leaf, &out, dead));
  EXPECT_EQ(0, Window_WriteXmlPath(leaf, nullptr, root_));
  EXPECT_EQ("", Str(out));
  // Null root: the desktop root.
  EXPECT_EQ(4, Window_WriteXmlPath(leaf, &out, nullptr));
  EXPECT_EQ(0, Str(out).find("<WINDOW class=\"BOX\" text=\"root\">\n"));
  out.clear();
  Window_WriteXmlPathEnd(&out, 2);
  EXPECT_EQ("</WINDOW>\n</WINDOW>\n", Str(out));
  Window_WriteXmlPathEnd(nullptr, 2);
  Window_Destroy(outside);
}

// ---------------------------------------------------------------------------
// Round trip.

TEST_F(XmlWindowTest, RoundTripOfATreeWithEveryAttribute) {
  WINDOW* page = Make("Page \"1\"", root_, 1, WindowLayout_Of(0, 0, 640, 480), "BOX");
  page->colour = 0x12345678;
  page->hint.set("he said \"go\\stop\"");
  AddNote(page, -3);
  AddNote(page, 99);
  Window_SetFlags(page, 0x50);
  WINDOW* group = Make("group", page, 7, WindowLayout_Of(5, 6, 200, 100), "BOX");
  Window_SetTransparent(group, 1);
  Window_Enable(group, 0);
  WINDOW* a = Make("a\\b", group, 2, WindowLayout_Of(1, 2, 3, 4), "ITEM");
  a->group = 5;
  Resource* big = Window_AcquireFont(20, 1);
  Window_SetFont(a, big);
  Window_ReleaseFont(big);
  WINDOW* b = Make("", group, 3, WindowLayout_Of(-5, -6, 0, 7), "ITEM");
  b->flags &= ~WF_VISIBLE;
  Make("plain", page, 0, WindowLayout_Of(9, 9, 9, 9), "BKG");
  WINDOW* second = Make("second", root_, 2, WindowLayout_Of(700, 0, 50, 50), "ITEM");
  AddNote(second, 1);

  const std::string text = WriteChildren(root_);
  for (const char* piece : {" text=", " x=", " y=", " width=", " height=", " id=", " state=",
                            " group=", " font=\"tahoma,20,1\"", " colour=", " label=", "<NOTE",
                            "class=\"BKG\""}) {
    EXPECT_NE(std::string::npos, text.find(piece)) << piece;
  }
  WINDOW* empty = Make("empty", nullptr, 0, WindowLayout_Of(0, 0, 1000, 800), "BOX");
  EXPECT_EQ(1, Load(text, nullptr, empty));
  EXPECT_EQ(text, WriteChildren(empty));
  Window_Destroy(empty);
}

// ---------------------------------------------------------------------------
// Property: random edits applied as DO texts (recording the reader's UNDO
// records; the UNDO of moves and deletions is composed here the way the
// editor composes it), then every UNDO text applied in reverse order, give
// back the saved tree byte for byte.

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string RandomText(std::mt19937& rng) {
  static const char kAlphabet[] = "ab \"\\'<>/=xyz";
  std::string text;
  int n = int(rng() % 8);
  for (int i = 0; i < n; ++i) text += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
  return text;
}

void BuildRandomTree(std::mt19937& rng, WINDOW* parent, int depth) {
  int n = 1 + int(rng() % 4);
  for (int i = 0; i < n; ++i) {
    const bool box = depth < 3 && rng() % 2 == 0;
    const uint32_t id = uint32_t(i * 3 + 1 + rng() % 3);  // unique among the siblings
    const std::string text = RandomText(rng);
    WINDOW* w = Window_Create(box ? "BOX" : "ITEM", text.c_str(),
                              WindowLayout_Of(int32_t(rng() % 300), int32_t(rng() % 300),
                                              1 + int32_t(rng() % 200), 1 + int32_t(rng() % 200)),
                              parent, id, WindowCreatedCallback());
    ASSERT_NE(nullptr, w);
    static const uint32_t kStates[] = {0x1, 0x0, 0x3, 0x5, 0x71, 0xF7};
    w->flags = (w->flags & ~0xFFu) | kStates[rng() % 6];
    w->group = int32_t(rng() % 4);
    w->colour = uint32_t(rng());
    w->hint.set(RandomText(rng).c_str());
    for (uint32_t k = rng() % 3; k > 0; --k) AddNote(w, int32_t(rng() % 100));
    if (rng() % 3 == 0) {
      Resource* font = Window_AcquireFont(8 + int32_t(rng() % 10), int32_t(rng() % 2));
      Window_SetFont(w, font);
      Window_ReleaseFont(font);
    }
    if (box) BuildRandomTree(rng, w, depth + 1);
  }
}

void Collect(WINDOW* window, std::vector<WINDOW*>* out) {
  for (WINDOW* c = window->first; c; c = c->next) {
    out->push_back(c);
    Collect(c, out);
  }
}

TEST_F(XmlWindowTest, RandomEditsUndoToTheSavedTree) {
  const int kSequences = 150;
  const int kEdits = 10;
  for (int seed = 1; seed <= kSequences; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    Window_DestroyChildren(root_);
    BuildRandomTree(rng, root_, 0);
    const std::string original = WriteChildren(root_);

    auto path = [&](WINDOW* w, int32_t* depth) {
      if (w == root_) {
        *depth = 0;
        return std::string();
      }
      return Path(w, depth);
    };
    auto closes = [](int32_t depth) {
      std::string out;
      for (int32_t i = 0; i < depth; ++i) out += "</WINDOW>\n";
      return out;
    };
    auto key = [](WINDOW* w) {
      return std::string("<WINDOW class=\"") + w->windowClass->text.c_str() + "\" id=\"" +
             std::to_string(w->id) + "\"";
    };

    std::vector<std::string> undos;
    std::string log;
    for (int edit = 0; edit < kEdits; ++edit) {
      std::vector<WINDOW*> all;
      Collect(root_, &all);
      if (all.empty()) break;
      WINDOW* w = all[rng() % all.size()];
      WINDOW* parent = w->owner;
      int32_t depth = 0;
      const std::string p = path(parent, &depth);
      std::string doText;
      std::string undoText;  // composed here (moves, deletions)
      const int kind = int(rng() % 7);
      switch (kind) {
        case 0: {  // move, resize and reorder
          doText = p + key(w) + " x=\"" + std::to_string(rng() % 400) + "\" y=\"" +
                   std::to_string(rng() % 400) + "\" width=\"" + std::to_string(1 + rng() % 90) +
                   "\" height=\"" + std::to_string(1 + rng() % 90) + "\" z=\"" +
                   std::to_string(rng() % 5) + "\"/>\n" + closes(depth);
          undoText = p + key(w) + " x=\"" + std::to_string(w->rect.x) + "\" y=\"" +
                     std::to_string(w->rect.y) + "\" width=\"" + std::to_string(w->rect.width) +
                     "\" height=\"" + std::to_string(w->rect.height) + "\" z=\"" +
                     std::to_string(Window_GetIndex(w)) + "\"/>\n" + closes(depth);
          break;
        }
        case 1:  // rename, with quotes and backslashes
          doText = p + "<RENAME text=\"" + Escaped(RandomText(rng)) + "\">\n" + key(w) +
                   "/>\n</RENAME>\n" + closes(depth);
          break;
        case 2:  // set id
          doText = p + "<SETID id=\"" + std::to_string(1 + rng() % 12) + "\">\n" + key(w) +
                   "/>\n</SETID>\n" + closes(depth);
          break;
        case 3:
        case 4: {  // copy into some window (a plain one hands it to its container)
          WINDOW* target = rng() % 4 == 0 ? root_ : all[rng() % all.size()];
          int32_t targetDepth = 0;
          const std::string tp = path(target, &targetDepth);
          std::string copied = Write(w);
          if (kind == 4) {
            // Nested COPY: another copy inside the copied window's element,
            // or a COPY directly inside the COPY.
            WINDOW* inner = all[rng() % all.size()];
            const std::string innerCopy = "<COPY delta_x=\"" + std::to_string(rng() % 9) + "\">\n" +
                                          Write(inner) + "</COPY>\n";
            if (w->windowClass == BoxClass()) {
              copied.insert(copied.size() - std::strlen("</WINDOW>\n"), innerCopy);
            } else {
              copied = "<COPY delta_y=\"-3\">\n" + copied + "</COPY>\n";
            }
          }
          doText = tp + "<COPY delta_x=\"" + std::to_string(int(rng() % 21) - 10) +
                   "\" delta_y=\"" + std::to_string(rng() % 7) + "\">\n" + copied + "</COPY>\n" +
                   closes(targetDepth);
          if (rng() % 3 == 0 && w != all.front()) {
            // A later element in the same text, after the COPY.
            WINDOW* moved = all.front();
            int32_t md = 0;
            const std::string mp = path(moved->owner, &md);
            doText += mp + key(moved) + " x=\"" + std::to_string(rng() % 50) + "\"/>\n" + closes(md);
            undoText = mp + key(moved) + " x=\"" + std::to_string(moved->rect.x) + "\"/>\n" +
                       closes(md);
          }
          break;
        }
        case 5:
        case 6: {  // delete; its UNDO writes the window back and puts it in its place
          dstring one(256);
          ASSERT_EQ(1, Window_WriteXml(w, &one, WXML_DELETE, 0, 0));
          doText = p + "<DELETE>\n" + Str(one) + "</DELETE>\n" + closes(depth);
          undoText = p + Write(w) + closes(depth) + p + key(w) + " z=\"" +
                     std::to_string(Window_GetIndex(w)) + "\"/>\n" + closes(depth);
          break;
        }
      }
      std::string recorded;
      ASSERT_EQ(1, Load(doText, &recorded)) << "seed " << seed << "\n" << doText;
      log += "DO:\n" + doText + "UNDO:\n" + undoText + recorded;
      undos.push_back(undoText + recorded);
    }
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
      ASSERT_EQ(1, Load(*it)) << "seed " << seed;
    }
    ASSERT_EQ(original, WriteChildren(root_)) << "seed " << seed << "\n" << log;
  }
}

// ---------------------------------------------------------------------------
// Hostile values: empty numeric attributes, extreme coordinates, many
// siblings.

std::string WithAttribute(const std::string& element, const std::string& attribute) {
  return element.substr(0, element.size() - 2) + " " + attribute + "/>";
}

TEST_F(XmlWindowTest, EmptyAndBlankNumericAttributesReadAsAbsent) {
  struct Attribute {
    const char* name;
    const char* present;  // the attribute as the base element carries it otherwise
  } attributes[] = {{"x", "x=\"3\""},          {"y", "y=\"4\""},       {"width", "width=\"50\""},
                    {"height", "height=\"60\""}, {"id", "id=\"7\""},     {"state", "state=\"1\""},
                    {"group", "group=\"2\""},   {"z", "z=\"0\""}};
  const char* blanks[] = {"", " ", "\t", "  \t \n "};
  for (const Attribute& attribute : attributes) {
    std::string base = "<WINDOW class=\"ITEM\" text=\"t\"";
    for (const Attribute& other : attributes) {
      if (&other != &attribute) base += std::string(" ") + other.present;
    }
    base += "/>";
    const std::string siblings =
        "<WINDOW class=\"ITEM\" text=\"s1\" id=\"1\" x=\"9\"/><WINDOW class=\"ITEM\" text=\"s2\"/>";
    WINDOW* plain = Make("plain", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(siblings + base, nullptr, plain));
    const std::string expectedOnce = WriteChildren(plain);
    // The second load finds the windows and updates them (z reorders).
    ASSERT_EQ(1, Load(siblings + base, nullptr, plain));
    const std::string expectedTwice = WriteChildren(plain);
    Window_Destroy(plain);
    for (const char* blank : blanks) {
      const std::string element =
          WithAttribute(base, std::string(attribute.name) + "=\"" + blank + "\"");
      WINDOW* root = Make("blank", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
      ASSERT_EQ(1, Load(siblings + element, nullptr, root));
      const std::string once = WriteChildren(root);
      EXPECT_EQ(once, WriteChildren(root)) << attribute.name << "=\"" << blank << "\"";
      ASSERT_EQ(1, Load(siblings + element, nullptr, root));
      const std::string twice = WriteChildren(root);
      EXPECT_EQ(twice, WriteChildren(root)) << attribute.name << "=\"" << blank << "\"";
      EXPECT_EQ(expectedOnce, once) << attribute.name << "=\"" << blank << "\"";
      EXPECT_EQ(expectedTwice, twice) << attribute.name << "=\"" << blank << "\"";
      Window_Destroy(root);
    }
  }
}

TEST_F(XmlWindowTest, ExtremeCoordinatesLoadWriteAndHitTest) {
  struct Case {
    const char* name;
    const char* parent;  // x, y, width, height attributes
    const char* child;
  } cases[] = {
      {"child origin past the top", "x=\"2000000000\" y=\"2000000000\" width=\"2147483647\" height=\"100\"",
       "x=\"2000000000\" y=\"2000000000\" width=\"2147483647\" height=\"2147483647\""},
      {"child origin past the bottom", "x=\"-2147483648\" y=\"-2000000000\" width=\"10\" height=\"10\"",
       "x=\"-2147483648\" y=\"-2147483648\" width=\"2147483647\" height=\"2147483647\""},
      {"widest rectangles", "x=\"100\" y=\"100\" width=\"2147483647\" height=\"2147483647\"",
       "x=\"2147483647\" y=\"2147483647\" width=\"2147483647\" height=\"2147483647\""},
      {"negative sizes", "x=\"0\" y=\"0\" width=\"-2147483648\" height=\"-2147483648\"",
       "x=\"-1\" y=\"2147483647\" width=\"-2147483648\" height=\"-5\""},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("<WINDOW class=\"BOX\" text=\"p\" state=\"1\" ") +
                             c.parent + "><WINDOW class=\"ITEM\" text=\"c\" state=\"1\" " +
                             c.child + "><WINDOW class=\"ITEM\" text=\"g\" state=\"1\" " +
                             c.child + "/></WINDOW></WINDOW>";
    WINDOW* root = Make("r", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(text, nullptr, root)) << c.name;
    std::vector<WINDOW*> windows{root, root->first, root->first->first,
                                 root->first->first->first};
    ASSERT_NE(nullptr, windows.back()) << c.name;
    for (WINDOW* w : windows) {
      Window_UpdateOrigins(w);
      Window_Invalidate(w, 1);  // dirty rectangles merge with the root's
      for (int32_t x : {INT32_MIN, -1, 0, 150, 2000000000, INT32_MAX}) {
        for (int32_t y : {INT32_MIN, 0, 2000000000, INT32_MAX}) {
          Window_HitTest(Window_GetDesktop(), x, y);
          Window_HitTest(w, x, y);
        }
      }
    }
    const std::string once = WriteChildren(root);
    EXPECT_EQ(once, WriteChildren(root)) << c.name;
    WINDOW* again = Make("again", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(once, nullptr, again)) << c.name;
    EXPECT_EQ(once, WriteChildren(again)) << c.name;
    Window_Destroy(again);
    Window_Destroy(root);
  }
}

// The same edits under a parent with a few children and under one with many
// (padding of another class that no element names): the named windows end
// the same, and so do the UNDO records.
TEST_F(XmlWindowTest, ManySiblingsResolveLikeAFew) {
  const std::string edits =
      "<WINDOW class=\"ITEM\" text=\"a\" id=\"1\" x=\"11\"/>"      // by text and id
      "<WINDOW class=\"ITEM\" id=\"2\" x=\"12\"/>"                  // by id
      "<WINDOW class=\"ITEM\" text=\"c\" x=\"13\"/>"                // by text
      "<WINDOW class=\"ITEM\" text=\"dup\" x=\"14\"/>"              // the first of two
      "<WINDOW class=\"ITEM\" text=\"a\" id=\"2\" x=\"15\"/>"      // text and id of two windows
      "<WINDOW class=\"BOX\" id=\"1\" x=\"16\"/>"                   // id of a window of another class
      "<DELETE><WINDOW class=\"ITEM\" id=\"3\"/></DELETE>"
      "<WINDOW class=\"ITEM\" id=\"3\" text=\"after\"/>"           // created anew
      "<SETID id=\"1\"><WINDOW class=\"ITEM\" text=\"c\"/></SETID>"
      "<SETID id=\"5\"><WINDOW class=\"ITEM\" text=\"dup\"/><WINDOW class=\"ITEM\" id=\"2\"/></SETID>"
      "<RENAME text=\"renamed\"><WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/></RENAME>"
      "<WINDOW class=\"ITEM\" text=\"renamed\" y=\"21\"/>"          // found by its new text
      "<WINDOW class=\"ITEM\" text=\"a\" y=\"22\"/>"                // the old text names none now
      "<COPY><WINDOW class=\"ITEM\" text=\"copy\" id=\"2\"/></COPY>";
  auto run = [&](int32_t padding, std::string* undo) {
    WINDOW* root = Make("r", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    for (int32_t i = 0; i < padding; ++i) Make(("pad" + std::to_string(i)).c_str(), root, 0);
    Make("a", root, 1, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("b", root, 2, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("c", root, 3, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("dup", root, 4, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("dup", root, 6, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    for (int32_t i = 0; i < padding; ++i) Make(("tail" + std::to_string(i)).c_str(), root, 0);
    EXPECT_EQ(1, Load(edits, undo, root));
    std::string named;
    for (WINDOW* c = root->first; c; c = c->next) {
      if (std::string(c->windowClass->text.c_str()) != "REC") named += Write(c);
    }
    Window_Destroy(root);
    return named;
  };
  std::string fewUndo, manyUndo;
  const std::string few = run(0, &fewUndo);
  const std::string many = run(40, &manyUndo);
  EXPECT_EQ(few, many);
  EXPECT_EQ(fewUndo, manyUndo);
  EXPECT_NE(std::string::npos, few.find("text=\"renamed\" x=\"11\" y=\"21\""));
}

// Lookups, free ids and copies among many siblings ask each window for its
// text a bounded number of times, not once per element.
TEST_F(XmlWindowTest, ManySiblingsLoadInLinearWork) {
  const int32_t n = 3000;
  std::string text;
  for (int32_t i = 1; i <= n; ++i) {
    text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" id=\"" + std::to_string(i) +
            "\"/>";
  }
  std::string byText;
  for (int32_t i = 1; i <= n; ++i) byText += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" x=\"1\"/>";
  std::string setIds = "<SETID id=\"1\">";
  for (int32_t i = 1; i <= n; i += 3) setIds += "<WINDOW class=\"ITEM\" id=\"" + std::to_string(i) + "\"/>";
  setIds += "</SETID>";
  std::string copies = "<COPY>";
  for (int32_t i = 0; i < 500; ++i) copies += "<WINDOW class=\"ITEM\" text=\"copy\" id=\"1\"/>";
  copies += "</COPY>";

  g_textRequests = 0;
  ASSERT_EQ(1, Load(text));  // creates every window
  ASSERT_EQ(1, Load(text));  // finds every window by text and id
  ASSERT_EQ(1, Load(byText));  // finds every window by text alone
  ASSERT_EQ(n, root_->count);
  ASSERT_EQ(1, Load(setIds));
  ASSERT_EQ(1, Load(copies));
  EXPECT_EQ(n + 500, root_->count);
  EXPECT_LT(g_textRequests, 20 * n) << "texts asked per element, not per sibling";

  // Every id stays unique, each SETID took the first free one at or above 1
  // (beyond n: every id up to n was taken; the window that has 1 keeps it)
  // and each copy one above the largest.
  std::vector<uint32_t> ids;
  for (WINDOW* c = root_->first; c; c = c->next) ids.push_back(c->id);
  std::vector<uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
  EXPECT_EQ(1u, ids[0]) << "already carries the id";
  EXPECT_EQ(uint32_t(n) + 1, ids[3]);
  EXPECT_EQ(4u, ids[6]) << "the id the window before gave up";
  EXPECT_EQ(7u, ids[9]);
  EXPECT_EQ(sorted.back(), ids.back());
  EXPECT_EQ(ids[size_t(n)] + 499, ids.back());
}

TEST(WindowIdSet, FirstFreeAndLargestFollowAddsAndRemoves) {
  WindowIdSet set;
  EXPECT_EQ(0u, set.largest());
  EXPECT_EQ(5u, set.firstFree(5));
  for (uint32_t id : {1u, 2u, 3u, 5u, 5u, UINT32_MAX, UINT32_MAX - 1, 0u}) set.add(id);
  EXPECT_EQ(4u, set.firstFree(1));
  EXPECT_EQ(4u, set.firstFree(0));
  EXPECT_EQ(6u, set.firstFree(5));
  EXPECT_EQ(4u, set.firstFree(UINT32_MAX - 1)) << "wraps past the top to the first free";
  EXPECT_EQ(UINT32_MAX, set.largest());
  set.remove(5);
  EXPECT_EQ(6u, set.firstFree(5)) << "one of two uses is left";
  set.remove(5);
  EXPECT_EQ(5u, set.firstFree(5));
  set.remove(2);
  EXPECT_EQ(2u, set.firstFree(1));
  EXPECT_EQ(4u, set.firstFree(3));
  set.remove(UINT32_MAX);
  EXPECT_EQ(UINT32_MAX - 1, set.largest());
  EXPECT_EQ(UINT32_MAX, set.firstFree(UINT32_MAX - 1));
  set.remove(1234);  // not in the set: nothing changes
  EXPECT_EQ(UINT32_MAX - 1, set.largest());
}

}  // namespace
