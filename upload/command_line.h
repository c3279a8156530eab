// The eight positional parameters the board passes to the door.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct CommandLine {
  std::array<std::string, 9> params;  // 1 to 8; missing ones are empty
  const std::string& operator[](int n) const { return params[n]; }
};

CommandLine ReadCommandLine(int argc, const char* const* argv);

// What the command line asks for: the door's run, or, when the first parameter is
// --version or --help (a board never passes a parameter starting "--"), the version or
// the usage. Anything else is the run's command line, as it always was.
enum class CommandLineRequest { kRun, kVersion, kHelp };
CommandLineRequest ReadRequest(int argc, const char* const* argv);

// The usage that --help shows after the version line.
inline constexpr std::string_view kUsage =
    "usage: tamberlo UPLOAD/ AREA/ USERS/ SPEED PORT DATABASE - LOGS/\n"
    "  Files a caller's uploads. The board starts it as a door after a file-transfer\n"
    "  session, in the board's directory (which holds B/BETA.LOG), with eight\n"
    "  parameters; directories end in a separator:\n"
    "    1 UPLOAD/    where the transfer left the received files\n"
    "    2 AREA/      the file area that receives new files\n"
    "    3 USERS/     the directory of USER.LST\n"
    "    4 SPEED      connection speed (not used)\n"
    "    5 PORT       serial port number from 1; FOSSIL_COM<PORT> names the line\n"
    "    6 DATABASE   the area's file-list database, inside AREA/\n"
    "    7 -          not used\n"
    "    8 LOGS/      the directory of SYSOP.LOG and CALLERS.LOG\n"
    "  Without parameters it shows only its closing banner. See tamberlo(1).\n";
