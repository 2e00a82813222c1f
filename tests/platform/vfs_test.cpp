// The virtual file system's bookkeeping over a small recording driver and
// RAM media: registration, media, mounting and formatting, path
// resolution, unaligned block access with its unit cache, handles, seeking
// and path text.
#include "platform/vfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs_helper.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

// ---------------------------------------------------------------------------
// A driver that records what the layer asks of it. A medium holds this file
// system when its first byte is 'K'; the label is the medium's bytes 1..4.

struct KVolume {
  FileSystemDriver common;
  char label[8];
};
struct KFile {
  FS_FILE common;
  int32_t created;
};

std::vector<std::string> g_log;

int KMount(FS_VOLUME* volume) {
  uint8_t bytes[5] = {};
  if (!FS_ReadBlocks(volume->medium, 0, bytes, 5) || bytes[0] != 'K') return 0;
  auto* k = (KVolume*)volume;
  std::memcpy(k->label, bytes + 1, 4);
  k->label[4] = 0;
  volume->label = k->label;
  volume->totalBytes = volume->medium->size;
  volume->freeBytes = 100;
  g_log.push_back(std::string("mount ") + volume->medium->name);
  return 1;
}
int KUnmount(FS_VOLUME* volume) {
  g_log.push_back(std::string("unmount ") + volume->medium->name);
  return 1;
}
void KIdle(FS_VOLUME* volume) { g_log.push_back(std::string("idle ") + volume->medium->name); }
int KFormat(FS_VOLUME* driver, const char* label) {
  uint8_t bytes[6] = {'K', 0, 0, 0, 0, 0};
  std::memcpy(bytes + 1, label, std::min<size_t>(4, std::strlen(label)));
  if (!FS_EraseBlocks(driver->medium, 0, driver->medium->eraseBlock)) return 0;
  return FS_WriteBlocks(driver->medium, 0, bytes, 6);
}
int KOpen(FS_FILE* file, int create) {
  g_log.push_back(std::string(create ? "create " : "open ") + file->path);
  if (std::strncmp(file->path, "missing", 7) == 0) return 0;
  file->length = 4;
  ((KFile*)file)->created = create;
  return 1;
}
int KClose(FS_FILE* file) {
  g_log.push_back(std::string("close ") + file->path);
  return 1;
}
int32_t KRead(FS_FILE* file, void* buffer, int32_t count) {
  std::memset(buffer, 'x', size_t(count));
  file->position += count;
  return count;
}
int32_t KSeek(FS_FILE*, int32_t position) { return position; }
int KDelete(FS_VOLUME*, const char* path) {
  g_log.push_back(std::string("delete ") + path);
  return 1;
}
int KRename(FS_VOLUME*, const char* path, const char* newPath) {
  g_log.push_back(std::string("rename ") + path + " " + newPath);
  return 1;
}
int KOpenDir(FS_DIR* directory, const char* path) {
  static char none[] = "";
  g_log.push_back(std::string("opendir ") + path);
  directory->name = none;
  directory->size = 0;
  return 1;
}
int KReadDir(FS_DIR* directory) {
  static char name[] = "entry";
  if (directory->size++ > 0) return 0;
  directory->name = name;
  directory->attributes = FS_ATTRIBUTE_FILE;
  return 1;
}
int KCloseDir(FS_DIR* directory) {
  g_log.push_back(std::string("closedir ") + directory->name);
  return 1;
}

FileSystemDriver KDescriptor(const char* name) {
  FileSystemDriver d = {};
  d.instanceSize = int32_t(sizeof(KVolume));
  d.name = name;
  d.fileRecordSize = int32_t(sizeof(KFile));
  d.directoryRecordSize = int32_t(sizeof(FS_DIR));
  d.mount = KMount;
  d.unmount = KUnmount;
  d.idle = KIdle;
  d.format = KFormat;
  d.open = KOpen;
  d.close = KClose;
  d.read = KRead;
  d.seek = KSeek;
  d.remove = KDelete;
  d.rename = KRename;
  d.openDirectory = KOpenDir;
  d.readDirectory = KReadDir;
  d.closeDirectory = KCloseDir;
  return d;
}

class VfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    FakeClock_Install(1000, 0);
  }
  void TearDown() override {
    for (StorageMedium* m : media_) FS_DeleteMedium(m);
    for (FileSystemDriver* d : drivers_) FS_UnregisterDriver(d);
    FakeClock_Remove();
  }
  FileSystemDriver* Register(const char* name) {
    FileSystemDriver d = KDescriptor(name);
    FileSystemDriver* record = FS_RegisterDriver(&d);
    if (record) drivers_.push_back(record);
    return record;
  }
  StorageMedium* Medium(const char* name, int32_t size = 4096, int32_t unit = 2, int32_t block = 1024) {
    devices_.push_back(std::make_unique<RamDevice>());
    devices_.back()->bytes.assign(size_t(size), 0xFF);
    StorageMedium* m = RamDevice_CreateMedium(devices_.back().get(), name, unit, block);
    if (m) media_.push_back(m);
    return m;
  }
  RamDevice* Device(size_t i) { return devices_[i].get(); }
  std::vector<FileSystemDriver*> drivers_;
  std::vector<StorageMedium*> media_;
  std::vector<std::unique_ptr<RamDevice>> devices_;
};

// ---------------------------------------------------------------------------

TEST_F(VfsTest, RegistrationChecksTheDescriptor) {
  struct Case {
    const char* what;
    void (*spoil)(FileSystemDriver*);
  };
  const Case cases[] = {
      {"instance size below the descriptor", [](FileSystemDriver* d) { d->instanceSize = 8; }},
      {"file record no larger than the common fields",
       [](FileSystemDriver* d) { d->fileRecordSize = int32_t(sizeof(FS_FILE)); }},
      {"no open", [](FileSystemDriver* d) { d->open = nullptr; }},
      {"no close", [](FileSystemDriver* d) { d->close = nullptr; }},
      {"no mount", [](FileSystemDriver* d) { d->mount = nullptr; }},
      {"no read", [](FileSystemDriver* d) { d->read = nullptr; }},
      {"directory record below the common fields",
       [](FileSystemDriver* d) { d->directoryRecordSize = 4; }},
  };
  for (const Case& c : cases) {
    FileSystemDriver d = KDescriptor("K");
    c.spoil(&d);
    Error_Clear();
    EXPECT_EQ(FS_RegisterDriver(&d), nullptr) << c.what;
    EXPECT_EQ(LastError(), "Invalid Parameter") << c.what;
  }
  EXPECT_EQ(FS_FindDriver("K"), nullptr);
}

TEST_F(VfsTest, ASecondDriverOfTheSameNameIsRefused) {
  FileSystemDriver* first = Register("FFS");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Register("FFS"), nullptr);
  EXPECT_EQ(LastError(), "FileSystem 'FFS' already exist");
  EXPECT_EQ(FS_FindDriver("FFS"), first);
  EXPECT_EQ(FS_NextDriver(first), nullptr);
  // The record keeps its own copy of the name.
  EXPECT_STREQ(first->name, "FFS");
  EXPECT_NE(first->name, KDescriptor("FFS").name);
}

TEST_F(VfsTest, NewRecordsGoToTheHeadOfTheirLists) {
  FileSystemDriver* a = Register("A");
  FileSystemDriver* b = Register("B");
  EXPECT_EQ(FS_NextDriver(b), a);
  StorageMedium* m1 = Medium("M1");
  StorageMedium* m2 = Medium("M2");
  EXPECT_EQ(FS_NextMedium(m2), m1);
  EXPECT_STREQ(FS_MediumName(m1), "M1");
  EXPECT_EQ(FS_FindMedium("M2"), m2);
  EXPECT_EQ(m1->cachedUnit, -1);
}

