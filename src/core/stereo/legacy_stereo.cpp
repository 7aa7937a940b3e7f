#include "core/stereo/legacy_stereo.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/stereo/atropisomer_groups.hpp"
#include "core/stereo/atropisomer_legacy_steps.hpp"
#include "core/stereo/legacy_codes.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/ring_stereo.hpp"
#include "core/stereo/stereo_groups.hpp"
#include "core/stereo/stereo_order.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::StereoError;
using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// A run's ranks and answers, kept with the thread: a run on a drug-sized
// molecule reuses their rows instead of allocating them.
struct LegacyRunRows {
  LegacyRanks ranks;
  void release_large_rows() { release_if_large(ranks.ranks, ranks.possible, ranks.codes); }
};

bool is_legacy_slash(BondDirection direction) {
  return direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight;
}

struct ScanFlags {
  bool stereo_atoms = false;
  bool possible_atoms = false;
  bool stereo_bonds = false;
  bool possible_bonds = false;
  bool double_without_stereo = false;
  // Whether an atom has the tag Other; found by a scan that ends without
  // stereo atoms, which has looked at every atom.
  bool other_tags = false;
  // Whether a double bond held the code Any after the bond scan. Only such
  // a bond can be a terminal one coded Any at the clean-up: the bond pass
  // codes none with an end of one neighbour.
  bool double_any = false;
};

// The scans are kept out of line: inlined into the perception, their walks
// share its registers and keep their counters on the stack.
[[gnu::noinline]] std::expected<void, StereoError> scan_atoms(const model::TopologyBlock& topology,
                                                              const ValenceRows& valences,
                                                              const RingInfo& rings,
                                                              LegacyRanks& run, ScanFlags& flags) {
  // The flags are kept in locals and the rows read through locals: a flag
  // is a byte, and a byte store may alias the rows' bounds, which would be
  // loaded again every turn. Asking an atom may give the answers a row of
  // their own, so they are read again after each.
  bool stereo_atoms = flags.stereo_atoms;
  bool possible_atoms = flags.possible_atoms;
  bool other_tags = flags.other_tags;
  const auto keep = [&] {
    flags.stereo_atoms = stereo_atoms;
    flags.possible_atoms = possible_atoms;
    flags.other_tags = other_tags;
  };
  const model::Atom* const atoms = topology.atoms.data();
  const std::uint64_t atom_count = topology.atoms.size();
  const std::int8_t* answers = run.possible.data();
  std::size_t answered = run.possible.size();
  for (std::uint64_t index = 0; index < atom_count; ++index) {
    // Once both are found the scan has nothing left to ask.
    if (stereo_atoms && possible_atoms) break;
    const ChiralTag tag = atoms[index].body.chiral_tag;
    if (!stereo_atoms && tag != ChiralTag::Unspecified) {
      if (tag != ChiralTag::Other) {
        stereo_atoms = true;
        continue;
      }
      other_tags = true;
    }
    if (possible_atoms) continue;
    if (index < answered && answers[index] >= 0) {
      possible_atoms = answers[index] != 0;
      continue;
    }
    auto possible = possible_center_once(topology, valences, rings, run, index);
    if (!possible) {
      keep();
      return std::unexpected(std::move(possible.error()));
    }
    if (*possible) possible_atoms = true;
    answers = run.possible.data();
    answered = run.possible.size();
  }
  keep();
  return {};
}

