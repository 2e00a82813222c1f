// Descriptor helpers.
#include "platform/host/io.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

int64_t Host_WriteAll(int fd, const void* data, int64_t size, int* error) {
  if (error) *error = 0;
  if (!data || size <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  while (done < size) {
    // One write moves at most 1 GiB (what Linux moves in one call anyway).
    const size_t chunk = size_t(std::min<int64_t>(size - done, int64_t(1) << 30));
    const ssize_t r = write(fd, p + done, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      break;
    }
    if (r == 0) {
      if (error) *error = EIO;
      break;
    }
    done += r;
  }
  return done;
}
