// The environment as the door's line sees it: the process's own, with the variables that
// the board's drop file settles (FOSSIL_COM<n> for the line it hands over) put over it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/process/environment.h"

class LineEnvironment : public Environment {
 public:
  explicit LineEnvironment(const Environment& base) : base_(base) {}
  void Set(const std::string& name, const std::string& value) { set_[name] = value; }
  std::string Get(std::string_view name) const override {
    auto it = set_.find(name);
    return it != set_.end() ? it->second : base_.Get(name);
  }

 private:
  const Environment& base_;
  std::map<std::string, std::string, std::less<>> set_;
};
