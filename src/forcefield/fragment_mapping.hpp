// The error of mapping every atom to its connected fragment, shared by the
// force-field builders.
#pragma once

#include <cstdint>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"

namespace tarvex::forcefield {

// The split of a molecule into its fragments failed or gave an atom no
// fragment, or two. Shared with the UFF builder, which checks the split it
// reads; the MMFF builder never reports it.
class FragmentMappingError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Split, Box<errors::CoreOperationError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomOutOfRange,
                                 "fragment {fragment} lists atom {atom}, outside {atoms} atoms",
                                 (std::uint64_t, fragment), (std::uint64_t, atom),
                                 (std::uint64_t, atoms));
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomListedTwice, "atom {atom} is listed by two fragments",
                                 (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomUnlisted, "atom {atom} is listed by no fragment",
                                 (std::uint64_t, atom));
  using Variant = std::variant<Split, AtomOutOfRange, AtomListedTwice, AtomUnlisted>;
  TARVEX_ERROR_TYPE(FragmentMappingError);
};

}  // namespace tarvex::forcefield
