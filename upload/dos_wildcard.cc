/*
 * Walks pattern and name together, ignoring case, and falls back to the last '*' on a mismatch.
 */
#include "upload/dos_wildcard.h"

#include "base/ascii.h"

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // Greedy with one back-track point, the last '*': linear in practice, never exponential.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || UpperAsciiChar(pattern[p]) == UpperAsciiChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // The '*' takes one more character: "*AB" against "AAB" fails at the second A, then restarts
      // there and matches.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
