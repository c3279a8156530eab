/*
 * Moves a board's directories from board.root to seen_as: with root /b and seen_as /m, /b/files
 * becomes /m/files/.
 */
#include "tests/support/node_spec.h"

namespace fs = std::filesystem;

e2e::RunSpec NodeSpecSeenThrough(const BoardTree& board, const BoardNode& node,
                                 const std::string& name, const fs::path& seen_as, int timeout_ms) {
  auto seen = [&](const fs::path& path) {
    return (seen_as / fs::relative(path, board.root)).string() + "/";
  };
  e2e::RunSpec spec;
  spec.args = e2e::Parameters(board.Line());
  // The parameters not replaced here stay as board.Line() gives them.
  spec.args[0] = seen(node.upload);
  spec.args[1] = seen(board.files);
  spec.args[2] = seen(board.users);
  spec.args[7] = seen(node.logs);
  spec.cwd = seen_as / name;
  spec.describe = e2e::AnswerFor;
  spec.timeout_ms = timeout_ms;
  return spec;
}
