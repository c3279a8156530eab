// A small board tree in a fresh temporary directory, removed again at the end: the
// upload directory, the file area with its database, the user file, the log directory
// with CALLERS.LOG and SYSOP.LOG, and B/BETA.LOG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "records/user_record.h"
#include "tests/support/file_bytes.h"
#include "upload/command_line.h"
#include "upload/door_parameters.h"

struct TestUser {
  std::string name;
  bool held = false;          // element 14 of UserFlags
  int64_t kilobytes = 0;      // UploadKilobytes
  uint16_t upload_count = 0;  // UploadCount
};

class BoardTree {
 public:
  // Callers go into USER.LST in order; CALLERS.LOG ends with a line for caller_number.
  explicit BoardTree(const std::vector<TestUser>& users = {{"SYSOP"}, {"JOHN SMITH"}},
                     int caller_number = 1);
  ~BoardTree();
  BoardTree(const BoardTree&) = delete;
  BoardTree& operator=(const BoardTree&) = delete;

  std::filesystem::path root;  // the board's current directory
  std::filesystem::path upload;
  std::filesystem::path files;
  std::filesystem::path users;
  std::filesystem::path logs;
  static constexpr const char* kDatabaseName = "FILES.DAT";

  // The eight parameters: directories end in "/".
  CommandLine Line() const;
  // The same, named as the run takes them.
  DoorParameters Parameters() const { return NameParameters(Line()); }

  void AddUpload(const std::string& name, uint64_t size);  // sparse beyond 1 MB
  void WriteCallersLog(const std::string& text);
  std::filesystem::path Database() const { return files / kDatabaseName; }
  std::filesystem::path UserFile() const { return users / "USER.LST"; }
  std::filesystem::path SysopLog() const { return logs / "SYSOP.LOG"; }

  std::vector<FileListRecord> ReadDatabase() const;
  UserRecord ReadUser(int number) const;
  std::vector<std::string> SysopLogLines() const;  // CR LF ended lines, without the ends
  // Every file under the root with its contents, to show that a run changed nothing.
  std::map<std::string, std::string> Snapshot() const;
};

std::string UserRecordBytes(const TestUser& user);
std::string FileListRecordBytes(const FileListRecord& record);
// A 236-character entry of B/BETA.LOG: direction R (received) or S, the path with the
// closing character the log puts after it, the description.
std::string TransferLogLine(char direction, const std::string& path,
                            const std::string& description);
