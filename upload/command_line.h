// The eight positional parameters the board passes to the door, and the options a sysop
// adds to the door line (a board never passes a parameter starting "--").
#pragma once

#include <array>
#include <string>
#include <string_view>

struct CommandLine {
  std::array<std::string, 9> params;  // 1 to 8; missing ones are empty
  const std::string& operator[](int n) const { return params[n]; }
  // --result FILE: the run's result as one JSON document (result_file.h); empty: none.
  std::string result_file;
  // --drop-file PATH: the board's drop file names the caller, the line, the time left
  // and the node (drop_file.h); empty: CALLERS.LOG names the caller.
  std::string drop_file;
  // --dsz-log PATH: a DSZ-style transfer log read in place of B/BETA.LOG; empty: the
  // DSZLOG environment variable's, or B/BETA.LOG when that is unset too.
  std::string dsz_log;
};

// The options, each "--name VALUE" or "--name=VALUE", wherever they stand; the other
// arguments are the positional parameters in their order. An argument starting "--" that
// is no option counts as a parameter, as it always did.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// What the command line asks for: the door's run, or, when the first parameter is
// --version, --help or -h (a board never passes an upload directory named so), or
// --check-config: the version, the usage or the configuration's check (what a run would
// do with it). Anything else is the run's command line.
enum class CommandLineRequest { kRun, kVersion, kHelp, kCheckConfig };
CommandLineRequest ReadRequest(int argc, const char* const* argv);

// The usage that --help shows after the version line.
inline constexpr std::string_view kUsage =
    "usage: tamberlo [OPTIONS] UPLOAD/ AREA/ USERS/ SPEED PORT DATABASE - LOGS/\n"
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
    "  Options:\n"
    "    --result FILE     write the run's result to FILE as JSON\n"
    "    --drop-file PATH  DOOR32.SYS, DOOR.SYS or DORINFO1.DEF names the caller\n"
    "    --dsz-log PATH    read a DSZ-style transfer log (also DSZLOG=PATH)\n"
    "  Without parameters it shows only its closing banner. tamberlo --check-config\n"
    "  reads the configuration (tamberlo(5)) and says what a run would do. See\n"
    "  tamberlo(1).\n";
