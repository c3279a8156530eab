/*
 * Binds each section and key name to one member of Config through pointers to members given as
 * template arguments. Key turns such a pair, and a check where one is named, into two plain
 * functions, one reading and one showing, so that kKeys can be a constant table. On a read, the
 * ReadValue overload for the member's type parses the text, the check judges the parsed value, and
 * only then is the member replaced. The lookups walk kKeys and compare exactly, so callers must
 * pass names in the table's lower case.
 */
#include "config/config_keys.h"

#include <array>
#include <type_traits>

#include "config/config_values.h"

namespace {

// Reads a key's value into (config.*Section).*Field, then asks Check (when not nullptr)
// whether the value may stand.
template <auto Section, auto Field, auto Check = nullptr>
std::string ReadKey(std::string_view value, Config& config) {
  // Works on a copy of the member, since a value can parse and still be refused: 11 for
  // archives.depth reads well, Depth then turns it down, and config keeps what it had.
  auto read = (config.*Section).*Field;
  std::string error = ReadValue(value, read);
  if (error.empty()) {
    // Without a check the type is nullptr_t and the call is not compiled at all. A check gets the
    // text beside the parsed value, so that its message can quote what the file said.
    if constexpr (!std::is_same_v<decltype(Check), std::nullptr_t>) error = Check(value, read);
  }
  if (error.empty()) (config.*Section).*Field = std::move(read);
  return error;
}

// Shows what the member holds now, so a key the file did not give shows its default. The member's
// type picks the ShowValue overload.
template <auto Section, auto Field>
std::string ShowKey(const Config& config) {
  return ShowValue((config.*Section).*Field);
}

// Section and Field are template arguments rather than parameters because ConfigKey holds plain
// function pointers, which can carry no state: each key gets its own ReadKey and ShowKey. A member
// of a new type needs a ReadValue and a ShowValue overload first.
template <auto Section, auto Field, auto Check = nullptr>
constexpr ConfigKey Key(std::string_view section, std::string_view name, std::string_view meaning) {
  return {section, name, &ReadKey<Section, Field, Check>, &ShowKey<Section, Field>, meaning};
}

// "\"value\" is " what, or the empty text when fine.
std::string Wrong(bool fine, std::string_view value, std::string_view what) {
  // Stays empty when fine, which ReadKey takes as a pass. Otherwise value 11 with the text of
  // Depth gives: "11" is not a whole number from 0 to 10.
  std::string text;
  if (fine) return text;
  text += '"';
  text += value;
  text += "\" is ";
  text += what;
  return text;
}
// For scan.infected: "file" parses as a RuleOutcome but is refused here, so an infected upload
// cannot be set to be filed like any other.
std::string HoldOrDelete(std::string_view value, RuleOutcome outcome) {
  return Wrong(outcome != RuleOutcome::kFile, value, "not hold or delete");
}
// For scan.unscannable: "delete" is refused, so an upload that merely could not be scanned cannot
// be set to be deleted.
std::string HoldOrFile(std::string_view value, RuleOutcome outcome) {
  return Wrong(outcome != RuleOutcome::kDelete, value, "not hold or file");
}
std::string Absolute(std::string_view value, const std::string& path) {
  return Wrong(path.empty() || path.front() == '/', value, "not an absolute path");
}
// Breaks the build when the limit changes, so that the message in Depth is changed with it.
static_assert(kMaxArchiveDepth == 10, "the text below names it");
std::string Depth(std::string_view value, int64_t depth) {
  return Wrong(depth >= 0 && depth <= kMaxArchiveDepth, value, "not a whole number from 0 to 10");
}
// Calling front() on each word needs words that are not empty; the ReadValue that fills the list
// splits on separators and yields no empty ones.
std::string AbsoluteAreas(std::string_view, const std::vector<std::string>& areas) {
  for (const std::string& area : areas) {
    const size_t colon = area.find(':');
    // The first colon parts directory from database, so a directory with a colon in it cannot be
    // given. "/a" and "/a:/b/X.DAT" pass; "/a:" fails for want of a database and "/a:X.DAT"
    // because the database is not absolute.
    const bool fine = area.front() == '/' && (colon == std::string::npos ||
                                              (colon + 1 < area.size() && area[colon + 1] == '/'));
    // Quotes the one bad word rather than the key's whole list.
    if (!fine) return Wrong(false, area, "not an absolute DIRECTORY or DIRECTORY:DATABASE");
  }
  return {};
}
std::string MemberNames(std::string_view, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const size_t colon = name.find(':');
    // A bare NAME needs no further check.
    if (colon == std::string::npos) continue;
    const std::string_view crc = std::string_view(name).substr(colon + 1);
    // The CRC is all that follows the first colon. "A.TXT:0A1b2C3d" passes; ":0A1B2C3D" has no
    // name, "A.TXT:123" is too short, and in "A:B:0A1B2C3D" the part after the first colon is ten
    // characters long.
    const bool fine = colon > 0 && crc.size() == 8 &&
                      crc.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    if (!fine) return Wrong(false, name, "not a NAME or NAME:CRC32 (8 hex digits)");
  }
  return {};
}
// Testing for zero is enough, because the int64_t reader takes no negative number.
std::string Positive(std::string_view value, int64_t number) {
  return Wrong(number != 0, value, "not a whole number from 1 on");
}

