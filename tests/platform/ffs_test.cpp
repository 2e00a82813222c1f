// FFS through the virtual file system: on the "FLASH" medium for the main
// cases and the exact on-medium bytes, on RAM media for damaged contents.
#include "platform/ffs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/flash.h"
#include "platform/fs_helper.h"
#include "platform/memory.h"
#include "platform/progress.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

bool WriteFile(const std::string& path, const std::string& content) {
  FS_FILE* f = FS_Open(path.c_str(), "w");
  if (!f) return false;
  int32_t n = content.empty() ? 0 : FS_Write(content.data(), 1, int32_t(content.size()), f);
  FS_Close(f);
  return n == int32_t(content.size());
}

std::optional<std::string> ReadFile(const std::string& path) {
  FS_FILE* f = FS_Open(path.c_str(), "r");
  if (!f) return std::nullopt;
  std::string content(size_t(FS_Length(f)), '\0');
  int32_t n = content.empty() ? 0 : FS_Read(content.data(), 1, int32_t(content.size()), f);
  FS_Close(f);
  if (n != int32_t(content.size())) return std::nullopt;
  return content;
}

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = char(x >> 24);
  }
  return s;
}

// Names listed in a directory, with their sizes.
std::map<std::string, int32_t> List(const char* path) {
  std::map<std::string, int32_t> names;
  FS_DIR* d = FS_OpenDir(path);
  if (!d) return names;
  while (FS_ReadDir(d)) names[d->name] = d->size;
  FS_CloseDir(d);
  return names;
}

FfsVolume* Volume(const char* medium) { return (FfsVolume*)FS_FindMedium(medium)->volume; }

std::vector<uint8_t> FlashBytes(int32_t address, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  Flash_RawRead(FLASH_MEDIUM_OFFSET + address, bytes.data(), count);
  return bytes;
}

class FfsFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock_Install(5000, 1000);  // every clock read moves 1 ms on
    ASSERT_NE(FFS_Register(), nullptr);
    ASSERT_NE(Flash_CreateVolume(), nullptr);
    ASSERT_EQ(FS_Format("FLASH", "DATA", "FFS"), 1);
    ASSERT_EQ(FS_Mount("FLASH"), 1);
  }
  void TearDown() override {
    FS_Unmount("FLASH");
    FFS_Unregister();
    Flash_Shutdown();
    FakeClock_Remove();
  }
  void Remount() {
    ASSERT_EQ(FS_Unmount("FLASH"), 1);
    ASSERT_EQ(FS_Mount("FLASH"), 1);
  }
};

constexpr int32_t C = 65536;

TEST_F(FfsFlashTest, FormatGivesNinetySixClusters) {
  dstring medium, driver;
  int32_t total = 0, free = 0;
  ASSERT_EQ(FS_GetVolumeInfo("DATA:", &medium, &driver, &total, &free), 1);
  EXPECT_STREQ(medium.c_str(), "FLASH");
  EXPECT_STREQ(driver.c_str(), "FFS");
  EXPECT_EQ(total, 6291456);
  EXPECT_EQ(free, 92 * C);
  FfsVolume* v = Volume("FLASH");
  EXPECT_EQ(v->clusterCount, 96);
  EXPECT_EQ(v->clusterSize, C);
  EXPECT_STREQ(v->common.label, "DATA");
  EXPECT_EQ(v->erasedCount, 92);
  EXPECT_EQ(v->toEraseCount, 0);
  // A second format of the mounted medium is refused.
  EXPECT_EQ(FS_Format("FLASH", "X", "FFS"), 0);
  EXPECT_EQ(LastError(), "Storage Media 'FLASH' is still Mounted.");
}

