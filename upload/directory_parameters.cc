#include "upload/directory_parameters.h"

#include <string>

#include "platform/process/program_end.h"
#include "upload/code_sites.h"

namespace {

constexpr int kDirectoryParameters[] = {1, 2, 3, 8};

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// The directory a DOS path names, as the host sees it; false when it names none. A look
// that the file system could not answer (a read fault, no memory) ends the run with its
// report: a directory taken for missing would have the run file into the wrong path.
bool StatDirectory(Dos& dos, const std::string& dos_path, FsStat* stat) {
  const Dos::Mapped mapped = dos.Map(dos_path);
  int error = mapped.error;
  if (error == kDosOk) error = dos.fs().Stat(mapped.host_path, stat);
  if (error != kDosOk && !DosNotFound(error) && error != kDosAccessDenied) {
    FailRuntime(error, kSiteBoardDirectories);
  }
  return error == kDosOk && stat->type == FsType::kDirectory;
}

}  // namespace

CommandLine WithDirectorySeparators(Dos& dos, CommandLine line) {
  CheckIo(dos.CurrentDirError(), kSiteCurrentDirectory);
  for (int n : kDirectoryParameters) {
    std::string& parameter = line.params[n];
    FsStat stat;
    if (!parameter.empty() && !EndsInSeparator(parameter) && StatDirectory(dos, parameter, &stat))
      parameter += '/';
  }
  return line;
}

bool UploadIsDestination(Dos& dos, const CommandLine& line) {
  FsStat upload, destination;
  return StatDirectory(dos, line[1], &upload) && StatDirectory(dos, line[2], &destination) &&
         upload.device == destination.device && upload.inode == destination.inode;
}
