// Environment variables of the process. Abstract so tests can set them.
#pragma once

#include <map>
#include <string>
#include <string_view>

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; empty when unset.
  virtual std::string Get(std::string_view name) const = 0;
};

class RealEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
};

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string, std::less<>> values;
  std::string Get(std::string_view name) const override {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};
