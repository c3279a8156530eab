// DOS file services on a Linux host: DOS paths (any case, "\" or "/"), 8.3 names,
// directory search with attribute masks, record files, text files and the DOS error
// numbers. Every DOS path goes through Dos::Map. Built on the FileSystem service, so it
// runs on the host or on an in-memory file system in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/fs/file_system.h"

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct DosDirEntry {
  std::string name;  // 8.3, upper case: the host name or its alias
  uint8_t attributes = 0;
  uint32_t size = 0;
  // The host entry's kind: of what a link names when the entry was looked at, of the
  // entry itself in a search of the listing.
  FsType type = FsType::kFile;
  std::string host_path;  // the host entry the search found; empty for "." and ".."
};

class DosDrive;  // the mapping state: directory indexes and aliases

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
  Mapped Map(std::string_view dos_path);

  // Current directory, as DOS would change it; an empty path or a drive ("C:") succeeds.
  int ChangeDir(std::string_view dos_path);
  std::string CurrentDir();  // host path
  // The error of reading the process's current directory when the drive was made (then
  // "/" stands for it), until a ChangeDir succeeds; 0 when it was read.
  int CurrentDirError() const { return current_dir_error_; }

  // Reads the directory's index now, so that aliases given from now on name none of its
  // entries: the filing run names its destination before it scans the uploads. (Every
  // directory looked at before counts too.)
  int IndexDirectory(std::string_view dos_dir);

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
  // its next use, then checked against its change stamp): for a run that has done its
  // filing, so that its exit need not wait while the kernel frees the watches.
  void StopFollowingChanges();

  // The DOS names of the directory's regular files that are shown under an alias, in
  // name order; hidden ones (a host name beginning with a dot) left out.
  std::vector<std::string> AliasedFiles(std::string_view dos_dir);

 private:
  FileSystem& fs_;
  std::unique_ptr<DosDrive> drive_;
  int current_dir_error_ = kDosOk;
};

// Several operations on the drive made as one step, while the caller holds a lock that
// every other writer of the directories concerned takes too (the nodes filing into one
// area, on one machine or several): the host's change reports are read once, as the step
// begins; a directory on a file system not known to be local, whose other machines'
// changes are never reported, is read again only when asked (Dos::ReadAgain); the operations
// inside the step see the directories as they were then, with the step's own changes.
// Nobody who takes the lock can change them meanwhile; a process that ignores
// it could, as it could between any report and the next call, and our moves and
// deletes never replace a file, so that can only make an operation fail.
class DosStep {
 public:
  explicit DosStep(Dos& dos);
  ~DosStep();
  DosStep(const DosStep&) = delete;
  DosStep& operator=(const DosStep&) = delete;

 private:
  Dos& dos_;
};

// One directory search (find first / find next) with its own state, so a FileExists
// during a scan does not disturb the scan.
class DosSearch {
 public:
  explicit DosSearch(Dos& dos);
  ~DosSearch();
  // kDosOk with *found filled; kDosNoMoreFiles when nothing (more) matches,
  // kDosPathNotFound when the directory does not exist. Normal files are always found;
  // hidden (a host name starting with "."), system (fifos, devices) and directory
  // entries only when their bit is in the mask. "." and ".." are shown in directories
  // other than the root when the mask has the directory bit.
  int FindFirst(std::string_view pattern, uint8_t attribute_mask, DosDirEntry* found);
  // The same over the directory's listing as the drive holds it, no entry looked at on
  // the host: no sizes, the attributes and type from each entry's own kind, a symbolic
  // link (of any target) a system entry; no "." and "..". For a caller that looks at
  // each entry itself when it comes to it.
  int FindFirstListed(std::string_view pattern, uint8_t attribute_mask, DosDirEntry* found);
  int FindNext(DosDirEntry* found);

 private:
  int Begin(std::string_view pattern, uint8_t attribute_mask, bool listed, DosDirEntry* found);
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};

