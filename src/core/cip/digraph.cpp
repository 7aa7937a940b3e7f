/*
 * Grows the tree of nodes and edges on demand and works out the molecular facts that growth
 * depends on. A digraph starts as a lone root, digraph_expand adds one node's children at a time,
 * and reroot turns edges so that another node becomes the top. Expansion asks the shared
 * CipContext for bond multiplicities, hydrogen counts and fractional atomic numbers. Each of those
 * is computed on first request and stored only once complete, so a failed computation is tried
 * again on the next request. The fractions are built last in that chain, since they read the
 * hydrogens, the multiplicities and the ring bonds.
 */
#include "core/cip/digraph.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <utility>

#include "core/aromaticity/kekulize.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core::cip {
namespace {

using errors::CipLabelerError;

// Aromatic counts as 1 because the caller passes Kekule orders where it has them, so only a bond
// still aromatic after that step lands here. An order of 0 still unfolds into a child node but
// yields no bond duplicates.
CipExpected<std::uint32_t> order_multiplicity(model::BondOrder order) {
  using enum model::BondOrder;
  switch (order) {
    case Single:
    case Aromatic:
      return 1;
    case Double:
      return 2;
    case Triple:
      return 3;
    case Quadruple:
      return 4;
    case Quintuple:
      return 5;
    case Hextuple:
      return 6;
    case Hydrogen:
    case Dative:
    case DativeLeft:
    case DativeRight:
    case Zero:
      return 0;
    default:
      return std::unexpected(CipLabelerError(CipLabelerError::NonIntegerBondOrder{order}));
  }
}

// A dummy atom weighs 0. The error is reached only when no isotope is given and the table has no
// mass for the element.
CipExpected<double> atom_mass(const model::Atom& atom) {
  if (atom.atomic_number == 0) return 0.0;
  auto element = model::Element::from_atomic_number(atom.atomic_number);
  if (!element) return 0.0;
  auto mass = element_mass(*element, atom.body.isotope);
  if (mass) return *mass;
  // An isotope the table does not list weighs its mass number.
  if (atom.body.isotope) return static_cast<double>(*atom.body.isotope);
  return std::unexpected(CipLabelerError(CipLabelerError::PeriodicTable{mass.error()}));
}

// The table is read once and the value kept for the life of the process, since expansion asks for
// it for each implicit hydrogen.
double hydrogen_mass() {
  static const double mass = [] {
    auto hydrogen = model::Element::from_atomic_number(1);
    auto value = element_mass(*hydrogen, std::nullopt);
    return value ? *value : 1.008;
  }();
  return mass;
}

// Must run before a node is appended: with 99999 nodes one more still fits, with 100000 the
// expansion fails.
CipResult check_node_room(const Digraph& graph) {
  if (graph.nodes.size() >= kMaxDigraphNodes) {
    return std::unexpected(CipLabelerError(CipLabelerError::TooManyNodes{kMaxDigraphNodes}));
  }
  return {};
}

// The edge is listed at both ends. For a new child it becomes the first entry of its edge list,
// which is how digraph_expand later finds the bond to the parent.
void join(Digraph& graph, std::uint32_t from, std::uint32_t to, std::uint32_t bond) {
  auto index = static_cast<std::uint32_t>(graph.edges.size());
  graph.edges.push_back(Edge{.bond = bond, .from = from, .to = to});
  graph.nodes[from].edges.push_back(index);
  graph.nodes[to].edges.push_back(index);
}

// Adds a duplicate of `atom` below `node` and returns its index. The duplicate takes the distance
// of the original when that lies on the path, so a ring closure back to the root gets distance 1.
CipExpected<std::uint32_t> add_terminal_child(Digraph& graph, std::uint32_t node, std::uint32_t atom,
                                              std::uint8_t kind, std::uint32_t bond) {
  if (auto room = check_node_room(graph); !room) return std::unexpected(room.error());
  // Distance 0 stands for an atom off the node's path; only a node without
  // a path of its own cannot receive duplicates.
  std::int32_t distance = path_distance(graph, node, atom);
  if (!graph.nodes[node].has_path()) {
    return std::unexpected(CipLabelerError(CipLabelerError::InvalidInternalState{
        "Node::newTerminalChild duplicate without atom index"}));
  }
  Node child;
  child.atom = atom;
  child.parent = node;
  child.distance = distance;
  child.mass = 0.0;
  // Marking the duplicate as expanded makes it terminal: digraph_expand returns at once for it and
  // it gets no children.
  child.flags = static_cast<std::uint8_t>(kind | kNodeExpanded);
  child.atomic_number = {graph.context->topology().atoms[atom].atomic_number, 1};
  if (kind == kNodeBondDuplicate) {
    if (!graph.nodes[node].has_atom()) {
      return std::unexpected(CipLabelerError(CipLabelerError::InvalidInternalState{
          "Node::newTerminalChild bond duplicate from null atom"}));
    }
    // The fraction belongs to the atom that carries the duplicate, not to the atom duplicated. In
    // pyridine a carbon next to nitrogen has neighbours 6 and 7, so its duplicate gets 13/2
    // whichever neighbour the Kekule form double-bonds it to.
    auto fraction = graph.context->mancude_fraction(graph.nodes[node].atom);
    if (!fraction) return std::unexpected(fraction.error());
    // Denominator 1 means the atom shares nothing, and the duplicate keeps the atomic number of
    // the atom it copies. Other fractions are stored unreduced and are reduced here, so the 12/2
    // of the pyridine nitrogen becomes 6/1.
    if (fraction->denominator > 1) {
      std::int32_t divisor = std::gcd(std::abs(fraction->numerator), fraction->denominator);
      if (divisor == 0) divisor = 1;
      child.atomic_number = {fraction->numerator / divisor, fraction->denominator / divisor};
    }
  }
  auto index = static_cast<std::uint32_t>(graph.nodes.size());
  graph.nodes.push_back(std::move(child));
  join(graph, node, index, bond);
  return index;
}

// Adds multiplicity - 1 duplicates of `atom` below `node`: none for a single bond, one for a
// double, two for a triple.
CipResult add_bond_duplicates(Digraph& graph, std::uint32_t node, std::uint32_t atom,
                              std::uint32_t multiplicity, std::uint32_t bond) {
  const model::Atom& centre = graph.context->topology().atoms[graph.nodes[node].atom];
  // In a delocalised system a negatively charged atom gets exactly one duplicate per bond handled
  // here, even for a single bond, because its place in the Kekule form is arbitrary.
  if (centre.body.formal_charge < 0) {
    auto fraction = graph.context->mancude_fraction(graph.nodes[node].atom);
    if (!fraction) return std::unexpected(fraction.error());
    if (fraction->denominator >= 2) {
      auto added = add_terminal_child(graph, node, atom, kNodeBondDuplicate, bond);
      if (!added) return std::unexpected(added.error());
      return {};
    }
  }
  for (std::uint32_t k = 1; k < multiplicity; ++k) {
    auto added = add_terminal_child(graph, node, atom, kNodeBondDuplicate, bond);
    if (!added) return std::unexpected(added.error());
  }
  return {};
}

}  // namespace