TEST_F(FfsFlashTest, GoldenBytesOfSuperblockTableAndRecord) {
  const std::vector<uint8_t> superblock = {
      'F', 'F', 'S', 0,    'D', 'A', 'T', 'A', 0, 0, 0, 0, 0, 0, 0, 0,
      0x00, 0x00, 0x60, 0x00,  // total 6291456
      0x00, 0x00, 0x01, 0x00,  // cluster size 65536
      0x60, 0x00,              // 96 clusters
      0x00, 0x00,              // generation 0
      0, 0, 0, 0x08};
  EXPECT_EQ(FlashBytes(0, 32), superblock);
  EXPECT_EQ(FlashBytes(C, 32), std::vector<uint8_t>(32, 0xFF));  // the other root copy
  const std::vector<uint8_t> table = {0x00, 0x00, 0xFF, 0x7F, 0x03, 0x00, 0xFF, 0x7F, 0xFF, 0xFF};
  EXPECT_EQ(FlashBytes(2 * C, 10), table);
  EXPECT_EQ(FlashBytes(3 * C, 2), (std::vector<uint8_t>{0xFF, 0xFF}));

  ASSERT_TRUE(WriteFile("HELLO.TXT", Pattern(100000, 1)));
  const std::vector<uint8_t> record = {
      'H', 'E', 'L', 'L', 'O', '.', 'T', 'X', 'T', 0, 0, 0, 0, 0, 0, 0,
      0xA0, 0x86, 0x01, 0x00,                          // size 100000
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // not read for files
      0x5F, 0x00,                                      // first cluster 95
      0xA2,                                            // checksum
      0x01};                                           // file
  EXPECT_EQ(FlashBytes(32, 32), record);
  // The chain 95 -> 94 -> end in the table.
  EXPECT_EQ(FlashBytes(2 * C + 2 * 94, 4), (std::vector<uint8_t>{0xFF, 0x7F, 0x5E, 0x00}));
  // The data starts at cluster 95.
  std::string data = Pattern(100000, 1);
  std::vector<uint8_t> start = FlashBytes(95 * C, 8);
  EXPECT_EQ(std::memcmp(start.data(), data.data(), 8), 0);

  ASSERT_EQ(FS_MakeDir("SUB"), 1);
  // The ".." record at the start of the new directory's first cluster (93).
  const std::vector<uint8_t> dotdot = {
      '.', '.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x00, 0x00,  // generation 0
      0x00, 0x00,  // parent: the root
      0x5C, 0x02};
  EXPECT_EQ(FlashBytes(93 * C, 32), dotdot);
}

TEST_F(FfsFlashTest, AHundredThousandBytesTakeTwoClusters) {
  std::string data = Pattern(100000, 2);
  ASSERT_TRUE(WriteFile("big", data));
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 90 * C);
  EXPECT_EQ(ReadFile("big"), data);
  EXPECT_EQ(List("."), (std::map<std::string, int32_t>{{"big", 100000}}));
  Remount();
  EXPECT_EQ(ReadFile("DATA:big"), data);
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 90 * C);

  // Reading in odd chunks across the cluster boundary.
  FS_FILE* f = FS_Open("big", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FS_Seek(f, 65530, 0), 65530);
  char chunk[13];
  ASSERT_EQ(FS_Read(chunk, 1, 13, f), 13);
  EXPECT_EQ(std::string(chunk, 13), data.substr(65530, 13));
  EXPECT_EQ(FS_Seek(f, 5, 2), 99995);
  EXPECT_EQ(FS_Read(chunk, 1, 13, f), 5);
  FS_Close(f);
}

