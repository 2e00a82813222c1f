// The preference store: typed reads, the file format, damaged files, killed
// and failing writers.
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

namespace fs = std::filesystem;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An independent writer of the file format: magic, count, records
// {type, 0, name length u16, data length u32, name, data}, CRC-32.
struct Record {
  uint8_t type;
  std::string name;
  std::string data;
};

uint32_t BitwiseCrc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void AppendU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

std::string Encode(const std::vector<Record>& records) {
  std::string s("TVPREFS\x01", 8);
  AppendU32(s, uint32_t(records.size()));
  for (const Record& r : records) {
    s.push_back(char(r.type));
    s.push_back(0);
    s.push_back(char(r.name.size() & 0xFF));
    s.push_back(char(r.name.size() >> 8));
    AppendU32(s, uint32_t(r.data.size()));
    s += r.name + r.data;
  }
  AppendU32(s, BitwiseCrc32(s));
  return s;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    Prefs_ForgetApplicationCodeForTests();
    ASSERT_EQ(Prefs_RecordApplicationCode(FourCC("PRFT")), 1);
    file_ = dir_ + "/Tollivarne/PRFT.prefs";
  }
  void TearDown() override {
    Os_SetAtomicWriteHook(nullptr);
    Prefs_ForgetApplicationCodeForTests();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ + "/Tollivarne")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
  std::string file_;
};

TEST_F(PrefsTest, NothingBeforeTheApplicationCodeIsKnown) {
  Prefs_ForgetApplicationCodeForTests();
  uint32_t v = 7;
  EXPECT_EQ(Prefs_WriteBinary("Flags", &v, 4), 0);
  EXPECT_EQ(Prefs_ReadBinary("Flags", &v, 4), 0);
  cstring<64> key("unchanged");
  EXPECT_EQ(Prefs_FormatRegistryKey(&key), 0);
  EXPECT_STREQ(key.c_str(), "unchanged");
  EXPECT_EQ(Prefs_DeleteAll(), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/Tollivarne"));

  // The code is recorded once and stays.
  EXPECT_EQ(Prefs_RecordApplicationCode(FourCC("VXED")), 1);
  EXPECT_EQ(Prefs_RecordApplicationCode(FourCC("ZWRQ")), 0);
  EXPECT_EQ(Prefs_GetApplicationCode(), FourCC("VXED"));
  dstring path;
  ASSERT_EQ(Prefs_FormatRegistryKey(&path), 1);
  EXPECT_EQ(std::string(path.c_str()), dir_ + "/Tollivarne/VXED.prefs");
}

TEST_F(PrefsTest, ReadsMatchTypeAndSizeExactly) {
  const uint32_t number = 0xA1B2C3D4u;
  const uint8_t one = 0x5A;
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  ASSERT_EQ(Prefs_WriteBinary("One", &one, 1), 1);
  ASSERT_EQ(Prefs_WriteBinary("Eight", eight, 8), 1);
  ASSERT_EQ(Prefs_WriteText("Text", "abcd"), 1);

  struct Case {
    const char* name;
    int32_t size;
    int32_t expected;
  };
  const Case cases[] = {
      {"Number", 4, 1}, {"Number", 8, 0}, {"Number", 2, 0}, {"NUMBER", 4, 1},  // names ignore case
      {"One", 1, 1},    {"One", 4, 0},    {"Eight", 8, 1},  {"Eight", 4, 0},
      {"Eight", 9, 0},  {"Text", 4, 0},  // a 4-byte text is not a number
      {"Text", 5, 0},   {"Missing", 4, 0}, {"", 4, 0},
  };
  for (const Case& c : cases) {
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(Prefs_ReadBinary(c.name, buffer, c.size), c.expected) << c.name << " " << c.size;
    if (!c.expected) {
      for (uint8_t b : buffer) ASSERT_EQ(b, 0xEE) << c.name << ": a failed read touched the buffer";
    }
  }
  uint32_t readNumber = 0;
  ASSERT_EQ(Prefs_ReadBinary("Number", &readNumber, 4), 1);
  EXPECT_EQ(readNumber, number);
  uint8_t buffer[8];
  EXPECT_EQ(Prefs_ReadBinary(nullptr, buffer, 4), 0);
  EXPECT_EQ(Prefs_ReadBinary("Number", nullptr, 4), 0);
  EXPECT_EQ(Prefs_ReadBinary("Number", buffer, 0), 0);

  // A 4-byte binary value written by another tool is not a number.
  WriteAll(file_, Encode({{2, "Raw4", std::string("\x01\x02\x03\x04", 4)}}));
  EXPECT_EQ(Prefs_ReadBinary("Raw4", buffer, 4), 0);
}

// Reads may reuse what they parsed, but only while the file holds the same
// bytes: a file rewritten in place by another writer, even to the same size
// and within the same clock tick, is read afresh.
TEST_F(PrefsTest, ReadsFollowEveryChangeOfTheFileBytes) {
  const uint32_t number = 1;
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  struct Step {
    std::string bytes;
    int32_t readable;
    uint32_t value;
  } steps[] = {
      {Encode({{1, "Number", std::string("\x02\0\0\0", 4)}}), 1, 2},
      {Encode({{1, "Number", std::string("\x03\0\0\0", 4)}}), 1, 3},  // same size
      {Encode({{1, "Nomber", std::string("\x03\0\0\0", 4)}}), 0, 0},  // same size, other name
      {Encode({{1, "Number", std::string("\x03\0\0\0", 4)}}), 1, 3},
  };
  for (const Step& step : steps) {
    WriteAll(file_, step.bytes);
    for (int i = 0; i < 2; ++i) {
      uint32_t v = 0;
      EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), step.readable);
      EXPECT_EQ(v, step.value);
    }
  }
  // A write merges into what the file holds now.
  ASSERT_EQ(Prefs_WriteText("Name", "n"), 1);
  uint32_t v = 0;
  EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), 1);
  EXPECT_EQ(v, 3u);
}

