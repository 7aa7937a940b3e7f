/*
 * Kekulizes the selected atoms and bonds of a topology in place; the entry points wrap one driver,
 * kekulize_aromatic_bonds, for copies, whole molecules and records the caller owns. The driver
 * checks its inputs, brings the valences of the selected atoms up to date, obtains atom ranks,
 * hands the ring systems to the double bond search and, if asked, clears the aromatic flags last.
 * Rings travel in a RingSource: a stage that lacks searched rings finds them and leaves them there
 * for later stages, except that rings found just for the ranking are removed again. A negative
 * valence entry means unset, and each selected atom must have both entries set before ranking
 * starts.
 */
#include "core/aromaticity/kekulize.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/aromaticity/kekulize_candidates.hpp"
#include "core/canon/canon_ranking.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/sssr_rings.hpp"

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;
using errors::KekulizeError;
using model::AtomId;
using model::AtomValenceError;
using model::BondDirection;
using model::BondOrder;

// Narrows a valence to eight signed bits and widens it again. Values from -128 to 127 pass
// unchanged, while 255 comes back as -1, which refresh_atom_valences reads as not yet computed.
std::int32_t as_stored(std::int32_t value) {
  return static_cast<std::int8_t>(value);
}

// False for an empty mask, so a topology without atoms counts as having nothing selected.
bool any_set(std::span<const std::uint8_t> mask) {
  return std::any_of(mask.begin(), mask.end(), [](std::uint8_t v) { return v != 0; });
}

// True for an empty mask, so a molecule without bonds still counts as fully selected on the bond
// side.
bool all_set(std::span<const std::uint8_t> mask) {
  return std::all_of(mask.begin(), mask.end(), [](std::uint8_t v) { return v != 0; });
}

// The options the search order is ranked with: ties broken, chirality,
// isotopes and atom maps counted, the chirality pass allowed.
constexpr CanonRankOptions kSearchRankOptions{
    .break_ties = true,
    .include_chirality = true,
    .include_isotopes = true,
    .include_atom_maps = true,
    .include_chiral_presence = false,
    .include_stereo_groups = false,
    .use_non_stereo_ranks = false,
    .chirality_pass = true,
    .ring_stereo_gate = false,
};

// Why an atom has no total valence: one of its two entries is unset.
[[gnu::cold, gnu::noinline]] KekulizeError unset_valence_error(const ValenceRows& valences,
                                                               std::uint64_t index) {
  // The explicit entry is judged first, so an atom with both entries unset is reported for its
  // explicit valence. An index past the end of the row counts as unset too.
  if (index >= valences.explicit_valence.size() || valences.explicit_valence[index] < 0) {
    return KekulizeError::Valence{
        AtomValenceError::ExplicitValenceCacheNotInitialized{AtomId(index)}};
  }
  return KekulizeError::Valence{
      AtomValenceError::ImplicitValenceCacheNotInitialized{AtomId(index)}};
}

// Both valence entries of the atom are set.
bool valences_set(const ValenceRows& valences, std::uint64_t index) {
  // Each size test must stand before the read it guards. Zero is a set value; just the negative
  // ones mean unset.
  return index < valences.explicit_valence.size() && valences.explicit_valence[index] >= 0 &&
         index < valences.implicit_hydrogens.size() && valences.implicit_hydrogens[index] >= 0;
}

// Explicit valence plus, unless implicit hydrogens are switched off, the
// implicit hydrogen count; both entries set.
std::int32_t total_valence(const model::Atom& atom, const ValenceRows& valences,
                           std::uint64_t index) {
  // With no_implicit set the implicit row is not read into the sum: explicit 3 and a stored
  // implicit count of 1 give 3, not 4. Clearing that flag, as hand_over_hydrogen does, therefore
  // changes what this returns.
  const std::int32_t implicit = atom.body.no_implicit ? 0 : valences.implicit_hydrogens[index];
  return valences.explicit_valence[index] + implicit;
}

// The atom's own flag is tried first, then the bonds at it. A bond counts by its flag or by its
// order, since either may be present alone. No bond mask is consulted, so an unselected aromatic
// bond still makes a selected atom count.
bool atom_has_aromaticity(const model::TopologyBlock& topology, std::uint64_t atom) {
  if (topology.atoms[atom].body.is_aromatic) return true;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    // An adjacency entry that names a bond past the bond list is skipped rather than read.
    if (entry.bond.value >= topology.bonds.size()) continue;
    const model::Bond& bond = topology.bonds[entry.bond.value];
    if (bond.is_aromatic || bond.order == BondOrder::Aromatic) return true;
  }
  return false;
}

