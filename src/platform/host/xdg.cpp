#include "platform/host/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

bool Host_XdgBaseDir(const char* variable, const char* fallback, std::string& out) {
  const char* xdg = getenv(variable);
  if (xdg && xdg[0] == '/') {
    out = xdg;
    return true;
  }
  const char* home = getenv("HOME");
  std::string h;
  if (home && home[0] == '/') {
    h = home;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !pw.pw_dir ||
        pw.pw_dir[0] != '/')
      return false;
    h = pw.pw_dir;
  }
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  out = (h == "/" ? std::string() : h) + fallback;
  return true;
}
