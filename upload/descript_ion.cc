/*
 * Cuts the text into lines and each line into name and description, through views that are copied
 * when they enter the map; a line that yields no name is skipped.
 */
#include "upload/descript_ion.h"

#include "base/ascii.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::map<std::string, std::string> ReadDescriptIon(std::string_view text) {
  std::map<std::string, std::string> descriptions;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 on an unended last line and the loop would
    // not finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('\x04'));
    std::string_view name;
    if (!line.empty() && line.front() == '"') {
      const size_t close = line.find('"', 1);
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
      line.remove_prefix(close + 1);
    } else {
      size_t blank = 0;
      while (blank < line.size() && !Blank(line[blank])) ++blank;
      name = line.substr(0, blank);
      line.remove_prefix(blank);
    }
    if (name.empty()) continue;
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
    // emplace leaves a key already there untouched, so the first listing stays.
    descriptions.emplace(UpperAscii(name), std::string(line));
  }
  return descriptions;
}
