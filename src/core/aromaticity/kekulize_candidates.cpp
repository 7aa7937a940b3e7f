#include "core/aromaticity/kekulize_candidates.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "core/aromaticity/kekule_search.hpp"
#include "core/elements/periodic_table.hpp"

namespace tarvex::core {
namespace {

using errors::KekulizeError;
using errors::RingInfoError;
using model::AtomId;
using model::AtomValenceError;
using model::BondOrder;

bool flag_at(std::span<const std::uint8_t> flags, std::uint64_t index) {
  return index < flags.size() && flags[index] != 0;
}

std::optional<std::uint64_t> bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

KekulizeError valence_error(AtomValenceError error) {
  return KekulizeError::Valence{std::move(error)};
}

// ---- ring systems ---------------------------------------------------------------

// Systems of rings joined through shared bonds, found depth first from the
// lowest unreached ring, neighbours in ascending ring index; each system lists
// its rings in the order they were reached.
std::vector<std::vector<std::size_t>> ring_systems(const KekuleRings& rings,
                                                   std::size_t bond_count) {
  const std::size_t ring_count = rings.bonds.size();
  std::vector<std::vector<std::size_t>> rings_of_bond(bond_count);
  for (std::size_t r = 0; r < ring_count; ++r) {
    for (const std::uint64_t bond : rings.bonds[r]) {
      if (bond < bond_count) rings_of_bond[bond].push_back(r);
    }
  }
  std::vector<std::vector<std::size_t>> neighbors(ring_count);
  for (std::size_t r = 0; r < ring_count; ++r) {
    for (const std::uint64_t bond : rings.bonds[r]) {
      if (bond >= bond_count) continue;
      for (const std::size_t other : rings_of_bond[bond]) {
        if (other != r) neighbors[r].push_back(other);
      }
    }
    std::sort(neighbors[r].begin(), neighbors[r].end());
    neighbors[r].erase(std::unique(neighbors[r].begin(), neighbors[r].end()), neighbors[r].end());
  }

  std::vector<std::vector<std::size_t>> systems;
  std::vector<std::uint8_t> reached(ring_count, 0);
  for (std::size_t start = 0; start < ring_count; ++start) {
    if (reached[start] != 0) continue;
    std::vector<std::size_t> system;
    // (ring, next neighbour position): an explicit stack keeps the
    // recursion's visiting order without its depth.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
    reached[start] = 1;
    system.push_back(start);
    while (!stack.empty()) {
      auto& [ring, next] = stack.back();
      if (next == neighbors[ring].size()) {
        stack.pop_back();
        continue;
      }
      const std::size_t neighbor = neighbors[ring][next++];
      if (reached[neighbor] != 0) continue;
      reached[neighbor] = 1;
      system.push_back(neighbor);
      stack.emplace_back(neighbor, 0);
    }
    systems.push_back(std::move(system));
  }
  return systems;
}

// ---- per-atom facts ---------------------------------------------------------------

class Examiner {
 public:
  Examiner(model::TopologyBlock& topology, const RingInfo& ring_info, const ValenceRows& valences)
      : topology_(topology), ring_info_(ring_info), valences_(valences) {}

  bool is_dummy(std::uint64_t atom) const { return topology_.atoms[atom].atomic_number == 0; }

  // The atom's aromatic flag, or an aromatic bond (by flag or by order).
  bool has_aromaticity(std::uint64_t atom) const {
    if (topology_.atoms[atom].body.is_aromatic) return true;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      if (entry.bond.value >= topology_.bonds.size()) continue;
      const model::Bond& bond = topology_.bonds[entry.bond.value];
      if (bond.is_aromatic || bond.order == BondOrder::Aromatic) return true;
    }
    return false;
  }

  bool is_involved(std::uint64_t atom) const { return is_dummy(atom) || has_aromaticity(atom); }

  std::uint64_t ring_count(std::uint64_t atom) const {
    return atom < ring_info_.atom_members.size() ? ring_info_.atom_members[atom].size() : 0;
  }

  // Rings of the whole ring information that hold no aromatic atom confined
  // to that one ring; a dummy atom's plain rings tell whether its
  // neighbourhood decides its double bond.
  std::uint64_t plain_ring_count(std::uint64_t atom) {
    if (!ring_flags_) compute_ring_flags();
    if (atom >= ring_info_.atom_members.size()) return 0;
    std::uint64_t count = 0;
    for (const std::uint64_t ring : ring_info_.atom_members[atom]) {
      if (ring < ring_flags_->size() && (*ring_flags_)[ring] != 0) ++count;
    }
    return count;
  }

