// A real clamd (Debian's clamav-daemon) for the tests: started on a socket in a fresh
// temporary directory with a signature database made here (sigtool --md5 of the EICAR
// test file into a .hdb: no download), and stopped at the end. The test makes the
// listening socket and hands it to clamd as systemd would (LISTEN_FDS), so a PING queued
// at once is answered the moment clamd is ready: no sleep, no look at the clock. When
// clamd or sigtool is missing, or clamd ends before it answers, ready() is false and
// why() says so: the test skips.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

// The EICAR test file's 68 bytes.
extern const char kEicar[];

class TestClamd {
 public:
  TestClamd();
  ~TestClamd();
  TestClamd(const TestClamd&) = delete;
  TestClamd& operator=(const TestClamd&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  std::filesystem::path socket() const { return dir_.path / "clamd.sock"; }
  std::filesystem::path config() const { return dir_.path / "clamd.conf"; }
  // The name the database gives the EICAR file: what a scan reports.
  static constexpr const char* kEicarSignature = "eicar.com.UNOFFICIAL";

 private:
  std::string Start();  // the empty text, or why clamd is not there
  TempDir dir_;
  pid_t pid_ = -1;
  std::string why_;
};

#define SKIP_WITHOUT_CLAMD(clamd) \
  if (!(clamd).ready()) GTEST_SKIP() << "no clamd: " << (clamd).why()
