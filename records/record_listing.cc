#include "records/record_listing.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/cp437.h"
#include "records/file_list_record.h"
#include "records/real6.h"
#include "records/user_record.h"

namespace {

using Row = std::vector<std::string>;

const uint8_t* Bytes(std::string_view bytes, size_t at) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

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
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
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
          Decimal(r.Tally),
          ShownText(r.Uploader.view()),
          ShownText(r.Description.view())};
}

std::string FileListJson(size_t index, const FileListRecord& r) {
  return "{\"record\":" + Decimal(static_cast<int64_t>(index)) +
         ",\"FileName\":" + JsonText(r.FileName.view()) +
         ",\"Description\":" + JsonText(r.Description.view()) + ",\"Tally\":" + Decimal(r.Tally) +
         ",\"Reserved\":" + Decimal(r.Reserved) + ",\"SizeBlocks\":" + Decimal(r.SizeBlocks) +
         ",\"Uploader\":" + JsonText(r.Uploader.view()) +
         ",\"UploadDate\":" + JsonText(r.UploadDate.view()) +
         ",\"UploadDay\":" + Decimal(r.UploadDay) + ",\"FileFlags\":" + Decimal(r.FileFlags) +
         ",\"Spare\":" + Decimal(r.Spare) + "}\n";
}

constexpr size_t kUploadKilobytesAt = 452;

Row UserRow(size_t index, const UserRecord& r, const uint8_t* bytes) {
  return {Decimal(static_cast<int64_t>(index)), ShownText(r.UserName.view()),
          Real6Number(bytes + kUploadKilobytesAt), Decimal(r.UploadCount),
          HeldForValidation(r) ? "yes" : "no"};
}

std::string UserJson(size_t index, const UserRecord& r, const uint8_t* bytes) {
  return "{\"record\":" + Decimal(static_cast<int64_t>(index)) +
         ",\"UserName\":" + JsonText(r.UserName.view()) +
         ",\"UploadKilobytes\":" + Real6Number(bytes + kUploadKilobytesAt) +
         ",\"UploadCount\":" + Decimal(r.UploadCount) +
         ",\"HeldForValidation\":" + (HeldForValidation(r) ? "true" : "false") + "}\n";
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
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;
  return std::string(text, end);
}

Listing ListRecords(std::string_view bytes, RecordKind kind, ListingFormat format) {
  const size_t size = kind == RecordKind::kUsers ? kUserRecordSize : kFileListRecordSize;
  const size_t count = bytes.size() / size;
  Listing listing;
  std::vector<Row> rows;
  if (kind == RecordKind::kUsers) {
    rows.push_back({"#", "UserName", "UploadKilobytes", "UploadCount", "Held"});
  } else {
    rows.push_back({"#", "FileName", "SizeBlocks", "UploadDate", "UploadDay", "FileFlags", "Tally",
                    "Uploader", "Description"});
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = Bytes(bytes, i * size);
    if (kind == RecordKind::kUsers) {
      UserRecord user = DecodeUserRecord(record);
      if (format == ListingFormat::kJsonLines) {
        listing.out += UserJson(i, user, record);
      } else {
        rows.push_back(UserRow(i, user, record));
      }
    } else {
      FileListRecord file = DecodeFileListRecord(record);
      if (format == ListingFormat::kJsonLines) {
        listing.out += FileListJson(i, file);
      } else {
        rows.push_back(FileListRow(i, file));
      }
    }
  }
  if (format == ListingFormat::kTable) {
    std::vector<bool> right(rows.front().size(), false);
    right[0] = true;
    if (kind == RecordKind::kUsers) {
      right[2] = right[3] = true;
    } else {
      right[2] = right[4] = right[6] = true;
    }
    listing.out = Table(rows, right);
  }
  if (size_t rest = bytes.size() % size) {
    listing.problem = Decimal(static_cast<int64_t>(bytes.size())) +
                      " bytes is not a whole number of " + Decimal(static_cast<int64_t>(size)) +
                      "-byte records: the last " + Decimal(static_cast<int64_t>(rest)) +
                      " bytes are not listed";
  }
  return listing;
}