// Rejects ring rows that are longer than the molecule. Shorter rows pass, so code that reads
// atom_members by atom index has to test the index first, as the flag-clearing loop does.
std::expected<void, KekulizeError> check_ring_size(const RingInfo& info, std::uint64_t atom_count,
                                                   std::uint64_t bond_count) {
  if (info.atom_members.size() > atom_count || info.bond_members.size() > bond_count) {
    return std::unexpected(KekulizeError::CanonicalRank{CanonicalRankError::PreparedRingLength{
        atom_count, info.atom_members.size(), bond_count, info.bond_members.size()}});
  }
  return {};
}

// The SSSR as topology_sssr_ring_info gives it (the same rings, ring
// families and relevant-cycle count) from the flat search, without the
// shortest-path tables of a decomposition.
std::expected<RingInfo, KekulizeError> flat_sssr_ring_info(const model::TopologyBlock& topology) {
  const RingGraphView view = ring_graph_view(topology);
  RingInfo info;
  // The record is sized for this graph and marked as not searched before the search fills it.
  init_ring_info(info, RingFindType::NotSearched, view.atom_count, view.bonds.size());
  if (auto filled = fill_sssr_rings(view, info); !filled) {
    return std::unexpected(KekulizeError::RingFinding{std::move(filled.error())});
  }
  return info;
}

// Puts newly computed rings into the source: into the caller's record for
// BorrowedMut, else as an owned record.
const RingInfo* store_rings(RingSource& source, RingInfo rings) {
  // A BorrowedMut without a record falls through to the owned branch. The pointer returned points
  // into the caller's record or into the source itself, so in the owned case it is good until
  // source.value is next assigned.
  if (auto* target = std::get_if<RingSource::BorrowedMut>(&source.value);
      target != nullptr && target->info != nullptr) {
    *target->info = std::move(rings);
    return target->info;
  }
  source.value = RingSource::Owned{std::move(rings)};
  return &std::get<RingSource::Owned>(source.value).info;
}

