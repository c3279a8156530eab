#include "door/startup.h"

#include <string>

#include "base/ascii.h"
#include "door/clock_text.h"
#include "door/fossil_port.h"
#include "door/output.h"
#include "platform/process/program_end.h"
#include "screen/console.h"

namespace {

constexpr int kOutBuffLength = 12;
constexpr int kRezuvLength = 45;

bool SwitchedOn(std::string_view value) { return UpperAscii(value) == "ON"; }

}  // namespace

Str<255> NormaliseDir(DoorIo& door, Dos& dos, std::string_view directory) {
  std::string dir(directory);
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // An empty text is not tried: it counts as the current directory.
  if (!dir.empty()) {
    const std::string saved = dos.CurrentDir();
    // Going back may fail too (the directory gone meanwhile): the run never goes on in
    // another directory than its own.
    for (const std::string& to : {dir, saved}) {
      if (dos.ChangeDir(to) != kDosOk) {
        WriteLineToCaller(door, "A Directory Change error has occured trying to locate");
        WriteLineToCaller(door, to);
        EndProgram(ExitCode::kDirectoryChange);
      }
    }
  }
  Str<255> normalised(dir);
  normalised += '\\';
  return normalised;
}

void ReadSessionEnvironment(Door& door) {
  DoorSession& s = door.session;
  const std::string outbuff = door.environment.Get("OUTBUFF");
  s.OutBuffered = SwitchedOn(std::string_view(outbuff).substr(0, kOutBuffLength));
  if (!s.OutBuffered) FossilSetFlowControl(door.line);
  const std::string rezuv = door.environment.Get("REZUV");
  // Only tested: a board whose REZUV directory is gone should not run its doors.
  NormaliseDir(door, door.dos, std::string_view(rezuv).substr(0, kRezuvLength));
}

void SessionStartUp(Door& door) {
  DoorSession& s = door.session;
  ReadSessionEnvironment(door);
  // Can follow the environment read only because it leaves OutBuffered alone; resetting that field
  // here would lose the OUTBUFF setting.
  SetSessionDefaults(s);
  s.StartDate = DateText(door.clock).view();
  s.StartTime = TimeText(door.clock).view();

  if (SwitchedOn(door.environment.Get("WK_DEBUG")))
    WriteLocalLine(door, "Debugging Log enabled - WK_DEBUG.LOG");
  ClearScreen(door.console);
  NewLine(door);
  WriteLocalLine(door, kStartBanner);
}
