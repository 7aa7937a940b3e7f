/*
 * Decides whether a complete atom mapping is accepted. Cheap refusals come first: generic groups,
 * the caller's own check and the target atom sets already seen; then, if chirality is on,
 * tetrahedral parity, stereo groups and double bonds. Parity of centres in relative target groups
 * is only collected at first and judged group by group later. The seen sets are shared between
 * calls through the context and written only once a mapping has passed everything, so a mapping
 * refused for its stereo does not block another over the same atoms.
 */
#include "search/final_check.hpp"

#include <limits>
#include <unordered_map>
#include <vector>

#include "core/values/property_string.hpp"
#include "search/atom_bits.hpp"
#include "search/generic_groups.hpp"

namespace tarvex::search {
namespace {

using model::BondStereo;
using model::ChiralTag;
using model::StereoGroupKind;

// First value too wide for 32 bits; bond numbers are compared with it before they are narrowed.
constexpr std::uint64_t kU32Limit = 0x100000000ULL;

bool is_tetrahedral_tag(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// The bond of the first entry of `row` whose neighbour is `neighbor`, when
// its index is below `bond_count`.
std::optional<std::uint64_t> bond_to(std::span<const model::AdjacencyEntry> row,
                                     std::uint64_t neighbor, std::uint64_t bond_count) {
  for (const auto& entry : row) {
    if (entry.neighbor.value != neighbor) continue;
    if (entry.bond.value < bond_count) return entry.bond.value;
    return std::nullopt;
  }
  return std::nullopt;
}

SubstructError bond_width_error(std::uint64_t bond) {
  return SubstructError::StereoOrder{errors::StereoOrderError::BondIndexSourceWidth{bond}};
}

using FinalCheckResult = std::expected<bool, SubstructError>;

// Step 6 for one position: whether the centre's parity matches.
FinalCheckResult parity_matches(const SearchContext& c, std::uint64_t q, std::uint64_t t,
                      std::span<const std::uint64_t> query_atoms,
                      std::span<const std::uint64_t> target_atoms, std::size_t dq) {
  // Lists the centre's bonds in both graphs in mapping order, then counts the swaps between each
  // list and its own graph's row order. A chiral tag is relative to the row order, so tags alone
  // cannot be compared: when the two counts differ in parity, matching centres carry opposite
  // tags.
  const std::uint64_t n = query_atoms.size();
  const std::uint64_t nt = c.target.atom_count();
  const model::Adjacency& target_adjacency = c.target.topology->adjacency;
  const auto q_row = row_of(c.query_rows, q);
  const auto t_row = row_of(target_adjacency, t);
  const std::uint64_t query_bonds = c.query.bonds.size();
  const std::uint64_t target_bonds = c.target.topology->bonds.size();
  std::vector<std::int32_t> query_order;
  std::vector<std::int32_t> target_order;
  // Each step adds a bond to both lists or to neither, so equal positions stay paired. The walk
  // ends once dq bonds, the query centre's degree, are found.
  for (std::size_t j = 0; j < n && query_order.size() < dq; ++j) {
    const std::uint64_t qj = query_atoms[j];
    const std::uint64_t tj = target_atoms[j];
    if (qj >= n) return std::unexpected(SubstructError::FinalCheckBondEndpoint{"query", "end", qj, n});
    if (t >= nt) return std::unexpected(SubstructError::FinalCheckBondEndpoint{"target", "begin", t, nt});
    if (tj >= nt) return std::unexpected(SubstructError::FinalCheckBondEndpoint{"target", "end", tj, nt});
    const auto query_bond = bond_to(q_row, qj, query_bonds);
    const auto target_bond = bond_to(t_row, tj, target_bonds);
    if (!query_bond || !target_bond) continue;
    // These lists hold bond ids while the row lists below hold the rows' bond values, so they line
    // up only if a bond's id equals its row value.
    const std::uint64_t target_id = c.target.topology->bonds[*target_bond].id.value;
    const std::uint64_t query_id = c.query.bonds[*query_bond].bond.id.value;
    if (target_id >= kU32Limit) return std::unexpected(bond_width_error(target_id));
    if (query_id >= kU32Limit) return std::unexpected(bond_width_error(query_id));
    target_order.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(target_id)));
    query_order.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(query_id)));
  }
  // A short list means that some bond of the query centre has no counterpart under this mapping.
  // That breaks the mapping itself, so it is an error and not a mismatch.
  if (query_order.size() != dq) {
    return std::unexpected(SubstructError::FinalCheckInvariant{"missing matches", q});
  }
  if (target_order.size() != dq) {
    return std::unexpected(SubstructError::FinalCheckInvariant{"bad matches", q});
  }
  // The query centre's own order: its bonds in row order.
  if (q + 1 >= c.query_rows.offsets.size()) {
    return std::unexpected(SubstructError::StereoOrder{
        errors::StereoOrderError::CenterOutOfRange{model::AtomId(q), c.query.atoms.size()}});
  }
  std::vector<std::int32_t> row_order;
  for (const auto& entry : q_row) {
    if (entry.bond.value >= kU32Limit) return std::unexpected(bond_width_error(entry.bond.value));
    row_order.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.bond.value)));
  }
  auto pq = count_permutation_swaps(query_order, row_order);
  if (!pq) return std::unexpected(SubstructError::StereoOrder{std::move(pq.error())});
  while (target_order.size() < t_row.size()) target_order.push_back(-1);
  // The target centre may have more bonds than the query centre. Unmatched bonds become -1, at the
  // end of target_order and at their own place in reading. Row 4, 7, 9, 11 matched in the order 9,
  // 4, 11 gives reading 4, -1, 9, 11 and target_order 9, 4, 11, -1.
  std::vector<std::int32_t> reading;
  reading.reserve(t_row.size());
  for (const auto& entry : t_row) {
    if (entry.bond.value >= kU32Limit) return std::unexpected(bond_width_error(entry.bond.value));
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.bond.value));
    bool present = false;
    for (std::int32_t value : target_order) present = present || value == id;
    reading.push_back(present ? id : -1);
  }
  // In that example the count is 3: 9 trades places with 4, then with -1, then with 11.
  auto pt = count_permutation_swaps(reading, target_order);
  if (!pt) return std::unexpected(SubstructError::StereoOrder{std::move(pt.error())});
  const bool same_parity = (*pq % 2) == (*pt % 2);
  const bool same_tag = c.query.atoms[q].body.chiral_tag == c.target.topology->atoms[t].body.chiral_tag;
  // Equal parity calls for equal tags, unequal parity for opposite ones. With 0 swaps in the query
  // and 3 in the target, the match holds only if the tags differ.
  return same_parity == same_tag;
}

