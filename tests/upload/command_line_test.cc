/*
 * Checks the two ways the program's arguments are read. ReadRequest looks at the first argument
 * alone and decides between a run, the version and the help. ReadCommandLine picks the options
 * with their values out of the whole line and numbers what remains as parameters from 1. Both get
 * an argv with the program's name in front, as main does.
 */
#include "upload/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The match is exact and in lower case, and a later --help does not count, so a run with
// directories in front stays a run.
TEST(CommandLineTest, OnlyAFirstParameterOfVersionOrHelpIsARequest) {
  struct Case {
    std::vector<const char*> args;  // after the program's name
    CommandLineRequest request;
  } cases[] = {
      {{}, CommandLineRequest::kRun},
      {{"--version"}, CommandLineRequest::kVersion},
      {{"--help"}, CommandLineRequest::kHelp},
      {{"--help", "/srv/bbs/files/"}, CommandLineRequest::kHelp},
      {{"/srv/bbs/upload/", "--help"}, CommandLineRequest::kRun},
      {{"--versions"}, CommandLineRequest::kRun},
      {{"-h"}, CommandLineRequest::kHelp},
      {{"-h", "/srv/bbs/files/"}, CommandLineRequest::kHelp},
      {{"/srv/bbs/upload/", "-h"}, CommandLineRequest::kRun},
      {{"-H"}, CommandLineRequest::kRun},
      {{"--HELP"}, CommandLineRequest::kRun},
      {{""}, CommandLineRequest::kRun},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tamberlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(ReadRequest(static_cast<int>(argv.size()), argv.data()), c.request)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(CommandLineTest, OptionsAreTakenWhereverTheyStandAndTheRestAreTheParameters) {
  struct Case {
    std::string name;
    std::vector<const char*> args;
    // Parameters that are not given read as empty strings, as in the LastWithoutValue row.
    std::vector<std::string> params;  // 1 to 3
    // A value is the next argument or what follows "=", spaces included. An unknown option stays a
    // parameter along with the word after it, while a known one at the end without a value is
    // dropped and leaves its field empty.
    std::string result, drop, dsz;
  } cases[] = {
      {"NoOptions", {"U/", "A/", "S/"}, {"U/", "A/", "S/"}, "", "", ""},
      {"SpacedValues",
       {"--result", "r.json", "--drop-file", "door32.sys", "U/", "A/", "S/"},
       {"U/", "A/", "S/"},
       "r.json",
       "door32.sys",
       ""},
      {"JoinedValue",
       {"U/", "--dsz-log=/tmp/dsz log", "A/", "S/"},
       {"U/", "A/", "S/"},
       "",
       "",
       "/tmp/dsz log"},
      {"AfterTheParameters", {"U/", "A/", "S/", "--result=r"}, {"U/", "A/", "S/"}, "r", "", ""},
      {"UnknownIsAParameter", {"--resul", "x", "U/"}, {"--resul", "x", "U/"}, "", "", ""},
      {"LastWithoutValue", {"U/", "--result"}, {"U/", "", ""}, "", "", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tamberlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ((std::vector<std::string>{line[1], line[2], line[3]}), c.params) << c.name;
    EXPECT_EQ(line.result_file, c.result) << c.name;
    EXPECT_EQ(line.drop_file, c.drop) << c.name;
    EXPECT_EQ(line.dsz_log, c.dsz) << c.name;
  }
}

}  // namespace
