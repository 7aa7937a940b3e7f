/*
 * Turns stored stereo marks into configurations and works out a CIP descriptor for each kind of
 * centre. A configuration holds its focus atoms, the carriers that its stored stereo refers to,
 * and a digraph of its own. The labelling functions expand that digraph, sort the edges at the
 * foci with the given rules and compare the ranked neighbours with the carriers; the parity or the
 * flips between the two orders decide the descriptor. store_descriptor then checks that the code
 * fits the kind of centre before it fills in the label. Ties that the rules cannot break give
 * kUnknown, while inconsistent data gives an error.
 */
#include "core/cip/configurations.hpp"

#include <algorithm>
#include <cstdio>

#include "core/values/property_numeric.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core::cip {
namespace {

using errors::CipLabelerError;
using model::BondStereo;

// Wraps one error kind so that it can be returned directly from functions with different expected
// value types.
template <class T>
std::unexpected<CipLabelerError> config_failure(T kind) {
  return std::unexpected(CipLabelerError(std::move(kind)));
}

// An empty result is a usable value: it compares equal to an empty carrier, which is how a
// position without an atom is matched.
std::optional<std::uint32_t> node_atom(const Digraph& graph, std::uint32_t node) {
  const Node& n = graph.nodes[node];
  if (!n.has_atom()) return std::nullopt;
  return n.atom;
}

// Being its own inverse, this lets flips at both ends of a bond cancel. Other stereo values pass
// through unchanged.
BondStereo flip_cis_trans(BondStereo stereo) {
  if (stereo == BondStereo::Cis) return BondStereo::Trans;
  if (stereo == BondStereo::Trans) return BondStereo::Cis;
  return stereo;
}

BondStereo flip_atrop(BondStereo stereo) {
  if (stereo == BondStereo::AtropCw) return BondStereo::AtropCcw;
  if (stereo == BondStereo::AtropCcw) return BondStereo::AtropCw;
  return stereo;
}

// Switches to the lower-case form for pseudo-asymmetric centres. Codes without such a form,
// including those already lower case, are returned as they are.
std::uint8_t lower_if(std::uint8_t code, bool pseudo) {
  if (!pseudo) return code;
  switch (code) {
    case kR: return kLowerR;
    case kS: return kLowerS;
    case kE: return kLowerE;
    case kZ: return kLowerZ;
    case kM: return kLowerM;
    case kP: return kLowerP;
    default: return code;
  }
}

// The carriers of one atropisomer end: the far atom of its first other bond,
// those bonds ordered by the index of their far atom.
std::optional<std::uint32_t> atropisomer_carrier(const model::TopologyBlock& topology,
                                                 std::uint32_t end, std::uint32_t bond) {
  // Stays empty when the end has no bond besides the given one, and build_configurations then
  // leaves that bond out.
  std::optional<std::uint32_t> best;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
    if (entry.bond.value == bond) continue;
    if (!best || entry.neighbor.value < *best) best = entry.neighbor.value;
  }
  return best;
}

}  // namespace

// The empty check must precede front(), and the digraph is made before foci is moved away. Kind,
// carriers and selection are left for the caller to fill in.
CipExpected<Configuration> new_configuration(CipContext& context, std::vector<std::uint32_t> foci,
                                             bool atropisomer) {
  if (foci.empty()) return config_failure(CipLabelerError::EmptyConfigurationFoci{});
  auto graph = new_cip_digraph(context, foci.front(), atropisomer);
  if (!graph) return std::unexpected(graph.error());
  Configuration configuration;
  configuration.digraph = std::make_unique<Digraph>(std::move(*graph));
  configuration.foci = std::move(foci);
  return configuration;
}

// Tells whether the candidate can serve as a reference atom at this end of a bond: it must be a
// valid index, bonded to the end, and neither of the two bond atoms.
bool is_stereo_neighbor(const model::TopologyBlock& topology, std::uint32_t end,
                        std::uint32_t other, std::uint32_t candidate) {
  if (candidate == other || candidate == end || candidate >= topology.atoms.size()) return false;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
    if (entry.neighbor.value == candidate) return true;
  }
  return false;
}

