/*
 * Turns counts of files and bytes into a text bar with a rate and the time left, rewritten in
 * place through the caller's write function. StepProgress adds one finished file to the Progress
 * and may draw it; EndProgress draws in any case and ends the line. Both take the time from the
 * clock's monotonic milliseconds, so start_ms has to come from that same clock. What must last
 * between calls, the time of the last drawing included, is kept in the Progress.
 */
#include "upload/progress_bar.h"

#include <cstdio>

namespace {

constexpr int kBarWidth = 20;

// The unit changes at powers of 1024: 1536 gives "1.5 KB", and 0 gives "0.0 KB".
std::string Bytes(uint64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / (1024.0 * 1024 * 1024));
  }
  return text;
}

std::string Duration(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

void Draw(Progress& progress, int64_t now_ms, const std::function<void(std::string_view)>& write) {
  // Blanks after the line clear what a longer one before left.
  std::string line = "\r";
  line += ProgressLine(progress, now_ms - progress.start_ms);
  line += "   ";
  write(line);
  progress.drawn = true;
  progress.drawn_ms = now_ms;
}

}  // namespace

std::string ProgressLine(const Progress& progress, int64_t elapsed_ms) {
  // Bytes measure the bar; files do when the total is no bytes, and a run of nothing counts as
  // done, so neither division meets a zero.
  const double done = progress.bytes > 0 ? static_cast<double>(progress.bytes_done) / progress.bytes
                      : progress.files > 0
                          ? static_cast<double>(progress.files_done) / progress.files
                          : 1.0;
  // The small addition keeps a product rounded to just under a whole number from losing a cell.
  const int filled = static_cast<int>(done * kBarWidth + 0.0001);
  std::string line = "[";
  for (int n = 0; n < kBarWidth; ++n) line += n < filled ? '#' : '.';
  line += "] ";
  line += std::to_string(progress.files_done);
  line += '/';
  line += std::to_string(progress.files);
  line += " files, ";
  line += Bytes(progress.bytes_done);
  line += " of ";
  line += Bytes(progress.bytes);
  if (elapsed_ms > 0) {
    const double rate = progress.bytes_done * 1000.0 / elapsed_ms;
    line += ", ";
    line += Bytes(static_cast<uint64_t>(rate));
    line += "/s";
    // The rate divides below, so it may not be 0; and the unsigned subtraction would wrap if more
    // bytes were done than counted.
    if (progress.bytes_done > 0 && progress.bytes >= progress.bytes_done) {
      const double left = (progress.bytes - progress.bytes_done) / rate;
      line += ", ";
      line += Duration(static_cast<int64_t>(left + 0.5));
      line += " left";
    }
  }
  return line;
}

void StepProgress(Progress& progress, uint64_t bytes, Clock& clock,
                  const std::function<void(std::string_view)>& write) {
  ++progress.files_done;
  progress.bytes_done += bytes;
  const int64_t now = clock.MonotonicMs();
  // After a drawing at 1000 ms, a step at 1060 only counts and one at 1100 draws.
  if (!progress.drawn || now - progress.drawn_ms >= kProgressRedrawMs) Draw(progress, now, write);
}

void EndProgress(Progress& progress, Clock& clock,
                 const std::function<void(std::string_view)>& write) {
  Draw(progress, clock.MonotonicMs(), write);
  write("\n");
}