[[gnu::noinline]] std::expected<void, StereoError> scan_bonds(model::TopologyBlock& topology,
                                                              const RingInfo& rings, bool clean_it,
                                                              ScanFlags& flags) {
  // A reader gives most bonds one of a few shared stores (bond type and
  // stereo field). A store found to hold no code is left as it is, so
  // another bond sharing its entries holds none either: the last few such
  // stores are remembered by the address of their entries.
  constexpr std::size_t kRemembered = 4;
  std::array<const model::PropertyStore::Entry*, kRemembered> codeless{};
  std::size_t next_codeless = 0;
  // Bonds are rewritten in place, never added or removed.
  const std::uint64_t bond_count = topology.bonds.size();
  for (std::uint64_t index = 0; index < bond_count; ++index) {
    model::Bond& bond = topology.bonds[index];
    static constexpr std::string_view bond_stale[] = {cip_code_key};
    const model::PropertyStore::Entry* entries = bond.properties.pairs().data();
    if (clean_it && entries != nullptr && std::ranges::find(codeless, entries) == codeless.end()) {
      if (may_remove_any_property(bond.properties, bond_stale)) {
        if (auto removed = remove_bond_property(bond.properties, cip_code_key); !removed) {
          return removed;
        }
      } else {
        codeless[next_codeless] = entries;
        next_codeless = (next_codeless + 1) % kRemembered;
      }
    }
    // Only double bonds read the ring sizes, and aromatic ones when cleaning
    // finds something on them that a small ring clears (nearly none do).
    const bool small =
        (bond.order == BondOrder::Double ||
         (bond.order == BondOrder::Aromatic && clean_it &&
          (bond.direction == BondDirection::EitherDouble || bond.stereo != BondStereo::None))) &&
        in_small_double_bond_ring(rings, index);
    if (clean_it) {
      if ((bond.order == BondOrder::Double || bond.order == BondOrder::Aromatic) && small) {
        // Only the cis form fits in a small ring.
        if (bond.direction == BondDirection::EitherDouble) bond.direction = BondDirection::None;
        if (bond.stereo != BondStereo::None) {
          bond.stereo = BondStereo::None;
          bond.stereo_atoms.clear();
        }
      } else if (bond.order == BondOrder::Double) {
        if (bond.direction == BondDirection::EitherDouble) {
          bond.stereo = BondStereo::Any;
          bond.stereo_atoms.clear();
          bond.direction = BondDirection::None;
        } else if (bond.stereo != BondStereo::Any) {
          bond.stereo = BondStereo::None;
          bond.stereo_atoms.clear();
        }
      }
    }
    if (bond.order != BondOrder::Double) continue;
    if (bond.stereo == BondStereo::None) flags.double_without_stereo = true;
    if (bond.stereo == BondStereo::Any) flags.double_any = true;
    if (flags.stereo_bonds) continue;
    bool marked = false;
    for (const std::uint64_t atom : {bond.begin.value, bond.end.value}) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, atom)) {
        if (is_legacy_slash(topology.bonds[entry.bond.index()].direction)) marked = true;
      }
    }
    if (marked) {
      flags.stereo_bonds = true;
    } else if (!small) {
      flags.possible_bonds = true;
    }
  }
  return {};
}

std::expected<void, StereoError> assignment_loop(model::TopologyBlock& topology,
                                                 const ValenceRows& valences, const RingInfo& rings,
                                                 const QueryAtomFlags* query_atoms,
                                                 bool flag_possible, const ScanFlags& flags,
                                                 LegacyRanks& ranks) {
  LegacyPassResult atoms_before;
  LegacyPassResult bonds_before;
  // Every iteration that goes on has written a new code, and codes are
  // never taken back, so the loop ends; the cap only guards that argument.
  const std::uint64_t max_iterations = topology.atoms.size() + topology.bonds.size() + 2;
  for (std::uint64_t iteration = 0; iteration < max_iterations; ++iteration) {
    const bool first = iteration == 0;
    LegacyPassResult atoms;
    const bool run_atoms = first ? (flags.stereo_atoms || flags.possible_atoms)
                                 : (atoms_before.unassigned > 0 || flags.possible_atoms);
    if (run_atoms) {
      auto pass = legacy_atom_pass(topology, valences, rings, query_atoms, ranks, flag_possible);
      if (!pass) return std::unexpected(std::move(pass.error()));
      atoms = *pass;
    }
    LegacyPassResult bonds;
    bool bonds_ran = false;
    const bool want_bonds = first ? (flags.stereo_bonds || flags.possible_bonds)
                                  : (bonds_before.unassigned > 0 || flags.possible_bonds);
    if (want_bonds && (ranks.computed || flags.double_without_stereo)) {
      if (!ranks.computed) {
        if (auto computed = compute_legacy_ranks(topology, valences, query_atoms, ranks);
            !computed) {
          return computed;
        }
      }
      auto pass = legacy_bond_pass(topology, rings, ranks.ranks);
      if (!pass) return std::unexpected(std::move(pass.error()));
      bonds = *pass;
      bonds_ran = true;
    }
    if (!bonds_ran) {
      if (!(atoms.unassigned > 0 && atoms.changed)) return {};
    } else if ((atoms.unassigned == 0 && bonds.unassigned == 0) ||
               (!atoms.changed && !bonds.changed)) {
      return {};
    }
    if (auto reranked = legacy_rerank_settled(topology, valences, query_atoms, ranks);
        !reranked) {
      return reranked;
    }
    atoms_before = atoms;
    bonds_before = bonds;
  }
  return {};
}

