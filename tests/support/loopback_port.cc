/*
 * Reserves a loopback port for as long as the object lives, and listens on it only if asked.
 */
#include "tests/support/loopback_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackPort::LoopbackPort(bool listening) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // sin_port is still 0 here, so the kernel picks a free port, which getsockname then writes into
  // address.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  if (listening) {
    EXPECT_EQ(listen(fd, 1), 0);
  }
  port = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort() { close(fd); }