// The largest file the limits allow: every value is found by name in any
// case, and a duplicate (even in another case) at the very end is caught.
TEST_F(PrefsTest, AFullFileReadsByNameAndCatchesALateDuplicate) {
  fs::create_directories(dir_ + "/Tollivarne");
  std::vector<Record> records;
  for (int32_t i = 0; i < PREFS_MAX_VALUES; ++i) {
    std::string data(4, 0);
    std::memcpy(data.data(), &i, 4);
    records.push_back({1, "Value" + std::to_string(i), data});
  }
  WriteAll(file_, Encode(records));
  for (int32_t i = 0; i < PREFS_MAX_VALUES; i += 4099) {
    uint32_t v = 0;
    std::string name = (i % 2 ? "VALUE" : "value") + std::to_string(i);
    ASSERT_EQ(Prefs_ReadBinary(name.c_str(), &v, 4), 1) << name;
    EXPECT_EQ(v, uint32_t(i));
  }
  records.back().name = "VALUE0";
  WriteAll(file_, Encode(records));
  uint32_t v = 0;
  EXPECT_EQ(Prefs_ReadBinary("Value1", &v, 4), 0);
  // A full file takes no new value, but an existing one can change.
  records.back().name = "Last";
  WriteAll(file_, Encode(records));
  const uint32_t seven = 7;
  EXPECT_EQ(Prefs_WriteBinary("Value5", &seven, 4), 1);
  EXPECT_EQ(Prefs_ReadBinary("value5", &v, 4), 1);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(Prefs_WriteBinary("Another", &seven, 4), 1);
  EXPECT_EQ(Prefs_ReadBinary("Another", &v, 4), 0);
}

