// InChI 0D stereo records to molecule stereo.
//
// The InChI library describes stereo without coordinates: a parity for a
// tetrahedral centre relative to the neighbours its record lists, and for a
// double bond X-A=B-Y relative to X and Y. `apply_inchi_stereo` turns the
// records into chiral tags, Z/E/any stereo with two stereo atoms (the
// best-ranked single-bonded neighbour of each end, by legacy CIP rank) and
// ENDUPRIGHT/ENDDOWNRIGHT direction flags on the single bonds around
// stereo double bonds, made consistent by a two-colouring of bond pairs.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "inchi/adapter_view.hpp"
#include "inchi/inchi_error.hpp"

namespace tarvex::inchi {

// One record as the library gives it (indices are library atom numbers).
struct InchiStereoRecord {
  std::array<std::uint16_t, 4> neighbor{};
  std::uint16_t central_atom = 0;
  std::uint8_t type = 0;   // 1 double bond, 2 tetrahedral, 3 allene
  std::int8_t parity = 0;  // 1 odd, 2 even, 3 unknown, 4 undefined
};

inline constexpr std::uint8_t kStereoTypeDoubleBond = 1;
inline constexpr std::uint8_t kStereoTypeTetrahedral = 2;

using StereoFailure = std::variant<std::string, BondIndexRangeError>;

// The detail text of a failure.
std::string stereo_failure_text(const StereoFailure& failure);

// `rows`: the atom row of each library atom; `ranks`: one rank per atom row.
std::expected<void, StereoFailure> apply_inchi_stereo(AdapterView& view,
                                                      std::span<const InchiStereoRecord> records,
                                                      std::span<const std::uint32_t> rows,
                                                      std::span<const std::int32_t> ranks);

// The best-ranked neighbour of `atom` through a single or aromatic bond and
// another such neighbour, or -1 each.
std::pair<std::int64_t, std::int64_t> choose_stereo_neighbours(std::span<const std::int32_t> ranks,
                                                               const AdapterView& view,
                                                               std::uint32_t atom);

// The transpositions that turn `probe` (bond indices) into the order of
// `atom`'s neighbour list.
std::expected<std::uint32_t, std::string> count_bond_order_swaps(const NeighbourLists& neighbours,
                                                                 std::uint32_t atom,
                                                                 std::span<const std::uint32_t> probe);

using BondPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Writes direction flags so that the bonds of each `same` pair carry the
// same flag and those of each `opposite` pair opposite flags; false at the
// first conflict (the flags written so far stay).
std::expected<bool, BondIndexRangeError> assign_bond_directions(std::vector<AdapterBond>& bonds,
                                                                const BondPairs& same,
                                                                const BondPairs& opposite);

}  // namespace tarvex::inchi
