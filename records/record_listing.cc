/*
 * Cuts a byte buffer into fixed-size records, decodes each one, drops those the filter refuses and
 * renders the rest as a table, JSON lines or CSV. ListRecords drives it: JSON and CSV lines are
 * appended as each record is read, while table rows are collected first, as the column widths
 * depend on all of them. Record text stays in code page 437 inside a Field and becomes UTF-8 only
 * when JsonText or CsvText writes it; table cells are converted when the row is built.
 */
#include "records/record_listing.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "base/cp437.h"
#include "records/calendar.h"
#include "records/file_list_record.h"
#include "records/real6.h"
#include "records/user_record.h"

namespace {

using Row = std::vector<std::string>;

const uint8_t* Bytes(std::string_view bytes, size_t at) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

// Only the low eight bits are shown, always as two digits.
std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Characters on a terminal: UTF-8 bytes other than continuation bytes.
size_t Width(std::string_view utf8) {
  size_t width = 0;
  for (char c : utf8) width += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return width;
}

// Columns as wide as their widest cell; the last column is not padded.
std::string Table(const std::vector<Row>& rows, const std::vector<bool>& right_aligned) {
  // Needs at least one row, and no row longer than the first or than right_aligned. ListRecords
  // meets this by pushing the heading row before anything else.
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // Widths count characters, not bytes, so a UTF-8 cell pads correctly; the subtraction cannot
      // go below zero because widths holds the maximum.
      std::string pad(widths[i] - Width(row[i]), ' ');
      bool last = i + 1 == row.size();
      if (i > 0) line += "  ";
      line += right_aligned[i] ? pad + row[i] : row[i] + (last ? "" : pad);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

Row FileListRow(size_t index, const FileListRecord& r) {
  return {Decimal(static_cast<int64_t>(index)),
          ShownText(r.FileName.view()),
          Decimal(r.SizeBlocks),
          ShownText(r.UploadDate.view()),
          Decimal(r.UploadDay),
          Hex2(r.FileFlags),
          (r.FileFlags & kFileFlagHeld) != 0 ? "yes" : "no",
          Decimal(r.Tally),
          ShownText(r.Uploader.view()),
          ShownText(r.Description.view())};
}

// Offset of the six-byte real in a raw user record. UserRow and UserFields take the raw bytes
// beside the decoded record so that Real6Number can print it from there with its fraction.
constexpr size_t kUploadKilobytesAt = 452;

Row UserRow(size_t index, const UserRecord& r, const uint8_t* bytes) {
  return {Decimal(static_cast<int64_t>(index)), ShownText(r.UserName.view()),
          Real6Number(bytes + kUploadKilobytesAt), Decimal(r.UploadCount),
          HeldForValidation(r) ? "yes" : "no"};
}

// Every field of a record, in the order JSON and CSV give them.
struct Field {
  std::string_view name;
  std::string value;  // code page 437 text, or a number or literal as it is written
  // Chooses the output path: true goes through JsonText or CsvText, false is written exactly as
  // value holds it.
  bool text = false;
};
using Fields = std::vector<Field>;

Field TextField(std::string_view name, std::string_view cp437) {
  return {name, std::string(cp437), true};
}
Field NumberField(std::string_view name, int64_t value) { return {name, Decimal(value), false}; }

// UploadDateIso is marked as text so that a real date is quoted in JSON. An empty value stands for
// no valid date: JsonLine writes null for it and CsvLine an empty cell.
Fields FileListFields(size_t index, const FileListRecord& r) {
  return {NumberField("record", static_cast<int64_t>(index)),
          TextField("FileName", r.FileName.view()),
          TextField("Description", r.Description.view()),
          NumberField("Tally", r.Tally),
          NumberField("Reserved", r.Reserved),
          NumberField("SizeBlocks", r.SizeBlocks),
          TextField("Uploader", r.Uploader.view()),
          TextField("UploadDate", r.UploadDate.view()),
          {"UploadDateIso", IsoDate(r.UploadDate.view()).value_or(""), true},
          NumberField("UploadDay", r.UploadDay),
          NumberField("FileFlags", r.FileFlags),
          {"Held", (r.FileFlags & kFileFlagHeld) != 0 ? "true" : "false"},
          NumberField("Spare", r.Spare)};
}

Fields UserFields(size_t index, const UserRecord& r, const uint8_t* bytes) {
  return {NumberField("record", static_cast<int64_t>(index)),
          TextField("UserName", r.UserName.view()),
          {"UploadKilobytes", Real6Number(bytes + kUploadKilobytesAt)},
          NumberField("UploadCount", r.UploadCount),
          {"HeldForValidation", HeldForValidation(r) ? "true" : "false"}};
}

std::string JsonLine(const Fields& fields) {
  std::string line = "{";
  for (const Field& field : fields) {
    // The opening brace is already there, so a length above 1 means a field has been written.
    if (line.size() > 1) line += ',';
    line += '"';
    line += field.name;
    line += "\":";
    // A date that is none (UploadDateIso of a bad UploadDate) is null.
    const bool none = field.name == "UploadDateIso" && field.value.empty();
    line += none ? "null" : field.text ? JsonText(field.value) : field.value;
  }
  return line + "}\n";
}

// CSV lines end in CR LF.
std::string CsvLine(const Fields& fields, bool raw) {
  std::string line;
  for (const Field& field : fields) {
    // An empty line marks the first field. This holds because the first field is the record
    // number, which is never empty; an empty text placed first would lose its comma.
    if (!line.empty()) line += ',';
    line += field.text ? CsvText(field.value, raw) : field.value;
  }
  return line + "\r\n";
}

std::string CsvHeader(const Fields& fields) {
  std::string line;
  for (const Field& field : fields) {
    if (!line.empty()) line += ',';
    line += field.name;
  }
  return line + "\r\n";
}

// Letters A to Z match in either case; every other character only itself.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  return true;
}

// The tests that are set must all pass; an empty filter picks every record. Names are compared
// after conversion, so filter.uploader is matched as UTF-8.
bool Picked(const FileListRecord& r, const ListingFilter& filter) {
  if (filter.uploader && !SameName(ShownText(r.Uploader.view()), *filter.uploader)) return false;
  if (filter.held && !(r.FileFlags & kFileFlagHeld)) return false;
  if (filter.undescribed && r.Description.view() != "?") return false;
  // Days past 32767 (from September 2074) are stored as negative numbers.
  if (filter.since_day && static_cast<uint16_t>(r.UploadDay) < *filter.since_day) return false;
  return true;
}

// The file list's own tests pick no user.
bool Picked(const UserRecord& r, const ListingFilter& filter) {
  if (filter.uploader && !SameName(ShownText(r.UserName.view()), *filter.uploader)) return false;
  if (filter.held && !HeldForValidation(r)) return false;
  return !filter.undescribed && !filter.since_day;
}

// Signs and spaces are refused, and value is left alone on failure.
bool TwoDigits(std::string_view text, int& value) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
    return false;
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}

}  // namespace

