#include "core/sanitize/sanitize_steps.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/elements/valence_row_check.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "base/thread_rows.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::HydrogenAdjustmentError;
using errors::KekulizeError;

constexpr KekulizeParams kFirstAttempt{
    .mark_atoms_bonds = true, .canonical = false, .max_backtracks = 100};
constexpr KekulizeParams kRetry{.mark_atoms_bonds = true, .canonical = true, .max_backtracks = 100};

// The failures that depend on the order in which the search visits atoms,
// so that a canonical search may still succeed.
bool worth_retrying(const KekulizeError& error) {
  if (error.get_if<KekulizeError::AromaticAtomOutsideRing>() != nullptr ||
      error.get_if<KekulizeError::NotKekulizable>() != nullptr ||
      error.get_if<KekulizeError::PostconditionValenceMismatch>() != nullptr) {
    return true;
  }
  if (const auto* valence = error.get_if<KekulizeError::Valence>()) {
    return valence->inner->get_if<model::AtomValenceError::InvalidValence>() != nullptr;
  }
  return false;
}

// The rows one kekulization step keeps with the thread between molecules:
// the aromatic marks to restore before a retry, what the valences read
// before the search, the rows to restore, and the selection masks.
struct KekulizeStepRows {
  // The marks of the atoms (by flag or an aromatic bond) and bonds.
  std::vector<std::uint8_t> aromatic_atoms;
  std::vector<std::uint8_t> aromatic_bonds;
  // What the valence of an atom reads that kekulization may change: the
  // order and aromatic flag of every bond, and the aromatic flag of every
  // atom.
  std::vector<model::BondOrder> bond_orders;
  std::vector<std::uint8_t> bond_aromatic;
  std::vector<std::uint8_t> atom_aromatic;
  ValenceRows rows_before;
  std::vector<std::uint8_t> atom_mask;
  std::vector<std::uint8_t> bond_mask;
  std::vector<std::uint8_t> changed;

  void release_large_rows() {
    release_if_large(aromatic_atoms, aromatic_bonds, bond_orders, bond_aromatic, atom_aromatic,
                     rows_before.explicit_valence, rows_before.implicit_hydrogens, atom_mask,
                     bond_mask, changed);
  }
};

void record_aromatic_marks(const model::TopologyBlock& topology, KekulizeStepRows& rows) {
  rows.aromatic_atoms.resize(topology.atoms.size());
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    bool aromatic = topology.atoms[i].body.is_aromatic;
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, static_cast<std::uint64_t>(i))) {
      const model::Bond& bond = topology.bonds[entry.bond.index()];
      aromatic = aromatic || bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
    }
    rows.aromatic_atoms[i] = aromatic ? 1 : 0;
  }
  rows.aromatic_bonds.resize(topology.bonds.size());
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    rows.aromatic_bonds[b] = topology.bonds[b].is_aromatic ? 1 : 0;
  }
}

void record_valence_inputs(const model::TopologyBlock& topology, KekulizeStepRows& rows) {
  rows.bond_orders.resize(topology.bonds.size());
  rows.bond_aromatic.resize(topology.bonds.size());
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    rows.bond_orders[b] = topology.bonds[b].order;
    rows.bond_aromatic[b] = topology.bonds[b].is_aromatic ? 1 : 0;
  }
  rows.atom_aromatic.resize(topology.atoms.size());
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    rows.atom_aromatic[i] = topology.atoms[i].body.is_aromatic ? 1 : 0;
  }
}

