#include "core/sanitize/sanitize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/thread_rows.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/elements/radicals.hpp"
#include "core/elements/valence_row_check.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/sanitize/sanitize_steps.hpp"
#include "core/sanitize/sanitize_stereo.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "core/stereo/stereo_groups.hpp"

namespace tarvex::core {

namespace {

using errors::PropertyCacheError;

SanitizeError sanitize_properties_failure(model::AtomValenceError error) {
  return SanitizeError::Properties{.stage = SanitizeStage::Properties,
                                   .source = PropertyCacheError::Valence{std::move(error)}};
}

// What the valence rules read of the rows (each atom's own entries, each
// bond's order, aromatic flag and ends), taken right after the strict
// valence assignment together with its rows. An atom whose entries and bonds
// read the same at the final check has the same valences and passes the
// strict rules again, so only the others are computed anew.
struct ValenceInputs {
  struct BondKey {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint32_t order = 0;
    friend bool operator==(const BondKey&, const BondKey&) = default;
  };
  std::vector<std::uint64_t> atoms;
  std::vector<BondKey> bonds;
  std::vector<std::int32_t> explicit_valence;
  std::vector<std::int32_t> implicit_hydrogens;
  // Per atom, when the strict rows were found by one pass over the bonds:
  // the bond contributions of its row in half units (empty otherwise).
  // Brought up to date with the bonds before the hydrogen adjustment.
  std::vector<std::int32_t> bond_half_sums;
  std::vector<std::uint8_t> changed_atom;
  // `changed_atom` holds what compare_bonds found for the bonds as they are.
  bool bonds_compared = false;
  // Per atom, set by the hydrogen adjustment: the final row is known to be
  // the strict one (empty when the adjustment did not run last).
  std::vector<std::uint8_t> strict_rows;
  std::uint64_t adjacency_entries = 0;
  std::uint64_t adjacency_offsets = 0;
  // Every atom has its index as id, which the comparison relies on.
  bool usable = false;

  void release_large_rows() {
    release_if_large(atoms, bonds, explicit_valence, implicit_hydrogens, bond_half_sums,
                     changed_atom, strict_rows);
  }
};

// The working rows a run keeps with the thread between calls.
struct RunRows {
  ValenceInputs valence_inputs;
  AromaticAtomSet aromatic_atoms;
  // The atoms kekulization changed (empty when it changed none).
  std::vector<std::uint8_t> kekulized_atoms;

  void release_large_rows() {
    valence_inputs.release_large_rows();
    release_if_large(aromatic_atoms.words, kekulized_atoms);
  }
};

// The fields the valence rules read of an atom (charge, stored hydrogens,
// aromatic and no-implicit flags, radicals) lead its body as single bytes, so
// the key takes the first eight bytes in one load, the three bytes between
// them (chirality and the implicit-hydrogen flag, which the rules do not
// read) masked out and the element written in their place. The body is not
// of standard layout for every compiler (its owning pointers, further on,
// are not for clang), where offsetof is conditionally supported; g++ and
// clang both give the offsets, which these checks hold to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(model::AtomProperties, formal_charge) == 0 &&
              offsetof(model::AtomProperties, explicit_hydrogens) == 1 &&
              offsetof(model::AtomProperties, chiral_tag) == 2 &&
              offsetof(model::AtomProperties, unknown_stereo) == 3 &&
              offsetof(model::AtomProperties, implicit_hydrogen) == 4 &&
              offsetof(model::AtomProperties, is_aromatic) == 5 &&
              offsetof(model::AtomProperties, no_implicit) == 6 &&
              offsetof(model::AtomProperties, radical_electrons) == 7);
#pragma GCC diagnostic pop

constexpr std::uint64_t kValenceBytes = std::bit_cast<std::uint64_t>(
    std::array<std::uint8_t, 8>{0xff, 0xff, 0, 0, 0, 0xff, 0xff, 0xff});
constexpr unsigned kElementShift = std::endian::native == std::endian::little ? 16U : 40U;

std::uint64_t atom_key(const model::Atom& atom) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, &atom.body, sizeof bytes);
  return (bytes & kValenceBytes) | std::uint64_t{atom.atomic_number} << kElementShift;
}

