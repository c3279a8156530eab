#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

// A text file read from its end for its last line, so that a log grown for years costs
// what a short one does, in time and in memory. Lines end as for TextReader; an
// end-of-file mark (1Ah) ends the text when it is in the last line, and the line before
// it is the last then. Marks further up are not looked for.
class TextTail {
 public:
  explicit TextTail(Dos& dos);
  ~TextTail();
  [[nodiscard]] int Open(std::string_view dos_path);
  // The last line, cut to max characters; none when the text is empty. An error is
  // that of a read.
  [[nodiscard]] int LastLine(size_t max, std::optional<std::string>* line);
  [[nodiscard]] int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};
