// The run's result for the board (--result FILE): one JSON document, written whole at
// the run's end however it ended, so a board that runs its own user base credits the
// caller and lists the files from it. tamberlo(5) gives its schema.
#pragma once

#include <string>

#include "platform/fs/file_replacer.h"
#include "upload/run_report.h"

// The document, in UTF-8: code page 437 texts converted, a host name's bytes that are
// no UTF-8 each shown as U+FFFD.
std::string ResultDocument(const RunReport& report, int exit_code);

// Writes it to path through replacer; an empty text when it was written, or what went
// wrong, in one line for the local screen.
[[nodiscard]] std::string WriteResultFile(FileReplacer& replacer, const std::string& path,
                                          const RunReport& report, int exit_code);