  model::TopologyBlock& topology() { return topology_; }
  const ValenceRows& valences() const { return valences_; }

 private:
  void compute_ring_flags() {
    ring_flags_.emplace(ring_info_.atom_rings.size(), 1);
    for (std::size_t r = 0; r < ring_info_.atom_rings.size(); ++r) {
      for (const std::uint64_t atom : ring_info_.atom_rings[r]) {
        if (atom < topology_.atoms.size() && has_aromaticity(atom) && ring_count(atom) == 1) {
          (*ring_flags_)[r] = 0;
          break;
        }
      }
    }
  }

  model::TopologyBlock& topology_;
  const RingInfo& ring_info_;
  const ValenceRows& valences_;
  std::optional<std::vector<std::uint8_t>> ring_flags_;
};

// What one bond adds to the bond-order sum of an atom.
enum class BondRole { Counted, Ignored, Bad };

struct BondContribution {
  BondRole role = BondRole::Ignored;
  std::int32_t value = 0;
};

BondContribution bond_contribution(const model::Bond& bond, std::uint64_t atom) {
  if (bond.begin.value != atom && bond.end.value != atom) return {};
  const bool is_end = bond.end.value == atom;
  switch (bond.order) {
    case BondOrder::Single: return {BondRole::Counted, 1};
    case BondOrder::Double: return {BondRole::Counted, 2};
    case BondOrder::Triple: return {BondRole::Counted, 3};
    case BondOrder::Quadruple: return {BondRole::Counted, 4};
    case BondOrder::Quintuple: return {BondRole::Counted, 5};
    case BondOrder::Hextuple: return {BondRole::Counted, 6};
    case BondOrder::OneAndHalf: return {BondRole::Counted, 2};
    case BondOrder::TwoAndHalf: return {BondRole::Counted, 3};
    case BondOrder::ThreeAndHalf: return {BondRole::Counted, 4};
    case BondOrder::FourAndHalf: return {BondRole::Counted, 5};
    case BondOrder::FiveAndHalf: return {BondRole::Counted, 6};
    case BondOrder::Aromatic: return {BondRole::Counted, 2};
    // A dative bond counts for its acceptor only.
    case BondOrder::DativeOne:
    case BondOrder::Dative: return is_end ? BondContribution{BondRole::Counted, 1} : BondContribution{};
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero: return {};
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other: return {BondRole::Bad, 0};
  }
  return {BondRole::Bad, 0};
}

bool is_candidate_bond(const model::Bond& bond) {
  return bond.is_aromatic && (bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
                              bond.order == BondOrder::Aromatic);
}

// Elements whose charge counts against their valence the other way round:
// for these a positive charge lowers the target valence. Carbon loses valence
// with either sign.
bool charge_lowers_valence(std::uint8_t z) {
  return z == 3 || z == 4 || z == 5 || z == 11 || z == 12 || z == 13 || (z >= 19 && z <= 22) ||
         (z >= 30 && z <= 32) || (z >= 37 && z <= 41) || (z >= 48 && z <= 51) ||
         (z >= 55 && z <= 61) || z == 72 || z == 73 || (z >= 80 && z <= 83) ||
         (z >= 87 && z <= 93) || z >= 104;
}

std::expected<std::int32_t, KekulizeError> checked_add(std::int32_t a, std::int32_t b,
                                                       std::uint64_t atom, std::string_view field) {
  std::int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return std::unexpected(KekulizeError::IntegerOverflow{AtomId(atom), field});
  }
  return sum;
}

std::expected<std::int32_t, KekulizeError> checked_count(std::uint64_t count, std::uint64_t atom,
                                                         std::string_view field) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(KekulizeError::IntegerOverflow{AtomId(atom), field});
  }
  return static_cast<std::int32_t>(count);
}

// What the walk over an atom's bonds found.
struct BondSurvey {
  std::int32_t sum = 0;  // candidate bonds count 1, other bonds their order value
  std::uint64_t examined_plain_neighbors = 0;
  std::uint64_t ignored = 0;
};

#define KEKULIZE_TRY(var, expr)                                 \
  auto var##_result = (expr);                                   \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  const auto var = *var##_result

