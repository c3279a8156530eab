// tamberlo-list: shows the records of a file-list database or of the board's user file,
// as a table, JSON Lines or CSV, all of them or those the filters pick. Reads only;
// never changes the file.
//
// Exit codes: 0 listed; 1 listed, but the file's size is not a whole number of records
// (the whole records are listed, the rest is named on standard error); 2 the file could
// not be read, or the command line is wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "records/record_listing.h"

namespace {

constexpr std::string_view kUsage =
    "usage: tamberlo-list [--json | --csv] [--users | --files] [--uploader NAME] [--held]\n"
    "                     [--undescribed] [--since MM/DD/YY] FILE\n"
    "  Lists the records of a file-list database (147-byte records) or of the user\n"
    "  file USER.LST (585-byte records) as a table, as JSON Lines with --json, or as\n"
    "  CSV with a header row with --csv.\n"
    "  A file named USER.LST (any case) is read as the user file unless --files is\n"
    "  given; --users reads any file as one.\n"
    "  Only the records that pass every filter given are listed:\n"
    "    --uploader NAME  uploaded by NAME (in the user file: the caller NAME), any case\n"
    "    --held           held for validation\n"
    "    --undescribed    the description is ? (file list only)\n"
    "    --since MM/DD/YY uploaded on that day or later (file list only)\n"
    "  Exit codes: 0 listed, 1 listed but the file ends in a part record, 2 error.\n";

// Tests only the part after the last separator and folds only the given name, as the constant is
// already upper case: "B/user.lst" matches, "USER.LST.bak" fails on its length, and "USER.LST/"
// leaves an empty name that fails too.
bool NamedUserFile(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kUserFile = "USER.LST";
  if (name.size() != kUserFile.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperAsciiChar(name[i]) != kUserFile[i]) return false;
  }
  return true;
}

// A wrong command line: what is wrong, then the usage, on standard error.
int Misused(std::string_view problem) {
  // An empty problem prints the usage alone, for mistakes that the usage itself explains.
  if (!problem.empty()) std::cerr << "tamberlo-list: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Stays empty until a format option is seen, so a repeated --json passes while --json with --csv
  // is refused; empty becomes the table at the end.
  std::optional<ListingFormat> format;
  // The last of --users and --files wins; kByName leaves the choice to the file's name.
  enum { kByName, kUsers, kFiles } kind = kByName;
  ListingFilter filter;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Guards the options that take a value: argv[argc] is null and must not become a string.
    const bool last = i + 1 == argc;
    if (arg == "--json" || arg == "--csv") {
      ListingFormat chosen = arg == "--json" ? ListingFormat::kJsonLines : ListingFormat::kCsv;
      if (format && *format != chosen) return Misused("--json and --csv exclude each other");
      format = chosen;
    } else if (arg == "--users") {
      kind = kUsers;
    } else if (arg == "--files") {
      kind = kFiles;
    } else if (arg == "--uploader") {
      if (last) return Misused("--uploader needs a name");
      // The next argument is taken whatever it looks like, so "--uploader --held" looks for the
      // name "--held" and sets no held filter.
      filter.uploader = argv[++i];
    } else if (arg == "--held") {
      filter.held = true;
    } else if (arg == "--undescribed") {
      filter.undescribed = true;
    } else if (arg == "--since") {
      if (last) return Misused("--since needs a date MM/DD/YY");
      std::string_view date = argv[++i];
      filter.since_day = ListingDay(date);
      if (!filter.since_day) {
        return Misused("--since " + std::string(date) + ": not a date MM/DD/YY");
      }
    } else if (arg == "--help" || arg == "-h") {
      // Answers as soon as it is reached, so a mistake earlier on the line still exits 2.
      // TAMBERLO_VERSION must be a string literal, since it is joined to its neighbours at compile
      // time.
      std::cout << "tamberlo-list " TAMBERLO_VERSION "\n" << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "tamberlo-list " TAMBERLO_VERSION "\n";
      // Also refuses a second file. A file whose name starts with "-" can be given as "./-name".
      return 0;
    } else if (arg.starts_with("-") || !path.empty()) {
      return Misused("");
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Misused("");
  // An explicit --users or --files overrides the name.
  const bool users = kind == kUsers || (kind == kByName && NamedUserFile(path));
  // Checked after the loop because FILE may follow the filters, and its name can decide the kind.
  if (users && (filter.undescribed || filter.since_day)) {
    return Misused("--undescribed and --since apply to a file-list database only");
  }
  // With an error code the test does not throw; a path that cannot be examined counts as no
  // directory and goes on to the open below.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    std::cerr << "tamberlo-list: " << path << ": is a directory\n";
    return 2;
  }
  // Binary mode keeps every byte, as a translated line end would shift all the records after it.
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
  Listing listing = ListRecords(bytes.str(), users ? RecordKind::kUsers : RecordKind::kFileList,
                                format.value_or(ListingFormat::kTable), filter);
  // Flushed first, so the listed records come out ahead of the problem line when both streams
  // share a terminal.
  std::cout << listing.out << std::flush;
  if (!listing.problem.empty()) {
    std::cerr << "tamberlo-list: " << path << ": " << listing.problem << "\n";
    return 1;
  }
  return 0;
}
