// Small services around double-bond stereo shared by the stereo perceptions:
// wavy-bond marking after a reader has used its directions, the controlling
// slots of a double-bond end and the checks of given stereo references, the
// unknown-stereo test of an atom, the neighbour directions that legacy
// perception turns into Z/E, and the two CIP warning texts.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/stereo_errors.hpp"
#include "model/atom.hpp"
#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/property_value.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The key that marks a bond (or atom) as drawn wavy: stereo explicitly unknown.
inline constexpr std::string_view unknown_stereo_key = "_UnknownStereo";

// Reads `key` from `store` as a signed 32-bit integer: Int as is, UInt below
// 2^31, a String of an optionally signed decimal number with trailing white
// space. Absent key: nothing. A failed read names the key and the owner;
// the error keeps a view of `key`, so pass a key of static storage.
std::expected<std::optional<std::int32_t>, errors::DoubleBondStereoError> read_stereo_int_property(
    const model::PropertyStore& store, std::string_view key, std::optional<model::AtomId> atom,
    std::optional<model::BondId> bond);

// Single bonds drawn wavy get "_UnknownStereo" = 1; then every single bond
// loses its direction, except slash/backslash marks with
// `keep_slash_backslash`. Other bonds keep theirs.
model::TopologyBlock mark_unknown_bond_stereo(model::TopologyBlock topology,
                                              bool keep_slash_backslash);

// The at most two neighbours of a double-bond end (other than through the
// double bond), in adjacency order.
struct ControllingSlots {
  std::array<std::optional<std::uint64_t>, 2> slots;
  friend bool operator==(const ControllingSlots&, const ControllingSlots&) = default;
};

// The controlling slots of `end_atom` of double bond `bond`; `side` is
// "begin" or "end" and names the end in errors. The end must have 1 to 3
// adjacency entries.
std::expected<ControllingSlots, errors::DoubleBondStereoError> double_bond_end_slots(
    const model::Adjacency& adjacency, std::uint64_t bond, std::uint64_t end_atom,
    std::string_view side);

// Checks that `begin_reference` is a neighbour of the double bond's begin atom
// and `end_reference` one of its end atom (and neither the opposite end).
std::expected<void, errors::DoubleBondStereoError> check_stereo_references(
    const model::TopologyBlock& topology, std::uint64_t bond, std::uint64_t begin_reference,
    std::uint64_t end_reference);

// Which slot (0 or 1) holds `atom`.
std::expected<std::uint8_t, errors::DoubleBondStereoError> slot_of_controlling_atom(
    const ControllingSlots& slots, std::uint64_t atom, std::uint64_t bond, std::string_view side);

// The atom row's unknown-stereo flag, or a non-zero "_UnknownStereo" property.
std::expected<bool, errors::DoubleBondStereoError> atom_has_unknown_stereo(
    std::span<const model::Atom> atoms, std::uint64_t atom);

// A neighbour of a double-bond end and the slash/backslash direction of the
// bond to it, as seen from the end atom.
struct NeighborDirection {
  std::uint64_t atom = 0;
  model::BondDirection direction = model::BondDirection::None;
  friend bool operator==(const NeighborDirection&, const NeighborDirection&) = default;
};

// The directions of the bonds of `atom` (two or three adjacency entries)
// other than `double_bond`, each turned to read from `atom` outwards; a lone
// marked bond gives its partner the opposite mark. Empty when no bond is
// marked or the two neighbours have equal `ranks`. Sets
// `explicit_unknown_seen` when a bond of the atom is drawn wavy.
std::expected<std::vector<NeighborDirection>, errors::DoubleBondStereoError>
neighbor_directions_at_atom(const model::TopologyBlock& topology, std::uint64_t atom,
                            std::uint64_t double_bond, std::span<const std::int32_t> ranks,
                            bool& explicit_unknown_seen);

// Sets the mask byte of every bond of `atom` except `excluded_bond`.
void mark_neighbor_bonds(const model::TopologyBlock& topology, std::uint64_t atom,
                         std::uint64_t excluded_bond, std::vector<std::uint8_t>& mask);

// The graph the SMILES writer walks for stereo: the molecule's adjacency, or
// explicit neighbour rows, one per node.
struct StereoGraphView {
  const model::Adjacency* adjacency = nullptr;                            // view kind 0
  const std::vector<std::vector<model::AdjacencyEntry>>* rows = nullptr;  // view kind 1
};

// The neighbour entries of `node`; a node without an adjacency row has none.
// A node beyond the explicit rows is a broken invariant of the caller.
std::span<const model::AdjacencyEntry> stereo_graph_neighbors(const StereoGraphView& view,
                                                              std::uint64_t node);

// The warnings of CIP code assignment, returned for the caller to print.
struct CipCodeWarning {
  enum class Kind : std::uint8_t { DuplicateRanks, UnassignableBond };
  Kind kind = Kind::DuplicateRanks;
  std::uint64_t bond = 0;  // for UnassignableBond
  friend bool operator==(const CipCodeWarning&, const CipCodeWarning&) = default;
};

std::string warning_text(const CipCodeWarning& warning);

}  // namespace tarvex::core