// Climbs the creation parents, which reroot leaves alone, so the answer does not depend on the
// current root. Real distances start at 1, which leaves 0 free to mean absent.
std::int32_t path_distance(const Digraph& graph, std::uint32_t node, std::uint32_t atom) {
  for (std::uint32_t at = node; at != kNoIndex; at = graph.nodes[at].parent) {
    const Node& visited = graph.nodes[at];
    // A duplicate or hydrogen can only be the starting node, since neither gets children. It is
    // skipped so that a duplicate does not match its own atom.
    if (!visited.has_path()) continue;
    if (visited.atom == atom) return visited.distance;
  }
  return 0;
}

// Creates only the root; its children come with the first digraph_expand. The digraph keeps a
// pointer to `context`, which must therefore outlive it.
CipExpected<Digraph> new_cip_digraph(CipContext& context, std::uint32_t root_atom,
                                     bool atropisomer) {
  const auto& atoms = context.topology().atoms;
  if (root_atom >= atoms.size()) {
    return std::unexpected(
        CipLabelerError(CipLabelerError::AtomIndexOutOfRange{root_atom, atoms.size()}));
  }
  // Without this check an unknown element would pass, as atom_mass gives it mass 0 instead of an
  // error.
  if (atoms[root_atom].atomic_number > model::Element::max_atomic_number) {
    return std::unexpected(CipLabelerError(
        CipLabelerError::InvalidInternalState{"atomic number exceeds periodic table"}));
  }
  auto mass = atom_mass(atoms[root_atom]);
  if (!mass) return std::unexpected(mass.error());
  Digraph graph;
  graph.context = &context;
  graph.atropisomer = atropisomer;
  Node root;
  root.atom = root_atom;
  root.atomic_number = {atoms[root_atom].atomic_number, 1};
  root.mass = *mass;
  root.distance = 1;
  // The creation root has index 0 for good. digraph_expand relies on that, even after reroot has
  // moved graph.root elsewhere.
  graph.nodes.push_back(std::move(root));
  return graph;
}

