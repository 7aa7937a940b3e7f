#include "core/aromaticity/kekule_search.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "core/aromaticity/kekulize_matching.hpp"

namespace tarvex::core {
namespace {

using errors::KekulizeError;
using model::AtomId;
using model::BondDirection;
using model::BondOrder;

bool is_wedge_or_dash(BondDirection direction) {
  return direction == BondDirection::BeginWedge || direction == BondDirection::BeginDash;
}

std::optional<std::uint64_t> bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b && entry.bond.value < topology.bonds.size()) {
      return entry.bond.value;
    }
  }
  return std::nullopt;
}

KekulizeError length_error(std::string_view field, std::uint64_t expected, std::uint64_t actual) {
  return KekulizeError::MatchingStateLength{field, expected, actual};
}

std::expected<void, KekulizeError> check_inputs(std::uint64_t atom_count, std::uint64_t bond_count,
                                                std::span<const std::uint64_t> system_atoms,
                                                std::span<const std::uint8_t> candidate_flags,
                                                std::span<const std::uint8_t> double_bonds_added,
                                                std::span<const std::uint64_t> done,
                                                std::span<const std::uint64_t> ranks) {
  if (candidate_flags.size() != atom_count) {
    return std::unexpected(length_error("double-bond candidates", atom_count, candidate_flags.size()));
  }
  if (double_bonds_added.size() != bond_count) {
    return std::unexpected(length_error("double bonds added", bond_count, double_bonds_added.size()));
  }
  if (ranks.size() != candidate_flags.size()) {
    return std::unexpected(length_error("atom ranks", candidate_flags.size(), ranks.size()));
  }
  std::vector<std::uint8_t> seen(atom_count, 0);
  for (const std::uint64_t atom : system_atoms) {
    if (atom >= atom_count) {
      return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), atom_count});
    }
    if (seen[atom] != 0) return std::unexpected(KekulizeError::DuplicateCandidateAtom{AtomId(atom)});
    seen[atom] = 1;
  }
  std::fill(seen.begin(), seen.end(), 0);
  for (const std::uint64_t atom : done) {
    if (atom >= atom_count) {
      return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), atom_count});
    }
    if (seen[atom] != 0) return std::unexpected(KekulizeError::DuplicateDoneAtom{AtomId(atom)});
    seen[atom] = 1;
  }
  return {};
}

// The working state of one search. The done list and the visit queue keep
// membership flags beside them so that every membership test is constant
// time; the lists themselves keep the order the walk depends on.
class Search {
  // An atom's partners still to try, first one next: an atom has a handful,
  // so a plain row, which allocates nothing while empty.
  using Options = std::vector<std::uint64_t>;

 public:
  Search(model::TopologyBlock& topology, std::span<const std::uint64_t> system_atoms,
         std::span<const std::uint8_t> candidate_flags,
         std::span<const std::uint8_t> double_bonds_added, std::span<const std::uint64_t> done,
         std::span<const std::uint64_t> ranks, std::uint32_t max_backtracks)
      : topology_(topology),
        system_(system_atoms),
        ranks_(ranks),
        max_backtracks_(max_backtracks),
        candidates_(candidate_flags.begin(), candidate_flags.end()),
        double_bonds_(double_bonds_added.begin(), double_bonds_added.end()),
        touched_(topology.bonds.size(), 0),
        done_(done.begin(), done.end()),
        in_done_(topology.atoms.size(), 0),
        in_queue_(topology.atoms.size(), 0),
        in_system_(topology.atoms.size(), 0) {
    for (const std::uint64_t atom : done_) in_done_[atom] = 1;
    for (const std::uint64_t atom : system_) in_system_[atom] = 1;
    build_start_order();
  }

  std::expected<KekuleSearchOutcome, KekulizeError> run() {
    while (done_.size() < system_.size() || !queue_.empty()) {
      auto step = visit_next();
      if (!step) return std::unexpected(std::move(step.error()));
      if (!*step) return outcome(false);
    }
    return outcome(true);
  }

 private:
  bool is_dummy(std::uint64_t atom) const { return topology_.atoms[atom].atomic_number == 0; }