// Kekulization keeps the rows it was given for the atoms it changed (its own
// check of the total valence reads them too), but an aromatic atom's valence
// is snapped down to an allowed value that its Kekule bonds need not give:
// an S+ with an aromatic, a single and a double bond counts 3, and 4 plus a
// hydrogen once the aromatic bond is single. Aromaticity perception and the
// later steps must see the Kekule form's own values, so the atoms whose
// bonds or aromatic flag changed are computed again.
std::expected<void, KekulizeError> refresh_kekulized_rows(const model::TopologyBlock& topology,
                                                          KekulizeStepRows& before,
                                                          ValenceRows& valences) {
  const std::size_t atom_count = topology.atoms.size();
  std::vector<std::uint8_t>& changed = before.changed;
  changed.assign(atom_count, 0);
  for (std::size_t i = 0; i < atom_count; ++i) {
    if ((topology.atoms[i].body.is_aromatic ? 1 : 0) != before.atom_aromatic[i]) changed[i] = 1;
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (bond.order == before.bond_orders[b] &&
        (bond.is_aromatic ? 1 : 0) == before.bond_aromatic[b]) {
      continue;
    }
    for (const model::AtomId end : {bond.begin, bond.end}) {
      if (end.value < atom_count) changed[end.value] = 1;
    }
  }
  for (std::size_t i = 0; i < atom_count; ++i) {
    if (changed[i] == 0) continue;
    valences.explicit_valence[i] = -1;
    if (auto refreshed = refresh_atom_valences(topology, model::AtomId(i),
                                               valences.explicit_valence[i],
                                               valences.implicit_hydrogens[i]);
        !refreshed) {
      return std::unexpected(std::move(refreshed.error()));
    }
  }
  return {};
}

void restore_aromatic_marks(model::TopologyBlock& topology, const KekulizeStepRows& marks) {
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (marks.aromatic_bonds[b] == 0) continue;
    topology.bonds[b].is_aromatic = true;
    topology.bonds[b].order = model::BondOrder::Aromatic;
  }
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    if (marks.aromatic_atoms[i] != 0) topology.atoms[i].body.is_aromatic = true;
  }
}

// Whether kekulization would find nothing to do and nothing to report: no
// aromatic atom or bond (by flag or order), current rows of the right length
// without negative entries (which it reports), and query rows, if any, for
// every bond.
bool nothing_to_kekulize(const model::TopologyBlock& topology, const ValenceRows& valences,
                         const model::QueryState* query_state) {
  const std::size_t atom_count = topology.atoms.size();
  if (valences.explicit_valence.size() != atom_count ||
      valences.implicit_hydrogens.size() != atom_count) {
    return false;
  }
  if (query_state != nullptr && query_state->bonds.size() != topology.bonds.size()) return false;
  if (std::ranges::any_of(topology.atoms,
                          [](const model::Atom& atom) { return atom.body.is_aromatic; })) {
    return false;
  }
  // A negative entry sets the sign bit of the union of all entries.
  const std::span<const std::int32_t> explicit_row = valences.explicit_valence;
  const std::span<const std::int32_t> implicit_row = valences.implicit_hydrogens;
  std::int32_t entry_bits = 0;
  for (std::size_t i = 0; i < atom_count; ++i) entry_bits |= explicit_row[i] | implicit_row[i];
  if (entry_bits < 0) return false;
  return std::ranges::none_of(topology.bonds, [](const model::Bond& bond) {
    return bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
  });
}

std::int8_t low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)));
}

// The first atom at or after `from` whose bit is set, or `atom_count` when
// none below it is.
std::size_t next_marked_atom(const AromaticAtomSet& set, std::size_t from,
                             std::size_t atom_count) {
  std::size_t w = from / 64;
  if (w >= set.words.size()) return atom_count;
  std::uint64_t word = set.words[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) {
    if (++w == set.words.size()) return atom_count;
    word = set.words[w];
  }
  return std::min(w * 64 + static_cast<std::size_t>(std::countr_zero(word)), atom_count);
}

