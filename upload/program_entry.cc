#include "upload/program_entry.h"

#include "upload/file_uploads.h"
#include "upload/text_helpers.h"

void RunProgram(Door& door, const CommandLine& line) {
  if (!line[1].empty()) {
    door.session.MinutesLeft = 5;
    door.session.LocalMode = false;
    door.session.InactivityLimit = 3;
    // Kept in 8 bits: a port that is not a number gives 255.
    door.session.ComPort = static_cast<uint8_t>(TextNumber(line[5]) - 1);
    FileUploads(door, line);
  }
  WriteStdout(door.console, kClosingBanner);
}
