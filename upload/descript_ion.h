// A collection's DESCRIPT.ION: one file a line, its name, a blank and its description;
// a name with blanks in it stands in double quotes. What follows a 04h byte on a line is
// a program's own data, no description.
#pragma once

#include <map>
#include <string>
#include <string_view>

// The descriptions by file name in capitals, raw (CollectionText makes them a record's).
// A name listed twice keeps its first.
std::map<std::string, std::string> ReadDescriptIon(std::string_view text);
