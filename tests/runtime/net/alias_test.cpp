// Aliases: resolution by path, touch forwarding through real pointer
// records, and targets or aliases that go while a touch is held.
#include "platform/xml.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

class AliasTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start();
    page_ = MakeInterface("Page");
    target_ = Make("Fader", page_);
    ASSERT_NE(nullptr, target_);
    Window_SetRect(target_, 10, 10, 40, 30, 0);
    alias_ = static_cast<OBJECTALIAS*>(
        Window_Create("ALIAS", "", WindowLayout_Of(100, 100, 20, 20), page_, 0, WindowCreatedCallback()));
    ASSERT_NE(nullptr, alias_);
    Read(alias_, "Fader");
    ASSERT_EQ(target_, alias_->target());
    TouchLog().clear();
  }
  void TearDown() override {
    for (PointerRecord* p : pointers_) {
      if (Pointer_IsLive(p)) Pointer_Destroy(p);
    }
    RuntimeTest::TearDown();
  }
  static void Read(WINDOW* alias, const std::string& path) {
    XmlDocument doc;
    const std::string text = "<ALIAS path=\"" + path + "\"/>";
    ASSERT_EQ(1, Xml_Parse(&doc, text.c_str(), nullptr, nullptr));
    XML_TAG* tag = doc.tags.first;
    Window_SendMessage(alias, MSG_XML_READ, reinterpret_cast<intptr_t>(tag), 0, 0);
  }
  PointerRecord* Press(int32_t x, int32_t y) {
    PointerRecord* p = Pointer_Create(x, y, 0, 1);
    EXPECT_NE(nullptr, p);
    pointers_.push_back(p);
    Pointer_SetButtons(p, PF_LEFT);
    return p;
  }
  std::vector<Touch> TouchesOf(uint32_t message) {
    std::vector<Touch> out;
    for (const Touch& t : TouchLog()) {
      if (t.message == message) out.push_back(t);
    }
    return out;
  }

  WINDOW* page_ = nullptr;
  TestObject* target_ = nullptr;
  OBJECTALIAS* alias_ = nullptr;
  std::vector<PointerRecord*> pointers_;
};

TEST_F(AliasTest, AResolvedAliasTakesItsTargetsSizeAndJoinsItsList) {
  EXPECT_EQ(40, alias_->rect.width);
  EXPECT_EQ(30, alias_->rect.height);
  EXPECT_TRUE(Window_IsTransparent(alias_));
  EXPECT_EQ(alias_, target_->aliases.first);
  // The object's size follows to its aliases.
  Window_SetRect(target_, 10, 10, 60, 50, 0);
  EXPECT_EQ(60, alias_->rect.width);
  cstring<256> xml;
  Window_SendMessage(alias_, MSG_XML_WRITE, reinterpret_cast<intptr_t>(&xml), 0, 0);
  EXPECT_STREQ(" path=\"Fader\"", xml.c_str());
}

TEST_F(AliasTest, APathLongerThanItsFieldNamesNothing) {
  std::string longPath(300, 'F');
  Read(alias_, longPath);
  EXPECT_EQ(nullptr, alias_->target());
  EXPECT_EQ(0u, alias_->path.length);
  EXPECT_EQ(nullptr, target_->aliases.first);
  Read(alias_, "Nothing");
  EXPECT_EQ(nullptr, alias_->target());
  Read(alias_, "Page.Fader");  // interfaces are no scopes; the object's path is its name
  EXPECT_EQ(nullptr, alias_->target());
  Read(alias_, "Fader");
  EXPECT_EQ(target_, alias_->target());
  EXPECT_FALSE(HookLogOf("alias:0").empty());
}

TEST_F(AliasTest, ATouchIsForwardedWithARecordOfItsOwnUntilItIsLifted) {
  PointerRecord* p = Press(110, 105);
  std::vector<Touch> downs = TouchesOf(MSG_LBUTTONDOWN);
  ASSERT_EQ(1u, downs.size());
  EXPECT_EQ(target_, downs[0].window);
  EXPECT_NE(p, downs[0].pointer);
  PointerRecord* forwarded = downs[0].pointer;
  EXPECT_TRUE(Pointer_IsLive(forwarded));
  EXPECT_EQ(target_, Pointer_GetWindow(forwarded));
  EXPECT_EQ(10, downs[0].x);
  EXPECT_EQ(5, downs[0].y);

  // Out of the alias: the touch keeps reaching the target.
  Pointer_MoveTo(p, 300, 200);
  std::vector<Touch> moves = TouchesOf(MSG_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(forwarded, moves.back().pointer);
  EXPECT_EQ(200, moves.back().x);
  EXPECT_EQ(100, moves.back().y);

  Pointer_SetButtons(p, 0);
  std::vector<Touch> ups = TouchesOf(MSG_LBUTTONUP);
  ASSERT_EQ(1u, ups.size());
  EXPECT_EQ(forwarded, ups[0].pointer);
  EXPECT_FALSE(Pointer_IsValid(forwarded));
  EXPECT_EQ(0, alias_->forwards.count);
}

TEST_F(AliasTest, ATargetDestroyedMidTouchIsNeverSentToAgain) {
  PointerRecord* p = Press(110, 105);
  ASSERT_EQ(1u, TouchesOf(MSG_LBUTTONDOWN).size());
  PointerRecord* forwarded = TouchesOf(MSG_LBUTTONDOWN)[0].pointer;
  HookLog().clear();
  Window_Destroy(target_);
  EXPECT_EQ(nullptr, alias_->target());
  EXPECT_EQ(0, alias_->forwards.count);
  EXPECT_FALSE(Pointer_IsValid(forwarded));
  EXPECT_FALSE(HookLogOf("alias:0").empty());
  TouchLog().clear();
  Pointer_MoveTo(p, 115, 110);
  Pointer_SetButtons(p, 0);
  EXPECT_TRUE(TouchLog().empty());
  // A new object of that name is found again by the next pass.
  TestObject* again = Make("Fader", page_);
  runtime_->resolveAliases();
  EXPECT_EQ(again, alias_->target());
}

TEST_F(AliasTest, AnAliasDestroyedMidTouchEndsTheTouchOnItsTarget) {
  Press(110, 105);
  PointerRecord* forwarded = TouchesOf(MSG_LBUTTONDOWN)[0].pointer;
  Window_Destroy(alias_);
  std::vector<Touch> ups = TouchesOf(MSG_LBUTTONUP);
  ASSERT_EQ(1u, ups.size());
  EXPECT_EQ(forwarded, ups[0].pointer);
  EXPECT_FALSE(Pointer_IsValid(forwarded));
  EXPECT_EQ(nullptr, target_->aliases.first);
}

TEST_F(AliasTest, AnUnresolvedAliasForwardsNothing) {
  Read(alias_, "Missing");
  PointerRecord* p = Press(105, 105);
  Pointer_SetButtons(p, 0);
  for (const Touch& t : TouchLog()) EXPECT_NE(target_, t.window);
}

}  // namespace
