// The sysop's view of the board's record files: the file-list database and the user
// file as a text table, JSON Lines or CSV, all of them or those a filter picks. Texts
// are code page 437 bytes and come out as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class RecordKind { kFileList, kUsers };
// kCsv neutralises text that a spreadsheet would take for a formula (CsvText); kCsvRaw
// writes every text as it is.
enum class ListingFormat { kTable, kJsonLines, kCsv, kCsvRaw };

// Which records are listed: those that pass every test set here. Records keep their
// index in the file.
struct ListingFilter {
  // Uploader (UserName in the user file) equal to this, letters in any case.
  std::optional<std::string> uploader;
  bool held = false;         // FileFlags element 1 set; in the user file, HeldForValidation
  bool undescribed = false;  // Description exactly "?" (file list only)
  std::optional<uint16_t> since_day;  // UploadDay on or after this day (file list only)
};

struct Listing {
  std::string out;      // the records
  std::string problem;  // empty, or why the file is not made of whole records
};

// Lists every whole record of the file's bytes. A size that is not a whole number of
// records is named in problem; the whole records are still listed.
Listing ListRecords(std::string_view bytes, RecordKind kind, ListingFormat format,
                    const ListingFilter& filter = {});

// The day number of a date written MM/DD/YY, as UploadDay counts them; a two-digit year
// from 85 is 19YY and below it 20YY. Nothing for text that is not such a date.
std::optional<uint16_t> ListingDay(std::string_view mm_dd_yy);

// A JSON string literal of code page 437 text: control codes escaped, the rest as UTF-8.
std::string JsonText(std::string_view cp437);
// A CSV field of code page 437 text as ShownText gives it, in double quotes (inner ones
// doubled) when it holds a comma, a double quote or a line end. Unless raw, text that
// begins with =, +, -, @, TAB or CR (which a spreadsheet takes for a formula) gets a
// single quote before it, as is the common rule.
std::string CsvText(std::string_view cp437, bool raw = false);
// The date MM/DD/YY (a two-digit year from 85 is 19YY, below it 20YY) as ISO 8601's
// YYYY-MM-DD; nothing for text that is not such a date.
std::optional<std::string> IsoDate(std::string_view mm_dd_yy);
// Code page 437 text as UTF-8, control codes shown as their glyphs.
std::string ShownText(std::string_view cp437);
// A 6-byte real as a JSON number, in its shortest exact form.
std::string Real6Number(const uint8_t* bytes);