// A file of fixed-size records, opened (never created) for reading and writing.
//
// On a file system that other machines may share (FileSystem::Local says no) every
// write made under a lock is flushed before the lock is released, so the next holder on
// any machine reads it; on a local one the kernel shows it to every process at once.
class RecordFile {
 public:
  RecordFile(Dos& dos, int record_size);
  ~RecordFile();
  int Open(std::string_view dos_path);
  int Seek(int64_t record);
  // Reads the record at the position and moves on; kDosReadPastEnd past the last whole
  // record.
  int Read(uint8_t* record);
  // The same without the copy: *record points into the file's read-ahead block and
  // stays valid until the next call on this file.
  int ReadView(const uint8_t** record);
  // As ReadView, for the record at the position and the ones after it that the same read
  // of the file brought in (*count of them, one after another from *first); the position
  // moves past them all. A scan of a large file so costs a call per block, not per record.
  int ReadRecords(const uint8_t** first, int64_t* count);
  // Reads record number `record` from the file as it is now, not from what was read
  // ahead before, and moves on past it; records read after it come fresh too.
  int ReadNow(int64_t record, uint8_t* bytes);
  // Writes the record at the position and moves on (one write of the whole record).
  int Write(const uint8_t* record);
  // Writes only the size bytes at offset within record number `record`, so a write
  // leaves every other field as whoever wrote it last left it.
  int WriteBytes(int64_t record, int offset, const uint8_t* data, int size);
  // Writes the record after the last whole record as the file is at this moment (its
  // size asked under the lock), even when another process appended since; several nodes
  // may append at once (each append holds a lock of the file). A partial record at the
  // end is overwritten, and a write that fails for a full disk is cut back, so the file
  // holds whole records. The position moves past it.
  int Append(const uint8_t* record);
  // Holds the file's exclusive lock until Unlock or Close (other processes that lock it
  // wait), so several operations are one step to them; an Append meanwhile does not lock
  // again.
  int Lock();
  // Lock, only when no other process holds the lock; *taken tells whether it was taken.
  int TryLock(bool* taken);
  // Lock, unless wake_fd is or becomes readable before the lock is had (*taken false).
  int LockUnlessWoken(int wake_fd, bool* taken);
  int Unlock();
  // Holds the exclusive lock of one record's bytes only: another process locking the
  // same record (or the whole file) waits, one locking another record does not.
  int LockRecord(int64_t record);
  int UnlockRecord(int64_t record);
  // Waits until what was written through the file has reached the disk (fdatasync), on
  // any file system: for a write that must land before the next one does.
  int Sync();
  int64_t SizeInRecords(int* error);
  // The whole records as the file system holds them now, under the held lock: asked of
  // it once a lock (as an Append's size is, and the next Append goes there), then known
  // from this run's own appends.
  int64_t RecordsUnderLock(int* error);
  int64_t Position() const;  // the record the next Read or Write is of
  bool AtEnd();
  int Close();

 private:
  int FlushWrites();
  struct State;
  Dos& dos_;
  int record_size_;
  std::unique_ptr<State> state_;
};

// A text file read from the start. CR LF, a lone LF or a lone CR end a line; 1Ah ends
// the text.
class TextReader {
 public:
  explicit TextReader(Dos& dos);
  ~TextReader();
  int Open(std::string_view dos_path);
  bool AtEnd();
  // Up to max characters, stopping before a line end or the end of the text.
  std::string Read(size_t max);
  // Consumes one line end if one is next; true if it did.
  bool SkipLineEnd();
  // The rest of the line, cut to max characters; the line end is consumed.
  std::string ReadLine(size_t max);
  int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};

// A text file read from its end for its last line, so that a log grown for years costs
// what a short one does, in time and in memory. Lines end as for TextReader; an
// end-of-file mark (1Ah) ends the text when it is in the last line, and the line before
// it is the last then. Marks further up are not looked for.
class TextTail {
 public:
  explicit TextTail(Dos& dos);
  ~TextTail();
  int Open(std::string_view dos_path);
  // The last line, cut to max characters; none when the text is empty. An error is
  // that of a read.
  int LastLine(size_t max, std::optional<std::string>* line);
  int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};

// A text file opened for appending (it must exist). At open, an end-of-file mark (1Ah)
// in the last 128 bytes cuts the file there, and a last line without its end is ended
// (CR LF, or LF after a lone CR). Each line is written whole in one write at
// the end, so lines of two nodes never interleave: on a local file system one append;
// on any other under the file's lock, at the size asked then, flushed before the lock
// goes, so nodes on other machines never write over it.
class TextAppender {
 public:
  explicit TextAppender(Dos& dos);
  ~TextAppender();
  int Open(std::string_view dos_path);
  int WriteLine(std::string_view text);  // text then CR LF
  int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};

// Maps the path and opens the existing regular file it names.
int DosOpen(Dos& dos, std::string_view dos_path, FsOpen mode, int* handle);

// Directory search with mask 3Fh; wildcards honoured. A positive answer is confirmed on
// the host, so a file that has gone is never reported.
bool DosFileExists(Dos& dos, std::string_view dos_path);
int DosDelete(Dos& dos, std::string_view dos_path);
// Moves within one file system (17 otherwise); never replaces an existing target (5),
// whatever its spelling. A file moved under its own DOS name keeps its host spelling;
// otherwise it takes the target's DOS name in upper case, so a file shown under an alias
// gets the alias as its name.
int DosRename(Dos& dos, std::string_view from, std::string_view to);
// The entry the path names as it is on the host now, a symbolic link not followed (of
// type kLink); 2 when it has gone. One look at the host.
int DosLookAt(Dos& dos, std::string_view dos_path, FsStat* stat);
// Gives the entry that the path names under an alias the alias as its host name too (a
// rename inside its directory that never replaces), so that a later run finds it under
// the same name; nothing for an entry under its own name. 2 when it has gone, also when
// an earlier naming was half made (a link under an alias's form there is the same file):
// the old name is removed, and the file is the entry of the other name.
int DosNameOnHost(Dos& dos, std::string_view dos_path);
// Opens the file and takes its size in bytes (4 GiB and over shows as FFFFFFFFh).
int DosFileSize(Dos& dos, std::string_view dos_path, uint32_t* size);
