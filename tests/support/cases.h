// Shared by table-driven tests: names each TEST_P case after its `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wpgtest {

struct CaseName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& p) const {
    return std::string(p.param.name);
  }
};

}  // namespace wpgtest