  // Atoms at the narrow end of a wedge or dash first, then by rank and index.
  void build_start_order() {
    std::vector<std::uint8_t> wedge_end(topology_.atoms.size(), 0);
    for (const model::Bond& bond : topology_.bonds) {
      const std::uint64_t end = bond.end.value;
      if (is_wedge_or_dash(bond.direction) && end < in_system_.size() && in_system_[end] != 0) {
        wedge_end[end] = 1;
      }
    }
    start_order_.assign(system_.begin(), system_.end());
    std::sort(start_order_.begin(), start_order_.end(), [&](std::uint64_t a, std::uint64_t b) {
      if (wedge_end[a] != wedge_end[b]) return wedge_end[a] > wedge_end[b];
      if (ranks_[a] != ranks_[b]) return ranks_[a] < ranks_[b];
      return a < b;
    });
  }

  std::expected<std::uint64_t, KekulizeError> joining_bond(std::uint64_t a, std::uint64_t b) const {
    const auto bond = bond_between(topology_, a, b);
    if (!bond) return std::unexpected(KekulizeError::MissingCandidateBond{AtomId(a), AtomId(b)});
    return *bond;
  }

  std::expected<std::uint64_t, KekulizeError> next_atom() {
    if (!queue_.empty()) {
      const std::uint64_t atom = queue_.front();
      queue_.pop_front();
      in_queue_[atom] = 0;
      return atom;
    }
    for (const std::uint64_t atom : start_order_) {
      if (in_done_[atom] == 0) return atom;
    }
    return std::unexpected(
        KekulizeError::MissingBacktrackAnchor{AtomId(topology_.atoms.size())});
  }

