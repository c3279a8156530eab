// A collection's FILES.BBS: one file a line, its name first, then its description;
// between them the size and date columns some lists carry ("GAME.ZIP  123456  04-05-92
// A game"), a download count in brackets, or neither. A line that begins with blanks, a
// "|" or a "+" carries on the description above it; any other line (a heading, a rule
// of dashes, a blank line) ends it.
#pragma once

#include <map>
#include <string>
#include <string_view>

// The descriptions by file name in capitals, the raw bytes of each line joined by a
// space (CollectionText makes them a record's). A name listed twice keeps its first.
std::map<std::string, std::string> ReadFilesBbs(std::string_view text);
