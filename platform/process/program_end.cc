/*
 * Formats the runtime error report; masking to 16 bits keeps the number within five digits.
 */
#include "platform/process/program_end.h"

#include <cstdio>

std::string RuntimeErrorReport(const RuntimeError& failure) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", failure.error & 0xFFFF,
                failure.site.segment, failure.site.offset);
  return text;
}