  // The partners of an atom seen for the first time: its unvisited system
  // neighbours by rank, those across a wedge or dash last. The neighbours
  // also join the visit queue, in rank order.
  std::expected<Options, KekulizeError> fresh_options(std::uint64_t atom, bool wants_partner) {
    std::vector<std::uint64_t>& neighbors = neighbors_;
    neighbors.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor < in_system_.size() && in_system_[neighbor] != 0 && in_done_[neighbor] == 0) {
        neighbors.push_back(neighbor);
      }
    }
    sort_by_rank(neighbors, ranks_);
    Options options;
    std::vector<std::uint64_t>& wedged = wedged_;
    std::vector<std::uint64_t>& additions = additions_;
    wedged.clear();
    additions.clear();
    for (const std::uint64_t neighbor : neighbors) {
      auto bond_index = joining_bond(atom, neighbor);
      if (!bond_index) return std::unexpected(std::move(bond_index.error()));
      if (in_queue_[neighbor] == 0) {
        in_queue_[neighbor] = 1;
        additions.push_back(neighbor);
      }
      const model::Bond& bond = topology_.bonds[*bond_index];
      if (wants_partner && candidates_[neighbor] == 1 &&
          (bond.is_aromatic || is_dummy(atom) || is_dummy(neighbor))) {
        if (is_wedge_or_dash(bond.direction)) {
          wedged.push_back(neighbor);
        } else {
          options.push_back(neighbor);
        }
      }
    }
    queue_.insert(queue_.end(), additions.begin(), additions.end());
    options.insert(options.end(), wedged.begin(), wedged.end());
    return options;
  }

  // One atom of the walk; false when the search has failed.
  std::expected<bool, KekulizeError> visit_next() {
    auto next = next_atom();
    if (!next) return std::unexpected(std::move(next.error()));
    const std::uint64_t atom = *next;
    done_.push_back(atom);
    in_done_[atom] = 1;
    const bool wants_partner = candidates_[atom] == 1;

    Options options;
    const auto stored = options_.find(atom);
    const bool had_entry = stored != options_.end();
    if (had_entry) {
      // Stored partners are tried as they are, without rereading their flags.
      if (!wants_partner) return true;
      options = std::move(stored->second);
      options_.erase(stored);
    } else {
      auto fresh = fresh_options(atom, wants_partner);
      if (!fresh) return std::unexpected(std::move(fresh.error()));
      options = std::move(*fresh);
    }
    if (!wants_partner) return true;

    if (!options.empty()) {
      const std::uint64_t partner = options.front();
      options.erase(options.begin());
      auto paired = pair(atom, partner);
      if (!paired) return std::unexpected(std::move(paired.error()));
      if (had_entry) {
        if (options.empty()) {
          anchors_.pop_back();
        } else {
          options_[atom] = std::move(options);
        }
      } else if (!options.empty()) {
        options_[atom] = std::move(options);
        anchors_.push_back(atom);
      }
      return true;
    }
    // A dummy atom may stay without a double bond.
    if (is_dummy(atom)) return true;
    if (anchors_.empty() || backtracks_ >= max_backtracks_) return false;
    auto returned = backtrack();
    if (!returned) return std::unexpected(std::move(returned.error()));
    return true;
  }

  std::expected<void, KekulizeError> pair(std::uint64_t atom, std::uint64_t partner) {
    auto bond_index = joining_bond(atom, partner);
    if (!bond_index) return std::unexpected(std::move(bond_index.error()));
    model::Bond& bond = topology_.bonds[*bond_index];
    bond.order = BondOrder::Double;
    bond.direction = BondDirection::None;
    candidates_[atom] = 0;
    candidates_[partner] = 0;
    double_bonds_[*bond_index] = 1;
    touched_[*bond_index] = 1;
    return {};
  }

  // Returns to the most recent atom with untried partners: every atom done
  // since then goes back to the front of the queue, and the double bonds
  // placed among them are undone.
  std::expected<void, KekulizeError> backtrack() {
    const std::uint64_t anchor = anchors_.back();
    const auto found = std::find(done_.begin(), done_.end(), anchor);
    if (found == done_.end()) {
      return std::unexpected(KekulizeError::MissingBacktrackAnchor{AtomId(anchor)});
    }
    const auto kept = static_cast<std::size_t>(found - done_.begin());
    for (std::size_t i = done_.size(); i > kept; --i) {
      const std::uint64_t atom = done_[i - 1];
      queue_.push_front(atom);
      in_queue_[atom] = 1;
      in_done_[atom] = 0;
    }
    done_.resize(kept);
    for (std::size_t b = 0; b < topology_.bonds.size(); ++b) {
      if (double_bonds_[b] == 0) continue;
      model::Bond& bond = topology_.bonds[b];
      const std::uint64_t begin = bond.begin.value;
      const std::uint64_t end = bond.end.value;
      if (in_done_[begin] != 0 || in_done_[end] != 0) continue;
      double_bonds_[b] = 0;
      bond.order = BondOrder::Single;
      candidates_[begin] = 1;
      candidates_[end] = 1;
    }
    ++backtracks_;
    return {};
  }

  KekuleSearchOutcome outcome(bool success) {
    KekuleSearchOutcome result;
    if (!success) {
      for (std::size_t b = 0; b < touched_.size(); ++b) {
        if (touched_[b] != 0) topology_.bonds[b].order = BondOrder::Single;
      }
      result.open_candidates = collect_open_candidates(system_, candidates_);
    }
    result.candidate_flags = std::move(candidates_);
    result.double_bonds_added = std::move(double_bonds_);
    result.done = std::move(done_);
    result.backtracks = backtracks_;
    result.success = success;
    return result;
  }

  model::TopologyBlock& topology_;
  std::span<const std::uint64_t> system_;
  std::span<const std::uint64_t> ranks_;
  std::uint32_t max_backtracks_;
  std::vector<std::uint8_t> candidates_;
  std::vector<std::uint8_t> double_bonds_;
  std::vector<std::uint8_t> touched_;
  std::vector<std::uint64_t> done_;
  std::vector<std::uint8_t> in_done_;
  std::deque<std::uint64_t> queue_;
  std::vector<std::uint8_t> in_queue_;
  std::vector<std::uint8_t> in_system_;
  std::vector<std::uint64_t> start_order_;
  // Untried partners of the atoms that had a choice, and those atoms in the
  // order they made it; the last one is where a return goes.
  std::map<std::uint64_t, Options> options_;
  std::vector<std::uint64_t> anchors_;
  // Working rows of fresh_options, refilled at each call.
  std::vector<std::uint64_t> neighbors_;
  std::vector<std::uint64_t> wedged_;
  std::vector<std::uint64_t> additions_;
  std::uint32_t backtracks_ = 0;
};

// The graph of the atoms that still need a double bond and the bonds that may
// carry one, as the search sees it: candidate system atoms not already done,
// joined by aromatic bonds. Vertices are in rank order, so the matching
// prefers low-ranked partners as the search does.
struct CandidateGraph {
  std::vector<std::uint64_t> atoms;                     // vertex -> atom
  std::vector<std::vector<std::uint32_t>> neighbours;  // by vertex, ascending
  std::vector<std::vector<std::uint64_t>> bonds;       // parallel to neighbours
};

