/*
 * Decides whether a finished atom mapping from a query seed onto the target may stand. The entry
 * point at the end turns the embedding into an array of target atoms indexed by seed row, which
 * the checks share, and runs the checks the options ask for, with the caller's hook last. The ring
 * check marks mapped bonds in bit sets for both molecules, settles the bonds shared between rings,
 * then judges each ring, and it needs that order. The stereo checks reduce each centre or double
 * bond to a parity of swaps or flips. False means the mapping is rejected, while an error means
 * the inputs do not fit together.
 */
#include "mcs/final_check.hpp"

#include <bit>
#include <map>

namespace tarvex::mcs {
namespace {

using Words = std::vector<std::uint64_t>;

// The three bit helpers do no range check, so i must be below 64 times the word count. Bit 70, for
// example, is bit 6 of word 1.
bool word_bit(const Words& words, std::uint64_t i) { return (words[i / 64] >> (i % 64)) & 1U; }
void set_word_bit(Words& words, std::uint64_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); }
void clear_word_bit(Words& words, std::uint64_t i) { words[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
std::uint64_t word_count(const Words& words) {
  std::uint64_t count = 0;
  for (const std::uint64_t w : words) count += static_cast<std::uint64_t>(std::popcount(w));
  return count;
}

// The mapped bonds of one ring. single_bonds and fused_bonds never overlap: a bond starts in one
// of them and moves only by being cleared from fused_bonds. ring_bonds keeps each mapped bond even
// after settling drops it from fused_bonds.
struct RingCoverageRow {
  Words ring_bonds;
  Words single_bonds;
  Words fused_bonds;
  // Both counts are filled by settle_fused_bonds and are zero before it runs; its later moves do
  // not update them.
  std::uint64_t single_count = 0;
  std::uint64_t fused_count = 0;
};

// Holds plain pointers into the caller's view and its ring information, so both must outlive it.
// rows runs parallel to the ring list, and the bit sets are indexed by bond.
struct RingCoverage {
  const McsInputView* view = nullptr;
  const core::RingInfo* rings = nullptr;
  std::string_view side;
  Words mapped;
  std::vector<RingCoverageRow> rows;
};

std::expected<RingCoverage, McsError> new_ring_coverage(const McsInputView& view,
                                                        std::string_view side) {
  // Ring information is required even when the molecule has no rings; an initialized but empty
  // list gives no rows, and the side then passes.
  if (view.ring_info == nullptr || !view.ring_info->initialized) {
    return std::unexpected(mcs_state(McsStateError::NoRingInfo{side}));
  }
  // Rounds up to whole words: 64 bonds need one word, 65 need two.
  const std::size_t words = (view.topology->bonds.size() + 63) / 64;
  RingCoverage coverage{&view, view.ring_info, side, Words(words, 0), {}};
  coverage.rows.assign(view.ring_info->ring_count(),
                       RingCoverageRow{Words(words, 0), Words(words, 0), Words(words, 0), 0, 0});
  return coverage;
}

// Records one mapped bond, given by its end atoms, in the rows of the rings that contain it.
// Marking the same bond twice changes nothing, because only bits are set.
std::expected<void, McsError> mark_mapped_ring_bond(RingCoverage& coverage, std::uint64_t a,
                                                    std::uint64_t b) {
  const model::TopologyBlock& topology = *coverage.view->topology;
  if (a >= topology.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{coverage.side, a}));
  auto bond = mcs_bond_between(topology, a, b);
  if (!bond) return std::unexpected(McsError{McsError::MappedBondMissing{coverage.side, a, b}});
  set_word_bit(coverage.mapped, *bond);
  const core::RingInfo& rings = *coverage.rings;
  // A bond beyond the ring membership table is treated as a chain bond: it stays in mapped but
  // touches no row.
  if (*bond >= rings.bond_members.size()) return {};
  const auto members = rings.bond_members[*bond];
  for (const std::uint32_t ring : members) {
    if (ring >= coverage.rows.size()) return std::unexpected(McsError{McsError::RingOutOfRange{ring}});
    RingCoverageRow& row = coverage.rows[ring];
    set_word_bit(row.ring_bonds, *bond);
    set_word_bit(members.size() == 1 ? row.single_bonds : row.fused_bonds, *bond);
  }
  return {};
}

// Decides which rings may claim each mapped shared bond. In two fused six-membered rings with one
// ring fully mapped, that ring has 5 single bonds and 1 fused, the other 0 and 1. The second ring
// loses its claim, the first is the sole survivor, and the shared bond becomes its sixth single
// bond.
void settle_fused_bonds(RingCoverage& coverage) {
  for (RingCoverageRow& row : coverage.rows) {
    // The counts are taken for all rows before any bond moves, so the outcome does not depend on
    // the order in which bonds are visited.
    row.single_count = word_count(row.single_bonds);
    row.fused_count = word_count(row.fused_bonds);
  }
  const std::uint64_t bonds = coverage.view->topology->bonds.size();
  std::vector<std::size_t> survivors;
  for (std::uint64_t b = 0; b < bonds; ++b) {
    if (!word_bit(coverage.mapped, b)) continue;
    survivors.clear();
    for (std::size_t r = 0; r < coverage.rows.size(); ++r) {
      RingCoverageRow& row = coverage.rows[r];
      if (!word_bit(row.fused_bonds, b)) continue;
      const std::uint64_t size = coverage.rings->bond_rings[r].size();
      // A ring keeps its claim if a bond of its own is mapped, or if it consists wholly of shared
      // bonds and all of them are mapped.
      if (row.single_count != 0 || row.fused_count >= size) {
        survivors.push_back(r);
      } else {
        clear_word_bit(row.fused_bonds, b);
      }
    }
    if (survivors.size() == 1) {
      RingCoverageRow& row = coverage.rows[survivors.front()];
      clear_word_bit(row.fused_bonds, b);
      set_word_bit(row.single_bonds, b);
    }
  }
}

// Must run after settle_fused_bonds. A ring that is untouched or fully mapped passes; a partly
// mapped one fails when shared bonds are all it lacks.
bool ring_coverage_accepts(const RingCoverage& coverage) {
  const core::RingInfo& rings = *coverage.rings;
  for (std::size_t r = 0; r < coverage.rows.size(); ++r) {
    const RingCoverageRow& row = coverage.rows[r];
    const std::uint64_t m = word_count(row.ring_bonds);
    const auto ring = rings.bond_rings[r];
    const std::uint64_t n = ring.size();
    if (m == 0 || m == n) continue;
    std::uint64_t unaccounted = 0;
    for (const std::uint32_t bond : ring) {
      const bool shared = bond < rings.bond_members.size() && rings.bond_members[bond].size() > 1;
      // Counts shared bonds that this ring does not hold, whether unmapped or dropped while
      // settling.
      if (shared && !word_bit(row.single_bonds, bond) && !word_bit(row.fused_bonds, bond)) {
        ++unaccounted;
      }
    }
    // The sum reaches n only if no unshared bond is missing. For a six-membered ring with 5 own
    // bonds mapped and its fused bond not, 1 + 0 + 5 = 6 rejects the mapping. With 4 own bonds and
    // the fused bond mapped, the sum is 0 + 0 + 5, so the ring passes.
    if (n == unaccounted + word_count(row.fused_bonds) + word_count(row.single_bonds)) return false;
  }
  return true;
}

// Marks the same seed edges on both molecules, through seed.rows for the query and images for the
// target, then judges each side by its own rings.
std::expected<bool, McsError> fused_rings_pass(const SeedTopology& seed, const McsInputView& query,
                                               const McsInputView& target,
                                               std::span<const std::int64_t> images, bool strict) {
  auto left = new_ring_coverage(query, "query");
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = new_ring_coverage(target, "target");
  if (!right) return std::unexpected(std::move(right.error()));
  for (const SeedEdge& edge : seed.edges) {
    if (edge.row_a >= seed.rows.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"final mapping", edge.row_a}));
    if (edge.row_b >= seed.rows.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"final mapping", edge.row_b}));
    if (auto marked = mark_mapped_ring_bond(*left, seed.rows[edge.row_a], seed.rows[edge.row_b]); !marked) {
      return std::unexpected(std::move(marked.error()));
    }
    const auto ta = static_cast<std::uint64_t>(images[edge.row_a]);
    const auto tb = static_cast<std::uint64_t>(images[edge.row_b]);
    if (auto marked = mark_mapped_ring_bond(*right, ta, tb); !marked) {
      return std::unexpected(std::move(marked.error()));
    }
  }
  settle_fused_bonds(*left);
  settle_fused_bonds(*right);
  const bool q = ring_coverage_accepts(*left);
  const bool t = ring_coverage_accepts(*right);
  // Strict mode needs both sides to accept; otherwise one accepting side is enough.
  return (q && t) || (!strict && (q || t));
}