TEST_F(PrefsTest, FileFormatGoldenBytes) {
  const uint32_t number = 0x01020304u;
  ASSERT_EQ(Prefs_WriteBinary("A", &number, 4), 1);
  ASSERT_EQ(Prefs_WriteText("Setup", "x"), 1);
  ASSERT_EQ(Prefs_WriteBinary("B", "\x00\xFF", 2), 1);
  EXPECT_EQ(ReadAll(file_), Encode({{1, "A", std::string("\x04\x03\x02\x01", 4)},
                                    {3, "Setup", std::string("x\0", 2)},
                                    {2, "B", std::string("\x00\xFF", 2)}}));
  // Rewriting a value keeps its place.
  ASSERT_EQ(Prefs_WriteText("SETUP", "yz"), 1);
  EXPECT_EQ(ReadAll(file_), Encode({{1, "A", std::string("\x04\x03\x02\x01", 4)},
                                    {3, "SETUP", std::string("yz\0", 3)},
                                    {2, "B", std::string("\x00\xFF", 2)}}));
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ + "/Tollivarne").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrefsTest, ReadStringRespectsCapacity) {
  ASSERT_EQ(Prefs_WriteText("Seven", "1234567"), 1);
  ASSERT_EQ(Prefs_WriteText("Eight", "12345678"), 1);
  ASSERT_EQ(Prefs_WriteBinary("Bytes", "ab\0cd", 5), 1);

  cstring<8> small("old");
  EXPECT_EQ(Prefs_ReadString("Seven", &small), 1);
  EXPECT_STREQ(small.c_str(), "1234567");
  small.set("old");
  EXPECT_EQ(Prefs_ReadString("Eight", &small), 0);  // does not fit: unchanged
  EXPECT_STREQ(small.c_str(), "old");
  EXPECT_EQ(Prefs_ReadString("Missing", &small), 0);
  EXPECT_STREQ(small.c_str(), "old");
  EXPECT_EQ(Prefs_ReadString("Bytes", &small), 1);  // any type; up to the first NUL
  EXPECT_STREQ(small.c_str(), "ab");

  // The daemon's "Setup" text: half a megabyte into a growing string.
  std::string big(524287, 'q');
  ASSERT_EQ(Prefs_WriteText("Setup", big.c_str()), 1);
  dstring text;
  ASSERT_EQ(Prefs_ReadString("Setup", &text), 1);
  EXPECT_EQ(text.length, 524287);
  EXPECT_EQ(std::string(text.c_str()), big);
}

TEST_F(PrefsTest, DamagedFilesGiveDefaults) {
  const uint32_t number = 42;
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  ASSERT_EQ(Prefs_WriteText("Name", "value"), 1);
  const std::string good = ReadAll(file_);

  std::vector<std::string> damaged;
  for (size_t n = 0; n < good.size(); ++n) damaged.push_back(good.substr(0, n));  // every truncation
  for (size_t i = 0; i < good.size(); i += 3) {
    std::string flipped = good;
    flipped[i] = char(flipped[i] ^ 0x40);
    damaged.push_back(flipped);
  }
  damaged.push_back(good + "junk");
  // Valid checksum, hostile lengths.
  damaged.push_back(Encode({{1, "N", std::string(5, 'x')}}));           // a number of 5 bytes
  damaged.push_back(Encode({{3, "T", "no terminator"}}));                // an unterminated text
  damaged.push_back(Encode({{9, "X", "?"}}));                            // an unknown type
  damaged.push_back(Encode({{2, std::string("a\0b", 3), "?"}}));        // a NUL in a name
  damaged.push_back(Encode({{2, "Same", "1"}, {2, "SAME", "2"}}));      // one name twice
  std::string lying = Encode({{2, "Big", "x"}});
  lying[16] = char(0xFF), lying[17] = char(0xFF), lying[18] = char(0xFF), lying[19] = char(0x7F);
  damaged.push_back(lying);  // a length far past the end

  for (const std::string& bytes : damaged) {
    WriteAll(file_, bytes);
    uint32_t v = 7;
    EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), 0);
    EXPECT_EQ(v, 7u);
    cstring<32> s("default");
    EXPECT_EQ(Prefs_ReadString("Name", &s), 0);
    EXPECT_STREQ(s.c_str(), "default");
  }
}

