// The desktop's recently-used list (XBEL).
#include "platform/host/recent.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/files.h"
#include "platform/host/xdg.h"

namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n";

std::string Escape(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += *p;
    }
  }
  return out;
}

std::string ApplicationElement(const RecentApplication* app, const char* stamp, int64_t count) {
  return "          <bookmark:application name=\"" + Escape(app->name) + "\" exec=\"" + Escape(app->exec) +
         "\" modified=\"" + stamp + "\" count=\"" + std::to_string(count) + "\"/>\n";
}

std::string Bookmark(const std::string& uri, const RecentApplication* app, const char* stamp) {
  return "  <bookmark href=\"" + uri + "\" added=\"" + stamp + "\" modified=\"" + stamp + "\" visited=\"" + stamp +
         "\">\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n        <mime:mime-type type=\"" +
         Escape(app->mimeType) + "\"/>\n        <bookmark:applications>\n" + ApplicationElement(app, stamp, 1) +
         "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}

// Sets (or adds) an attribute inside the opening tag text [begin, end).
// Answers the tag's new end.
size_t SetAttribute(std::string& text, size_t begin, size_t end, const char* name, const std::string& value) {
  const std::string key = std::string(" ") + name + "=\"";
  size_t at = text.find(key, begin);
  if (at != std::string::npos && at < end) {
    const size_t valueStart = at + key.size();
    const size_t valueEnd = text.find('"', valueStart);
    if (valueEnd != std::string::npos && valueEnd < end) {
      text.replace(valueStart, valueEnd - valueStart, value);
      return end + value.size() - (valueEnd - valueStart);
    }
  }
  // Before the tag's closing "/>" or ">".
  size_t close = end;
  if (close > begin && text[close - 1] == '/') --close;
  const std::string added = key + value + "\"";
  text.insert(close, added);
  return end + added.size();
}

// The end of the opening tag that starts at `begin` (the index of its '>'),
// respecting quoted attribute values; npos when unterminated.
size_t TagEnd(const std::string& text, size_t begin) {
  char quote = 0;
  for (size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

// Refreshes the bookmark whose opening tag starts at `tag`. 0 when the
// element is not terminated.
bool Refresh(std::string& text, size_t tag, const RecentApplication* app, const char* stamp) {
  size_t end = TagEnd(text, tag);
  if (end == std::string::npos) return false;
  const bool empty = end > tag && text[end - 1] == '/';
  end = SetAttribute(text, tag, end, "modified", stamp);
  end = SetAttribute(text, tag, end, "visited", stamp);
  if (empty) return true;
  const size_t close = text.find("</bookmark>", end);
  if (close == std::string::npos) return false;
  const std::string appKey = "<bookmark:application name=\"" + Escape(app->name) + "\"";
  const size_t appAt = text.find(appKey, end);
  if (appAt != std::string::npos && appAt < close) {
    size_t appEnd = TagEnd(text, appAt);
    if (appEnd == std::string::npos || appEnd > close) return false;
    int64_t count = 0;
    const std::string countKey = " count=\"";
    const size_t countAt = text.find(countKey, appAt);
    if (countAt != std::string::npos && countAt < appEnd) {
      for (size_t i = countAt + countKey.size(); i < appEnd && text[i] >= '0' && text[i] <= '9'; ++i) {
        count = std::min<int64_t>(count * 10 + (text[i] - '0'), INT32_MAX);
      }
    }
    appEnd = SetAttribute(text, appAt, appEnd, "modified", stamp);
    SetAttribute(text, appAt, appEnd, "count", std::to_string(std::min<int64_t>(count + 1, INT32_MAX)));
    return true;
  }
  const size_t list = text.find("</bookmark:applications>", end);
  if (list != std::string::npos && list < close) {
    std::string element = ApplicationElement(app, stamp, 1);
    // Indented like the closing tag's line.
    size_t lineStart = list;
    while (lineStart > 0 && text[lineStart - 1] == ' ') --lineStart;
    text.insert(lineStart, element);
  }
  return true;
}

std::string UtcStamp() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts {};
  gmtime_r(&now.tv_sec, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, long(now.tv_nsec / 1000));
  return buffer;
}

bool DataHome(std::string& out) { return Host_XdgBaseDir("XDG_DATA_HOME", "/.local/share", out); }

}  // namespace

int32_t Recent_GetListPath(string* out) {
  if (!out) return Error_Set("Invalid Parameter");
  std::string home;
  if (!DataHome(home)) return Error_Set("No folder for the recent-files list (XDG_DATA_HOME and HOME unset)");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  out->set((home + "/recently-used.xbel").c_str());
  return 1;
}

int32_t Recent_PathToUri(const char* path, string* out) {
  if (!out || !path || path[0] != '/') return 0;
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    const unsigned char c = *p;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  out->set(uri.c_str());
  return 1;
}

int32_t Recent_MergeList(const string* existing, const char* uri, const RecentApplication* app, const char* stamp,
                         string* out) {
  if (!uri || !*uri || !app || !app->name || !app->exec || !app->mimeType || !stamp || !out) {
    return Error_Set("Invalid Parameter");
  }
  std::string text = existing && existing->length > 0 ? std::string(existing->c_str(), size_t(existing->length))
                                                      : std::string();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    out->set((std::string(kHeader) + Bookmark(uri, app, stamp) + "</xbel>\n").c_str());
    return 1;
  }
  if (text.find('\0') != std::string::npos || text.find("<xbel") == std::string::npos) {
    return Error_Set("The recent-files list is no XBEL list");
  }
  const size_t last = text.rfind("</xbel>");
  if (last == std::string::npos) return Error_Set("The recent-files list is not terminated");
  const std::string href = " href=\"" + std::string(uri) + "\"";
  for (size_t at = text.find(href); at != std::string::npos && at < last; at = text.find(href, at + 1)) {
    const size_t tag = text.rfind('<', at);
    if (tag == std::string::npos || text.compare(tag, 10, "<bookmark ") != 0) continue;
    if (TagEnd(text, tag) < at) continue;
    if (!Refresh(text, tag, app, stamp)) return Error_Set("The recent-files list holds an unterminated entry");
    out->set(text.c_str());
    return 1;
  }
  size_t lineStart = last;
  while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) --lineStart;
  text.insert(lineStart, Bookmark(uri, app, stamp));
  out->set(text.c_str());
  return 1;
}