CandidateGraph candidate_graph(const model::TopologyBlock& topology,
                               std::span<const std::uint64_t> system_atoms,
                               std::span<const std::uint8_t> candidate_flags,
                               std::span<const std::uint64_t> done,
                               std::span<const std::uint64_t> ranks,
                               std::span<const BondDirection> directions, bool allow_wedged) {
  CandidateGraph graph;
  std::vector<std::uint8_t> finished(topology.atoms.size(), 0);
  for (const std::uint64_t atom : done) finished[atom] = 1;
  for (const std::uint64_t atom : system_atoms) {
    if (candidate_flags[atom] == 1 && finished[atom] == 0) graph.atoms.push_back(atom);
  }
  sort_by_rank(graph.atoms, ranks);
  constexpr std::uint32_t kOutside = kUnmatched;
  std::vector<std::uint32_t> vertex_of(topology.atoms.size(), kOutside);
  for (std::size_t v = 0; v < graph.atoms.size(); ++v) {
    vertex_of[graph.atoms[v]] = static_cast<std::uint32_t>(v);
  }
  graph.neighbours.resize(graph.atoms.size());
  graph.bonds.resize(graph.atoms.size());
  // One row of links serves every vertex in turn.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> links;
  for (std::size_t v = 0; v < graph.atoms.size(); ++v) {
    links.clear();
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, graph.atoms[v])) {
      const std::uint64_t neighbor = entry.neighbor.value;
      const std::uint64_t bond = entry.bond.value;
      if (neighbor >= vertex_of.size() || vertex_of[neighbor] == kOutside ||
          bond >= topology.bonds.size() || !topology.bonds[bond].is_aromatic) {
        continue;
      }
      if (!allow_wedged && is_wedge_or_dash(directions[bond])) continue;
      links.emplace_back(vertex_of[neighbor], bond);
    }
    std::sort(links.begin(), links.end());
    graph.neighbours[v].reserve(links.size());
    graph.bonds[v].reserve(links.size());
    for (const auto& [w, bond] : links) {
      graph.neighbours[v].push_back(w);
      graph.bonds[v].push_back(bond);
    }
  }
  return graph;
}

// The structure of last resort once the bounded search has given up: a
// perfect matching of the candidate graph, across wedged or dashed bonds only
// when no matching avoids them. Only systems without dummy candidates take
// it: a dummy's double bond is optional, and those systems are retried with
// their optional atoms released instead. `directions` are the bond directions
// from before the walk, which clears them on every bond it makes Double;
// bonds that end Single get theirs back. Returns false (and changes nothing)
// when no Kekule structure exists.
bool place_by_matching(model::TopologyBlock& topology, std::span<const std::uint64_t> system_atoms,
                       std::span<const std::uint8_t> candidate_flags,
                       std::span<const std::uint8_t> double_bonds_added,
                       std::span<const std::uint64_t> done, std::span<const std::uint64_t> ranks,
                       std::span<const BondDirection> directions, KekuleSearchOutcome& outcome) {
  for (const std::uint64_t atom : system_atoms) {
    if (candidate_flags[atom] == 1 && topology.atoms[atom].atomic_number == 0) return false;
  }
  for (const bool allow_wedged : {false, true}) {
    const CandidateGraph graph =
        candidate_graph(topology, system_atoms, candidate_flags, done, ranks, directions,
                        allow_wedged);
    const auto mates = find_perfect_matching(graph.neighbours);
    if (!mates) continue;
    outcome.candidate_flags.assign(candidate_flags.begin(), candidate_flags.end());
    outcome.double_bonds_added.assign(double_bonds_added.begin(), double_bonds_added.end());
    for (std::size_t b = 0; b < topology.bonds.size(); ++b) topology.bonds[b].direction = directions[b];
    for (std::size_t v = 0; v < graph.atoms.size(); ++v) {
      const std::uint32_t mate = (*mates)[v];
      if (mate < v) continue;
      std::size_t slot = 0;
      while (graph.neighbours[v][slot] != mate) ++slot;
      const std::uint64_t bond_index = graph.bonds[v][slot];
      model::Bond& bond = topology.bonds[bond_index];
      bond.order = BondOrder::Double;
      bond.direction = BondDirection::None;
      outcome.double_bonds_added[bond_index] = 1;
      outcome.candidate_flags[graph.atoms[v]] = 0;
      outcome.candidate_flags[graph.atoms[mate]] = 0;
    }
    // Every system atom counts as finished: the given ones first, the rest
    // in system order.
    outcome.done.assign(done.begin(), done.end());
    std::vector<std::uint8_t> finished(topology.atoms.size(), 0);
    for (const std::uint64_t atom : done) finished[atom] = 1;
    for (const std::uint64_t atom : system_atoms) {
      if (finished[atom] == 0) outcome.done.push_back(atom);
    }
    outcome.open_candidates.clear();
    outcome.success = true;
    return true;
  }
  return false;
}

