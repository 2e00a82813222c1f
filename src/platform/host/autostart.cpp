#include "platform/host/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/files.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

// Entries are small; anything larger is not ours.
constexpr int64_t kMaxEntrySize = 65536;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool EntryPath(const char* programPath, std::string& out) {
  if (!programPath || !*programPath) return false;
  const char* base = BaseName(programPath);
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
  dstring home;
  if (!Prefs_GetConfigHome(&home)) return false;
  out = std::string(home.c_str()) + "/autostart/" + base + ".desktop";
  return true;
}

// The escapes of a Desktop Entry string value.
std::string EscapeString(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UnescapeString(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        out.push_back('\\');
        out.push_back(c);
    }
  }
  return out;
}

// A display name: the program's file name with anything but printable
// ASCII replaced, so the entry stays valid whatever bytes the path holds.
std::string DisplayName(const char* programPath) {
  std::string name;
  for (const char* p = BaseName(programPath); *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    name.push_back(c >= 0x20 && c < 0x7F && c != '\\' ? char(c) : '_');
  }
  return name;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::string AutoStart_QuoteExec(const char* programPath) {
  // Inside double quotes, '"', '`', '$' and '\' take a backslash; a literal
  // '%' is written "%%" (field codes are expanded inside quotes too). The
  // result is then a string value, whose own escapes double the
  // backslashes once more.
  std::string quoted = "\"";
  for (const char* p = programPath ? programPath : ""; *p; ++p) {
    char c = *p;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return EscapeString(quoted);
}

bool AutoStart_ParseExec(const char* value, std::vector<std::string>& arguments) {
  arguments.clear();
  std::string s = UnescapeString(value ? value : "");
  std::string current;
  bool inArgument = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      current.push_back('%');
      ++i;
    } else if (c == '"') {
      bool closed = false;
      for (++i; i < s.size(); ++i) {
        char q = s[i];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\' && i + 1 < s.size() &&
            (s[i + 1] == '"' || s[i + 1] == '`' || s[i + 1] == '$' || s[i + 1] == '\\')) {
          current.push_back(s[++i]);
        } else if (q == '%' && i + 1 < s.size() && s[i + 1] == '%') {
          current.push_back('%');
          ++i;
        } else {
          current.push_back(q);
        }
      }
      if (!closed) {
        arguments.clear();
        return false;
      }
    } else {
      current.push_back(c);
    }
  }
  if (inArgument) arguments.push_back(current);
  return true;
}

int32_t AutoStart_GetEntryPath(const char* programPath, string* path) {
  std::string entry;
  if (!path || !EntryPath(programPath, entry)) return 0;
  path->set(entry.c_str());
  return 1;
}

int32_t AutoStart_IsSet(const char* programPath) {
  std::string entry;
  if (!EntryPath(programPath, entry)) return 0;
  struct stat st;
  if (stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxEntrySize) return 0;
  int64_t size = 0;
  uint8_t* data = Os_ReadWholeFile(entry.c_str(), &size);
  if (!data) return 0;
  std::string text(reinterpret_cast<const char*>(data), size_t(size));
  Os_FreeFileData(data);

  bool inEntryGroup = false, haveExec = false, enabled = true, execMatches = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntryGroup) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (key == "Exec" && !haveExec) {
      haveExec = true;
      std::vector<std::string> arguments;
      execMatches = AutoStart_ParseExec(value.c_str(), arguments) && arguments.size() == 1 &&
                    arguments[0] == programPath;
    } else if (key == "Hidden" && value == "true") {
      enabled = false;
    } else if (key == "X-GNOME-Autostart-enabled" && value == "false") {
      enabled = false;
    }
  }
  return haveExec && execMatches && enabled ? 1 : 0;
}

int32_t AutoStart_Set(const char* programPath, int32_t enable) {
  std::string entry;
  if (!EntryPath(programPath, entry)) return Error_Set("Cannot find the autostart folder");
  if (!enable) {
    if (unlink(entry.c_str()) != 0 && errno != ENOENT)
      return Error_Set("Cannot remove %s: %s", entry.c_str(), strerror(errno));
    return 1;
  }
  std::string folder = entry.substr(0, entry.find_last_of('/'));
  int err = Os_CreateDirectories(folder.c_str(), 0700);
  if (err) return Error_Set("Cannot create %s: %s", folder.c_str(), strerror(err));
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DisplayName(programPath) +
                     "\nExec=" + AutoStart_QuoteExec(programPath) +
                     "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  err = Os_WriteFileAtomic(entry.c_str(), text.data(), int64_t(text.size()), 0644);
  if (err) return Error_Set("Cannot write %s: %s", entry.c_str(), strerror(err));
  return 1;
}

int32_t Prefs_IsAutoStart() {
  char path[4096];
  if (!Os_GetProgramPath(path, sizeof path)) return 0;
  return AutoStart_IsSet(path);
}

int32_t Prefs_SetAutoStart(int32_t enable) {
  char path[4096];
  if (!Os_GetProgramPath(path, sizeof path)) return Error_Set("Cannot find the program file");
  return AutoStart_Set(path, enable);
}