ValenceInputs::BondKey bond_key(const model::Bond& bond) {
  return {.begin = bond.begin.value,
          .end = bond.end.value,
          .order = static_cast<std::uint32_t>(model::code(bond.order)) |
                   (bond.is_aromatic ? 0x100U : 0U)};
}

// `marks`, when given, gets what mark_aromatic_atoms marks, from the same
// walks over the atoms and bonds.
void record_valence_inputs(const model::TopologyBlock& topology, const ValenceRows& rows,
                           ValenceInputs& inputs, AromaticAtomSet* marks) {
  const std::size_t atom_count = topology.atoms.size();
  inputs.usable = rows.explicit_valence.size() == atom_count &&
                  rows.implicit_hydrogens.size() == atom_count;
  inputs.atoms.resize(atom_count);
  inputs.bonds.resize(topology.bonds.size());
  // AromaticAtomSet::set over words held in a span (none without marks).
  const std::span<std::uint64_t> words =
      marks != nullptr ? std::span<std::uint64_t>(marks->words) : std::span<std::uint64_t>();
  const auto mark = [words](std::uint64_t atom) {
    const std::uint64_t word = atom / 64;
    if (word < words.size()) words[word] |= std::uint64_t{1} << (atom % 64);
  };
  bool ids_are_indices = true;
  for (std::size_t i = 0; i < atom_count; ++i) {
    const model::Atom& atom = topology.atoms[i];
    ids_are_indices = ids_are_indices && atom.id.value == i;
    inputs.atoms[i] = atom_key(atom);
    if (atom.body.is_aromatic) mark(atom.id.value);
  }
  inputs.usable = inputs.usable && ids_are_indices;
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    inputs.bonds[b] = bond_key(bond);
    if (bond.is_aromatic) {
      mark(bond.begin.value);
      mark(bond.end.value);
    }
  }
  inputs.explicit_valence.assign(rows.explicit_valence.begin(), rows.explicit_valence.end());
  inputs.implicit_hydrogens.assign(rows.implicit_hydrogens.begin(), rows.implicit_hydrogens.end());
  inputs.strict_rows.clear();
  inputs.bonds_compared = false;
  inputs.adjacency_entries = topology.adjacency.entries.size();
  inputs.adjacency_offsets = topology.adjacency.offsets.size();
}

// What each order code adds in half units at a bond's begin and at its end
// (-1: nothing), read once from the valence rules.
struct ContributionRows {
  std::array<std::int16_t, 256> at_begin{};
  std::array<std::int16_t, 256> at_end{};
};

ContributionRows read_contribution_rows() {
  ContributionRows rows;
  for (std::size_t code = 0; code < rows.at_begin.size(); ++code) {
    const auto order = static_cast<model::BondOrder>(code);
    rows.at_begin[code] =
        static_cast<std::int16_t>(half_valence_contribution(order, false).value_or(-1));
    rows.at_end[code] =
        static_cast<std::int16_t>(half_valence_contribution(order, true).value_or(-1));
  }
  return rows;
}

