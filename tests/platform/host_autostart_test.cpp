// Start with the desktop session: the XDG autostart entry is set, read back
// and removed, and its Exec line starts exactly the program, whatever its
// path holds.
#include "platform/host/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "platform/host/host_testing.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

namespace fs = std::filesystem;

// What a launcher does with an Exec value, written independently: the
// string escapes of the key file, then "%%" to "%"; what remains is an
// argument list in shell double-quote syntax.
std::string LauncherCommandLine(const std::string& value) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      unescaped += value[i];
      continue;
    }
    switch (char c = value[++i]) {
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      case '\\': unescaped += '\\'; break;
      default: unescaped += '\\', unescaped += c;
    }
  }
  std::string out;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    out += unescaped[i];
    if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') ++i;
  }
  return out;
}

std::string ExecValue(const std::string& entry) {
  std::string text = ReadAll(entry);
  size_t at = text.find("\nExec=");
  if (at == std::string::npos) return "";
  at += 6;
  return text.substr(at, text.find('\n', at) - at);
}

class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  // A program that records how many arguments it got, and them.
  std::string MakeProgram(const std::string& folder, const std::string& name) {
    fs::create_directories(dir_ + "/" + folder);
    std::string path = dir_ + "/" + folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$AUTOSTART_OUT\"\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string EntryOf(const std::string& program) {
    dstring entry;
    EXPECT_EQ(AutoStart_GetEntryPath(program.c_str(), &entry), 1);
    return entry.c_str();
  }
  std::string dir_;
};

TEST_F(AutoStartTest, SetReadBackAndRemove) {
  std::string program = MakeProgram("My Apps", "orvex daemon");
  std::string entry = EntryOf(program);
  EXPECT_EQ(entry, dir_ + "/config/autostart/orvex daemon.desktop");
  EXPECT_EQ(AutoStart_IsSet(program.c_str()), 0);

  ASSERT_EQ(AutoStart_Set(program.c_str(), 1), 1);
  EXPECT_EQ(AutoStart_IsSet(program.c_str()), 1);
  std::string text = ReadAll(entry);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Another program of the same file name does not count as set.
  std::string other = MakeProgram("Elsewhere", "orvex daemon");
  EXPECT_EQ(AutoStart_IsSet(other.c_str()), 0);

  ASSERT_EQ(AutoStart_Set(program.c_str(), 0), 1);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(AutoStart_IsSet(program.c_str()), 0);
  EXPECT_EQ(AutoStart_Set(program.c_str(), 0), 1);  // removing what is not there succeeds
}

TEST_F(AutoStartTest, HostilePathsStartExactlyTheProgram) {
  const char* names[] = {
      "run me",                     // a space
      "100% done %f %u",            // percent signs and field codes
      "say \"hi\" it's",            // both quotes
      "$(touch INJECTED) `touch INJECTED2`",  // command substitution
      "back\\slash; rm -rf x & y",  // a backslash and shell operators
      "tab\there",                  // a tab
  };
  for (const char* name : names) {
    std::string program = MakeProgram("Dir With Space %s", name);
    ASSERT_EQ(AutoStart_Set(program.c_str(), 1), 1) << name;
    ASSERT_EQ(AutoStart_IsSet(program.c_str()), 1) << name;
    std::string value = ExecValue(EntryOf(program));
    std::vector<std::string> arguments;
    ASSERT_TRUE(AutoStart_ParseExec(value.c_str(), arguments)) << value;
    ASSERT_EQ(arguments, std::vector<std::string>{program}) << value;

    // Launch it the way a session does and see what arrived.
    std::string out = dir_ + "/out";
    fs::remove(out);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(98);
      setenv("AUTOSTART_OUT", out.c_str(), 1);
      std::string line = "exec " + LauncherCommandLine(value);
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << value;
    EXPECT_EQ(WEXITSTATUS(status), 0) << value;
    EXPECT_EQ(ReadAll(out), "0\n") << "extra arguments from " << value;
    EXPECT_FALSE(fs::exists(dir_ + "/INJECTED"));
    EXPECT_FALSE(fs::exists(dir_ + "/INJECTED2"));
    AutoStart_Set(program.c_str(), 0);
  }
}

TEST_F(AutoStartTest, EntriesThatDoNotCount) {
  std::string program = MakeProgram("bin", "daemon");
  std::string entry = EntryOf(program);
  fs::create_directories(fs::path(entry).parent_path());
  std::string quoted = AutoStart_QuoteExec(program.c_str());
  const std::string texts[] = {
      "[Desktop Entry]\nExec=" + quoted + "\nHidden=true\n",
      "[Desktop Entry]\nExec=" + quoted + "\nX-GNOME-Autostart-enabled=false\n",
      "[Desktop Entry]\nExec=" + quoted + " --extra\n",
      "[Other Group]\nExec=" + quoted + "\n",
      "[Desktop Entry]\nExec=\"" + program + "\n",  // unterminated quote
      "",
  };
  for (const std::string& text : texts) {
    std::ofstream(entry, std::ios::trunc) << text;
    EXPECT_EQ(AutoStart_IsSet(program.c_str()), 0) << text;
  }
  std::ofstream(entry, std::ios::trunc) << "# comment\n[Desktop Entry]\nName=x\nExec = " + quoted + "\n";
  EXPECT_EQ(AutoStart_IsSet(program.c_str()), 1);
}

TEST_F(AutoStartTest, ExecParsing) {
  struct Case {
    const char* value;
    bool ok;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"prog", true, {"prog"}},
      {"  prog   arg ", true, {"prog", "arg"}},
      {"\"/a b/c\" x", true, {"/a b/c", "x"}},
      {"\"q\\\\\"q\"", true, {"q\"q"}},  // the stored \\ is one backslash before the quote
      {"\"100%%\"", true, {"100%"}},
      {"\"$\\\\$ \\\\`\"", true, {"$$ `"}},
      {"\"open", false, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"stale"};
    EXPECT_EQ(AutoStart_ParseExec(c.value, arguments), c.ok) << c.value;
    EXPECT_EQ(arguments, c.arguments) << c.value;
  }
}

TEST_F(AutoStartTest, FailuresAreReported) {
  std::string program = MakeProgram("bin", "daemon");
  // The autostart folder cannot exist: a file stands in its way.
  fs::create_directories(dir_ + "/config");
  std::ofstream(dir_ + "/config/autostart") << "not a folder";
  Error_Clear();
  EXPECT_EQ(AutoStart_Set(program.c_str(), 1), 0);
  EXPECT_NE(Error_Get(), nullptr);
  EXPECT_EQ(AutoStart_IsSet(program.c_str()), 0);
  EXPECT_EQ(AutoStart_Set("", 1), 0);
  EXPECT_EQ(AutoStart_Set("/usr/bin/", 1), 0);  // no file name
}

TEST_F(AutoStartTest, TheRunningProgram) {
  char self[4096];
  ASSERT_GT(Os_GetProgramPath(self, sizeof self), 0);
  EXPECT_EQ(Prefs_IsAutoStart(), 0);
  ASSERT_EQ(Prefs_SetAutoStart(1), 1);
  EXPECT_EQ(Prefs_IsAutoStart(), 1);
  std::vector<std::string> arguments;
  ASSERT_TRUE(AutoStart_ParseExec(ExecValue(EntryOf(self)).c_str(), arguments));
  EXPECT_EQ(arguments, std::vector<std::string>{self});
  ASSERT_EQ(Prefs_SetAutoStart(0), 1);
  EXPECT_EQ(Prefs_IsAutoStart(), 0);
}

}  // namespace
