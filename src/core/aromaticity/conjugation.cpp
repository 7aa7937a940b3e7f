#include "core/aromaticity/conjugation.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "base/thread_rows.hpp"
#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/aromaticity/electron_donor.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence_row_check.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {
namespace {

using errors::ConjugationError;
using model::BondOrder;

ConjugationError conjugation_valence_error(model::AtomValenceError error) {
  return ConjugationError::Valence{std::move(error)};
}

// Both rows must cover every atom and hold no negative entry.
std::expected<void, ConjugationError> check_valence_rows(const model::TopologyBlock& topology,
                                                         const ValenceRows& valence_rows) {
  const auto problem = find_valence_row_problem(valence_rows, topology.atoms.size());
  if (!problem) return {};
  if (!problem->atom) {
    return std::unexpected(ConjugationError::ValenceAssignmentLength{
        .field = problem->field, .actual = problem->length, .expected = problem->atom_count});
  }
  return std::unexpected(ConjugationError::InvalidValenceRow{
      .atom = model::AtomId(*problem->atom), .field = problem->field, .value = problem->value});
}

// Neighbours plus explicit and implicit hydrogens.
std::expected<std::uint64_t, ConjugationError> substituent_count(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::size_t index) {
  const model::Atom& atom = topology.atoms[index];
  std::uint64_t hydrogens = atom.body.explicit_hydrogens;
  if (!atom.body.no_implicit) {
    const std::uint64_t id = atom.id.value;
    const auto& implicit = valence_rows.implicit_hydrogens;
    const std::int8_t stored =
        id < implicit.size() ? static_cast<std::int8_t>(implicit[id]) : std::int8_t{-1};
    if (stored < 0) {
      return std::unexpected(
          conjugation_valence_error(model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id}));
    }
    hydrogens += static_cast<std::uint64_t>(stored);
  }
  const std::uint64_t degree = model::adjacency_neighbors(topology.adjacency, index).size();
  if (degree > std::numeric_limits<std::uint64_t>::max() - hydrogens) {
    return std::unexpected(
        ConjugationError::IntegerOverflow{.field = "degree plus total hydrogens"});
  }
  return degree + hydrogens;
}

// The multiple orders, with the aromatic and one-and-a-half orders: every
// order from Double to Aromatic, so one unsigned comparison.
constexpr bool is_multiple_for_conjugation(BondOrder order) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(order) -
                                   static_cast<std::uint8_t>(BondOrder::Double)) <=
         static_cast<std::uint8_t>(BondOrder::Aromatic) - static_cast<std::uint8_t>(BondOrder::Double);
}
static_assert([] {
  for (int code = 0; code <= static_cast<int>(BondOrder::Zero); ++code) {
    const auto order = static_cast<BondOrder>(code);
    if (is_multiple_for_conjugation(order) !=
        (is_multiple_order(order) || order == BondOrder::OneAndHalf ||
         order == BondOrder::Aromatic)) {
      return false;
    }
  }
  return true;
}());

bool is_rejected_order(BondOrder order) {
  return order == BondOrder::ThreeCenter || order == BondOrder::DativeLeft ||
         order == BondOrder::DativeRight || order == BondOrder::Other;
}

