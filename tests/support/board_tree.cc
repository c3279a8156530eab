/*
 * Builds a throwaway board directory on disk, feeds it uploads and log text, and reads back what a
 * run left there. The constructor makes the directories first and then the files in them, and the
 * readers decode the same fixed-size records that UserRecordBytes and FileListRecordBytes encode.
 * No contents are cached: a reader opens its file afresh, so it shows the disk as it is at the
 * time of the call.
 */
#include "tests/support/board_tree.h"

#include <stdlib.h>

#include <array>
#include <stdexcept>

#include "records/real6.h"

namespace fs = std::filesystem;

std::string UserRecordBytes(const TestUser& user) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  // Other fields of the board's format: a pattern that must survive every rewrite.
  for (int i = 0; i < kUserRecordSize; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i % 37);
  // Decoding the pattern first leaves the fields not set below with pattern bytes, 0xA0 to 0xC4,
  // instead of zeros.
  UserRecord r = DecodeUserRecord(bytes.data());
  r.UserName = std::string_view(user.name);
  r.UploadKilobytes = Real6FromInteger(user.kilobytes);
  r.UploadCount = user.upload_count;
  // Element 14 is bit 6 of byte 1 (8 + 6 = 14), hence 0x40 in the second byte.
  r.UserFlags = {0x00, static_cast<uint8_t>(user.held ? 0x40 : 0x00), 0x00};
  EncodeUserRecord(r, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

std::string FileListRecordBytes(const FileListRecord& record) {
  std::array<uint8_t, kFileListRecordSize> bytes{};
  EncodeFileListRecord(record, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

BoardTree::BoardTree(const std::vector<TestUser>& user_list, int caller_number) {
  std::string pattern = (fs::temp_directory_path() / "tamberlo-board-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  upload = root / "upload";
  files = root / "files";
  users = root / "users";
  logs = root / "logs";
  for (const fs::path& dir : {upload, files, users, logs, root / "b"}) fs::create_directory(dir);
  std::string user_file;
  for (const TestUser& user : user_list) user_file += UserRecordBytes(user);
  WriteFileBytes(UserFile(), user_file);
  WriteFileBytes(Database(), "");
  WriteFileBytes(SysopLog(), "Board started\r\n");
  WriteFileBytes(root / "b" / "beta.log", "");
  WriteCallersLog("04-05-92 09:58 SOMEONE ELSE #0\r\n04-05-92 10:02 JOHN SMITH #" +
                  std::to_string(caller_number) + "\r\n");
}

BoardTree::~BoardTree() {
  // With an error code remove_all does not throw for a file it cannot remove, which a destructor
  // must not do.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

CommandLine BoardTree::Line() const {
  CommandLine line;
  // The first element takes index 0, so the eight parameters sit at 1 to 8.
  line.params = {"",
                 upload.string() + "/",
                 files.string() + "/",
                 users.string() + "/",
                 "14400",
                 "1",
                 kDatabaseName,
                 "unused",
                 logs.string() + "/"};
  return line;
}

void BoardTree::AddUpload(const std::string& name, uint64_t size) {
  fs::path path = upload / name;
  if (size <= (1u << 20)) {
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    WriteFileBytes(path, bytes);
  } else {
    WriteFileBytes(path, "");
    // resize_file needs an existing file, hence the empty write; the added bytes read as zeros.
    fs::resize_file(path, size);
  }
}

void BoardTree::WriteCallersLog(const std::string& text) {
  WriteFileBytes(logs / "CALLERS.LOG", text);
}

std::vector<FileListRecord> BoardTree::ReadDatabase() const {
  std::string bytes = ReadFileBytes(Database());
  std::vector<FileListRecord> records;
  // A part of a record at the end is left out, as the condition asks for a whole one.
  for (size_t at = 0; at + kFileListRecordSize <= bytes.size(); at += kFileListRecordSize)
    records.push_back(DecodeFileListRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return records;
}

UserRecord BoardTree::ReadUser(int number) const {
  // number counts from 0 and must be that of a record in the file: the offset is used unchecked.
  std::string bytes = ReadFileBytes(UserFile());
  return DecodeUserRecord(
      reinterpret_cast<const uint8_t*>(bytes.data() + number * kUserRecordSize));
}

std::vector<std::string> BoardTree::SysopLogLines() const {
  std::string text = ReadFileBytes(SysopLog());
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // Text after the last CR LF counts as a line too: "A\r\nB" gives A and B, "A\r\n" just A.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::map<std::string, std::string> BoardTree::Snapshot() const {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // Directories are entered as well, so one that a run made or removed shows up in a comparison.
    snapshot[name] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : "<dir>";
  }
  return snapshot;
}

std::string TransferLogLine(char direction, const std::string& path,
                            const std::string& description) {
  std::string entry(236, ' ');
  entry.replace(0, 8, "14:01:27");
  entry[8] = direction;
  // The replacements swap equal lengths, so the entry keeps its 236 characters with a path of up
  // to 79 (9 + 79 + 1 = 89, where the description starts) and a description of up to 147.
  entry.replace(9, path.size() + 1, path + "\"");
  entry.replace(89, description.size(), description);
  return entry;
}
