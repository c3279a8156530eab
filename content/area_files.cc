/*
 * Matches the records of each area's database with the files in its directory and lists those
 * found in both. For each area it lists the directory, reads the database whole, maps the host's
 * names by upper case and then walks the records. An area whose directory or database cannot be
 * read is noted and skipped, so one failure does not stop the rest. Host files without a record
 * are not reported.
 */
#include "content/area_files.h"

#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "platform/fs/file_system.h"
#include "records/file_list_record.h"

namespace {

std::string DosError(const std::string& path, int error) {
  return path + ": DOS error " + std::to_string(error);
}

// The database's bytes, read whole.
int ReadDatabase(FileSystem& fs, const std::string& path, std::vector<uint8_t>& bytes) {
  int handle = -1;
  if (int error = fs.Open(path, FsOpen::kRead, &handle)) return error;
  uint64_t size = 0;
  int error = fs.Size(handle, &size);
  if (error == 0) {
    bytes.resize(size);
    uint64_t at = 0;
    while (error == 0 && at < size) {
      size_t done = 0;
      error = fs.ReadAt(handle, at, bytes.data() + at, size - at, &done);
      // A read that gives nothing ends the loop, or a file cut short meanwhile would keep it going
      // for ever; the bytes are then trimmed to what came.
      if (done == 0) break;
      at += done;
    }
    bytes.resize(at);
  }
  static_cast<void>(fs.Close(handle));  // read only: the bytes are read or error says why
  return error;
}

}  // namespace

// "/files//" becomes "/files", so one directory has one key; a lone "/" stays.
std::string AreaKey(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

AreaFiles ListAreaFiles(FileSystem& fs, const std::vector<IndexArea>& areas) {
  AreaFiles out;
  for (const IndexArea& area : areas) {
    const std::string key = AreaKey(area.directory);
    FsListing listing;
    if (int error = fs.List(key, &listing)) {
      out.unreadable.push_back(DosError(key, error));
      out.areas_unread.push_back(key);
      continue;
    }
    std::vector<uint8_t> bytes;
    if (int error = ReadDatabase(fs, area.database, bytes)) {
      out.unreadable.push_back(DosError(area.database, error));
      out.areas_unread.push_back(key);
      continue;
    }
    // The host's names by their upper case; the name as the record has it wins a tie.
    std::unordered_map<std::string, std::string> by_upper;
    for (size_t i = 0; i < listing.names.size(); ++i) {
      if (listing.names[i].type != FsType::kFile) continue;
      const std::string name(listing.NameAt(i));
      auto [it, added] = by_upper.emplace(UpperAscii(name), name);
      // With readme.txt and README.TXT both there, the key is README.TXT and the second name wins
      // in either order. Otherwise the first listed stays.
      if (!added && name == it->first) it->second = name;
    }
    // The root already ends in a slash.
    const std::string prefix = key == "/" ? key : key + "/";
    // A tail shorter than a record is left out.
    for (size_t at = 0; at + kFileListRecordSize <= bytes.size(); at += kFileListRecordSize) {
      const FileListRecord record = DecodeFileListRecord(bytes.data() + at);
      const std::string dos_name = record.FileName.str();
      auto it = by_upper.find(UpperAscii(dos_name));
      if (dos_name.empty()) continue;
      if (it == by_upper.end()) {
        // The record names a file the directory does not have.
        out.missing.push_back(prefix + dos_name);
        continue;
      }
      AreaFile file;
      file.area = key;
      file.dos_name = dos_name;
      file.host_path = prefix + it->second;
      FsStat stat;
      if (int error = fs.Stat(file.host_path, &stat)) {
        out.unreadable.push_back(DosError(file.host_path, error));
        // Only this file is left out; its area still counts as read.
        continue;
      }
      file.size = stat.size;
      file.uploader = record.Uploader.str();
      file.upload_date = record.UploadDate.str();
      out.files.push_back(std::move(file));
    }
  }
  return out;
}
