// The test data files, as text paths (located by test_paths.hpp).
#pragma once

#include <string>

#include "test_paths.hpp"

namespace tarvex::smarts::testing {

inline std::string data_file(const std::string& name) {
  return tarvex::testing::data_file(name).string();
}

}  // namespace tarvex::smarts::testing
