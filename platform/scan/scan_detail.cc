/*
 * Filters byte by byte, holding a space back until a kept character follows, which trims both
 * ends.
 */
#include <string_view>

#include "platform/scan/virus_scanner.h"

std::string ScanDetail(std::string_view text) {
  std::string detail;
  bool space = false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') {
      space = !detail.empty();
      continue;
    }
    if (byte < 0x20 || byte > 0x7E) continue;
    if (space) detail += ' ';
    space = false;
    detail += c;
    if (detail.size() >= kScanDetailMax) break;
  }
  // At 59 characters a held space and a letter make 61, hence this cut.
  return detail.substr(0, kScanDetailMax);
}