// Compares the bonds with those recorded, marking in `changed_atom` the ends
// (then and now) of every bond whose key changed, and brings the recorded
// bond sums up to the bonds: a changed bond moves the sums of its two ends
// by the change of its contribution. The sums are dropped when they cannot
// be brought up that way (a bond's ends moved, or a changed bond has no
// contribution); the adjacency must be the one they were read from. False,
// nothing compared, when the rows cannot be compared or an end lies out of
// range (the final check then walks every atom).
bool compare_bonds(const model::TopologyBlock& topology, ValenceInputs& inputs) {
  static const ContributionRows contributions = read_contribution_rows();
  const std::span<const model::Bond> bonds = topology.bonds;
  const std::size_t atom_count = topology.atoms.size();
  inputs.bonds_compared = false;
  if (!inputs.usable || inputs.atoms.size() != atom_count || bonds.size() != inputs.bonds.size() ||
      topology.adjacency.entries.size() != inputs.adjacency_entries ||
      topology.adjacency.offsets.size() != inputs.adjacency_offsets) {
    return false;
  }
  std::vector<std::int32_t>& sums = inputs.bond_half_sums;
  bool sums_hold = sums.size() == atom_count;
  // Every adjacency entry joined its atom when the rows were recorded (the
  // strict assignment checks that), so the atoms a changed bond can reach
  // are its ends, then and now.
  inputs.changed_atom.assign(atom_count, 0);
  // Held in spans, so that a mark written (a byte, which may alias
  // anything) does not reload the rows.
  const std::span<const ValenceInputs::BondKey> recorded = inputs.bonds;
  const std::span<std::uint8_t> changed_atom = inputs.changed_atom;
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    const ValenceInputs::BondKey now = bond_key(bonds[b]);
    const ValenceInputs::BondKey& then = recorded[b];
    if (now == then) continue;
    for (const std::uint64_t end : {now.begin, now.end, then.begin, then.end}) {
      if (end >= atom_count) return false;
      changed_atom[end] = 1;
    }
    if (!sums_hold) continue;
    const std::size_t code_now = now.order & 0xffU;
    const std::size_t code_then = then.order & 0xffU;
    const int begin_now = contributions.at_begin[code_now];
    const int end_now = contributions.at_end[code_now];
    const int begin_then = contributions.at_begin[code_then];
    const int end_then = contributions.at_end[code_then];
    if (now.begin != then.begin || now.end != then.end || begin_now < 0 || end_now < 0 ||
        begin_then < 0 || end_then < 0) {
      sums_hold = false;
      continue;
    }
    sums[now.begin] += begin_now - begin_then;
    sums[now.end] += end_now - end_then;
  }
  if (!sums_hold) sums.clear();
  inputs.bonds_compared = true;
  return true;
}

// The strict rows of the final check: the recorded rows, with the atoms whose
// entries or bonds changed since computed again in index order (so the first
// failure is the one a check of every atom reports, the unchanged atoms
// having passed already), except those whose final rows in `current` the
// hydrogen adjustment found strict. `current` is taken over when its rows
// fit the atoms, so the result needs no rows of its own. Kept out of the
// pipeline's body, whose many live values would otherwise keep the walk's
// rows in memory.
[[gnu::noinline]] std::expected<ValenceRows, model::AtomValenceError> recheck_valences(
    const model::TopologyBlock& topology, ValenceInputs& inputs, ValenceRows& current) {
  const std::span<const model::Atom> atoms = topology.atoms;
  const std::span<const model::Bond> bonds = topology.bonds;
  if (!inputs.usable || atoms.size() != inputs.atoms.size() ||
      bonds.size() != inputs.bonds.size() ||
      topology.adjacency.entries.size() != inputs.adjacency_entries ||
      topology.adjacency.offsets.size() != inputs.adjacency_offsets) {
    return final_valence_check(topology);
  }
  // The bonds were compared before the hydrogen adjustment, which changes
  // none.
  if (!inputs.bonds_compared && !compare_bonds(topology, inputs)) {
    return final_valence_check(topology);
  }
  const bool take_current = current.explicit_valence.size() == atoms.size() &&
                            current.implicit_hydrogens.size() == atoms.size();
  ValenceRows rows;
  if (take_current) {
    rows = std::move(current);
  } else {
    rows = ValenceRows{.explicit_valence = inputs.explicit_valence,
                       .implicit_hydrogens = inputs.implicit_hydrogens};
  }
  // The walks write only entries of `rows`, so every row is taken once.
  const std::span<const std::uint8_t> changed_atom = inputs.changed_atom;
  const std::span<const std::uint64_t> recorded_atoms = inputs.atoms;
  const std::span<const std::int32_t> recorded_explicit = inputs.explicit_valence;
  const std::span<const std::int32_t> recorded_implicit = inputs.implicit_hydrogens;
  const std::span<const std::uint8_t> strict_rows = inputs.strict_rows;
  const std::span<std::int32_t> explicit_out = rows.explicit_valence;
  const std::span<std::int32_t> implicit_out = rows.implicit_hydrogens;
  const auto unchanged = [&](std::size_t i) {
    return changed_atom[i] == 0 && atoms[i].id.value == i &&
           atom_key(atoms[i]) == recorded_atoms[i];
  };
  const auto found_strict = [&](std::size_t i) {
    return i < strict_rows.size() && strict_rows[i] != 0;
  };
  // The rows known without a calculation first: a walk that calls nothing
  // keeps its rows in registers, and the walk that computes the others (few
  // molecules have any) runs only when there are some.
  // One walk for each source of the rows, so that neither carries the
  // other's rows.
  bool any_to_compute = false;
  if (take_current) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (unchanged(i)) {
        explicit_out[i] = recorded_explicit[i];
        implicit_out[i] = recorded_implicit[i];
      } else if (!found_strict(i)) {
        any_to_compute = true;
      }
    }
  } else {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (unchanged(i)) continue;
      if (found_strict(i)) {
        explicit_out[i] = current.explicit_valence[i];
        implicit_out[i] = current.implicit_hydrogens[i];
      } else {
        any_to_compute = true;
      }
    }
  }
  if (!any_to_compute) return rows;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (unchanged(i) || found_strict(i)) continue;
    const auto valence = calc_atom_valence(atoms, bonds, topology.adjacency, atoms[i].id, true);
    if (!valence) return std::unexpected(valence.error());
    explicit_out[i] = valence->explicit_valence;
    implicit_out[i] = valence->implicit_hydrogens;
  }
  return rows;
}