TEST_F(FfsFlashTest, FilesAreWrittenOnce) {
  ASSERT_TRUE(WriteFile("f", "0123456789abcdefghij"));
  FS_FILE* r = FS_Open("f", "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FS_Write("x", 1, 1, r), 0);  // opened for reading
  FS_Close(r);

  FS_FILE* w = FS_Open("g", "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FS_Seek(w, 0, 0), 0);  // no cluster yet
  ASSERT_EQ(FS_Write("0123456789abcdefghij", 1, 20, w), 20);
  EXPECT_EQ(FS_Seek(w, 0, 0), 0);
  EXPECT_EQ(FS_Write("XXXXXXXXXX", 1, 10, w), 10);  // skipped, counted as written
  EXPECT_EQ(FS_Tell(w), 10);
  EXPECT_EQ(FS_Write("XXXXXXXXXXYYY", 1, 13, w), 13);  // 10 skipped, 3 appended
  FS_Close(w);
  EXPECT_EQ(ReadFile("g"), "0123456789abcdefghijYYY");
}

TEST_F(FfsFlashTest, DeletedClustersAreErasedInTheBackground) {
  ASSERT_TRUE(WriteFile("big", Pattern(100000, 3)));
  FfsVolume* v = Volume("FLASH");
  ASSERT_EQ(FS_Delete("big"), 1);
  EXPECT_FALSE(ReadFile("big"));
  EXPECT_EQ(v->toEraseCount, 2);
  EXPECT_EQ(v->common.freeBytes, 92 * C);
  FakeClock_SetStep(0);
  const int64_t last = FakeClock_Microseconds() / 1000;
  FS_FlushAll();  // not a second yet
  EXPECT_EQ(v->toEraseCount, 2);
  FakeClock_SetMilliseconds(last + 1000);
  FS_FlushAll();
  EXPECT_EQ(v->toEraseCount, 1);
  EXPECT_EQ(v->erasedCount, 91);
  EXPECT_EQ(v->tableChanged, 1);
  FS_FlushAll();  // the device is busy with that erase
  EXPECT_EQ(v->toEraseCount, 1);
  FakeClock_AdvanceMilliseconds(501);
  FS_FlushAll();
  EXPECT_EQ(v->toEraseCount, 0);
  EXPECT_EQ(v->erasedCount, 92);
  EXPECT_EQ(v->table[95], FFS_CLUSTER_ERASED);
  FakeClock_SetStep(1000);
  // The table in memory goes out with the next close that needs it; a
  // remount before that erases the clusters again, harmlessly.
  Remount();
  EXPECT_EQ(Volume("FLASH")->toEraseCount, 2);
}

TEST_F(FfsFlashTest, LongNamesTakeSeveralRecords) {
  const std::string twenty = "abcdefghijklmnopqrst";
  ASSERT_TRUE(WriteFile(twenty, "x"));
  std::vector<uint8_t> first = FlashBytes(32, 32);
  std::vector<uint8_t> second = FlashBytes(64, 32);
  EXPECT_EQ(first[31], 0x81);
  EXPECT_EQ(second[31], 0x00);
  EXPECT_EQ(second[30], 0x00);
  EXPECT_EQ(std::string((char*)second.data(), 4), "qrst");
  EXPECT_EQ(second[4], 0);
  EXPECT_EQ(first[30], FFS_NameChecksum(twenty.c_str(), 20));
  EXPECT_EQ(List(".").count(twenty), 1u);

  std::string longest(128, 'n');
  ASSERT_TRUE(WriteFile(longest, "y"));
  EXPECT_EQ(ReadFile(longest), "y");
  std::string tooLong(129, 'n');
  EXPECT_EQ(FS_Open(tooLong.c_str(), "w"), nullptr);
  EXPECT_EQ(LastError(), "Path Not Found");
}

TEST_F(FfsFlashTest, NamesCompareWithoutRegardToCase) {
  ASSERT_TRUE(WriteFile("MyFile", "content"));
  EXPECT_EQ(ReadFile("myfile"), "content");
  EXPECT_EQ(ReadFile("MYFILE"), "content");
  EXPECT_EQ(FFS_NameChecksum("MyFile", 6), FFS_NameChecksum("myfile", 6));
  // Spaces and tabs around a name, and tabs inside it, are dropped.
  EXPECT_EQ(ReadFile(" My\tFile\t "), "content");
}

TEST_F(FfsFlashTest, ErrorsOfTheFileOperations) {
  ASSERT_EQ(FS_MakeDir("dir"), 1);
  ASSERT_TRUE(WriteFile("file", "x"));
  struct Case {
    const char* what;
    bool (*call)();
    const char* error;
  };
  const Case cases[] = {
      {"read a missing file", [] { return FS_Open("nothing", "r") != nullptr; }, "File Not Found"},
      {"read a directory", [] { return FS_Open("dir", "r") != nullptr; }, "File Not Found"},
      {"create below a missing directory", [] { return FS_Open("none/x", "w") != nullptr; },
       "Path Not Found"},
      {"create below a file", [] { return FS_Open("file/x", "w") != nullptr; }, "Path Not Found"},
      {"create over a directory", [] { return FS_Open("dir", "w") != nullptr; }, "Invalid Path"},
      {"create the directory itself", [] { return FS_Open(".", "w") != nullptr; }, "Invalid Path"},
      {"delete a missing file", [] { return FS_Delete("nothing") != 0; }, "File Not Found"},
      {"delete the root", [] { return FS_Delete(".") != 0; }, "File Not Found"},
      {"delete a directory's .. record", [] { return FS_Delete("dir/..") != 0; }, "File Not Found"},
      {"rename a missing file", [] { return FS_Rename("nothing", "x") != 0; }, "Source Path Not Found"},
      {"rename onto a file", [] { return FS_Rename("dir", "file") != 0; }, "Destination Already Exist"},
      {"rename below a missing directory", [] { return FS_Rename("file", "none/x") != 0; },
       "Destination Already Exist"},
      {"make a directory over a file", [] { return FS_MakeDir("file") != 0; }, "Failed to make directory"},
      {"make a directory without a name", [] { return FS_MakeDir("DATA:") != 0; }, "Invalid Parameter"},
      {"make a directory below a missing one", [] { return FS_MakeDir("none/d") != 0; }, "Path Not Found"},
      {"list a file", [] { return FS_OpenDir("file") != nullptr; }, "Path Not Found"},
      {"list a missing directory", [] { return FS_OpenDir("none") != nullptr; }, "Path Not Found"},
  };
  for (const Case& c : cases) {
    Error_Clear();
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(LastError(), c.error) << c.what;
  }
  // Nothing changed.
  EXPECT_EQ(ReadFile("file"), "x");
  EXPECT_EQ(List(".").size(), 2u);
  EXPECT_EQ(List("dir").size(), 1u);  // ".."
}

TEST_F(FfsFlashTest, DirectoriesHoldEntriesAndAreListed) {
  ASSERT_EQ(FS_MakeDir("d"), 1);
  ASSERT_EQ(FS_MakeDir("d"), 1);  // exists already: success
  ASSERT_EQ(FS_MakeDir("d/e"), 1);
  ASSERT_TRUE(WriteFile("d/e/f", "deep"));
  ASSERT_TRUE(WriteFile("top", "t"));
  EXPECT_EQ(ReadFile("d\\e\\f"), "deep");
  EXPECT_EQ(ReadFile("d/e/../e/./f"), "deep");
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, (92 - 4 - 2) * C);

  auto root = List(".");
  EXPECT_EQ(root.size(), 2u);  // the superblock is not listed
  EXPECT_EQ(root.count("d"), 1u);
  EXPECT_EQ(root.count("top"), 1u);
  auto d = List("d");
  EXPECT_EQ(d, (std::map<std::string, int32_t>{{"..", 0}, {"e", -1}}));
  FS_DIR* dir = FS_OpenDir("d");
  ASSERT_NE(dir, nullptr);
  int directories = 0;
  while (FS_ReadDir(dir)) directories += (dir->attributes & FS_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  FS_CloseDir(dir);
  EXPECT_EQ(directories, 2);
  Remount();
  EXPECT_EQ(ReadFile("d/e/f"), "deep");
}

TEST_F(FfsFlashTest, OnlyEmptyDirectoriesAreDeleted) {
  ASSERT_EQ(FS_MakeDir("d"), 1);
  ASSERT_TRUE(WriteFile("d/f", "x"));
  EXPECT_EQ(FS_Delete("d"), 0);
  EXPECT_EQ(LastError(), "Directory Not Empty");
  EXPECT_EQ(ReadFile("d/f"), "x");
  ASSERT_EQ(FS_Delete("d/f"), 1);
  ASSERT_EQ(FS_Delete("d"), 1);
  EXPECT_EQ(List(".").size(), 0u);
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 92 * C);
  EXPECT_EQ(Volume("FLASH")->toEraseCount, 3);
}

TEST_F(FfsFlashTest, RenameMovesTheEntryAndKeepsTheData) {
  ASSERT_TRUE(WriteFile("a", "alpha"));
  ASSERT_TRUE(WriteFile("b", "beta"));
  ASSERT_EQ(FS_MakeDir("d"), 1);
  EXPECT_EQ(FS_Rename("a", "b"), 0);
  EXPECT_EQ(LastError(), "Destination Already Exist");
  EXPECT_EQ(ReadFile("a"), "alpha");
  EXPECT_EQ(ReadFile("b"), "beta");

  ASSERT_EQ(FS_Rename("a", "d/moved with a long name"), 1);
  EXPECT_FALSE(ReadFile("a"));
  EXPECT_EQ(ReadFile("d/moved with a long name"), "alpha");
  ASSERT_EQ(FS_Rename("d", "e"), 1);
  EXPECT_EQ(ReadFile("e/moved with a long name"), "alpha");
  // A directory moved to another parent finds its new parent through "..".
  ASSERT_EQ(FS_MakeDir("p"), 1);
  ASSERT_TRUE(WriteFile("p/marker", "in p"));
  ASSERT_EQ(FS_MakeDir("e/sub"), 1);
  ASSERT_EQ(FS_Rename("e/sub", "p/sub"), 1);
  EXPECT_EQ(ReadFile("p/sub/../marker"), "in p");
  ASSERT_EQ(FS_Rename("p/sub", "e/sub2"), 1);  // and back into the other copy
  EXPECT_EQ(ReadFile("e/sub2/../moved with a long name"), "alpha");
  ASSERT_EQ(FS_Delete("e/sub2"), 1);
  ASSERT_EQ(FS_Delete("p/marker"), 1);
  ASSERT_EQ(FS_Delete("p"), 1);
  // A directory cannot move below itself.
  EXPECT_EQ(FS_Rename("e", "e/inner"), 0);
  EXPECT_EQ(LastError(), "Invalid Path");
  Remount();
  EXPECT_EQ(ReadFile("e/moved with a long name"), "alpha");
  EXPECT_EQ(List("."), (std::map<std::string, int32_t>{{"b", 4}, {"e", -1}}));
}

TEST_F(FfsFlashTest, ReplacingAFileKeepsTheOldOneUntilTheNewIsClosed) {
  ASSERT_TRUE(WriteFile("f", "old"));
  FS_FILE* w = FS_Open("f", "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ReadFile("f"), "old");
  ASSERT_EQ(FS_Write("new!", 1, 4, w), 4);
  FS_Close(w);
  EXPECT_EQ(ReadFile("f"), "new!");
  EXPECT_EQ(List("."), (std::map<std::string, int32_t>{{"f", 4}}));
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 91 * C);
}

TEST_F(FfsFlashTest, OpenFilesCannotBeDeletedRenamedOrReplaced) {
  ASSERT_TRUE(WriteFile("f", "data"));
  FS_FILE* r = FS_Open("F", "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FS_Delete("f"), 0);
  EXPECT_EQ(LastError(), "File is in use");
  EXPECT_EQ(FS_Rename("f", "g"), 0);
  EXPECT_EQ(LastError(), "File is in use");
  EXPECT_EQ(FS_Open("f", "w"), nullptr);
  EXPECT_EQ(LastError(), "File is in use");
  FS_FILE* second = FS_Open("f", "r");  // reading twice is fine
  ASSERT_NE(second, nullptr);
  FS_Close(second);
  FS_Close(r);
  EXPECT_EQ(FS_Rename("f", "g"), 1);
  EXPECT_EQ(FS_Delete("g"), 1);
}

TEST_F(FfsFlashTest, TheDiskFillsUpAndTheWrittenPartStays) {
  std::string data = Pattern(size_t(93) * C, 4);
  FS_FILE* w = FS_Open("huge", "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FS_Write(data.data(), 1, int32_t(data.size()), w), 92 * C);
  EXPECT_EQ(LastError(), "Disk is full");
  FS_Close(w);
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 0);
  std::optional<std::string> back = ReadFile("huge");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), size_t(92) * C);
  EXPECT_TRUE(*back == data.substr(0, size_t(92) * C));
  EXPECT_EQ(FS_MakeDir("d"), 0);
  EXPECT_EQ(LastError(), "Disk is full");
  // Freed clusters come back through the to-erase list.
  ASSERT_EQ(FS_Delete("huge"), 1);
  ASSERT_TRUE(WriteFile("small", "s"));
  EXPECT_EQ(ReadFile("small"), "s");
  EXPECT_EQ(Volume("FLASH")->tableChanged, 0);  // the close wrote the table
  Remount();
  EXPECT_EQ(ReadFile("small"), "s");
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 91 * C);
}