bool is_tetrahedral(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

// Swaps that turn `list` into `order`, exchanging a wrong entry with the
// required one further on. `absent` entries (value -1) match any absent one.
std::expected<std::uint64_t, McsError> count_order_swaps(std::vector<std::int64_t> list,
                                                         const std::vector<std::int64_t>& order) {
  if (list.size() != order.size()) {
    return std::unexpected(McsError{McsError::StereoOrder{errors::StereoOrderError{
        errors::StereoOrderError::PermutationLength{order.size(), list.size()}}}});
  }
  std::uint64_t swaps = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == order[i]) continue;
    std::size_t j = i + 1;
    while (j < list.size() && list[j] != order[i]) ++j;
    if (j == list.size()) {
      return std::unexpected(McsError{McsError::StereoOrder{errors::StereoOrderError{
          errors::StereoOrderError::MissingProbeValue{i}}}});
    }
    // The partner always lies further on, so positions before i stay settled. Turning {7, 4, 9}
    // into {4, 9, 7} goes through {4, 7, 9} and takes 2 swaps. Callers use only whether the count
    // is odd or even.
    std::swap(list[i], list[j]);
    ++swaps;
  }
  return swaps;
}

// Compares handedness at each seed atom. Both sides list their bonds in seed row order, which
// serves as the common reference, and count the swaps from there to their own adjacency order.
std::expected<bool, McsError> tetrahedral_centres_pass(const SeedTopology& seed,
                                                       const McsInputView& query,
                                                       const McsInputView& target,
                                                       std::span<const std::int64_t> images) {
  const model::TopologyBlock& qt = *query.topology;
  const model::TopologyBlock& tt = *target.topology;
  for (std::uint64_t row = 0; row < seed.rows.size(); ++row) {
    const std::uint64_t qa = seed.rows[row];
    if (qa >= qt.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"query molecule", qa}));
    const auto ta = static_cast<std::uint64_t>(images[row]);
    if (ta >= tt.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"target graph vertex", ta}));
    const model::ChiralTag query_tag = qt.atoms[qa].body.chiral_tag;
    const auto query_neighbors = mcs_neighbors(qt, qa);
    // Only query centres with a tetrahedral tag and at least three neighbours constrain the
    // target; a tag on the target alone is ignored.
    if (!is_tetrahedral(query_tag) || query_neighbors.size() < 3) continue;
    const model::ChiralTag target_tag = tt.atoms[ta].body.chiral_tag;
    if (!is_tetrahedral(target_tag)) return false;
    std::uint64_t k = 0;
    // k is the number of seed edges at this atom, and it caps the query list below.
    for (const SeedEdge& edge : seed.edges) k += (edge.row_a == row || edge.row_b == row) ? 1 : 0;
    const auto target_neighbors = mcs_neighbors(tt, ta);
    if (!seed.edges.empty() && target_neighbors.size() < k) return false;

    std::vector<std::int64_t> query_list;
    for (std::uint64_t other = 0; other < seed.rows.size() && query_list.size() < k; ++other) {
      for (const model::AdjacencyEntry& entry : query_neighbors) {
        if (entry.neighbor.value == seed.rows[other]) {
          query_list.push_back(static_cast<std::int64_t>(entry.bond.value));
          break;
        }
      }
    }
    // The same bonds as query_list, now in the query's adjacency order.
    std::vector<std::int64_t> query_order;
    for (const model::AdjacencyEntry& entry : query_neighbors) {
      for (const std::int64_t bond : query_list) {
        if (bond == static_cast<std::int64_t>(entry.bond.value)) query_order.push_back(bond);
      }
    }
    auto query_swaps = count_order_swaps(query_list, query_order);
    if (!query_swaps) return std::unexpected(std::move(query_swaps.error()));

    std::vector<std::int64_t> target_list;
    for (std::uint64_t other = 0; other < seed.rows.size() && target_list.size() < target_neighbors.size();
         ++other) {
      for (const model::AdjacencyEntry& entry : target_neighbors) {
        if (static_cast<std::int64_t>(entry.neighbor.value) == images[other]) {
          target_list.push_back(static_cast<std::int64_t>(entry.bond.value));
          break;
        }
      }
    }
    std::vector<std::int64_t> target_order;
    for (const model::AdjacencyEntry& entry : target_neighbors) {
      const auto bond = static_cast<std::int64_t>(entry.bond.value);
      bool present = false;
      for (const std::int64_t listed : target_list) present = present || listed == bond;
      // Unmapped target neighbours stay as -1 so that their position counts. With bonds 3, 4, 5
      // mapped and the gap first, {3, 4, 5, -1} needs 3 swaps to become {-1, 3, 4, 5}; with the
      // gap last it needs none.
      target_order.push_back(present ? bond : -1);
    }
    target_list.resize(target_neighbors.size(), -1);
    auto target_swaps = count_order_swaps(target_list, target_order);
    if (!target_swaps) return std::unexpected(std::move(target_swaps.error()));
    // Differing tags count as one more inversion, and an even total means the same handedness. One
    // query swap and no target swap, for example, pass only if the tags differ.
    const std::uint64_t total = (query_tag != target_tag ? 1 : 0) + *query_swaps + *target_swaps;
    if (total % 2 != 0) return false;
  }
  return true;
}

