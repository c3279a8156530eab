// A run started as a board run natively starts it: a drop file names the caller, the line
// is a telnet socket the board hands over, and the transfer program wrote a DSZ-style log.
// CALLERS.LOG is not there: the drop file is all the run has of the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string DoorSys(const std::string& port, size_t count) {
  std::vector<std::string> lines(52);
  lines[0] = port;
  lines[3] = "2";           // the node
  lines[9] = "JOHN SMITH";  // the caller
  lines[18] = "30";         // minutes left
  lines[25] = "2";          // the caller's record, from 1
  lines[35] = "";           // no alias
  lines.resize(count);
  return Lines(lines);
}

struct DropCase {
  std::string name;
  std::string file_name;
  std::string contents;
  std::map<std::string, std::string> env;       // the board's line variables
  bool log_option;                              // --dsz-log rather than DSZLOG
  e2e::LineKind line = e2e::LineKind::kTelnet;  // how the board hands the caller over
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DropFileRun : public testing::TestWithParam<DropCase> {};

TEST_P(DropFileRun, FilesWhatTheLogReportsForTheDropFilesCaller) {
  const DropCase& c = GetParam();
  BoardTree board;
  fs::remove(board.logs / "CALLERS.LOG");
  WriteFileBytes(board.upload / "GAME.ZIP", std::string(3000, 'g'));
  WriteFileBytes(board.upload / "BAD.ZIP", std::string(100, 'b'));
  const fs::path dsz = board.root / "dsz.log";
  WriteFileBytes(dsz, e2e::Cat("Z   3000 38400 bps 3000 cps   0 errors     0 1024 ",
                               (board.upload / "GAME.ZIP").string(), " 1234\n",
                               "E    100 38400 bps  100 cps   9 errors     0 1024 ",
                               (board.upload / "BAD.ZIP").string(), " 1234\n"));
  const fs::path drop = board.root / c.file_name;
  WriteFileBytes(drop, c.contents);
  const fs::path result = board.root / "result.json";

  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.line = c.line;
  spec.args.insert(spec.args.begin(), {"--drop-file", drop.string(), "--result", result.string()});
  if (c.log_option) {
    spec.args.insert(spec.args.begin(), {"--dsz-log", dsz.string()});
  } else {
    spec.env["DSZLOG"] = dsz.string();
  }
  for (const auto& [name, value] : c.env) spec.env[name] = value;
  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.line.find("GAME.ZIP found.\r\n"), std::string::npos) << run.line;
  EXPECT_EQ(run.line.find("BAD.ZIP found."), std::string::npos) << run.line;
  EXPECT_NE(run.line.find("Enter the description for GAME.ZIP"), std::string::npos) << run.line;
  const std::vector<FileListRecord> records = board.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileName.str(), "GAME.ZIP");
  EXPECT_EQ(records[0].Uploader.str(), "John Smith");
  EXPECT_EQ(records[0].Description.str(), "About GAME.ZIP");
  EXPECT_TRUE(fs::exists(board.upload / "BAD.ZIP"));
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
  const std::vector<std::string> log = board.SysopLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " - Tamberlo left BAD.ZIP in the upload directory: the transfer log reports "
                      "it failed"),
            log.end());
  const std::string document = ReadFileBytes(result);
  EXPECT_NE(document.find("\"caller\": {\"name\": \"John Smith\", \"record\": 2, \"node\": "),
            std::string::npos)
      << document;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DropFileRun,
    testing::Values(
        // The socket's descriptor is in the drop file; the variable is not set.
        DropCase{
            "Door32",
            "DOOR32.SYS",
            Lines({"2", "3", "38400", "Board 1.0", "2", "John Smith", "", "50", "30", "1", "2"}),
            {{"FOSSIL_COM1", ""}},
            true},
        // A sysop's FOSSIL_COM1 names the line over a handle that is not this process's.
        DropCase{
            "Door32LineFromTheEnvironment",
            "DOOR32.SYS",
            Lines({"2", "9", "38400", "Board 1.0", "2", "John Smith", "", "50", "30", "1", "2"}),
            {{"FOSSIL_COM1", "telnet:3"}},
            false},
        // A door on the node's standard input and output (ENiGMA's stdio doors), its
        // DOOR32.SYS naming a handle of the board's own.
        DropCase{
            "Door32OnStdio",
            "DOOR32.SYS",
            Lines({"2", "9", "38400", "Board 1.0", "2", "John Smith", "", "50", "30", "1", "2"}),
            {{"FOSSIL_COM1", "stdio"}},
            false,
            e2e::LineKind::kStdio},
        // COM2: the second port's variable names the socket, as the board's door line sets it.
        DropCase{"DoorSys52",
                 "DOOR.SYS",
                 DoorSys("COM2:", 52),
                 {{"FOSSIL_COM1", "/nonexistent/line"}, {"FOSSIL_COM2", "telnet:3"}},
                 false},
        DropCase{"DoorSys31", "DOOR.SYS", DoorSys("COM1:", 31), {}, false},
        // No record number: the caller is found in USER.LST by name.
        DropCase{"Dorinfo",
                 "DORINFO2.DEF",
                 Lines({"The Board", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", " 0", "JOHN", "SMITH",
                        "Anytown", "1", "50", "30", "-1"}),
                 {},
                 false}),
    CaseName());