// `substituents` receives the substituent count when the test had to work
// it out, so the caller does not count again.
std::expected<bool, ConjugationError> is_candidate(const model::TopologyBlock& topology,
                                                   const ValenceRows& valence_rows,
                                                   const PeriodicTable& table, std::size_t index,
                                                   std::optional<std::uint64_t>& substituents) {
  const model::Atom& atom = topology.atoms[index];
  if (atom.atomic_number >= table.rows.size()) {
    return std::unexpected(conjugation_valence_error(element_row(atom.atomic_number, "valences").error()));
  }
  const ElementRow& element = table.rows[atom.atomic_number];
  const std::int32_t default_valence =
      element.valences.empty() ? std::int32_t{-1} : element.valences.front();

  // A neutral atom already past its default valence has no pi electrons left.
  if (default_valence >= 0 && atom.body.formal_charge == 0) {
    const auto& explicit_row = valence_rows.explicit_valence;
    const auto& implicit_row = valence_rows.implicit_hydrogens;
    if (index >= explicit_row.size()) {
      return std::unexpected(ConjugationError::ValenceAssignmentLength{
          .field = "explicit_valence", .actual = explicit_row.size(), .expected = index + 1});
    }
    if (index >= implicit_row.size()) {
      return std::unexpected(ConjugationError::ValenceAssignmentLength{
          .field = "implicit_hydrogens", .actual = implicit_row.size(), .expected = index + 1});
    }
    std::int32_t total = 0;
    if (__builtin_add_overflow(explicit_row[index], implicit_row[index], &total)) {
      return std::unexpected(ConjugationError::IntegerOverflow{.field = "total valence"});
    }
    if (total > default_valence) return false;
  }

  if (atom.atomic_number >= 11) {
    const std::int32_t outer = element.outer_electrons;
    if (outer == 5) return false;
    if (outer == 6) {
      const auto counted = substituent_count(topology, valence_rows, index);
      if (!counted) return std::unexpected(counted.error());
      if (*counted >= 2) return false;
      substituents = *counted;
    }
  }

  const auto pi_electrons = count_available_pi_electrons(topology, valence_rows, index, nullptr);
  if (!pi_electrons) {
    return std::unexpected(ConjugationError::Aromaticity{pi_electrons.error()});
  }
  return *pi_electrons >= 1;
}

// Sets the marks of the bonds to mark in `marks` (one entry per bond), and
// only there.
std::expected<void, ConjugationError> conjugated_bonds(
    const model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates,
    std::vector<bool>& marks) {
  const std::uint64_t bond_count = topology.bonds.size();
  const auto candidate_at = [&](model::AtomId atom) -> std::expected<bool, ConjugationError> {
    if (atom.value >= candidates.size()) {
      return std::unexpected(
          ConjugationError::AtomOutOfRange{.atom = atom, .atom_count = candidates.size()});
    }
    return candidates[atom.value].candidate;
  };

  for (std::size_t index = 0; index < candidates.size(); ++index) {
    const ConjugationCandidate& self = candidates[index];
    if (!self.candidate || self.substituents < 2 || self.substituents > 3) continue;
    const auto entries = model::adjacency_neighbors(topology.adjacency, index);
    const model::AtomId atom_id(index);
    for (const model::AdjacencyEntry& entry : entries) {
      if (entry.bond.value >= bond_count) {
        return std::unexpected(
            ConjugationError::BondOutOfRange{.bond = entry.bond, .bond_count = bond_count});
      }
      const model::Bond& bond = topology.bonds[entry.bond.value];
      const BondOrder order = bond.order;
      if (order == BondOrder::Hydrogen) continue;
      if ((order == BondOrder::DativeOne || order == BondOrder::Dative) && bond.end != atom_id) {
        continue;
      }
      if (is_rejected_order(order)) {
        return std::unexpected(
            conjugation_valence_error(model::AtomValenceError::BadBondType{.bond = bond.id, .order = order}));
      }
      if (!is_multiple_for_conjugation(order)) continue;
      const auto neighbor_candidate = candidate_at(entry.neighbor);
      if (!neighbor_candidate) return std::unexpected(neighbor_candidate.error());
      if (!*neighbor_candidate) continue;
      for (const model::AdjacencyEntry& other : entries) {
        if (other.bond == entry.bond) continue;
        if (other.bond.value >= bond_count) {
          return std::unexpected(
              ConjugationError::BondOutOfRange{.bond = other.bond, .bond_count = bond_count});
        }
        const auto other_candidate = candidate_at(other.neighbor);
        if (!other_candidate) return std::unexpected(other_candidate.error());
        if (*other_candidate && candidates[other.neighbor.value].substituents <= 3) {
          marks[entry.bond.value] = true;
          marks[other.bond.value] = true;
        }
      }
    }
  }
  return {};
}