// The working state of one run, over the caller's topology.
struct Run {
  Run(model::TopologyBlock& topology, SanitizeOperations operations,
      const model::QueryState* query_state)
      : topology(topology), operations(operations), query_state(query_state) {}

  model::TopologyBlock& topology;
  SanitizeOperations operations;
  const model::QueryState* query_state = nullptr;
  ValenceRows valences;
  std::optional<RingInfo> ring_slot;
  // Present when the hydrogen adjustment follows kekulization or aromaticity.
  AromaticAtomSet* aromatic_atoms = nullptr;
  std::optional<std::uint64_t> aromatic_ring_count;
  // Present when the final check runs.
  ValenceInputs* valence_inputs = nullptr;
  // Whether the topology and `valences` are plain for walks, once asked:
  // aromaticity and conjugation change nothing it depends on, so the later
  // steps reuse it.
  std::optional<bool> plain_for_walks;
  // The rings the caller found for this very ring graph, when still true.
  RingInfo* known_rings = nullptr;
  // The bond sums of the valence assignment, one per atom when it found
  // them, as they stand until the hydrogen adjustment, and the atoms whose
  // bonds kekulization changed since.
  const std::vector<std::int32_t>* assigned_bond_sums = nullptr;
  std::vector<std::uint8_t>* kekulized_atoms = nullptr;
  // A step may have rebuilt the adjacency rows.
  bool adjacency_rebuilt = false;
  // The ring slot holds what the symmetrized search gives for the topology
  // (bond rows walked from the atom rows), and no step has changed a bond
  // since.
  bool rings_walked = false;

  [[nodiscard]] bool wants(SanitizeStage stage) const { return operations.contains(stage); }
};