std::expected<BondSurvey, KekulizeError> survey_bonds(Examiner& examiner, std::uint64_t atom,
                                                      std::span<const std::uint8_t> examined,
                                                      std::vector<std::uint8_t>& candidate_bonds) {
  const model::TopologyBlock& topology = examiner.topology();
  BondSurvey survey;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const std::uint64_t neighbor = entry.neighbor.value;
    if (neighbor < topology.atoms.size() && !examiner.is_dummy(neighbor) &&
        !topology.atoms[neighbor].body.is_aromatic && flag_at(examined, neighbor)) {
      ++survey.examined_plain_neighbors;
    }
    if (entry.bond.value >= topology.bonds.size()) {
      ++survey.ignored;
      continue;
    }
    const model::Bond& bond = topology.bonds[entry.bond.value];
    if (is_candidate_bond(bond)) {
      candidate_bonds[entry.bond.value] = 1;
      KEKULIZE_TRY(sum, checked_add(survey.sum, 1, atom, "candidate bond-order sum"));
      survey.sum = sum;
      continue;
    }
    const BondContribution contribution = bond_contribution(bond, atom);
    switch (contribution.role) {
      case BondRole::Counted: {
        KEKULIZE_TRY(sum, checked_add(survey.sum, contribution.value, atom, "candidate bond-order sum"));
        survey.sum = sum;
        break;
      }
      case BondRole::Ignored: ++survey.ignored; break;
      case BondRole::Bad:
        return std::unexpected(
            valence_error(AtomValenceError::BadBondType{entry.bond, bond.order}));
    }
  }
  return survey;
}

// Whether one more bond order brings the atom exactly to its target valence
// (the valence its element allows at its charge that its current valence
// fits under).
std::expected<bool, KekulizeError> needs_double_bond(Examiner& examiner, std::uint64_t atom,
                                                     const BondSurvey& survey) {
  const model::TopologyBlock& topology = examiner.topology();
  const model::Atom& row = topology.atoms[atom];
  const ValenceRows& rows = examiner.valences();
  if (atom >= rows.explicit_valence.size() || rows.explicit_valence[atom] < 0) {
    return std::unexpected(
        valence_error(AtomValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}));
  }
  if (atom >= rows.implicit_hydrogens.size() || rows.implicit_hydrogens[atom] < 0) {
    return std::unexpected(
        valence_error(AtomValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}));
  }
  const std::int32_t explicit_valence = rows.explicit_valence[atom];
  const std::int32_t implicit_hydrogens = rows.implicit_hydrogens[atom];
  const std::int32_t radicals = row.body.radical_electrons;

  KEKULIZE_TRY(total_hydrogens, checked_add(row.body.explicit_hydrogens, implicit_hydrogens, atom,
                                            "total hydrogen count"));
  KEKULIZE_TRY(sum, checked_add(survey.sum, total_hydrogens, atom,
                                "candidate bond-order and hydrogen sum"));

  const std::int32_t charge = row.body.formal_charge;
  std::int32_t q = charge;
  if (row.atomic_number == 6) {
    q = -std::abs(charge);
  } else if (charge_lowers_valence(row.atomic_number)) {
    q = -charge;
  }

  auto element = element_row(row.atomic_number, "valences");
  if (!element) return std::unexpected(valence_error(std::move(element.error())));
  const std::vector<std::int32_t>& allowed = (*element)->valences;
  if (allowed.empty()) {
    return std::unexpected(
        valence_error(AtomValenceError::PeriodicTableLookup{row.atomic_number, "valences"}));
  }
  KEKULIZE_TRY(default_target, checked_add(allowed[0], q, atom, "charged default valence"));
  std::int32_t target = default_target;

  const std::int64_t valence =
      static_cast<std::int64_t>(explicit_valence) + (row.body.no_implicit ? 0 : implicit_hydrogens);
  if (valence > target) {
    for (std::size_t k = 1; k < allowed.size() && allowed[k] > 0; ++k) {
      KEKULIZE_TRY(alternate, checked_add(allowed[k], q, atom, "charged alternate valence"));
      target = alternate;
      if (target >= valence) break;
    }
  }

  const std::size_t neighbor_count = model::adjacency_neighbors(topology.adjacency, atom).size();
  KEKULIZE_TRY(degree, checked_count(neighbor_count, atom, "atom degree"));
  KEKULIZE_TRY(ignored, checked_count(survey.ignored, atom, "ignored-neighbor count"));
  KEKULIZE_TRY(with_hydrogens, checked_add(degree, implicit_hydrogens, atom, "total degree"));
  KEKULIZE_TRY(total_degree, checked_add(with_hydrogens, -ignored, atom, "total degree"));

  // Hypervalent nitrogen-group atom with three neighbours drawn aromatic
  // (as in a nitro-like ring nitrogen): it takes its five-valent form.
  const std::uint8_t z = row.atomic_number;
  if (valence == 5 && sum == 4 && target == 3 && radicals == 0 && total_degree == 3 && q == 0 &&
      total_hydrogens == 0 && (z == 7 || z == 15 || z == 33)) {
    target = 5;
  }

  const std::int64_t wide_sum = sum;
  if (static_cast<std::int64_t>(total_degree) + radicals >= target) return false;
  if (target == wide_sum + radicals + 1) return true;
  return radicals == 0 && row.body.no_implicit && target == wide_sum + 2;
}