// The marks alone, computed without touching any target.
std::expected<std::vector<bool>, ConjugationError> conjugated_bonds(
    const model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates) {
  std::vector<bool> marks(topology.bonds.size(), false);
  if (auto done = conjugated_bonds(topology, candidates, marks); !done) {
    return std::unexpected(done.error());
  }
  return marks;
}

// The neighbour rows of a topology that is plain for walks, whose offsets
// cover every atom: the rows adjacency_neighbors gives, without its range
// test on every call.
struct PlainNeighborRows {
  const std::uint64_t* offsets;
  const model::AdjacencyEntry* entries;

  explicit PlainNeighborRows(const model::Adjacency& adjacency)
      : offsets(adjacency.offsets.data()), entries(adjacency.entries.data()) {}
  [[nodiscard]] std::span<const model::AdjacencyEntry> operator()(std::size_t atom) const {
    return {entries + offsets[atom], static_cast<std::size_t>(offsets[atom + 1] - offsets[atom])};
  }
};

// The candidate test of one atom of a topology that is plain for walks
// (is_plain_for_walks), where none of its reports can arise; the same rules
// as is_candidate, count_available_pi_electrons and substituent_count.
// Its rows are taken from the topology once per molecule, so that a stored
// result does not make them be read again through their containers.
struct PlainCandidateRows {
  const model::Atom* atoms;
  const std::int32_t* explicit_valence;
  const std::int32_t* implicit_hydrogens;
  PlainNeighborRows neighbors;

  PlainCandidateRows(const model::TopologyBlock& topology, const ValenceRows& valence_rows)
      : atoms(topology.atoms.data()),
        explicit_valence(valence_rows.explicit_valence.data()),
        implicit_hydrogens(valence_rows.implicit_hydrogens.data()),
        neighbors(topology.adjacency) {}
};

[[gnu::always_inline]] inline ConjugationCandidate plain_candidate(
    const PlainCandidateRows& rows, std::span<const aromaticity_detail::ElementValence> elements,
    std::size_t index) {
  const model::Atom& atom = rows.atoms[index];
  // A plain topology's elements are in the table, each with valences.
  const aromaticity_detail::ElementValence& element = elements[atom.atomic_number];
  const std::int32_t default_valence = element.default_valence;
  const std::int32_t explicit_valence = rows.explicit_valence[index];
  const std::int32_t implicit = rows.implicit_hydrogens[index];
  const auto degree = static_cast<std::int64_t>(rows.neighbors(index).size());
  // Each rule below only rejects, so their order changes nothing: the one
  // that turns away saturated atoms, most of those rejected, comes first.
  const std::int64_t total_degree =
      std::int64_t{atom.body.explicit_hydrogens} + degree + implicit;
  if (total_degree > 3) return {};
  if (default_valence >= 0 && atom.body.formal_charge == 0 &&
      explicit_valence + implicit > default_valence) {
    return {};
  }
  const std::int64_t hydrogens =
      std::int64_t{atom.body.explicit_hydrogens} + (atom.body.no_implicit ? 0 : implicit);
  const std::int64_t substituents = degree + hydrogens;
  if (atom.atomic_number >= 11) {
    if (element.outer_electrons == 5) return {};
    if (element.outer_electrons == 6 && substituents >= 2) return {};
  }
  // The available pi electrons: none for a univalent element or more than
  // three neighbours and hydrogens; a triple bond or two unsaturations leave
  // one.
  if (default_valence < 2) return {};
  const std::int64_t lone_pair_electrons =
      std::max<std::int64_t>(0, std::int64_t{element.outer_electrons} -
                                    (std::int64_t{default_valence} + atom.body.formal_charge));
  std::int64_t electrons =
      (default_valence - total_degree) + lone_pair_electrons - atom.body.radical_electrons;
  if (electrons >= 2 && explicit_valence - degree >= 2) electrons = 1;
  if (electrons < 1) return {};
  return {.substituents = static_cast<std::uint64_t>(substituents), .candidate = true};
}