// `rewrote`: set when a clean-up rule ran and may have changed the topology.
// `sums`, when given, serves the standard rules, and is dropped (set to
// null) when the organometallic rule rewrites a bond.
std::expected<void, SanitizeError> run_cleanup(Run& run, const SanitizeFacts& facts,
                                               bool& rewrote, CleanupValenceSums*& sums) {
  const auto cleanup = [&](SanitizeStage stage,
                           bool standard) -> std::expected<void, SanitizeError> {
    if (!run.wants(stage)) return {};
    if (standard && facts.standard_cleanup_done) return {};
    bool organometallic_rewrote = false;
    auto done = sanitize_cleanup_step(run.topology, standard, !standard,
                                      facts.valences_cannot_fail, &organometallic_rewrote,
                                      sums);
    rewrote = rewrote || standard || organometallic_rewrote;
    if (organometallic_rewrote) sums = nullptr;
    if (!done) {
      return std::unexpected(
          SanitizeError::Cleanup{.stage = stage, .source = std::move(done.error())});
    }
    return {};
  };
  if (auto done = cleanup(SanitizeStage::Cleanup, true); !done) return done;
  return cleanup(SanitizeStage::CleanupOrganometallics, false);
}

std::expected<void, SanitizeError> run_kekulize(Run& run) {
  if (!run.wants(SanitizeStage::Kekulize)) return {};
  // Nothing runs between the valence assignment and this step.
  if (auto done = sanitize_kekulize_step(run.topology, run.valences, run.ring_slot,
                                         run.query_state, /*valences_current=*/true,
                                         run.kekulized_atoms);
      !done) {
    return std::unexpected(SanitizeError::Kekulize{.stage = SanitizeStage::Kekulize,
                                                   .source = std::move(done.error())});
  }
  return {};
}

std::expected<void, SanitizeError> run_symm_rings(Run& run) {
  if (!run.wants(SanitizeStage::SymmRings)) return {};
  if (run.known_rings != nullptr) {
    // The search would make the very same record afresh.
    run.ring_slot = std::move(*run.known_rings);
    run.rings_walked = true;
    return {};
  }
  // The search makes the record afresh, membership rows included; rows of
  // a record never initialised would stay in front of its own.
  if (!run.ring_slot) run.ring_slot.emplace();
  run.rings_walked = run.ring_slot->initialized ||
                     (run.ring_slot->atom_rings.empty() && run.ring_slot->bond_rings.empty());
  if (auto done = fill_symmetrized_sssr_rings(ring_graph_view(run.topology), *run.ring_slot,
                                              /*include_dative=*/false);
      !done) {
    return std::unexpected(
        SanitizeError::Rings{.stage = SanitizeStage::SymmRings, .source = std::move(done.error())});
  }
  return {};
}

std::expected<void, SanitizeError> run_radicals(Run& run) {
  if (!run.wants(SanitizeStage::FindRadicals)) return {};
  // Only atoms that take no implicit hydrogens (dummies aside) are looked
  // at; without one every count stays as it is and nothing can fail.
  if (std::ranges::none_of(run.topology.atoms, [](const model::Atom& atom) {
        return atom.body.no_implicit && atom.atomic_number != 0;
      })) {
    return {};
  }
  // A failure leaves the topology to be dropped, so counts are written as
  // they are found. Only kekulization changes bonds between the valence
  // assignment and this step, so the other atoms' bond sums stand.
  std::span<const std::int32_t> bond_sums;
  std::span<const std::uint8_t> changed_atoms;
  if (run.assigned_bond_sums != nullptr && run.kekulized_atoms != nullptr) {
    bond_sums = *run.assigned_bond_sums;
    changed_atoms = *run.kekulized_atoms;
  }
  if (auto assigned = assign_radicals_in_place(run.topology, bond_sums, changed_atoms);
      !assigned) {
    return std::unexpected(SanitizeError::Radicals{.stage = SanitizeStage::FindRadicals,
                                                   .source = std::move(assigned.error())});
  }
  return {};
}

