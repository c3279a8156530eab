/*
 * Writes the given bytes to a file in a fresh temporary directory under base, for as long as the
 * object lives; made() is true only when all bytes were written and close succeeded.
 */
#include "platform/archive/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PrivateFile::PrivateFile(const std::string& base, std::string_view bytes) {
  std::string directory = base + "/tamberlo-XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) return;
  directory_ = directory;
  path_ = directory_ + "/inner";
  const int file =
      open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(file, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  made_ = close(file) == 0 && done == bytes.size();
}

PrivateFile::~PrivateFile() {
  // Empty when mkdtemp failed; after a failed open or write the directory still has to go.
  if (directory_.empty()) return;
  unlink(path_.c_str());
  rmdir(directory_.c_str());
}
