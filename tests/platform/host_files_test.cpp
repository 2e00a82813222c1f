// Files, whole-file reads, atomic writes, directory listing, the program's
// folders, debug output and the small system services.
#include "platform/host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/host_testing.h"
#include "platform/host/system.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    Os_SetAtomicWriteHook(nullptr);
    fs::remove_all(dir_);
  }
  std::string P(const char* name) { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FilesTest, OpenFlags) {
  std::ofstream(P("existing")) << "0123456789";
  struct Case {
    const char* name;
    uint32_t flags;
    bool opens;
  } cases[] = {
      {"existing", OS_FILE_READ | OS_FILE_SHARE_READ, true},
      {"missing", OS_FILE_READ | OS_FILE_SHARE_READ, false},
      {"missing", OS_FILE_READ | OS_FILE_WRITE, false},
      {"created", OS_FILE_WRITE | OS_FILE_CREATE, true},
      {"", OS_FILE_READ, false},  // the folder itself
  };
  for (const Case& c : cases) {
    OSFILE* f = Os_OpenFile(P(c.name).c_str(), c.flags);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    Os_CloseFile(f);
  }
  EXPECT_TRUE(fs::exists(P("created")));
  EXPECT_EQ(Os_OpenFile(nullptr, OS_FILE_READ), nullptr);

  // Create truncates an existing file.
  OSFILE* f = Os_OpenFile(P("existing").c_str(), OS_FILE_WRITE | OS_FILE_CREATE);
  ASSERT_NE(f, nullptr);
  Os_CloseFile(f);
  EXPECT_EQ(ReadAll(P("existing")), "");
}

TEST_F(FilesTest, ReadsUpToTheEnd) {
  std::ofstream(P("f")) << "hello";
  OSFILE* f = Os_OpenFile(P("f").c_str(), OS_FILE_READ);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Os_GetFileSize(f), 5u);
  char buffer[8] = {};
  EXPECT_EQ(Os_ReadFile(f, buffer, 3), 3);
  EXPECT_EQ(Os_ReadFile(f, buffer + 3, 8), 2);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(Os_ReadFile(f, buffer, 8), 0);  // at the end
  EXPECT_EQ(Os_ReadFile(f, buffer, 0), 0);
  Os_CloseFile(f);
  Os_CloseFile(f);  // stale: ignored
  EXPECT_EQ(Os_ReadFile(f, buffer, 8), 0);
  EXPECT_EQ(Os_GetFileSize(nullptr), 0u);
}

TEST_F(FilesTest, SizesBeyond4GiB) {
  int fd = open(P("sparse").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const int64_t size = (int64_t(5) << 30) + 123;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    GTEST_SKIP() << "no sparse files here";
  }
  close(fd);
  OSFILE* f = Os_OpenFile(P("sparse").c_str(), OS_FILE_READ);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Os_GetFileSize64(f), size);
  EXPECT_EQ(Os_GetFileSize(f), uint32_t(uint64_t(size)));  // the low 32 bits
  Os_CloseFile(f);
}