// The adjustment of every atom into `adjusted`, whose rows have one entry
// per atom; `adjusted` may be `valences` itself when every atom has its
// index as id (each atom then reads its own row before writing it), which
// `ids_are_indices` tells.
std::expected<void, HydrogenAdjustmentError> adjust_rows(
    model::TopologyBlock& topology, const ValenceRows& valences, ValenceRows& adjusted,
    const AromaticAtomSet* aromatic_atoms, std::vector<std::uint8_t>* strict_rows,
    std::span<const std::int32_t> bond_half_sums, bool ids_are_indices = false) {
  const std::uint64_t atom_count = topology.atoms.size();
  if (strict_rows != nullptr) strict_rows->assign(atom_count, 0);
  // When ids are indices an atom outside the set keeps its own row as it
  // stands, so only the set's atoms are visited (in index order, which
  // keeps the first failure the same); usually a few of many.
  const bool marked_only = aromatic_atoms != nullptr && ids_are_indices;
  for (std::size_t from = 0;; ++from) {
    const std::size_t i =
        marked_only ? next_marked_atom(*aromatic_atoms, from, atom_count) : from;
    if (i >= atom_count) break;
    from = i;
    const model::AtomId id = topology.atoms[i].id;
    const std::size_t row = id.index();
    if (!marked_only && aromatic_atoms != nullptr && !aromatic_atoms->test(id.value)) {
      if (row != i) {
        adjusted.explicit_valence[i] = valences.explicit_valence[row];
        adjusted.implicit_hydrogens[i] = valences.implicit_hydrogens[row];
      }
      continue;
    }
    const bool takes_implicit = !topology.atoms[i].body.no_implicit;
    std::int32_t original_implicit = 0;
    if (takes_implicit) {
      original_implicit = low_byte(valences.implicit_hydrogens[row]);
      if (original_implicit < 0) {
        return std::unexpected(HydrogenAdjustmentError::Valence{
            model::AtomValenceError::ImplicitValenceCacheNotInitialized{id}});
      }
    }
    bool strict_holds = false;
    // An atom flagged aromatic reads as aromatic whatever its bonds, so its
    // plain reading is its bond sum and stored hydrogens.
    std::optional<LenientAtomValence> summed;
    const model::Atom& atom = topology.atoms[i];
    if (!bond_half_sums.empty() && row == i && atom.body.is_aromatic) {
      const std::int64_t half_sum =
          std::int64_t{bond_half_sums[i]} + 2 * std::int64_t{atom.body.explicit_hydrogens};
      summed = lenient_valence_from_plain_sum(atom, half_sum, true, strict_holds);
    }
    // Plain values, not results that may hold an error, so that the summed
    // atoms build and destroy none.
    LenientAtomValence values;
    if (summed) {
      values = *summed;
    } else {
      const auto computed = calc_lenient_atom_valence(topology.atoms, topology.bonds,
                                                      topology.adjacency, id, strict_holds);
      if (!computed) return std::unexpected(HydrogenAdjustmentError::Valence{computed.error()});
      values = *computed;
    }
    std::int32_t explicit_valence = values.explicit_valence;
    const std::int32_t recalculated = values.implicit_hydrogens;
    if (recalculated < original_implicit) {
      const std::uint8_t stored = topology.atoms[i].body.explicit_hydrogens;
      const std::int32_t total = stored + (original_implicit - recalculated);
      if (total < 0 || total > 255) {
        return std::unexpected(HydrogenAdjustmentError::ExplicitHydrogenOverflow{
            .atom = id,
            .original_explicit_hydrogens = stored,
            .original_implicit_valence = original_implicit,
            .recalculated_implicit_valence = recalculated});
      }
      topology.atoms[i].body.explicit_hydrogens = static_cast<std::uint8_t>(total);
      auto recomputed = calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                                              id, false, false);
      if (!recomputed) {
        return std::unexpected(HydrogenAdjustmentError::Valence{std::move(recomputed.error())});
      }
      explicit_valence = *recomputed;
    }
    adjusted.explicit_valence[i] = explicit_valence;
    adjusted.implicit_hydrogens[i] = recalculated;
    // Kept hydrogens leave the atom as the values were computed for; its
    // row is then its strict row, which only the atom's own entries and
    // bonds decide.
    if (strict_rows != nullptr && strict_holds && recalculated >= original_implicit && row == i) {
      (*strict_rows)[i] = 1;
    }
  }
  return {};
}

// The rows' lengths must match the atoms.
std::expected<void, HydrogenAdjustmentError> check_adjustment_rows(
    const model::TopologyBlock& topology, const ValenceRows& valences) {
  const std::uint64_t atom_count = topology.atoms.size();
  if (valences.explicit_valence.size() != atom_count) {
    return std::unexpected(
        HydrogenAdjustmentError::ValenceAssignmentLength{.field = "explicit_valence",
                                                         .actual = valences.explicit_valence.size(),
                                                         .expected = atom_count});
  }
  if (valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(HydrogenAdjustmentError::ValenceAssignmentLength{
        .field = "implicit_hydrogens",
        .actual = valences.implicit_hydrogens.size(),
        .expected = atom_count});
  }
  return {};
}

}  // namespace