#undef KEKULIZE_TRY

// ---- one system -------------------------------------------------------------------

struct SystemState {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> done;
  std::vector<std::uint8_t> candidates;
  std::vector<std::uint8_t> candidate_bonds;
  std::vector<std::uint64_t> questions;
};

std::expected<SystemState, KekulizeError> system_atoms(const KekuleRings& rings,
                                                       std::span<const std::size_t> system,
                                                       std::uint64_t atom_count) {
  SystemState state;
  std::vector<std::uint8_t> listed(atom_count, 0);
  for (const std::size_t ring : system) {
    for (const std::uint64_t atom : rings.atoms[ring]) {
      if (atom >= atom_count) {
        return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), atom_count});
      }
      if (listed[atom] != 0) continue;
      listed[atom] = 1;
      state.atoms.push_back(atom);
    }
  }
  return state;
}

// Decides the candidates, candidate bonds, questions and done atoms of one
// system (all empty when no atom of the system is aromatic or a dummy).
std::expected<void, KekulizeError> examine_system(Examiner& examiner, SystemState& state) {
  const model::TopologyBlock& topology = examiner.topology();
  state.candidates.assign(topology.atoms.size(), 0);
  state.candidate_bonds.assign(topology.bonds.size(), 0);
  const bool involved = std::any_of(state.atoms.begin(), state.atoms.end(),
                                    [&](std::uint64_t atom) { return examiner.is_involved(atom); });
  if (!involved) return {};

  std::vector<std::uint8_t> examined(topology.atoms.size(), 0);
  for (const std::uint64_t atom : state.atoms) {
    examined[atom] = 1;
    if (!examiner.is_involved(atom)) {
      state.done.push_back(atom);
      continue;
    }
    auto survey = survey_bonds(examiner, atom, examined, state.candidate_bonds);
    if (!survey) return std::unexpected(std::move(survey.error()));
    const std::uint64_t rings = examiner.ring_count(atom);
    if (examiner.is_dummy(atom) && survey->examined_plain_neighbors < rings &&
        examiner.plain_ring_count(atom) < rings) {
      state.candidates[atom] = 1;
      state.questions.push_back(atom);
      continue;
    }
    auto needs = needs_double_bond(examiner, atom, *survey);
    if (!needs) return std::unexpected(std::move(needs.error()));
    if (*needs) state.candidates[atom] = 1;
  }
  return {};
}

// Advances a binary counter over the question positions (bit k = question
// k); false once every non-empty subset has been produced.
bool next_subset(std::vector<std::uint8_t>& bits) {
  for (std::uint8_t& bit : bits) {
    if (bit == 0) {
      bit = 1;
      return true;
    }
    bit = 0;
  }
  return false;
}

// Retries a failed system with subsets of its questions released, in binary
// counting order; the number of retries doubles with each question.
std::expected<bool, KekulizeError> retry_with_questions(model::TopologyBlock& topology,
                                                        const SystemState& state,
                                                        std::span<const std::uint64_t> ranks,
                                                        std::uint32_t max_backtracks) {
  std::vector<std::uint8_t> in_system(topology.atoms.size(), 0);
  for (const std::uint64_t atom : state.atoms) in_system[atom] = 1;
  std::vector<std::uint8_t> subset(state.questions.size(), 0);
  const std::vector<std::uint8_t> no_double_bonds(topology.bonds.size(), 0);
  while (next_subset(subset)) {
    for (model::Bond& bond : topology.bonds) {
      if (bond.is_aromatic && bond.order != BondOrder::Single && in_system[bond.begin.value] != 0 &&
          in_system[bond.end.value] != 0) {
        bond.order = BondOrder::Single;
      }
    }
    std::vector<std::uint8_t> candidates = state.candidates;
    for (std::size_t k = 0; k < subset.size(); ++k) {
      if (subset[k] != 0) candidates[state.questions[k]] = 0;
    }
    auto searched = kekulize_search(topology, state.atoms, candidates, no_double_bonds, {}, ranks,
                                    max_backtracks);
    if (!searched) return std::unexpected(std::move(searched.error()));
    if (searched->success) return true;
  }
  return false;
}

