/*
 * Maps the enums that tell which point or bound an error concerns to fixed words; the views refer
 * to string literals, so they stay valid for the whole run.
 */
#include "forcefield/kernel_errors.hpp"

#include "base/error_type_impl.hpp"

namespace tarvex::forcefield {

std::string_view name(PairArgument argument) { return argument == PairArgument::I ? "I" : "J"; }

std::string_view name(BondArgument argument) {
  return argument == BondArgument::First ? "First" : "Second";
}

std::string_view name(AngleArgument argument) {
  switch (argument) {
    case AngleArgument::First: return "First";
    case AngleArgument::Second: return "Second";
    case AngleArgument::Third: return "Third";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new enumerator lacks a case.
  return "Third";
}

std::string_view name(TorsionArgument argument) {
  switch (argument) {
    case TorsionArgument::First: return "First";
    case TorsionArgument::Second: return "Second";
    case TorsionArgument::Third: return "Third";
    case TorsionArgument::Fourth: return "Fourth";
  }
  return "Fourth";
}

std::string_view name(AngleBound bound) {
  return bound == AngleBound::Minimum ? "Minimum" : "Maximum";
}

TARVEX_DEFINE_ERROR_TYPE(KernelError);

}  // namespace tarvex::forcefield
