// The error of the embedding force fields (distance geometry, experimental
// torsions): a fixed text for malformed input, a kernel error passed on, a
// point index out of range of a term under construction, or an index too
// large for the 32-bit point indices of the kernel. Conformer embedding
// carries it in its `ForceField` form.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "forcefield/kernel_errors.hpp"

namespace tarvex::conformers {

class DistanceGeometryError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Message, "{0}", std::string_view);
  TARVEX_ERROR_WRAP(Kernel, "{0}", Box<forcefield::KernelError>);
  TARVEX_ERROR_VARIANT(IndexOutOfRange,
                       "IndexOutOfRange {{ argument: {argument}, index: {index}, upper_bound: "
                       "{upper_bound} }}",
                       (forcefield::TorsionArgument, argument), (std::uint64_t, index),
                       (std::uint64_t, upper_bound));
  TARVEX_ERROR_VARIANT(IndexOverflow, "index {index} exceeds the source unsigned index range",
                       (std::int64_t, index));
  using Variant = std::variant<Message, Kernel, IndexOutOfRange, IndexOverflow>;
  TARVEX_ERROR_TYPE(DistanceGeometryError);
};

}  // namespace tarvex::conformers
