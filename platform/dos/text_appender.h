#pragma once

#include <memory>
#include <string_view>

#include "platform/dos/dos.h"

// A text file opened for appending (it must exist). At open, an end-of-file mark (1Ah)
// in the last 128 bytes cuts the file there, and a last line without its end is ended
// (CR LF, or LF after a lone CR). Each line is written whole in one write at
// the end, so lines of two nodes never interleave: on a local file system one append;
// on any other under the file's lock, at the size asked then, flushed before the lock
// goes, so nodes on other machines never write over it.
class TextAppender {
 public:
  explicit TextAppender(Dos& dos);
  ~TextAppender();
  [[nodiscard]] int Open(std::string_view dos_path);
  [[nodiscard]] int WriteLine(std::string_view text);  // text then CR LF
  [[nodiscard]] int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};