// The ring information of the candidate and flag-clearing stages: what the
// source holds when it holds searched rings, else the SSSR, kept in the
// source for the caller.
std::expected<const RingInfo*, KekulizeError> stage_rings(const model::TopologyBlock& topology,
                                                          RingSource& source) {
  // The driver may call this twice. The second call finds the rings the first one stored, so the
  // search runs at most once for both stages.
  const RingInfo* held = source.get();
  if (!ring_info_usable(held)) {
    // The cheaper flat search is taken just for a caller's own record that asks for rings only. In
    // the other cases the result comes with what topology_sssr_ring_info adds to it.
    const auto* target = std::get_if<RingSource::BorrowedMut>(&source.value);
    auto rings = target != nullptr && target->rings_only ? flat_sssr_ring_info(topology)
                                                         : topology_sssr_ring_info(topology);
    if (!rings) return std::unexpected(std::move(rings.error()));
    held = store_rings(source, std::move(*rings));
  }
  // Rings the source already held are checked as well as new ones, because a caller may have
  // passed a record made for a larger molecule.
  if (auto checked = check_ring_size(*held, topology.atoms.size(), topology.bonds.size());
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return held;
}

// The rows of one kekulization, kept with the thread between calls.
struct DriverRows {
  // The bond mask after bonds whose order a query fixes have been taken out.
  std::vector<std::uint8_t> bonds_selected;
  // The total valence of each atom that hands its hydrogen over, from
  // before, in the order of the outcome's list.
  std::vector<std::int32_t> handed_before;
  // Two flags per atom in one row of length 2n: the first n entries mark dummy atoms, the next n
  // the atoms where a selected wedge or dash begins. For n = 6, atom 2 uses entries 2 and 8.
  std::vector<std::uint8_t> atom_flags;
  // Empty while the ranks are left to be computed on demand.
  std::vector<std::uint64_t> ranks;
  void release_large_rows() { release_if_large(bonds_selected, handed_before, atom_flags, ranks); }
};

struct Ranks {
  std::vector<std::uint64_t> ranks;
  // Set when the source came with a record that held no searched rings and the ranking had to find
  // its own. kekulize_masked then returns an empty record if no later stage stores rings.
  bool ring_info_cleared = false;
};

// Canonical ranks of the atoms. Rings found only for the ranking (fast
// search) are dropped again afterwards.
std::expected<Ranks, KekulizeError> canonical_ranks(const model::TopologyBlock& topology,
                                                    const ValenceRows& valences,
                                                    RingSource& source,
                                                    std::span<const std::uint8_t> atom_mask,
                                                    std::span<const std::uint8_t> bond_mask) {
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  Ranks result;
  if (const auto* borrowed = std::get_if<RingSource::Borrowed>(&source.value);
      borrowed != nullptr && borrowed->info != nullptr &&
      (borrowed->info->atom_members.size() != n || borrowed->info->bond_members.size() != m)) {
    // Rows of another molecule: let the ranking judge them first.
    auto checked = rank_fragment_atoms(topology, atom_mask, bond_mask, std::nullopt, std::nullopt,
                                       kSearchRankOptions, valences, borrowed->info);
    if (!checked) return std::unexpected(KekulizeError::CanonicalRank{std::move(checked.error())});
  }
  const RingInfo* rings = source.get();
  bool found_here = false;
  if (!ring_info_usable(rings)) {
    const bool is_borrowed_mut = std::holds_alternative<RingSource::BorrowedMut>(source.value);
    const bool holds_record = std::holds_alternative<RingSource::Borrowed>(source.value) ||
                              std::holds_alternative<RingSource::Owned>(source.value);
    // This has to be worked out before store_rings runs: storing replaces the source or overwrites
    // the very record that rings points to, and the old initialized flag and find type would be
    // gone.
    result.ring_info_cleared =
        holds_record || (is_borrowed_mut && rings != nullptr && rings->initialized &&
                         rings->find_type == RingFindType::NotSearched);
    auto fast = find_rings_fast(ring_graph_view(topology));
    if (!fast) return std::unexpected(KekulizeError::RingFinding{std::move(fast.error())});
    rings = store_rings(source, std::move(*fast));
    found_here = true;
  }
  auto ranked = rank_fragment_atoms(topology, atom_mask, bond_mask, std::nullopt, std::nullopt,
                                    kSearchRankOptions, valences, rings);
  if (!ranked) return std::unexpected(KekulizeError::CanonicalRank{std::move(ranked.error())});
  result.ranks = std::move(*ranked);
  // The fast rings would satisfy ring_info_usable, so stage_rings would take them in place of the
  // SSSR if they stayed. The rings pointer must not be used after this step, as the owned record
  // it may point to is destroyed.
  if (found_here) {
    if (auto* target = std::get_if<RingSource::BorrowedMut>(&source.value);
        target != nullptr && target->info != nullptr) {
      reset_ring_info(*target->info, /*clear_families=*/true);
    } else {
      // A source that came in as Borrowed also ends up Absent here; its unsearched record was
      // already replaced when the fast rings were stored.
      source.value = RingSource::Absent{};
    }
  }
  return result;
}

// Whether the canonical ranks may wait until a ring system needs them: the
// source holds searched rings with one row per atom and bond, so ranking
// neither searches rings nor changes the source, and nothing the ranking
// reads could make it fail (atom ids are their row indices, every cis/trans
// bond names its two stereo atoms, no bond is an atropisomer axis). Forced
// systems change only the orders of aromatic bonds, which the ranking reads
// as aromatic, so ranks computed after them are the ranks of the input.
bool ranks_may_wait(const model::TopologyBlock& topology, const RingSource& source) {
  // Sizes must match exactly here, which is stricter than check_ring_size. Equal sizes keep
  // canonical_ranks out of its extra check for foreign rows, and searched rings keep it out of the
  // branch that replaces the source.
  const RingInfo* rings = source.get();
  if (!ring_info_usable(rings) || rings->atom_members.size() != topology.atoms.size() ||
      rings->bond_members.size() != topology.bonds.size()) {
    return false;
  }
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    if (topology.atoms[a].id.value != a) return false;
  }
  for (const model::Bond& bond : topology.bonds) {
    switch (bond.stereo) {
      case model::BondStereo::Cis:
      case model::BondStereo::Trans:
        if (bond.stereo_atoms.size() != 2) return false;
        break;
      case model::BondStereo::AtropCw:
      case model::BondStereo::AtropCcw:
        return false;
      default:
        break;
    }
  }
  return true;
}

