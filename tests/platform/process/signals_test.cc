#include "platform/process/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

TEST(SignalsTest, TermAndHupRequestTerminationAndPipeIsIgnored) {
  InstallSignalHandlers();
  ClearTerminationRequest();
  EXPECT_FALSE(TerminationRequested());
  raise(SIGPIPE);  // would end the process if not ignored
  EXPECT_FALSE(TerminationRequested());
  raise(SIGTERM);
  EXPECT_TRUE(TerminationRequested());
  ClearTerminationRequest();
  raise(SIGHUP);
  EXPECT_TRUE(TerminationRequested());
  ClearTerminationRequest();
}

}  // namespace
