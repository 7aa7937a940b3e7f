#include "core/stereo/legacy_codes.hpp"

#include <algorithm>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/double_stereo.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/stereo/stereo_order.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::StereoError;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

struct BondRecord {
  std::uint64_t begin_reference = 0;
  std::uint64_t end_reference = 0;
  std::uint64_t bond = 0;
  BondStereo code = BondStereo::None;
};

// The neighbour that carries a double-bond end's reference: the higher
// ranked of the first two.
const NeighborDirection& reference_of(const std::vector<NeighborDirection>& list,
                                      std::span<const std::int32_t> ranks) {
  if (list.size() == 1) return list[0];
  return ranks[list[0].atom] > ranks[list[1].atom] ? list[0] : list[1];
}

bool conflicting(const std::vector<NeighborDirection>& list) {
  return list.size() == 2 && list[0].direction == list[1].direction;
}

// Makes `row` hold at least `size` entries, keeping a longer one as it is.
template <class T>
void grow_to(std::vector<T>& row, std::size_t size) {
  if (row.size() < size) row.resize(size);
}

// The rows the atom pass reuses from atom to atom, kept with the thread.
struct AtomPassRows {
  std::vector<RankedNeighbor> neighbors;
  std::vector<std::uint32_t> counted_ranks;
  std::vector<std::uint64_t> reference;
  std::vector<std::uint64_t> probe;

  void release_large_rows() { release_if_large(neighbors, counted_ranks, reference, probe); }
};

}  // namespace

std::expected<bool, StereoError> possible_center_once(const model::TopologyBlock& topology,
                                                      const ValenceRows& valences,
                                                      const RingInfo& ring_info, LegacyRanks& run,
                                                      std::uint64_t index) {
  if (index < run.possible.size() && run.possible[index] >= 0) return run.possible[index] != 0;
  auto possible = is_possible_stereo_center(topology, valences, ring_info, index);
  if (!possible) return possible;
  if (run.possible.size() != topology.atoms.size()) {
    run.possible.assign(topology.atoms.size(), -1);
    run.all_possible_answered = false;
  }
  if (index < run.possible.size()) run.possible[index] = *possible ? 1 : 0;
  return possible;
}

namespace {

// Asks, in atom order, every atom not asked yet whether it could be a
// centre, up to the first that fails to answer: that one is asked again,
// and fails, only where the run would ask it.
void ask_all_possible_centers(const model::TopologyBlock& topology, const ValenceRows& valences,
                              const RingInfo& ring_info, LegacyRanks& run) {
  const std::size_t n = topology.atoms.size();
  if (run.all_possible_answered && run.possible.size() == n) return;
  if (run.possible.size() != n) run.possible.assign(n, -1);
  run.all_possible_answered =
      answer_possible_stereo_centers(topology, valences, ring_info, run.possible);
}

}  // namespace

bool in_small_double_bond_ring(const RingInfo& ring_info, std::uint64_t bond) {
  const std::uint64_t size = min_bond_ring_size(ring_info, bond);
  return size != 0 && size < 8;
}

