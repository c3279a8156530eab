#include "door/startup.h"

#include <string>

#include "door/clock_text.h"
#include "door/fossil_port.h"
#include "door/output.h"
#include "platform/process/program_end.h"
#include "screen/console.h"
#include "screen/video.h"

namespace {

constexpr int kOutBuffLength = 12;
constexpr int kRezuvLength = 45;

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool SwitchedOn(std::string_view value) { return UpperCase(value) == "ON"; }

}  // namespace

Str<255> NormaliseDir(Door& door, std::string_view directory) {
  std::string dir(directory);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // An empty text is not tried: it counts as the current directory.
  if (!dir.empty()) {
    const std::string saved = door.dos.CurrentDir();
    if (door.dos.ChangeDir(dir) != kDosOk) {
      WriteLineToCaller(door, 0, 15, 0, "A Directory Change error has occured trying to locate");
      WriteLineToCaller(door, 0, 10, 0, dir);
      EndProgram(6);
    }
    door.dos.ChangeDir(saved);
  }
  Str<255> normalised(dir);
  normalised += '\\';
  return normalised;
}

void ReadSessionEnvironment(Door& door) {
  DoorSession& s = door.session;
  const std::string outbuff = door.environment.Get("OUTBUFF");
  s.OutBuffered = SwitchedOn(std::string_view(outbuff).substr(0, kOutBuffLength));
  if (!s.OutBuffered) FossilSetFlowControl(door);
  const std::string rezuv = door.environment.Get("REZUV");
  // Only tested: a board whose REZUV directory is gone should not run its doors.
  NormaliseDir(door, std::string_view(rezuv).substr(0, kRezuvLength));
}

void SessionStartUp(Door& door) {
  DoorSession& s = door.session;
  // Record files are always opened for reading and writing without any lock (the DOS
  // layer's RecordFile), which is what the deny-none open mode asks for; standard output is
  // the console the door was given.

  const VideoSetting video = DetectVideo(door.console);
  s.VideoSeg = video.VideoSeg;
  s.VideoOfs = video.VideoOfs;
  s.SnowCheck = video.SnowCheck;
  // No multitasker to ask for a video buffer: there is no DESQview on this host, so its
  // check and its notice are left out.

  ReadSessionEnvironment(door);
  SetSessionDefaults(s);
  s.StartDate = DateText(door.clock).view();
  s.StartTime = TimeText(door.clock).view();
  // No SHARE either: the host shares files without a retry count to set, so the SHARE
  // check and the sharing retry are left out.

  if (SwitchedOn(door.environment.Get("WK_DEBUG")))
    WriteLocalLine(door, 0, 15, 0, "Debugging Log enabled - WK_DEBUG.LOG");
  ClearScreen(door.console);
  NewLine(door);
  WriteLocalLine(door, 0, 15, 0, kStartBanner);
}
