// The sysop's configuration of everything beyond the door line's eight parameters, as
// plain sections of plain values. Each member's default is the program's behaviour when
// no configuration file is found. A key is declared once, in config_keys.cc, which reads
// it into one of these members and shows it again.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// What becomes of an upload that a rule or the scan stopped.
enum class RuleOutcome : uint8_t {
  kFile,    // filed as any other
  kHold,    // filed, its record held (element 1 of FileFlags) for the sysop
  kDelete,  // deleted from the upload directory, no record
};

struct ArchivesSection {
  bool describe = true;  // the description member of an upload the transfer log left bare
  bool test = true;      // every member read to its end; a damaged archive held
  // Levels of archives inside an upload read as archives too: 1 its members' archives,
  // 2 theirs too...; 0 none.
  int64_t depth = 3;
};

inline constexpr int64_t kMaxArchiveDepth = 10;

struct DescriptionsSection {
  // The record's line made readable (art lines at the start skipped, rules folded, cut at
  // a word's end); false: the member's lines joined as they are.
  bool readable = true;
};

enum class ScannerKind : uint8_t {
  kAuto,     // clamd at clamd_socket when it is there, else nothing
  kClamd,    // clamd at clamd_socket: an upload it cannot scan is unscannable
  kCommand,  // the program at command
  kNone,     // nothing scanned
};

inline constexpr const char* kDebianClamdSocket = "/var/run/clamav/clamd.ctl";

struct ScanSection {
  ScannerKind scanner = ScannerKind::kAuto;
  std::string clamd_socket = kDebianClamdSocket;
  bool clamd_stream = false;           // send the bytes (INSTREAM) rather than the descriptor
  std::string command;                 // an absolute path
  std::vector<std::string> arguments;  // before the upload's path, which comes last
  std::vector<int64_t> clean_codes = {0};
  std::vector<int64_t> found_codes = {1};
  int64_t timeout_seconds = 60;
  RuleOutcome infected = RuleOutcome::kHold;     // kHold or kDelete
  RuleOutcome unscannable = RuleOutcome::kHold;  // kHold or kFile
};

struct RulesSection {
  RuleOutcome empty = RuleOutcome::kHold;
  uint64_t min_size = 0;  // bytes; 0: no lower bound
  uint64_t max_size = 0;  // bytes; 0: no upper bound
  RuleOutcome size = RuleOutcome::kHold;
  std::vector<std::string> names;  // DOS wildcards, on the DOS name and the host name
  RuleOutcome name = RuleOutcome::kHold;
  std::vector<std::string> archive_extensions;  // without the dot
  RuleOutcome not_archive = RuleOutcome::kHold;
  int64_t max_age_days = 0;  // of an archive's newest member; 0: no bound
  RuleOutcome age = RuleOutcome::kHold;
};

// What becomes of an upload whose content is on the board already, by the kind of match.
struct DuplicatesSection {
  // Uploads matched by content against the board's index; false: by name alone, and no
  // index is kept.
  bool by_content = true;
  RuleOutcome same_bytes = RuleOutcome::kDelete;  // the same bytes as a file still there
  RuleOutcome same_members = RuleOutcome::kHold;  // its members all in one file: a repack
  RuleOutcome partial = RuleOutcome::kFile;       // some members there, some new
  // DOS wildcards of names that may be on the board more than once: an upload of such a
  // name, or a file of such a name on the board, is no content match.
  std::vector<std::string> allowed;
};

// How much of a partial match the caller is credited.
enum class PartialCredit : uint8_t {
  kWhole,  // the whole file's kilobytes
  kNew,    // the new share of its kilobytes
};

struct CreditSection {
  bool held = false;  // uploads held by a rule or the scan count in the caller's credit
  PartialCredit partial = PartialCredit::kWhole;
};

// What the door line's options give, for a board whose door line cannot carry them:
// each path is taken from the node's working directory; empty: not given.
struct BoardSection {
  std::string drop_file;  // as --drop-file
  std::string dsz_log;    // as --dsz-log
  std::string result;     // as --result
};

// The board's content index. With no areas listed, the area filed into alone.
struct IndexSection {
  std::string file;  // absolute; empty: CONTENT.IDX beside the first area's database
  // Each DIRECTORY or DIRECTORY:DATABASE, absolute (the database by default
  // DIRECTORY/FILES.DAT).
  std::vector<std::string> areas;
  // Members left out of an archive's fingerprint: NAME or NAME:CRC32 (8 hex digits).
  std::vector<std::string> ignore_members;
};

struct Config {
  BoardSection board;
  ArchivesSection archives;
  DescriptionsSection descriptions;
  ScanSection scan;
  RulesSection rules;
  DuplicatesSection duplicates;
  CreditSection credit;
  IndexSection index;
  // "section.key" of every key the file gave.
  std::set<std::string> given;
};

// The file gave a key of [scan] that asks for scanning (anything but scanner = none).
bool ScanAsked(const Config& config);