// Stereo values 0 and 1 count as no configuration to compare. The size test lets callers index
// both reference atoms.
bool has_double_bond_stereo(const model::Bond& bond) {
  return bond.order == model::BondOrder::Double && static_cast<int>(bond.stereo) > 1 &&
         bond.stereo_atoms.size() == 2;
}

// The image of a query reference atom of a double bond. A reference atom
// outside the seed is stood in for by the other seed neighbour on its side,
// which flips the configuration; with neither in the seed the side is
// unconstrained (nullopt).
std::optional<std::pair<std::int64_t, bool>> reference_image(
    const model::TopologyBlock& query, const std::vector<std::int64_t>& row_of,
    std::span<const std::int64_t> images, std::uint64_t reference, std::uint64_t end_atom,
    std::uint64_t other_end) {
  if (reference < row_of.size() && row_of[reference] >= 0) {
    // The flag tells the caller whether a substitute was used; false means the reference atom
    // itself is mapped.
    return std::pair{images[static_cast<std::size_t>(row_of[reference])], false};
  }
  for (const model::AdjacencyEntry& entry : mcs_neighbors(query, end_atom)) {
    const std::uint64_t n = entry.neighbor.value;
    if (n == other_end || n == reference) continue;
    if (n < row_of.size() && row_of[n] >= 0) {
      return std::pair{images[static_cast<std::size_t>(row_of[n])], true};
    }
  }
  return std::nullopt;
}