std::expected<void, SanitizeError> run_aromaticity(Run& run) {
  constexpr SanitizeStage stage = SanitizeStage::SetAromaticity;
  if (!run.wants(stage)) return {};
  if (!run.ring_slot) {
    auto rings = symmetrized_sssr_rings(ring_graph_view(run.topology), /*include_dative=*/false);
    if (!rings) {
      return std::unexpected(
          SanitizeError::Rings{.stage = stage, .source = std::move(rings.error())});
    }
    run.ring_slot = std::move(*rings);
    run.rings_walked = true;
  }
  // Perception turns only single and double bonds aromatic and leaves the
  // rows alone, so the topology stays as plain for walks as it was, and the
  // conjugation and hybridization steps that follow take the answer found
  // here.
  if (run.wants(SanitizeStage::SetConjugation) || run.wants(SanitizeStage::SetHybridization)) {
    run.plain_for_walks = is_plain_for_walks(run.topology, run.valences);
  }
  auto perceived = sanitize_aromaticity_in_place(run.topology, *run.ring_slot, run.valences,
                                                 run.query_state, run.rings_walked,
                                                 run.plain_for_walks);
  if (!perceived) {
    return std::unexpected(
        SanitizeError::Aromaticity{.stage = stage, .source = std::move(perceived.error())});
  }
  run.aromatic_ring_count = *perceived;
  if (run.aromatic_atoms != nullptr) mark_aromatic_atoms(run.topology, *run.aromatic_atoms);
  return {};
}

std::expected<void, SanitizeError> run_conjugation(Run& run) {
  if (!run.wants(SanitizeStage::SetConjugation)) return {};
  if (!run.plain_for_walks) run.plain_for_walks = is_plain_for_walks(run.topology, run.valences);
  if (auto done = set_conjugation(run.topology, run.valences, *run.plain_for_walks); !done) {
    return std::unexpected(SanitizeError::Conjugation{.stage = SanitizeStage::SetConjugation,
                                                      .source = std::move(done.error())});
  }
  return {};
}

std::expected<void, SanitizeError> run_hybridization(Run& run) {
  if (!run.wants(SanitizeStage::SetHybridization)) return {};
  const bool plain = run.plain_for_walks ? *run.plain_for_walks
                                         : is_plain_for_walks(run.topology, run.valences);
  if (auto done = set_hybridization(run.topology, run.valences, plain); !done) {
    return std::unexpected(SanitizeError::Hybridization{.stage = SanitizeStage::SetHybridization,
                                                        .source = std::move(done.error())});
  }
  return {};
}

// Whether the atropisomer clean-up would leave everything as it is: no bond
// carries an axis, and the hybridization rows it reads are the stored ones
// (taken as they are, which cannot fail) rather than a typing run of its own.
bool atropisomer_cleanup_is_idle(const model::TopologyBlock& topology) {
  if (!topology.atoms.empty() &&
      topology.atoms.front().body.hybridization == model::Hybridization::Unspecified) {
    return false;
  }
  return std::ranges::none_of(topology.bonds, [](const model::Bond& bond) {
    return is_atropisomer_stereo(bond.stereo);
  });
}

std::expected<void, SanitizeError> run_atropisomers(Run& run) {
  if (!run.wants(SanitizeStage::CleanupAtropisomers)) return {};
  if (atropisomer_cleanup_is_idle(run.topology)) return {};
  // The rows are read from the atoms, where the hybridization step wrote
  // its codes.
  auto rows = atropisomer_hybridization_rows(run.topology, std::nullopt);
  if (!rows) return std::unexpected(std::move(rows.error()));
  run.adjacency_rebuilt = true;
  auto cleaned = cleanup_atropisomers(std::move(run.topology), *rows, std::move(run.ring_slot));
  if (!cleaned) return std::unexpected(std::move(cleaned.error()));
  run.topology = std::move(cleaned->topology);
  run.ring_slot = std::move(cleaned->ring_slot);
  return {};
}

std::expected<void, SanitizeError> run_chirality(Run& run) {
  if (!run.wants(SanitizeStage::CleanupChirality)) return {};
  if (auto cleaned = cleanup_chirality_in_place(run.topology, run.valences); !cleaned) {
    return std::unexpected(SanitizeError::Chirality{.stage = SanitizeStage::CleanupChirality,
                                                    .source = std::move(cleaned.error())});
  }
  return {};
}

