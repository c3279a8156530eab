/*
 * Answers from the keys actually given, so default scan settings never count.
 */
#include "config/config.h"

bool ScanAsked(const Config& config) {
  if (config.scan.scanner == ScannerKind::kNone) return false;
  for (const std::string& given : config.given)
    if (given.starts_with("scan.")) return true;
  return false;
}