// Scans the neighbours of atom, apart from excluded, for the largest "_CIPRank". An empty result
// means that no choice could be made, whereas an error means that a stored rank has the wrong kind
// or cannot be read as an unsigned 32-bit number.
CipExpected<std::optional<std::uint32_t>> find_highest_cip_neighbor(
    const model::TopologyBlock& topology, std::uint32_t atom, std::uint32_t excluded,
    std::vector<std::uint32_t>& warnings) {
  std::optional<std::uint32_t> best;
  std::uint32_t best_rank = 0;
  std::optional<std::uint32_t> result;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const std::uint32_t neighbour = entry.neighbor.value;
    if (neighbour == excluded) continue;
    // A neighbour that is out of range or has no rank ends the search with an empty result, even
    // if a ranked one was found before, since the comparison would be incomplete.
    if (neighbour >= topology.atoms.size()) return std::optional<std::uint32_t>{};
    const model::PropertyValue* stored = topology.atoms[neighbour].body.props.get("_CIPRank");
    if (stored == nullptr) return std::optional<std::uint32_t>{};
    using model::PropertyValueKind;
    if (stored->kind() != PropertyValueKind::String && stored->kind() != PropertyValueKind::Int &&
        stored->kind() != PropertyValueKind::UInt) {
      return config_failure(CipLabelerError::InvalidPropertyKind{neighbour, "_CIPRank", stored->kind()});
    }
    auto rank = property_value_as_u32(*stored);
    if (!rank) {
      return config_failure(CipLabelerError::UnsignedPropertyRead{neighbour, "_CIPRank", rank.error()});
    }
    // The test on best lets the first neighbour win even with rank 0, which is also the starting
    // value of best_rank.
    if (!best || *rank > best_rank) {
      best = neighbour;
      best_rank = *rank;
      result = neighbour;
    } else if (*rank == best_rank) {
      std::fputs("Warning: duplicate CIP ranks found in findHighestCIPNeighbor()\n", stderr);
      warnings.push_back(atom);
      // A tie clears the choice but the scan goes on. Ranks 3 and 3 give nothing, while 3, 3, 8
      // give the neighbour with 8.
      best.reset();
      result.reset();
    }
  }
  return result;
}

