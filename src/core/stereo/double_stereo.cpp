/*
 * Reads and checks the stereo marks around a double bond: the neighbours at each end, the slash
 * directions of their bonds, and the flags for stereo drawn as unknown. Functions here keep no
 * state between calls; they work on the topology, adjacency or property store passed in, and
 * failures come back as error values naming the bond, atom or end concerned. Integer properties
 * are all read through one helper, which the atom test and the direction collector share. The wavy
 * marking turns a bond direction into a property, and the direction collector accepts either form,
 * so it still sees wavy single bonds after their directions are cleared.
 */
#include "core/stereo/double_stereo.hpp"

#include <limits>
#include <utility>

#include "core/values/property_i32.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::DoubleBondStereoError;
using errors::PropertyI32ReadError;
using model::BondDirection;

bool is_double_slash(BondDirection direction) {
  return direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight;
}

// Call this only for a slash or backslash mark: every value other than EndDownRight, None
// included, comes back as EndDownRight.
BondDirection opposite_direction(BondDirection direction) {
  return direction == BondDirection::EndDownRight ? BondDirection::EndUpRight
                                                  : BondDirection::EndDownRight;
}

}  // namespace

std::expected<std::optional<std::int32_t>, DoubleBondStereoError> read_stereo_int_property(
    const model::PropertyStore& store, std::string_view key, std::optional<model::AtomId> atom,
    std::optional<model::BondId> bond) {
  const model::PropertyValue* value = store.get(key);
  // An absent key is a success holding an empty optional, so callers must test both the expected
  // and the optional before using the number.
  if (value == nullptr) return std::optional<std::int32_t>{};
  auto read = property_value_as_i32(*value);
  if (read) return std::optional<std::int32_t>{*read};
  if (const auto* overflow = read.error().get_if<PropertyI32ReadError::UnsignedOverflow>()) {
    return std::unexpected(
        DoubleBondStereoError::UnsignedPropertyOverflow{atom, bond, key, overflow->value});
  }
  if (const auto* kind = read.error().get_if<PropertyI32ReadError::InvalidKind>()) {
    return std::unexpected(DoubleBondStereoError::InvalidPropertyKind{atom, bond, key, kind->kind});
  }
  // The error is moved out only here, after both get_if checks have looked into it; moving it
  // earlier would leave them inspecting a moved-from value.
  return std::unexpected(
      DoubleBondStereoError::NumericPropertyRead{atom, bond, key, std::move(read.error())});
}

// The block is taken by value and returned, so a caller who passes a copy keeps its own topology
// unchanged.
model::TopologyBlock mark_unknown_bond_stereo(model::TopologyBlock topology,
                                              bool keep_slash_backslash) {
  for (model::Bond& bond : topology.bonds) {
    if (bond.order != model::BondOrder::Single) continue;
    if (bond.direction == BondDirection::Unknown) {
      // The key is a non-empty constant, so the store accepts it.
      (void)bond.properties.insert(model::PropertyText(unknown_stereo_key),
                                   model::PropertyValue::int32(1));
    }
    // This must follow the property insertion, because it erases the Unknown direction tested
    // above. With keep_slash_backslash set, EndUpRight stays while Unknown becomes None; without
    // it, both become None.
    if (!keep_slash_backslash || !is_double_slash(bond.direction)) bond.direction = BondDirection::None;
  }
  return topology;
}

std::expected<ControllingSlots, DoubleBondStereoError> double_bond_end_slots(
    const model::Adjacency& adjacency, std::uint64_t bond, std::uint64_t end_atom,
    std::string_view side) {
  const auto row = model::adjacency_neighbors(adjacency, end_atom);
  // Three entries are the double bond plus two neighbours, which is all the slots can hold. A row
  // with just the double bond passes and leaves both slots empty.
  if (row.empty() || row.size() > 3) {
    return std::unexpected(
        DoubleBondStereoError::InvalidEndpointDegree{model::BondId(bond), side, row.size()});
  }
  ControllingSlots slots;
  std::size_t filled = 0;
  for (const model::AdjacencyEntry& entry : row) {
    if (entry.bond.value == bond) continue;
    // Reached when a row of three entries does not contain the given bond: the first two fill the
    // slots and the third has no place.
    if (filled == 2) {
      return std::unexpected(
          DoubleBondStereoError::ControllingSlotOverflow{model::BondId(bond), side, row.size()});
    }
    slots.slots[filled++] = entry.neighbor.value;
  }
  return slots;
}

std::expected<void, DoubleBondStereoError> check_stereo_references(
    const model::TopologyBlock& topology, std::uint64_t bond, std::uint64_t begin_reference,
    std::uint64_t end_reference) {
  if (bond >= topology.bonds.size()) {
    return std::unexpected(
        DoubleBondStereoError::BondOutOfRange{model::BondId(bond), topology.bonds.size()});
  }
  const model::Bond& row = topology.bonds[bond];
  const auto check_side = [&](std::uint64_t own, std::uint64_t other, std::uint64_t reference,
                              std::string_view side) -> std::expected<void, DoubleBondStereoError> {
    // Tested before the neighbour search, since the opposite end is itself a neighbour through the
    // double bond and would otherwise be accepted.
    if (reference == other) {
      return std::unexpected(DoubleBondStereoError::StereoReferenceIsOppositeEndpoint{
          model::BondId(bond), side, model::AtomId(reference)});
    }
    bool neighbor = false;
    if (reference < topology.atoms.size()) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, own)) {
        if (entry.neighbor.value == reference) neighbor = true;
      }
    }
    if (!neighbor) {
      return std::unexpected(DoubleBondStereoError::StereoReferenceNotNeighbor{
          model::BondId(bond), side, model::AtomId(reference)});
    }
    return {};
  };
  // The begin side is checked first and its error returned at once, so when both references are
  // bad only the begin one is reported.
  if (auto begin = check_side(row.begin.value, row.end.value, begin_reference, "begin"); !begin) {
    return begin;
  }
  return check_side(row.end.value, row.begin.value, end_reference, "end");
}

