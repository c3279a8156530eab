/*
 * Feeds the text to libinih line by line and gathers the keys into a Config, with one Parse shared
 * by both callbacks. Reader hands over a line and counts it, then Handler looks the key up in the
 * key table and lets it read the value. Parsing runs on to the end after an error, but only the
 * first is kept. ParseConfig then sets that against libinih's own syntax error and returns either
 * the filled Config or the message.
 */
#include "config/config_parse.h"

#include <ini.h>

#include <map>

#include "base/ascii.h"
#include "config/config_keys.h"

namespace {

// libinih reads the text a line at a time through Reader, which counts the lines, so the
// handler knows the line of each key and the section headers are checked as they come.
struct Parse {
  std::string_view text;
  size_t at = 0;
  int line = 0;
  std::string section;  // as the last header named it, lower case
  Config config;
  // Lines count from 1, so 0 means no error so far.
  int error_line = 0;  // the first error's
  std::string error;
  std::map<std::string, int> lines;  // "section.key": where it was given
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAsciiChar(c);
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

void Fail(Parse& parse, std::string what) {
  // Later errors are dropped, so callers can report freely and go on.
  if (parse.error_line != 0) return;
  parse.error_line = parse.line;
  parse.error = std::move(what);
}

// A header's section, checked before libinih sees the line.
void LookAtHeader(Parse& parse, std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.front() != '[') return;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return;  // libinih reports it
  parse.section = Lower(Trimmed(line.substr(1, close - 1)));
  if (!KnownSection(parse.section)) Fail(parse, "unknown section [" + parse.section + "]");
}

char* Reader(char* buffer, int size, void* stream) {
  Parse& parse = *static_cast<Parse*>(stream);
  if (parse.at >= parse.text.size()) return nullptr;
  size_t end = parse.text.find('\n', parse.at);
  // Keeps the newline in the line, as fgets would; the last line may lack one.
  end = end == std::string_view::npos ? parse.text.size() : end + 1;
  std::string_view line = parse.text.substr(parse.at, end - parse.at);
  parse.at = end;
  ++parse.line;
  // The terminating NUL needs a place too, so a line as long as the buffer is already too long. It
  // goes on as an empty line, which keeps libinih's line count in step with this one.
  if (line.size() >= static_cast<size_t>(size)) {
    Fail(parse, "the line is longer than " + std::to_string(size - 2) + " characters");
    line = {};
  }
  // libinih works on C strings and would see only the part before the NUL.
  if (line.find('\0') != std::string_view::npos) {
    Fail(parse, "the line holds a NUL");
    line = {};
  }
  LookAtHeader(parse, line);
  line.copy(buffer, line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

int Handler(void* user, const char* section_text, const char* name_text, const char* value) {
  Parse& parse = *static_cast<Parse*>(user);
  const std::string section = Lower(section_text);
  const std::string name = Lower(name_text);
  if (section.empty()) {
    Fail(parse, "key \"" + name + "\" outside a section");
    // Every path returns 1, which tells libinih to go on; 0 would make it count the line as a
    // syntax error of its own.
    return 1;
  }
  if (!KnownSection(section)) return 1;  // named at its header
  const ConfigKey* key = FindConfigKey(section, name);
  if (key == nullptr) {
    Fail(parse, "unknown key \"" + name + "\" in section [" + section + "]");
    return 1;
  }
  const std::string full = section + "." + name;
  if (auto given = parse.lines.find(full); given != parse.lines.end()) {
    Fail(parse, "key \"" + name + "\" of [" + section + "] given again (first on line " +
                    std::to_string(given->second) + ")");
    return 1;
  }
  // Noted before the value is read, so that a repeat and CheckWhole can name the line.
  parse.lines[full] = parse.line;
  const std::string wrong = key->read(value, parse.config);
  if (!wrong.empty()) {
    Fail(parse, "[" + section + "] " + name + ": " + wrong);
    return 1;
  }
  parse.config.given.insert(full);
  return 1;
}

// What no single key can tell: a value that needs another.
void CheckWhole(Parse& parse) {
  const ScanSection& scan = parse.config.scan;
  if (scan.scanner == ScannerKind::kCommand && scan.command.empty()) {
    // The default scanner is auto, so command can only come from the file and its line is on
    // record. Fail reports parse.line, hence the step back from the last line.
    parse.line = parse.lines["scan.scanner"];
    Fail(parse, "[scan] scanner: \"command\" needs the program in [scan] command");
  }
}

}  // namespace

ConfigResult ParseConfig(std::string_view text, std::string_view file_name) {
  Parse parse;
  parse.text = text;
  const int syntax_line = ini_parse_stream(&Reader, &parse, &Handler, &parse);
  if (syntax_line > 0 && (parse.error_line == 0 || syntax_line < parse.error_line)) {
    parse.error_line = syntax_line;
    parse.error = "not a \"key = value\" line, a [section] or a comment";
  }
  if (parse.error_line == 0) CheckWhole(parse);
  ConfigResult result;
  // A negative result means that libinih itself failed, with no line to blame.
  if (parse.error_line == 0 && syntax_line < 0) {
    parse.error_line = 1;
    parse.error = "could not be read";
  }
  if (parse.error_line != 0) {
    result.error =
        std::string(file_name) + " line " + std::to_string(parse.error_line) + ": " + parse.error;
    return result;
  }
  result.config = std::move(parse.config);
  return result;
}