std::vector<AtomId> flagged_atoms(std::span<const std::uint8_t> flags) {
  std::vector<AtomId> atoms;
  for (std::size_t a = 0; a < flags.size(); ++a) {
    if (flags[a] != 0) atoms.emplace_back(a);
  }
  return atoms;
}

}  // namespace

std::expected<KekuleRings, KekulizeError> select_kekulize_rings(
    const model::TopologyBlock& topology, const RingRows& ring_atoms,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags) {
  // Rings with a wedge-begin atom are gathered in reverse order of discovery
  // and go first, so that the search starts at the stereo notation.
  std::vector<std::vector<std::uint64_t>> wedged;
  std::vector<std::vector<std::uint64_t>> plain;
  for (const RingRows::Row ring : ring_atoms) {
    const bool all_selected = std::all_of(ring.begin(), ring.end(), [&](std::uint64_t atom) {
      return flag_at(atom_mask, atom);
    });
    const bool has_real_atom = std::any_of(ring.begin(), ring.end(), [&](std::uint64_t atom) {
      return !flag_at(dummy_flags, atom);
    });
    if (!all_selected || !has_real_atom) continue;
    const auto first_wedge = std::find_if(ring.begin(), ring.end(), [&](std::uint64_t atom) {
      return flag_at(wedge_begin_flags, atom);
    });
    if (first_wedge == ring.end()) {
      plain.emplace_back(ring.begin(), ring.end());
      continue;
    }
    std::vector<std::uint64_t> rotated(first_wedge, ring.end());
    rotated.insert(rotated.end(), ring.begin(), first_wedge);
    wedged.push_back(std::move(rotated));
  }
  std::vector<std::vector<std::uint64_t>> ordered(wedged.rbegin(), wedged.rend());
  ordered.insert(ordered.end(), plain.begin(), plain.end());

  KekuleRings selected;
  for (std::vector<std::uint64_t>& ring : ordered) {
    std::vector<std::uint64_t> bonds;
    bonds.reserve(ring.size());
    bool bonds_selected = true;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const std::uint64_t begin = ring[k];
      const std::uint64_t end = ring[(k + 1) % ring.size()];
      const auto bond = bond_between(topology, begin, end);
      if (!bond) {
        return std::unexpected(KekulizeError::RingFinding{
            RingInfoError::ExpectedBondNotFound{AtomId(begin), AtomId(end)}});
      }
      if (!flag_at(bond_mask, *bond)) bonds_selected = false;
      bonds.push_back(*bond);
    }
    if (!bonds_selected) continue;
    selected.atoms.push_back(std::move(ring));
    selected.bonds.push_back(std::move(bonds));
  }
  return selected;
}

std::expected<CandidateOutcome, KekulizeError> mark_kekulize_candidates(
    model::TopologyBlock& topology, const KekuleRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks) {
  Examiner examiner(topology, ring_info, valences);
  const std::vector<std::uint8_t> no_double_bonds(topology.bonds.size(), 0);
  for (const std::vector<std::size_t>& system : ring_systems(rings, topology.bonds.size())) {
    auto state = system_atoms(rings, system, topology.atoms.size());
    if (!state) return std::unexpected(std::move(state.error()));
    if (auto examined = examine_system(examiner, *state); !examined) {
      return std::unexpected(std::move(examined.error()));
    }
    for (std::size_t b = 0; b < state->candidate_bonds.size(); ++b) {
      if (state->candidate_bonds[b] != 0) topology.bonds[b].order = BondOrder::Single;
    }
    auto searched = kekulize_search(topology, state->atoms, state->candidates, no_double_bonds,
                                    state->done, ranks, max_backtracks);
    if (!searched) return std::unexpected(std::move(searched.error()));
    if (searched->success) continue;
    if (!state->questions.empty()) {
      auto retried = retry_with_questions(topology, *state, ranks, max_backtracks);
      if (!retried) return std::unexpected(std::move(retried.error()));
      if (*retried) continue;
    }
    return CandidateOutcome{flagged_atoms(state->candidates), false};
  }
  return CandidateOutcome{{}, true};
}

}  // namespace tarvex::core
