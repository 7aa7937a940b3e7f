/*
 * Writes text to stderr by its length, so views need no terminating zero, under one mutex shared
 * by both functions.
 */
#include "smiles/stderr_lines.hpp"

#include <cstdio>
#include <mutex>

namespace tarvex::smiles {
namespace {

std::mutex& stderr_lock() {
  // Built on first use, so calls during static initialization also find it ready.
  static std::mutex lock;
  return lock;
}

}  // namespace

void write_stderr_line(std::string_view text) {
  const std::lock_guard<std::mutex> guard(stderr_lock());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

void write_stderr_text(std::string_view text) {
  const std::lock_guard<std::mutex> guard(stderr_lock());
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tarvex::smiles
