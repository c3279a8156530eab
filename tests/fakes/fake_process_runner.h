// The process service that tests set: it records every request and answers from a list
// of results in turn (then a plain exit with status 0 and no output).
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/process/process_runner.h"

class FakeProcessRunner : public ProcessRunner {
 public:
  std::set<std::string> programs;  // the runnable ones
  std::vector<ProcessResult> results;
  std::vector<ProcessRequest> requests;

  bool Runnable(const std::string& program) override { return programs.count(program) != 0; }
  ProcessResult Run(const ProcessRequest& request) override {
    requests.push_back(request);
    if (next_ < results.size()) return results[next_++];
    return {ProcessEnd::kExited, 0, 0, {}};
  }

 private:
  size_t next_ = 0;
};
