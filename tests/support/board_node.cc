/*
 * Lays out a second node under an existing board's root, with its own directories and logs.
 */
#include "tests/support/board_node.h"

namespace fs = std::filesystem;

BoardNode MakeBoardNode(const BoardTree& board, const std::string& name,
                        const std::string& callers_log) {
  BoardNode node;
  node.dir = board.root / name;
  node.upload = node.dir / "upload";
  node.logs = node.dir / "logs";
  fs::create_directories(node.dir / "B");
  fs::create_directories(node.upload);
  fs::create_directories(node.logs);
  WriteFileBytes(node.dir / "B" / "BETA.LOG", "");
  WriteFileBytes(node.logs / "CALLERS.LOG", callers_log);
  // Both names are one file, so a line appended through either is seen through the other; the
  // board's log must exist already.
  fs::create_hard_link(board.SysopLog(), node.logs / "SYSOP.LOG");
  return node;
}