// Hands the lone explicit hydrogen of a neutral pyrrole-type N or P over to
// the implicit count once the atom is no longer aromatic.
std::expected<bool, KekulizeError> hand_over_hydrogen(model::TopologyBlock& topology,
                                                      ValenceRows& valences, std::uint64_t atom) {
  // Returns false with nothing changed when the atom does not qualify, for instance a charged
  // nitrogen or one with two explicit hydrogens. The caller clears the aromatic flag first, so
  // both valences are computed for the atom as it will stay.
  model::Atom& row = topology.atoms[atom];
  if ((row.atomic_number != 7 && row.atomic_number != 15) || row.body.formal_charge != 0 ||
      row.body.explicit_hydrogens != 1) {
    return false;
  }
  // Without this the implicit count would be left out by total_valence, and the hydrogen just
  // handed over would vanish from the sum.
  row.body.no_implicit = false;
  row.body.explicit_hydrogens = 0;
  // The explicit valence is recomputed directly because refresh_atom_valences keeps any stored
  // value other than -1 and would go on with the count from before the hydrogen was removed.
  auto recomputed = recompute_explicit_valence(topology, AtomId(atom));
  if (!recomputed) return std::unexpected(std::move(recomputed.error()));
  valences.explicit_valence[atom] = *recomputed;
  if (auto refreshed = refresh_atom_valences(topology, AtomId(atom), valences.explicit_valence[atom],
                                             valences.implicit_hydrogens[atom]);
      !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }
  return true;
}

}  // namespace

// Null for Absent, and also for a borrowed source whose pointer is null, so callers test the
// result. For an owned record the pointer leads into this object and ends with it or with the next
// assignment to value.
const RingInfo* RingSource::get() const {
  return std::visit(
      [](const auto& held) -> const RingInfo* {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, Absent>) {
          return nullptr;
        } else if constexpr (std::is_same_v<Held, Owned>) {
          return &held.info;
        } else {
          return held.info;
        }
      },
      value);
}

// A searched record that found no rings is usable. A record that is initialized but marked
// NotSearched is not, and leads to a new search.
bool ring_info_usable(const RingInfo* info) {
  return info != nullptr && info->initialized && info->find_type != RingFindType::NotSearched;
}

// Walks the predicate tree and reports whether a bond order test occurs in it. The logic of the
// tree is not evaluated: an Or of an order test and some unrelated test gives true, and so does a
// negated order test.
bool query_fixes_bond_order(const model::BondPredicate& predicate) {
  switch (predicate.node) {
    case model::PredicateNode::Leaf:
      return std::holds_alternative<model::BondOrderLeaf>(predicate.leaf) ||
             std::holds_alternative<model::BondOrderInLeaf>(predicate.leaf);
    case model::PredicateNode::Not:
      // Not looks at its first child alone, and without children it gives false.
      return !predicate.children.empty() && query_fixes_bond_order(predicate.children.front());
    case model::PredicateNode::And:
    case model::PredicateNode::Or:
    case model::PredicateNode::Xor:
      return std::any_of(predicate.children.begin(), predicate.children.end(),
                         [](const model::BondPredicate& child) { return query_fixes_bond_order(child); });
  }
  // Reached just for a node value that matches none of the cases.
  return false;
}

std::expected<RingInfo, KekulizeError> topology_sssr_ring_info(const model::TopologyBlock& topology) {
  auto rings = new_sssr_ring_info(ring_graph_view(topology));
  if (!rings) return std::unexpected(KekulizeError::RingFinding{std::move(rings.error())});
  return std::move(*rings);
}

// Computes from the topology as it stands at the call and touches no row, so the caller has to
// store the result. Narrowing by as_stored keeps it comparable with values that
// refresh_atom_valences has passed through.
std::expected<std::int32_t, KekulizeError> recompute_explicit_valence(
    const model::TopologyBlock& topology, AtomId atom) {
  auto value = calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency, atom,
                                     /*strict=*/false, /*check_violations=*/false);
  if (!value) return std::unexpected(KekulizeError::Valence{std::move(value.error())});
  return as_stored(*value);
}

std::expected<void, KekulizeError> refresh_atom_valences(const model::TopologyBlock& topology,
                                                         AtomId atom,
                                                         std::int32_t& explicit_valence,
                                                         std::int32_t& implicit_hydrogens) {
  // Narrowing comes before the comparison, so an incoming 255 is also taken as -1 and computed
  // afresh. Any explicit valence other than -1 is kept as the caller gave it; the implicit count
  // is recomputed on each call, whatever it was.
  explicit_valence = as_stored(explicit_valence);
  if (explicit_valence == -1) {
    auto computed = recompute_explicit_valence(topology, atom);
    if (!computed) return std::unexpected(std::move(computed.error()));
    explicit_valence = *computed;
  }
  // Uses the explicit valence settled above, so the two entries agree with each other. If this
  // fails, the explicit entry may already have been written while the implicit one is unchanged.
  auto implicit = calc_implicit_valence(topology.atoms, topology.bonds, topology.adjacency, atom,
                                        explicit_valence, /*strict=*/false,
                                        /*check_violations=*/false);
  if (!implicit) return std::unexpected(KekulizeError::Valence{std::move(implicit.error())});
  implicit_hydrogens = as_stored(*implicit);
  return {};
}

