/*
 * Copies the board's keys into options the door line left empty.
 */
#include "upload/board_keys.h"

#include "upload/dsz_log.h"

namespace {

void Fill(std::string& option, const std::string& key) {
  if (option.empty()) option = key;
}

}  // namespace

CommandLine WithBoardKeys(CommandLine line, const BoardSection& board,
                          const Environment& environment) {
  Fill(line.drop_file, board.drop_file);
  Fill(line.result_file, board.result);
  // With the variable set, the option stays empty even when the key is given.
  if (environment.Get(kDszLogVariable).empty()) Fill(line.dsz_log, board.dsz_log);
  return line;
}