// Each neighbour of the atom is either already on the path, and gives at most duplicates, or
// becomes an ordinary child; hydrogens follow last. Nodes are addressed by index throughout,
// because appending a node may move the others in memory.
CipResult digraph_expand(Digraph& graph, std::uint32_t node) {
  if (graph.nodes[node].expanded()) return {};
  graph.nodes[node].flags |= kNodeExpanded;
  if (!graph.nodes[node].has_atom()) {
    return std::unexpected(
        CipLabelerError(CipLabelerError::InvalidInternalState{"Digraph::expand on null atom node"}));
  }
  CipContext& context = *graph.context;
  const model::TopologyBlock& topology = context.topology();
  const std::uint32_t atom = graph.nodes[node].atom;
  std::uint32_t parent_bond = kNoIndex;
  if (!graph.nodes[node].edges.empty()) {
    const Edge& first = graph.edges[graph.nodes[node].edges.front()];
    // Holds for every node but the creation root, which has no edges before its expansion. It
    // depends on the edge still pointing down to this node, so a node must be expanded before
    // reroot turns that edge.
    if (first.from != node) parent_bond = first.bond;
  }
  // Whether the children of this node get their multiple-bond duplicates:
  // never at the root of a tetrahedral or double-bond digraph.
  const bool at_plain_root = node == 0 && !graph.atropisomer;
  const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
  // One allocation for the children of a usual atom (its neighbours, a few
  // duplicates and hydrogens) instead of one per doubling.
  graph.nodes[node].edges.reserve(graph.nodes[node].edges.size() + neighbours.size() + 4);
  for (const model::AdjacencyEntry& entry : neighbours) {
    const std::uint32_t other = entry.neighbor.value;
    const std::uint32_t bond = entry.bond.value;
    if (bond >= topology.bonds.size()) {
      return std::unexpected(
          CipLabelerError(CipLabelerError::BondIndexOutOfRange{bond, topology.bonds.size()}));
    }
    const model::Bond& row = topology.bonds[bond];
    // The adjacency entry and the bond row must name the same two atoms; a mismatch stops the
    // expansion instead of unfolding a wrong graph.
    if (!((row.begin.value == atom && row.end.value == other) ||
          (row.end.value == atom && row.begin.value == other))) {
      return std::unexpected(CipLabelerError(CipLabelerError::BondNotIncident{bond, atom}));
    }
    auto multiplicity = context.bond_multiplicity(bond);
    if (!multiplicity) return std::unexpected(multiplicity.error());
    // A neighbour already on the path is either the parent, reached by the bond this node hangs
    // on, or a ring closure reached by another bond.
    if (path_distance(graph, node, other) != 0) {
      if (bond == parent_bond) {
        // The root of such a digraph gets no duplicates for its own multiple bonds, and here its
        // direct children get none pointing back to it. Elsewhere the oxygen of a C=O entered from
        // the carbon gets one duplicate carbon.
        const bool skip = other == graph.nodes[0].atom && !graph.atropisomer;
        if (!skip) {
          for (std::uint32_t k = 1; k < *multiplicity; ++k) {
            auto added = add_terminal_child(graph, node, other, kNodeBondDuplicate, bond);
            if (!added) return std::unexpected(added.error());
          }
        }
      } else {
        // The ring duplicate stands for the closing bond itself, and further duplicates for its
        // extra multiplicity. In cyclopropane unfolded from C1 through C2 to C3, C3 finds C1 on
        // its path and gets a ring duplicate of it.
        auto added = add_terminal_child(graph, node, other, kNodeRingDuplicate, bond);
        if (!added) return std::unexpected(added.error());
        if (auto dup = add_bond_duplicates(graph, node, other, *multiplicity, bond); !dup) {
          return dup;
        }
      }
      continue;
    }
    if (auto room = check_node_room(graph); !room) return room;
    if (other >= topology.atoms.size()) {
      return std::unexpected(
          CipLabelerError(CipLabelerError::AtomIndexOutOfRange{other, topology.atoms.size()}));
    }
    const model::Atom& neighbour = topology.atoms[other];
    if (neighbour.atomic_number > model::Element::max_atomic_number) {
      return std::unexpected(CipLabelerError(
          CipLabelerError::InvalidInternalState{"atomic number exceeds periodic table"}));
    }
    auto mass = atom_mass(neighbour);
    if (!mass) return std::unexpected(mass.error());
    Node child;
    child.atom = other;
    child.parent = node;
    child.distance = graph.nodes[node].distance + 1;
    child.atomic_number = {neighbour.atomic_number, 1};
    child.mass = *mass;
    auto index = static_cast<std::uint32_t>(graph.nodes.size());
    graph.nodes.push_back(std::move(child));
    join(graph, node, index, bond);
    // The other end of the bond adds its own duplicates later, in the parent-bond branch, when the
    // child is expanded.
    if (!at_plain_root) {
      if (auto dup = add_bond_duplicates(graph, node, other, *multiplicity, bond); !dup) return dup;
    }
  }
  // The count covers hydrogens recorded on the atom, explicit or implicit. Hydrogens that are
  // atoms of the graph were already unfolded above as neighbours.
  auto hydrogens = context.hydrogen_count(atom);
  if (!hydrogens) return std::unexpected(hydrogens.error());
  for (std::uint32_t k = 0; k < *hydrogens; ++k) {
    if (auto room = check_node_room(graph); !room) return room;
    Node hydrogen;
    hydrogen.parent = node;
    hydrogen.atomic_number = {1, 1};
    hydrogen.mass = hydrogen_mass();
    // Unlike a duplicate, an implicit hydrogen lies one sphere below its node, and its edge
    // carries no bond index.
    hydrogen.distance = graph.nodes[node].distance + 1;
    hydrogen.flags = kNodeExpanded | kNodeImplicitHydrogen;
    auto index = static_cast<std::uint32_t>(graph.nodes.size());
    graph.nodes.push_back(std::move(hydrogen));
    join(graph, node, index, kNoIndex);
  }
  return {};
}

