// Power loss during FFS operations: a sequence of writes, replacements,
// renames, deletes and new directories runs on a RAM medium whose power
// fails in the middle of one program or erase call (only a prefix of its
// words reaches the medium). A remount of what the medium then holds must
// show every file and directory as it was before the interrupted operation
// or as it is after it, with no cluster lost or shared, and the volume must
// go on working.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ffs.h"
#include "platform/fs_helper.h"
#include "platform/strings.h"

namespace {

constexpr int32_t kClusterBytes = 65536;
constexpr int32_t kClusters = 16;

// Path -> content for files; path + "/" -> "" for directories.
using State = std::map<std::string, std::string>;

std::string Content(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = uint32_t(seed) * 2246822519u + 7;
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    s[i] = char(x >> 24);
  }
  return s;
}

std::string LongName(const std::string& prefix) { return prefix + std::string(128 - prefix.size(), '.'); }

struct Op {
  enum Kind { Write, Rename, Delete, MakeDir } kind;
  std::string a, b;  // path; new path or content
};

State Apply(State state, const Op& op) {
  switch (op.kind) {
    case Op::Write:
      state[op.a] = op.b;
      break;
    case Op::Delete:
      state.erase(op.a);
      state.erase(op.a + "/");
      break;
    case Op::MakeDir:
      state[op.a + "/"] = "";
      break;
    case Op::Rename: {
      State moved;
      for (auto it = state.begin(); it != state.end();) {
        const std::string& path = it->first;
        if (path == op.a || path.compare(0, op.a.size() + 1, op.a + "/") == 0) {
          moved[op.b + path.substr(op.a.size())] = it->second;
          it = state.erase(it);
        } else {
          ++it;
        }
      }
      state.insert(moved.begin(), moved.end());
      break;
    }
  }
  return state;
}

bool RunOp(const Op& op) {
  switch (op.kind) {
    case Op::Write: {
      FS_FILE* f = FS_Open(op.a.c_str(), "w");
      if (!f) return false;
      int32_t n = op.b.empty() ? 0 : FS_Write(op.b.data(), 1, int32_t(op.b.size()), f);
      FS_Close(f);
      return n == int32_t(op.b.size());
    }
    case Op::Rename:
      return FS_Rename(op.a.c_str(), op.b.c_str()) == 1;
    case Op::Delete:
      return FS_Delete(op.a.c_str()) == 1;
    case Op::MakeDir:
      return FS_MakeDir(op.a.c_str()) == 1;
  }
  return false;
}

// Reads the whole tree; the clusters it needs go to *clusters.
bool ReadTree(const std::string& directory, State* state, int32_t* clusters) {
  FS_DIR* d = FS_OpenDir(directory.empty() ? "." : directory.c_str());
  if (!d) return false;
  struct Entry {
    std::string name;
    uint8_t attributes;
    int32_t size;
  };
  std::vector<Entry> entries;
  while (FS_ReadDir(d)) {
    if (std::string(d->name) != "..") entries.push_back({d->name, d->attributes, d->size});
  }
  FS_CloseDir(d);
  for (const auto& [name, attributes, size] : entries) {
    std::string path = directory.empty() ? name : directory + "/" + name;
    if (attributes & FS_ATTRIBUTE_DIRECTORY) {
      (*state)[path + "/"] = "";
      *clusters += 2;
      if (!ReadTree(path, state, clusters)) return false;
      continue;
    }
    if (state->count(path)) return false;  // two entries of one name
    if (size == 0) {
      // Empty files (the many entries of "full") are taken from the listing.
      (*state)[path] = "";
      continue;
    }
    FS_FILE* f = FS_Open(path.c_str(), "r");
    if (!f) return false;
    std::string content(size_t(FS_Length(f)), '\0');
    int32_t n = content.empty() ? 0 : FS_Read(content.data(), 1, int32_t(content.size()), f);
    FS_Close(f);
    if (n != int32_t(content.size())) return false;
    *clusters += int32_t((content.size() + kClusterBytes - 1) / kClusterBytes);
    (*state)[path] = content;
  }
  return true;
}

std::string Describe(const State& state) {
  std::string text;
  for (const auto& [path, content] : state) {
    if (path.compare(0, 5, "full/") == 0 && content.empty()) continue;
    text += path + " (" + std::to_string(content.size()) + ") ";
  }
  return text;
}

class FfsPowerLossTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FakeClock_Install(5000, 1000);
    ASSERT_NE(nullptr, FFS_Register());
    // A formatted medium whose directory "full" has room for only a few
    // more entries, so that the sequence compacts it.
    RamDevice device;
    device.bytes.assign(size_t(kClusters) * kClusterBytes, 0xFF);
    StorageMedium* medium = RamDevice_CreateMedium(&device, "PREP", 2, kClusterBytes);
    ASSERT_TRUE(FS_Format("PREP", "P", "FFS"));
    ASSERT_TRUE(FS_Mount("PREP"));
    ASSERT_TRUE(FS_MakeDir("full"));
    base_ = new State();
    (*base_)["full/"] = "";
    for (int i = 0; i < 254; i++) {
      std::string path = "full/" + LongName("E" + std::to_string(i));
      FS_FILE* f = FS_Open(path.c_str(), "w");
      FS_Close(f);
      (*base_)[path] = "";
    }
    FS_DeleteMedium(medium);
    image_ = new std::vector<uint8_t>(device.bytes);
    FFS_Unregister();
    FakeClock_Remove();
  }
  static void TearDownTestSuite() {
    delete image_;
    delete base_;
  }
  void SetUp() override {
    FakeClock_Install(5000, 1000);
    ASSERT_NE(FFS_Register(), nullptr);
  }
  void TearDown() override {
    FFS_Unregister();
    FakeClock_Remove();
  }

  static std::vector<uint8_t>* image_;
  static State* base_;
};