// An atom's part in the plain walk, one byte per atom. A plain candidate
// has at most three substituents (its neighbours and hydrogens are at most
// three, and no row of a plain topology is negative), so every candidate
// carries conjugation on from a multiple bond, and one with two or three
// substituents passes it through.
constexpr std::uint8_t kCandidateFlag = 1;
constexpr std::uint8_t kCentreFlag = 2;

// The flags of every atom of a plain topology, in `flags`.
std::span<const std::uint8_t> plain_flags(const model::TopologyBlock& topology,
                                          const ValenceRows& valence_rows,
                                          std::vector<std::uint8_t>& flags) {
  const auto& elements = aromaticity_detail::element_valences();
  const std::size_t atom_count = topology.atoms.size();
  flags.resize(atom_count);
  std::uint8_t* out = flags.data();
  const PlainCandidateRows rows(topology, valence_rows);
  for (std::size_t index = 0; index < atom_count; ++index) {
    const ConjugationCandidate atom = plain_candidate(rows, elements, index);
    out[index] = !atom.candidate           ? 0
                 : atom.substituents >= 2 ? kCandidateFlag | kCentreFlag
                                          : kCandidateFlag;
  }
  return {out, atom_count};
}

// conjugated_bonds for a topology that is plain for walks, where no bond is
// out of range or of a rejected order: the same marks.
template <class Mark>
void plain_conjugated_bonds(const model::TopologyBlock& topology,
                            std::span<const std::uint8_t> flags, Mark&& mark) {
  const model::Bond* bonds = topology.bonds.data();
  const PlainNeighborRows rows(topology.adjacency);
  constexpr std::uint64_t kNoBond = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t index = 0; index < flags.size(); ++index) {
    if ((flags[index] & kCentreFlag) == 0) continue;
    const auto entries = rows(index);
    // A multiple bond to a candidate pairs with every other bond of the
    // centre that leads to a candidate, and each pair is marked: so once the
    // centre has such a bond and its bonds to candidates are not all one,
    // every bond to a candidate is marked, found in one walk of the row.
    bool carries = false;
    bool two_bonds = false;
    std::uint64_t first_bond = kNoBond;
    for (const model::AdjacencyEntry& entry : entries) {
      if ((flags[entry.neighbor.index()] & kCandidateFlag) == 0) continue;
      if (first_bond == kNoBond) {
        first_bond = entry.bond.value;
      } else if (entry.bond.value != first_bond) {
        two_bonds = true;
      }
      // Every bond of a plain row counts toward the atom: a dative bond here
      // ends at it.
      carries = carries || is_multiple_for_conjugation(bonds[entry.bond.index()].order);
    }
    if (!carries || !two_bonds) continue;
    for (const model::AdjacencyEntry& entry : entries) {
      if ((flags[entry.neighbor.index()] & kCandidateFlag) != 0) mark(entry.bond.index());
    }
  }
}

// The flag rows of one marking, kept with the thread.
struct CandidateRows {
  std::vector<std::uint8_t> flags;

  void release_large_rows() { release_if_large(flags); }
};

std::expected<std::vector<ConjugationCandidate>, ConjugationError> candidates_of(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, bool plain_for_walks) {
  std::vector<ConjugationCandidate> records;
  records.reserve(topology.atoms.size());
  const PeriodicTable& table = periodic_table();
  if (plain_for_walks) {
    const PlainCandidateRows rows(topology, valence_rows);
    const auto& elements = aromaticity_detail::element_valences();
    for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
      records.push_back(plain_candidate(rows, elements, index));
    }
    return records;
  }
  for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
    std::optional<std::uint64_t> substituents;
    const auto candidate = is_candidate(topology, valence_rows, table, index, substituents);
    if (!candidate) return std::unexpected(candidate.error());
    if (!*candidate) {
      records.push_back({});
      continue;
    }
    if (!substituents) {
      const auto counted = substituent_count(topology, valence_rows, index);
      if (!counted) return std::unexpected(counted.error());
      substituents = *counted;
    }
    records.push_back({.substituents = *substituents, .candidate = true});
  }
  return records;
}