// The root cluster holds 2048 records; names of 128 characters take 8.
std::string EightRecordName(int i) {
  std::string name = std::to_string(i);
  return name + std::string(128 - name.size(), '_');
}

TEST_F(FfsFlashTest, AFullRootIsCompactedIntoItsOtherCluster) {
  for (int i = 0; i < 255; i++) ASSERT_TRUE(WriteFile(EightRecordName(i), "")) << i;
  // 1 + 255 x 8 = 2041 records: seven blank ones are left.
  ASSERT_EQ(FS_Delete(EightRecordName(7).c_str()), 1);
  ASSERT_TRUE(WriteFile(EightRecordName(300), "after"));
  std::vector<uint8_t> superblock = FlashBytes(C, 32);
  EXPECT_EQ(superblock[0], 'F');
  EXPECT_EQ(superblock[26], 1);  // generation 1 in cluster 1
  EXPECT_EQ(Volume("FLASH")->directoryCache[0], 1);
  EXPECT_EQ(ReadFile(EightRecordName(300)), "after");
  EXPECT_TRUE(ReadFile(EightRecordName(254)));
  Remount();
  EXPECT_EQ(Volume("FLASH")->directoryCache[0], 1);
  EXPECT_EQ(Volume("FLASH")->superblock[26], 1);
  EXPECT_EQ(ReadFile(EightRecordName(300)), "after");
  {
    auto names = List(".");
    EXPECT_EQ(names.size(), 255u);
    for (int i = 0; i < 255; i++) {
      if (i != 7 && !names.count(EightRecordName(i))) ADD_FAILURE() << "missing " << i;
    }
  }
  // Now the root is full of live records.
  EXPECT_EQ(FS_Open(EightRecordName(301).c_str(), "w"), nullptr);
  EXPECT_EQ(LastError(), "Directory is Full");
  // A rename that compacts the directory finds its source again: the old
  // name goes and only the new one reaches the data.
  ASSERT_EQ(FS_Delete(EightRecordName(8).c_str()), 1);
  ASSERT_TRUE(WriteFile("short", "moved data"));  // fills the blank run
  ASSERT_EQ(FS_Rename("short", EightRecordName(302).c_str()), 1);
  EXPECT_EQ(Volume("FLASH")->directoryCache[0], 0);  // compacted back into cluster 0
  EXPECT_FALSE(ReadFile("short"));
  EXPECT_EQ(ReadFile(EightRecordName(302)), "moved data");
  Remount();
  EXPECT_FALSE(ReadFile("short"));
  EXPECT_EQ(ReadFile(EightRecordName(302)), "moved data");
  EXPECT_EQ(Volume("FLASH")->common.freeBytes, 90 * C);
}

