#include "platform/host/filechooser.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/cp1252.h"
#include "platform/strings.h"

extern char** environ;

namespace {

std::string Utf8Title(const char* title) {
  if (!title) return std::string();
  int64_t count = int64_t(strlen(title));
  std::string out(size_t(Cp1252_Utf8Size(title, count)), '\0');
  Cp1252_ToUtf8(title, count, out.data());
  return out;
}

// The filter's description and pattern, both empty for no filter.
void SplitFilter(const char* filter, std::string* description, std::string* pattern) {
  description->clear();
  pattern->clear();
  if (!filter || !*filter) return;
  *description = filter;
  *pattern = filter + description->size() + 1;
}

std::vector<std::string> ZenityArguments(const FileChooserRequest* r) {
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (r->title) args.push_back("--title=" + Utf8Title(r->title));
  if (r->mode == FILECHOOSER_SAVE) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  } else if (r->multiple) {
    args.push_back("--multiple");
    args.push_back("--separator=\n");
  }
  if (r->initial && *r->initial) args.push_back(std::string("--filename=") + r->initial);
  std::string description, pattern;
  SplitFilter(r->filter, &description, &pattern);
  if (!pattern.empty()) args.push_back("--file-filter=" + description + " | " + pattern);
  return args;
}

std::vector<std::string> KdialogArguments(const FileChooserRequest* r) {
  std::vector<std::string> args = {"kdialog"};
  if (r->title) {
    args.push_back("--title");
    args.push_back(Utf8Title(r->title));
  }
  args.push_back(r->mode == FILECHOOSER_SAVE ? "--getsavefilename" : "--getopenfilename");
  // A positional start path: one beginning with '-' would read as an option.
  std::string start = r->initial && *r->initial ? r->initial : ".";
  if (start[0] == '-') start = "./" + start;
  args.push_back(start);
  std::string description, pattern;
  SplitFilter(r->filter, &description, &pattern);
  if (!pattern.empty()) args.push_back(pattern + "|" + description);
  if (r->mode != FILECHOOSER_SAVE && r->multiple) {
    args.push_back("--multiple");
    args.push_back("--separate-output");
  }
  return args;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

// Starts the program found on PATH with its standard output on a pipe and
// its standard input and error on /dev/null. errno-style result.
int Start(const std::vector<std::string>& args, Child* child) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (error != 0) {
    close(pipeFds[0]);
    return error;
  }
  child->pid = pid;
  child->fd = pipeFds[0];
  return 0;
}

// Ends a chooser that is still open and collects it.
void Stop(Child* child) {
  if (child->fd >= 0) close(child->fd);
  child->fd = -1;
  if (child->pid > 0) {
    kill(child->pid, SIGTERM);
    int status;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child->pid = -1;
}

// Splits the answer into paths: one path without its final line feed, or
// one path per line when several may be chosen.
int32_t SplitAnswer(const std::string& out, bool multiple, std::vector<std::string>* paths) {
  std::string text = out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!multiple) {
    if (!text.empty()) paths->push_back(text);
  } else {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) paths->push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& p : *paths) {
    if (p.size() > size_t(FILECHOOSER_MAX_PATH)) return Error_Set("Chosen path too long");
    if (memchr(p.data(), 0, p.size())) return Error_Set("Chosen path holds a NUL byte");
  }
  if (paths->empty()) return Error_Set("Cancelled");
  return 1;
}

}  // namespace

int32_t FileChooser_BuildFilter(const char* description, const char* extension, char* buffer) {
  if (!buffer) return -1;
  buffer[0] = 0;
  size_t d = description ? strlen(description) : 0;
  size_t e = extension ? strlen(extension) : 0;
  if (d == 0 || e == 0) return 0;
  if (d + e + 4 > size_t(FILECHOOSER_FILTER_SIZE)) return -1;
  memcpy(buffer, description, d);
  buffer[d] = 0;
  buffer[d + 1] = '*';
  memcpy(buffer + d + 2, extension, e);
  buffer[d + 2 + e] = 0;
  buffer[d + 3 + e] = 0;
  return int32_t(d + e + 4);
}

int32_t FileChooser_Run(const FileChooserRequest* request, FileChooserTick tick, void* user, dstring** paths,
                        int32_t* count) {
  if (paths) *paths = nullptr;
  if (count) *count = 0;
  if (!request || !paths || !count) return Error_Set("Invalid Parameter");
  if (request->initial && strlen(request->initial) > size_t(FILECHOOSER_MAX_PATH))
    return Error_Set("Initial path too long");

  Child child;
  int error = Start(ZenityArguments(request), &child);
  if (error == ENOENT || error == EACCES) error = Start(KdialogArguments(request), &child);
  if (error != 0) {
    Error_Set("No file chooser program (zenity or kdialog) could be started");
    return FILECHOOSER_MISSING;
  }

  std::string out;
  bool tooLong = false;
  bool stopped = false;
  char chunk[4096];
  for (;;) {
    pollfd p{child.fd, POLLIN, 0};
    int ready = poll(&p, 1, tick ? 5 : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      ssize_t n = read(child.fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // the chooser closed its answer
      if (out.size() + size_t(n) > size_t(FILECHOOSER_MAX_OUTPUT)) {
        tooLong = true;
        break;
      }
      out.append(chunk, size_t(n));
      continue;
    }
    if (tick && !tick(user)) {
      stopped = true;
      break;
    }
  }
  if (tooLong || stopped) {
    Stop(&child);
    return tooLong ? Error_Set("File chooser answered too much") : Error_Set("Cancelled");
  }
  close(child.fd);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0 || !WIFEXITED(status)) return Error_Set("File chooser failed");
  if (WEXITSTATUS(status) == 1) return Error_Set("Cancelled");
  if (WEXITSTATUS(status) != 0) return Error_Set("File chooser failed (exit status %d)", WEXITSTATUS(status));

  std::vector<std::string> chosen;
  bool multiple = request->mode != FILECHOOSER_SAVE && request->multiple;
  if (!SplitAnswer(out, multiple, &chosen)) return 0;
  dstring* result = new dstring[chosen.size()];
  for (size_t i = 0; i < chosen.size(); ++i) result[i].setN(chosen[i].data(), int(chosen[i].size()));
  *paths = result;
  *count = int32_t(chosen.size());
  return 1;
}