TEST_F(VfsTest, MediaNeedSizeAndRead) {
  StorageMediumDescriptor d = {};
  d.descriptorSize = int32_t(sizeof(d)) - 4;
  d.name = "X";
  d.size = 100;
  d.accessUnit = 2;
  d.eraseBlock = 64;
  d.read = [](StorageMedium*, void*, int32_t, int32_t) { return 1; };
  EXPECT_EQ(FS_CreateMedium(&d), nullptr);
  EXPECT_EQ(LastError(), "Invalid Parameter");
  d.descriptorSize = int32_t(sizeof(d));
  d.read = nullptr;
  EXPECT_EQ(FS_CreateMedium(&d), nullptr);
  d.read = [](StorageMedium*, void*, int32_t, int32_t) { return 1; };
  d.accessUnit = 0;  // would divide by zero
  EXPECT_EQ(FS_CreateMedium(&d), nullptr);
}

TEST_F(VfsTest, MountTriesDriversAndFormatRefusesMountedMedia) {
  Register("K");
  StorageMedium* medium = Medium("RAM");
  MemStats before;
  Mem_GetStats(&before);
  EXPECT_EQ(FS_Mount("RAM"), 0);  // erased: no driver takes it
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);  // the refused volume was freed
  EXPECT_EQ(medium->volume, nullptr);

  EXPECT_EQ(FS_Format("RAM", "DATA", "K"), 1);
  EXPECT_EQ(FS_FindDriver("K")->medium, nullptr);  // only set for the call
  EXPECT_EQ(FS_Mount("RAM"), 1);
  FS_VOLUME* volume = medium->volume;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(FS_Mount("RAM"), 1);
  EXPECT_EQ(medium->volume, volume);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "mount RAM"), 1);

  std::vector<uint8_t> bytes = Device(0)->bytes;
  EXPECT_EQ(FS_Format("RAM", "OTHER", nullptr), 0);
  EXPECT_EQ(LastError(), "Storage Media 'RAM' is still Mounted.");
  EXPECT_EQ(Device(0)->bytes, bytes);

  EXPECT_EQ(FS_Format("NONE", "X", nullptr), 0);
  EXPECT_EQ(FS_Unmount("RAM"), 1);
  EXPECT_EQ(FS_Unmount("RAM"), 0);
  EXPECT_EQ(FS_Format("RAM", "LAB", "NODRIVER"), 0);
  EXPECT_EQ(FS_Format("RAM", "LAB", nullptr), 1);
}

TEST_F(VfsTest, PathsReachVolumesByLabel) {
  Register("K");
  Medium("M1");
  Medium("M2");
  ASSERT_EQ(FS_Format("M1", "DATA", nullptr), 1);
  ASSERT_EQ(FS_Format("M2", "LOGS", nullptr), 1);
  char part[FS_PATH_SIZE];
  EXPECT_EQ(FS_ResolvePath("DATA:/a", part), nullptr);  // nothing mounted
  ASSERT_EQ(FS_Mount("M1"), 1);
  FS_VOLUME* data = FS_FindMedium("M1")->volume;
  struct Case {
    const char* path;
    const char* part;
  };
  for (const Case& c : {Case{"DATA:/a", "/a"}, Case{"data:/a", "/a"}, Case{"/a", "/a"},
                        Case{"NOPE:/a", "/a"}, Case{"DAT:x", "x"}}) {
    EXPECT_EQ(FS_ResolvePath(c.path, part), data) << c.path;
    EXPECT_STREQ(part, c.part) << c.path;
  }
  ASSERT_EQ(FS_Mount("M2"), 1);
  FS_VOLUME* logs = FS_FindMedium("M2")->volume;
  EXPECT_EQ(FS_ResolvePath("logs:b", part), logs);
  EXPECT_EQ(FS_ResolvePath("DATA:b", part), data);
  EXPECT_EQ(FS_ResolvePath("b", part), logs);  // the most recent mounted medium
  // The path part is cut at 255 characters.
  std::string longPath = "DATA:" + std::string(300, 'p');
  FS_ResolvePath(longPath.c_str(), part);
  EXPECT_EQ(std::strlen(part), 255u);

  dstring medium, driver;
  int32_t total = 0, free = 0;
  EXPECT_EQ(FS_GetVolumeInfo("DATA:", &medium, &driver, &total, &free), 1);
  EXPECT_STREQ(medium.c_str(), "M1");
  EXPECT_STREQ(driver.c_str(), "K");
  EXPECT_EQ(total, 4096);
  EXPECT_EQ(free, 100);
}