std::expected<LegacyPassResult, StereoError> legacy_atom_pass(
    model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, LegacyRanks& ranks, bool flag_possible) {
  LegacyPassResult result;
  const ThreadRows<AtomPassRows> lease;
  std::vector<RankedNeighbor>& neighbors = lease->neighbors;
  std::vector<std::uint32_t>& counted_ranks = lease->counted_ranks;
  std::vector<std::uint64_t>& reference = lease->reference;
  std::vector<std::uint64_t>& probe = lease->probe;
  // Flagging possible centres asks every atom without a code: all are asked
  // in one go.
  if (flag_possible) ask_all_possible_centers(topology, valences, ring_info, ranks);
  // The pass rewrites atoms but never adds or removes one: the count is read
  // once rather than after every store.
  const std::uint64_t atom_count = topology.atoms.size();
  for (std::uint64_t index = 0; index < atom_count; ++index) {
    // An atom known to be no centre is passed over without a look at its
    // tag or properties, once the ranks (computed at the first atom that
    // gets this far) exist: such atoms, most of a molecule, are stepped over
    // in one tight run.
    if (ranks.computed) {
      const std::int8_t* const possible = ranks.possible.data();
      const std::uint64_t answered = std::min<std::uint64_t>(ranks.possible.size(), atom_count);
      while (index < answered && possible[index] == 0) ++index;
      if (index == atom_count) break;
    }
    const ChiralTag tag = topology.atoms[index].body.chiral_tag;
    if (!flag_possible && (tag == ChiralTag::Unspecified || tag == ChiralTag::Other)) continue;
    if (ranks.codes_tracked ? ranks.codes[index] != 0
                            : topology.atoms[index].body.props.contains(cip_code_key)) {
      continue;
    }
    if (!ranks.computed) {
      if (auto computed = compute_legacy_ranks(topology, valences, query_atoms, ranks); !computed) {
        return std::unexpected(std::move(computed.error()));
      }
    }
    auto possible = possible_center_once(topology, valences, ring_info, ranks, index);
    if (!possible) return std::unexpected(std::move(possible.error()));
    if (!*possible) continue;

    const auto row = model::adjacency_neighbors(topology.adjacency, index);
    // The rows only ever grow: a centre reads the first row.size() of each,
    // written through pointers, not grown entry by entry.
    grow_to(neighbors, row.size());
    grow_to(counted_ranks, row.size());
    RankedNeighbor* const ranked = neighbors.data();
    std::uint32_t* const counted = counted_ranks.data();
    std::size_t counted_count = 0;
    bool equivalent = false;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const model::AdjacencyEntry& entry = row[k];
      const model::Bond& bond = topology.bonds[entry.bond.index()];
      if (bond.begin.value != index && bond.end.value != index) {
        return std::unexpected(StereoError::StereoOrder{
            errors::StereoOrderError::BondNotIncident{entry.bond, model::AtomId(index)}});
      }
      const std::uint32_t rank = ranks.ranks[entry.neighbor.index()];
      ranked[k] = {rank, entry.bond.value};
      if (!is_counted_stereo_bond(bond, index)) continue;
      // A centre has a handful of neighbours: a plain walk finds a repeated
      // rank with less code than a general search unrolled for long rows.
      std::size_t seen = 0;
      while (seen < counted_count && counted[seen] != rank) ++seen;
      if (seen != counted_count) {
        equivalent = true;
        break;
      }
      counted[counted_count++] = rank;
    }
    if (equivalent) {
      ++result.unassigned;
      continue;
    }
    model::Atom& atom = topology.atoms[index];
    if (flag_possible) {
      if (auto set = store_chirality_possible(atom.body.props); !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
    if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) {
      ++result.unassigned;
      continue;
    }
    // The tag describes the neighbours in stored order; its parity against
    // the order by rank decides the descriptor.
    sort_ranked_neighbors(std::span<RankedNeighbor>(ranked, row.size()));
    grow_to(reference, row.size());
    grow_to(probe, row.size());
    for (std::size_t k = 0; k < row.size(); ++k) {
      reference[k] = ranked[k].bond;
      probe[k] = row[k].bond.value;
    }
    auto swaps = count_swaps_to_interconvert(
        std::span<const std::uint64_t>(reference.data(), row.size()),
        std::span<const std::uint64_t>(probe.data(), row.size()));
    if (!swaps) return std::unexpected(StereoError::StereoOrder{std::move(swaps.error())});
    std::uint32_t parity = *swaps;
    if (row.size() == 3) {
      // The implicit hydrogen is the lowest-ranked neighbour and sits first
      // in CIP order but last in stored order.
      auto hydrogens = stereo_hydrogen_count(atom, valences);
      if (!hydrogens) return std::unexpected(StereoError::Valence{std::move(hydrogens.error())});
      if (*hydrogens == 1) ++parity;
    }
    const bool even = parity % 2 == 0;
    const bool s =
        (even && tag == ChiralTag::TetrahedralCcw) || (!even && tag == ChiralTag::TetrahedralCw);
    if (auto set = store_cip_code(atom.body.props, cip_code_key, s); !set) {
      return std::unexpected(std::move(set.error()));
    }
    if (ranks.codes_tracked) ranks.codes[index] = s ? 'S' : 'R';
    result.changed = true;
  }
  return result;
}

