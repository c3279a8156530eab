// DOS wildcards as a sysop writes them in a rule: '*' any run of characters (none too),
// '?' any one character; letters in any case. "*.EXE" matches "GAME.EXE", "~*" every name
// beginning with '~'. Unlike DOS, a '*' does not stop at the dot: "*" matches every name.
#pragma once

#include <string_view>

bool WildcardMatches(std::string_view pattern, std::string_view name);
