/*
 * Turns sizes, dates and names into record fields and log lines. The functions keep no state, so
 * they can be called in any order. Both size functions share one rounding, and the log lines take
 * their names as given, except that AliasLine first brings the host name into the board's code
 * page.
 */
#include "upload/filing_fields.h"

#include "base/cp437.h"
#include "door/clock_text.h"
#include "upload/text_helpers.h"

namespace {

// The size over a power of two, rounded to the nearest whole number with halves up:
// what the real division of the size by 128.0 or 1024.0 gives, since the quotient of a
// division by a power of two is exact.
int64_t RoundedQuotient(uint32_t size, int64_t divisor) {
  // Widened before the addition, so a size close to 4 GB cannot wrap. With a divisor of 128, 63
  // bytes give 0 and 64 bytes give 1.
  return (static_cast<int64_t>(size) + divisor / 2) / divisor;
}

}  // namespace

uint16_t SizeBlocks(uint32_t size) {
  int64_t blocks = RoundedQuotient(size, 128);
  // Without the cap 8,388,544 bytes would round to 65536 blocks and be stored as 0.
  return blocks > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(blocks);
}

int64_t Kilobytes(uint32_t size) { return RoundedQuotient(size, 1024); }

Str<8> UploadDateText(const DosDate& date) {
  return Str<8>(TwoDigits(date.month) + "/" + TwoDigits(date.day) + "/" +
                TwoDigits(date.year % 100));
}

std::string DuplicateLine(std::string_view name) {
  return " - Tamberlo uploaded a duplicate " + std::string(name);
}

std::string LeftLine(std::string_view name, std::string_view why) {
  return " - Tamberlo left " + std::string(name) + " in the upload directory: " + std::string(why);
}

std::string FiledLine(std::string_view name, int64_t kilobytes) {
  constexpr std::string_view kStart = " - Tamberlo uploaded \"";
  const Text number = NumberText(kilobytes);
  std::string line;
  // Room for the whole line at once: the 4 is the closing quote with the spaced equals sign, the 1
  // is the K.
  line.reserve(kStart.size() + name.size() + 4 + number.view().size() + 1);
  line.append(kStart).append(name).append("\" = ").append(number.view()).append("K");
  return line;
}

std::string UnwrittenDescriptionLine(std::string_view name) {
  return " - Tamberlo could not write the description of " + std::string(name) +
         ": its record has changed";
}

namespace {

// The host name in code page 437, for a log of the board's.
std::string BoardSpelling(std::string_view host_name) {
  std::string text;
  for (size_t i = 0; i < host_name.size();) {
    const auto first = static_cast<uint8_t>(host_name[i]);
    // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
    // gets length 1 and is refused as invalid below.
    size_t length = first < 0x80    ? 1
                    : first >= 0xF0 ? 4
                    : first >= 0xE0 ? 3
                    : first >= 0xC0 ? 2
                                    : 1;
    // Keeps the lead byte's own bits, to which the loop adds six from each byte that follows: C3
    // A9 gives 3, then 3 * 64 + 0x29 = 0xE9, an e with an acute accent.
    char32_t c = length == 1 ? first : first & (0x7F >> length);
    // The length is checked before the loop reads ahead, so a name cut off inside a sequence is
    // not read past its end.
    bool valid = length == 1 ? first < 0x80 : i + length <= host_name.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(host_name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    uint8_t byte = '_';
    // Control characters and DEL stay "_", so a line break in a host name cannot split the log
    // line.
    if (valid && c >= 0x20 && c != 0x7F) {
      if (c < 0x80) {
        byte = static_cast<uint8_t>(c);
      } else if (!UnicodeToCp437(c, byte)) {
        byte = '_';
      }
    }
    text += static_cast<char>(byte);
    // After a bad sequence only one byte is passed over, so a good letter behind it is kept: C3 41
    // becomes "_A".
    i += valid ? length : 1;
  }
  return text;
}

}  // namespace

std::string AliasLine(std::string_view host_name, std::string_view alias) {
  return " - Tamberlo gave \"" + BoardSpelling(host_name) + "\" the DOS name " + std::string(alias);
}

std::string HeldLine(std::string_view name, std::string_view why) {
  return " - Tamberlo held \"" + std::string(name) + "\": " + std::string(why);
}

std::string UnreadableArchivesLine(std::string_view why) {
  return " - Tamberlo cannot read archives (" + std::string(why) + "): they are filed untested";
}

std::string TotalsLine(int64_t files, int64_t kilobytes, const DosTime& time) {
  int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const char* suffix = time.hour >= 12 ? "pm" : "am";
  return " - Totaling " + std::string(NumberText(files).view()) + " files in " +
         std::string(NumberText(kilobytes).view()) + " Kbytes - finished " +
         std::string(NumberText(hour).view()) + ":" + TwoDigits(time.minute) + " " + suffix;
}

std::string RuntimeErrorLine(const RuntimeError& failure) {
  // The cuts below depend on the report's exact shape: without the 14 characters of kStart and the
  // 3 at the end, "101 at 0001:0058" is left.
  std::string report = RuntimeErrorReport(failure);  // "Runtime error 101 at 0001:0058.\r\n"
  constexpr std::string_view kStart = "Runtime error ";
  report.erase(report.size() - 3);  // ".\r\n"
  return " - Tamberlo ended on runtime error " + report.substr(kStart.size());
}

std::string DebugMoveLine(std::string_view destination, std::string_view name) {
  return "-- Tamber Debug: Rename " + std::string(destination) + std::string(name);
}