std::expected<LegacyPassResult, StereoError> legacy_bond_pass(
    model::TopologyBlock& topology, const RingInfo& ring_info,
    std::span<const std::uint32_t> ranks) {
  if (auto checked = check_double_bond_ring_info(topology, ring_info); !checked) {
    return std::unexpected(StereoError::DoubleBond{std::move(checked.error())});
  }
  const std::size_t atom_count = topology.atoms.size();
  if (ranks.size() != atom_count) {
    return std::unexpected(StereoError::DoubleBond{
        errors::DoubleBondStereoError::RankCount{ranks.size(), atom_count}});
  }
  // The ends read the ranks as signed values: the same words viewed as
  // signed, with no copy made (a signed and an unsigned integer of one
  // width may alias). The mask of bonds to clear is made at the first bond
  // that needs it: most molecules have none.
  const std::span<const std::int32_t> signed_ranks(
      reinterpret_cast<const std::int32_t*>(ranks.data()), ranks.size());

  LegacyPassResult result;
  // Every double bond without stereo loses its stereo atoms, in the walk
  // that looks for codes (which never reads them); a failure part way
  // clears the rest before it is reported.
  const auto uncoded = [](const model::Bond& bond) {
    return bond.order == BondOrder::Double && bond.stereo == BondStereo::None;
  };
  const auto clear_after = [&](std::uint64_t index) {
    for (std::uint64_t rest = index + 1; rest < topology.bonds.size(); ++rest) {
      if (uncoded(topology.bonds[rest])) topology.bonds[rest].stereo_atoms.clear();
    }
  };
  std::vector<std::uint8_t> mask;
  std::vector<BondRecord> records;
  // Bonds are rewritten in place, never added or removed: the row and its
  // length are read once.
  const std::uint64_t bond_count = topology.bonds.size();
  model::Bond* const bonds = topology.bonds.data();
  for (std::uint64_t index = 0; index < bond_count; ++index) {
    // Bonds that are not uncoded double bonds, nearly all of a molecule's,
    // are stepped over in one tight run.
    while (index < bond_count && !uncoded(bonds[index])) ++index;
    if (index == bond_count) break;
    model::Bond& bond = bonds[index];
    bond.stereo_atoms.clear();
    if (in_small_double_bond_ring(ring_info, index)) continue;
    const std::uint64_t begin = bond.begin.value;
    const std::uint64_t end = bond.end.value;
    const std::size_t begin_degree = model::adjacency_neighbors(topology.adjacency, begin).size();
    const std::size_t end_degree = model::adjacency_neighbors(topology.adjacency, end).size();
    if (begin_degree < 2 || begin_degree > 3 || end_degree < 2 || end_degree > 3) continue;

    auto unknown = atom_has_unknown_stereo(topology.atoms, begin);
    if (unknown && !*unknown) unknown = atom_has_unknown_stereo(topology.atoms, end);
    if (!unknown) {
      clear_after(index);
      return std::unexpected(StereoError::DoubleBond{std::move(unknown.error())});
    }
    bool explicit_unknown = *unknown;
    auto begin_list =
        neighbor_directions_at_atom(topology, begin, index, signed_ranks, explicit_unknown);
    if (!begin_list) {
      clear_after(index);
      return std::unexpected(StereoError::DoubleBond{std::move(begin_list.error())});
    }
    auto end_list =
        neighbor_directions_at_atom(topology, end, index, signed_ranks, explicit_unknown);
    if (!end_list) {
      clear_after(index);
      return std::unexpected(StereoError::DoubleBond{std::move(end_list.error())});
    }
    if (begin_list->empty() || end_list->empty()) {
      ++result.unassigned;
      continue;
    }
    const NeighborDirection& begin_reference = reference_of(*begin_list, signed_ranks);
    const NeighborDirection& end_reference = reference_of(*end_list, signed_ranks);
    result.changed = true;
    const bool begin_conflict = conflicting(*begin_list);
    const bool end_conflict = conflicting(*end_list);
    if ((begin_conflict || end_conflict) && mask.empty()) mask.assign(topology.bonds.size(), 0);
    if (begin_conflict) mark_neighbor_bonds(topology, begin, index, mask);
    if (end_conflict) mark_neighbor_bonds(topology, end, index, mask);
    if (begin_conflict || end_conflict) continue;
    BondStereo code =
        begin_reference.direction == end_reference.direction ? BondStereo::Z : BondStereo::E;
    if (explicit_unknown) code = BondStereo::Any;
    records.push_back({begin_reference.atom, end_reference.atom, index, code});
  }
  for (std::size_t index = 0; index < mask.size(); ++index) {
    if (mask[index] != 0) topology.bonds[index].direction = model::BondDirection::None;
  }
  for (const BondRecord& record : records) {
    model::Bond& bond = topology.bonds[record.bond];
    bond.stereo_atoms = {model::AtomId(record.begin_reference),
                         model::AtomId(record.end_reference)};
    bond.stereo = record.code;
  }
  return result;
}

