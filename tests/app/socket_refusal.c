/* Preloaded into a program under test (LD_PRELOAD) to make its start fail
 * at a chosen point, as a process out of file descriptors would: once a
 * socket of the program has been bound to the port named by
 * SOCKET_REFUSAL_AFTER_PORT, every new IPv4 socket is refused with EMFILE.
 * Sockets of other families (the display's, the desktop bus's, the
 * kernel's netlink) are never refused. Without the variable nothing
 * changes.
 *
 * Built without the sanitizers: it only forwards to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

static int g_refusing;

static int RefusalPort(void) {
  const char* text = getenv("SOCKET_REFUSAL_AFTER_PORT");
  return text ? atoi(text) : 0;
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  int (*next)(int, const struct sockaddr*, socklen_t) =
      (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  const int result = next(fd, address, length);
  const int port = RefusalPort();
  if (result == 0 && port > 0 && address && address->sa_family == AF_INET &&
      length >= (socklen_t)sizeof(struct sockaddr_in) &&
      ntohs(((const struct sockaddr_in*)address)->sin_port) == port) {
    __atomic_store_n(&g_refusing, 1, __ATOMIC_SEQ_CST);
  }
  return result;
}

int socket(int domain, int type, int protocol) {
  int (*next)(int, int, int) = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (domain == AF_INET && __atomic_load_n(&g_refusing, __ATOMIC_SEQ_CST)) {
    errno = EMFILE;
    return -1;
  }
  return next(domain, type, protocol);
}
