// Whether a descriptor is a terminal (a progress line is drawn only there).
#pragma once

bool IsTerminal(int fd);