// Whether the atom holds a code, read from the run where it keeps them.
bool has_code(const model::Atom& atom, const LegacyRanks& ranks, std::uint64_t index) {
  return ranks.codes_tracked ? ranks.codes[index] != 0 : atom.body.props.contains(cip_code_key);
}

// Step of clean mode: tags that got no code and are no ring stereo special
// case go, and so does a lone hydrogen that was only written to carry one.
std::expected<void, StereoError> clean_chiral_tags(model::TopologyBlock& topology,
                                                   const std::vector<bool>& special,
                                                   const LegacyRanks& ranks,
                                                   std::vector<ValenceUpdate>& updates) {
  const std::uint64_t atom_count = topology.atoms.size();
  for (std::uint64_t index = 0; index < atom_count; ++index) {
    model::Atom& atom = topology.atoms[index];
    const ChiralTag tag = atom.body.chiral_tag;
    if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) continue;
    if (has_code(atom, ranks, index)) continue;
    const std::uint64_t id = atom.id.value;
    if (id < special.size() && special[id]) continue;
    atom.body.chiral_tag = ChiralTag::Unspecified;
    if (atom.body.explicit_hydrogens != 1 || atom.body.formal_charge != 0 ||
        atom.body.is_aromatic) {
      continue;
    }
    atom.body.explicit_hydrogens = 0;
    atom.body.no_implicit = false;
    if (auto recomputed = recompute_atom_valence(topology, index); !recomputed) {
      return std::unexpected(StereoError::Valence{std::move(recomputed.error())});
    }
    // The hydrogen goes only when it comes back as the one implicit
    // hydrogen; otherwise (an unsanitized atom with an open valence and no
    // radical recorded yet) dropping it would change the formula.
    if (topology.atoms[index].body.source_valence_facts.implicit_valence != 1) {
      atom.body.explicit_hydrogens = 1;
      atom.body.no_implicit = true;
      if (auto restored = recompute_atom_valence(topology, index); !restored) {
        return std::unexpected(StereoError::Valence{std::move(restored.error())});
      }
    }
    const auto& facts = topology.atoms[index].body.source_valence_facts;
    updates.push_back({index, facts.explicit_valence, facts.implicit_valence});
  }
  return {};
}

void clean_terminal_double_bonds(model::TopologyBlock& topology) {
  const auto degree = [&](model::AtomId atom) {
    return model::adjacency_neighbors(topology.adjacency, atom).size();
  };
  for (model::Bond& bond : topology.bonds) {
    if (bond.order != BondOrder::Double || bond.stereo != BondStereo::Any) continue;
    if (degree(bond.begin) != 1 && degree(bond.end) != 1) continue;
    if (bond.direction == BondDirection::EitherDouble) bond.direction = BondDirection::None;
    bond.stereo_atoms.clear();
    bond.stereo = BondStereo::None;
  }
}

