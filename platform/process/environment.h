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
