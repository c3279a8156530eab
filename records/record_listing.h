// The sysop's view of the board's record files: the file-list database and the user
// file as a text table or as JSON Lines. Texts are code page 437 bytes and come out as
// UTF-8.
#pragma once

#include <string>
#include <string_view>

enum class RecordKind { kFileList, kUsers };
enum class ListingFormat { kTable, kJsonLines };

struct Listing {
  std::string out;      // the records
  std::string problem;  // empty, or why the file is not made of whole records
};

// Lists every whole record of the file's bytes. A size that is not a whole number of
// records is named in problem; the whole records are still listed.
Listing ListRecords(std::string_view bytes, RecordKind kind, ListingFormat format);

// A JSON string literal of code page 437 text: control codes escaped, the rest as UTF-8.
std::string JsonText(std::string_view cp437);
// Code page 437 text as UTF-8, control codes shown as their glyphs.
std::string ShownText(std::string_view cp437);
// A 6-byte real as a JSON number, in its shortest exact form.
std::string Real6Number(const uint8_t* bytes);
