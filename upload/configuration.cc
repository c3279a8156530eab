/*
 * Picks one configuration file, reads it whole within a size limit and hands the text to
 * ParseConfig. The first candidate that applies is the only one used, and a failure to find or
 * read it returns before any parsing, with loaded.error set.
 */
#include "upload/configuration.h"

#include "config/config_parse.h"
#include "platform/dos/dos.h"

namespace {

bool IsFile(FileSystem& fs, const std::string& path) {
  FsStat stat;
  return fs.Stat(path, &stat) == 0 && stat.type == FsType::kFile;
}

// The whole file; the empty text and *error set when it cannot be read.
std::string ReadWhole(FileSystem& fs, const std::string& path, std::string* error) {
  int handle = -1;
  std::string text;
  if (fs.Open(path, FsOpen::kRead, &handle) != 0) {
    *error = path + ": cannot be opened";
    return text;
  }
  // Room for one byte beyond the limit tells the sizes apart: a file of exactly 1048576 bytes
  // passes, while a longer one brings done to 1048577.
  text.resize(kConfigFileMax + 1);
  size_t done = 0;
  const int failed = fs.ReadAt(handle, 0, text.data(), text.size(), &done);
  static_cast<void>(fs.Close(handle));  // read only: nothing to lose
  if (failed != 0) {
    *error = path + ": cannot be read";
  } else if (done > kConfigFileMax) {
    *error = path + ": larger than 1 MiB";
  }
  text.resize(done);
  return text;
}

}  // namespace

LoadedConfig LoadConfig(const Environment& environment, FileSystem& fs) {
  LoadedConfig loaded;
  const std::string named = environment.Get(kConfigVariable);
  // An empty value counts as unset. A set one is never replaced by the default files, so a
  // mistyped path is reported rather than passed over.
  if (!named.empty()) {
    loaded.path = named;
    if (!IsFile(fs, named)) {
      loaded.error = named + " (" + std::string(kConfigVariable) + "): no such file";
      return loaded;
    }
  } else if (IsFile(fs, std::string(kLocalConfig))) {
    loaded.path = kLocalConfig;
  } else if (IsFile(fs, std::string(kSystemConfig))) {
    loaded.path = kSystemConfig;
  } else {
    return loaded;
  }
  const std::string text = ReadWhole(fs, loaded.path, &loaded.error);
  if (!loaded.error.empty()) return loaded;
  ConfigResult result = ParseConfig(text, loaded.path);
  loaded.config = std::move(result.config);
  loaded.error = std::move(result.error);
  return loaded;
}