// Works directly on the topology, the valence rows and the ring source. An error from the
// flag-clearing stage is returned without undoing bonds already placed or flags already cleared,
// so a caller that needs its input intact passes a copy, as kekulize_masked does.
std::expected<KekulizeOutcome, KekulizeError> kekulize_aromatic_bonds(
    model::TopologyBlock& topology, ValenceRows& valences, RingSource& ring_source,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    const KekulizeParams& params, const model::QueryState* query_state) {
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  if (atom_mask.size() != n) {
    return std::unexpected(KekulizeError::AtomSelectionLength{n, atom_mask.size()});
  }
  if (bond_mask.size() != m) {
    return std::unexpected(KekulizeError::BondSelectionLength{m, bond_mask.size()});
  }
  KekulizeOutcome outcome;
  // An empty selection succeeds here, ahead of the query and valence row checks, so those inputs
  // are not examined for it.
  if (!any_set(atom_mask)) return outcome;
  // Query rows are looked up by bond index, so they must cover every bond.
  if (query_state != nullptr && query_state->bonds.size() != m) {
    return std::unexpected(KekulizeError::InvalidQueryState{
        model::QueryStateError::BondCount{query_state->bonds.size(), m}});
  }

  // A query that tests the bond order fixes it: kekulization leaves such a
  // bond alone.
  const std::span<const std::uint8_t> atoms_selected = atom_mask;
  const ThreadRows<DriverRows> rows;
  std::vector<std::uint8_t>& bonds_selected = rows->bonds_selected;
  // The rows still hold the contents of an earlier call on this thread, so both are fully
  // rewritten here.
  bonds_selected.assign(m, 0);
  // Dummy atoms, then the atoms a selected wedge or dash begins at.
  std::vector<std::uint8_t>& atom_flags = rows->atom_flags;
  atom_flags.assign(2 * n, 0);
  // Both spans point into atom_flags, which must not be resized while they are in use.
  const std::span<std::uint8_t> dummy(atom_flags.data(), n);
  const std::span<std::uint8_t> wedge_begin(atom_flags.data() + n, n);
  bool has_aromaticity = false;
  for (std::uint64_t b = 0; b < m; ++b) {
    // An unselected bond adds neither a wedge start nor aromaticity.
    if (bond_mask[b] == 0) continue;
    if (query_state != nullptr) {
      const model::QueryBond& query = query_state->bonds[b];
      // Predicates of any other origin do not hold a bond back, even if they test its order.
      if (query.predicate_origin == model::PredicateOrigin::Explicit &&
          query_fixes_bond_order(query.predicate)) {
        continue;
      }
    }
    bonds_selected[b] = 1;
    const model::Bond& bond = topology.bonds[b];
    // Just the flag is read here. A bond that is aromatic by its order alone, or that was skipped
    // for its query, is still noticed in the atom loop if one of its end atoms is selected.
    if (bond.is_aromatic) has_aromaticity = true;
    if (bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash) {
      wedge_begin[bond.begin.value] = 1;
    }
  }

  // Both lengths must be right before the atom loop, which indexes the rows by atom.
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"explicit valence", n, valences.explicit_valence.size()});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(KekulizeError::MatchingStateLength{"implicit valence", n,
                                                              valences.implicit_hydrogens.size()});
  }

  for (std::uint64_t a = 0; a < n; ++a) {
    if (atoms_selected[a] == 0) continue;
    // With valences_current the caller's rows are used as they are, but they still have to be set:
    // a -1 left in them ends in an error just below instead of being computed.
    if (!params.valences_current) {
      if (auto refreshed = refresh_atom_valences(topology, AtomId(a), valences.explicit_valence[a],
                                                 valences.implicit_hydrogens[a]);
          !refreshed) {
        return std::unexpected(std::move(refreshed.error()));
      }
    }
    if (!valences_set(valences, a)) return std::unexpected(unset_valence_error(valences, a));
    if (!has_aromaticity && atom_has_aromaticity(topology, a)) has_aromaticity = true;
    // Unselected atoms keep 0, so a dummy atom outside the selection is not marked.
    dummy[a] = topology.atoms[a].atomic_number == 0 ? 1 : 0;
  }

  // Nothing to kekulize: the topology is unchanged, though the valences of the selected atoms may
  // have been refreshed by now.
  if (!has_aromaticity) return outcome;

  // Ranking is most of the cost of kekulizing a drug-sized molecule; where
  // every ring system's Kekule structure is forced it is not needed at all.
  const bool ranks_on_demand = params.canonical && ranks_may_wait(topology, ring_source);
  std::vector<std::uint64_t>& ranks = rows->ranks;
  ranks.clear();
  if (params.canonical && !ranks_on_demand) {
    auto ranked = canonical_ranks(topology, valences, ring_source, atoms_selected, bonds_selected);
    if (!ranked) return std::unexpected(std::move(ranked.error()));
    ranks = std::move(ranked->ranks);
    outcome.ring_info_cleared = ranked->ring_info_cleared;
  } else if (!params.canonical) {
    ranks.resize(n);
    for (std::uint64_t a = 0; a < n; ++a) ranks[a] = a;
  }

  // Tests the mask after the query filter, so a selection whose bonds are all fixed by queries
  // skips the search.
  if (any_set(bonds_selected)) {
    auto rings = stage_rings(topology, ring_source);
    if (!rings) return std::unexpected(std::move(rings.error()));
    // Runs while the ring systems are being worked on and while the rings pointer above is in use.
    // That holds because ranks_may_wait demanded searched rings of the right size, so
    // canonical_ranks neither replaces the source nor sets ring_info_cleared, and handing back the
    // ranks alone loses nothing.
    const auto rank_now = [&]() -> std::expected<std::vector<std::uint64_t>, KekulizeError> {
      auto ranked = canonical_ranks(topology, valences, ring_source, atoms_selected, bonds_selected);
      if (!ranked) return std::unexpected(std::move(ranked.error()));
      return std::move(ranked->ranks);
    };
    const KekuleRanksOnDemand on_demand =
        ranks_on_demand ? KekuleRanksOnDemand(rank_now) : KekuleRanksOnDemand();
    auto marked = kekulize_ring_systems(
        topology, **rings, atoms_selected, bonds_selected, std::span<const std::uint8_t>(dummy),
        std::span<const std::uint8_t>(wedge_begin), valences, ranks,
        ranks_on_demand ? &on_demand : nullptr, params.max_backtracks);
    if (!marked) return std::unexpected(std::move(marked.error()));
    // Leaves before the aromatic flags are touched, so after a failed search atoms and bonds are
    // still flagged as they came.
    if (!marked->success) {
      return std::unexpected(KekulizeError::NotKekulizable{std::move(marked->problem_atoms)});
    }
  }

  if (params.mark_atoms_bonds) {
    // Asked for again because the search stage may have been skipped; if it ran, this returns the
    // rings already in the source.
    auto rings = stage_rings(topology, ring_source);
    if (!rings) return std::unexpected(std::move(rings.error()));
    const RingInfo& info = **rings;
    // Goes by the filtered mask, so a bond whose order a query fixes keeps its aromatic flag.
    for (std::uint64_t b = 0; b < m; ++b) {
      if (bonds_selected[b] != 0) topology.bonds[b].is_aromatic = false;
    }
    // Filled when the first aromatic atom outside a ring turns up and reused for later ones, so
    // the usual molecule costs no scan of the masks.
    std::optional<bool> everything_selected;
    std::vector<std::int32_t>& handed_before = rows->handed_before;
    handed_before.clear();
    for (std::uint64_t a = 0; a < n; ++a) {
      if (atoms_selected[a] == 0 || !topology.atoms[a].body.is_aromatic) continue;
      // The index test covers ring rows shorter than the atom list, which check_ring_size lets
      // through; such an atom counts as outside any ring.
      const bool in_ring = a < info.atom_members.size() && !info.atom_members[a].empty();
      if (!in_ring) {
        if (!everything_selected) {
          everything_selected = all_set(atoms_selected) && all_set(bonds_selected);
        }
        // An aromatic atom outside a ring is an error just when the whole molecule is selected. In
        // a partial selection, or when a query took one bond out of the mask, the atom simply
        // loses its flag.
        if (*everything_selected) {
          return std::unexpected(KekulizeError::AromaticAtomOutsideRing{AtomId(a)});
        }
      }
      topology.atoms[a].body.is_aromatic = false;
      // Has to be read before the hydrogen moves, since that step changes no_implicit and both
      // valence entries. If a nitrogen with no_implicit set has explicit valence 3, the total is
      // 3; should the hand-over leave explicit 2 and implicit 1, the total is again 3 and the
      // check below passes.
      const std::int32_t before = total_valence(topology.atoms[a], valences, a);
      auto handed = hand_over_hydrogen(topology, valences, a);
      if (!handed) return std::unexpected(std::move(handed.error()));
      if (*handed) {
        outcome.hydrogen_dropped_atoms.emplace_back(a);
        // Appended together with the atom, so entry k of both lists belongs to the same atom. The
        // outcome's list starts empty in this call, as handed_before does.
        handed_before.push_back(before);
      }
    }
    // No other step writes a valence row or the hydrogen fields (the search
    // changes bonds only), so only the atoms that handed their hydrogen over
    // can have a total valence other than the one they came with.
    for (std::size_t k = 0; k < handed_before.size(); ++k) {
      const std::uint64_t a = outcome.hydrogen_dropped_atoms[k].value;
      if (!valences_set(valences, a)) return std::unexpected(unset_valence_error(valences, a));
      const std::int32_t after = total_valence(topology.atoms[a], valences, a);
      if (after != handed_before[k]) {
        return std::unexpected(
            KekulizeError::PostconditionValenceMismatch{AtomId(a), handed_before[k], after});
      }
    }
  }
  return outcome;
}