void mark_aromatic_atoms(const model::TopologyBlock& topology, AromaticAtomSet& set) {
  // AromaticAtomSet::set over the words held in a span, so that a word
  // written does not reload the row for the next mark.
  const std::span<std::uint64_t> words = set.words;
  const auto mark = [words](std::uint64_t atom) {
    const std::uint64_t word = atom / 64;
    if (word < words.size()) words[word] |= std::uint64_t{1} << (atom % 64);
  };
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.is_aromatic) mark(atom.id.value);
  }
  for (const model::Bond& bond : topology.bonds) {
    if (!bond.is_aromatic) continue;
    mark(bond.begin.value);
    mark(bond.end.value);
  }
}

std::expected<void, KekulizeError> sanitize_kekulize_step(model::TopologyBlock& topology,
                                                          ValenceRows& valences,
                                                          std::optional<RingInfo>& ring_slot,
                                                          const model::QueryState* query_state,
                                                          bool valences_current,
                                                          std::vector<std::uint8_t>* changed_atoms) {
  if (changed_atoms != nullptr) changed_atoms->clear();
  if (valences_current && nothing_to_kekulize(topology, valences, query_state)) return {};
  const ThreadRows<KekulizeStepRows> lease;
  KekulizeStepRows& kept = *lease;
  record_aromatic_marks(topology, kept);
  record_valence_inputs(topology, kept);
  kept.rows_before.explicit_valence.assign(valences.explicit_valence.begin(),
                                           valences.explicit_valence.end());
  kept.rows_before.implicit_hydrogens.assign(valences.implicit_hydrogens.begin(),
                                             valences.implicit_hydrogens.end());
  kept.atom_mask.assign(topology.atoms.size(), 1);
  kept.bond_mask.assign(topology.bonds.size(), 1);
  const std::span<const std::uint8_t> atom_mask = kept.atom_mask;
  const std::span<const std::uint8_t> bond_mask = kept.bond_mask;
  const bool slot_was_empty = !ring_slot.has_value();
  if (slot_was_empty) ring_slot.emplace();

  const auto attempt = [&](const KekulizeParams& params) {
    // The run keeps no decomposition of its rings (and the symmetrized
    // search that usually follows starts afresh).
    RingSource source = RingSource::borrowed_mut(*ring_slot, /*rings_only=*/true);
    return kekulize_aromatic_bonds(topology, valences, source, atom_mask, bond_mask, params,
                                   query_state);
  };
  // The first attempt may have moved hydrogens before it failed, so the
  // retry refreshes the restored rows whatever they were.
  KekulizeParams first = kFirstAttempt;
  first.valences_current = valences_current;
  auto outcome = attempt(first);
  if (!outcome && worth_retrying(outcome.error())) {
    restore_aromatic_marks(topology, kept);
    valences.explicit_valence.assign(kept.rows_before.explicit_valence.begin(),
                                     kept.rows_before.explicit_valence.end());
    valences.implicit_hydrogens.assign(kept.rows_before.implicit_hydrogens.begin(),
                                       kept.rows_before.implicit_hydrogens.end());
    outcome = attempt(kRetry);
  }
  if (slot_was_empty && !ring_slot->initialized) ring_slot.reset();
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  auto refreshed = refresh_kekulized_rows(topology, kept, valences);
  if (refreshed && changed_atoms != nullptr) {
    changed_atoms->assign(kept.changed.begin(), kept.changed.end());
  }
  return refreshed;
}

std::expected<AromaticityStepResult, errors::AromaticityError> sanitize_aromaticity_step(
    model::TopologyBlock topology, const RingInfo& ring_info, const ValenceRows& valences,
    const model::QueryState* query_state) {
  const auto count = sanitize_aromaticity_in_place(topology, ring_info, valences, query_state);
  if (!count) return std::unexpected(count.error());
  return AromaticityStepResult{std::move(topology), *count};
}