TEST_F(VfsTest, PathOperationsHandTheDriverThePathPart) {
  Register("K");
  Medium("M1");
  ASSERT_EQ(FS_Format("M1", "DATA", nullptr), 1);
  EXPECT_EQ(FS_Delete("DATA:x"), 0);  // not mounted
  ASSERT_EQ(FS_Mount("M1"), 1);
  g_log.clear();
  EXPECT_EQ(FS_Delete("DATA:dir/f"), 1);
  EXPECT_EQ(FS_Rename("DATA:a", "DATA:b"), 1);
  EXPECT_EQ(FS_MakeDir("DATA:d"), 0);   // the driver has no such operation
  EXPECT_EQ(FS_RemoveDir("DATA:d"), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"delete dir/f", "rename a DATA:b"}));
  FS_DIR* dir = FS_OpenDir("DATA:.");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(FS_ReadDir(dir), dir);
  EXPECT_STREQ(dir->name, "entry");
  EXPECT_EQ(FS_ReadDir(dir), nullptr);
  FS_CloseDir(dir);
  EXPECT_EQ(FS_ReadDir(dir), nullptr);  // freed
}

TEST_F(VfsTest, OpenFilesAreClosedWhenTheirVolumeGoes) {
  Register("K");
  Medium("M1");
  ASSERT_EQ(FS_Format("M1", "DATA", nullptr), 1);
  ASSERT_EQ(FS_Mount("M1"), 1);
  MemStats before;
  Mem_GetStats(&before);
  EXPECT_EQ(FS_Open("missing", "r"), nullptr);
  FS_FILE* a = FS_Open("DATA:a", "r");
  FS_FILE* b = FS_Open("DATA:b", "wb");
  FS_DIR* d = FS_OpenDir("DATA:.");
  ASSERT_TRUE(a && b && d);
  EXPECT_STREQ(a->path, "a");
  EXPECT_EQ(((KFile*)b)->created, 1);
  EXPECT_EQ(((KFile*)a)->created, 0);
  g_log.clear();
  EXPECT_EQ(FS_Unmount("M1"), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"closedir ", "close b", "close a", "unmount M1"}));
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks - 1);  // the files, the directory and the volume
  char buffer[4];
  EXPECT_EQ(FS_Read(buffer, 1, 4, a), 0);
  EXPECT_EQ(FS_Tell(b), 0);
  FS_Close(a);  // refused silently
  EXPECT_EQ(g_log.size(), 4u);
}

TEST_F(VfsTest, DeletingAMediumOrItsDriverClosesTheVolume) {
  Register("K");
  StorageMedium* m = Medium("M1");
  ASSERT_EQ(FS_Format("M1", "DATA", nullptr), 1);
  ASSERT_EQ(FS_Mount("M1"), 1);
  FS_FILE* f = FS_Open("a", "r");
  ASSERT_NE(f, nullptr);
  FS_UnregisterDriver(drivers_[0]);
  drivers_.clear();
  EXPECT_EQ(m->volume, nullptr);
  EXPECT_EQ(FS_Length(f), 0);
  EXPECT_EQ(FS_FindDriver("K"), nullptr);

  Register("K");
  ASSERT_EQ(FS_Mount("M1"), 1);
  g_log.clear();
  FS_DeleteMedium(m);
  media_.clear();
  EXPECT_EQ(g_log, (std::vector<std::string>{"unmount M1"}));
  EXPECT_EQ(FS_FindMedium("M1"), nullptr);
}