// Compares the configuration of stereo double bonds among the seed edges. Unlike a tetrahedral
// centre, a double bond whose target partner carries no configuration is skipped, not rejected.
std::expected<bool, McsError> double_bonds_pass(const SeedTopology& seed, const McsInputView& query,
                                                const McsInputView& target,
                                                std::span<const std::int64_t> images) {
  const model::TopologyBlock& qt = *query.topology;
  const model::TopologyBlock& tt = *target.topology;
  // Inverse of seed.rows: query atom to seed row, with -1 for atoms outside the seed.
  std::vector<std::int64_t> row_of(qt.atoms.size(), -1);
  for (std::uint64_t row = 0; row < seed.rows.size(); ++row) {
    if (seed.rows[row] < row_of.size()) row_of[seed.rows[row]] = static_cast<std::int64_t>(row);
  }
  for (const SeedEdge& edge : seed.edges) {
    if (edge.query_bond >= qt.bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"query molecule", edge.query_bond}));
    const model::Bond& qb = qt.bonds[edge.query_bond];
    if (!has_double_bond_stereo(qb)) continue;
    const std::int64_t begin_row = row_of[qb.begin.index()];
    const std::int64_t end_row = row_of[qb.end.index()];
    if (begin_row < 0 || end_row < 0) continue;
    const auto tb = static_cast<std::uint64_t>(images[static_cast<std::size_t>(begin_row)]);
    const auto te = static_cast<std::uint64_t>(images[static_cast<std::size_t>(end_row)]);
    auto target_bond = mcs_bond_between(tt, tb, te);
    if (!target_bond) return std::unexpected(McsError{McsError::MappedBondMissing{"target", tb, te}});
    const model::Bond& bond = tt.bonds[*target_bond];
    if (!has_double_bond_stereo(bond)) continue;
    auto m0 = reference_image(qt, row_of, images, qb.stereo_atoms[0].value, qb.begin.value, qb.end.value);
    auto m1 = reference_image(qt, row_of, images, qb.stereo_atoms[1].value, qb.end.value, qb.begin.value);
    if (!m0 || !m1) continue;
    // The target bond may be stored in the opposite direction. Its reference atoms follow its own
    // begin and end, so they are exchanged to line up with the query's ends.
    const bool same_direction = bond.begin.value == tb;
    const auto begin_reference = static_cast<std::int64_t>(bond.stereo_atoms[same_direction ? 0 : 1].value);
    const auto end_reference = static_cast<std::int64_t>(bond.stereo_atoms[same_direction ? 1 : 0].value);
    std::uint64_t flips = (m0->first != begin_reference ? 1 : 0) + (m1->first != end_reference ? 1 : 0);
    // A substitute that also misses the target's reference atom adds two flips, which cancel out.
    flips += (m0->second ? 1 : 0) + (m1->second ? 1 : 0);
    const bool equal = qb.stereo == bond.stereo;
    // Equal stereo values need an even number of flips and different values an odd one. If only
    // one end lands on the other substituent, flips is 1 and the values must differ.
    if (equal ? flips % 2 != 0 : flips % 2 != 1) return false;
  }
  return true;
}

}  // namespace

