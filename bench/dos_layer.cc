// The DOS layer's cost per filed upload against the bare system calls it stands for:
// for each upload in a directory of 10,000, the scan's next entry, the size, the
// existence test in the area and the move into an area that already holds N files.
// Prints both times and their ratio for N = 1,000 and 100,000: the time per file must
// not grow with the area, and the layer should cost little beside the calls themselves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_search.h"
#include "platform/fs/real_file_system.h"

namespace {

constexpr int kUploads = 10000;

void Touch(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, "data", 4) != 4) std::abort();
  close(fd);
}

// upload/ with kUploads files, area/ with area_files others.
std::string MakeTree(const std::string& root, int area_files) {
  std::filesystem::create_directories(root + "/upload");
  std::filesystem::create_directories(root + "/area");
  for (int i = 0; i < area_files; ++i) Touch(root + "/area/a" + std::to_string(i) + ".zip");
  for (int i = 0; i < kUploads; ++i) Touch(root + "/upload/u" + std::to_string(i) + ".zip");
  return root;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double RunDos(const std::string& root) {
  RealFileSystem fs;
  Dos dos(fs);
  std::string upload = root + "/UPLOAD/";
  std::string area = root + "/AREA/";
  auto start = std::chrono::steady_clock::now();
  DosSearch scan(dos);
  DosDirEntry found;
  int filed = 0;
  for (int error = scan.FindFirst(upload + "*.*", 0x20, &found); error == kDosOk;
       error = scan.FindNext(&found)) {
    uint32_t size;
    if (DosFileSize(dos, upload + found.name, &size) != kDosOk) std::abort();
    if (DosFileExists(dos, area + found.name)) std::abort();
    if (DosRename(dos, upload + found.name, area + found.name) != kDosOk) std::abort();
    ++filed;
  }
  if (filed != kUploads) std::abort();
  return Seconds(std::chrono::steady_clock::now() - start);
}

double RunBare(const std::string& root) {
  std::string upload = root + "/upload/";
  std::string area = root + "/area/";
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  DIR* dir = opendir(upload.c_str());
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    struct stat st;
    if (stat((upload + name).c_str(), &st) != 0) std::abort();  // the scan's entry
    int fd = open((upload + name).c_str(), O_RDONLY);
    if (fd < 0 || fstat(fd, &st) != 0) std::abort();
    close(fd);
    if (stat((area + name).c_str(), &st) == 0) std::abort();
    if (renameat2(AT_FDCWD, (upload + name).c_str(), AT_FDCWD, (area + name).c_str(),
                  RENAME_NOREPLACE) != 0) {
      std::abort();
    }
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main() {
  std::string base = (std::filesystem::temp_directory_path() / "tamberlo-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  int status = 0;
  for (int area_files : {1000, 100000}) {
    // Both trees are made and written out before either run, so neither run pays for
    // the other's writes.
    std::string dos_tree = MakeTree(base + "/dos" + std::to_string(area_files), area_files);
    std::string bare_tree = MakeTree(base + "/bare" + std::to_string(area_files), area_files);
    sync();
    double bare = RunBare(bare_tree);
    double dos = RunDos(dos_tree);
    std::printf(
        "area of %6d files: DOS layer %.3f s (%.1f us a file), bare calls %.3f s, "
        "ratio %.2f (target 1.5 or less)\n",
        area_files, dos, dos * 1e6 / kUploads, bare, dos / bare);
    if (dos / bare > 1.5) status = 1;
  }
  std::filesystem::remove_all(base);
  return status;
}