TEST_F(VfsTest, SeekLimitsTheTargetToTheLength) {
  Register("K");
  Medium("M1");
  ASSERT_EQ(FS_Format("M1", "DATA", nullptr), 1);
  ASSERT_EQ(FS_Mount("M1"), 1);
  FS_FILE* f = FS_Open("a", "r");  // length 4
  ASSERT_NE(f, nullptr);
  struct Case {
    int32_t start, offset, origin, expected;
  };
  const Case cases[] = {
      {0, 1, 2, 3},  {0, 10, 2, 4}, {0, 2, 0, 2},  {0, 9, 0, 4},   {0, -1, 0, 4},
      {1, 2, 1, 3},  {3, -2, 1, 1}, {3, 5, 1, 4},  {0, 4, 2, 0},   {2, INT32_MAX, 1, 4},
  };
  for (const Case& c : cases) {
    FS_Seek(f, c.start, 0);
    EXPECT_EQ(FS_Seek(f, c.offset, c.origin), c.expected)
        << c.start << " " << c.offset << " " << c.origin;
    EXPECT_EQ(FS_Tell(f), c.expected);
  }
  EXPECT_EQ(FS_Length(f), 4);
  char buffer[8];
  FS_Seek(f, 0, 0);
  EXPECT_EQ(FS_Read(buffer, 2, 2, f), 4);
  EXPECT_EQ(FS_Read(buffer, INT32_MAX, 4, f), 0);  // the product does not fit
  EXPECT_EQ(FS_Write(buffer, 1, 1, f), 0);         // no write operation
}

TEST_F(VfsTest, IdleWorkReachesOnlyMountedVolumes) {
  Register("K");
  Medium("M1");
  Medium("M2");
  ASSERT_EQ(FS_Format("M2", "B", nullptr), 1);
  FS_FlushAll();
  EXPECT_TRUE(g_log.empty());
  ASSERT_EQ(FS_Mount("M2"), 1);
  g_log.clear();
  FS_FlushAll();
  EXPECT_EQ(g_log, (std::vector<std::string>{"idle M2"}));
}

// ---------------------------------------------------------------------------
// Unaligned block access.

