// The test's ends of a caller's line for the serial layer's tests: a pty (the test holds
// the master, the layer opens the slave by its path) and a connected socket pair.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    path = ttyname(slave);
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void HangUp() {
    close(master);
    master = -1;
  }
};

struct SocketPair {
  int ours = -1;
  int theirs = -1;
  // SOCK_SEQPACKET keeps each write apart: the far end receives them one by one.
  explicit SocketPair(int type = SOCK_STREAM) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, type, 0, fds), 0);
    ours = fds[0];
    theirs = fds[1];
  }
  ~SocketPair() {
    close(ours);
    if (theirs >= 0) close(theirs);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void HangUp() {
    close(theirs);
    theirs = -1;
  }
};
