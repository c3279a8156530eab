#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

// A text file read from the start. CR LF, a lone LF or a lone CR end a line; 1Ah ends
// the text.
class TextReader {
 public:
  explicit TextReader(Dos& dos);
  ~TextReader();
  [[nodiscard]] int Open(std::string_view dos_path);
  bool AtEnd();
  // Up to max characters, stopping before a line end or the end of the text.
  std::string Read(size_t max);
  // Consumes one line end if one is next; true if it did.
  bool SkipLineEnd();
  // The rest of the line, cut to max characters; the line end is consumed.
  std::string ReadLine(size_t max);
  [[nodiscard]] int Close();

 private:
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};
