// The one table of the host's errno values as DOS error numbers.
#include "platform/dos/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace {

TEST(DosErrorFromErrnoTest, MapsToDosNumbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},      {ENOTDIR, 3},  {EMFILE, 4},    {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},
      {EEXIST, 5},      {EISDIR, 5},   {ESTALE, 5},    {EXDEV, 17},  {EAGAIN, 33}, {ENOLCK, 36},
      {ENOSPC, 101},    {EDQUOT, 101}, {EFBIG, 101},   {EBADF, 103}, {EROFS, 150}, {ENOTCONN, 152},
      {ETIMEDOUT, 152}, {ENOMEM, 203}, {ENOBUFS, 203}, {0, 0},
  };
  for (auto [errno_value, dos] : cases) {
    EXPECT_EQ(DosErrorFromErrno(errno_value, FsAccess::kRead), dos) << errno_value;
    EXPECT_EQ(DosErrorFromErrno(errno_value, FsAccess::kWrite), dos) << errno_value;
  }
  // The disk's own failure is the critical error of what was asked of it.
  EXPECT_EQ(DosErrorFromErrno(EIO, FsAccess::kRead), 161);
  EXPECT_EQ(DosErrorFromErrno(EIO, FsAccess::kWrite), 160);
}

}  // namespace