// Tetrahedral centres come first in atom order, then bonds in bond order. Centres outside the
// selection are built as well and only marked as unselected, so users of the list must check that
// flag.
CipExpected<std::vector<Configuration>> build_configurations(CipContext& context,
                                                             std::span<const std::uint8_t> atoms,
                                                             std::span<const std::uint8_t> bonds) {
  const model::TopologyBlock& topology = context.topology();
  std::vector<Configuration> configurations;
  for (std::uint32_t a = 0; a < topology.atoms.size(); ++a) {
    const model::ChiralTag tag = topology.atoms[a].body.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    auto configuration = new_configuration(context, {a}, false);
    if (!configuration) return std::unexpected(configuration.error());
    auto row = model::adjacency_neighbors(topology.adjacency, a);
    // Fewer than two or more than four neighbours cannot be padded to the four carriers that the
    // parity test needs.
    if (row.size() < 2 || row.size() > 4) continue;
    for (const auto& entry : row) configuration->carriers.emplace_back(entry.neighbor.value);
    // Missing neighbours are padded so that four carriers result: the atom itself stands in first,
    // then an empty entry. Atom 2 with neighbours 5 and 7 gets {5, 7, 2, none}. label_tetrahedral
    // pads its ranked list the same way, and the two must stay in step or the parity test finds no
    // match.
    if (row.size() <= 3) configuration->carriers.emplace_back(a);
    if (row.size() == 2) configuration->carriers.emplace_back(std::nullopt);
    configuration->kind = ConfigurationKind::Tetrahedral;
    // The length check lets a selection shorter than the atom list count as unselected for the
    // rest.
    configuration->selected = a < atoms.size() && atoms[a] == 1;
    configurations.push_back(std::move(*configuration));
  }
  std::vector<std::uint32_t> warnings;
  for (std::uint32_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    const BondStereo stored = bond.stereo;
    const bool is_double = bond.order == model::BondOrder::Double;
    const bool sp2 = is_double && (stored == BondStereo::Z || stored == BondStereo::E ||
                                   stored == BondStereo::Cis || stored == BondStereo::Trans);
    const bool atrop = bond.order == model::BondOrder::Single &&
                       (stored == BondStereo::AtropCw || stored == BondStereo::AtropCcw);
    if (!sp2 && !atrop) continue;
    const std::uint32_t begin = bond.begin.value;
    const std::uint32_t end = bond.end.value;
    auto configuration = new_configuration(context, {begin, end}, atrop);
    if (!configuration) return std::unexpected(configuration.error());
    configuration->bond = b;
    if (sp2) {
      configuration->kind = ConfigurationKind::Sp2Bond;
      // Z and E are reduced to Cis and Trans relative to the carriers, so the flips during
      // labelling have to deal with only two values.
      configuration->stereo = (stored == BondStereo::Z || stored == BondStereo::Cis)
                                  ? BondStereo::Cis
                                  : BondStereo::Trans;
      std::uint32_t s1 = 0;
      std::uint32_t s2 = 0;
      // Exactly two stored stereo atoms take precedence. Without them, Z and E can still be
      // resolved through the atom ranks because they refer to the highest neighbours, but Cis and
      // Trans have no meaning without their reference atoms, and so fail the whole build.
      if (bond.stereo_atoms.size() == 2) {
        s1 = bond.stereo_atoms[0].value;
        s2 = bond.stereo_atoms[1].value;
      } else if (stored == BondStereo::Z || stored == BondStereo::E) {
        auto first = find_highest_cip_neighbor(topology, begin, end, warnings);
        if (!first) return std::unexpected(first.error());
        auto second = find_highest_cip_neighbor(topology, end, begin, warnings);
        if (!second) return std::unexpected(second.error());
        if (!*first || !*second) return config_failure(CipLabelerError::IncorrectNumberOfStereoAtoms{});
        s1 = **first;
        s2 = **second;
      } else {
        std::fprintf(stderr, "Unable to assign stereo atoms for bond %u\n", b);
        return config_failure(CipLabelerError::IncorrectNumberOfStereoAtoms{});
      }
      // Reference atoms that do not fit the bond only drop this bond, unlike missing ones, which
      // are an error. The order matters: s1 must belong to the begin atom and s2 to the end atom.
      if (s1 == s2 || !is_stereo_neighbor(topology, begin, end, s1) ||
          !is_stereo_neighbor(topology, end, begin, s2)) {
        continue;
      }
      configuration->carriers = {s1, s2};
    } else {
      configuration->kind = ConfigurationKind::AtropisomerBond;
      configuration->stereo = stored;
      // The carriers follow the order of the foci, begin then end, which label_bond relies on when
      // it pairs them with the sorted ends.
      auto first = atropisomer_carrier(topology, begin, b);
      auto second = atropisomer_carrier(topology, end, b);
      if (!first || !second) continue;
      configuration->carriers = {*first, *second};
    }
    configuration->selected = b < bonds.size() && bonds[b] == 1;
    configurations.push_back(std::move(*configuration));
  }
  return configurations;
}

// Builds the label separately and assigns it only after the checks have passed, so a rejected code
// leaves any earlier label of the configuration in place.
CipResult store_descriptor(Configuration& configuration, std::uint8_t code) {
  StoredLabel label;
  label.code = code;
  switch (configuration.kind) {
    case ConfigurationKind::Tetrahedral:
      // The range tests depend on the numeric order of the descriptor constants: codes up to kNs
      // are no descriptor, and those for atoms end at kLowerS. Reordering the constants would
      // break these tests.
      if (code <= kNs) return config_failure(CipLabelerError::InvalidAtomDescriptor{});
      if (code > kLowerS) return config_failure(CipLabelerError::DescriptorNotSupportedForAtoms{});
      label.index = configuration.foci.front();
      break;
    case ConfigurationKind::Sp2Bond:
      if (code <= kNs) return config_failure(CipLabelerError::InvalidBondDescriptor{});
      if (code < kLowerE || code > kZ) {
        return config_failure(CipLabelerError::DescriptorNotSupportedForDoubleBonds{});
      }
      // The carriers are optional entries, so both must be present before they are read as
      // reference atoms.
      if (configuration.carriers.size() < 2 || !configuration.carriers[0] ||
          !configuration.carriers[1]) {
        return config_failure(CipLabelerError::IncorrectNumberOfStereoAtoms{});
      }
      label.index = configuration.bond;
      label.stereo = configuration.stereo;
      label.reference_atoms[0] = *configuration.carriers[0];
      label.reference_atoms[1] = *configuration.carriers[1];
      break;
    // Only the index is filled in here, because the labeler writes stereo and reference atoms back
    // for Sp2Bond alone.
    case ConfigurationKind::AtropisomerBond:
      if (code <= kNs) return config_failure(CipLabelerError::InvalidBondDescriptor{});
      if (code < kM || code > kLowerP) {
        return config_failure(CipLabelerError::DescriptorNotSupportedForAtropisomerBonds{});
      }
      label.index = configuration.bond;
      break;
  }
  label.neighbour_order = configuration.neighbour_order;
  configuration.label = std::move(label);
  return {};
}