// Folds two naming schemes into one, so a query Z bond compares equal to a target Cis bond; other
// values pass through.
BondStereo normalized(BondStereo stereo) {
  if (stereo == BondStereo::Z) return BondStereo::Cis;
  if (stereo == BondStereo::E) return BondStereo::Trans;
  return stereo;
}

// Step 2: the generic groups of labelled query atoms.
bool generic_groups_accept(const SearchContext& c, std::span<const std::uint64_t> target_atoms) {
  const std::uint64_t nt = c.target.atom_count();
  std::vector<std::uint8_t> mask(nt, 0);
  for (std::uint64_t t : target_atoms) {
    if (t < nt) mask[t] = 1;
  }
  for (const model::QueryAtom& row : c.query.atoms) {
    const std::uint64_t k = row.id.value;
    // A label is tested only on a query atom with at most one neighbour; on an atom with more it
    // is ignored.
    if (k + 1 < c.query_rows.offsets.size() &&
        row_of(c.query_rows, k).size() > 1) {
      continue;
    }
    const model::PropertyValue* label = row.body.props.get(kGenericLabelProperty);
    if (label == nullptr) continue;
    const GenericGroupRoutine routine = generic_group_routine(core::format_property_value(*label));
    // A label text without a routine sets no restriction.
    if (routine == nullptr) continue;
    // target_atoms is read by atom id here, so position k must hold the image of query atom k; an
    // id past the mapping refuses the match.
    if (k >= target_atoms.size()) return false;
    // Each routine gets its own copy, so marks it sets cannot reach the test of the next labelled
    // atom.
    std::vector<std::uint8_t> copy = mask;
    if (!routine(c.target, target_atoms[k], copy)) return false;
  }
  return true;
}

}  // namespace