// ---------------------------------------------------------------------------
// Damaged media on a RAM device (16 clusters).

class FfsRamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock_Install(5000, 1000);
    ASSERT_NE(FFS_Register(), nullptr);
    device_.bytes.assign(size_t(16) * C, 0xFF);
    medium_ = RamDevice_CreateMedium(&device_, "RAM", 2, C);
    ASSERT_NE(medium_, nullptr);
    ASSERT_EQ(FS_Format("RAM", "R", "FFS"), 1);
    ASSERT_EQ(FS_Mount("RAM"), 1);
  }
  void TearDown() override {
    FS_DeleteMedium(medium_);
    FFS_Unregister();
    FakeClock_Remove();
  }
  void Remount() {
    ASSERT_EQ(FS_Unmount("RAM"), 1);
    // The unit buffer may hold bytes the test changed behind its back.
    medium_->cachedUnit = -1;
    ASSERT_EQ(FS_Mount("RAM"), 1);
  }
  void Poke16(int32_t address, uint16_t value) {
    device_.bytes[size_t(address)] = uint8_t(value);
    device_.bytes[size_t(address) + 1] = uint8_t(value >> 8);
  }
  void Poke32(int32_t address, uint32_t value) {
    Poke16(address, uint16_t(value));
    Poke16(address + 2, uint16_t(value >> 16));
  }
  RamDevice device_;
  StorageMedium* medium_ = nullptr;
};

