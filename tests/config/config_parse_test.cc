// The configuration file read: every key into its member, the defaults where the file
// says nothing, and each kind of mistake named with its line; and the one list of keys
// held to the manual page and the example file.
#include "config/config_parse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "config/config_keys.h"

namespace {

// Reads a file of the source tree by its path from the root that the build gives in
// TAMBERLO_SOURCE_DIR. A file that cannot be opened yields an empty string and no error, so the
// caller has to check for emptiness before it searches the text.
std::string Source(const std::string& path) {
  std::ifstream in(std::string(TAMBERLO_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The members checked are a sample of the defaults. That given is empty shows that a default does
// not count as a key the file gave.
TEST(ParseConfig, NothingGivenIsTheDefaults) {
  const ConfigResult result = ParseConfig("; nothing but a comment\n\n", "t.ini");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.config.scan.scanner, ScannerKind::kAuto);
  EXPECT_EQ(result.config.scan.clamd_socket, "/var/run/clamav/clamd.ctl");
  EXPECT_EQ(result.config.rules.empty, RuleOutcome::kHold);
  EXPECT_TRUE(result.config.archives.describe);
  EXPECT_TRUE(result.config.given.empty());
}

// One text mixes what a hand-edited file may hold: the first three lines end in CR LF and the rest
// in LF, names come in either case, and comments start with a semicolon or a hash sign, alone on a
// line or, for the semicolon, after a value.
TEST(ParseConfig, ReadsEveryKindOfValue) {
  const ConfigResult result = ParseConfig(
      "[Archives]\r\n"
      "Test = off\r\n"
      "depth = 0\r\n"
      "[scan]\n"
      "scanner = command   ; a comment after the value\n"
      "command = /usr/bin/clamscan\n"
      "arguments = --no-summary, -r\n"
      "found_codes = 1 3\n"
      "timeout = 5\n"
      "infected = delete\n"
      "# another comment\n"
      "[rules]\n"
      "max_size = 4M\n"
      "names = *.EXE ~*\n",
      "t.ini");
  // An assertion, because a failed parse hands back the defaults and every check below would then
  // fail without telling why.
  ASSERT_EQ(result.error, "");
  const Config& config = result.config;
  EXPECT_FALSE(config.archives.test);
  EXPECT_EQ(config.archives.depth, 0);
  EXPECT_EQ(config.scan.scanner, ScannerKind::kCommand);
  EXPECT_EQ(config.scan.command, "/usr/bin/clamscan");
  // The list comes out as two arguments, with neither the comma nor the space after it left in
  // them.
  EXPECT_EQ(config.scan.arguments, (std::vector<std::string>{"--no-summary", "-r"}));
  EXPECT_EQ(config.scan.found_codes, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(config.scan.timeout_seconds, 5);
  EXPECT_EQ(config.scan.infected, RuleOutcome::kDelete);
  // The suffix M counts in binary: 4M is 4 shifted left by 20, which is 4,194,304 bytes.
  EXPECT_EQ(config.rules.max_size, uint64_t{4} << 20);
  EXPECT_EQ(config.rules.names, (std::vector<std::string>{"*.EXE", "~*"}));
  // Keys are noted as section.key in lower case, although the file wrote [Archives] and Test.
  EXPECT_TRUE(config.given.count("archives.test"));
  EXPECT_TRUE(ScanAsked(config));
}

// The expected section is a whole BoardSection, filled in the order drop_file, dsz_log, result. A
// pair of empty braces stands for the section's defaults.
struct BoardCase {
  const char* name;
  const char* text;
  BoardSection board;
};
// GoogleTest finds this overload through the namespace of the type and prints the case's name in
// its messages. Without it a failure would show the struct as raw bytes.
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

class BoardKeys : public testing::TestWithParam<BoardCase> {};

// A relative path stands as it is: the run takes it from the node's working directory.
TEST_P(BoardKeys, ReadThePathsAsTheyStand) {
  const ConfigResult result = ParseConfig(GetParam().text, "t.ini");
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.config.board.drop_file, GetParam().board.drop_file);
  EXPECT_EQ(result.config.board.dsz_log, GetParam().board.dsz_log);
  EXPECT_EQ(result.config.board.result, GetParam().board.result);
}

// The Absolute case has a space inside its path, so a value must not be cut at the first blank; it
// also gives one key alone, and the other two must stay empty. The names become part of the test
// names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardKeys,
    testing::Values(BoardCase{"NoneGiven", "[board]\n", {}},
                    BoardCase{"Relative",
                              "[Board]\ndrop_file = node2/DOOR32.SYS\ndsz_log = dsz.log\n"
                              "result = ../result.json\n",
                              {"node2/DOOR32.SYS", "dsz.log", "../result.json"}},
                    BoardCase{"Absolute",
                              "[board]\ndsz_log = /tmp/node 2/dsz.log\n",
                              {"", "/tmp/node 2/dsz.log", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The error is compared as a whole, so a change to the wording of a message has to be made in this
// table too.
struct BadCase {
  const char* name;
  const char* text;
  const char* error;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadConfig : public testing::TestWithParam<BadCase> {};

// The path is passed only for the message to name; the test never creates that file.
// UnknownSection and GivenTwice have a good key ahead of the mistake, so an empty given proves
// that keys already read are thrown away when a later line fails.
TEST_P(BadConfig, NamesTheFileTheLineAndWhatIsWrong) {
  const ConfigResult result = ParseConfig(GetParam().text, "/etc/tamberlo/tamberlo.ini");
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_TRUE(result.config.given.empty());  // the defaults, nothing of the file
}

const BadCase kBadCases[] = {
    {"UnknownSection", "[rules]\nempty = file\n[scna]\n",
     "/etc/tamberlo/tamberlo.ini line 3: unknown section [scna]"},
    {"UnknownKey", "[scan]\n\nscaner = clamd\n",
     "/etc/tamberlo/tamberlo.ini line 3: unknown key \"scaner\" in section [scan]"},
    {"BadValue", "[rules]\nempty = keep\n",
     "/etc/tamberlo/tamberlo.ini line 2: [rules] empty: \"keep\" is not file, hold or delete"},
    {"BadSize", "[rules]\nmax_size = 4T\n",
     "/etc/tamberlo/tamberlo.ini line 2: [rules] max_size: \"4T\" is not a size in bytes (a "
     "whole number, K, M or G after it)"},
    {"RelativePath", "[scan]\ncommand = clamscan\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] command: \"clamscan\" is not an absolute path"},
    {"RelativeSocket", "[scan]\nclamd_socket = clamd.ctl\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] clamd_socket: \"clamd.ctl\" is not an absolute "
     "path"},
    {"InfectedFiled", "[scan]\ninfected = file\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] infected: \"file\" is not hold or delete"},
    {"ZeroTimeout", "[scan]\ntimeout = 0\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] timeout: \"0\" is not a whole number from 1 on"},
    {"DeepPastTen", "[archives]\ndepth = 11\n",
     "/etc/tamberlo/tamberlo.ini line 2: [archives] depth: \"11\" is not a whole number from 0 "
     "to 10"},
    {"ExitCodeTooBig", "[scan]\nclean_codes = 0 256\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] clean_codes: \"256\" is not an exit code (0 to "
     "255)"},
    {"GivenTwice", "[rules]\nempty = file\nempty = hold\n",
     "/etc/tamberlo/tamberlo.ini line 3: key \"empty\" of [rules] given again (first on line 2)"},
    {"OutsideASection", "empty = file\n",
     "/etc/tamberlo/tamberlo.ini line 1: key \"empty\" outside a section"},
    {"NoEqualsSign", "[rules]\nempty file\n",
     "/etc/tamberlo/tamberlo.ini line 2: not a \"key = value\" line, a [section] or a comment"},
    {"UnclosedSection", "[rules\n",
     "/etc/tamberlo/tamberlo.ini line 1: not a \"key = value\" line, a [section] or a comment"},
    {"RelativeArea", "[index]\nareas = /bbs/files1 files2\n",
     "/etc/tamberlo/tamberlo.ini line 2: [index] areas: \"files2\" is not an absolute DIRECTORY "
     "or DIRECTORY:DATABASE"},
    {"RelativeAreaDatabase", "[index]\nareas = /bbs/files1:FILES.DAT\n",
     "/etc/tamberlo/tamberlo.ini line 2: [index] areas: \"/bbs/files1:FILES.DAT\" is not an "
     "absolute DIRECTORY or DIRECTORY:DATABASE"},
    {"RelativeIndexFile", "[index]\nfile = CONTENT.IDX\n",
     "/etc/tamberlo/tamberlo.ini line 2: [index] file: \"CONTENT.IDX\" is not an absolute path"},
    {"ShortMemberCrc", "[index]\nignore_members = AD.TXT:1234\n",
     "/etc/tamberlo/tamberlo.ini line 2: [index] ignore_members: \"AD.TXT:1234\" is not a NAME or "
     "NAME:CRC32 (8 hex digits)"},
    {"CommandWithoutProgram", "[scan]\nscanner = command\n",
     "/etc/tamberlo/tamberlo.ini line 2: [scan] scanner: \"command\" needs the program in "
     "[scan] command"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BadConfig, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second line has 312 characters, 12 for the key and equals sign and 300 for the value. It
// must be refused, not cut short and taken.
TEST(ParseConfig, ALineTooLongIsAnError) {
  const std::string text = "[scan]\narguments = " + std::string(300, 'x') + "\n";
  EXPECT_EQ(ParseConfig(text, "t.ini").error,
            "t.ini line 2: the line is longer than 198 characters");
}

// The manual page documents every key, and the example file holds every key at its
// default: uncommented, it reads as the defaults.
TEST(ConfigKeys, TheManualAndTheExampleHoldEveryKey) {
  const std::string manual = Source("man/tamberlo.5");
  std::string example = Source("config/tamberlo.ini");
  // A missing file reads as empty, and without these two checks it would show up as one failure
  // for each key.
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(example.empty());
  Config defaults;
  for (const ConfigKey& key : ConfigKeys()) {
    const std::string name(key.name);
    // The line break belongs to the search text: it keeps a key from being found as the mere
    // beginning of a longer key's entry.
    EXPECT_NE(manual.find(".It Cm " + name + "\n"), std::string::npos) << name << " in tamberlo(5)";
    const std::string value = key.show(defaults);
    // A default shown as 4M would be looked for as the name, an equals sign and 4M after a
    // semicolon; an empty default must end right at the equals sign, with no blank behind it.
    const std::string line = ";" + name + " =" + (value.empty() ? "" : " " + value);
    EXPECT_NE(example.find(line + "\n"), std::string::npos) << line << " in the example";
  }
  // Only a semicolon directly followed by a lower-case name and an equals sign is taken away, so
  // prose comments with a blank after the semicolon stay comments. The match needs a line break in
  // front, so a key on the very first line would stay commented out.
  const std::string uncommented = std::regex_replace(example, std::regex("\n;([a-z_]+ =)"), "\n$1");
  const ConfigResult result = ParseConfig(uncommented, "tamberlo.ini");
  EXPECT_EQ(result.error, "");
  // The searches above ignore sections, so a name used in two of them could be satisfied by one
  // line. Here unknown and repeated keys are already ruled out by the empty error, so equal counts
  // mean that each key stands in its own section.
  EXPECT_EQ(result.config.given.size(), ConfigKeys().size());
}

}  // namespace
