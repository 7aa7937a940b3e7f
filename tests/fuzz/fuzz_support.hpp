// What the fuzz targets share: their registration in the one fuzz executable,
// the input as text, and invariants whose failure aborts, so that libFuzzer
// keeps the input as a reproducer.
//
// Every error a target meets has its message and debug form built: they
// walk the error's fields and its chain of causes, code that otherwise runs
// only once something has failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tarvex::fuzz {

// Every target is linked into one executable (one link of the sanitized
// libraries instead of one per target); `fuzz_<name>`, a link to it, runs
// target <name> (fuzz_main.cpp).
using TargetRun = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
  std::string_view name;
  TargetRun run;
};

// The targets in registration order; filled before main by each target file.
std::vector<Target>& targets();

struct TargetRegistration {
  TargetRegistration(std::string_view name, TargetRun run) { targets().push_back({name, run}); }
};

// TARVEX_FUZZ_TARGET(name) { ... }: the body libFuzzer runs on each input
// (`data`, `size`), inside the target file's own namespace.
#define TARVEX_FUZZ_TARGET(name)                                                  \
  int run_one(const std::uint8_t* data, std::size_t size);                        \
  const ::tarvex::fuzz::TargetRegistration registration{#name, &run_one};         \
  int run_one(const std::uint8_t* data, std::size_t size)

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void invariant_failed(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz invariant failed: %.*s\n  %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) invariant_failed(what, detail);
}

// A refusal must name its kind and say why.
inline void check_refusal(const Error& error) {
  require(!error.variant_name().empty(), "an error names its kind", error.debug());
  require(!error.message().empty(), "an error has a message", error.debug());
  for (const Error* cause = error.source(); cause != nullptr; cause = cause->source()) {
    require(!cause->message().empty(), "a cause has a message", cause->debug());
  }
}

// `made` must have succeeded: a reader's own output must read and write
// again. The error, if any, is printed with the step that failed.
template <class Expected>
void require_ok(const Expected& made, std::string_view what) {
  if (!made) invariant_failed(what, made.error().message());
}

// As `require_ok`, but a refusal named in `accepted` passes: a kind the
// writer uses to ask the caller to choose, or to say the text cannot express
// the graph, matched by variant name; or a known fault still open, matched by
// a piece of its message, each with its reproducer kept under tests/data/fuzz
// and an expected-failure test. True when `made` holds a value.
template <class Expected>
bool require_ok_unless(const Expected& made, std::initializer_list<std::string_view> accepted,
                       std::string_view what) {
  if (made) return true;
  const std::string message = made.error().message();
  for (std::string_view entry : accepted) {
    if (made.error().variant_name() == entry || message.find(entry) != std::string::npos) {
      return false;
    }
  }
  invariant_failed(what, message);
}

}  // namespace tarvex::fuzz
