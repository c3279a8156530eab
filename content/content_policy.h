// What becomes of an upload whose content is on the board already: the sysop's outcome
// for its kind of match ([duplicates]), the credit ([credit] partial) and the lines that
// name the match, for SYSOP.LOG, the caller and the result file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "content/content_match.h"

struct ContentVerdict {
  MatchKind kind = MatchKind::kNone;
  RuleOutcome outcome = RuleOutcome::kFile;
  // Of the upload's kilobytes, those it is credited for (whole, none or the new share);
  // with credited_file false it is credited nothing and counts as no upload.
  int64_t credited_kilobytes = 0;
  bool credited_file = true;
  std::string why;          // the match, as the lines name it; empty: no match
  std::string log_line;     // SYSOP.LOG's line: after the "uploaded" line unless deleted
  std::string caller_line;  // the one line the caller sees for it
  std::string place;        // the file matched as the board shows it: FILES2\OLD.ZIP
};

// The file's place as the board shows it: the area directory's last name in upper case,
// a backslash and the DOS name.
std::string BoardPlace(const ContentEntry& entry);

// The verdict on the upload dos_name of these kilobytes, for its match.
ContentVerdict JudgeContent(const Config& config, const ContentMatch& match,
                            std::string_view dos_name, int64_t kilobytes);