TEST_F(PrefsTest, WritingOverADamagedFileSetsItAside) {
  const uint32_t number = 42;
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  std::string truncated = ReadAll(file_);
  truncated.resize(truncated.size() - 3);
  WriteAll(file_, truncated);

  ASSERT_EQ(Prefs_WriteText("Name", "fresh"), 1);
  EXPECT_EQ(ReadAll(file_ + ".corrupt"), truncated);  // kept as it was for the user
  uint32_t v = 7;
  EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), 0);  // never merged from the damaged file
  cstring<32> s;
  ASSERT_EQ(Prefs_ReadString("Name", &s), 1);
  EXPECT_STREQ(s.c_str(), "fresh");
}

// Child processes report through their exit status only.
int RunChild(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void KillSelf(const char*) { raise(SIGKILL); }

TEST_F(PrefsTest, AKilledWriterLeavesTheOldFile) {
  const uint32_t number = 42;
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  const std::string before = ReadAll(file_);

  int status = RunChild([] {
    Os_SetAtomicWriteHook(KillSelf);  // dies with the new file complete but not in place
    std::string big(1 << 20, 'n');
    (void)Prefs_WriteBinary("Number", big.data(), int32_t(big.size()));  // the hook ends the child
    _exit(3);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ReadAll(file_), before);
  uint32_t v = 0;
  ASSERT_EQ(Prefs_ReadBinary("Number", &v, 4), 1);
  EXPECT_EQ(v, 42u);

  // The next write clears what the killed writer left behind.
  EXPECT_EQ(FolderEntries().size(), 2u);
  ASSERT_EQ(Prefs_WriteText("Name", "after"), 1);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"PRFT.prefs"});
}

TEST_F(PrefsTest, AFailingWriteKeepsTheOldFileAndAnswers0) {
  const uint32_t number = 42;
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  const std::string before = ReadAll(file_);

  int status = RunChild([] {
    // The disk is "full" past 4 KiB for this process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string big(65536, 'n');
    int32_t result = Prefs_WriteBinary("Big", big.data(), int32_t(big.size()));
    _exit(result == 0 && Error_Get() != nullptr ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must answer 0 with a reason";
  EXPECT_EQ(ReadAll(file_), before);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"PRFT.prefs"});  // no temporary left
}

TEST_F(PrefsTest, DeleteValueAndDeleteAll) {
  const uint32_t number = 42;
  EXPECT_EQ(Prefs_DeleteAll(), 1);  // nothing there yet
  ASSERT_EQ(Prefs_WriteBinary("Number", &number, 4), 1);
  ASSERT_EQ(Prefs_WriteText("Name", "v"), 1);
  EXPECT_EQ(Prefs_DeleteValue("NAME"), 1);
  cstring<8> s;
  EXPECT_EQ(Prefs_ReadString("Name", &s), 0);
  uint32_t v = 0;
  EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), 1);
  EXPECT_EQ(Prefs_DeleteValue("Name"), 1);
  EXPECT_EQ(Prefs_Reset(), 1);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(Prefs_ReadBinary("Number", &v, 4), 0);
}

TEST_F(PrefsTest, ConfigFolderFallsBackToHome) {
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  const char* oldHome = getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", dir_.c_str(), 1);
  const uint32_t number = 1;
  EXPECT_EQ(Prefs_WriteBinary("N", &number, 4), 1);
  EXPECT_TRUE(fs::exists(dir_ + "/.config/Tollivarne/PRFT.prefs"));
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(PrefsTest, BadWriteArgumentsAnswer0) {
  std::string longName(PREFS_MAX_NAME + 1, 'n');
  uint32_t v = 1;
  EXPECT_EQ(Prefs_WriteBinary(longName.c_str(), &v, 4), 0);
  EXPECT_EQ(Prefs_WriteBinary("", &v, 4), 0);
  EXPECT_EQ(Prefs_WriteBinary("N", nullptr, 4), 0);
  EXPECT_EQ(Prefs_WriteBinary("N", &v, 0), 0);
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