std::expected<std::vector<bool>, ConjugationError> flags_from_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows,
    std::optional<bool> plain_for_walks) {
  // Plain rows fit the topology and hold no negative entry, so the check
  // is left out when the caller already knows they are plain.
  if (!plain_for_walks.value_or(false)) {
    if (auto checked = check_valence_rows(topology, valence_rows); !checked) {
      return std::unexpected(checked.error());
    }
  }
  const bool plain =
      plain_for_walks ? *plain_for_walks : is_plain_for_walks(topology, valence_rows);
  std::vector<bool> flags;
  flags.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) flags.push_back(bond.is_aromatic);
  if (plain) {
    const ThreadRows<CandidateRows> lease;
    plain_conjugated_bonds(topology, plain_flags(topology, valence_rows, lease->flags),
                           [&](std::size_t bond) { flags[bond] = true; });
    return flags;
  }
  const auto candidates = candidates_of(topology, valence_rows, plain);
  if (!candidates) return std::unexpected(candidates.error());
  // The flags are dropped on failure, so the marks go straight into them.
  if (auto marked = conjugated_bonds(topology, *candidates, flags); !marked) {
    return std::unexpected(marked.error());
  }
  return flags;
}

std::expected<void, ConjugationError> set_flags(model::TopologyBlock& topology,
                                                const ValenceRows& valence_rows,
                                                std::optional<bool> plain_for_walks) {
  // A plain topology cannot fail, so its bonds are marked in place, with
  // the candidate records kept in rows of the thread.
  if (plain_for_walks.value_or(false)) {
    const ThreadRows<CandidateRows> lease;
    const auto flags = plain_flags(topology, valence_rows, lease->flags);
    for (model::Bond& bond : topology.bonds) bond.is_conjugated = bond.is_aromatic;
    model::Bond* bonds = topology.bonds.data();
    plain_conjugated_bonds(topology, flags,
                           [&](std::size_t bond) { bonds[bond].is_conjugated = true; });
    return {};
  }
  const auto flags = flags_from_valence_rows(topology, valence_rows, plain_for_walks);
  if (!flags) return std::unexpected(flags.error());
  for (std::size_t bond = 0; bond < topology.bonds.size(); ++bond) {
    topology.bonds[bond].is_conjugated = (*flags)[bond];
  }
  return {};
}

}  // namespace

std::expected<std::vector<ConjugationCandidate>, ConjugationError> conjugation_candidates(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows) {
  return candidates_of(topology, valence_rows, is_plain_for_walks(topology, valence_rows));
}

std::expected<void, ConjugationError> mark_conjugated_bonds(
    const model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates,
    std::vector<bool>& flags) {
  const auto marks = conjugated_bonds(topology, candidates);
  if (!marks) return std::unexpected(marks.error());
  if (flags.size() < marks->size()) flags.resize(marks->size(), false);
  for (std::size_t bond = 0; bond < marks->size(); ++bond) {
    if ((*marks)[bond]) flags[bond] = true;
  }
  return {};
}

std::expected<void, ConjugationError> mark_conjugated_bonds(
    model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates) {
  const auto marks = conjugated_bonds(topology, candidates);
  if (!marks) return std::unexpected(marks.error());
  for (std::size_t bond = 0; bond < marks->size(); ++bond) {
    if ((*marks)[bond]) topology.bonds[bond].is_conjugated = true;
  }
  return {};
}

std::expected<std::vector<bool>, ConjugationError> conjugation_from_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows) {
  return flags_from_valence_rows(topology, valence_rows, std::nullopt);
}

std::expected<void, ConjugationError> set_conjugation(model::TopologyBlock& topology,
                                                      const ValenceRows& valence_rows,
                                                      bool plain_for_walks) {
  return set_flags(topology, valence_rows, plain_for_walks);
}

std::expected<void, ConjugationError> set_conjugation(model::TopologyBlock& topology,
                                                      const ValenceRows& valence_rows) {
  return set_flags(topology, valence_rows, std::nullopt);
}

}  // namespace tarvex::core
