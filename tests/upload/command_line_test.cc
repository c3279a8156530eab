/*
 * Checks that ReadRequest looks for an exact, lower-case --version or --help in the first
 * parameter alone, and treats everything else, including no parameter or an empty one, as a normal
 * run.
 */
#include "upload/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
      {{"-h"}, CommandLineRequest::kRun},
      {{"--HELP"}, CommandLineRequest::kRun},
      {{""}, CommandLineRequest::kRun},
  };
  for (const Case& c : cases) {
    // The program's name takes argv[0], so the case's first argument lands in argv[1].
    std::vector<const char*> argv = {"tamberlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(ReadRequest(static_cast<int>(argv.size()), argv.data()), c.request)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

}  // namespace
