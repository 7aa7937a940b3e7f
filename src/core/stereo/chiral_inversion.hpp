// Mirror images of stored chirality, with the centre's neighbour order kept:
// CW and CCW swap, and the permutation number of a tetrahedral,
// trigonal-bipyramidal or octahedral centre goes through its geometry's
// inversion table. Square-planar, allene and other tags have no mirror form
// here.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "errors/stereo_errors.hpp"
#include "model/atom.hpp"
#include "model/enums.hpp"

namespace tarvex::core {

// The table giving, at position p, the permutation number of the mirror
// image of a centre of kind `tag` with permutation p; empty for the kinds
// whose mirror image is another tag (TetrahedralCw and TetrahedralCcw) or
// that carry no permutation.
std::span<const std::uint32_t> permutation_inversion_table(model::ChiralTag tag);

// Inverts the atom's configuration in place; true when something was
// inverted to a configuration other than 0.
std::expected<bool, errors::StereoOrderError> invert_atom_chirality(model::Atom& atom);

// Maps the permutation number, held in the "_chiralPermutation" property
// and/or the typed field (which must agree), through `table` (0 past its
// end) and writes it back where it was held, the property as an unsigned
// value. True when the new number is not 0; nothing held: false, no change.
std::expected<bool, errors::StereoOrderError> invert_chiral_permutation(
    model::Atom& atom, std::span<const std::uint32_t> table);

}  // namespace tarvex::core