// Collects the up edges from `node` to the current root, then turns them. With 0 -> 3 -> 7,
// rerooting at 7 stamps 7, 3 and 0 and leaves 7 -> 3 -> 0. Rerooting at the current root changes
// nothing and keeps the stamps.
CipResult reroot(Digraph& graph, std::uint32_t node) {
  std::vector<std::uint32_t> path;
  std::uint32_t at = node;
  while (at != graph.root) {
    // Expansion must come before the turn: afterwards digraph_expand would no longer recognise the
    // parent bond and would add a ring duplicate for it.
    if (auto expanded = digraph_expand(graph, at); !expanded && graph.nodes[at].has_atom()) {
      return expanded;
    }
    std::uint32_t up = kNoIndex;
    for (std::uint32_t edge : graph.nodes[at].edges) {
      if (graph.edges[edge].to == at) {
        up = edge;
        break;
      }
    }
    if (up == kNoIndex) break;
    path.push_back(up);
    at = graph.edges[up].from;
  }
  // The nodes on the path get new branches; every other node keeps its up
  // edge and the branches below it, and with them its kept answers.
  if (!path.empty()) {
    const std::uint64_t stamp = ++graph.last_stamp;
    if (graph.node_stamps.size() < graph.nodes.size()) graph.node_stamps.resize(graph.nodes.size(), 0);
    graph.node_stamps[node] = stamp;
    // Reads the upper end of each edge, so this loop has to run before the swap below.
    for (std::uint32_t edge : path) graph.node_stamps[graph.edges[edge].from] = stamp;
  }
  for (std::uint32_t edge : path) std::swap(graph.edges[edge].from, graph.edges[edge].to);
  graph.root = node;
  return {};
}

// ---- the molecule-wide facts ------------------------------------------------

