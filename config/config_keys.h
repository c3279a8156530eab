// Every key of the configuration, each declared once: its section and name, how its value
// is read into Config, how it is shown again, and what it means. The parser, the check
// command and the tests of the documentation all go through this one table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/config.h"

struct ConfigKey {
  std::string_view section;
  std::string_view name;
  // Reads value into config; the empty text when it was taken, else what is wrong.
  std::string (*read)(std::string_view value, Config& config);
  // The value as the file would give it.
  std::string (*show)(const Config& config);
  std::string_view meaning;  // one line
};

std::span<const ConfigKey> ConfigKeys();
// The key section.name; nullptr when there is none.
const ConfigKey* FindConfigKey(std::string_view section, std::string_view name);
// Whether the section has any key.
bool KnownSection(std::string_view section);
