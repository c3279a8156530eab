/*
 * Builds the run's result as one JSON string and hands it whole to a FileReplacer. Text enters by
 * two routes: BoardText converts code page 437, while HostText keeps valid UTF-8 and replaces the
 * other bytes. Both add the quotes and pass characters through Escaped, so their results go into
 * the document as they are. Some members, such as why, description and match, are written only
 * when they apply, so a reader has to accept their absence.
 */
#include "upload/result_file.h"

#include <cstdint>
#include <string_view>

#include "base/cp437.h"
#include "platform/dos/dos_error.h"
#include "upload/text_helpers.h"

namespace {

// c decides whether an escape is needed; utf8 holds the same character's bytes, appended unchanged
// when it is not.
void Escaped(std::string& out, char32_t c, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\u00";
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
    return;
  }
  out += utf8;
}

// The length of the UTF-8 sequence at the start of text, and its character; 0 when it
// is none (a stray byte, an overlong or cut sequence, a surrogate).
size_t Utf8Sequence(std::string_view text, char32_t* c) {
  // text must not be empty: its first byte is read without a check.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(0);
  if (first < 0x80) {
    *c = first;
    return 1;
  }
  // First bytes 80h to C1h get length 0: they are continuation bytes, or could only begin an
  // overlong pair.
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || text.size() < length) return 0;
  // The mask strips the length bits from the first byte. For C3 A9 it is 1Fh, which leaves 3; the
  // loop then adds six bits, giving E9h.
  char32_t value = first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The least character that needs each length, indexed by length. E0 80 80 gets through the loop
  // with value 0 and is refused here, being below 800h.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *c = value;
  return length;
}

std::string HostText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t c = 0;
    const size_t length = Utf8Sequence(text, &c);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Only one byte goes, so those after it are tried afresh: E2 82 41 gives two U+FFFD and then
      // "A".
      text.remove_prefix(1);
      continue;
    }
    Escaped(out, c, text.substr(0, length));
    text.remove_prefix(length);
  }
  return out + "\"";
}

// Each byte is one character in code page 437, so unlike HostText this has no invalid input to
// replace.
std::string BoardText(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      Escaped(out, b, text.substr(i, 1));
    } else {
      Escaped(out, Cp437ToUnicode(b), Cp437ToUtf8(b));
    }
  }
  return out + "\"";
}

std::string Number(int64_t value) { return std::string(NumberText(value).view()); }

}  // namespace

std::string ResultDocument(const RunReport& report, int exit_code) {
  std::string out = "{\n  \"exit_code\": " + Number(exit_code) + ",\n";
  out += std::string("  \"complete\": ") + (report.filing_done ? "true" : "false") + ",\n";
  // A record or node of 0 means not known and is written as null, so that it can't be taken for a
  // number.
  out += "  \"caller\": {\"name\": " + BoardText(report.caller_name) +
         ", \"record\": " + (report.caller_record > 0 ? Number(report.caller_record) : "null") +
         ", \"node\": " + (report.node > 0 ? Number(report.node) : "null") + "},\n";
  out += "  \"credit\": {\"files\": " + Number(report.credit_files) +
         ", \"kilobytes\": " + Number(report.credit_kilobytes) +
         ", \"written\": " + (report.credit_written ? "true" : "false");
  if (!report.credit_why.empty()) out += ", \"why\": " + BoardText(report.credit_why);
  out += "},\n  \"uploads\": [";
  bool first = true;
  for (const UploadResult& upload : report.uploads) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"dos_name\": " + BoardText(upload.dos_name) +
           ", \"host_name\": " + HostText(upload.host_name) +
           ", \"size\": " + Number(static_cast<int64_t>(upload.size)) + ", \"outcome\": \"" +
           std::string(OutcomeName(upload.outcome)) + "\"";
    if (!upload.why.empty()) out += ", \"why\": " + BoardText(upload.why);
    if (upload.outcome == UploadOutcome::kFiled || upload.outcome == UploadOutcome::kHeld) {
      out += ", \"description\": " + BoardText(upload.description);
    }
    const UploadMatch& match = upload.match;
    // kind goes in without escaping, so it has to stay one of the plain words that run_report.h
    // lists.
    if (!match.kind.empty()) {
      out += ", \"match\": {\"kind\": \"" + match.kind + "\", \"of\": " + BoardText(match.of) +
             ", \"uploader\": " + BoardText(match.uploader) +
             ", \"date\": " + BoardText(match.date);
      if (match.kind == "partial") out += ", \"new_percent\": " + Number(match.new_percent);
      out += "}";
    }
    out += "}";
  }
  // first is still true when there were no uploads; the array then closes on its own line as [].
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string WriteResultFile(FileReplacer& replacer, const std::string& path,
                            const RunReport& report, int exit_code) {
  // The replacer's result is turned into a DOS error number, where 0 means written.
  const int error = DosWriteError(replacer.Replace(path, ResultDocument(report, exit_code)));
  if (error == 0) return {};
  return "Tamberlo: could not write the result file " + path + " (DOS error " + Number(error) + ")";
}
