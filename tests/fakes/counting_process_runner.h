// A real process runner that counts the programs it ran, for telling how many outside
// programs one archive costs.
#pragma once

#include <string>

#include "platform/process/process_runner.h"

struct CountingProcessRunner : ProcessRunner {
  explicit CountingProcessRunner(ProcessRunner& real) : real(real) {}
  bool Runnable(const std::string& program) override { return real.Runnable(program); }
  ProcessResult Run(const ProcessRequest& request) override {
    ++runs;
    return real.Run(request);
  }
  ProcessRunner& real;
  int runs = 0;
};