// The embedding may list its pairs in any order, but it must cover every seed row. The enabled
// checks stop at the first rejection or error.
std::expected<bool, McsError> final_mapping_check(const SeedTopology& seed,
                                                  const McsInputView& query,
                                                  const McsInputView& target,
                                                  const McsParameters& options,
                                                  std::span<const EmbeddingPair> embedding,
                                                  const FinalHook* hook) {
  std::vector<std::int64_t> images(seed.rows.size(), -1);
  for (const auto& [row, atom] : embedding) {
    if (row >= seed.rows.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"query seed mapping", row}));
    if (atom >= target.topology->atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"target molecule", atom}));
    images[row] = static_cast<std::int64_t>(atom);
  }
  for (std::uint64_t row = 0; row < seed.rows.size(); ++row) {
    // The checks cast images to unsigned indices, so a leftover -1 would become a huge index; it
    // is reported here first.
    if (images[row] < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{seed.rows[row]}));
  }
  const McsBondCompareParameters& bonds = options.bond_compare_parameters;
  // Either flag turns the ring check on, and strict wins when both are set.
  if (bonds.match_fused_rings || bonds.match_fused_rings_strict) {
    auto fused = fused_rings_pass(seed, query, target, images, bonds.match_fused_rings_strict);
    if (!fused || !*fused) return fused;
  }
  // This one option governs both tetrahedral centres and double bonds.
  if (options.atom_compare_parameters.match_chiral_tag) {
    auto centres = tetrahedral_centres_pass(seed, query, target, images);
    if (!centres || !*centres) return centres;
    auto doubles = double_bonds_pass(seed, query, target, images);
    if (!doubles || !*doubles) return doubles;
  }
  // The hook sees only mappings that passed every enabled check, and its answer is final.
  if (hook != nullptr && *hook) return (*hook)(embedding);
  return true;
}

}  // namespace tarvex::mcs