// Compares two orders of the same four entries. The result is 2 for an even permutation, 1 for an
// odd one and 0 when the orders cannot be matched. An x of the wrong size is an error, but a short
// y merely gives 0.
template <class T>
CipExpected<int> permutation_parity(std::span<const T> x, std::span<const T> y) {
  if (x.size() != 4) return config_failure(CipLabelerError::ParityVectorsMustHaveSize4{});
  if (y.size() < 4) return 0;
  // Where each entry of y sits in x; then count the exchanges that sort it.
  std::array<int, 4> position{};
  // Marks the slots of x already taken, so equal entries, such as two empty ones, are paired with
  // different slots.
  std::array<bool, 4> used{};
  for (int i = 0; i < 4; ++i) {
    int found = -1;
    for (int j = 0; j < 4; ++j) {
      if (!used[j] && x[j] == y[i]) {
        found = j;
        break;
      }
    }
    if (found < 0) return 0;
    used[found] = true;
    position[i] = found;
  }
  int swaps = 0;
  for (int i = 0; i < 4; ++i) {
    // Each exchange puts one value into its final slot, so the loop ends after at most three. For
    // x {1, 2, 3, 4} and y {2, 3, 1, 4}, position is {1, 2, 0, 3}; it becomes {2, 1, 0, 3} and
    // then {0, 1, 2, 3}. Two exchanges make the permutation even, so the result is 2.
    while (position[i] != i) {
      std::swap(position[i], position[position[i]]);
      ++swaps;
    }
  }
  return swaps % 2 == 0 ? 2 : 1;
}

template CipExpected<int> permutation_parity<std::uint32_t>(std::span<const std::uint32_t>,
                                                            std::span<const std::uint32_t>);
template CipExpected<int> permutation_parity<std::optional<std::uint32_t>>(
    std::span<const std::optional<std::uint32_t>>, std::span<const std::optional<std::uint32_t>>);

