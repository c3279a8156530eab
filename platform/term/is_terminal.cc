/*
 * Asks isatty, so a closed or invalid descriptor gives false.
 */
#include "platform/term/is_terminal.h"

#include <unistd.h>

bool IsTerminal(int fd) { return isatty(fd) == 1; }
