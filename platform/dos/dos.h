// The DOS drive on a Linux host: DOS paths (any case, "\" or "/") mapped to host paths,
// 8.3 names and aliases, the current directory, and the whole-file operations (open,
// exists, delete, rename, size). Every DOS path goes through Dos::Map. Built on the
// FileSystem service, so it runs on the host or on an in-memory file system in tests.
// The search, the record files and the text files have headers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/fs/file_system.h"

struct DosDrive;  // the mapping state: directory indexes, aliases and resolved paths

// The DOS drive of the run. Owns the directory indexes, so one instance serves the
// whole run.
class Dos {
 public:
  explicit Dos(FileSystem& fs);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  FileSystem& fs() { return fs_; }
  DosDrive& drive() { return *drive_; }

  // The one mapping function: a DOS path to the host path it names, each component
  // resolved case-insensitively (exact spelling first) and through 8.3 aliases. "\" and
  // "/" separate; a relative path starts at the current directory; "." and ".." are
  // applied as written. A drive prefix ("C:") is ignored: the host is one drive. A last
  // component that does not exist maps to its upper-case spelling in the resolved
  // directory. error is set when a directory on the way does not exist (3), or to the
  // file system's own error when it could not tell (a read fault, 161).
  struct Mapped {
    std::string host_path;
    int error = kDosOk;
  };
  [[nodiscard]] Mapped Map(std::string_view dos_path);

  // Current directory, as DOS would change it; an empty path or a drive ("C:") succeeds.
  [[nodiscard]] int ChangeDir(std::string_view dos_path);
  std::string CurrentDir();  // host path
  // The error of reading the process's current directory when the drive was made (then
  // "/" stands for it), until a ChangeDir succeeds; 0 when it was read.
  [[nodiscard]] int CurrentDirError() const { return current_dir_error_; }

  // Reads the directory's index now, so that aliases given from now on name none of its
  // entries: the filing run names its destination before it scans the uploads. (Every
  // directory looked at before counts too.)
  [[nodiscard]] int IndexDirectory(std::string_view dos_dir);

  // Makes room in the directory's index for the entries that from_dos_dir's index
  // holds, about to be moved in (a collection's files into its area), so that it takes
  // them in place rather than copied as it grows.
  void MakeRoomFor(std::string_view dos_dir, std::string_view from_dos_dir);

  // The name to file an entry under that a search of the directory showed as name, taken
  // right before it is filed. An alias was chosen to name no entry of the directories
  // looked at (the destination among them); when another process (a second node) has
  // since put a file of that name there, the entry is given a new alias, which maps to
  // it from then on. A name that is no alias comes back at once, without a look at the
  // host.
  // An entry whose host name has an alias's form counts as an alias here too: it may be
  // one given on the host by this run or an earlier one (DosNameOnHost).
  std::string CurrentName(std::string_view dos_dir, std::string_view name);

  // Whether the directory's index follows the host's change reports (a local file
  // system): then it shows every change any process made. Otherwise, within a step, it
  // shows the directory as last read, with our own changes, until ReadAgain.
  bool FollowsChanges(std::string_view dos_dir);
  // The directory is read again at its next use, also within a step.
  void ReadAgain(std::string_view dos_dir);
  // No directory follows the host's change reports from now on (each is read again at
  // its next use, then checked against its change stamp; a file named by its exact host
  // name is confirmed by a stat instead): for a run that has done its filing, so that its
  // exit need not wait while the kernel frees the watches.
  void StopFollowingChanges();

  // The DOS names of the directory's regular files that are shown under an alias, in
  // name order; hidden ones (a host name beginning with a dot) left out.
  std::vector<std::string> AliasedFiles(std::string_view dos_dir);

 private:
  FileSystem& fs_;
  std::unique_ptr<DosDrive> drive_;
  int current_dir_error_ = kDosOk;
};

// Maps the path and opens the existing regular file it names.
[[nodiscard]] int DosOpen(Dos& dos, std::string_view dos_path, FsOpen mode, int* handle);

// Directory search with mask 3Fh; wildcards honoured. A positive answer is confirmed on
// the host, so a file that has gone is never reported.
bool DosFileExists(Dos& dos, std::string_view dos_path);
[[nodiscard]] int DosDelete(Dos& dos, std::string_view dos_path);
// Moves within one file system (17 otherwise); never replaces an existing target (5),
// whatever its spelling. A file moved under its own DOS name keeps its host spelling;
// otherwise it takes the target's DOS name in upper case, so a file shown under an alias
// gets the alias as its name.
[[nodiscard]] int DosRename(Dos& dos, std::string_view from, std::string_view to);
// The entry the path names as it is on the host now, a symbolic link not followed (of
// type kLink); 2 when it has gone. One look at the host.
[[nodiscard]] int DosLookAt(Dos& dos, std::string_view dos_path, FsStat* stat);
// Gives the entry that the path names under an alias the alias as its host name too (a
// rename inside its directory that never replaces), so that a later run finds it under
// the same name; nothing for an entry under its own name. 2 when it has gone, also when
// an earlier naming was half made (a link under an alias's form there is the same file):
// the old name is removed, and the file is the entry of the other name.
[[nodiscard]] int DosNameOnHost(Dos& dos, std::string_view dos_path);
// Opens the file and takes its size in bytes (4 GiB and over shows as FFFFFFFFh).
[[nodiscard]] int DosFileSize(Dos& dos, std::string_view dos_path, uint32_t* size);