TEST_F(FfsRamTest, SmallMediaAreRefused) {
  RamDevice small;
  small.bytes.assign(5 * C - 2, 0xFF);
  StorageMedium* m = RamDevice_CreateMedium(&small, "SMALL", 2, C);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FS_Format("SMALL", "S", "FFS"), 0);
  EXPECT_EQ(LastError(), "Disk too small");
  EXPECT_EQ(FS_Mount("SMALL"), 0);
  FS_DeleteMedium(m);
}

TEST_F(FfsRamTest, AnErasedMediumMountsOnlyAfterAFormat) {
  RamDevice blank;
  blank.bytes.assign(size_t(8) * C, 0xFF);
  StorageMedium* m = RamDevice_CreateMedium(&blank, "BLANK", 2, C);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FS_Mount("BLANK"), 0);
  EXPECT_EQ(m->volume, nullptr);
  ASSERT_EQ(FS_Format("BLANK", "A label longer than eleven", nullptr), 1);
  ASSERT_EQ(FS_Mount("BLANK"), 1);
  FS_VOLUME* volume = m->volume;
  EXPECT_EQ(FS_Mount("BLANK"), 1);
  EXPECT_EQ(m->volume, volume);
  EXPECT_STREQ(volume->label, "A label lon");
  EXPECT_EQ(volume->freeBytes, 4 * C);
  FS_DeleteMedium(m);
}