TEST_F(FilesTest, WholeFileReads) {
  std::string content("a\0b\nc", 5);
  std::ofstream(P("f"), std::ios::binary) << content;
  int64_t size = -1;
  uint8_t* data = Os_ReadWholeFile(P("f").c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), content);
  EXPECT_EQ(data[5], 0);  // an extra terminator
  Os_FreeFileData(data);

  size = -1;
  EXPECT_EQ(Os_ReadWholeFile(P("missing").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Os_ReadWholeFile(dir_.c_str(), &size), nullptr);
  // A file whose size the system does not know in advance.
  data = Os_ReadWholeFile("/proc/self/status", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_GT(size, 0);
  EXPECT_NE(std::strstr(reinterpret_cast<char*>(data), "Name:"), nullptr);
  Os_FreeFileData(data);
}

std::string g_hookTemp;
void RememberTemp(const char* temp) { g_hookTemp = ReadAll(temp); }

TEST_F(FilesTest, AtomicWrites) {
  ASSERT_EQ(Os_WriteFileAtomic(P("f").c_str(), "first", 5, 0640), 0);
  EXPECT_EQ(ReadAll(P("f")), "first");
  struct stat st;
  ASSERT_EQ(stat(P("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  Os_SetAtomicWriteHook(RememberTemp);
  ASSERT_EQ(Os_WriteFileAtomic(P("f").c_str(), "second", 6, 0600), 0);
  EXPECT_EQ(g_hookTemp, "second");  // complete before it took the place of the old file
  EXPECT_EQ(ReadAll(P("f")), "second");
  Os_SetAtomicWriteHook(nullptr);

  EXPECT_EQ(Os_WriteFileAtomic(P("no/such/folder/f").c_str(), "x", 1, 0600), ENOENT);
  EXPECT_EQ(Os_WriteFileAtomic(P("f").c_str(), nullptr, 3, 0600), EINVAL);
  EXPECT_EQ(ReadAll(P("f")), "second");
  size_t entries = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  EXPECT_EQ(entries, 1u);  // no temporary left

  EXPECT_EQ(Os_CreateDirectories(P("a/b/c").c_str(), 0700), 0);
  EXPECT_TRUE(fs::is_directory(P("a/b/c")));
  EXPECT_EQ(Os_CreateDirectories(P("f/x").c_str(), 0700), ENOTDIR);
}

// A name near the length limit has room for the temporary name beside it.
TEST_F(FilesTest, AtomicWriteOfANameNearTheLengthLimit) {
  const std::string name(250, 'n');
  ASSERT_EQ(Os_WriteFileAtomic(P(name.c_str()).c_str(), "long", 4, 0600), 0);
  EXPECT_EQ(ReadAll(P(name.c_str())), "long");
  ASSERT_EQ(Os_WriteFileAtomic(P(name.c_str()).c_str(), "longer", 6, 0600), 0);
  EXPECT_EQ(ReadAll(P(name.c_str())), "longer");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Links are written through to their target and stay links: absolute,
// relative, chains, and a link whose target does not exist yet.
TEST_F(FilesTest, AtomicWriteGoesThroughSymbolicLinks) {
  fs::create_directory(P("real"));
  std::ofstream(P("real/target")) << "old";
  struct Case {
    const char* link;
    std::string pointsTo;
    std::string target;
  } cases[] = {
      {"absolute", P("real/target"), P("real/target")},
      {"relative", "real/target", P("real/target")},
      {"chain", "relative", P("real/target")},
      {"dangling", "real/new", P("real/new")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(symlink(c.pointsTo.c_str(), P(c.link).c_str()), 0);
    std::string content = std::string("via ") + c.link;
    ASSERT_EQ(Os_WriteFileAtomic(P(c.link).c_str(), content.data(), int64_t(content.size()), 0600), 0);
    EXPECT_TRUE(fs::is_symlink(P(c.link)));
    EXPECT_EQ(ReadAll(c.target), content);
  }
  // A cycle of links is refused and changes nothing.
  ASSERT_EQ(symlink("loop2", P("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", P("loop2").c_str()), 0);
  EXPECT_EQ(Os_WriteFileAtomic(P("loop1").c_str(), "x", 1, 0600), ELOOP);
  EXPECT_TRUE(fs::is_symlink(P("loop1")));
}

// An existing file keeps its permission bits; a new one gets the mode; the
// force flag applies the mode to an existing file too.
TEST_F(FilesTest, AtomicWriteKeepsTheFilesMode) {
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return uint32_t(st.st_mode & 0777);
  };
  ASSERT_EQ(Os_WriteFileAtomic(P("new").c_str(), "a", 1, 0640), 0);
  EXPECT_EQ(modeOf(P("new")), 0640u);
  ASSERT_EQ(chmod(P("new").c_str(), 0604), 0);
  ASSERT_EQ(Os_WriteFileAtomic(P("new").c_str(), "b", 1, 0600), 0);
  EXPECT_EQ(modeOf(P("new")), 0604u);
  EXPECT_EQ(ReadAll(P("new")), "b");
  ASSERT_EQ(Os_WriteFileAtomic(P("new").c_str(), "c", 1, 0600 | OS_ATOMIC_FORCE_MODE), 0);
  EXPECT_EQ(modeOf(P("new")), 0600u);
}

// A writer killed before the rename leaves the old file whole and at most a
// temporary file beside it, named for the file; the next write of the file
// removes it, and nothing else: not another file's leftover, nor a hidden
// file of another program.
TEST_F(FilesTest, AtomicWriteKilledMidwayLeavesTheOldFileUntilTheNextWrite) {
  auto killedWrite = [&](const char* name, const char* content) {
    pid_t pid = fork();
    if (pid == 0) {
      Os_SetAtomicWriteHook([](const char*) { _exit(0); });  // dies with the new data complete
      (void)Os_WriteFileAtomic(P(name).c_str(), content, int64_t(std::strlen(content)), 0600);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);  // the hook ran: the kill came mid-write
  };
  auto others = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(Os_WriteFileAtomic(P("doc").c_str(), "old", 3, 0600), 0);
  ASSERT_EQ(Os_WriteFileAtomic(P("other").c_str(), "other", 5, 0600), 0);
  killedWrite("doc", "new content");
  killedWrite("other", "other content");
  EXPECT_EQ(ReadAll(P("doc")), "old");
  std::vector<std::string> left;
  for (const std::string& name : others()) {
    if (name != "doc" && name != "other") left.push_back(name);
  }
  ASSERT_EQ(left.size(), 2u);
  for (const std::string& name : left) {
    EXPECT_EQ(name.rfind(".tmp-", 0), 0u) << name;
    EXPECT_EQ(name.size(), 20u) << name;
  }
  std::ofstream(P(".tmp-abcdef")) << "another program's";
  std::ofstream(P("notes")) << "notes";
  const std::vector<std::string> before = others();

  ASSERT_EQ(Os_WriteFileAtomic(P("doc").c_str(), "newer", 5, 0600), 0);
  EXPECT_EQ(ReadAll(P("doc")), "newer");
  const std::vector<std::string> after = others();
  ASSERT_EQ(after.size() + 1, before.size()) << "one leftover less";
  for (const std::string& name : after) EXPECT_NE(before.end(), std::find(before.begin(), before.end(), name));
  EXPECT_EQ(ReadAll(P(".tmp-abcdef")), "another program's");
  EXPECT_EQ(ReadAll(P("other")), "other");
  // The leftover that went was doc's own: other's next write takes its own.
  ASSERT_EQ(Os_WriteFileAtomic(P("other").c_str(), "other 2", 7, 0600), 0);
  EXPECT_EQ(others(), (std::vector<std::string>{".tmp-abcdef", "doc", "notes", "other"}));
}

// The temporary file of a write under way is the writer's: a second write
// of the same file meanwhile leaves it, and the first write ends well.
int g_reached[2] = {-1, -1};
int g_goOn[2] = {-1, -1};

TEST_F(FilesTest, AtomicWriteLeavesTheTemporaryOfAWriteUnderWay) {
  ASSERT_EQ(pipe(g_reached), 0);
  ASSERT_EQ(pipe(g_goOn), 0);
  ASSERT_EQ(Os_WriteFileAtomic(P("doc").c_str(), "old", 3, 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    Os_SetAtomicWriteHook([](const char*) {
      char c = 1;
      if (write(g_reached[1], &c, 1) != 1 || read(g_goOn[0], &c, 1) != 1) _exit(3);
    });
    _exit(Os_WriteFileAtomic(P("doc").c_str(), "first", 5, 0600) == 0 ? 0 : 2);
  }
  char c = 0;
  ASSERT_EQ(read(g_reached[0], &c, 1), 1);  // the first write holds its complete temporary file
  EXPECT_EQ(Os_WriteFileAtomic(P("doc").c_str(), "second", 6, 0600), 0);
  EXPECT_EQ(ReadAll(P("doc")), "second");
  ASSERT_EQ(write(g_goOn[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first write lost its temporary file";
  EXPECT_EQ(ReadAll(P("doc")), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  for (int* fds : {g_reached, g_goOn}) {
    close(fds[0]);
    close(fds[1]);
  }
}

TEST_F(FilesTest, DirectoryListingIsSortedWithFlags) {
  for (const char* name : {"b", "a", "C", ".hidden", "locked"}) std::ofstream(P(name)) << "x";
  chmod(P("locked").c_str(), 0444);
  fs::create_directory(P("sub"));
  fs::create_directory(P("sub/inner"));

  DIRITER* it = Dir_Open(dir_.c_str());
  ASSERT_NE(it, nullptr);
  struct Expected {
    const char* name;
    int32_t flags;
    int32_t kind;
  } expected[] = {
      {".hidden", DIR_FLAG_WRITABLE | DIR_FLAG_HIDDEN, DIR_KIND_FILE},
      {"C", DIR_FLAG_WRITABLE, DIR_KIND_FILE},
      {"a", DIR_FLAG_WRITABLE, DIR_KIND_FILE},
      {"b", DIR_FLAG_WRITABLE, DIR_KIND_FILE},
      {"locked", DIR_FLAG_READONLY, DIR_KIND_FILE},
      {"sub", DIR_FLAG_WRITABLE | DIR_FLAG_FOLDER, DIR_KIND_FOLDER},
  };
  cstring<64> name;
  for (const Expected& e : expected) {
    int32_t kind = 0;
    EXPECT_EQ(Dir_Next(it, &name, &kind), e.flags) << e.name;
    EXPECT_STREQ(name.c_str(), e.name);
    EXPECT_EQ(kind, e.kind) << e.name;
  }
  EXPECT_EQ(Dir_Next(it, &name, nullptr), 0);
  EXPECT_STREQ(name.c_str(), "");
  EXPECT_EQ(Dir_Next(it, &name, nullptr), 0);
  EXPECT_EQ(Dir_Next(nullptr, &name, nullptr), 0);
  EXPECT_EQ(Dir_Next(it, nullptr, nullptr), 0);
  Dir_Close(it);
  Dir_Close(it);  // stale: ignored
  Dir_Close(nullptr);

  EXPECT_EQ(Dir_Open(P("missing").c_str()), nullptr);
  EXPECT_EQ(Dir_Open(P("a").c_str()), nullptr);
  EXPECT_EQ(Dir_StartWatch(dir_.c_str(), [](void*) {}, nullptr), nullptr);
  Dir_StopWatch(nullptr);
}

TEST(ProgramFolders, ResourceDirectoryBesideTheProgram) {
  struct Case {
    const char* program;
    int32_t size;
    const char* expected;  // null: 0
  } cases[] = {
      {"/apps/X/prog", 64, "/apps/X/Resources"},
      {"/apps/X/", 64, "/apps/X/Resources"},
      {"/prog", 64, nullptr},         // in the root folder
      {"prog", 64, nullptr},          // no folder
      {"/a/prog", 12, nullptr},       // no room for the suffix
      {"/a/prog", 13, "/a/Resources"},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(size_t(c.size), 0);
    std::strncpy(buffer.data(), c.program, buffer.size() - 1);
    int32_t length = Os_ResourceDirectoryFromProgramPath(buffer.data(), c.size);
    if (c.expected) {
      EXPECT_EQ(length, int32_t(std::strlen(c.expected))) << c.program;
      EXPECT_STREQ(buffer.data(), c.expected);
    } else {
      EXPECT_EQ(length, 0) << c.program;
    }
  }

  char self[4096];
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string expected = fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string() + "/Resources";
  char buffer[4096];
  EXPECT_EQ(Os_GetResourceDirectory(buffer, sizeof buffer), int32_t(expected.size()));
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(Os_GetResourceDirectory(buffer, 8), 0);  // the program path does not fit
  EXPECT_EQ(Os_GetResourceDirectory(nullptr, 100), 0);
  EXPECT_EQ(Os_GetProgramPath(buffer, sizeof buffer), int32_t(fs::read_symlink("/proc/self/exe").string().size()));
}

// Captures what goes to the standard error stream while fn runs.
template <typename Fn>
std::string CaptureStderr(Fn fn) {
  int pipes[2];
  EXPECT_EQ(pipe(pipes), 0);
  fcntl(pipes[0], F_SETFL, O_NONBLOCK);
  fcntl(pipes[1], F_SETPIPE_SZ, 1 << 16);
  int saved = dup(2);
  dup2(pipes[1], 2);
  fn();
  dup2(saved, 2);
  close(saved);
  close(pipes[1]);
  std::string out;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipes[0], chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
  close(pipes[0]);
  return out;
}

TEST(DebugOutput, GoesToStandardErrorCutAt1023) {
  EXPECT_EQ(CaptureStderr([] { EXPECT_EQ(Debug_Printf("value %d, %s", 42, "text"), 14); }), "value 42, text");
  std::string long2000(2000, 'x');
  std::string out = CaptureStderr([&] { Debug_Printf("%s", long2000.c_str()); });
  EXPECT_EQ(out, std::string(1023, 'x'));
  EXPECT_EQ(CaptureStderr([] { EXPECT_EQ(Debug_Printf(nullptr), 0); }), "");
  EXPECT_EQ(CaptureStderr([] { Debug_Printf("%.2f", 1.5); }), "1.50");  // never a locale comma
}

TEST(SystemServices, ByteOrderAndSensors) {
  EXPECT_EQ(Os_Swap32(0x11223344u), 0x44332211u);
  const uint8_t tag[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint8_t unaligned[9];
  std::memcpy(unaligned + 1, tag, 8);
  EXPECT_EQ(Os_LoadBigEndian64(unaligned + 1), 0x0102030405060708ull);
  EXPECT_EQ(Os_LoadBigEndian64(nullptr), 0u);
  float xyz[3] = {1, 2, 3};
  EXPECT_EQ(Sensors_GetAccelerometer(xyz), 0);
  EXPECT_EQ(xyz[0], 1.0f);
  EXPECT_EQ(xyz[2], 3.0f);
  EXPECT_EQ(Sensors_GetBatteryLevel(), 1.0f);
}

}  // namespace