// Sorts the edges at root, tries to break a tie with reference atoms where allowed, and compares
// the ranked atoms with the carriers. order receives the ranked neighbours that have an atom and
// stays empty when the function returns before ranking them.
CipExpected<std::uint8_t> label_tetrahedral(Digraph& graph, std::uint32_t root, std::uint32_t focus,
                                            std::span<const std::optional<std::uint32_t>> carriers,
                                            RuleList rules, IterationBudget& budget,
                                            std::vector<std::uint32_t>& order,
                                            ReferenceAtomUse reference_use) {
  if (auto expanded = digraph_expand(graph, root); !expanded) return std::unexpected(expanded.error());
  // A copy, so that sorting does not reorder the edge list held by the node.
  std::vector<std::uint32_t> edges = graph.nodes[root].edges;
  order.clear();
  if (carriers.size() != 4 || edges.size() < 3) return kNs;
  auto sorted = sort_edges(graph, budget, rules, root, edges);
  if (!sorted) return std::unexpected(sorted.error());
  SortOutcome outcome = *sorted;
  if (!outcome.unique) {
    // Reference atoms are tried only with four edges and a rule list whose size is not three.
    // Deferred also leaves the tie open here.
    if (edges.size() != 4 || rules.size() == 3) return kUnknown;
    if (reference_use == ReferenceAtomUse::Deferred) return kUnknown;
    auto groups = sort_get_groups(graph, budget, rules, edges);
    if (!groups) return std::unexpected(groups.error());
    const auto& atoms = graph.context->topology().atoms;
    auto set_reference = [&](std::uint32_t edge) -> CipResult {
      auto atom = node_atom(graph, graph.edges[edge].to);
      if (atom && *atom >= atoms.size()) {
        return config_failure(CipLabelerError::AtomIndexOutOfRange{*atom, atoms.size()});
      }
      graph.set_reference_atom(atom);
      return {};
    };
    // All four neighbours tie, so the sort is repeated with two different reference atoms. The
    // centre counts only if both orders have the same handedness. Edges {10, 11, 12, 13} against
    // {11, 10, 13, 12} differ by two exchanges and pass, while {11, 10, 12, 13} differs by one and
    // gives kUnknown.
    if (groups->size() == 1) {
      if (auto set = set_reference(edges[0]); !set) return std::unexpected(set.error());
      auto first = sort_edges(graph, budget, rules, root, edges);
      if (!first) return std::unexpected(first.error());
      std::vector<std::uint32_t> first_order = edges;
      // edges was reordered by the first sort, so this takes the second edge of that new order.
      // The copy in first_order is needed because the next sort overwrites edges again.
      if (auto set = set_reference(edges[1]); !set) return std::unexpected(set.error());
      auto second = sort_edges(graph, budget, rules, root, edges);
      if (!second) return std::unexpected(second.error());
      graph.set_reference_atom(std::nullopt);
      auto parity = permutation_parity<std::uint32_t>(first_order, edges);
      if (!parity) return std::unexpected(parity.error());
      if (*parity == 1) return kUnknown;
      outcome = *second;
    } else if (groups->size() == 2) {
      // With two groups a single reference atom is tried, taken from the second edge of the tied
      // order.
      if (auto set = set_reference(edges[1]); !set) return std::unexpected(set.error());
      auto again = sort_edges(graph, budget, rules, root, edges);
      if (!again) return std::unexpected(again.error());
      // The reference atom is state of the graph and would influence later sorts if it stayed set.
      graph.set_reference_atom(std::nullopt);
      outcome = *again;
    } else {
      return kUnknown;
    }
    // A reference atom may still leave a tie, and a ranking with ties has no defined parity.
    if (!outcome.unique) return kUnknown;
  }
  std::array<std::optional<std::uint32_t>, 4> ranked{};
  std::size_t filled = 0;
  for (std::uint32_t edge : edges) {
    const Node& node = graph.nodes[graph.edges[edge].to];
    // Bond duplicates and implicit hydrogens are not among the carriers taken from the adjacency
    // list, so they must not take up a ranked slot.
    if ((node.flags & (kNodeBondDuplicate | kNodeImplicitHydrogen)) != 0) continue;
    if (filled == 4) {
      return config_failure(
          CipLabelerError::InvalidInternalState{"Could not calculate parity! invalid atom index"});
    }
    ranked[filled++] = node_atom(graph, graph.edges[edge].to);
    if (node.has_atom()) order.push_back(node.atom);
  }
  // Mirrors the padding of the carriers: the focus fills the first free slot and anything after it
  // stays empty. Two ranked atoms 7 and 5 around focus 2 give {7, 5, 2, none}.
  if (filled < 4) ranked[filled] = focus;
  auto parity = permutation_parity<std::optional<std::uint32_t>>(ranked, carriers);
  if (!parity) return std::unexpected(parity.error());
  if (*parity == 0) return config_failure(CipLabelerError::CarrierMismatch{});
  const auto& atoms = graph.context->topology().atoms;
  if (focus >= atoms.size()) {
    return config_failure(CipLabelerError::AtomIndexOutOfRange{focus, atoms.size()});
  }
  const model::ChiralTag tag = atoms[focus].body.chiral_tag;
  std::uint8_t code;
  // The tag describes the carriers in their stored order, so an odd permutation to the ranked
  // order reverses it. With carriers {5, 7, 9, 2} around focus 2 and ranked {7, 5, 9, 2}, one
  // exchange gives parity 1, and TetrahedralCw becomes kS.
  if (tag == model::ChiralTag::TetrahedralCw) {
    code = *parity == 2 ? kR : kS;
  } else if (tag == model::ChiralTag::TetrahedralCcw) {
    code = *parity == 2 ? kS : kR;
  } else {
    return kUnknown;
  }
  return lower_if(code, outcome.pseudo_asymmetric);
}

