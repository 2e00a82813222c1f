// A save killed before it could put the new file in place: the project
// file stays as it was, and the hidden temporary file the save left beside
// it goes at the project's next save, while the folder's other files (a
// hidden file of another program among them) stay.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/golden.h"
#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class SaveKilledScenario : public ScenarioTest {
 protected:
  // Starts the program as StartWithLayout does, allowed to write files of
  // at most bytes: a longer write ends it with SIGXFSZ, as a kill in the
  // middle of the write would.
  bool StartWithFileLimit(const std::vector<std::string>& args, rlim_t bytes) {
    rlimit size{}, core{};
    getrlimit(RLIMIT_FSIZE, &size);
    getrlimit(RLIMIT_CORE, &core);
    const rlimit smallSize{bytes, size.rlim_max}, noCore{0, core.rlim_max};
    setrlimit(RLIMIT_FSIZE, &smallSize);
    setrlimit(RLIMIT_CORE, &noCore);
    const bool started = StartWithLayout(args);
    setrlimit(RLIMIT_FSIZE, &size);
    setrlimit(RLIMIT_CORE, &core);
    return started;
  }
  // The hidden files beside the project whose names begin with ".tmp-".
  std::vector<std::string> Temporaries() {
    std::vector<std::string> names;
    DIR* dir = opendir(PathIn("").c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
      if (std::string(e->d_name).rfind(".tmp-", 0) == 0) names.push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A picture of noise: its PNG is about as large as its pixels.
void WriteNoise(const std::string& path, int w, int h) {
  std::vector<uint32_t> argb(size_t(w) * size_t(h));
  uint32_t x = 12345;
  for (uint32_t& p : argb) {
    x = x * 1103515245u + 12345u;
    p = 0xFF000000u | (x >> 8);
  }
  const std::vector<uint8_t> png = Golden_EncodePng(argb.data(), w, h, 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

TEST_F(SaveKilledScenario, TheNextSaveRemovesWhatAKilledSaveLeft) {
  // A project of about a megabyte: a picture imported as a resource.
  const std::string picture = PathIn("noise.png");
  WriteNoise(picture, 420, 420);
  const std::string path = PathIn("stage.qbml");
  ASSERT_TRUE(StartWithLayout());
  MoveTo(layout_->interface.centre());
  Key("ctrl+shift+r");
  const Box dialog = WaitForDialog();
  ASSERT_FALSE(dialog.empty()) << "\"Create Resource\" never showed";
  const std::vector<Box> buttons = DialogButtons(Grab(dialog));
  ASSERT_EQ(3u, buttons.size()) << "OK, Cancel and Load...";
  QueueChooserAnswer(picture);
  Click(buttons[2].centre());
  ASSERT_TRUE(WaitDialogGone()) << "the import left the dialog open";
  ASSERT_TRUE(SaveAs(path));
  const std::string saved = ReadFile(path);
  ASSERT_GT(saved.size(), 512u * 1024u);
  // Another program's hidden file and a file of the user's.
  std::ofstream(PathIn(".tmp-abcdef")) << "another program's";
  std::ofstream(PathIn("notes.txt")) << "notes";
  CloseMainWindow();
  ASSERT_EQ(0, WaitForExit()) << "the program did not end as asked";

  // The next start may write no more than 256 KB at once: its save of the
  // changed project ends it half-way.
  ASSERT_TRUE(StartWithFileLimit({path}, 256 * 1024));
  ASSERT_TRUE(DropKind("Knob", Point{40, 40}));
  MoveTo(layout_->interface.centre());
  Key("ctrl+s");
  const int status = WaitForExit();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not cut short: " << status;
  EXPECT_EQ(saved, ReadFile(path)) << "the killed save changed the project file";
  const std::vector<std::string> left = Temporaries();
  ASSERT_EQ(2u, left.size()) << "the killed save left no temporary file beside the project";

  // The next start's save puts the change in place and takes the leftover
  // away; the other files stay as they were.
  ASSERT_TRUE(StartWithLayout({path}));
  ASSERT_TRUE(DropKind("Fader", Point{300, 40}));
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) { return CountOf(t, "<WINDOW class=\"Fader\"") == 1; }));
  EXPECT_EQ((std::vector<std::string>{".tmp-abcdef"}), Temporaries()) << "the killed save's temporary file stays";
  EXPECT_EQ("another program's", ReadFile(PathIn(".tmp-abcdef")));
  EXPECT_EQ("notes", ReadFile(PathIn("notes.txt")));
}

}  // namespace
