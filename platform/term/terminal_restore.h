// Puts the terminal back as the program found it: the keyboard's line mode, and the
// screen's attributes and cursor. The terminal belongs to the process, so this one
// record is process-wide. RestoreTerminal is safe in a signal handler, does nothing
// when nothing was changed or when it already ran, and runs at exit as well.
#pragma once

#include <string_view>

void RestoreTerminal();

// From now on a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) restores the terminal and
// then ends the process by that same signal.
void RestoreTerminalOnCrash();

// For the real terminal and keyboard: what RestoreTerminal puts back. Remembering
// arms RestoreTerminal again.
void RememberTerminalReset(int fd, std::string_view reset_text);
// Saves the line mode of fd; false when fd is not a terminal.
bool RememberLineMode(int fd);
// Puts the saved mode of fd back now and forgets it.
void RestoreLineMode(int fd);
