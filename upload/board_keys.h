// The door line's options as the sysop's [board] keys (config.h) give them, for a board
// whose door line cannot carry options: an option on the line wins, then the environment
// (DSZLOG for the DSZ log), then the key.
#pragma once

#include "config/config.h"
#include "platform/process/environment.h"
#include "upload/command_line.h"

CommandLine WithBoardKeys(CommandLine line, const BoardSection& board,
                          const Environment& environment);
