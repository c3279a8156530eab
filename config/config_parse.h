// The configuration file's text read into Config (INI form, through libinih): sections
// and keys as config_keys.h has them, comments from ';' or '#' at a line's start and from
// " ;" within one. Any unknown section or key, bad value, key given twice, key outside a
// section or line that is no "key = value" is an error naming the file and the line.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"

struct ConfigResult {
  Config config;      // the defaults with what the file gave; defaults alone on error
  std::string error;  // empty: read; else "FILE line N: what is wrong"
};

[[nodiscard]] ConfigResult ParseConfig(std::string_view text, std::string_view file_name);