int32_t Recent_AddFile(const char* path, const RecentApplication* app) {
  dstring uri(256);
  if (!Recent_PathToUri(path, &uri)) return Error_Set("Only absolute paths join the recent-files list");
  dstring listPath(256);
  if (!Recent_GetListPath(&listPath)) return 0;
  dstring existing(4096);
  const int64_t size = Os_GetRegularFileSize(listPath.c_str());
  if (size > RECENT_MAX_LIST_BYTES) return Error_Set("The recent-files list is too large to merge");
  if (size > 0) {
    int64_t read = 0;
    uint8_t* data = Os_ReadWholeFile(listPath.c_str(), &read);
    if (!data) return Error_Set("Unable to read the recent-files list");
    if (read > RECENT_MAX_LIST_BYTES) {
      Os_FreeFileData(data);
      return Error_Set("The recent-files list is too large to merge");
    }
    existing.setN(reinterpret_cast<const char*>(data), int32_t(read));
    const bool hasNul = std::memchr(data, 0, size_t(read)) != nullptr;
    Os_FreeFileData(data);
    if (hasNul) return Error_Set("The recent-files list is no XBEL list");
  }
  dstring merged(int32_t(existing.length) + 4096);
  if (!Recent_MergeList(&existing, uri.c_str(), app, UtcStamp().c_str(), &merged)) return 0;
  std::string folder = listPath.c_str();
  folder.erase(folder.rfind('/'));
  if (!folder.empty() && Os_CreateDirectories(folder.c_str(), 0700) != 0) {
    return Error_Set("Unable to make the folder of the recent-files list");
  }
  const int error = Os_WriteFileAtomic(listPath.c_str(), merged.c_str(), merged.length, 0600);
  if (error != 0) return Error_Set("Unable to write the recent-files list (%s)", std::strerror(error));
  return 1;
}