std::expected<void, StereoError> clean_up(model::TopologyBlock& topology,
                                          const ValenceRows& valences, const RingInfo*& rings,
                                          const AtropisomerCoordinates& conformer,
                                          const LegacyRanks& ranks,
                                          std::optional<RingInfo>& ring_slot,
                                          std::vector<ValenceUpdate>& updates,
                                          CleanRings clean_rings,
                                          const SymmetrizedRingsSource* known,
                                          const ScanFlags& scanned) {
  // The last steps read symmetrized SSSR rings: the caller's when it can
  // tell them, else found once, when first read.
  std::shared_ptr<const RingInfo> told;
  const auto symmetrized = [&]() -> std::expected<void, StereoError> {
    if (rings->initialized && rings->find_type == RingFindType::SymmSssr) return {};
    if (known != nullptr) told = known->rings(topology);
    if (told) {
      rings = told.get();
      return {};
    }
    RingInfo fresh;
    init_ring_info(fresh, RingFindType::NotSearched, topology.atoms.size(), topology.bonds.size());
    if (auto found = fill_symmetrized_sssr_rings(ring_graph_view(topology), fresh, false); !found) {
      return std::unexpected(StereoError::RingFinding{std::move(found.error())});
    }
    ring_slot = std::move(fresh);
    rings = &*ring_slot;
    return {};
  };
  const bool keep = clean_rings == CleanRings::Kept;
  if (keep) {
    if (auto found = symmetrized(); !found) return found;
  }

  // The ring stereo special cases are looked for among tagged atoms that got
  // no code; without such an atom there are none, and no rings are read.
  // Untagged atoms, most of a molecule, are stepped over in a tight run, and
  // a molecule the scan found untagged (tags are not changed before this
  // step) is not walked at all.
  bool uncoded_tags = false;
  const bool tagged = scanned.stereo_atoms || scanned.other_tags;
  const std::uint64_t atom_count = tagged ? topology.atoms.size() : 0;
  const model::Atom* const atoms = topology.atoms.data();
  for (std::uint64_t index = 0; index < atom_count; ++index) {
    if (atoms[index].body.chiral_tag == ChiralTag::Unspecified) continue;
    if (!has_code(atoms[index], ranks, index)) {
      uncoded_tags = true;
      break;
    }
  }
  std::vector<bool> special;
  if (uncoded_tags) {
    if (auto found = symmetrized(); !found) return found;
    const std::vector<std::uint32_t> no_ranks;
    auto cases = find_ring_stereo_special_cases(topology, valences.implicit_hydrogens, *rings,
                                                ranks.computed ? ranks.ranks : no_ranks, false);
    if (!cases) return std::unexpected(StereoError::PotentialStereo{std::move(cases.error())});
    for (RingStereoPropertyWrite& write : cases->writes) {
      auto& store = topology.atoms[write.atom].body.props;
      auto set = write.computed ? set_computed_atom_property(store, write.key, std::move(write.value))
                                : set_atom_property(store, write.key, std::move(write.value));
      if (!set) return set;
    }
    special = std::move(cases->special);
  }

  // Only a tagged atom without a code loses its tag: with none, there is
  // nothing to clean.
  if (uncoded_tags) {
    if (auto cleaned = clean_chiral_tags(topology, special, ranks, updates); !cleaned) {
      return cleaned;
    }
  }
  if (scanned.double_any) clean_terminal_double_bonds(topology);
  if (keep) {
    if (auto atropisomers = legacy_atropisomer_step(topology, conformer, *rings, true, updates);
        !atropisomers) {
      return atropisomers;
    }
  } else {
    // The same step, reading the rings only for an axis it leaves.
    if (auto perceived = perceive_legacy_atropisomers(topology, conformer, true, updates);
        !perceived) {
      return perceived;
    }
    if (has_atropisomer_bond(topology)) {
      if (auto found = symmetrized(); !found) return found;
      if (auto dropped = drop_small_ring_atropisomers(topology, *rings); !dropped) return dropped;
    }
  }
  // Clearing the directions also tells whether an atropisomer code is left.
  if (clean_legacy_bond_directions(topology)) {
    auto groups = rebuild_atropisomer_stereo_groups(topology);
    if (!groups) return std::unexpected(StereoError::Atropisomer{std::move(groups.error())});
    topology.stereo_groups = std::move(*groups);
  }
  if (auto pruned = prune_stereo_groups(topology); !pruned) {
    return std::unexpected(StereoError::StereoGroup{std::move(pruned.error())});
  }
  return {};
}

}  // namespace

