// tamberlo-list: shows the records of a file-list database or of the board's user file,
// as a table or as JSON Lines. Reads only; never changes the file.
//
// Exit codes: 0 listed; 1 listed, but the file's size is not a whole number of records
// (the whole records are listed, the rest is named on standard error); 2 the file could
// not be read, or the command line is wrong.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "records/record_listing.h"

namespace {

constexpr std::string_view kUsage =
    "usage: tamberlo-list [--json] [--users | --files] FILE\n"
    "  Lists the records of a file-list database (147-byte records) or of the user\n"
    "  file USER.LST (585-byte records) as a table, or as JSON Lines with --json.\n"
    "  A file named USER.LST (any case) is read as the user file unless --files is\n"
    "  given; --users reads any file as one.\n"
    "  Exit codes: 0 listed, 1 listed but the file ends in a part record, 2 error.\n";

bool NamedUserFile(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kUserFile = "USER.LST";
  if (name.size() != kUserFile.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != kUserFile[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ListingFormat format = ListingFormat::kTable;
  enum { kByName, kUsers, kFiles } kind = kByName;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--json") {
      format = ListingFormat::kJsonLines;
    } else if (arg == "--users") {
      kind = kUsers;
    } else if (arg == "--files") {
      kind = kFiles;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg.starts_with("-") || !path.empty()) {
      std::cerr << kUsage;
      return 2;
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    std::cerr << "tamberlo-list: " << path << ": is a directory\n";
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "tamberlo-list: " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    std::cerr << "tamberlo-list: " << path << ": cannot be read\n";
    return 2;
  }
  bool users = kind == kUsers || (kind == kByName && NamedUserFile(path));
  Listing listing =
      ListRecords(bytes.str(), users ? RecordKind::kUsers : RecordKind::kFileList, format);
  std::cout << listing.out << std::flush;
  if (!listing.problem.empty()) {
    std::cerr << "tamberlo-list: " << path << ": " << listing.problem << "\n";
    return 1;
  }
  return 0;
}
