// The door session's state record, alive for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "base/str.h"
#include "platform/process/exit_code.h"

struct DoorSession {
  uint8_t StatusPage = 1;                       // 1 to 10
  std::array<Str<78>, 11> StatusTopLines{};     // index 1 to 10; 0 unused
  std::array<Str<78>, 11> StatusBottomLines{};  // index 1 to 10; 0 unused
  Str<255> InputBuffer;
  bool OutBuffered = false;
  bool StatusLineOn = false;
  bool WaitingForKey = false;
  uint8_t InactivityCountdown = 5;
  uint8_t InactivityLimit = 5;
  uint16_t LastMinuteMark = 0;
  uint16_t LastFiveSecondMark = 0;
  uint8_t ComPort = 0;
  bool LocalMode = true;
  int16_t MinutesLeft = 5;
  bool Snoop = true;
  Str<20> StartDate;
  Str<10> StartTime;
  // The filing run holds the watchdogs' ends (door/session_end.h); the first one seen
  // then is kept here, its exit code, and the talking stops.
  bool hold_ends = false;
  ExitCode held_end = ExitCode::kNormal;  // kNormal: none
};

// Gives every field its start value except OutBuffered, StartDate, StartTime and
// InputBuffer.
void SetSessionDefaults(DoorSession& session);
