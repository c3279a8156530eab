// The local screen on a real pseudo-terminal of 80 by 25: a forked node paints into it,
// and the test reads what the terminal receives through a small terminal model.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/status_lines.h"
#include "platform/process/environment.h"
#include "platform/process/program_end.h"
#include "platform/term/real_keyboard.h"
#include "platform/term/real_terminal.h"
#include "platform/term/terminal_restore.h"
#include "platform/term/terminfo.h"
#include "screen/video.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/support/door_fixture.h"

namespace {

// Just enough of an ANSI terminal for what terminfo's xterm-like and Linux console
// entries send: cursor addressing, clearing, colours; other controls are skipped.
struct TerminalModel {
  struct Cell {
    char32_t character = U' ';
    int foreground = -1;  // -1: the terminal's own colour
    int background = -1;
  };
  Cell cells[25][80];
  int row = 0;
  int column = 0;
  int foreground = -1;
  int background = -1;
  std::string pending;

  void Feed(std::string_view bytes) {
    pending.append(bytes);
    size_t i = 0;
    while (i < pending.size()) {
      size_t used = Step(std::string_view(pending).substr(i));
      if (used == 0) break;
      i += used;
    }
    pending.erase(0, i);
  }

  std::string Row(int r) const {  // 1-based; UTF-8 text, trailing blanks kept
    std::string text;
    for (const Cell& c : cells[r - 1]) {
      char32_t ch = c.character;
      if (ch < 0x80) {
        text += static_cast<char>(ch);
      } else if (ch < 0x800) {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    return text;
  }

 private:
  size_t Step(std::string_view s) {
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b == 0x1B) return Escape(s);
    if (b == '\r') {
      column = 0;
      return 1;
    }
    if (b == '\n') {
      if (row < 24) ++row;
      return 1;
    }
    if (b == '\b') {
      if (column > 0) --column;
      return 1;
    }
    if (b < 0x20) return 1;  // shift in/out and the like
    size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (s.size() < size) return 0;
    char32_t ch = size == 1 ? b : b & (0x7F >> size);
    for (size_t k = 1; k < size; ++k) ch = (ch << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    if (column > 79) {  // delayed wrap
      column = 0;
      if (row < 24) ++row;
    }
    cells[row][column] = Cell{ch, foreground, background};
    ++column;
    return size;
  }

  size_t Escape(std::string_view s) {
    if (s.size() < 2) return 0;
    if (s[1] == '(' || s[1] == ')') return s.size() < 3 ? 0 : 3;  // character set
    if (s[1] != '[') return 2;
    size_t i = 2;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
           static_cast<unsigned char>(s[i]) <= 0x3F)
      ++i;
    if (i == s.size()) return 0;
    Control(std::string(s.substr(2, i - 2)), s[i]);
    return i + 1;
  }

  void Control(const std::string& parameters, char final) {
    std::vector<int> p;
    if (!parameters.empty() && parameters[0] == '?') return;  // modes
    size_t at = 0;
    while (at <= parameters.size()) {
      size_t end = parameters.find(';', at);
      if (end == std::string::npos) end = parameters.size();
      p.push_back(end > at ? std::atoi(parameters.substr(at, end - at).c_str()) : 0);
      at = end + 1;
    }
    auto arg = [&](size_t k, int fallback) { return k < p.size() && p[k] > 0 ? p[k] : fallback; };
    switch (final) {
      case 'H':
      case 'f':
        row = arg(0, 1) - 1;
        column = arg(1, 1) - 1;
        break;
      case 'J':
        if (p[0] == 2 || p[0] == 3 || p[0] == 0)
          for (int r = (p[0] == 0 ? row : 0); r < 25; ++r)
            for (int c = (p[0] == 0 && r == row ? column : 0); c < 80; ++c) cells[r][c] = Cell{};
        break;
      case 'K':
        for (int c = column; c < 80; ++c) cells[row][c] = Cell{};
        break;
      case 'm':
        for (int v : p) {
          if (v == 0) foreground = background = -1;
          if (v >= 30 && v <= 37) foreground = v - 30;
          if (v == 39) foreground = -1;
          if (v >= 40 && v <= 47) background = v - 40;
          if (v == 49) background = -1;
          if (v >= 90 && v <= 97) foreground = v - 90 + 8;
          if (v >= 100 && v <= 107) background = v - 100 + 8;
        }
        break;
      default:
        break;
    }
  }
};

struct Node {
  pid_t pid = -1;
  int master = -1;
};

// Forks a process on a new pty of 80 columns (25 rows unless told) that runs body as a
// node with TERM set.
Node StartNode(const char* term, const std::function<int()>& body, int rows = 25) {
  Node node;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  node.pid = forkpty(&node.master, nullptr, nullptr, &size);
  if (node.pid == 0) {
    setenv("TERM", term, 1);
    _exit(body());
  }
  return node;
}

// Reads from the terminal until done says so, the node closes it, or 10 s pass with
// nothing arriving (a hung node must fail the test, not hold it).
bool ReadUntil(Node& node, TerminalModel& screen, std::string& received,
               const std::function<bool()>& done) {
  while (!done()) {
    pollfd p{node.master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(node.master, buffer, sizeof buffer);
    if (n <= 0) return done();
    received.append(buffer, static_cast<size_t>(n));
    screen.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return true;
}

int ExitCodeOf(Node& node) {
  int status = 0;
  waitpid(node.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A door on fakes, but for the terminal and the keyboard of the pty.
struct PtyDoor {
  RealKeyboard keyboard{0, RealEnvironment().Get("TERM")};
  RealTerminal terminal{1, RealEnvironment().Get("TERM")};
  DoorFixture fakes{terminal, keyboard};
  FakeClock& clock = fakes.clock;
  Console& console = fakes.console;
  Door& door = fakes.door;

  PtyDoor() {
    door.session.StartDate = "04-05-92";
    door.session.StartTime = "21:07:33";
    door.session.MinutesLeft = 4;
    clock.Set(21, 9, 12);
  }
};

bool InRawMode(int fd) {
  termios mode{};
  return tcgetattr(fd, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// The node: text, then keys from the terminal until Ctrl-C ends it; F3 shows page 3.
int RunStatusNode() {
  PtyDoor node;
  if (!node.terminal.IsTerminal()) return 101;
  if (!InRawMode(0)) return 102;
  int code = 0;
  try {
    ClearScreen(node.console);
    WriteStdout(node.console, "Hello\r\nWorld");
    FlushConsole(node.console);
    for (;;) {
      if (ReadLocalKey(node.console) != 0) continue;
      if (ReadLocalKey(node.console) == 0x3D)
        SelectStatusPage(node.door.session, node.door.console, node.door.clock, 3);
      FlushConsole(node.console);
    }
  } catch (const ProgramEnd& end) {
    code = ExitStatus(end.exit_code);
  }
  FlushConsole(node.console);
  RestoreTerminal();
  return code;
}

// A status text as its row shows it: a blank, the text, blanks to column 80.
std::string StatusRow(std::string_view text) {
  std::string row(1, ' ');
  row += text;
  row.resize(80, ' ');
  return row;
}

const char kTop[] = "Program started on: 04-05-92 at 21:07   Current Time : 21:09   4 Min    Left";
const char kBottom[] =
    "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ON]";

class PtyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PtyTest, StatusLinesAppearInRows24And25AndTheCursorGoesBack) {
  const char* term = GetParam();
  if (!ReadTerminfo(term).addressable) GTEST_SKIP() << "no terminfo entry for " << term;
  Node node = StartNode(term, RunStatusNode);
  ASSERT_GT(node.pid, 0);
  TerminalModel screen;
  std::string received;

  // The first paint comes after raw mode is on, so keys typed now are not echoed.
  ASSERT_TRUE(ReadUntil(node, screen, received, [&] {
    return screen.Row(2).starts_with("World") && screen.column == 5 && screen.row == 1;
  }));
  EXPECT_TRUE(screen.Row(1).starts_with("Hello     "));

  // F3 as this terminal type's terminfo entry sends it.
  std::string f3 = ReadTerminfo(term).keys["kf3"];
  ASSERT_FALSE(f3.empty());
  ASSERT_EQ(write(node.master, f3.data(), f3.size()), static_cast<ssize_t>(f3.size()));
  ASSERT_TRUE(ReadUntil(node, screen, received, [&] {
    return screen.Row(25).find("[Snoop ON]") != std::string::npos && screen.column == 5 &&
           screen.row == 1;
  })) << testing::PrintToString(received);
  EXPECT_EQ(screen.Row(24), StatusRow(kTop));
  EXPECT_EQ(screen.Row(25), StatusRow(kBottom));
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(screen.cells[23][column].background, 7) << column;
    EXPECT_EQ(screen.cells[24][column].foreground, 0) << column;
    EXPECT_EQ(screen.cells[24][column].background, 7) << column;
  }
  EXPECT_EQ(screen.cells[0][0].background, -1);  // 07h in the terminal's own colours

  // Ctrl-C: "^C", a line end, exit code 255, and the terminal as it was.
  ASSERT_EQ(write(node.master, "\x03", 1), 1);
  ReadUntil(node, screen, received, [] { return false; });
  EXPECT_EQ(ExitCodeOf(node), 255);
  EXPECT_TRUE(screen.Row(2).starts_with("World^C "));
  EXPECT_EQ(screen.row, 2);
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.Row(24), StatusRow(kTop));
  termios mode{};
  ASSERT_EQ(tcgetattr(node.master, &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
  TerminalCodes codes = ReadTerminfo(term).codes;
  std::string reset = codes.reset;
  reset += codes.show_cursor;
  EXPECT_TRUE(received.ends_with(reset));
  close(node.master);
}

// A terminal of 24 rows, as most are, shows the model's bottom 24: the status lines in
// its last two rows, not row 25's over row 24's.
TEST_P(PtyTest, OnATerminalOf24RowsTheStatusLinesAreItsLastTwo) {
  const char* term = GetParam();
  if (!ReadTerminfo(term).addressable) GTEST_SKIP() << "no terminfo entry for " << term;
  Node node = StartNode(term, RunStatusNode, 24);
  ASSERT_GT(node.pid, 0);
  TerminalModel screen;
  std::string received;
  ASSERT_TRUE(ReadUntil(node, screen, received, [&] {
    return screen.Row(1).starts_with("World") && screen.column == 5 && screen.row == 0;
  })) << testing::PrintToString(received);
  std::string f3 = ReadTerminfo(term).keys["kf3"];
  ASSERT_EQ(write(node.master, f3.data(), f3.size()), static_cast<ssize_t>(f3.size()));
  ASSERT_TRUE(ReadUntil(node, screen, received, [&] {
    return screen.Row(24).find("[Snoop ON]") != std::string::npos && screen.column == 5 &&
           screen.row == 0;
  })) << testing::PrintToString(received);
  EXPECT_EQ(screen.Row(23), StatusRow(kTop));
  EXPECT_EQ(screen.Row(24), StatusRow(kBottom));
  EXPECT_EQ(screen.Row(25), std::string(80, ' '));  // beyond the terminal: never addressed
  ASSERT_EQ(write(node.master, "\x03", 1), 1);
  ReadUntil(node, screen, received, [] { return false; });
  EXPECT_EQ(ExitCodeOf(node), 255);
  close(node.master);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyTest,
                         ::testing::Values("xterm", "xterm-256color", "linux", "screen", "tmux"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A terminal type terminfo does not know gets the bytes of standard output as they are.
TEST(PtyUnknownTerminal, ReceivesThePlainBytes) {
  Node node = StartNode("no-such-terminal-type", [] {
    termios mode{};
    tcgetattr(1, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the pty's own LF to CR LF off
    tcsetattr(1, TCSANOW, &mode);
    PtyDoor node;
    if (node.terminal.IsTerminal()) return 101;
    WriteStdout(node.console, "plain\r\ntext\a");
    FlushConsole(node.console);
    RestoreTerminal();
    return 0;
  });
  ASSERT_GT(node.pid, 0);
  TerminalModel screen;
  std::string received;
  ReadUntil(node, screen, received, [] { return false; });
  EXPECT_EQ(ExitCodeOf(node), 0);
  EXPECT_EQ(received, "plain\r\ntext\a");
  close(node.master);
}

// Ending the run any other way (here a runtime error thrown and caught by the node's
// single exit path) restores the line mode too; a second restore does nothing.
TEST(PtyRestore, RuntimeErrorPathRestoresTheLineModeOnce) {
  Node node = StartNode("xterm", [] {
    {
      PtyDoor node;
      if (!InRawMode(0)) return 102;
      try {
        FailRuntime(2, CodeSite{1, 2});
      } catch (const RuntimeError&) {
        FlushConsole(node.console);
        RestoreTerminal();
      }
      if (InRawMode(0)) return 103;
      RestoreTerminal();
    }
    return InRawMode(0) ? 104 : 0;
  });
  ASSERT_GT(node.pid, 0);
  TerminalModel screen;
  std::string received;
  ReadUntil(node, screen, received, [] { return false; });
  EXPECT_EQ(ExitCodeOf(node), 0);
  close(node.master);
}

// A node killed by SIGTERM whose handler restores (as the termination handlers may):
// the line mode comes back.
TEST(PtyRestore, SignalHandlerCanRestore) {
  Node node = StartNode("xterm", [] {
    PtyDoor node;
    signal(SIGTERM, [](int) {
      RestoreTerminal();
      _exit(1);
    });
    FlushConsole(node.console);
    for (;;) pause();
    return 0;
  });
  ASSERT_GT(node.pid, 0);
  TerminalModel screen;
  std::string received;
  ASSERT_TRUE(ReadUntil(node, screen, received, [&] { return !received.empty(); }));
  termios mode{};
  ASSERT_EQ(tcgetattr(node.master, &mode), 0);
  EXPECT_EQ(mode.c_lflag & ICANON, 0u);  // raw while the node runs
  kill(node.pid, SIGTERM);
  ReadUntil(node, screen, received, [] { return false; });
  EXPECT_EQ(ExitCodeOf(node), 1);
  ASSERT_EQ(tcgetattr(node.master, &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  close(node.master);
}

// Standard output into a pipe: exactly the bytes written, nothing else.
TEST(RealTerminalPipe, PassesTheBytesThrough) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    RealTerminal terminal(fds[1], "xterm");
    EXPECT_FALSE(terminal.IsTerminal());
    FakeKeyboard keyboard;
    FakeClock clock;
    Console console{terminal, keyboard, clock};
    WriteStdout(console, "Runtime error 002 at 0001:0010.\r\n");
    PutText(console, 2, 24, 0x70, "not in the file");
    FlushConsole(console);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  EXPECT_EQ(out, "Runtime error 002 at 0001:0010.\r\n");
}

}  // namespace