// The walk of `Search` for systems where it never returns to a choice: the
// same visiting order and the same partner taken at every atom, without the
// untried partners a return would need. It stops short (Fallback) where the
// full search would return, fail or report an error.
class ForwardWalk {
 public:
  enum class Result { Placed, Fallback };

  ForwardWalk(KekuleWalkScratch& scratch, model::TopologyBlock& topology,
              std::span<const std::uint64_t> system_atoms,
              std::span<const std::uint8_t> candidate_flags, std::span<const std::uint64_t> done,
              std::span<const std::uint64_t> ranks)
      : s_(scratch),
        topology_(topology),
        system_(system_atoms),
        candidate_flags_(candidate_flags),
        done_(done),
        ranks_(ranks) {}

  // Leaves every atom flag clear; on Fallback the bonds are as they were.
  Result run() {
    const Result result = walk();
    if (result == Result::Fallback) put_bonds_back();
    for (const std::uint64_t atom : system_) {
      if (atom < s_.atom_flags.size()) s_.atom_flags[atom] = 0;
    }
    return result;
  }

 private:
  static constexpr std::uint8_t kInSystem = 1;
  static constexpr std::uint8_t kDone = 2;
  static constexpr std::uint8_t kQueued = 4;
  static constexpr std::uint8_t kCandidate = 8;
  static constexpr std::uint8_t kWedgeEnd = 16;

  bool is_dummy(std::uint64_t atom) const { return topology_.atoms[atom].atomic_number == 0; }