std::string JsonText(std::string_view cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00" + Hex2(byte);
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += Cp437ToUtf8(byte);
    }
  }
  return out + "\"";
}

std::string ShownText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += Cp437ToUtf8(byte);
    }
  }
  return out;
}

// Takes the six bytes apart without Real6, since RoundReal6 would lose the fraction. Example: 84
// 00 00 00 00 20 (hex) has exponent 132 and fraction 2^37, so the value is (2^39 + 2^37) * 2^-36 =
// 10.
std::string Real6Number(const uint8_t* bytes) {
  int exponent = bytes[0];
  double value = 0;
  if (exponent != 0) {
    uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | bytes[i];
    bool negative = (fraction >> 39) & 1;
    fraction &= (uint64_t{1} << 39) - 1;
    // 40 significant bits: exact in a double.
    value = std::ldexp(static_cast<double>((uint64_t{1} << 39) | fraction), exponent - 129 - 39);
    if (negative) value = -value;
  }
  char text[32];
  // Without a format, to_chars gives the shortest text that reads back as the same double, so
  // 100000 comes out as 1e+05. That form never exceeds 24 characters, so the buffer is large
  // enough and the error code needs no test.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;
  return std::string(text, end);
}

// Spreadsheets may take a cell that begins with one of the listed characters as a formula; the
// apostrophe put before it makes it plain text. With raw set the text is left without that mark,
// but quoting still applies.
std::string CsvText(std::string_view cp437, bool raw) {
  std::string shown = ShownText(cp437);
  // ShownText gives TAB and CR as glyphs; they are looked for all the same.
  if (!raw && !cp437.empty() &&
      std::string_view("=+-@\t\r").find(cp437[0]) != std::string_view::npos)
    shown.insert(shown.begin(), '\'');
  // Runs after the apostrophe is added, so that mark lands inside the quotes. Inner quotes are
  // doubled: 5" disk, new becomes "5"" disk, new".
  if (shown.find_first_of(",\"\r\n") == std::string::npos) return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Accepts only MM/DD/YY with both digits of each part present, and only days that exist.
std::optional<uint16_t> ListingDay(std::string_view text) {
  int month = 0, day = 0, year = 0;
  if (text.size() != 8 || text[2] != '/' || text[5] != '/' ||
      !TwoDigits(text.substr(0, 2), month) || !TwoDigits(text.substr(3, 2), day) ||
      !TwoDigits(text.substr(6, 2), year))
    return std::nullopt;
  // Two-digit years run from 1985 to 2084: 85 is 1985, 84 is 2084. IsoDate repeats this split and
  // must change with it.
  year += year >= 85 ? 1900 : 2000;
  // The month must be checked before it indexes MonthDays below.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // The leap-year test adds one as a bool: 02/29/88 passes, 02/29/87 does not.
  const int length = MonthDays[month - 1] + (month == 2 && IsLeapYear(static_cast<int16_t>(year)));
  if (day > length) return std::nullopt;
  // Unsigned, so that days past 32767 still compare in order in Picked.
  return static_cast<uint16_t>(DayNumber(static_cast<int16_t>(month), static_cast<int16_t>(day),
                                         static_cast<int16_t>(year)));
}

std::optional<std::string> IsoDate(std::string_view text) {
  // Once ListingDay accepts the text, its length, slashes and digits are certain, so the fixed
  // positions below can be used unchecked. Example: 07/04/92 gives 1992-07-04.
  if (!ListingDay(text)) return std::nullopt;
  const int year = (text[6] - '0') * 10 + (text[7] - '0');
  return std::string(year >= 85 ? "19" : "20") + std::string(text.substr(6, 2)) + "-" +
         std::string(text.substr(0, 2)) + "-" + std::string(text.substr(3, 2));
}

Listing ListRecords(std::string_view bytes, RecordKind kind, ListingFormat format,
                    const ListingFilter& filter) {
  // The raw form differs from plain CSV only in the flag handed to CsvText, so it is folded into
  // kCsv and the later tests need just one value.
  const bool raw = format == ListingFormat::kCsvRaw;
  if (raw) format = ListingFormat::kCsv;
  const bool users = kind == RecordKind::kUsers;
  const size_t size = users ? kUserRecordSize : kFileListRecordSize;
  const size_t count = bytes.size() / size;
  Listing listing;
  std::vector<Row> rows;
  if (users) {
    rows.push_back({"#", "UserName", "UploadKilobytes", "UploadCount", "Held"});
  } else {
    rows.push_back({"#", "FileName", "SizeBlocks", "UploadDate", "UploadDay", "FileFlags", "Held",
                    "Tally", "Uploader", "Description"});
  }
  if (format == ListingFormat::kCsv) {
    // The header's names come from the same function that builds the lines, fed a blank record, so
    // the two cannot drift apart. It is written even when no record follows.
    const uint8_t blank[kUserRecordSize] = {};
    listing.out = CsvHeader(users ? UserFields(0, DecodeUserRecord(blank), blank)
                                  : FileListFields(0, FileListRecord{}));
  }
  // The index is the record's place in the buffer, not among those picked, so a record keeps its
  // number under any filter.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = Bytes(bytes, i * size);
    Fields fields;
    if (users) {
      UserRecord user = DecodeUserRecord(record);
      if (!Picked(user, filter)) continue;
      if (format == ListingFormat::kTable) {
        rows.push_back(UserRow(i, user, record));
      } else {
        fields = UserFields(i, user, record);
      }
    } else {
      FileListRecord file = DecodeFileListRecord(record);
      if (!Picked(file, filter)) continue;
      if (format == ListingFormat::kTable) {
        rows.push_back(FileListRow(i, file));
      } else {
        fields = FileListFields(i, file);
      }
    }
    if (format == ListingFormat::kJsonLines) listing.out += JsonLine(fields);
    if (format == ListingFormat::kCsv) listing.out += CsvLine(fields, raw);
  }
  if (format == ListingFormat::kTable) {
    // These positions follow the heading rows above: the number columns are set right, except that
    // FileFlags, being two hex digits, stays left. Moving a column means changing them too.
    std::vector<bool> right(rows.front().size(), false);
    right[0] = true;
    if (users) {
      right[2] = right[3] = true;
    } else {
      right[2] = right[4] = right[7] = true;
    }
    listing.out = Table(rows, right);
  }
  // A partial record at the end is reported, not decoded, and the whole records before it stay in
  // out. Example: 300 bytes of file list give two records of 147 and 6 bytes left over.
  if (size_t rest = bytes.size() % size) {
    listing.problem = Decimal(static_cast<int64_t>(bytes.size())) +
                      " bytes is not a whole number of " + Decimal(static_cast<int64_t>(size)) +
                      "-byte records: the last " + Decimal(static_cast<int64_t>(rest)) +
                      " bytes are not listed";
  }
  return listing;
}
