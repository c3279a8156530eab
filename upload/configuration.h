// Where the sysop's configuration file is, and its reading: the path in TAMBERLO_CONFIG,
// else tamberlo.ini in the node's working directory, else /etc/tamberlo/tamberlo.ini;
// none found gives the defaults. A TAMBERLO_CONFIG that names no readable file is an
// error, as is anything wrong inside the file (config/config_parse.h).
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/fs/file_system.h"
#include "platform/process/environment.h"

inline constexpr std::string_view kConfigVariable = "TAMBERLO_CONFIG";
inline constexpr std::string_view kLocalConfig = "tamberlo.ini";
inline constexpr std::string_view kSystemConfig = "/etc/tamberlo/tamberlo.ini";
// Larger than any sensible configuration: a file past it is an error, not read.
inline constexpr size_t kConfigFileMax = 1 << 20;

struct LoadedConfig {
  Config config;
  std::string path;   // the file read; empty: none found, the defaults
  std::string error;  // empty: fine; else what the run says before it ends
};

[[nodiscard]] LoadedConfig LoadConfig(const Environment& environment, FileSystem& fs);
