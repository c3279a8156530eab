// Characters per second through the local screen when the door echoes text one
// character at a time, as it does for the caller's text with Snoop on: WriteStdout and
// an UpdateTerminal per character, with the status lines on (so every line end scrolls
// rows 1 to 23 by the rectangle copy). Measured on a pty that shows the screen and on
// a pipe that only receives the bytes. The output layer's target: 200,000 per second.
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/term/real_terminal.h"
#include "screen/console.h"
#include "screen/rect.h"
#include "screen/video.h"
#include "tests/fakes/fake_keyboard.h"

namespace {

constexpr long kLines = 50000;
constexpr long kLineLength = 78;

// Reads the other side until it closes.
std::thread Drain(int fd) {
  return std::thread([fd] {
    char buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
}

double Run(Terminal& terminal) {
  FakeKeyboard keyboard;
  RealClock clock;
  Console console(terminal, keyboard, clock);
  ClearScreen(console);
  BoxAndClear(console, {1, 24, 80, 25}, MakeAttr(0, 7), BlankBorder);
  PutText(console, 2, 24, 0x70, "status line");
  char text[2];
  text[1] = 0;
  auto start = std::chrono::steady_clock::now();
  for (long line = 0; line < kLines; ++line) {
    for (long i = 0; i < kLineLength; ++i) {
      text[0] = static_cast<char>('A' + (line + i) % 26);
      WriteStdout(console, std::string_view(text, 1));
      UpdateTerminal(console);
    }
    WriteStdout(console, "\r");
    if (CursorRow(console) >= 23) {
      ScrollAreaUp(console, {1, 1, 80, 23});
    } else {
      WriteStdout(console, "\n");
    }
    UpdateTerminal(console);
  }
  FlushConsole(console);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(kLines * (kLineLength + 1)) / seconds;
}

}  // namespace

int main() {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::thread pty_reader = Drain(master);
  double on_terminal = 0;
  {
    RealTerminal terminal(slave, "xterm");
    if (!terminal.IsTerminal()) {
      std::fprintf(stderr, "no terminfo entry for xterm\n");
      return 1;
    }
    on_terminal = Run(terminal);
  }
  close(slave);
  pty_reader.join();
  close(master);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  std::thread pipe_reader = Drain(pipe_fds[0]);
  double on_pipe = 0;
  {
    RealTerminal terminal(pipe_fds[1], "xterm");
    on_pipe = Run(terminal);
  }
  close(pipe_fds[1]);
  pipe_reader.join();
  close(pipe_fds[0]);

  std::printf(
      "local screen, one character at a time with the status lines on: %.0f characters per "
      "second on a pty, %.0f into a pipe; target 200000\n",
      on_terminal, on_pipe);
  return on_terminal >= 200000 && on_pipe >= 200000 ? 0 : 1;
}