using C = Config;
using B = BoardSection;
using A = ArchivesSection;
using D = DescriptionsSection;
using S = ScanSection;
using R = RulesSection;
using U = DuplicatesSection;

// The one list of keys. A new key is one line here (and its text in tamberlo(5) and
// the example file, which the tests hold to this list).
constexpr std::array kKeys = {
    Key<&C::board, &B::drop_file>("board", "drop_file", "the board's drop file, as --drop-file"),
    Key<&C::board, &B::dsz_log>("board", "dsz_log", "a DSZ-style transfer log, as --dsz-log"),
    Key<&C::board, &B::result>("board", "result", "the run's result file, as --result"),
    Key<&C::archives, &A::describe>("archives", "describe",
                                    "read an archive's FILE_ID.DIZ or DESC.SDI (DIZREAD=OFF)"),
    Key<&C::archives, &A::test>(
        "archives", "test", "test every member of an archive, hold a damaged one (ARCTEST=OFF)"),
    Key<&C::archives, &A::depth, &Depth>("archives", "depth",
                                         "levels of archives inside an archive tested too"),
    Key<&C::descriptions, &D::readable>(
        "descriptions", "readable",
        "make the record's line readable: skip art, fold rules, cut at a word's end"),
    Key<&C::scan, &S::scanner>("scan", "scanner", "auto, clamd, command or none"),
    Key<&C::scan, &S::clamd_socket, &Absolute>("scan", "clamd_socket", "clamd's unix socket"),
    Key<&C::scan, &S::clamd_stream>("scan", "clamd_stream",
                                    "send clamd the file's bytes rather than its descriptor"),
    Key<&C::scan, &S::command, &Absolute>("scan", "command",
                                          "the scanner program, an absolute path"),
    Key<&C::scan, &S::arguments>("scan", "arguments",
                                 "its arguments before the upload's path, which comes last"),
    Key<&C::scan, &S::clean_codes>("scan", "clean_codes", "its exit codes for a clean file"),
    Key<&C::scan, &S::found_codes>("scan", "found_codes", "its exit codes for a virus found"),
    Key<&C::scan, &S::timeout_seconds, &Positive>("scan", "timeout", "seconds a scan may take"),
    Key<&C::scan, &S::infected, &HoldOrDelete>("scan", "infected",
                                               "an infected upload: hold or delete"),
    Key<&C::scan, &S::unscannable, &HoldOrFile>(
        "scan", "unscannable", "an upload that could not be scanned: hold or file"),
    Key<&C::rules, &R::empty>("rules", "empty", "an empty upload: file, hold or delete"),
    Key<&C::rules, &R::min_size>("rules", "min_size", "smallest size filed; 0: none"),
    Key<&C::rules, &R::max_size>("rules", "max_size", "largest size filed; 0: none"),
    Key<&C::rules, &R::size>("rules", "size", "an upload outside the sizes"),
    Key<&C::rules, &R::names>("rules", "names", "DOS wildcards of names not to file as they come"),
    Key<&C::rules, &R::name>("rules", "name", "an upload whose name matches one of names"),
    Key<&C::rules, &R::archive_extensions>("rules", "archive_extensions",
                                           "extensions whose uploads must be archives"),
    Key<&C::rules, &R::not_archive>("rules", "not_archive",
                                    "an upload of such an extension that is no archive"),
    Key<&C::rules, &R::max_age_days>("rules", "max_age_days",
                                     "days an archive's newest member may be old; 0: none"),
    Key<&C::rules, &R::age>("rules", "age", "an archive older than max_age_days"),
    Key<&C::duplicates, &U::by_content>("duplicates", "by_content",
                                        "match uploads by content against the board's index"),
    Key<&C::duplicates, &U::same_bytes>("duplicates", "same_bytes",
                                        "the same bytes as a file on the board"),
    Key<&C::duplicates, &U::same_members>("duplicates", "same_members",
                                          "members all in one file on the board: a repack"),
    Key<&C::duplicates, &U::partial>("duplicates", "partial",
                                     "some members on the board, some new"),
    Key<&C::duplicates, &U::allowed>("duplicates", "allowed",
                                     "DOS wildcards of names that may be on the board twice"),
    Key<&C::credit, &CreditSection::held>("credit", "held",
                                          "credit uploads held by a rule or the scan"),
    Key<&C::credit, &CreditSection::partial>("credit", "partial",
                                             "a partial match: whole, or the new share"),
    Key<&C::index, &IndexSection::file, &Absolute>("index", "file", "the content index's file"),
    Key<&C::index, &IndexSection::areas, &AbsoluteAreas>(
        "index", "areas", "the areas it holds: DIRECTORY or DIRECTORY:DATABASE each"),
    Key<&C::index, &IndexSection::ignore_members, &MemberNames>(
        "index", "ignore_members", "archive members left out: NAME or NAME:CRC32 each"),
};

}  // namespace

// The table has static storage, so the span and the pointers FindConfigKey returns stay good for
// the whole run.
std::span<const ConfigKey> ConfigKeys() { return kKeys; }

const ConfigKey* FindConfigKey(std::string_view section, std::string_view name) {
  for (const ConfigKey& key : kKeys)
    if (key.section == section && key.name == name) return &key;
  return nullptr;
}

// A section exists only through its keys: it becomes known with its first line in kKeys and
// unknown when the last one goes.
bool KnownSection(std::string_view section) {
  for (const ConfigKey& key : kKeys)
    if (key.section == section) return true;
  return false;
}
