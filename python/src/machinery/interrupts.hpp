// Ctrl-C during a long library computation. The library catches the
// interrupt itself (its handler replaces the interpreter's for the length of
// the computation) and stops with what it has, so the interpreter never sees
// the signal. A binding that must not pass a cut-short answer off as a
// complete one watches the library's interrupt count around the call and
// raises KeyboardInterrupt in place of the result, as the interpreter would
// have.
#pragma once

#include <cstdint>

namespace tarvex::py {

// Counts the interrupts caught from its construction on.
class InterruptWatch {
 public:
  InterruptWatch();
  // True, with KeyboardInterrupt set, when an interrupt was caught since the
  // watch began.
  [[nodiscard]] bool interrupted() const;

 private:
  std::uint64_t before_;
};

}  // namespace tarvex::py