// ---- entry points -----------------------------------------------------------------

std::expected<KekulizedState, KekulizeError> kekulize_masked(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask, const KekulizeParams& params,
    const model::QueryState* query_state, const RingInfo* ring_info, const ValenceRows* valences) {
  // The copy taken here is what gets kekulized; the caller's topology, rings and valence rows are
  // left as they were.
  KekulizedState state;
  state.topology = topology;
  const std::uint64_t n = topology.atoms.size();
  // Rows filled with -1 make the driver compute each selected atom's valences. They do not go
  // together with valences_current, where the first selected atom would be reported as unset.
  ValenceRows rows = valences != nullptr
                         ? *valences
                         : ValenceRows{std::vector<std::int32_t>(n, -1),
                                       std::vector<std::int32_t>(n, -1)};
  // An uninitialized record is treated like none at all. A borrowed one is not written to: rings
  // found during the call go into an owned record instead.
  RingSource source = ring_info != nullptr && ring_info->initialized
                          ? RingSource::borrowed(*ring_info)
                          : RingSource::absent();
  auto outcome = kekulize_aromatic_bonds(state.topology, rows, source, atom_mask, bond_mask,
                                         params, query_state);
  if (!outcome) return std::unexpected(std::move(outcome.error()));

  // Owned at this point means the SSSR was found in this call, since rings from the fast search
  // have been removed by then. It is moved out to the caller.
  if (auto* owned = std::get_if<RingSource::Owned>(&source.value)) {
    state.ring_info = std::move(owned->info);
  } else if (outcome->ring_info_cleared) {
    RingInfo cleared;
    init_ring_info(cleared, RingFindType::NotSearched, 0, 0);
    reset_ring_info(cleared, /*clear_families=*/true);
    state.ring_info = std::move(cleared);
  }
  state.hydrogen_dropped_atoms = std::move(outcome->hydrogen_dropped_atoms);
  // With nothing selected and no rows given, the rows would hold nothing but -1, so they are not
  // returned.
  if (any_set(atom_mask) || valences != nullptr) state.valences = std::move(rows);
  return state;
}

