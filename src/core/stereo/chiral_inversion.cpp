/*
 * Turns a stored centre into its mirror image without touching the neighbour order.
 * invert_atom_chirality chooses by tag: the two tetrahedral turn tags are exchanged directly,
 * while the three tags with a permutation number pick a table and go through
 * invert_chiral_permutation, which reads the number from the property or the typed field, maps it
 * and stores it again. Other tags leave the atom as it is and give false.
 */
#include "core/stereo/chiral_inversion.hpp"

#include <array>
#include <optional>

#include "core/stereo/stereo_codes.hpp"
#include "core/values/property_numeric.hpp"

namespace tarvex::core {
namespace {

// This table and the two after it are their own inverses, so inverting twice gives back the
// number: trigonal-bipyramidal 9 maps to 11 and 11 to 9.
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

std::expected<bool, errors::StereoOrderError> invert_chiral_permutation(
    model::Atom& atom, std::span<const std::uint32_t> table) {
  auto& body = atom.body;
  const auto mirrored = [&](std::uint32_t p) { return p < table.size() ? table[p] : 0u; };
  const model::PropertyValue* stored = body.props.get(stereo_keys::chiral_permutation);
  if (stored == nullptr) {
    if (!body.chiral_permutation) return false;
    body.chiral_permutation = mirrored(*body.chiral_permutation);
    return *body.chiral_permutation != 0;
  }
  auto raw = property_value_as_u32(*stored);
  if (!raw) {
    return std::unexpected(errors::StereoOrderError::ChiralPermutationRead{std::move(raw.error())});
  }
  // Compared before anything is written, so an atom whose two copies disagree, say 1 and 2, comes
  // back unchanged.
  if (body.chiral_permutation && *body.chiral_permutation != *raw) {
    return std::unexpected(
        errors::StereoOrderError::ConflictingChiralPermutation{atom.id, *body.chiral_permutation, *raw});
  }
  const std::uint32_t inverted = mirrored(*raw);
  if (auto written = body.props.insert(model::PropertyText(stereo_keys::chiral_permutation),
                                       model::PropertyValue::uint32(inverted));
      !written) {
    return std::unexpected(errors::StereoOrderError::ChiralPermutationWrite{
        model::AtomPropertyError(model::AtomPropertyError::EmptyKey{})});
  }
  // A failed insert returns before this line, so the typed field never moves ahead of the
  // property. A field that was empty stays empty.
  if (body.chiral_permutation) body.chiral_permutation = inverted;
  return inverted != 0;
}

std::expected<bool, errors::StereoOrderError> invert_atom_chirality(model::Atom& atom) {
  switch (atom.body.chiral_tag) {
    case model::ChiralTag::TetrahedralCw:
      atom.body.chiral_tag = model::ChiralTag::TetrahedralCcw;
      return true;
    case model::ChiralTag::TetrahedralCcw:
      atom.body.chiral_tag = model::ChiralTag::TetrahedralCw;
      return true;
    case model::ChiralTag::Tetrahedral:
    case model::ChiralTag::TrigonalBipyramidal:
    case model::ChiralTag::Octahedral:
      return invert_chiral_permutation(atom, permutation_inversion_table(atom.body.chiral_tag));
    default:
      return false;
  }
}

}  // namespace tarvex::core
