// The run of a further node of a board as another machine sees the board: every
// directory of its door line, and its working directory, named through the root that
// machine has for the board (a mount of it, or the board's root itself).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/board_node.h"
#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"

// node: made by MakeBoardNode in board.root / name; describe answers each prompt.
e2e::RunSpec NodeSpecSeenThrough(const BoardTree& board, const BoardNode& node,
                                 const std::string& name, const std::filesystem::path& seen_as,
                                 int timeout_ms);