CipResult CipContext::ensure_multiplicities() {
  if (multiplicities_) return {};
  std::vector<std::uint8_t> values(topology_->bonds.size(), 0);
  KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = true;
  params.canonical = true;
  bool any_aromatic = false;
  for (const model::Bond& bond : topology_->bonds) {
    if (bond.order == model::BondOrder::Aromatic || bond.is_aromatic) any_aromatic = true;
  }
  // Multiplicities come from the Kekule form if one is made, matched to the original bonds by
  // index. The caller's topology is not changed.
  const model::TopologyBlock* source = topology_;
  std::optional<model::TopologyBlock> kekulized;
  // Kekulization is skipped for a molecule without aromatic bonds. When it fails, the whole
  // request fails.
  if (any_aromatic) {
    TryKekulizeResult result = try_kekulize_all(*topology_, params, nullptr, nullptr);
    if (auto* done = std::get_if<TryKekulizeResult::Kekulized>(&result.value)) {
      kekulized = std::move(done->state.topology);
      source = &*kekulized;
    } else if (auto* failed = std::get_if<TryKekulizeResult::Failed>(&result.value)) {
      return std::unexpected(CipLabelerError(CipLabelerError::Kekulize{failed->error}));
    }
  }
  for (std::size_t b = 0; b < source->bonds.size() && b < values.size(); ++b) {
    auto value = order_multiplicity(source->bonds[b].order);
    if (!value) return std::unexpected(value.error());
    values[b] = static_cast<std::uint8_t>(*value);
  }
  multiplicities_ = std::move(values);
  return {};
}

CipExpected<std::uint32_t> CipContext::bond_multiplicity(std::uint32_t bond) {
  if (bond >= topology_->bonds.size()) {
    return std::unexpected(
        CipLabelerError(CipLabelerError::BondIndexOutOfRange{bond, topology_->bonds.size()}));
  }
  if (auto ready = ensure_multiplicities(); !ready) return std::unexpected(ready.error());
  return (*multiplicities_)[bond];
}

// Supplied counts are used only if there is one per atom; otherwise the valence model provides
// them.
CipResult CipContext::ensure_hydrogens() {
  if (hydrogens_) return {};
  std::vector<std::int32_t> counts(topology_->atoms.size(), 0);
  if (supplied_hydrogens_.size() == topology_->atoms.size()) {
    for (std::size_t a = 0; a < counts.size(); ++a) counts[a] = supplied_hydrogens_[a];
  } else {
    auto valences = assign_valences_strict(*topology_);
    if (!valences) return std::unexpected(CipLabelerError(CipLabelerError::Valence{valences.error()}));
    for (std::size_t a = 0; a < counts.size() && a < valences->implicit_hydrogens.size(); ++a) {
      counts[a] = valences->implicit_hydrogens[a];
    }
  }
  for (std::size_t a = 0; a < counts.size(); ++a) {
    // A negative count is treated as 0 before the explicit hydrogens are added, so -1 with one
    // explicit hydrogen gives 1.
    counts[a] = std::max(counts[a], 0) + topology_->atoms[a].body.explicit_hydrogens;
  }
  hydrogens_ = std::move(counts);
  return {};
}

CipExpected<std::uint32_t> CipContext::hydrogen_count(std::uint32_t atom) {
  if (auto ready = ensure_hydrogens(); !ready) return std::unexpected(ready.error());
  if (atom >= hydrogens_->size()) {
    return std::unexpected(
        CipLabelerError(CipLabelerError::AtomIndexOutOfRange{atom, hydrogens_->size()}));
  }
  return static_cast<std::uint32_t>((*hydrogens_)[atom]);
}

// Reuses the caller's ring information when a search has filled it, and otherwise runs a fast ring
// search. Only membership is kept, so the choice of ring set does not matter beyond which bonds it
// covers.
CipResult CipContext::ensure_rings() {
  if (ring_bonds_) return {};
  std::vector<std::uint8_t> in_ring(topology_->bonds.size(), 0);
  auto fill = [&](const RingInfo& info) {
    for (std::size_t b = 0; b < in_ring.size() && b < info.bond_members.size(); ++b) {
      in_ring[b] = info.bond_members[b].empty() ? 0 : 1;
    }
  };
  if (ring_info_ != nullptr && ring_info_->initialized &&
      ring_info_->find_type != RingFindType::NotSearched) {
    fill(*ring_info_);
  } else {
    auto found = find_rings_fast(ring_graph_view(*topology_));
    if (!found) return std::unexpected(CipLabelerError(CipLabelerError::RingFinding{found.error()}));
    fill(*found);
  }
  ring_bonds_ = std::move(in_ring);
  return {};
}