TEST_F(VfsTest, UnalignedReadGoesThroughTheUnitBuffer) {
  StorageMedium* m = Medium("RAM", 64, 2, 16);
  RamDevice* d = Device(0);
  for (int i = 0; i < 64; i++) d->bytes[size_t(i)] = uint8_t(i);
  d->logCalls = true;
  uint8_t out[4] = {};
  ASSERT_EQ(FS_ReadBlocks(m, 1, out, 3), 1);
  ASSERT_EQ(d->calls.size(), 2u);
  EXPECT_EQ(d->calls[0].address, 0);
  EXPECT_EQ(d->calls[0].count, 2);
  EXPECT_EQ(d->calls[1].address, 2);
  EXPECT_EQ(d->calls[1].count, 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(m->cachedUnit, 2);

  // Whole units go in one call straight into an aligned buffer.
  d->calls.clear();
  alignas(4) uint8_t big[16];
  ASSERT_EQ(FS_ReadBlocks(m, 4, big, 9), 1);
  ASSERT_EQ(d->calls.size(), 2u);
  EXPECT_EQ(d->calls[0].count, 8);
  EXPECT_EQ(big[8], 12);
  // Outside the medium nothing is read.
  EXPECT_EQ(FS_ReadBlocks(m, 60, big, 8), 0);
  EXPECT_EQ(FS_ReadBlocks(m, -2, big, 2), 0);
}

TEST_F(VfsTest, PartialWritesMergeAndSkipTheReadOfTheCachedUnit) {
  StorageMedium* m = Medium("RAM", 64, 4, 16);
  RamDevice* d = Device(0);
  d->logCalls = true;
  const uint8_t one[1] = {0x11};
  ASSERT_EQ(FS_WriteBlocks(m, 5, one, 1), 1);
  ASSERT_EQ(FS_WriteBlocks(m, 6, one, 1), 1);
  // The second write found its unit in the buffer: read, program, program.
  ASSERT_EQ(d->calls.size(), 3u);
  EXPECT_EQ(d->calls[0].operation, 'r');
  EXPECT_EQ(d->calls[1].operation, 'p');
  EXPECT_EQ(d->calls[2].operation, 'p');
  EXPECT_EQ(d->bytes[4], 0xFF);
  EXPECT_EQ(d->bytes[5], 0x11);
  EXPECT_EQ(d->bytes[6], 0x11);
  EXPECT_EQ(d->bytes[7], 0xFF);
}

TEST_F(VfsTest, AnAlignedWriteOrAnEraseForgetsTheCachedUnit) {
  // The cached unit must not bring back old bytes after the medium changed
  // underneath it.
  StorageMedium* m = Medium("RAM", 64, 4, 16);
  RamDevice* d = Device(0);
  const uint8_t a[1] = {0xF0};
  ASSERT_EQ(FS_WriteBlocks(m, 4, a, 1), 1);  // unit 4 is cached
  alignas(4) const uint8_t whole[4] = {0xF0, 0x0F, 0xF0, 0xFF};
  ASSERT_EQ(FS_WriteBlocks(m, 4, whole, 4), 1);
  EXPECT_EQ(m->cachedUnit, -1);
  const uint8_t b[1] = {0x00};
  ASSERT_EQ(FS_WriteBlocks(m, 7, b, 1), 1);
  EXPECT_EQ(d->bytes[5], 0x0F);  // kept, not the stale 0xFF of the cache
  EXPECT_EQ(d->bytes[6], 0xF0);
  EXPECT_EQ(d->bytes[7], 0x00);

  ASSERT_EQ(FS_EraseBlocks(m, 0, 16), 1);
  EXPECT_EQ(m->cachedUnit, -1);
  ASSERT_EQ(FS_WriteBlocks(m, 4, a, 1), 1);
  EXPECT_EQ(d->bytes[4], 0xF0);
  EXPECT_EQ(d->bytes[5], 0xFF);  // erased, not the stale 0x0F
  EXPECT_EQ(d->bytes[7], 0xFF);

  // An erase elsewhere keeps the cache.
  ASSERT_EQ(FS_EraseBlocks(m, 32, 16), 1);
  EXPECT_EQ(m->cachedUnit, 4);
}

TEST_F(VfsTest, BlockAccessNeedsTheOperations) {
  StorageMediumDescriptor desc = {};
  desc.descriptorSize = int32_t(sizeof(desc));
  desc.name = "RO";
  desc.size = 16;
  desc.accessUnit = 2;
  desc.eraseBlock = 16;
  desc.read = [](StorageMedium*, void*, int32_t, int32_t) { return 1; };
  StorageMedium* m = FS_CreateMedium(&desc);
  ASSERT_NE(m, nullptr);
  media_.push_back(m);
  uint8_t b[2] = {};
  EXPECT_EQ(FS_WriteBlocks(m, 0, b, 2), 0);
  EXPECT_EQ(FS_EraseBlocks(m, 0, 16), 0);
  EXPECT_EQ(FS_IsReady(m), 0);
  EXPECT_EQ(FS_InvokeMediumExtra(m), 0);
  EXPECT_EQ(FS_ReadBlocks(m, 0, b, 2), 1);
  EXPECT_EQ(FS_ReadBlocks((StorageMedium*)b, 0, b, 2), 0);  // not a medium
}

// ---------------------------------------------------------------------------
// Path text.

TEST(PathNormalize, AppliesAPathToTheCurrentOne) {
  struct Case {
    const char* current;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/a/b", "../x", "/a/x"},  {"/a/b", "/c", "/c"},        {"anything", "\\c", "/c"},
      {"/", "..", ""},           {"/a/b", "./c/./d", "/a/b/c/d"}, {"/a/b/", "x\\y/", "/a/b/x/y"},
      {"", "x", "/x"},           {"/a", "../../..", ""},      {"/a/b", "", "/a/b"},
  };
  for (const Case& c : cases) {
    dstring s;
    s.set(c.current);
    Path_Normalize(&s, c.path);
    EXPECT_STREQ(s.c_str(), c.expected) << c.current << " + " << c.path;
  }
}

TEST(PathNormalize, UnderARootNeverLeavesIt) {
  struct Case {
    const char* root;
    const char* current;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/r", "d", "f", "/r/d/f"},          {"/r", "d", "/f", "/r/f"},
      {"/r", "d", "../../../x", "/r/x"},   {"/r", "d/e", "..", "/r/d"},
      {"/r", "", "..", "/r"},              {"/r", "../..", "x", "/r/x"},
  };
  for (const Case& c : cases) {
    dstring s;
    Path_NormalizeUnder(&s, c.root, c.current, c.path);
    EXPECT_STREQ(s.c_str(), c.expected) << c.root << " " << c.current << " " << c.path;
  }
}

}  // namespace