namespace {

// Double bonds and atropisomeric bonds: rank each end's neighbours at that
// end and flip the stored stereo for each end whose top neighbour is not its
// carrier.
CipExpected<std::uint8_t> label_bond(Digraph& graph, std::uint32_t root,
                                     std::span<const std::uint32_t> foci,
                                     std::span<const std::optional<std::uint32_t>> carriers,
                                     BondStereo stereo, RuleList rules, IterationBudget& budget,
                                     std::vector<std::uint32_t>& order, bool atropisomer) {
  order.clear();
  if (auto expanded = digraph_expand(graph, root); !expanded) return std::unexpected(expanded.error());
  if (!graph.nodes[root].expanded()) {
    return config_failure(CipLabelerError::InvalidInternalState{
        "use CipDigraph::node_edges for Node::getEdges lazy expansion"});
  }
  if (foci.size() < 2) return kUnknown;
  const std::uint32_t focus1 = foci[0];
  const std::uint32_t focus2 = foci[1];
  // Finds the edge at root that joins the two foci. Duplicate nodes can carry the same atom index
  // as a focus, so they are ruled out before the atoms are compared.
  auto stands_for_focus = [&](std::uint32_t node) {
    const Node& n = graph.nodes[node];
    return n.has_atom() && (n.atom == focus1 || n.atom == focus2);
  };
  std::optional<std::uint32_t> bond_edge;
  for (std::uint32_t edge : graph.nodes[root].edges) {
    const Edge& e = graph.edges[edge];
    if (graph.nodes[e.from].is_duplicate() || graph.nodes[e.to].is_duplicate()) continue;
    if (!stands_for_focus(e.from) || !stands_for_focus(e.to)) continue;
    if (graph.nodes[e.from].atom == graph.nodes[e.to].atom) continue;
    bond_edge = edge;
    break;
  }
  if (!bond_edge) return kUnknown;
  const Edge& joining = graph.edges[*bond_edge];
  std::uint32_t other;
  if (joining.from == root) {
    other = joining.to;
  } else if (joining.to == root) {
    other = joining.from;
  } else {
    return config_failure(CipLabelerError::EdgeEndpointMismatch{*bond_edge, root});
  }
  // Both lists are copies, so erasing and sorting below leave the edge lists of the nodes alone.
  std::vector<std::uint32_t> list_a = graph.nodes[root].edges;
  if (auto expanded = digraph_expand(graph, other); !expanded) return std::unexpected(expanded.error());
  std::vector<std::uint32_t> list_b = graph.nodes[other].edges;
  // Matches by atom index in either direction and ignores the node flags, so an edge to a
  // duplicate of the other focus is removed along with the real bond.
  auto joins_foci = [&](std::uint32_t edge) {
    const Edge& e = graph.edges[edge];
    const Node& x = graph.nodes[e.from];
    const Node& y = graph.nodes[e.to];
    if (!x.has_atom() || !y.has_atom()) return false;
    return (x.atom == focus1 && y.atom == focus2) || (x.atom == focus2 && y.atom == focus1);
  };
  auto dropped = [&](std::uint32_t edge) {
    if (joins_foci(edge)) return true;
    if (!atropisomer) return false;
    const Edge& e = graph.edges[edge];
    // Atropisomer ends also lose ring duplicates, bond duplicates and implicit hydrogens. For
    // double bonds these stay in and take part in the ranking.
    constexpr std::uint8_t terminal = kNodeRingDuplicate | kNodeBondDuplicate | kNodeImplicitHydrogen;
    return (graph.nodes[e.from].flags & terminal) != 0 || (graph.nodes[e.to].flags & terminal) != 0;
  };
  std::erase_if(list_a, dropped);
  std::erase_if(list_b, dropped);
  if (carriers.size() != 2 || list_a.empty() || list_b.empty()) return kNs;
  std::optional<std::uint32_t> s1 = carriers[0];
  std::optional<std::uint32_t> s2 = carriers[1];
  // The carriers are stored in foci order. When the graph is rooted at the second focus they are
  // exchanged, so that s1 belongs to list_a and s2 to list_b.
  if (graph.nodes[root].atom == focus2) std::swap(s1, s2);
  // Each end is sorted with the graph rooted at that end, hence the second reroot before list_b is
  // sorted. Moving either sort across a reroot would rank its edges from the wrong side.
  if (auto rerooted = reroot(graph, root); !rerooted) return std::unexpected(rerooted.error());
  auto sorted_a = sort_edges(graph, budget, rules, root, list_a);
  if (!sorted_a) return std::unexpected(sorted_a.error());
  // With more than three rules a tie at the first end settles the result and the second sort is
  // skipped. With fewer, both ends are sorted before the tie is reported below.
  if (rules.size() > 3 && !sorted_a->unique) return kUnknown;
  auto flips = [&](const std::vector<std::uint32_t>& list, const std::optional<std::uint32_t>& carrier) {
    // A lone neighbour has nothing to be ranked against, so the stored stereo stands.
    if (list.size() <= 1) return false;
    // A double bond flips when the top neighbour is not the carrier, an atropisomer only when the
    // carrier is in second place. For ranked atoms {4, 6} and carrier 6 both flip, but a carrier
    // found in neither place flips the double bond alone.
    if (!atropisomer) return node_atom(graph, graph.edges[list[0]].to) != carrier;
    return node_atom(graph, graph.edges[list[1]].to) == carrier;
  };
  // One flip inverts the stereo and two restore it. Cis with carriers {3, 7} and top neighbours 4
  // and 7 flips once to Trans, giving kE; with top neighbours 4 and 8 it flips twice and gives kZ.
  BondStereo t = stereo;
  if (flips(list_a, s1)) t = atropisomer ? flip_atrop(t) : flip_cis_trans(t);
  if (auto rerooted = reroot(graph, other); !rerooted) return std::unexpected(rerooted.error());
  auto sorted_b = sort_edges(graph, budget, rules, other, list_b);
  if (!sorted_b) return std::unexpected(sorted_b.error());
  if (!sorted_a->unique || !sorted_b->unique) return kUnknown;
  if (flips(list_b, s2)) t = atropisomer ? flip_atrop(t) : flip_cis_trans(t);
  // A top neighbour without an atom is recorded as 0xffffffff, so the order keeps two entries.
  auto order_atom = [&](std::uint32_t edge) -> CipExpected<std::uint32_t> {
    const Node& n = graph.nodes[graph.edges[edge].to];
    if (!n.has_atom()) return 0xffffffffu;
    return n.atom;
  };
  auto a = order_atom(list_a[0]);
  auto b = order_atom(list_b[0]);
  if (!a) return std::unexpected(a.error());
  if (!b) return std::unexpected(b.error());
  auto is_focus1 = [&](std::uint32_t node) {
    return graph.nodes[node].has_atom() && graph.nodes[node].atom == focus1;
  };
  // Puts the top neighbour on the side of the first focus first, whichever focus the graph is
  // rooted at. If neither edge starts at that focus, order stays empty.
  if (is_focus1(graph.edges[list_a[0]].from)) {
    order = {*a, *b};
  } else if (is_focus1(graph.edges[list_b[0]].from)) {
    order = {*b, *a};
  }
  // Only one pseudo-asymmetric end makes the descriptor lower case. If both ends are, the effects
  // cancel and the upper-case code is kept.
  const bool pseudo = sorted_a->pseudo_asymmetric != sorted_b->pseudo_asymmetric;
  if (!atropisomer) {
    if (t == BondStereo::Trans) return lower_if(kE, pseudo);
    if (t == BondStereo::Cis) return lower_if(kZ, pseudo);
    return kUnknown;
  }
  if (t == BondStereo::AtropCw) return lower_if(kP, pseudo);
  if (t == BondStereo::AtropCcw) return lower_if(kM, pseudo);
  return kUnknown;
}

}  // namespace

// Shares label_bond with the atropisomer case; the final false selects the Cis and Trans flips,
// the kE and kZ codes, and keeps implicit hydrogens in the ranking.
CipExpected<std::uint8_t> label_double_bond(Digraph& graph, std::uint32_t root,
                                            std::span<const std::uint32_t> foci,
                                            std::span<const std::optional<std::uint32_t>> carriers,
                                            BondStereo stereo, RuleList rules,
                                            IterationBudget& budget,
                                            std::vector<std::uint32_t>& order) {
  return label_bond(graph, root, foci, carriers, stereo, rules, budget, order, false);
}

// The final true makes label_bond strip terminal nodes, flip between AtropCw and AtropCcw, and
// answer with kP for the former and kM for the latter.
CipExpected<std::uint8_t> label_atropisomer(Digraph& graph, std::uint32_t root,
                                            std::span<const std::uint32_t> foci,
                                            std::span<const std::optional<std::uint32_t>> carriers,
                                            BondStereo stereo, RuleList rules,
                                            IterationBudget& budget,
                                            std::vector<std::uint32_t>& order) {
  return label_bond(graph, root, foci, carriers, stereo, rules, budget, order, true);
}

}  // namespace tarvex::core::cip
