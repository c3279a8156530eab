// tamberlo-file's progress on a terminal: files done of all, bytes, the rate and the
// time left, on one line redrawn in place at most ten times a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process/clock.h"

inline constexpr int64_t kProgressRedrawMs = 100;

struct Progress {
  int64_t files = 0;  // of the run, counted before it
  uint64_t bytes = 0;
  int64_t files_done = 0;
  uint64_t bytes_done = 0;
  int64_t start_ms = 0;
  int64_t drawn_ms = 0;
  bool drawn = false;
};

// The line for what is done after elapsed_ms, without its carriage return.
std::string ProgressLine(const Progress& progress, int64_t elapsed_ms);

// Counts a file done and redraws the line when the last was kProgressRedrawMs ago.
void StepProgress(Progress& progress, uint64_t bytes, Clock& clock,
                  const std::function<void(std::string_view)>& write);
// The last line, drawn whatever the time, and its line end.
void EndProgress(Progress& progress, Clock& clock,
                 const std::function<void(std::string_view)>& write);