// An index past the end gives false here, whereas bond_multiplicity reports it as an error.
CipExpected<bool> CipContext::bond_in_ring(std::uint32_t bond) {
  if (auto ready = ensure_rings(); !ready) return std::unexpected(ready.error());
  return bond < ring_bonds_->size() && (*ring_bonds_)[bond] != 0;
}

// Mancude rings (maximum number of non-cumulative double bonds): the atoms
// of a conjugated ring system with a heteroatom or a charge share the
// atomic number of the duplicates their double bonds make, so that the
// choice of Kekule form decides nothing.
CipResult CipContext::ensure_mancude() {
  if (mancude_) return {};
  const auto& atoms = topology_->atoms;
  const auto& adjacency = topology_->adjacency;
  std::vector<Fraction> fractions(atoms.size());
  // Each atom starts with its own atomic number over 1, which add_terminal_child reads as no
  // sharing. Only atoms that survive the pruning below get another fraction.
  for (std::size_t a = 0; a < atoms.size(); ++a) fractions[a] = {atoms[a].atomic_number, 1};
  constexpr int kUntyped = -1;
  std::vector<int> type(atoms.size(), kUntyped);
  bool any_charged_or_hetero = false;
  for (std::uint32_t a = 0; a < atoms.size(); ++a) {
    auto hydrogens = hydrogen_count(a);
    if (!hydrogens) return std::unexpected(hydrogens.error());
    // The profile packs the bonding into one number: hydrogens and single bonds add 1, double
    // bonds 256, and any other multiplicity, 0 included, a value that matches no type. A benzene
    // CH has one hydrogen, one single and one double bond, hence 258; a pyridine nitrogen has 257.
    std::uint64_t profile = *hydrogens;
    bool ring_atom = false;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, a)) {
      auto multiplicity = bond_multiplicity(entry.bond.value);
      if (!multiplicity) return std::unexpected(multiplicity.error());
      profile += *multiplicity == 1 ? 1 : (*multiplicity == 2 ? 256 : 16777216);
      auto ring = bond_in_ring(entry.bond.value);
      if (!ring) return std::unexpected(ring.error());
      ring_atom = ring_atom || *ring;
    }
    if (!ring_atom) continue;
    const std::uint8_t z = atoms[a].atomic_number;
    const int charge = atoms[a].body.formal_charge;
    if (z == 6 || z == 14 || z == 32) {
      if (charge == 0 && profile == 258) type[a] = 0;
      if (charge == -1 && profile == 3) type[a] = 4;
    } else if (z == 7 || z == 15 || z == 33) {
      if (charge == 0 && profile == 257) type[a] = 1;
      if (charge == 1 && profile == 258) type[a] = 2;
      if (charge == -1 && profile == 2) type[a] = 3;
    } else if (z == 8) {
      if (charge == 1 && profile == 257) type[a] = 5;
    }
    // Type 0 is the neutral carbon-like atom; types 1 to 5 are heteroatoms or charged atoms, with
    // 3 and 4 the anionic ones.
    if (type[a] >= 1) any_charged_or_hetero = true;
  }
  // Without such an atom the fractions stay whole numbers and the ring walk is skipped.
  if (!any_charged_or_hetero) {
    mancude_ = std::move(fractions);
    return {};
  }
  auto ring_neighbours = [&](std::uint32_t a, auto&& visit) -> CipResult {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, a)) {
      auto ring = bond_in_ring(entry.bond.value);
      if (!ring) return std::unexpected(ring.error());
      if (*ring) visit(entry);
    }
    return {};
  };
  // Counts the typed neighbours reached over ring bonds. An atom with fewer than two cannot lie on
  // a closed ring of typed atoms and is queued for removal.
  std::vector<int> count(atoms.size(), 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t a = 0; a < atoms.size(); ++a) {
    if (type[a] == kUntyped) continue;
    auto walked = ring_neighbours(a, [&](const model::AdjacencyEntry& entry) {
      if (type[entry.neighbor.value] != kUntyped) ++count[a];
    });
    if (!walked) return walked;
    if (count[a] <= 1) queue.push_back(a);
  }
  // Peels such atoms until each one left has at least two typed ring neighbours. The neutral
  // oxygen of furan is untyped, so its carbons form an open chain that is removed from both ends.
  while (!queue.empty()) {
    std::uint32_t a = queue.front();
    queue.pop_front();
    if (type[a] == kUntyped) continue;
    type[a] = kUntyped;
    auto walked = ring_neighbours(a, [&](const model::AdjacencyEntry& entry) {
      std::uint32_t n = entry.neighbor.value;
      if (type[n] == kUntyped) return;
      // Testing for exactly 1 queues an atom once, at the moment it drops from two neighbours to
      // one.
      if (--count[n] == 1) queue.push_back(n);
    });
    if (!walked) return walked;
  }
  // Components are numbered from 1, and 0 means unassigned. Only ring bonds are followed, so the
  // two rings of a bipyridine are separate systems while fused rings form one.
  std::vector<std::uint32_t> component(atoms.size(), 0);
  std::uint32_t components = 0;
  for (std::uint32_t a = 0; a < atoms.size(); ++a) {
    if (type[a] == kUntyped || component[a] != 0) continue;
    ++components;
    std::vector<std::uint32_t> stack{a};
    component[a] = components;
    while (!stack.empty()) {
      std::uint32_t at = stack.back();
      stack.pop_back();
      auto walked = ring_neighbours(at, [&](const model::AdjacencyEntry& entry) {
        std::uint32_t n = entry.neighbor.value;
        if (type[n] == kUntyped || component[n] != 0) return;
        component[n] = components;
        stack.push_back(n);
      });
      if (!walked) return walked;
    }
  }
  for (std::uint32_t c = 1; c <= components; ++c) {
    // The anion test needs a full pass over the component first, because one anionic atom changes
    // the fraction of every member.
    bool anionic = false;
    std::int32_t members = 0;
    std::int32_t sum = 0;
    for (std::uint32_t a = 0; a < atoms.size(); ++a) {
      if (component[a] != c || type[a] == kUntyped) continue;
      ++members;
      if (type[a] == 3 || type[a] == 4) anionic = true;
    }
    for (std::uint32_t a = 0; a < atoms.size(); ++a) {
      if (component[a] != c || type[a] == kUntyped) continue;
      std::int32_t neighbour_sum = 0;
      std::int32_t neighbour_count = 0;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, a)) {
        std::uint32_t n = entry.neighbor.value;
        if (component[n] != c || type[n] == kUntyped) continue;
        neighbour_sum += atoms[n].atomic_number;
        ++neighbour_count;
        auto multiplicity = bond_multiplicity(entry.bond.value);
        if (!multiplicity) return std::unexpected(multiplicity.error());
        if (*multiplicity >= 2) {
          // Each multiple bond is met from both ends and so adds the atomic numbers of both its
          // atoms.
          sum += static_cast<std::int32_t>(*multiplicity - 1) * atoms[n].atomic_number;
        }
      }
      // Without an anion each atom gets the mean atomic number of its neighbours in the system,
      // which does not depend on where the double bonds are drawn.
      if (!anionic && neighbour_count > 0) fractions[a] = {neighbour_sum, neighbour_count};
    }
    // With an anion all members share one fraction. The cyclopentadienyl anion has two double
    // bonds between carbons, so the sum is 4 * 6 = 24 over 5 members, and each atom gets 24/5.
    if (anionic && members > 0) {
      for (std::uint32_t a = 0; a < atoms.size(); ++a) {
        if (component[a] == c && type[a] != kUntyped) fractions[a] = {sum, members};
      }
    }
  }
  mancude_ = std::move(fractions);
  return {};
}

CipExpected<Fraction> CipContext::mancude_fraction(std::uint32_t atom) {
  if (auto ready = ensure_mancude(); !ready) return std::unexpected(ready.error());
  if (atom >= mancude_->size()) {
    return std::unexpected(
        CipLabelerError(CipLabelerError::AtomIndexOutOfRange{atom, mancude_->size()}));
  }
  return (*mancude_)[atom];
}

// The answer covers the whole molecule: a single dummy atom or given isotope makes it true. A
// false answer is kept as well, so the atoms are scanned only once.
bool CipContext::masses_can_decide() {
  if (!masses_can_decide_) {
    masses_can_decide_ = std::ranges::any_of(topology_->atoms, [](const model::Atom& atom) {
      return atom.atomic_number == 0 || atom.body.isotope.has_value();
    });
  }
  return *masses_can_decide_;
}

}  // namespace tarvex::core::cip