std::vector<uint8_t>* FfsPowerLossTest::image_ = nullptr;
State* FfsPowerLossTest::base_ = nullptr;

std::vector<Op> Sequence() {
  const std::string longC = "c with a name longer than sixteen";
  return {
      {Op::Write, "a", Content(300, 1)},
      {Op::Write, "b", Content(70000, 2)},
      {Op::MakeDir, "d", ""},
      {Op::Rename, "a", "d/a2"},
      {Op::Write, "b", Content(1000, 3)},  // replaces b
      {Op::Write, "d/c", Content(65536, 4)},
      {Op::Delete, "full/" + LongName("E0"), ""},
      {Op::Write, "full/" + LongName("N1"), Content(10, 5)},
      {Op::Write, "full/" + LongName("N2"), Content(20, 6)},  // compacts "full"
      {Op::Delete, "b", ""},
      {Op::Rename, "d/c", longC},
      {Op::Write, "e", Content(140000, 7)},  // erases a freed cluster first
      {Op::Delete, "full/" + LongName("E1"), ""},
      {Op::Rename, "full/" + LongName("E2"), "full/" + LongName("R2")},  // compacts again
      {Op::Delete, "d/a2", ""},
      {Op::Rename, "d", "dd"},
      {Op::Write, longC, Content(10, 8)},  // replaces a two-record name
      {Op::Delete, "e", ""},
      {Op::MakeDir, "dd/sub", ""},
      {Op::Write, "dd/sub/x", Content(5, 9)},
      {Op::Rename, "dd/sub", "top"},  // to another parent: its ".." is rewritten
      {Op::Write, "top/y", Content(7, 10)},
  };
}

TEST_F(FfsPowerLossTest, ARemountFindsTheOldOrTheNewState) {
  const std::vector<Op> ops = Sequence();
  std::vector<State> states = {*base_};
  for (const Op& op : ops) states.push_back(Apply(states.back(), op));

  // A run without power loss counts the program and erase calls of each
  // operation.
  std::vector<int64_t> opStart;
  int64_t total = 0;
  {
    RamDevice device;
    device.bytes = *image_;
    StorageMedium* medium = RamDevice_CreateMedium(&device, "RUN", 2, kClusterBytes);
    ASSERT_EQ(FS_Mount("RUN"), 1);
    for (size_t i = 0; i < ops.size(); i++) {
      opStart.push_back(device.changes);
      ASSERT_TRUE(RunOp(ops[i])) << "operation " << i;
    }
    total = device.changes;
    State state;
    int32_t clusters = 0;
    ASSERT_TRUE(ReadTree("", &state, &clusters));
    EXPECT_EQ(state, states.back()) << Describe(state);
    FS_DeleteMedium(medium);
  }
  opStart.push_back(total);
  ASSERT_GT(total, 100);

  // Cut points: a seeded sample of the calls keeps the test fast and
  // repeatable (every call, with several prefixes each, passes too).
  std::mt19937 random(20261213);
  std::vector<int64_t> cuts;
  std::uniform_int_distribution<int64_t> pick(0, total - 1);
  for (int i = 0; i < 70; i++) cuts.push_back(pick(random));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  int sawOld = 0, sawNew = 0;
  for (int64_t cut : cuts) {
    size_t op = size_t(std::upper_bound(opStart.begin(), opStart.end(), cut) - opStart.begin()) - 1;
    SCOPED_TRACE("cut at change " + std::to_string(cut) + " during operation " + std::to_string(op));
    RamDevice device;
    device.bytes = *image_;
    device.cutAt = cut;
    device.random.seed(uint32_t(cut));
    StorageMedium* medium = RamDevice_CreateMedium(&device, "RUN", 2, kClusterBytes);
    ASSERT_EQ(FS_Mount("RUN"), 1);
    for (const Op& o : ops) RunOp(o);
    ASSERT_TRUE(device.dead);
    FS_DeleteMedium(medium);

    RamDevice after;
    after.bytes = device.snapshot;
    medium = RamDevice_CreateMedium(&after, "SNAP", 2, kClusterBytes);
    ASSERT_EQ(FS_Mount("SNAP"), 1);
    State state;
    int32_t clusters = 0;
    ASSERT_TRUE(ReadTree("", &state, &clusters));
    bool isOld = state == states[op];
    bool isNew = state == states[op + 1];
    EXPECT_TRUE(isOld || isNew) << Describe(state) << "\nold: " << Describe(states[op])
                                << "\nnew: " << Describe(states[op + 1]);
    sawOld += isOld;
    sawNew += isNew && !isOld;
    // Every cluster is either free or used by exactly what the tree holds.
    FfsVolume* v = (FfsVolume*)medium->volume;
    EXPECT_EQ(v->common.freeBytes, (kClusters - 4 - clusters) * kClusterBytes);
    EXPECT_EQ(v->erasedCount + v->toEraseCount, kClusters - 4 - clusters);

    // The volume goes on working, and a second mount agrees.
    if (kClusters - 4 - clusters > 0) {
      EXPECT_TRUE(RunOp({Op::Write, "probe", "probe data"}));
      state["probe"] = "probe data";
    }
    ASSERT_EQ(FS_Unmount("SNAP"), 1);
    ASSERT_EQ(FS_Mount("SNAP"), 1);
    State again;
    int32_t clustersAgain = 0;
    ASSERT_TRUE(ReadTree("", &again, &clustersAgain));
    EXPECT_EQ(again, state);
    FS_DeleteMedium(medium);
  }
  // The sample hits both sides of some operations.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

}  // namespace
