// Environment variables that tests set.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/process/environment.h"

class FakeEnvironment : public Environment {
 public:
  // The transparent std::less<> lets Get search by string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  std::string Get(std::string_view name) const override {
    auto it = values.find(name);
    // An unset name and an empty value look the same.
    return it == values.end() ? std::string() : it->second;
  }
};
