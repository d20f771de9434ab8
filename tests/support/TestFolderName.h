#pragma once
// The name of a running test's scratch folder: a prefix, the process id and the test's name, with
// the "/" of parameterised names replaced so the folder is one level deep and removed whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace sorbex::test {

inline std::string TestFolderName(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return prefix + std::to_string(::getpid()) + "-" + name;
}

}  // namespace sorbex::test
