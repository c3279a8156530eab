// Test names for the cases of a parameterized suite: each case is named by its own name
// member, so a failing case can be named and run again by that name in every build.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
