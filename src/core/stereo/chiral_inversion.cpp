#include "core/stereo/chiral_inversion.hpp"

#include <array>

namespace tarvex::core {
namespace {

constexpr std::array<std::uint32_t, 3> kTetrahedralInversion{0, 2, 1};
constexpr std::array<std::uint32_t, 21> kTrigonalBipyramidalInversion{
    0, 2, 1, 4, 3, 6, 5, 8, 7, 11, 12, 9, 10, 14, 13, 20, 19, 18, 17, 16, 15};
constexpr std::array<std::uint32_t, 31> kOctahedralInversion{
    0, 2, 1, 16, 14, 15, 18, 17, 10, 11, 8,  9,  13, 12, 4, 5,
    3, 7, 6, 24, 23, 22, 21, 20, 19, 30, 29, 28, 27, 26, 25};

}  // namespace

std::span<const std::uint32_t> permutation_inversion_table(model::ChiralTag tag) {
  switch (tag) {
    case model::ChiralTag::Tetrahedral:
      return kTetrahedralInversion;
    case model::ChiralTag::TrigonalBipyramidal:
      return kTrigonalBipyramidalInversion;
    case model::ChiralTag::Octahedral:
      return kOctahedralInversion;
    default:
      return {};
  }
}

}  // namespace tarvex::core
