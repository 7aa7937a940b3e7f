// The one fuzz executable: libFuzzer's entry points, dispatched to the target
// named by the name it runs under (build/fuzz/tests/fuzz/fuzz_<name> links to
// it) or, failing that, by TARVEX_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.hpp"

namespace tarvex::fuzz {

std::vector<Target>& targets() {
  static std::vector<Target> all;
  return all;
}

namespace {

TargetRun chosen = nullptr;

std::string_view target_name(const char* program) {
  std::string_view name(program);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.starts_with("fuzz_")) return name.substr(5);
  const char* named = std::getenv("TARVEX_FUZZ_TARGET");
  return named != nullptr ? std::string_view(named) : std::string_view();
}

}  // namespace
}  // namespace tarvex::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace tarvex::fuzz;
  const std::string_view name = target_name(*argc > 0 ? (*argv)[0] : "");
  for (const Target& target : targets()) {
    if (target.name == name) {
      chosen = target.run;
      return 0;
    }
  }
  std::fprintf(stderr, "fuzz: no target '%.*s'; run this executable as fuzz_<target>, one of:",
               static_cast<int>(name.size()), name.data());
  for (const Target& target : targets()) {
    std::fprintf(stderr, " %.*s", static_cast<int>(target.name.size()), target.name.data());
  }
  std::fprintf(stderr, "\n");
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarvex::fuzz::chosen(data, size);
}
