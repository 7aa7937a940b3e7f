/*
 * Writes the message to standard error, bounded by its length, then aborts without unwinding.
 */
#include "model/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace tarvex::model {

void broken_invariant(std::string_view message) {
  std::fprintf(stderr, "tarvex: broken invariant: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::abort();
}

}  // namespace tarvex::model
