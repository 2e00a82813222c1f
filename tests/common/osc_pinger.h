// A peer on loopback that sends "/ping" with its number (one int argument)
// to a runtime's OSC port, as a controller's remote would; or the same
// message padded with a blob to a datagram of a given size.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "osc/osc.h"

class OscPinger {
 public:
  explicit OscPinger(int32_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(uint16_t(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~OscPinger() {
    if (fd_ >= 0) close(fd_);
  }
  OscPinger(const OscPinger&) = delete;
  OscPinger& operator=(const OscPinger&) = delete;

  bool open() const { return fd_ >= 0; }

  void Send(int32_t k) {
    uint8_t bytes[32];
    OscWriter w;
    OscWriter_Init(&w, bytes, int32_t(sizeof bytes));
    OscWriter_String(&w, "/ping");
    OscWriter_String(&w, ",i");
    OscWriter_Int(&w, k);
    ASSERT_FALSE(w.failed);
    ASSERT_EQ(ssize_t(w.length),
              sendto(fd_, bytes, size_t(w.length), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_));
  }

  // "/ping" ",ib" with the number and a blob that makes the datagram size
  // bytes long (a multiple of 4, at least 20). The blob ends the arguments
  // a runtime reads, so the message runs as one of Send's would.
  void SendPadded(int32_t k, int32_t size) {
    ASSERT_TRUE(size >= 20 && size % 4 == 0) << size;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const std::vector<uint8_t> blob(static_cast<size_t>(size - 20), 0xAB);
    OscWriter w;
    OscWriter_Init(&w, bytes.data(), size);
    OscWriter_String(&w, "/ping");
    OscWriter_String(&w, ",ib");
    OscWriter_Int(&w, k);
    OscWriter_Blob(&w, blob.data(), int32_t(blob.size()));
    ASSERT_FALSE(w.failed);
    ASSERT_EQ(size, w.length);
    ASSERT_EQ(ssize_t(size), sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                                    sizeof to_));
  }

 private:
  int fd_ = -1;
  sockaddr_in to_{};
};