std::expected<std::uint64_t, errors::AromaticityError> sanitize_aromaticity_in_place(
    model::TopologyBlock& topology, const RingInfo& ring_info, const ValenceRows& valences,
    const model::QueryState* query_state, bool bond_rows_walked,
    std::optional<bool> plain_for_walks) {
  const std::uint64_t atoms_before = topology.atoms.size();
  const std::uint64_t bonds_before = topology.bonds.size();
  auto count = perceive_aromaticity_in_place(topology, ring_info, 0, 0, /*fused=*/true,
                                             query_state, &valences, bond_rows_walked,
                                             plain_for_walks);
  if (!count) return std::unexpected(std::move(count.error()));
  if (topology.atoms.size() != atoms_before || topology.bonds.size() != bonds_before) {
    return std::unexpected(errors::AromaticityError::UnexpectedTopologyShape{
        .input_atoms = atoms_before,
        .input_bonds = bonds_before,
        .output_atoms = topology.atoms.size(),
        .output_bonds = topology.bonds.size()});
  }
  if (*count > ring_info.ring_count()) {
    return std::unexpected(errors::AromaticityError::AromaticRingCountOutOfRange{
        .model = AromaticityModel::Orvane,
        .actual = *count,
        .maximum = ring_info.ring_count()});
  }
  return *count;
}

std::expected<model::TopologyBlock, errors::ConjugationError> sanitize_conjugation_step(
    model::TopologyBlock topology, const ValenceRows& valences,
    std::optional<bool> plain_for_walks) {
  const bool plain =
      plain_for_walks ? *plain_for_walks : is_plain_for_walks(topology, valences);
  if (auto done = set_conjugation(topology, valences, plain); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return topology;
}

std::expected<std::vector<model::Hybridization>, errors::HybridizationError>
sanitize_hybridization_step(const model::TopologyBlock& topology, const ValenceRows& valences,
                            std::optional<bool> plain_for_walks) {
  const bool plain =
      plain_for_walks ? *plain_for_walks : is_plain_for_walks(topology, valences);
  return hybridization_from_bond_flags(topology, valences, plain);
}

std::expected<AdjustedHydrogens, HydrogenAdjustmentError> adjust_hydrogens_step(
    model::TopologyBlock topology, const ValenceRows& valences,
    const AromaticAtomSet* aromatic_atoms, std::vector<std::uint8_t>* strict_rows) {
  if (auto checked = check_adjustment_rows(topology, valences); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // Row i of the result is the row of atom i's id: a copy of the rows when
  // ids are indices, with the atoms that are recomputed written over.
  ValenceRows adjusted = valences;
  if (auto done = adjust_rows(topology, valences, adjusted, aromatic_atoms, strict_rows, {});
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return AdjustedHydrogens{std::move(topology), std::move(adjusted)};
}

std::expected<void, HydrogenAdjustmentError> adjust_hydrogens_in_place(
    model::TopologyBlock& topology, ValenceRows& valences, const AromaticAtomSet* aromatic_atoms,
    std::vector<std::uint8_t>* strict_rows, std::span<const std::int32_t> bond_half_sums,
    bool ids_are_indices) {
  if (bond_half_sums.size() != topology.atoms.size()) bond_half_sums = {};
  if (auto checked = check_adjustment_rows(topology, valences); !checked) return checked;
  ids_are_indices = ids_are_indices || [&] {
    for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
      if (topology.atoms[i].id.value != i) return false;
    }
    return true;
  }();
  if (ids_are_indices) {
    return adjust_rows(topology, valences, valences, aromatic_atoms, strict_rows, bond_half_sums,
                       /*ids_are_indices=*/true);
  }
  ValenceRows adjusted = valences;
  if (auto done =
          adjust_rows(topology, valences, adjusted, aromatic_atoms, strict_rows, bond_half_sums);
      !done) {
    return done;
  }
  valences = std::move(adjusted);
  return {};
}

std::expected<ValenceRows, model::AtomValenceError> final_valence_check(
    const model::TopologyBlock& topology) {
  return assign_valences_strict(topology);
}

}  // namespace tarvex::core