// Masks shorter than the topology are accepted, and what lies past their end counts as unselected.
// No query is consulted here.
bool selection_has_aromaticity(const model::TopologyBlock& topology,
                               std::span<const std::uint8_t> atom_mask,
                               std::span<const std::uint8_t> bond_mask) {
  // As kekulize_aromatic_bonds decides it before it kekulizes anything.
  for (std::uint64_t b = 0; b < topology.bonds.size() && b < bond_mask.size(); ++b) {
    if (bond_mask[b] != 0 && topology.bonds[b].is_aromatic) return true;
  }
  for (std::uint64_t a = 0; a < topology.atoms.size() && a < atom_mask.size(); ++a) {
    if (atom_mask[a] != 0 && atom_has_aromaticity(topology, a)) return true;
  }
  return false;
}

std::expected<KekulizedState, KekulizeError> kekulize_all_bonds(
    const model::TopologyBlock& topology, const KekulizeParams& params,
    const model::QueryState* query_state) {
  return kekulize_all_with_options(topology, params, query_state, nullptr, nullptr);
}

std::expected<KekulizedState, KekulizeError> kekulize_all_with_options(
    const model::TopologyBlock& topology, const KekulizeParams& params,
    const model::QueryState* query_state, const RingInfo* ring_info, const ValenceRows* valences) {
  const std::size_t n = topology.atoms.size();
  // One row of ones serves both masks: with 6 atoms and 6 bonds, entries 0 to 5 select the atoms
  // and 6 to 11 the bonds.
  const std::vector<std::uint8_t> selected(n + topology.bonds.size(), 1);
  const std::span<const std::uint8_t> all(selected);
  return kekulize_masked(topology, all.first(n), all.subspan(n), params, query_state, ring_info,
                         valences);
}

