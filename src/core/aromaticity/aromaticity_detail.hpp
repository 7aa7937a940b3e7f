// Small helpers shared by the aromaticity sources; not part of the public
// interface of the component.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string_view>

#include "core/aromaticity/aromaticity.hpp"
#include "core/elements/periodic_table.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/adjacency.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core::aromaticity_detail {

using errors::AromaticityError;

inline AromaticityError atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count) {
  return AromaticityError::AtomOutOfRange{.atom = model::AtomId(atom), .atom_count = atom_count};
}

inline AromaticityError bond_out_of_range(std::uint64_t bond, std::uint64_t bond_count) {
  return AromaticityError::BondOutOfRange{.bond = model::BondId(bond), .bond_count = bond_count};
}

inline AromaticityError overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{.field = field};
}

inline AromaticityError valence_error(model::AtomValenceError error) {
  return AromaticityError::Valence{std::move(error)};
}

inline AromaticityError unsupported_state(std::string_view field, std::string_view detail) {
  return AromaticityError::UnsupportedState{.field = field, .detail = detail};
}

inline AromaticityError row_length(std::string_view field, std::uint64_t actual,
                                   std::uint64_t expected) {
  return AromaticityError::ValenceAssignmentLength{
      .field = field, .actual = actual, .expected = expected};
}

inline bool fits_int32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The default valence (the first listed, -1 when none is) and the outer
// electrons of one element.
struct ElementValence {
  std::int32_t default_valence = -1;
  std::int32_t outer_electrons = 0;
};

// Every element's ElementValence by atomic number, gathered from the element
// table once: the walks over every atom read one small row instead of going
// through each element's list of valences.
inline const std::array<ElementValence, 119>& element_valences() {
  static const std::array<ElementValence, 119> rows = [] {
    const PeriodicTable& table = periodic_table();
    static_assert(std::tuple_size_v<decltype(table.rows)> == 119);
    std::array<ElementValence, 119> out{};
    for (std::size_t z = 0; z < out.size(); ++z) {
      const ElementRow& element = table.rows[z];
      out[z] = {.default_valence = element.valences.empty() ? -1 : element.valences.front(),
                .outer_electrons = element.outer_electrons};
    }
    return out;
  }();
  return rows;
}

inline std::span<const model::AdjacencyEntry> neighbors(const model::TopologyBlock& topology,
                                                        std::uint64_t atom) {
  return model::adjacency_neighbors(topology.adjacency, atom);
}

// How a bond's order bears on the valence of one of its atoms.
enum class BondClass : std::uint8_t { Counted, NotCounted };

// The class of `bond` at `atom`; BadBondType for a rejected order. Inline:
// the pi-electron counts ask it for every bond of every ring atom.
inline std::expected<BondClass, model::AtomValenceError> bond_class(const model::Bond& bond,
                                                                    std::uint64_t atom) {
  using model::BondOrder;
  switch (bond.order) {
    case BondOrder::Single:
    case BondOrder::Double:
    case BondOrder::Triple:
    case BondOrder::Quadruple:
    case BondOrder::Quintuple:
    case BondOrder::Hextuple:
    case BondOrder::OneAndHalf:
    case BondOrder::TwoAndHalf:
    case BondOrder::ThreeAndHalf:
    case BondOrder::FourAndHalf:
    case BondOrder::FiveAndHalf:
    case BondOrder::Aromatic:
      return BondClass::Counted;
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero:
      return BondClass::NotCounted;
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      // A dative bond bears valence at its acceptor only.
      return bond.end.value == atom ? BondClass::Counted : BondClass::NotCounted;
    default:
      return std::unexpected(
          model::AtomValenceError::BadBondType{.bond = bond.id, .order = bond.order});
  }
}

// The caller's valence rows, or rows computed into `storage`, once checked.
std::expected<const ValenceRows*, AromaticityError> checked_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows* supplied, ValenceRows& storage);

// The Mdl model: carbon and nitrogen one-electron donors only, fused sets of
// six or more atoms.
std::expected<AromaticityResult, AromaticityError> perceive_mdl(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const model::QueryState* query_state);

}  // namespace tarvex::core::aromaticity_detail