std::expected<void, SanitizeError> run_adjust_hs(Run& run) {
  if (!run.wants(SanitizeStage::AdjustHs)) return {};
  std::span<const std::int32_t> bond_half_sums;
  if (run.valence_inputs != nullptr && compare_bonds(run.topology, *run.valence_inputs) &&
      run.aromatic_atoms != nullptr && !run.adjacency_rebuilt) {
    bond_half_sums = run.valence_inputs->bond_half_sums;
  }
  // The atoms had their indices as ids when their entries were recorded,
  // and no step since writes an id or an atom row, unless the atropisomer
  // clean-up rebuilt the topology.
  const bool ids_are_indices = run.valence_inputs != nullptr && run.valence_inputs->usable &&
                               !run.adjacency_rebuilt &&
                               run.valence_inputs->atoms.size() == run.topology.atoms.size();
  if (auto adjusted = adjust_hydrogens_in_place(
          run.topology, run.valences, run.aromatic_atoms,
          run.valence_inputs != nullptr ? &run.valence_inputs->strict_rows : nullptr,
          bond_half_sums, ids_are_indices);
      !adjusted) {
    return std::unexpected(SanitizeError::AdjustHs{.stage = SanitizeStage::AdjustHs,
                                                   .source = std::move(adjusted.error())});
  }
  return {};
}

}  // namespace

std::expected<SanitizeOperations, SanitizeError> checked_sanitize_operations(std::uint32_t bits) {
  if (bits == sanitize_operations::all.bits || (bits & ~sanitize_operations::known_bits) == 0) {
    return SanitizeOperations{bits};
  }
  return std::unexpected(SanitizeError::InvalidOperations{
      .bits = bits, .unknown_bits = bits & ~sanitize_operations::known_bits});
}