TEST_F(FfsRamTest, FormatReportsItsProgress) {
  std::vector<std::pair<int32_t, int32_t>> reports;
  Platform_SetProgressHook(
      [](void* user, int32_t done, int32_t total) {
        ((std::vector<std::pair<int32_t, int32_t>>*)user)->push_back({done, total});
      },
      &reports);
  ASSERT_EQ(FS_Unmount("RAM"), 1);
  ASSERT_EQ(FS_Format("RAM", "R", "FFS"), 1);
  Platform_SetProgressHook(nullptr, nullptr);
  ASSERT_EQ(reports.size(), 16u);  // one report before each cluster's erase
  EXPECT_EQ(reports.front(), std::make_pair(0, 16 * C));
  EXPECT_EQ(reports.back(), std::make_pair(15 * C, 16 * C));
  ASSERT_EQ(FS_Format("RAM", "R", "FFS"), 1);
  EXPECT_EQ(reports.size(), 16u);  // the hook is gone
}

TEST_F(FfsRamTest, ChainsReadFromTheMediumAreBounded) {
  ASSERT_TRUE(WriteFile("a", Pattern(3 * C, 5)));  // clusters 15 -> 14 -> 13
  FfsVolume* v = Volume("RAM");
  ASSERT_EQ(v->table[15], 14);
  ASSERT_EQ(v->table[14], 13);
  // A chain entry beyond the cluster count ends the chain.
  Poke16(v->tableAddress + 2 * 14, 0x1234);
  Remount();
  v = Volume("RAM");
  std::string out(size_t(3) * C, '\0');
  FS_FILE* f = FS_Open("a", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FS_Read(out.data(), 1, int32_t(out.size()), f), 2 * C);
  FS_Close(f);
  // Cluster 13 is no longer reached and went back to the free clusters.
  EXPECT_EQ(v->toEraseCount, 1);
  EXPECT_EQ(v->common.freeBytes, 10 * C);

  // A cycle 15 -> 14 -> 15: deleting frees each cluster once.
  Poke16(v->tableAddress + 2 * 14, 15);
  Remount();
  v = Volume("RAM");
  f = FS_Open("a", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FS_Seek(f, 3 * C - 1, 0), 3 * C - 1);
  FS_Close(f);
  ASSERT_EQ(FS_Delete("a"), 1);
  EXPECT_EQ(v->toEraseCount, 3);
  EXPECT_EQ(v->common.freeBytes, 12 * C);
  Remount();
  EXPECT_EQ(Volume("RAM")->common.freeBytes, 12 * C);
}