std::expected<std::uint8_t, DoubleBondStereoError> slot_of_controlling_atom(
    const ControllingSlots& slots, std::uint64_t atom, std::uint64_t bond, std::string_view side) {
  // An empty slot never equals an atom number, so a missing neighbour cannot match, not even for
  // atom 0.
  if (slots.slots[0] == atom) return std::uint8_t{0};
  if (slots.slots[1] == atom) return std::uint8_t{1};
  return std::unexpected(DoubleBondStereoError::ControllingAtomMismatch{model::BondId(bond), side,
                                                                        model::AtomId(atom)});
}

std::expected<bool, DoubleBondStereoError> atom_has_unknown_stereo(
    std::span<const model::Atom> atoms, std::uint64_t atom) {
  if (atom >= atoms.size()) {
    return std::unexpected(
        DoubleBondStereoError::AtomOutOfRange{model::AtomId(atom), atoms.size()});
  }
  // A set flag answers at once, so an unreadable property on such an atom raises no error.
  if (atoms[atom].body.unknown_stereo) return true;
  auto value =
      read_stereo_int_property(atoms[atom].body.props, unknown_stereo_key, model::AtomId(atom), {});
  if (!value) return std::unexpected(std::move(value.error()));
  return value->has_value() && **value != 0;
}

// One pass over the atom's bonds does two jobs: it looks for unknown marks and collects outward
// directions. The partner mark is filled in afterwards, once both neighbours are known.
std::expected<std::vector<NeighborDirection>, DoubleBondStereoError> neighbor_directions_at_atom(
    const model::TopologyBlock& topology, std::uint64_t atom, std::uint64_t double_bond,
    std::span<const std::int32_t> ranks, bool& explicit_unknown_seen) {
  std::vector<NeighborDirection> list;
  bool slash_seen = false;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    // This runs before the double bond is skipped, so an unknown mark on the double bond itself
    // counts too. The flag is only ever raised, so one variable can serve both ends; once it is
    // true, no further properties are read and their read errors do not surface.
    if (!explicit_unknown_seen) {
      if (bond.direction == BondDirection::Unknown || bond.unknown_stereo) {
        explicit_unknown_seen = true;
      } else {
        auto value = read_stereo_int_property(bond.properties, unknown_stereo_key, {}, entry.bond);
        if (!value) return std::unexpected(std::move(value.error()));
        if (value->has_value() && **value != 0) explicit_unknown_seen = true;
      }
    }
    if (entry.bond.value == double_bond) continue;
    BondDirection direction = bond.direction;
    if (is_double_slash(direction)) {
      // A stored direction reads from the bond's begin atom to its end atom. For atom 3 and a bond
      // from 5 to 3 marked EndUpRight, the entry becomes EndDownRight.
      if (bond.begin.value != atom) direction = opposite_direction(direction);
      slash_seen = true;
    }
    list.push_back({entry.neighbor.value, direction});
  }
  if (!slash_seen) return std::vector<NeighborDirection>{};
  // Ranks matter only when there are two neighbours to tell apart; a single marked neighbour is
  // returned without consulting them.
  if (list.size() == 2) {
    const std::uint64_t a = list[0].atom;
    const std::uint64_t b = list[1].atom;
    if (a >= ranks.size() || b >= ranks.size()) {
      return std::unexpected(DoubleBondStereoError::RankCount{ranks.size(), topology.atoms.size()});
    }
    if (ranks[a] == ranks[b]) return std::vector<NeighborDirection>{};
    const bool first = is_double_slash(list[0].direction);
    const bool second = is_double_slash(list[1].direction);
    // The two neighbours lie on opposite sides of the end atom, so one mark fixes the other:
    // EndUpRight on the first gives EndDownRight on the second, replacing whatever unslashed
    // direction it had. When both are marked, neither is changed.
    if (first && !second) list[1].direction = opposite_direction(list[0].direction);
    if (second && !first) list[0].direction = opposite_direction(list[1].direction);
  }
  return list;
}

// Bytes are set and never cleared, so calls for several atoms accumulate in one mask. Bonds past
// the end of the mask are skipped, so size it to the bond count to catch them all.
void mark_neighbor_bonds(const model::TopologyBlock& topology, std::uint64_t atom,
                         std::uint64_t excluded_bond, std::vector<std::uint8_t>& mask) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond.value == excluded_bond) continue;
    if (entry.bond.index() < mask.size()) mask[entry.bond.index()] = 1;
  }
}

// Explicit rows win over the adjacency when both are set, and a view with neither gives an empty
// span. The span borrows from the view's storage, so it must not outlive the rows or adjacency,
// nor be kept while they change.
std::span<const model::AdjacencyEntry> stereo_graph_neighbors(const StereoGraphView& view,
                                                              std::uint64_t node) {
  if (view.rows != nullptr) {
    if (node >= view.rows->size()) return {};
    return (*view.rows)[node];
  }
  if (view.adjacency == nullptr) return {};
  return model::adjacency_neighbors(*view.adjacency, node);
}

std::string warning_text(const CipCodeWarning& warning) {
  if (warning.kind == CipCodeWarning::Kind::DuplicateRanks) {
    return "Warning: duplicate CIP ranks found in findHighestCIPNeighbor()";
  }
  return "Unable to assign stereo atoms for bond " + std::to_string(warning.bond);
}

}  // namespace tarvex::core