std::expected<void, StereoError> compute_legacy_ranks(model::TopologyBlock& topology,
                                                     const ValenceRows& valences,
                                                     const QueryAtomFlags* query_atoms,
                                                     LegacyRanks& ranks) {
  if (ranks.known != nullptr) {
    if (auto stored = store_cip_rank_properties(topology, ranks.known->ranks); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
    ranks.ranks = ranks.known->ranks;
    ranks.settled = ranks.known->settled;
    ranks.computed = true;
    return {};
  }
  auto computed = set_settled_cip_rank_properties(topology, valences, query_atoms, &ranks.ranks);
  if (!computed) return std::unexpected(std::move(computed.error()));
  ranks.ranks = std::move(computed->ranks);
  ranks.settled = computed->settled;
  ranks.computed = true;
  return {};
}

namespace {

// The invariants of a re-ranking: the old rank, then the atom's code and
// the codes of its double bonds.
std::vector<std::uint64_t> rerank_invariants(const model::TopologyBlock& topology,
                                             std::span<const std::uint32_t> ranks,
                                             const std::vector<char>* codes = nullptr) {
  const std::size_t n = topology.atoms.size();
  std::uint64_t factor = 100;
  while (factor < n) factor *= 10;
  std::vector<std::uint64_t> invariants(n, 0);
  // Without a coded double bond no atom's bonds add anything: their walk is
  // left out.
  const bool coded_double_bonds = std::ranges::any_of(topology.bonds, [](const model::Bond& bond) {
    return bond.order == BondOrder::Double &&
           (bond.stereo == BondStereo::Z || bond.stereo == BondStereo::E);
  });
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t rank = i < ranks.size() ? ranks[i] : 0;
    std::uint64_t invariant = rank * factor;
    if (codes != nullptr) {
      if ((*codes)[i] == 'R') invariant += 20;
      if ((*codes)[i] == 'S') invariant += 10;
    } else if (const model::PropertyValue* code =
                   topology.atoms[i].body.props.get(cip_code_key)) {
      if (const model::PropertyText* text = code->if_string()) {
        if (*text == "R") invariant += 20;
        if (*text == "S") invariant += 10;
      }
    }
    if (coded_double_bonds) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, i)) {
        const model::Bond& bond = topology.bonds[entry.bond.index()];
        if (bond.order != BondOrder::Double) continue;
        if (bond.stereo == BondStereo::Z) invariant += 2;
        if (bond.stereo == BondStereo::E) invariant += 1;
      }
    }
    invariants[i] = invariant;
  }
  return invariants;
}

}  // namespace

std::expected<std::vector<std::uint32_t>, StereoError> legacy_rerank(
    model::TopologyBlock& topology, const ValenceRows& valences, const QueryAtomFlags* query_atoms,
    std::span<const std::uint32_t> ranks) {
  const std::size_t n = topology.atoms.size();
  const std::vector<std::uint64_t> invariants = rerank_invariants(topology, ranks);
  if (auto valid = validate_cip_rank_inputs(topology, valences); !valid) {
    return std::unexpected(StereoError::CipRank{std::move(valid.error())});
  }
  auto refined =
      refine_cip_ranks(topology, valences.implicit_hydrogens, invariants, true, query_atoms);
  if (!refined) return std::unexpected(StereoError::CipRank{std::move(refined.error())});
  for (std::size_t i = 0; i < n && i < refined->size(); ++i) {
    if (auto set = store_cip_rank(topology.atoms[i].body.props, (*refined)[i]); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return std::move(*refined);
}

std::expected<void, StereoError> legacy_rerank_settled(model::TopologyBlock& topology,
                                                      const ValenceRows& valences,
                                                      const QueryAtomFlags* query_atoms,
                                                      LegacyRanks& ranks) {
  if (!ranks.computed || ranks.ranks.size() != topology.atoms.size()) {
    auto reranked = legacy_rerank(topology, valences, query_atoms, ranks.ranks);
    if (!reranked) return std::unexpected(std::move(reranked.error()));
    ranks.ranks = std::move(*reranked);
    ranks.settled = false;
    ranks.computed = true;
    return {};
  }
  // The inputs the ranking checks (valence rows, hydrogens, atom maps,
  // degrees) passed when the run's ranks were computed, and a run writes
  // none of them: they are not checked again.
  const std::vector<std::uint64_t> invariants =
      rerank_invariants(topology, ranks.ranks, ranks.codes_tracked ? &ranks.codes : nullptr);
  bool settled = false;
  const std::span<const std::uint32_t> settled_ranks =
      ranks.settled ? std::span<const std::uint32_t>(ranks.ranks) : std::span<const std::uint32_t>();
  auto refined = refine_settled_cip_ranks(topology, valences.implicit_hydrogens, invariants,
                                          query_atoms, settled_ranks, settled);
  if (!refined) return std::unexpected(StereoError::CipRank{std::move(refined.error())});
  // Every atom holds its old rank (written with it), and writing an equal
  // rank changes nothing: only changed ranks are written.
  for (std::size_t i = 0; i < refined->size(); ++i) {
    if ((*refined)[i] == ranks.ranks[i]) continue;
    if (auto set = store_cip_rank(topology.atoms[i].body.props, (*refined)[i]); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  ranks.ranks = std::move(*refined);
  ranks.settled = settled;
  return {};
}

}  // namespace tarvex::core