std::expected<std::uint32_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::int32_t> reference, std::span<const std::int32_t> probe) {
  // Turns probe into reference from the left, each time swapping in the first later element with
  // the wanted value. For reference 1, 2, 3 and probe 3, 1, 2 the work list becomes 1, 3, 2 and
  // then 1, 2, 3, so the result is 2. Equal lists, empty ones included, give 0.
  if (reference.size() != probe.size()) {
    return std::unexpected(errors::StereoOrderError::PermutationLength{reference.size(), probe.size()});
  }
  std::vector<std::int32_t> work(probe.begin(), probe.end());
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] == reference[i]) continue;
    std::size_t found = i + 1;
    while (found < work.size() && work[found] != reference[i]) ++found;
    // Positions before i are settled, so a value not found after i means the lists do not hold the
    // same values, repeats counted.
    if (found == work.size()) return std::unexpected(errors::StereoOrderError::MissingProbeValue{i});
    std::swap(work[i], work[found]);
    ++swaps;
  }
  return swaps;
}

TargetStereoGroupMap build_target_stereo_group_map(std::span<const model::StereoGroup> groups,
                                                   std::size_t target_atoms,
                                                   bool use_enhanced_stereo) {
  TargetStereoGroupMap map;
  if (!use_enhanced_stereo) return map;
  map.group_of.assign(target_atoms, TargetStereoGroupMap::kNone);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Absolute groups get no entry, so their centres are judged one by one like ungrouped ones.
    // The index g still counts them, because final_match_check uses it on the target's full group
    // list.
    if (groups[g].kind == StereoGroupKind::Absolute) continue;
    for (model::AtomId atom : groups[g].atoms) {
      if (atom.value >= target_atoms) continue;
      // Counts atoms, not memberships: an atom listed in two groups adds one and ends up with the
      // later group.
      if (map.group_of[atom.value] == TargetStereoGroupMap::kNone) ++map.entries;
      map.group_of[atom.value] = static_cast<std::uint32_t>(g);
    }
  }
  return map;
}

std::expected<bool, SubstructError> final_match_check(const SearchContext& context,
                                                      std::span<const std::uint64_t> query_atoms,
                                                      std::span<const std::uint64_t> target_atoms) {
  // The short form also records an accepted mapping as seen when uniquify is on.
  return final_match_check(context, query_atoms, target_atoms, true);
}