// The door line's options given by the sysop's [board] keys instead: an option on the
// line wins, then DSZLOG, then the key; a key's relative path is the node's.
struct BoardKeysCase {
  std::string name;
  std::string ini;                         // the [board] section of tamberlo.ini
  std::vector<std::string> args;           // options on the door line
  std::map<std::string, std::string> env;  // DSZLOG
};

void PrintTo(const BoardKeysCase& c, std::ostream* os) { *os << c.name; }

class BoardKeysRun : public testing::TestWithParam<BoardKeysCase> {};

TEST_P(BoardKeysRun, FindTheDropFileTheLogAndTheResult) {
  const BoardKeysCase& c = GetParam();
  BoardTree board;
  fs::remove(board.logs / "CALLERS.LOG");
  WriteFileBytes(board.upload / "GAME.ZIP", std::string(3000, 'g'));
  WriteFileBytes(board.root / "dsz.log",
                 e2e::Cat("Z   3000 38400 bps 3000 cps   0 errors     0 1024 ",
                          (board.upload / "GAME.ZIP").string(), " 1234\n"));
  WriteFileBytes(board.root / "DOOR32.SYS", Lines({"2", "3", "38400", "Board 1.0", "2",
                                                   "John Smith", "", "50", "30", "1", "2"}));
  WriteFileBytes(board.root / "tamberlo.ini", "[scan]\nscanner = none\n[board]\n" + c.ini);

  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.line = e2e::LineKind::kTelnet;
  spec.env["TAMBERLO_CONFIG"] = "";  // found in the working directory
  spec.env["FOSSIL_COM1"] = "";      // the drop file names the line
  for (const auto& [name, value] : c.env) spec.env[name] = value;
  spec.args.insert(spec.args.begin(), c.args.begin(), c.args.end());
  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::vector<FileListRecord> records = board.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Uploader.str(), "John Smith");
  const std::string document = ReadFileBytes(board.root / "result.json");
  EXPECT_NE(document.find("\"caller\": {\"name\": \"John Smith\", \"record\": 2"),
            std::string::npos)
      << document;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BoardKeysRun,
    testing::Values(
        BoardKeysCase{"OnlyInTheConfiguration",
                      "drop_file = DOOR32.SYS\ndsz_log = dsz.log\nresult = result.json\n",
                      {},
                      {}},
        // Each key names what is not there: the option, or DSZLOG, is what counts.
        BoardKeysCase{
            "TheOptionsWin",
            "drop_file = NONE.SYS\ndsz_log = none.log\nresult = none/result.json\n",
            {"--drop-file", "DOOR32.SYS", "--dsz-log", "dsz.log", "--result", "result.json"},
            {}},
        BoardKeysCase{"TheEnvironmentWinsTheLogKey",
                      "drop_file = DOOR32.SYS\ndsz_log = none.log\nresult = result.json\n",
                      {},
                      {{"DSZLOG", "dsz.log"}}}),
    CaseName());

}  // namespace
