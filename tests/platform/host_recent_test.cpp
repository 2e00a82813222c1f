// The desktop's recently-used list: URIs, the merged text (new list, new
// entry, refreshed entry, another program's entry), refused lists that are
// left as they were, and the file written under XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/host/recent.h"
#include "platform/strings.h"

namespace {

const RecentApplication kApp{"Orvex Editor", "'orvex-editor %u'", "application/xml"};

std::string RecentText(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

std::string Merge(const std::string& existing, const char* uri, const char* stamp, int32_t* ok = nullptr) {
  dstring in, out;
  in.set(existing.c_str());
  const int32_t r = Recent_MergeList(&in, uri, &kApp, stamp, &out);
  if (ok) *ok = r;
  return RecentText(out);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RecentTest, PathsBecomePercentEncodedFileUris) {
  struct Case {
    const char* path;
    const char* uri;
  };
  const Case cases[] = {
      {"/home/u/a.qbml", "file:///home/u/a.qbml"},
      {"/x/My Project (2).qbml", "file:///x/My%20Project%20%282%29.qbml"},
      {"/x/caf\xc3\xa9&<\">.qbml", "file:///x/caf%C3%A9%26%3C%22%3E.qbml"},
      {"/x/\xe9-latin1~_.qbml", "file:///x/%E9-latin1~_.qbml"},
  };
  for (const Case& c : cases) {
    dstring uri;
    ASSERT_EQ(1, Recent_PathToUri(c.path, &uri)) << c.path;
    EXPECT_EQ(c.uri, RecentText(uri));
  }
  dstring uri;
  EXPECT_EQ(0, Recent_PathToUri("relative.qbml", &uri));
  EXPECT_EQ(0, Recent_PathToUri("", &uri));
  EXPECT_EQ(0, Recent_PathToUri(nullptr, &uri));
}

TEST(RecentTest, ANewListHoldsOneBookmark) {
  int32_t ok = 0;
  const std::string text = Merge("", "file:///a.qbml", "2026-01-02T03:04:05.000006Z", &ok);
  ASSERT_EQ(1, ok);
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xbel version=\"1.0\"\n"
      "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
      "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
      ">\n"
      "  <bookmark href=\"file:///a.qbml\" added=\"2026-01-02T03:04:05.000006Z\" "
      "modified=\"2026-01-02T03:04:05.000006Z\" visited=\"2026-01-02T03:04:05.000006Z\">\n"
      "    <info>\n"
      "      <metadata owner=\"http://freedesktop.org\">\n"
      "        <mime:mime-type type=\"application/xml\"/>\n"
      "        <bookmark:applications>\n"
      "          <bookmark:application name=\"Orvex Editor\" exec=\"&apos;orvex-editor %u&apos;\" "
      "modified=\"2026-01-02T03:04:05.000006Z\" count=\"1\"/>\n"
      "        </bookmark:applications>\n"
      "      </metadata>\n"
      "    </info>\n"
      "  </bookmark>\n"
      "</xbel>\n",
      text);
}

const char* kOther =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
    "  <bookmark href=\"file:///other.txt\" added=\"A\" modified=\"M\" visited=\"V\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>\n"
    "      <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" modified=\"M\" count=\"4\"/>\n"
    "    </bookmark:applications></metadata></info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

TEST(RecentTest, OtherEntriesAreKeptAndTheSameFileIsRefreshed) {
  const std::string first = Merge(kOther, "file:///a.qbml", "T1");
  // The other program's entry is unchanged, byte for byte.
  const std::string otherEntry = std::string(kOther).substr(std::string(kOther).find("  <bookmark "),
                                                             std::string(kOther).find("</xbel>") -
                                                                 std::string(kOther).find("  <bookmark "));
  EXPECT_NE(std::string::npos, first.find(otherEntry));
  EXPECT_EQ(2u, Count(first, "<bookmark href="));
  EXPECT_LT(first.find("file:///other.txt"), first.find("file:///a.qbml"));

  const std::string second = Merge(first, "file:///a.qbml", "T2");
  EXPECT_EQ(2u, Count(second, "<bookmark href="));
  EXPECT_NE(std::string::npos, second.find("href=\"file:///a.qbml\" added=\"T1\" modified=\"T2\" visited=\"T2\""));
  EXPECT_NE(std::string::npos, second.find("name=\"Orvex Editor\" exec=\"&apos;orvex-editor %u&apos;\" modified=\"T2\" count=\"2\""));
  EXPECT_NE(std::string::npos, second.find(otherEntry));

  // Another program's entry for the same file gains our record.
  const std::string shared = Merge(kOther, "file:///other.txt", "T3");
  EXPECT_EQ(1u, Count(shared, "<bookmark href="));
  EXPECT_NE(std::string::npos, shared.find("modified=\"T3\" visited=\"T3\""));
  EXPECT_NE(std::string::npos, shared.find("name=\"gedit\" exec=\"&apos;gedit %u&apos;\" modified=\"M\" count=\"4\""));
  EXPECT_NE(std::string::npos, shared.find("name=\"Orvex Editor\""));
  EXPECT_LT(shared.find("name=\"Orvex Editor\""), shared.find("</bookmark:applications>"));
}

TEST(RecentTest, ListsThatAreNotUnderstoodAreRefused) {
  const char* bad[] = {
      "not a list at all",
      "<xbel version=\"1.0\">\n  <bookmark href=\"file:///x\"/>\n",  // unterminated
      "<xbel><bookmark href=\"file:///a.qbml\" added=\"x\"><info>",   // entry never ends
  };
  for (const char* text : bad) {
    int32_t ok = 1;
    const std::string out = Merge(text, "file:///a.qbml", "T", &ok);
    EXPECT_EQ(0, ok) << text;
    EXPECT_TRUE(out.empty());
    EXPECT_GT(Error_Get()->length, 0);
  }
}

class RecentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/recent-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    const char* old = getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string List() {
    std::ifstream in(dir_ + "/data/recently-used.xbel", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, old_;
  bool hadOld_ = false;
};

TEST_F(RecentFileTest, AddingWritesAPrivateListAndMergesLaterAdds) {
  dstring path;
  ASSERT_EQ(1, Recent_GetListPath(&path));
  EXPECT_EQ(dir_ + "/data/recently-used.xbel", RecentText(path));
  ASSERT_EQ(1, Recent_AddFile("/p/one.qbml", &kApp)) << LastErrorText();
  struct stat st {};
  ASSERT_EQ(0, stat(RecentText(path).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(1, Recent_AddFile("/p/two.qbml", &kApp));
  ASSERT_EQ(1, Recent_AddFile("/p/one.qbml", &kApp));
  const std::string text = List();
  EXPECT_EQ(2u, Count(text, "<bookmark href="));
  EXPECT_EQ(1u, Count(text, "count=\"2\""));
  EXPECT_EQ(0, Recent_AddFile("relative.qbml", &kApp));
  // No temporary file is left beside the list.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/data")) {
    EXPECT_EQ("recently-used.xbel", entry.path().filename().string());
  }
}

TEST_F(RecentFileTest, AListThatCannotBeMergedIsLeftAsItWas) {
  std::filesystem::create_directories(dir_ + "/data");
  const std::string broken = "<xbel><bookmark href=\"file:///p/one.qbml\"><info>";
  std::ofstream(dir_ + "/data/recently-used.xbel", std::ios::binary) << broken;
  EXPECT_EQ(0, Recent_AddFile("/p/one.qbml", &kApp));
  EXPECT_EQ(broken, List());
}

TEST_F(RecentFileTest, WithoutXdgDataHomeTheListIsUnderHome) {
  unsetenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", (dir_ + "/home/").c_str(), 1);
  dstring path;
  EXPECT_EQ(1, Recent_GetListPath(&path));
  EXPECT_EQ(dir_ + "/home/.local/share/recently-used.xbel", RecentText(path));
  setenv("XDG_DATA_HOME", "relative/not/used", 1);
  EXPECT_EQ(1, Recent_GetListPath(&path));
  EXPECT_EQ(dir_ + "/home/.local/share/recently-used.xbel", RecentText(path));
  if (home) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
