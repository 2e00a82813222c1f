// An X display of the test program's own: Xvfb on a number nobody holds.
//
// Xvfb's -displayfd picks a number by trying to listen, and skips the lock
// file. In a private network namespace the abstract sockets of the
// servers outside are invisible, so such a server takes a number that is
// in use, replaces that server's socket file in /tmp/.X11-unix, and a
// client of the other display then connects to ours (and breaks when our
// server goes). So the number is chosen here: one with neither a lock file
// nor a socket file, and the server started on it takes the lock, so two
// programs racing for one number never both get it.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace privatedisplay {

inline bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The pid the lock file of display n names, 0 when there is none.
inline pid_t LockHolder(int n) {
  char buffer[32] = {};
  const int fd = open(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  return got > 0 ? pid_t(std::atol(buffer)) : 0;
}

inline bool Answers(int n) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", n);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Starts Xvfb with the given screen ("1280x800x24") on a number nobody
// holds; the server is told to end when this process goes. Answers the
// server's pid and sets *number, or answers -1 when no server could be
// started (Xvfb missing).
inline pid_t StartServer(const std::string& screen, int* number) {
  // Numbers spread by pid so that programs started together rarely try
  // the same one first.
  const int first = 20 + int(getpid() % 400);
  for (int n = first; n < first + 200; ++n) {
    if (PathExists("/tmp/.X" + std::to_string(n) + "-lock") || PathExists("/tmp/.X11-unix/X" + std::to_string(n)))
      continue;
    const pid_t server = fork();
    if (server < 0) return -1;
    if (server == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test program
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      const std::string display = ":" + std::to_string(n);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      int status = 0;
      if (waitpid(server, &status, WNOHANG) == server) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return -1;  // no Xvfb here
        break;  // the number was taken meanwhile: the next one
      }
      if (LockHolder(n) == server && Answers(n)) {
        *number = n;
        return server;
      }
      if (std::chrono::steady_clock::now() > end) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return -1;
}

// Starts a server as above and points DISPLAY at it for the rest of the
// process. False when no server could be started.
inline bool StartPrivateDisplay(const std::string& screen) {
  static int state = 0;  // 0 not tried, 1 running, -1 failed
  if (state) return state > 0;
  int n = -1;
  if (StartServer(screen, &n) < 0) {
    state = -1;
    return false;
  }
  setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
  state = 1;
  return true;
}

}  // namespace privatedisplay
