#include "upload/directory_parameters.h"

#include <string>

#include "platform/process/program_end.h"
#include "upload/code_sites.h"

namespace {

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// The directory a DOS path names, as the host sees it; false when it names none. A look
// that the file system could not answer (a read fault, no memory) ends the run with its
// report: a directory taken for missing would have the run file into the wrong path.
bool StatDirectory(Dos& dos, const std::string& dos_path, FsStat* stat) {
  const Dos::Mapped mapped = dos.Map(dos_path);
  int error = mapped.error;
  if (error == kDosOk) error = DosReadError(dos.fs().Stat(mapped.host_path, stat));
  if (error != kDosOk && !DosNotFound(error) && error != kDosAccessDenied) {
    FailRuntime(error, kSiteBoardDirectories);
  }
  return error == kDosOk && stat->type == FsType::kDirectory;
}

}  // namespace

DoorParameters WithDirectorySeparators(Dos& dos, DoorParameters parameters) {
  CheckIo(dos.CurrentDirError(), kSiteCurrentDirectory);
  for (std::string* dir : {&parameters.upload_dir, &parameters.area_dir, &parameters.users_dir,
                           &parameters.logs_dir}) {
    FsStat stat;
    if (!dir->empty() && !EndsInSeparator(*dir) && StatDirectory(dos, *dir, &stat)) *dir += '/';
  }
  return parameters;
}

bool OneDirectory(Dos& dos, const std::string& one, const std::string& other) {
  FsStat first, second;
  return StatDirectory(dos, one, &first) && StatDirectory(dos, other, &second) &&
         first.device == second.device && first.inode == second.inode;
}

bool UploadIsDestination(Dos& dos, const DoorParameters& parameters) {
  return OneDirectory(dos, parameters.upload_dir, parameters.area_dir);
}
