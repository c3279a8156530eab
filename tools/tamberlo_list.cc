// tamberlo-list: shows the records of a file-list database or of the board's user file,
// as a table, JSON Lines or CSV, all of them or those the filters pick. Reads only;
// never changes the file.
//
// Exit codes: 0 listed; 1 listed, but the file's size is not a whole number of records
// (the whole records are listed, the rest is named on standard error); 2 the file could
// not be read, or the command line is wrong.
#include <getopt.h>
#include <sys/stat.h>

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
    "usage: tamberlo-list [--json | --csv [--raw]] [--users | --files] [--uploader NAME]\n"
    "                     [--held] [--undescribed] [--since MM/DD/YY] FILE\n"
    "  Lists the records of a file-list database (147-byte records) or of the user\n"
    "  file USER.LST (585-byte records) as a table, as JSON Lines with --json, or as\n"
    "  CSV with a header row with --csv. In CSV a text that begins with =, +, -, @,\n"
    "  TAB or CR gets a ' before it, so a spreadsheet takes no caller's text for a\n"
    "  formula; --raw writes every text as it is.\n"
    "  A file named USER.LST (any case) is read as the user file unless --files is\n"
    "  given; --users reads any file as one.\n"
    "  Only the records that pass every filter given are listed:\n"
    "    --uploader NAME  uploaded by NAME (in the user file: the caller NAME), any case\n"
    "    --held           held for validation\n"
    "    --undescribed    the description is ? (file list only)\n"
    "    --since MM/DD/YY uploaded on that day or later (file list only)\n"
    "  An option's value may follow it or be joined to it: --uploader=NAME.\n"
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

// The option as it was given, for a message: "--bogus", "-x".
std::string Given(char** argv, int index) {
  if (optopt != 0 && optopt < 0x100) return std::string("-") + static_cast<char>(optopt);
  return argv[index];
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<ListingFormat> format;
  bool raw = false;
  enum { kByName, kUsers, kFiles } kind = kByName;
  ListingFilter filter;
  enum : int {
    kJson = 0x100,
    kCsv,
    kRaw,
    kUsersOption,
    kFilesOption,
    kUploader,
    kHeld,
    kUndescribed,
    kSince,
    kVersion
  };
  static const option kOptions[] = {
      {"json", no_argument, nullptr, kJson},
      {"csv", no_argument, nullptr, kCsv},
      {"raw", no_argument, nullptr, kRaw},
      {"users", no_argument, nullptr, kUsersOption},
      {"files", no_argument, nullptr, kFilesOption},
      {"uploader", required_argument, nullptr, kUploader},
      {"held", no_argument, nullptr, kHeld},
      {"undescribed", no_argument, nullptr, kUndescribed},
      {"since", required_argument, nullptr, kSince},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages below name the argument without the program's path
  for (;;) {
    optopt = 0;
    const int option = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case kJson:
      case kCsv: {
        ListingFormat chosen = option == kJson ? ListingFormat::kJsonLines : ListingFormat::kCsv;
        if (format && *format != chosen) return Misused("--json and --csv exclude each other");
        format = chosen;
        break;
      }
      case kRaw:
        raw = true;
        break;
      case kUsersOption:
        kind = kUsers;
        break;
      case kFilesOption:
        kind = kFiles;
        break;
      case kUploader:
        filter.uploader = optarg;
        break;
      case kHeld:
        filter.held = true;
        break;
      case kUndescribed:
        filter.undescribed = true;
        break;
      case kSince: {
        std::string_view date = optarg;
        filter.since_day = ListingDay(date);
        if (!filter.since_day) {
          return Misused("--since " + std::string(date) + ": not a date MM/DD/YY");
        }
        break;
      }
      case 'h':
        std::cout << "tamberlo-list " TAMBERLO_VERSION "\n" << kUsage;
        return 0;
      case kVersion:
        std::cout << "tamberlo-list " TAMBERLO_VERSION "\n";
        return 0;
      case ':': {
        const std::string given = argv[optind - 1];
        if (given.starts_with("--s")) return Misused("--since needs a date MM/DD/YY");
        if (given.starts_with("--u")) return Misused("--uploader needs a name");
        return Misused(given + " needs a value");
      }
      default:
        return Misused("unknown option " + Given(argv, optind - 1));
    }
  }
  if (raw && format != ListingFormat::kCsv) return Misused("--raw applies to --csv only");
  if (raw) format = ListingFormat::kCsvRaw;
  if (optind + 1 < argc) return Misused(std::string("one FILE only: ") + argv[optind + 1]);
  if (optind == argc) return Misused("no FILE given");
  const std::string path = argv[optind];
  const bool users = kind == kUsers || (kind == kByName && NamedUserFile(path));
  if (users && (filter.undescribed || filter.since_day)) {
    return Misused("--undescribed and --since apply to a file-list database only");
  }
  // Only a regular file (or a link to one) is read: a FIFO or a device could block or
  // never end.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    std::cerr << "tamberlo-list: " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  if (S_ISDIR(info.st_mode)) {
    std::cerr << "tamberlo-list: " << path << ": is a directory\n";
    return 2;
  }
  if (!S_ISREG(info.st_mode)) {
    std::cerr << "tamberlo-list: " << path << ": not a regular file\n";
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
  Listing listing = ListRecords(bytes.str(), users ? RecordKind::kUsers : RecordKind::kFileList,
                                format.value_or(ListingFormat::kTable), filter);
  std::cout << listing.out << std::flush;
  if (!listing.problem.empty()) {
    std::cerr << "tamberlo-list: " << path << ": " << listing.problem << "\n";
    return 1;
  }
  return 0;
}
