/*
 * Turns a chosen set of query atoms and bonds into a query graph and its SMARTS text. The fragment
 * is first rebuilt as a seed, so that row numbers, not query indices, tie atoms, edges and
 * embeddings together. It is then matched into each target, and the elements and bond orders that
 * differ from the query's are collected per row. Two passes read these collections to write the
 * atom rows and the bond rows, adding ring and stereo conditions as the parameters ask. The rows
 * are bounds-checked, moved into a graph and written out; a failing step returns its error at
 * once.
 */
#include "mcs/result_query.hpp"

#include <climits>
#include <map>

#include "mcs/final_check.hpp"
#include "mcs/seed.hpp"
#include "mcs/target_match.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::mcs {
namespace {

constexpr std::string_view kResultContext = "MCS result query";

// `acc` op `other`, merged into `acc` when it already is that combinator.
template <class Tree>
void join_predicate(Tree& acc, Tree other, model::PredicateNode op) {
  // Appending to an existing combinator keeps the tree flat: C joined with N gives Or(C, N), and O
  // after that gives Or(C, N, O). A different combinator wraps the whole tree so far, so an And
  // added next applies to all three elements.
  if (acc.node == op) {
    acc.children.push_back(std::move(other));
    return;
  }
  acc = Tree::pair(op, std::move(acc), std::move(other));
}

bool is_tetrahedral_result_tag(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

// Query graphs built here hold plain rows: each end is an earlier atom row
// and no bond joins an atom to itself.
std::expected<model::QueryGraph, McsError> result_graph_from_rows(std::vector<model::QueryAtom> atoms,
                                                                  std::vector<model::QueryBond> bonds) {
  // The check has to come before the moves, as it reads atoms.size(): with three atom rows, ends 0
  // to 2 pass and 3 is refused.
  for (const model::QueryBond& row : bonds) {
    if (row.bond.begin.index() >= atoms.size() || row.bond.end.index() >= atoms.size() ||
        row.bond.begin == row.bond.end) {
      return std::unexpected(McsError{McsError::ResultQueryGraph{errors::QueryGraphBuildError{
          errors::QueryGraphBuildError::InvalidGraph{"bond " + std::to_string(row.bond.id.value) +
                                                     " joins atoms outside the graph"}}}});
    }
  }
  model::QueryGraph graph;
  graph.atoms = std::move(atoms);
  graph.bonds = std::move(bonds);
  return graph;
}

}  // namespace

std::expected<std::pair<model::QueryGraph, std::string>, McsError> build_result_query(
    std::span<const std::uint64_t> atoms, std::span<const std::uint64_t> bonds,
    const McsInputView& query, std::span<const McsInputView> targets,
    std::span<const TargetMatchTables> tables, const McsParameters& parameters) {
  const model::TopologyBlock& qt = *query.topology;
  McsSeed seed = new_seed(qt.atoms.size(), qt.bonds.size(), false);
  // Atoms go in before bonds because add_seed_bond refuses a bond whose ends have no row yet. The
  // position in `atoms` becomes the row number and the position in `bonds` the edge number, which
  // the loops below rely on. A bond listed twice, or one with an end not in `atoms`, ends the
  // build with an error.
  for (const std::uint64_t atom : atoms) {
    if (atom >= qt.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{kResultContext, atom}));
    add_seed_atom(seed, atom);
  }
  for (const std::uint64_t bond : bonds) {
    if (bond >= qt.bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{kResultContext, bond}));
    if (auto added = add_seed_bond(seed, qt, bond); !added) return std::unexpected(std::move(added.error()));
  }
  if (targets.size() != tables.size()) {
    return std::unexpected(McsError{McsError::TargetTableCount{targets.size(), tables.size()}});
  }
  using Seen = std::map<std::uint64_t, std::pair<std::size_t, std::uint64_t>>;
  // Keyed by element or bond order, with the target index and the atom or bond found there. The
  // ordered keys make the alternatives come out ascending, whatever the order of the targets.
  std::vector<Seen> atom_seen(atoms.size());
  std::vector<Seen> bond_seen(bonds.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const McsInputView& target = targets[i];
    const EmbeddingAcceptor accept = [&](std::span<const EmbeddingPair> pairs) {
      return final_mapping_check(seed.topology, query, target, parameters, pairs, nullptr);
    };
    auto found = match_seed_topology(seed.topology, target, tables[i], accept);
    if (!found) return std::unexpected(std::move(found.error()));
    // A target without an accepted embedding widens nothing and is not an error.
    if (!*found) continue;
    const model::TopologyBlock& tt = *target.topology;
    std::vector<std::uint64_t> image(atoms.size());
    for (const auto& [row, t] : **found) {
      image[row] = t;
      const std::uint8_t element = tt.atoms[t].atomic_number;
      // The query's own element is left out because it is already the first leaf of the predicate.
      // A later target with the same element overwrites the earlier entry: for a query C and
      // targets N, O, N the keys are 7 and 8, and key 7 points at the third target.
      if (element != qt.atoms[atoms[row]].atomic_number) atom_seen[row][element] = {i, t};
    }
    for (std::size_t j = 0; j < bonds.size(); ++j) {
      // Edge j is bond j in row numbers, since each successful add_seed_bond appends exactly one
      // edge.
      const SeedEdge& edge = seed.topology.edges[j];
      auto bond = mcs_bond_between(tt, image[edge.row_a], image[edge.row_b]);
      if (!bond) continue;
      const model::BondOrder order = tt.bonds[*bond].order;
      if (order != qt.bonds[bonds[j]].order) bond_seen[j][static_cast<std::uint64_t>(order)] = {i, *bond};
    }
  }
  const McsAtomCompareParameters& atom_params = parameters.atom_compare_parameters;
  const McsBondCompareParameters& bond_params = parameters.bond_compare_parameters;
  // One of these flags makes the query's ring information mandatory. That also covers the later
  // mcs_bond_in_ring call, which runs only under the first of them.
  const bool ring_data = bond_params.ring_matches_ring_only || atom_params.ring_matches_ring_only ||
                         bond_params.match_fused_rings_strict;
  const core::RingInfo* rings = query.ring_info;
  std::vector<std::uint8_t> complete;
  if (ring_data) {
    if (rings == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{"query"}));
    // A ring is complete when the fragment holds each of its bonds: a six-ring with five bonds
    // taken stays 0. A ring bond index beyond the query's bonds counts as missing.
    std::vector<std::uint8_t> in_result(qt.bonds.size(), 0);
    for (const std::uint64_t bond : bonds) in_result[bond] = 1;
    complete.assign(rings->ring_count(), 0);
    for (std::size_t r = 0; r < rings->ring_count(); ++r) {
      bool all = true;
      for (const std::uint32_t bond : rings->bond_rings[r]) all = all && bond < in_result.size() && in_result[bond] != 0;
      complete[r] = all ? 1 : 0;
    }
  }
  // When isotopes decide, the predicate is the isotope alone, with 0 for an unset one, and the
  // elements seen in the targets are not joined to it.
  const bool by_isotope =
      parameters.atom_comparator == McsAtomComparator::Isotopes || atom_params.match_isotope;
  std::vector<model::QueryAtom> atom_rows;
  atom_rows.reserve(atoms.size());
  for (std::size_t row = 0; row < atoms.size(); ++row) {
    const model::Atom& source = qt.atoms[atoms[row]];
    model::QueryAtom out;
    out.id = model::AtomId{row};
    out.atomic_number = source.atomic_number;
    if (by_isotope) {
      out.predicate = model::AtomPredicate::of(
          model::IsotopeLeaf{static_cast<std::int32_t>(source.body.isotope.value_or(0))});
    } else {
      out.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{source.atomic_number});
      for (const auto& [element, where] : atom_seen[row]) {
        join_predicate(out.predicate,
                       model::AtomPredicate::of(model::AtomicNumberLeaf{static_cast<std::uint8_t>(element)}),
                       model::PredicateNode::Or);
      }
      if (atom_params.match_chiral_tag) {
        // Elements are walked in ascending order, so if several recorded atoms carry a tetrahedral
        // tag, the one of the highest element stays.
        for (const auto& [element, where] : atom_seen[row]) {
          const model::ChiralTag tag = targets[where.first].topology->atoms[where.second].body.chiral_tag;
          if (is_tetrahedral_result_tag(tag)) out.body.chiral_tag = tag;
        }
      }
    }
    // Ring conditions follow once the elements are joined, so the And wraps the finished Or
    // instead of binding to one alternative.
    if (ring_data) {
      const std::uint64_t atom = atoms[row];
      std::uint64_t complete_rings = 0;
      const bool has_row = atom < rings->atom_members.size();
      const std::size_t memberships = has_row ? rings->atom_members[atom].size() : 0;
      if (has_row) {
        for (const std::uint32_t ring : rings->atom_members[atom]) {
          if (ring >= complete.size()) return std::unexpected(McsError{McsError::RingOutOfRange{ring}});
          complete_rings += complete[ring];
        }
      }
      // A complete ring in the fragment already forces ring membership through its bonds; without
      // one the atom has to state it. An atom whose six-ring has only five bonds in the fragment
      // gets in-ring, a chain atom gets not-in-ring.
      if (atom_params.ring_matches_ring_only && complete_rings == 0) {
        auto in_ring = model::AtomPredicate::of(model::InRingLeaf{});
        if (memberships == 0) in_ring = model::AtomPredicate::negate(std::move(in_ring));
        join_predicate(out.predicate, std::move(in_ring), model::PredicateNode::And);
      } else if (memberships == 1 && complete_rings == 1 && bond_params.match_fused_rings_strict) {
        // The atom's one ring lies whole in the fragment here. For a six-ring the condition reads
        // smallest ring size 6, or ring count other than 1: an atom in a single five-ring fails,
        // while an atom shared by two rings passes whatever their sizes.
        const std::uint32_t ring = rings->atom_members[atom][0];
        const std::uint64_t size = rings->atom_rings[ring].size();
        // The leaf holds a signed 32-bit size, so a larger one is refused before the cast.
        if (size > static_cast<std::uint64_t>(INT32_MAX)) {
          return std::unexpected(McsError{McsError::ResultValueOutOfRange{"ring size", size}});
        }
        auto smallest = model::AtomPredicate::of(model::SmallestRingSizeLeaf{static_cast<std::int32_t>(size)});
        auto not_single = model::AtomPredicate::negate(model::AtomPredicate::of(model::NumAtomRingsLeaf{1}));
        join_predicate(out.predicate,
                       model::AtomPredicate::pair(model::PredicateNode::Or, std::move(smallest),
                                                  std::move(not_single)),
                       model::PredicateNode::And);
      }
    }
    atom_rows.push_back(std::move(out));
  }
  std::vector<model::QueryBond> bond_rows;
  bond_rows.reserve(bonds.size());
  for (std::size_t j = 0; j < bonds.size(); ++j) {
    const model::Bond& source = qt.bonds[bonds[j]];
    const SeedEdge& edge = seed.topology.edges[j];
    model::QueryBond out;
    out.bond.id = model::BondId{j};
    out.bond.begin = model::AtomId{edge.row_a};
    out.bond.end = model::AtomId{edge.row_b};
    out.bond.order = source.order;
    out.predicate = model::BondPredicate::of(model::BondOrderLeaf{source.order});
    for (const auto& [order, where] : bond_seen[j]) {
      join_predicate(out.predicate,
                     model::BondPredicate::of(model::BondOrderLeaf{static_cast<model::BondOrder>(order)}),
                     model::PredicateNode::Or);
    }
    if (bond_params.match_stereo) {
      for (const auto& [order, where] : bond_seen[j]) {
        const model::BondStereo stereo = targets[where.first].topology->bonds[where.second].stereo;
        if (static_cast<int>(stereo) > 1) out.bond.stereo = stereo;
      }
    }
    // The query bond's own ring membership decides, whether or not the fragment holds the whole
    // ring.
    if (bond_params.ring_matches_ring_only) {
      auto in_ring = model::BondPredicate::of(model::BondIsInRingLeaf{true});
      if (!mcs_bond_in_ring(rings, bonds[j])) in_ring = model::BondPredicate::negate(std::move(in_ring));
      join_predicate(out.predicate, std::move(in_ring), model::PredicateNode::And);
    }
    bond_rows.push_back(std::move(out));
  }
  auto graph = result_graph_from_rows(std::move(atom_rows), std::move(bond_rows));
  if (!graph) return std::unexpected(std::move(graph.error()));
  auto text = smarts::query_graph_to_smarts(*graph, smarts::SmartsWriteParams{});
  if (!text) return std::unexpected(McsError{McsError::ResultSmarts{std::move(text.error())}});
  return std::pair{std::move(*graph), std::move(*text)};
}

}  // namespace tarvex::mcs