std::expected<void, StereoError> legacy_stereo_perception(
    model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, const AtropisomerCoordinates& conformer, bool clean_it,
    bool flag_possible, std::optional<RingInfo>& ring_slot, std::vector<ValenceUpdate>& updates,
    CleanRings clean_rings, const SymmetrizedRingsSource* symmetrized,
    const SettledCipRanks* known_ranks) {
  const RingInfo* rings = nullptr;
  if (ring_slot) {
    rings = &*ring_slot;
  } else if (ring_info.initialized && ring_info.find_type != RingFindType::NotSearched) {
    rings = &ring_info;
  } else {
    auto found = find_rings_fast(ring_graph_view(topology));
    if (!found) return std::unexpected(StereoError::RingFinding{std::move(found.error())});
    ring_slot = std::move(*found);
    rings = &*ring_slot;
  }

  if (clean_it) {
    static constexpr std::string_view stale[] = {cip_code_key, chirality_possible_key,
                                                 ring_stereo_candidate_key, ring_stereo_atoms_key};
    for (model::Atom& atom : topology.atoms) {
      // A freshly read atom holds no property: it is passed without a call.
      if (atom.body.props.empty() || !may_remove_any_property(atom.body.props, stale)) continue;
      for (const std::string_view key : stale) {
        if (auto removed = remove_atom_property(atom.body.props, key); !removed) return removed;
      }
    }
  }

  ScanFlags flags;
  const ThreadRows<LegacyRunRows> lease;
  LegacyRanks& ranks = lease->ranks;
  ranks.restart();
  ranks.known = known_ranks;
  if (clean_it) {
    // No atom holds a code now: the run's own codes are all there will be.
    ranks.codes_tracked = true;
    ranks.codes.assign(topology.atoms.size(), 0);
  }
  if (flag_possible) {
    // Flagging asks every atom whether it could be a centre, whatever the
    // scan finds: all are answered in one pass up front. An atom that fails
    // to answer is left to fail where the scan or the atom pass asks it.
    ranks.possible.assign(topology.atoms.size(), -1);
    ranks.all_possible_answered =
        answer_possible_stereo_centers(topology, valences, *rings, ranks.possible);
  }
  if (auto scanned = scan_atoms(topology, valences, *rings, ranks, flags); !scanned) return scanned;
  if (auto scanned = scan_bonds(topology, *rings, clean_it, flags); !scanned) return scanned;

  if (flags.stereo_atoms || flags.stereo_bonds ||
      (flag_possible && (flags.possible_atoms || flags.possible_bonds))) {
    if (auto assigned =
            assignment_loop(topology, valences, *rings, query_atoms, flag_possible, flags, ranks);
        !assigned) {
      return assigned;
    }
  }

  if (!clean_it) return legacy_atropisomer_step(topology, conformer, *rings, false, updates);
  return clean_up(topology, valences, rings, conformer, ranks, ring_slot, updates, clean_rings,
                  symmetrized, flags);
}

std::expected<LegacyStereoOutcome, StereoError> assign_stereochemistry_legacy(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    bool clean_it, bool flag_possible) {
  std::optional<RingInfo> ring_slot;
  std::vector<ValenceUpdate> updates;
  if (auto run = legacy_stereo_perception(topology, valences, ring_info, nullptr,
                                          AtropisomerCoordinates::none(), clean_it, flag_possible,
                                          ring_slot, updates, CleanRings::Kept);
      !run) {
    return std::unexpected(std::move(run.error()));
  }
  return LegacyStereoOutcome{std::move(ring_slot), std::move(topology), std::move(updates)};
}

std::expected<model::TopologyBlock, StereoError> assign_stereochemistry_legacy_topology(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    bool clean_it, bool flag_possible) {
  auto outcome = assign_stereochemistry_legacy(std::move(topology), valences, ring_info, clean_it,
                                               flag_possible);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(outcome->topology);
}

std::expected<LegacyStereoOutcome, StereoError> assign_stereochemistry_legacy_clean(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, const AtropisomerCoordinates& conformer,
    bool flag_possible, CleanRings clean_rings, const SymmetrizedRingsSource* symmetrized) {
  std::optional<RingInfo> ring_slot;
  std::vector<ValenceUpdate> updates;
  if (auto run = legacy_stereo_perception(topology, valences, ring_info, query_atoms, conformer,
                                          true, flag_possible, ring_slot, updates, clean_rings,
                                          symmetrized);
      !run) {
    return std::unexpected(std::move(run.error()));
  }
  return LegacyStereoOutcome{std::move(ring_slot), std::move(topology), std::move(updates)};
}

}  // namespace tarvex::core