std::expected<bool, SubstructError> final_match_check(const SearchContext& c,
                                                      std::span<const std::uint64_t> query_atoms,
                                                      std::span<const std::uint64_t> target_atoms,
                                                      bool record) {
  const SubstructMatchParams& p = c.params;
  const std::uint64_t nq = c.query.atoms.size();
  const std::uint64_t nt = c.target.atom_count();
  const std::uint64_t n = query_atoms.size();
  // The code below relies on one position per query atom in both lists; from here on n equals nq.
  if (query_atoms.size() != nq || target_atoms.size() != nq) {
    return std::unexpected(
        SubstructError::FinalCheckMappingLength{query_atoms.size(), target_atoms.size(), nq});
  }
  if (p.use_generic_matchers && !generic_groups_accept(c, target_atoms)) return false;
  if (p.extra_final_check && !(*p.extra_final_check)(c.target, target_atoms)) return false;
  // With uniquify off the set has no words and is neither looked up nor stored.
  AtomBits bits(p.uniquify ? c.seen.words() : 0);
  if (p.uniquify) {
    for (std::size_t i = 0; i < target_atoms.size(); ++i) {
      const std::uint64_t t = target_atoms[i];
      if (t >= nt) return std::unexpected(SubstructError::FinalCheckMappingIndex{"target", i, t, nt});
      bits.set(t);
    }
    // The key is the set of target atoms, not their order: mappings onto 3, 5 and onto 5, 3 count
    // as the same match. The lookup also applies when record is false.
    if (c.seen.contains(bits.bits())) return false;
  }
  if (!p.use_chirality) {
    if (p.uniquify && record) c.seen.insert(bits.bits());
    return true;
  }

  // Tetrahedral parity.
  std::unordered_map<std::uint64_t, bool> stereo_results;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t q = query_atoms[i];
    const std::uint64_t t = target_atoms[i];
    if (q >= n) return std::unexpected(SubstructError::FinalCheckMappingIndex{"query", i, q, n});
    const std::size_t dq = row_of(c.query_rows, q).size();
    // Query centres with fewer than three neighbours or without a tetrahedral tag ask for no
    // parity.
    if (dq < 3 || !is_tetrahedral_tag(c.query.atoms[q].body.chiral_tag)) continue;
    if (t >= nt) return std::unexpected(SubstructError::FinalCheckMappingIndex{"target", i, t, nt});
    if (!is_tetrahedral_tag(c.target.topology->atoms[t].body.chiral_tag)) {
      if (p.specified_stereo_query_matches_unspecified) continue;
      return false;
    }
    const model::Adjacency& target_adjacency = c.target.topology->adjacency;
    if (t + 1 >= target_adjacency.offsets.size()) return false;
    // A target centre with fewer neighbours cannot hold images of all the query's; refusing it
    // here makes that a mismatch, where parity_matches would return an error.
    if (row_of(target_adjacency, t).size() < dq) return false;
    auto matches = parity_matches(c, q, t, query_atoms, target_atoms, dq);
    if (!matches) return std::unexpected(std::move(matches.error()));
    // In a relative group a centre's tag has meaning only together with the group's other centres,
    // so a mismatch is stored by target atom and not refused yet. Centres outside such groups must
    // match outright.
    if (c.stereo_groups.find(t) != TargetStereoGroupMap::kNone) {
      stereo_results[t] = *matches;
    } else if (!*matches) {
      return false;
    }
  }

  // The query-to-target map; every position holds a query atom below n here.
  std::vector<std::uint64_t> image(nq, 0);
  // Stereo groups and bonds name query atoms, not mapping positions, so the tests below need a
  // lookup by atom.
  for (std::size_t i = 0; i < n; ++i) image[query_atoms[i]] = target_atoms[i];

  if (p.use_enhanced_stereo) {
    std::unordered_map<std::uint64_t, std::size_t> query_group_of;
    for (std::size_t g = 0; g < c.query.stereo_groups.size(); ++g) {
      const model::StereoGroup& group = c.query.stereo_groups[g];
      if (group.kind == StereoGroupKind::Absolute || group.atoms.empty()) continue;
      for (model::AtomId a : group.atoms) {
        const std::uint64_t t = a.value < nq ? image[a.value] : 0;
        if (c.stereo_groups.empty()) return false;
        const std::uint32_t target_group = c.stereo_groups.find(t);
        if (target_group == TargetStereoGroupMap::kNone) return false;
        // The image already lies in some relative target group here. An And group in the query
        // insists on And; another relative kind accepts whichever it finds.
        if (group.kind == StereoGroupKind::And &&
            c.target.stereo_groups[target_group].kind != StereoGroupKind::And) {
          return false;
        }
        query_group_of[t] = g;
      }
    }
    // The collected parities within one target group must agree: all true means the group as
    // given, all false its mirror form, and both are accepted. True for atom 2 and false for atom
    // 6 of one group refuses the match.
    if (!stereo_results.empty()) {
      for (const model::StereoGroup& group : c.target.stereo_groups) {
        if (group.kind == StereoGroupKind::Absolute || group.atoms.empty()) continue;
        std::optional<bool> result;
        std::optional<std::size_t> query_group;
        bool any_grouped = false;
        bool any_ungrouped = false;
        for (model::AtomId atom : group.atoms) {
          const auto found = stereo_results.find(atom.value);
          if (found == stereo_results.end()) continue;
          if (result && *result != found->second) return false;
          result = found->second;
          // Tested centres of one target group must also belong together in the query: all in the
          // same relative group, or all in none.
          const auto grouped = query_group_of.find(atom.value);
          if (grouped == query_group_of.end()) {
            any_ungrouped = true;
          } else {
            any_grouped = true;
            if (query_group && *query_group != grouped->second) return false;
            query_group = grouped->second;
          }
        }
        if (any_grouped && any_ungrouped) return false;
      }
    }
  }

  // Double-bond stereo.
  const std::uint64_t target_bonds = c.target.topology->bonds.size();
  for (const model::QueryBond& row : c.query.bonds) {
    const model::Bond& qb = row.bond;
    if (qb.order != model::BondOrder::Double || qb.stereo == BondStereo::None ||
        qb.stereo == BondStereo::Any || qb.stereo_atoms.size() != 2) {
      continue;
    }
    const std::uint64_t b = qb.begin.value < nq ? image[qb.begin.value] : 0;
    const std::uint64_t e = qb.end.value < nq ? image[qb.end.value] : 0;
    if (b >= nt) return std::unexpected(SubstructError::FinalCheckBondEndpoint{"target", "begin", b, nt});
    if (e >= nt) return std::unexpected(SubstructError::FinalCheckBondEndpoint{"target", "end", e, nt});
    const auto found =
        bond_to(row_of(c.target.topology->adjacency, b), e, target_bonds);
    // The ends are bonded in the query, so a missing target bond means a broken mapping and is
    // reported as an error.
    if (!found) {
      return std::unexpected(SubstructError::FinalCheckMissingBond{qb.id.value, b, e});
    }
    const model::Bond& tb = c.target.topology->bonds[*found];
    if (tb.order != model::BondOrder::Double) continue;
    if (!p.specified_stereo_query_matches_unspecified &&
        (tb.stereo == BondStereo::None || tb.stereo == BondStereo::Any)) {
      return false;
    }
    if (tb.stereo_atoms.size() != 2) continue;
    const std::uint64_t s0 = qb.stereo_atoms[0].value < nq ? image[qb.stereo_atoms[0].value] : 0;
    const std::uint64_t s1 = qb.stereo_atoms[1].value < nq ? image[qb.stereo_atoms[1].value] : 0;
    const std::uint64_t m0 = tb.stereo_atoms[0].value;
    const std::uint64_t m1 = tb.stereo_atoms[1].value;
    bool end1 = false;
    bool end2 = false;
    // The target bond may run opposite to the query bond; its two reference atoms are then
    // compared crosswise, so that each flag still speaks of the same side.
    if (b == tb.begin.value) {
      end1 = s0 == m0;
      end2 = s1 == m1;
    } else {
      end1 = s0 == m1;
      end2 = s1 == m0;
    }
    const bool equal = normalized(qb.stereo) == normalized(tb.stereo);
    // A different reference atom on one side swaps cis and trans, and on both sides the swaps
    // cancel. So the labels must be equal when the flags agree and differ when they do not: a cis
    // query with end1 true and end2 false accepts a trans target, as 1 ^ 0 ^ 0 is 1.
    if (!(end1 ^ end2 ^ equal)) return false;
  }
  // With record false the accepted mapping leaves the seen sets as they were.
  if (p.uniquify && record) c.seen.insert(bits.bits());
  return true;
}

}  // namespace tarvex::search
