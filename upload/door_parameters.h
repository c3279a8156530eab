// The command line's parameters that the run uses, by name: the directories are joined
// with file names as they stand, so each ends in a separator (directory_parameters.h).
#pragma once

#include <cstdint>
#include <string>

#include "upload/command_line.h"
#include "upload/drop_file.h"

struct DoorParameters {
  std::string upload_dir;     // 1: where the transfer left the received files
  std::string area_dir;       // 2: the file area that receives new files
  std::string users_dir;      // 3: the directory of USER.LST
  uint8_t port = 0;           // the FOSSIL port, from 0
  std::string database_name;  // 6: the area's file-list database, inside area_dir
  std::string logs_dir;       // 8: the directory of SYSOP.LOG and CALLERS.LOG
  // --dsz-log (or the configuration's key): a DSZ-style transfer log; empty: none named.
  std::string dsz_log;

  // The file-list database's path.
  std::string Database() const { return area_dir + database_name; }
};

// The parameters of line; the port is the drop file's COM port where it names one, else
// parameter 5's less one, as a byte (a parameter that is not a number reads as 0 and
// gives 255).
DoorParameters NameParameters(const CommandLine& line, const DropFile* drop = nullptr);