TEST_F(FfsRamTest, SizesAboveTheVolumeReadAsEmpty) {
  ASSERT_TRUE(WriteFile("a", "abc"));
  Poke32(32 + 16, 0x7FFFFFF0);  // the record's size
  medium_->cachedUnit = -1;
  FS_FILE* f = FS_Open("a", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FS_Length(f), 0);
  FS_Close(f);
  // A mount takes such a record for a file whose close never finished and
  // removes it, with its clusters.
  Remount();
  EXPECT_FALSE(ReadFile("a"));
  EXPECT_EQ(Volume("RAM")->common.freeBytes, 12 * C);
}

TEST_F(FfsRamTest, GenerationsCompareAcrossTheirWrap) {
  // Root copy 1 at generation 0x7FFF, copy 0 at generation 0 (newer after
  // the wrap); table copy 3 at 0x7FFF, copy 2 at 0 (newer).
  std::vector<uint8_t> root(device_.bytes.begin(), device_.bytes.begin() + C);
  std::copy(root.begin(), root.end(), device_.bytes.begin() + C);
  Poke16(C + 26, 0x7FFF);
  std::copy(device_.bytes.begin() + 2 * C, device_.bytes.begin() + 3 * C, device_.bytes.begin() + 3 * C);
  Poke16(3 * C, 0x7FFF);
  Remount();
  EXPECT_EQ(Volume("RAM")->directoryCache[0], 0);
  EXPECT_EQ(Volume("RAM")->tableAddress, 2 * C);
  // With copy 0 at 0x7FFE, copy 1 (0x7FFF) is the newer one.
  Poke16(26, 0x7FFE);
  Poke16(2 * C, 0x7FFE);
  Remount();
  EXPECT_EQ(Volume("RAM")->directoryCache[0], 1);
  EXPECT_EQ(Volume("RAM")->tableAddress, 3 * C);
  // A table write after 0x7FFF wraps to generation 0 in copy 2.
  ASSERT_EQ(FS_Delete("nothing"), 0);
  ASSERT_TRUE(WriteFile("a", "x"));
  ASSERT_EQ(FS_Delete("a"), 1);
  FfsVolume* v = Volume("RAM");
  v->tableChanged = 1;
  ASSERT_TRUE(WriteFile("b", "y"));
  EXPECT_EQ(v->tableAddress, 2 * C);
  EXPECT_EQ(v->table[0], 0);
  Remount();
  EXPECT_EQ(Volume("RAM")->tableAddress, 2 * C);
  EXPECT_EQ(ReadFile("b"), "y");
}

}  // namespace
