// The one-pass SMILES grammar: atoms, chain and branch bonds, and the ring
// labels still waiting to be turned into bonds.
//
// `read_smiles_graph` reads the SMILES part of a line (after splitting and
// replacements) byte by byte, left to right. Ring-closure bonds are not made
// here: each completed label pair becomes a `RingClosureRecord`, and the
// ring-closure step appends their bonds after all chain bonds.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/query_predicate.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The bond kinds a bond symbol leaves pending: 0 "~", 1 "-", 2 "=", 3 "#",
// 4 "$", 12 ":", 18 "<-", 19 "->". Absent: no symbol written.
using PendingBondKind = std::optional<std::uint8_t>;

// One ring label written after an atom, in reading order. Unresolved until
// the ring-closure step has made the label's bond.
struct NeighborOrderSlot {
  bool resolved = false;
  std::uint64_t bond = 0;
  std::uint32_t ring_index = 0;
  friend bool operator==(const NeighborOrderSlot&, const NeighborOrderSlot&) = default;
};

// What stood at one side of a ring label: the bond symbols pending there,
// the atom the label follows and the label's byte offset.
// Each atom's ring-closure slots, in the order its labels were written, all
// atoms' rows in one block: rows [offsets[a], offsets[a + 1]) of `entries`.
// No offsets at all stand for no slot on any atom (a text without rings).
struct NeighborOrderSlots {
  std::vector<std::uint32_t> offsets;
  std::vector<NeighborOrderSlot> entries;

  [[nodiscard]] std::span<NeighborOrderSlot> of(std::uint64_t atom) {
    if (atom + 1 >= offsets.size()) return {};
    return {entries.data() + offsets[atom], entries.data() + offsets[atom + 1]};
  }
  [[nodiscard]] std::span<const NeighborOrderSlot> of(std::uint64_t atom) const {
    if (atom + 1 >= offsets.size()) return {};
    return {entries.data() + offsets[atom], entries.data() + offsets[atom + 1]};
  }
};

struct RingClosureSide {
  model::BondDirection direction = model::BondDirection::None;
  PendingBondKind bond_kind;
  std::shared_ptr<const model::BondQuery> bond_query;
  std::uint64_t atom = 0;
  std::uint64_t offset = 0;
};

struct RingClosureRecord {
  RingClosureSide opening;
  RingClosureSide closing;
  std::uint32_t ring_index = 0;
  // The bond's position in reading order (chain bonds when made, ring bonds
  // at their closing label).
  std::uint64_t bond_ordinal = 0;
};

// The reader's working rows for one text: every ring label in text order
// with its atom, the open sides of table labels at their places, and the
// open branches. They are kept with the graph, so that a graph read text
// after text reuses them.
struct SmilesReadRows {
  std::vector<std::uint32_t> labels;
  // The atoms the open branches go back to, innermost last, each plus one
  // (0: a branch opened with no atom before it), as the chain rows keep
  // them.
  std::vector<std::uint64_t> branches;
  // The atom each label stands on, in text order beside `labels`.
  std::vector<std::uint64_t> label_atoms;
  std::vector<RingClosureSide> sides;
  std::vector<std::uint8_t> free_places;
};

struct SmilesGraph {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // Per atom, the atom the chain joined it to plus one: the chain bond that
  // reached it, made as it was read, joins it to an earlier atom. 0 for an
  // atom read with no previous atom (first atom, or first after ".").
  std::vector<std::uint64_t> chain_parents;
  NeighborOrderSlots slots;
  // Chain and branch bonds per atom (ring closures not counted).
  std::vector<std::uint32_t> bond_counts;
  // The atoms read with a chiral tag, in reading order; no other atom has
  // one.
  std::vector<std::uint64_t> tagged_atoms;
  std::vector<RingClosureRecord> ring_closures;
  std::uint64_t bond_ordinal = 0;
  SmilesReadRows read_rows;
};

// Reads one SMILES part. An empty text gives an empty graph.
std::expected<SmilesGraph, SmilesError> read_smiles_graph(std::string_view smiles);

// The same into `graph`, whose rows are cleared first and keep their
// capacity, so that a caller reading text after text reuses them. After a
// failure the rows hold a partial graph.
std::expected<void, SmilesError> read_smiles_graph(std::string_view smiles, SmilesGraph& graph);

// Fills a fresh (default) bond row, made in its list, as the row of a
// chain, branch or ring bond. Kind 19 ("->") bonds first to second as a
// dative bond, kind 18 ("<-") second to first; no kind gives aromatic when
// both atoms are aromatic, else single. The row takes the query over.
void fill_smiles_bond(model::Bond& bond, PendingBondKind kind,
                      const std::vector<model::Atom>& atoms, std::uint64_t first,
                      std::uint64_t second, model::BondDirection direction,
                      std::shared_ptr<const model::BondQuery>&& query, std::uint64_t bond_id);

// A decimal number inside a bracket atom at `position` (advanced past it).
// A leading 0 is read alone; more than 2147483639 fails. Failures are `Atom`
// errors at the bracket's offset carrying the bracket text.
std::expected<std::uint32_t, SmilesError> parse_bracket_number(std::string_view bracket,
                                                               std::size_t& position,
                                                               std::uint64_t bracket_offset);

// One to five ASCII digits as a ring label value.
std::uint32_t parse_ring_label_digits(std::string_view digits);

}  // namespace tarvex::smiles
