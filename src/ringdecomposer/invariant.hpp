// Stops the process when an internal invariant of the decomposer breaks. Input
// never reaches these: builders keep them and restore checks stored tables.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarvex::ringdecomposer::detail {

[[noreturn]] inline void invariant_failed(const char* what) {
  std::fprintf(stderr, "ring decomposer invariant broken: %s\n", what);
  std::abort();
}

inline void expect_invariant(bool holds, const char* what) {
  if (!holds) invariant_failed(what);
}

}  // namespace tarvex::ringdecomposer::detail