namespace {

// A row of ones selecting every atom and bond, kept with the thread.
struct SelectAllRows {
  std::vector<std::uint8_t> ones;
  void release_large_rows() { release_if_large(ones); }
};

}  // namespace

// Changes working and valences directly and reports neither the atoms that gave up a hydrogen nor
// any rings found, which are lost with the local source. On an error both arguments may be partly
// changed.
std::expected<void, KekulizeError> kekulize_all_on_copy(model::TopologyBlock& working,
                                                        ValenceRows& valences,
                                                        const RingInfo* ring_info,
                                                        const KekulizeParams& params) {
  const std::size_t n = working.atoms.size();
  const std::size_t m = working.bonds.size();
  const ThreadRows<SelectAllRows> rows;
  // Every entry is 1, so a longer row from an earlier molecule can be used by its first n + m
  // entries. It is written again just when it is too short.
  if (rows->ones.size() < n + m) rows->ones.assign(n + m, 1);
  const std::span<const std::uint8_t> all(rows->ones.data(), n + m);
  RingSource source = ring_info != nullptr && ring_info->initialized
                          ? RingSource::borrowed(*ring_info)
                          : RingSource::absent();
  auto outcome = kekulize_aromatic_bonds(working, valences, source, all.first(n), all.subspan(n),
                                         params, nullptr);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return {};
}

// Sorts the errors into two kinds. Those that say the molecule itself has no acceptable Kekule
// form return the unchanged input together with the atoms concerned; the rest, such as wrong
// lengths or failed ring searches, are passed on as Failed.
TryKekulizeResult try_kekulize_all(const model::TopologyBlock& topology,
                                   const KekulizeParams& params,
                                   const model::QueryState* query_state,
                                   const RingInfo* ring_info,
                                   const ValenceRows* valences) {
  auto kekulized = kekulize_all_with_options(topology, params, query_state, ring_info, valences);
  if (kekulized) return {TryKekulizeResult::Kekulized{std::move(*kekulized)}};
  KekulizeError& error = kekulized.error();
  // The pointer leads into the error held by kekulized, so that error must not be moved before the
  // problem atoms are copied out.
  if (const auto* failed = error.get_if<KekulizeError::NotKekulizable>()) {
    return {TryKekulizeResult::Unkekulizable{topology, failed->problem_atoms}};
  }
  if (const auto* outside = error.get_if<KekulizeError::AromaticAtomOutsideRing>()) {
    return {TryKekulizeResult::Unkekulizable{topology, {outside->atom}}};
  }
  if (const auto* changed = error.get_if<KekulizeError::PostconditionValenceMismatch>()) {
    return {TryKekulizeResult::Unkekulizable{topology, {changed->atom}}};
  }
  return {TryKekulizeResult::Failed{std::move(error)}};
}

// Selects everything and writes through to the caller's topology, rows and ring record, with no
// copy to fall back on after an error.
std::expected<void, KekulizeError> kekulize_in_place(model::TopologyBlock& topology,
                                                     ValenceRows& valences, RingInfo& ring_info,
                                                     const KekulizeParams& params) {
  const std::vector<std::uint8_t> atoms(topology.atoms.size(), 1);
  const std::vector<std::uint8_t> bonds(topology.bonds.size(), 1);
  // With borrowed_mut a search made here lands in ring_info, so the caller finds the SSSR there
  // afterwards. A record that already holds searched rings is used without a new search.
  RingSource source = RingSource::borrowed_mut(ring_info);
  auto outcome =
      kekulize_aromatic_bonds(topology, valences, source, atoms, bonds, params, nullptr);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return {};
}

}  // namespace tarvex::core
