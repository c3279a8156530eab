// A further node of a board made by BoardTree: a directory of its own with B/BETA.LOG,
// an upload directory and a log directory. The log directory holds the node's own
// CALLERS.LOG and the board's SYSOP.LOG linked in, since a node finds both logs there;
// the file area and USER.LST stay the board's.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/board_tree.h"

struct BoardNode {
  std::filesystem::path dir, upload, logs;
};

// The node in board.root / name, its CALLERS.LOG holding callers_log.
BoardNode MakeBoardNode(const BoardTree& board, const std::string& name,
                        const std::string& callers_log);