  // Flags the system, its candidates and done atoms, and orders the starts;
  // false for inputs the full search reports or treats in its own way.
  bool prepare() {
    const std::uint64_t n = topology_.atoms.size();
    if (candidate_flags_.size() != n || ranks_.size() != n) return false;
    if (s_.atom_flags.size() < n) s_.atom_flags.resize(n, 0);
    std::uint8_t* flags = s_.atom_flags.data();
    for (const std::uint64_t atom : system_) {
      if (atom >= n || flags[atom] != 0) return false;
      flags[atom] = kInSystem | (candidate_flags_[atom] == 1 ? kCandidate : 0);
    }
    for (const std::uint64_t atom : done_) {
      if (atom >= n || (flags[atom] & (kInSystem | kDone)) != kInSystem) return false;
      flags[atom] |= kDone;
    }
    // Atoms at the narrow end of a wedge or dash start first.
    if (!s_.no_wedges_or_dashes) {
      const std::uint64_t m = topology_.bonds.size();
      for (const std::uint64_t atom : system_) {
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology_.adjacency, atom)) {
          if (entry.bond.value >= m) continue;
          const model::Bond& bond = topology_.bonds[entry.bond.value];
          if (bond.end.value == atom && is_wedge_or_dash(bond.direction)) flags[atom] |= kWedgeEnd;
        }
      }
    }
    s_.start_order.clear();
    start_ = 0;
    scans_ = 0;
    return true;
  }

  // The order in which atoms start the walk when the queue runs dry.
  bool starts_before(std::uint64_t a, std::uint64_t b) const {
    const std::uint8_t* flags = s_.atom_flags.data();
    const bool wedge_a = (flags[a] & kWedgeEnd) != 0;
    const bool wedge_b = (flags[b] & kWedgeEnd) != 0;
    if (wedge_a != wedge_b) return wedge_a;
    if (ranks_[a] != ranks_[b]) return ranks_[a] < ranks_[b];
    return a < b;
  }

  // The first atom in start order that is not done, or none. A system is
  // connected, so the queue runs dry about once: the first few starts are
  // found by a pass over the system, and only a walk that keeps running dry
  // (done atoms cutting the system apart) puts the atoms in order.
  std::optional<std::uint64_t> next_start() {
    const std::uint8_t* flags = s_.atom_flags.data();
    if (scans_ < kScannedStarts) {
      ++scans_;
      std::optional<std::uint64_t> best;
      for (const std::uint64_t atom : system_) {
        if ((flags[atom] & kDone) == 0 && (!best || starts_before(atom, *best))) best = atom;
      }
      return best;
    }
    if (s_.start_order.empty()) {
      s_.start_order.assign(system_.begin(), system_.end());
      std::sort(s_.start_order.begin(), s_.start_order.end(),
                [&](std::uint64_t a, std::uint64_t b) { return starts_before(a, b); });
    }
    while (start_ < s_.start_order.size() && (flags[s_.start_order[start_]] & kDone) != 0) {
      ++start_;
    }
    if (start_ == s_.start_order.size()) return std::nullopt;
    return s_.start_order[start_];
  }

  Result walk() {
    s_.queue.clear();
    s_.changed.clear();
    if (!prepare()) return Result::Fallback;
    std::uint8_t* flags = s_.atom_flags.data();
    std::size_t done_count = done_.size();
    std::size_t head = 0;
    while (done_count < system_.size() || head < s_.queue.size()) {
      std::uint64_t atom = 0;
      if (head < s_.queue.size()) {
        atom = s_.queue[head++];
        flags[atom] &= ~kQueued;
      } else {
        const std::optional<std::uint64_t> started = next_start();
        if (!started) return Result::Fallback;
        atom = *started;
      }
      flags[atom] |= kDone;
      ++done_count;
      if (!visit(atom)) return Result::Fallback;
    }
    return Result::Placed;
  }

  // Queues the atom's unvisited system neighbours in rank order and pairs it
  // with the first candidate among them (across a wedge or dash only when
  // nothing else is left); false where the full search would return.
  bool visit(std::uint64_t atom) {
    std::uint8_t* flags = s_.atom_flags.data();
    const std::uint64_t n = topology_.atoms.size();
    const std::uint64_t m = topology_.bonds.size();
    s_.links.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor >= n || (flags[neighbor] & (kInSystem | kDone)) != kInSystem) continue;
      if (entry.bond.value >= m) return false;
      s_.links.push_back({neighbor, entry.bond.value});
    }
    // Insertion sort: a handful of neighbours, by rank then index.
    auto& links = s_.links;
    for (std::size_t i = 1; i < links.size(); ++i) {
      const KekuleWalkScratch::Link link = links[i];
      std::size_t j = i;
      for (; j > 0; --j) {
        const std::uint64_t other = links[j - 1].neighbor;
        if (ranks_[other] < ranks_[link.neighbor] ||
            (ranks_[other] == ranks_[link.neighbor] && other < link.neighbor)) {
          break;
        }
        // The same neighbour twice (parallel bonds): the full search decides.
        if (other == link.neighbor) return false;
        links[j] = links[j - 1];
      }
      if (j > 0 && links[j - 1].neighbor == link.neighbor) return false;
      links[j] = link;
    }
    const bool wants_partner = (flags[atom] & kCandidate) != 0;
    const KekuleWalkScratch::Link* partner = nullptr;
    const KekuleWalkScratch::Link* wedged = nullptr;
    for (const KekuleWalkScratch::Link& link : links) {
      const std::uint64_t neighbor = link.neighbor;
      if ((flags[neighbor] & kQueued) == 0) {
        flags[neighbor] |= kQueued;
        s_.queue.push_back(neighbor);
      }
      if (!wants_partner || partner != nullptr || (flags[neighbor] & kCandidate) == 0) continue;
      const model::Bond& bond = topology_.bonds[link.bond];
      if (!(bond.is_aromatic || is_dummy(atom) || is_dummy(neighbor))) continue;
      if (!is_wedge_or_dash(bond.direction)) {
        partner = &link;
      } else if (wedged == nullptr) {
        wedged = &link;
      }
    }
    if (!wants_partner) return true;
    if (partner == nullptr) partner = wedged;
    // A dummy atom may stay without a double bond.
    if (partner == nullptr) return is_dummy(atom);
    model::Bond& bond = topology_.bonds[partner->bond];
    s_.changed.push_back({partner->bond, bond.order, bond.direction});
    bond.order = BondOrder::Double;
    bond.direction = BondDirection::None;
    flags[atom] &= ~kCandidate;
    flags[partner->neighbor] &= ~kCandidate;
    return true;
  }

  void put_bonds_back() {
    for (auto it = s_.changed.rbegin(); it != s_.changed.rend(); ++it) {
      model::Bond& bond = topology_.bonds[it->bond];
      bond.order = it->order;
      bond.direction = it->direction;
    }
    s_.changed.clear();
  }

  // Starts found by a pass over the system before the atoms are put in
  // order.
  static constexpr std::size_t kScannedStarts = 4;

  KekuleWalkScratch& s_;
  model::TopologyBlock& topology_;
  std::span<const std::uint64_t> system_;
  std::span<const std::uint8_t> candidate_flags_;
  std::span<const std::uint64_t> done_;
  std::span<const std::uint64_t> ranks_;
  std::size_t start_ = 0;
  std::size_t scans_ = 0;
};

}  // namespace