std::expected<void, SanitizeError> clear_topology_computed_props(model::TopologyBlock& topology) {
  // An empty store holds no list of computed keys, so it is passed over
  // without a key lookup.
  for (model::Atom& atom : topology.atoms) {
    if (atom.body.props.empty()) continue;
    if (auto done = model::clear_computed_props(atom.body.props); !done) {
      return std::unexpected(SanitizeError::AtomProperty{atom_property_error(done.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.properties.empty()) continue;
    if (auto done = model::clear_computed_props(bond.properties); !done) {
      return std::unexpected(SanitizeError::BondProperty{bond_property_error(done.error())});
    }
  }
  return {};
}

std::expected<SanitizedTopology, SanitizeError> sanitize_topology_in_place(
    model::TopologyBlock& topology, SanitizeOperations operations,
    const model::QueryState* query_state, SanitizeFacts facts) {
  Run run(topology, operations, query_state);
  if (!facts.computed_props_cleared) {
    if (auto done = clear_topology_computed_props(run.topology); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // When the standard rules run, every atom's plain valence reading is
  // found first, in the valence rows: the rules read their valences from it
  // and keep it up to date, and the valence assignment then starts from it.
  CleanupValenceSums cleanup_sums;
  CleanupValenceSums* sums = nullptr;
  if (run.wants(SanitizeStage::Cleanup) && !facts.standard_cleanup_done) {
    const std::size_t atom_count = run.topology.atoms.size();
    run.valences.explicit_valence.resize(atom_count);
    run.valences.implicit_hydrogens.resize(atom_count);
    cleanup_sums = CleanupValenceSums{.half_sums = run.valences.explicit_valence,
                                      .aromatic = run.valences.implicit_hydrogens};
    if (plain_valence_sums(run.topology.atoms, run.topology.bonds, run.topology.adjacency,
                           cleanup_sums.half_sums, cleanup_sums.aromatic)) {
      sums = &cleanup_sums;
    }
  }
  bool rewrote = false;
  if (auto done = run_cleanup(run, facts, rewrote, sums); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (!rewrote) run.known_rings = facts.symmetrized_rings;

  // Valences are needed by every later step, so they are computed whatever
  // the flags; only the final check is optional. Strict rows the caller
  // computed for this very topology are taken as they are.
  const ThreadRows<RunRows> rows;
  // The bond sums of the assignment are kept for the hydrogen adjustment.
  std::vector<std::int32_t>& bond_half_sums = rows->valence_inputs.bond_half_sums;
  bond_half_sums.clear();
  if (facts.strict_valences != nullptr && facts.standard_cleanup_done && !rewrote &&
      run.wants(SanitizeStage::Properties)) {
    run.valences = std::move(*facts.strict_valences);
  } else if (sums == nullptr ||
             !valences_from_plain_sums(run.topology.atoms, run.wants(SanitizeStage::Properties),
                                       run.valences, &bond_half_sums)) {
    auto valences =
        assign_valences(run.topology.atoms, run.topology.bonds, run.topology.adjacency,
                        run.wants(SanitizeStage::Properties), &bond_half_sums);
    if (!valences) return std::unexpected(sanitize_properties_failure(std::move(valences.error())));
    run.valences = std::move(*valences);
  }
  run.assigned_bond_sums = &bond_half_sums;
  run.kekulized_atoms = &rows->kekulized_atoms;
  run.kekulized_atoms->clear();
  if (run.wants(SanitizeStage::AdjustHs) &&
      (run.wants(SanitizeStage::Kekulize) || run.wants(SanitizeStage::SetAromaticity))) {
    // In the thread's kept words.
    run.aromatic_atoms = &rows->aromatic_atoms;
    run.aromatic_atoms->reset(run.topology.atoms.size());
  }
  if (run.wants(SanitizeStage::Properties)) {
    run.valence_inputs = &rows->valence_inputs;
    record_valence_inputs(run.topology, run.valences, *run.valence_inputs, run.aromatic_atoms);
  } else if (run.aromatic_atoms != nullptr) {
    mark_aromatic_atoms(run.topology, *run.aromatic_atoms);
  }

  for (const auto step :
       {run_kekulize, run_symm_rings, run_radicals, run_aromaticity, run_conjugation,
        run_hybridization, run_atropisomers, run_chirality, run_adjust_hs}) {
    if (auto done = step(run); !done) return std::unexpected(std::move(done.error()));
  }

  // The rings and families stay; the relevant-cycle decomposition they were
  // read from is a working structure of the search (often tens of kilobytes
  // of shortest-path tables) that no later step reuses, so it is not kept.
  if (run.ring_slot) {
    run.ring_slot->decomposition.reset();
    // The record usually outlives the call (molecules keep it), so tables
    // that grew by doubling give their slack back.
    shrink_ring_info(*run.ring_slot);
  }
  SanitizedTopology result{.aromatic_ring_count = run.aromatic_ring_count,
                           .ring_info = std::move(run.ring_slot),
                           .topology = {},
                           .checked_valences = std::nullopt,
                           .unchecked_valences = std::nullopt};
  if (run.wants(SanitizeStage::Properties)) {
    auto checked = recheck_valences(run.topology, *run.valence_inputs, run.valences);
    if (!checked) return std::unexpected(sanitize_properties_failure(std::move(checked.error())));
    result.checked_valences = std::move(*checked);
  } else {
    result.unchecked_valences = std::move(run.valences);
  }
  return result;
}

std::expected<SanitizedTopology, SanitizeError> sanitize_topology(
    model::TopologyBlock topology, SanitizeOperations operations,
    const model::QueryState* query_state, SanitizeFacts facts) {
  auto result = sanitize_topology_in_place(topology, operations, query_state, facts);
  if (result) result->topology = std::move(topology);
  return result;
}

std::expected<SanitizedTopology, SanitizeError> sanitize_working_copy(
    const model::TopologyBlock& topology, SanitizeOperations operations) {
  return sanitize_topology(topology, operations, nullptr);
}

}  // namespace tarvex::core