std::expected<bool, KekulizeError> place_double_bonds(
    KekuleWalkScratch& scratch, model::TopologyBlock& topology,
    std::span<const std::uint64_t> system_atoms, std::span<const std::uint8_t> candidate_flags,
    std::span<const std::uint64_t> done, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks) {
  ForwardWalk walk(scratch, topology, system_atoms, candidate_flags, done, ranks);
  if (walk.run() == ForwardWalk::Result::Placed) return true;
  scratch.no_double_bonds.assign(topology.bonds.size(), 0);
  auto searched = kekulize_search(topology, system_atoms, candidate_flags, scratch.no_double_bonds,
                                  done, ranks, max_backtracks);
  if (!searched) return std::unexpected(std::move(searched.error()));
  return searched->success;
}

std::expected<KekuleSearchOutcome, KekulizeError> kekulize_search(
    model::TopologyBlock& topology, std::span<const std::uint64_t> system_atoms,
    std::span<const std::uint8_t> candidate_flags,
    std::span<const std::uint8_t> double_bonds_added, std::span<const std::uint64_t> done,
    std::span<const std::uint64_t> ranks, std::uint32_t max_backtracks) {
  if (auto checked = check_inputs(topology.atoms.size(), topology.bonds.size(), system_atoms,
                                  candidate_flags, double_bonds_added, done, ranks);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  std::vector<BondDirection> directions;
  directions.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) directions.push_back(bond.direction);
  Search search(topology, system_atoms, candidate_flags, double_bonds_added, done, ranks,
                max_backtracks);
  auto outcome = search.run();
  // The bounded walk returns only to its most recent choices, so on large
  // fused systems an early wrong choice can outlast every return it may make.
  // A failed walk has set its bonds back to Single; the matching then decides
  // for certain whether a Kekule structure exists.
  if (outcome && !outcome->success) {
    place_by_matching(topology, system_atoms, candidate_flags, double_bonds_added, done, ranks,
                      directions, *outcome);
  }
  return outcome;
}

void sort_by_rank(std::vector<std::uint64_t>& atoms, std::span<const std::uint64_t> ranks) {
  const auto rank_of = [&](std::uint64_t atom) {
    return atom < ranks.size() ? std::optional<std::uint64_t>(ranks[atom]) : std::nullopt;
  };
  std::sort(atoms.begin(), atoms.end(), [&](std::uint64_t a, std::uint64_t b) {
    const auto ra = rank_of(a);
    const auto rb = rank_of(b);
    if (ra.has_value() != rb.has_value()) return ra.has_value();
    if (ra && *ra != *rb) return *ra < *rb;
    return a < b;
  });
}

std::vector<std::uint64_t> collect_open_candidates(std::span<const std::uint64_t> atoms,
                                                   std::span<const std::uint8_t> candidate_flags) {
  std::vector<std::uint64_t> open;
  for (const std::uint64_t atom : atoms) {
    if (atom < candidate_flags.size() && candidate_flags[atom] == 1) open.push_back(atom);
  }
  return open;
}

}  // namespace tarvex::core
