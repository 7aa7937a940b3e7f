#include "core/aromaticity/kekulize_candidates.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/thread_rows.hpp"

#include "core/aromaticity/kekule_search.hpp"
#include "core/aromaticity/kekulize_matching.hpp"
#include "core/elements/periodic_table.hpp"

namespace tarvex::core {
namespace {

using errors::KekulizeError;
using errors::RingInfoError;
using model::AtomId;
using model::AtomValenceError;
using model::BondOrder;

bool flag_at(std::span<const std::uint8_t> flags, std::uint64_t index) {
  return index < flags.size() && flags[index] != 0;
}

std::optional<std::uint64_t> candidate_bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

KekulizeError kekulize_valence_error(AtomValenceError error) {
  return KekulizeError::Valence{std::move(error)};
}

// ---- ring systems ---------------------------------------------------------------

// Selected rings as flat rows (KekuleRings without a table per call): ring r
// holds atoms[starts[r], starts[r + 1]) and bonds[bond_starts[r],
// bond_starts[r + 1]). Kept with the thread, so that selecting a molecule's
// rings costs no allocation once the rows have grown.
struct SelectedRings {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;
  std::vector<std::size_t> starts{0};
  std::vector<std::size_t> bond_starts{0};

  std::size_t count() const { return starts.size() - 1; }
  std::span<const std::uint64_t> ring_atoms(std::size_t r) const {
    return {atoms.data() + starts[r], starts[r + 1] - starts[r]};
  }
  std::span<const std::uint64_t> ring_bonds(std::size_t r) const {
    return {bonds.data() + bond_starts[r], bond_starts[r + 1] - bond_starts[r]};
  }
  void clear() {
    atoms.clear();
    bonds.clear();
    starts.assign(1, 0);
    bond_starts.assign(1, 0);
  }
};

// Systems of rings joined through shared bonds, found depth first from the
// lowest unreached ring, neighbours in ascending ring index; each system lists
// its rings in the order they were reached. Rows are kept flat (offsets into
// one list) and their buffers reused, so that finding the systems costs no
// allocation per bond or ring.
struct RingSystems {
  std::vector<std::size_t> rings;    // the rings of every system, system by system
  std::vector<std::size_t> offsets;  // system s is rings[offsets[s], offsets[s + 1])

  // Working rows of the search. The rings through a bond are a chain of
  // links starting at `first_link[bond]`; the entry of every bond is kNoLink
  // between calls, so only the ring bonds are ever visited.
  static constexpr std::size_t kNoLink = static_cast<std::size_t>(-1);
  struct Link {
    std::size_t ring;
    std::size_t next;
  };
  std::vector<std::size_t> first_link;
  std::vector<Link> links;
  std::vector<std::size_t> neighbor_offsets;
  std::vector<std::size_t> neighbors;
  std::vector<std::uint8_t> reached;
  std::vector<std::pair<std::size_t, std::size_t>> stack;

  std::size_t count() const { return offsets.size() - 1; }
  std::span<const std::size_t> system(std::size_t s) const {
    return {rings.data() + offsets[s], offsets[s + 1] - offsets[s]};
  }

  void find(const SelectedRings& selected, std::size_t bond_count);
};

void RingSystems::find(const SelectedRings& selected, std::size_t bond_count) {
  const std::size_t ring_count = selected.count();
  // The rings through each ring bond.
  if (first_link.size() < bond_count) first_link.resize(bond_count, kNoLink);
  links.clear();
  for (std::size_t r = 0; r < ring_count; ++r) {
    for (const std::uint64_t bond : selected.ring_bonds(r)) {
      if (bond >= bond_count) continue;
      links.push_back({r, first_link[bond]});
      first_link[bond] = links.size() - 1;
    }
  }
  // The rings sharing a bond with each ring, ascending and distinct.
  neighbor_offsets.assign(ring_count + 1, 0);
  neighbors.clear();
  for (std::size_t r = 0; r < ring_count; ++r) {
    const std::size_t first = neighbors.size();
    for (const std::uint64_t bond : selected.ring_bonds(r)) {
      if (bond >= bond_count) continue;
      for (std::size_t k = first_link[bond]; k != kNoLink; k = links[k].next) {
        if (links[k].ring != r) neighbors.push_back(links[k].ring);
      }
    }
    if (neighbors.size() - first > 1) {
      const auto row = neighbors.begin() + static_cast<std::ptrdiff_t>(first);
      std::sort(row, neighbors.end());
      neighbors.erase(std::unique(row, neighbors.end()), neighbors.end());
    }
    neighbor_offsets[r + 1] = neighbors.size();
  }
  for (const std::uint64_t bond : selected.bonds) {
    if (bond < bond_count) first_link[bond] = kNoLink;
  }

  rings.clear();
  offsets.assign(1, 0);
  reached.assign(ring_count, 0);
  // (ring, next neighbour position): an explicit stack keeps the recursion's
  // visiting order without its depth.
  stack.clear();
  for (std::size_t start = 0; start < ring_count; ++start) {
    if (reached[start] != 0) continue;
    stack.emplace_back(start, neighbor_offsets[start]);
    reached[start] = 1;
    rings.push_back(start);
    while (!stack.empty()) {
      auto& [ring, next] = stack.back();
      if (next == neighbor_offsets[ring + 1]) {
        stack.pop_back();
        continue;
      }
      const std::size_t neighbor = neighbors[next++];
      if (reached[neighbor] != 0) continue;
      reached[neighbor] = 1;
      rings.push_back(neighbor);
      stack.emplace_back(neighbor, neighbor_offsets[neighbor]);
    }
    offsets.push_back(rings.size());
  }
}

// ---- per-atom facts ---------------------------------------------------------------

class Examiner {
 public:
  Examiner(model::TopologyBlock& topology, const RingInfo& ring_info, const ValenceRows& valences)
      : topology_(topology), ring_info_(ring_info), valences_(valences) {}

  bool is_dummy(std::uint64_t atom) const { return topology_.atoms[atom].atomic_number == 0; }

  // The atom's aromatic flag, or an aromatic bond (by flag or by order).
  bool has_aromaticity(std::uint64_t atom) const {
    if (topology_.atoms[atom].body.is_aromatic) return true;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      if (entry.bond.value >= topology_.bonds.size()) continue;
      const model::Bond& bond = topology_.bonds[entry.bond.value];
      if (bond.is_aromatic || bond.order == BondOrder::Aromatic) return true;
    }
    return false;
  }

  bool is_involved(std::uint64_t atom) const { return is_dummy(atom) || has_aromaticity(atom); }

  std::uint64_t ring_count(std::uint64_t atom) const {
    return atom < ring_info_.atom_members.size() ? ring_info_.atom_members[atom].size() : 0;
  }

  // Rings of the whole ring information that hold no aromatic atom confined
  // to that one ring; a dummy atom's plain rings tell whether its
  // neighbourhood decides its double bond.
  std::uint64_t plain_ring_count(std::uint64_t atom) {
    if (!ring_flags_) compute_ring_flags();
    if (atom >= ring_info_.atom_members.size()) return 0;
    std::uint64_t count = 0;
    for (const std::uint64_t ring : ring_info_.atom_members[atom]) {
      if (ring < ring_flags_->size() && (*ring_flags_)[ring] != 0) ++count;
    }
    return count;
  }

  model::TopologyBlock& topology() { return topology_; }
  const ValenceRows& valences() const { return valences_; }

 private:
  void compute_ring_flags() {
    ring_flags_.emplace(ring_info_.atom_rings.size(), 1);
    for (std::size_t r = 0; r < ring_info_.atom_rings.size(); ++r) {
      for (const std::uint64_t atom : ring_info_.atom_rings[r]) {
        if (atom < topology_.atoms.size() && has_aromaticity(atom) && ring_count(atom) == 1) {
          (*ring_flags_)[r] = 0;
          break;
        }
      }
    }
  }

  model::TopologyBlock& topology_;
  const RingInfo& ring_info_;
  const ValenceRows& valences_;
  std::optional<std::vector<std::uint8_t>> ring_flags_;
};

// What one bond adds to the bond-order sum of an atom.
enum class BondRole { Counted, Ignored, Bad };

struct BondContribution {
  BondRole role = BondRole::Ignored;
  std::int32_t value = 0;
};

BondContribution bond_contribution(const model::Bond& bond, std::uint64_t atom) {
  if (bond.begin.value != atom && bond.end.value != atom) return {};
  const bool is_end = bond.end.value == atom;
  switch (bond.order) {
    case BondOrder::Single: return {BondRole::Counted, 1};
    case BondOrder::Double: return {BondRole::Counted, 2};
    case BondOrder::Triple: return {BondRole::Counted, 3};
    case BondOrder::Quadruple: return {BondRole::Counted, 4};
    case BondOrder::Quintuple: return {BondRole::Counted, 5};
    case BondOrder::Hextuple: return {BondRole::Counted, 6};
    case BondOrder::OneAndHalf: return {BondRole::Counted, 2};
    case BondOrder::TwoAndHalf: return {BondRole::Counted, 3};
    case BondOrder::ThreeAndHalf: return {BondRole::Counted, 4};
    case BondOrder::FourAndHalf: return {BondRole::Counted, 5};
    case BondOrder::FiveAndHalf: return {BondRole::Counted, 6};
    case BondOrder::Aromatic: return {BondRole::Counted, 2};
    // A dative bond counts for its acceptor only.
    case BondOrder::DativeOne:
    case BondOrder::Dative: return is_end ? BondContribution{BondRole::Counted, 1} : BondContribution{};
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero: return {};
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other: return {BondRole::Bad, 0};
  }
  return {BondRole::Bad, 0};
}

bool is_candidate_bond(const model::Bond& bond) {
  return bond.is_aromatic && (bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
                              bond.order == BondOrder::Aromatic);
}

// Elements whose charge counts against their valence the other way round:
// for these a positive charge lowers the target valence. Carbon loses valence
// with either sign.
bool charge_lowers_valence(std::uint8_t z) {
  return z == 3 || z == 4 || z == 5 || z == 11 || z == 12 || z == 13 || (z >= 19 && z <= 22) ||
         (z >= 30 && z <= 32) || (z >= 37 && z <= 41) || (z >= 48 && z <= 51) ||
         (z >= 55 && z <= 61) || z == 72 || z == 73 || (z >= 80 && z <= 83) ||
         (z >= 87 && z <= 93) || z >= 104;
}

std::expected<std::int32_t, KekulizeError> checked_add(std::int32_t a, std::int32_t b,
                                                       std::uint64_t atom, std::string_view field) {
  std::int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return std::unexpected(KekulizeError::IntegerOverflow{AtomId(atom), field});
  }
  return sum;
}

std::expected<std::int32_t, KekulizeError> checked_count(std::uint64_t count, std::uint64_t atom,
                                                         std::string_view field) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(KekulizeError::IntegerOverflow{AtomId(atom), field});
  }
  return static_cast<std::int32_t>(count);
}

// What the walk over an atom's bonds found.
struct BondSurvey {
  std::int32_t sum = 0;  // candidate bonds count 1, other bonds their order value
  // Counted for a dummy atom only: only its need for a double bond asks.
  std::uint64_t examined_plain_neighbors = 0;
  std::uint64_t ignored = 0;
  std::uint64_t degree = 0;  // adjacency entries, ignored ones included
};

#define KEKULIZE_TRY(var, expr)                                 \
  auto var##_result = (expr);                                   \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  const auto var = *var##_result

std::expected<BondSurvey, KekulizeError> survey_bonds(Examiner& examiner, std::uint64_t atom,
                                                      std::span<const std::uint8_t> examined,
                                                      std::vector<std::uint8_t>& candidate_bonds,
                                                      std::vector<std::uint64_t>& candidate_bond_list) {
  const model::TopologyBlock& topology = examiner.topology();
  BondSurvey survey;
  const std::span<const model::AdjacencyEntry> row = model::adjacency_neighbors(topology.adjacency, atom);
  survey.degree = row.size();
  const bool dummy = examiner.is_dummy(atom);
  for (const model::AdjacencyEntry& entry : row) {
    const std::uint64_t neighbor = entry.neighbor.value;
    if (dummy && neighbor < topology.atoms.size() && !examiner.is_dummy(neighbor) &&
        !topology.atoms[neighbor].body.is_aromatic && flag_at(examined, neighbor)) {
      ++survey.examined_plain_neighbors;
    }
    if (entry.bond.value >= topology.bonds.size()) {
      ++survey.ignored;
      continue;
    }
    const model::Bond& bond = topology.bonds[entry.bond.value];
    if (is_candidate_bond(bond)) {
      if (candidate_bonds[entry.bond.value] == 0) {
        candidate_bonds[entry.bond.value] = 1;
        candidate_bond_list.push_back(entry.bond.value);
      }
      KEKULIZE_TRY(sum, checked_add(survey.sum, 1, atom, "candidate bond-order sum"));
      survey.sum = sum;
      continue;
    }
    const BondContribution contribution = bond_contribution(bond, atom);
    switch (contribution.role) {
      case BondRole::Counted: {
        KEKULIZE_TRY(sum, checked_add(survey.sum, contribution.value, atom, "candidate bond-order sum"));
        survey.sum = sum;
        break;
      }
      case BondRole::Ignored: ++survey.ignored; break;
      case BondRole::Bad:
        return std::unexpected(
            kekulize_valence_error(AtomValenceError::BadBondType{entry.bond, bond.order}));
    }
  }
  return survey;
}

// Whether one more bond order brings the atom exactly to its target valence
// (the valence its element allows at its charge that its current valence
// fits under).
std::expected<bool, KekulizeError> needs_double_bond(Examiner& examiner, std::uint64_t atom,
                                                     const BondSurvey& survey) {
  const model::TopologyBlock& topology = examiner.topology();
  const model::Atom& row = topology.atoms[atom];
  const ValenceRows& rows = examiner.valences();
  if (atom >= rows.explicit_valence.size() || rows.explicit_valence[atom] < 0) {
    return std::unexpected(
        kekulize_valence_error(AtomValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}));
  }
  if (atom >= rows.implicit_hydrogens.size() || rows.implicit_hydrogens[atom] < 0) {
    return std::unexpected(
        kekulize_valence_error(AtomValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}));
  }
  const std::int32_t explicit_valence = rows.explicit_valence[atom];
  const std::int32_t implicit_hydrogens = rows.implicit_hydrogens[atom];
  const std::int32_t radicals = row.body.radical_electrons;

  KEKULIZE_TRY(total_hydrogens, checked_add(row.body.explicit_hydrogens, implicit_hydrogens, atom,
                                            "total hydrogen count"));
  KEKULIZE_TRY(sum, checked_add(survey.sum, total_hydrogens, atom,
                                "candidate bond-order and hydrogen sum"));

  const std::int32_t charge = row.body.formal_charge;
  std::int32_t q = charge;
  if (row.atomic_number == 6) {
    q = -std::abs(charge);
  } else if (charge_lowers_valence(row.atomic_number)) {
    q = -charge;
  }

  auto element = element_row(row.atomic_number, "valences");
  if (!element) return std::unexpected(kekulize_valence_error(std::move(element.error())));
  const std::vector<std::int32_t>& allowed = (*element)->valences;
  if (allowed.empty()) {
    return std::unexpected(
        kekulize_valence_error(AtomValenceError::PeriodicTableLookup{row.atomic_number, "valences"}));
  }
  KEKULIZE_TRY(default_target, checked_add(allowed[0], q, atom, "charged default valence"));
  std::int32_t target = default_target;

  const std::int64_t valence =
      static_cast<std::int64_t>(explicit_valence) + (row.body.no_implicit ? 0 : implicit_hydrogens);
  if (valence > target) {
    for (std::size_t k = 1; k < allowed.size() && allowed[k] > 0; ++k) {
      KEKULIZE_TRY(alternate, checked_add(allowed[k], q, atom, "charged alternate valence"));
      target = alternate;
      if (target >= valence) break;
    }
  }

  KEKULIZE_TRY(degree, checked_count(survey.degree, atom, "atom degree"));
  KEKULIZE_TRY(ignored, checked_count(survey.ignored, atom, "ignored-neighbor count"));
  KEKULIZE_TRY(with_hydrogens, checked_add(degree, implicit_hydrogens, atom, "total degree"));
  KEKULIZE_TRY(total_degree, checked_add(with_hydrogens, -ignored, atom, "total degree"));

  // Hypervalent nitrogen-group atom with three neighbours drawn aromatic
  // (as in a nitro-like ring nitrogen): it takes its five-valent form.
  const std::uint8_t z = row.atomic_number;
  if (valence == 5 && sum == 4 && target == 3 && radicals == 0 && total_degree == 3 && q == 0 &&
      total_hydrogens == 0 && (z == 7 || z == 15 || z == 33)) {
    target = 5;
  }

  const std::int64_t wide_sum = sum;
  if (static_cast<std::int64_t>(total_degree) + radicals >= target) return false;
  if (target == wide_sum + radicals + 1) return true;
  return radicals == 0 && row.body.no_implicit && target == wide_sum + 2;
}

#undef KEKULIZE_TRY

// ---- one system -------------------------------------------------------------------

// The working rows of one system. The atom and bond rows span the molecule
// and are kept from one system to the next, all zero in between: only the
// entries of the system's atoms and candidate bonds are ever set, and
// `clear_system` unsets them.
struct SystemState {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> done;
  std::vector<std::uint8_t> candidates;       // per atom
  std::vector<std::uint8_t> candidate_bonds;  // per bond
  std::vector<std::uint64_t> candidate_bond_list;
  std::vector<std::uint8_t> seen;  // per atom: listed, then examined
  std::vector<std::uint64_t> questions;

  // Rows for a molecule of this size; every entry is zero already.
  void size_for(std::uint64_t atom_count, std::uint64_t bond_count) {
    candidates.resize(atom_count, 0);
    candidate_bonds.resize(bond_count, 0);
    seen.resize(atom_count, 0);
  }

  void clear_system() {
    for (const std::uint64_t atom : atoms) {
      candidates[atom] = 0;
      seen[atom] = 0;
    }
    for (const std::uint64_t bond : candidate_bond_list) candidate_bonds[bond] = 0;
    atoms.clear();
    done.clear();
    candidate_bond_list.clear();
    questions.clear();
  }
};

std::expected<void, KekulizeError> system_atoms(const SelectedRings& rings,
                                                std::span<const std::size_t> system,
                                                SystemState& state) {
  const std::uint64_t atom_count = state.seen.size();
  for (const std::size_t ring : system) {
    for (const std::uint64_t atom : rings.ring_atoms(ring)) {
      if (atom >= atom_count) {
        return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), atom_count});
      }
      if (state.seen[atom] != 0) continue;
      state.seen[atom] = 1;
      state.atoms.push_back(atom);
    }
  }
  for (const std::uint64_t atom : state.atoms) state.seen[atom] = 0;
  return {};
}

// Decides the candidates, candidate bonds, questions and done atoms of one
// system (none when no atom of the system is aromatic or a dummy).
std::expected<void, KekulizeError> examine_system(Examiner& examiner, SystemState& state) {
  const bool involved = std::any_of(state.atoms.begin(), state.atoms.end(),
                                    [&](std::uint64_t atom) { return examiner.is_involved(atom); });
  if (!involved) return {};

  std::vector<std::uint8_t>& examined = state.seen;
  for (const std::uint64_t atom : state.atoms) {
    examined[atom] = 1;
    if (!examiner.is_involved(atom)) {
      state.done.push_back(atom);
      continue;
    }
    auto survey =
        survey_bonds(examiner, atom, examined, state.candidate_bonds, state.candidate_bond_list);
    if (!survey) return std::unexpected(std::move(survey.error()));
    const std::uint64_t rings = examiner.ring_count(atom);
    if (examiner.is_dummy(atom) && survey->examined_plain_neighbors < rings &&
        examiner.plain_ring_count(atom) < rings) {
      state.candidates[atom] = 1;
      state.questions.push_back(atom);
      continue;
    }
    auto needs = needs_double_bond(examiner, atom, *survey);
    if (!needs) return std::unexpected(std::move(needs.error()));
    if (*needs) state.candidates[atom] = 1;
  }
  for (const std::uint64_t atom : state.atoms) examined[atom] = 0;
  return {};
}

// Advances a binary counter over the question positions (bit k = question
// k); false once every non-empty subset has been produced.
bool next_subset(std::vector<std::uint8_t>& bits) {
  for (std::uint8_t& bit : bits) {
    if (bit == 0) {
      bit = 1;
      return true;
    }
    bit = 0;
  }
  return false;
}

// The search work the retries of one system may spend, counted in atom and
// bond rows of the molecule: a search sets up rows for every atom and bond
// and passes over the bonds again at each return to an earlier choice. A
// drug-sized molecule still tries hundreds of subsets (every subset of its
// first eight or nine questions); a large system with dozens of dummy atoms,
// where each failed search is a hundred returns, stops after a handful
// instead of thousands, and the matching below decides.
constexpr std::uint64_t kQuestionRetryWork = std::uint64_t{1} << 16;

// The graph of a system's candidates doubled, for a perfect matching that
// may leave dummy atoms unpaired: every Kekule structure a search can place
// pairs candidates along bonds that are aromatic or touch a dummy atom, and
// leaves unpaired only dummy atoms. Such a pairing exists exactly when the
// graph of the candidates, with a copy of it beside, and each dummy joined to
// its own copy, has a perfect matching; the pairs inside the first copy are
// the double bonds. Vertices are the candidates in rank order, so that the
// matching depends only on the ranks. A dummy lists its copy first: it takes
// a double bond only where a neighbour needs it.
struct DoubledCandidates {
  std::vector<std::uint64_t> atoms;                    // vertex -> atom, first copy
  std::vector<std::vector<std::uint32_t>> neighbours;  // 2 * atoms.size() vertices
  std::vector<std::vector<std::uint64_t>> bonds;       // first copy, parallel to neighbours
};

DoubledCandidates doubled_candidates(const model::TopologyBlock& topology,
                                     const SystemState& state,
                                     std::span<const std::uint64_t> ranks,
                                     std::span<const model::BondDirection> directions,
                                     bool allow_wedged) {
  DoubledCandidates graph;
  for (const std::uint64_t atom : state.atoms) {
    if (state.candidates[atom] == 1) graph.atoms.push_back(atom);
  }
  sort_by_rank(graph.atoms, ranks);
  const auto k = static_cast<std::uint32_t>(graph.atoms.size());
  std::vector<std::uint32_t> vertex_of(topology.atoms.size(), kUnmatched);
  for (std::uint32_t v = 0; v < k; ++v) vertex_of[graph.atoms[v]] = v;
  graph.neighbours.resize(2 * static_cast<std::size_t>(k));
  graph.bonds.resize(k);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> links;
  for (std::uint32_t v = 0; v < k; ++v) {
    const std::uint64_t atom = graph.atoms[v];
    const bool dummy = topology.atoms[atom].atomic_number == 0;
    links.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor >= vertex_of.size() || vertex_of[neighbor] == kUnmatched) continue;
      // The search judges a neighbour by the first bond joining the two.
      const auto bond = candidate_bond_between(topology, atom, neighbor);
      if (!bond || *bond >= topology.bonds.size() || *bond != entry.bond.value) continue;
      const model::Bond& row = topology.bonds[*bond];
      if (!row.is_aromatic && !dummy && topology.atoms[neighbor].atomic_number != 0) continue;
      const bool wedged = directions[*bond] == model::BondDirection::BeginWedge ||
                          directions[*bond] == model::BondDirection::BeginDash;
      if (wedged && !allow_wedged) continue;
      links.emplace_back(vertex_of[neighbor], *bond);
    }
    std::sort(links.begin(), links.end());
    if (dummy) {
      graph.neighbours[v].push_back(k + v);
      graph.neighbours[k + v].push_back(v);
    }
    for (const auto& [w, bond] : links) {
      graph.neighbours[v].push_back(w);
      graph.bonds[v].push_back(bond);
      graph.neighbours[k + v].push_back(k + w);
    }
  }
  return graph;
}

// Places the double bonds of a perfect matching of `graph`: bonds paired in
// the first copy become Double without a direction, every other bond keeps
// the direction it had before the system's first search.
void place_doubled_matching(model::TopologyBlock& topology, const DoubledCandidates& graph,
                            const std::vector<std::uint32_t>& mates,
                            std::span<const model::BondDirection> directions) {
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) topology.bonds[b].direction = directions[b];
  const auto k = static_cast<std::uint32_t>(graph.atoms.size());
  for (std::uint32_t v = 0; v < k; ++v) {
    const std::uint32_t mate = mates[v];
    if (mate >= k || mate < v) continue;
    // The first copy's own neighbours follow the dummy's link to its copy.
    const std::size_t skip = graph.neighbours[v].size() - graph.bonds[v].size();
    std::size_t slot = 0;
    while (graph.neighbours[v][skip + slot] != mate) ++slot;
    model::Bond& bond = topology.bonds[graph.bonds[v][slot]];
    bond.order = BondOrder::Double;
    bond.direction = model::BondDirection::None;
  }
}

// Retries a failed system with subsets of its questions released, in binary
// counting order, while the retries stay within `kQuestionRetryWork`; the
// first search that succeeds places the bonds. When none does, the doubled
// matching decides: it places a Kekule structure wherever one exists with
// the dummy atoms' double bonds optional (across a wedge or dash only when
// no other exists), and the system fails only where none exists.
// `directions` are the bond directions from before the system's first search.
std::expected<bool, KekulizeError> retry_with_questions(
    model::TopologyBlock& topology, const SystemState& state, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks, std::span<const model::BondDirection> directions) {
  std::vector<std::uint8_t> in_system(topology.atoms.size(), 0);
  for (const std::uint64_t atom : state.atoms) in_system[atom] = 1;
  // Each retry starts from the system's aromatic bonds all single, and a
  // failed one leaves them so.
  const auto clear_system_bonds = [&] {
    for (model::Bond& bond : topology.bonds) {
      if (bond.is_aromatic && bond.order != BondOrder::Single && in_system[bond.begin.value] != 0 &&
          in_system[bond.end.value] != 0) {
        bond.order = BondOrder::Single;
      }
    }
  };
  const DoubledCandidates any_bond =
      doubled_candidates(topology, state, ranks, directions, /*allow_wedged=*/true);
  const auto any_structure = find_perfect_matching(any_bond.neighbours);
  if (!any_structure) {
    // No subset of the questions can help: skip thousands of searches.
    clear_system_bonds();
    return false;
  }
  std::vector<std::uint8_t> subset(state.questions.size(), 0);
  const std::vector<std::uint8_t> no_double_bonds(topology.bonds.size(), 0);
  const std::uint64_t rows = topology.atoms.size() + topology.bonds.size();
  std::vector<std::uint8_t> candidates;
  for (std::uint64_t work = 0; work < kQuestionRetryWork && next_subset(subset);) {
    clear_system_bonds();
    candidates = state.candidates;
    for (std::size_t k = 0; k < subset.size(); ++k) {
      if (subset[k] != 0) candidates[state.questions[k]] = 0;
    }
    auto searched = kekulize_search(topology, state.atoms, candidates, no_double_bonds, {}, ranks,
                                    max_backtracks);
    if (!searched) return std::unexpected(std::move(searched.error()));
    if (searched->success) return true;
    work += rows * (std::uint64_t{searched->backtracks} + 1);
  }
  clear_system_bonds();
  const DoubledCandidates unwedged =
      doubled_candidates(topology, state, ranks, directions, /*allow_wedged=*/false);
  if (const auto mates = find_perfect_matching(unwedged.neighbours)) {
    place_doubled_matching(topology, unwedged, *mates, directions);
  } else {
    place_doubled_matching(topology, any_bond, *any_structure, directions);
  }
  return true;
}

// The rows of the forced-structure test. The atom rows span the molecule and
// are zero between systems.
struct ForcedRows {
  std::vector<std::uint32_t> partners;  // per atom: unpaired candidate partners
  std::vector<std::uint8_t> paired;     // per atom
  std::vector<std::uint64_t> queue;
  std::vector<std::uint64_t> double_bonds;
};

// A bond that may carry the double bond of two candidates of a system
// without dummy atoms, as the search judges it.
bool partner_bond(const model::TopologyBlock& topology, const SystemState& state,
                  const model::AdjacencyEntry& entry) {
  const std::uint64_t neighbor = entry.neighbor.value;
  return neighbor < state.candidates.size() && state.candidates[neighbor] == 1 &&
         entry.bond.value < topology.bonds.size() && topology.bonds[entry.bond.value].is_aromatic;
}

// Every bond row the system's atoms list exists, and no candidate lists
// another candidate twice: the search reads the first of parallel bonds and
// reports a missing row, so such systems are left to it.
bool plain_adjacency(const model::TopologyBlock& topology, const SystemState& state) {
  for (const std::uint64_t atom : state.atoms) {
    const auto row = model::adjacency_neighbors(topology.adjacency, atom);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (row[k].bond.value >= topology.bonds.size()) return false;
      if (state.candidates[atom] != 1 || !partner_bond(topology, state, row[k])) continue;
      for (std::size_t j = 0; j < k; ++j) {
        if (row[j].neighbor.value == row[k].neighbor.value) return false;
      }
    }
  }
  return true;
}

// Pairs each candidate left with a single partner, in turn; true when that
// pairs every candidate.
bool pair_single_partners(const model::TopologyBlock& topology, const SystemState& state,
                          std::size_t candidate_count, ForcedRows& rows) {
  std::size_t paired = 0;
  for (std::size_t head = 0; head < rows.queue.size(); ++head) {
    const std::uint64_t atom = rows.queue[head];
    if (rows.paired[atom] != 0) continue;
    if (rows.partners[atom] != 1) return false;
    std::uint64_t partner = topology.atoms.size();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (partner_bond(topology, state, entry) && rows.paired[entry.neighbor.value] == 0) {
        partner = entry.neighbor.value;
        rows.double_bonds.push_back(entry.bond.value);
        break;
      }
    }
    if (partner == topology.atoms.size()) return false;
    rows.paired[atom] = 1;
    rows.paired[partner] = 1;
    paired += 2;
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, partner)) {
      const std::uint64_t other = entry.neighbor.value;
      if (!partner_bond(topology, state, entry) || rows.paired[other] != 0) continue;
      if (--rows.partners[other] == 1) rows.queue.push_back(other);
    }
  }
  return paired == candidate_count;
}

// Places the system's Kekule structure when it is forced (see
// mark_kekulize_candidates) and returns true; otherwise changes nothing. The
// candidate bonds are Single already. A structure found so is the only
// perfect matching of the candidates over the bonds the search may pair
// along: an atom with one partner left takes it in every structure. Without
// dummy atoms the search places exactly such a matching, whichever order it
// follows, and with no direction on those bonds it leaves every direction as
// it was.
bool place_forced_structure(model::TopologyBlock& topology, const SystemState& state,
                            ForcedRows& rows) {
  if (!state.questions.empty()) return false;
  std::size_t candidate_count = 0;
  for (const std::uint64_t atom : state.atoms) {
    if (topology.atoms[atom].atomic_number == 0) return false;
    candidate_count += state.candidates[atom] == 1 ? 1 : 0;
  }
  const std::size_t n = topology.atoms.size();
  if (rows.partners.size() < n) {
    rows.partners.resize(n, 0);
    rows.paired.resize(n, 0);
  }
  rows.queue.clear();
  rows.double_bonds.clear();
  // Most systems (a benzene ring) give every candidate two partners: that
  // is seen before anything else is looked at.
  bool forced = true;
  for (const std::uint64_t atom : state.atoms) {
    if (state.candidates[atom] != 1) continue;
    std::uint32_t count = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (!partner_bond(topology, state, entry)) continue;
      if (topology.bonds[entry.bond.value].direction != model::BondDirection::None) forced = false;
      ++count;
    }
    rows.partners[atom] = count;
    if (count == 1) rows.queue.push_back(atom);
    if (!forced) break;
  }
  forced = forced && (candidate_count == 0 || !rows.queue.empty()) &&
           pair_single_partners(topology, state, candidate_count, rows) &&
           plain_adjacency(topology, state);
  for (const std::uint64_t atom : state.atoms) {
    rows.partners[atom] = 0;
    rows.paired[atom] = 0;
  }
  if (!forced) return false;
  for (const std::uint64_t bond : rows.double_bonds) {
    topology.bonds[bond].order = BondOrder::Double;
  }
  return true;
}

// Whether the system has no Kekule structure whatever order a search takes,
// and a failed search would leave its bonds as they are now: no dummy atom
// (so every candidate needs a partner and none is optional), every bond the
// search may pair along (aromatic, between two candidates) a candidate bond
// made Single already and without a direction, and some connected piece of
// those bonds holding an odd count of candidates, which no set of double
// bonds can pair off. A pyrrole-type nitrogen written without its hydrogen
// leaves its system so. The walk, the full search and the matching behind it
// would all fail there, having changed nothing.
bool has_no_structure(const model::TopologyBlock& topology, const SystemState& state,
                      ForcedRows& rows) {
  if (!state.questions.empty()) return false;
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  for (const std::uint64_t atom : state.atoms) {
    if (topology.atoms[atom].atomic_number == 0) return false;
  }
  if (rows.paired.size() < n) {
    rows.partners.resize(n, 0);
    rows.paired.resize(n, 0);
  }
  // The pieces, one breadth-first pass each, with `paired` marking the
  // candidates reached. Every candidate of the system is reached once, and
  // its bonds are checked as it is: one pass over each candidate's row.
  bool odd_piece = false;
  bool plain = true;  // every bond the search may pair along as required
  rows.queue.clear();
  for (const std::uint64_t start : state.atoms) {
    if (!plain) break;
    if (state.candidates[start] != 1 || rows.paired[start] != 0) continue;
    const std::size_t first = rows.queue.size();
    rows.queue.push_back(start);
    rows.paired[start] = 1;
    for (std::size_t head = first; plain && head < rows.queue.size(); ++head) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, rows.queue[head])) {
        if (entry.bond.value >= m) {
          plain = false;
          break;
        }
        const std::uint64_t neighbor = entry.neighbor.value;
        if (neighbor >= n || state.candidates[neighbor] != 1) continue;
        const model::Bond& bond = topology.bonds[entry.bond.value];
        if (!bond.is_aromatic) continue;
        if (state.candidate_bonds[entry.bond.value] != 1 ||
            bond.direction != model::BondDirection::None) {
          plain = false;
          break;
        }
        if (rows.paired[neighbor] != 0) continue;
        rows.paired[neighbor] = 1;
        rows.queue.push_back(neighbor);
      }
    }
    if ((rows.queue.size() - first) % 2 == 1) odd_piece = true;
  }
  for (const std::uint64_t atom : state.atoms) rows.paired[atom] = 0;
  return plain && odd_piece;
}

// Whether every atom of the system is a candidate, their count is even and
// every bond of its rings is aromatic, so that has_no_structure is false
// without a walk: each ring leads from each of its atoms to the next along a
// bond the search may pair along, and rings joined through a shared bond
// share its atoms, so the candidates form one connected piece of even size.
// Most systems that reach that test (a benzene ring) are such a piece.
bool one_even_piece(const model::TopologyBlock& topology, const SelectedRings& rings,
                    std::span<const std::size_t> system, const SystemState& state) {
  if (state.atoms.size() % 2 != 0) return false;
  for (const std::uint64_t atom : state.atoms) {
    if (state.candidates[atom] != 1) return false;
  }
  for (const std::size_t ring : system) {
    for (const std::uint64_t bond : rings.ring_bonds(ring)) {
      if (bond >= topology.bonds.size() || !topology.bonds[bond].is_aromatic) return false;
    }
  }
  return true;
}

// The ranks of the search: given, or computed when first asked for.
struct RankSupply {
  std::span<const std::uint64_t> ranks;
  const KekuleRanksOnDemand* on_demand = nullptr;
  std::vector<std::uint64_t> computed;

  std::expected<std::span<const std::uint64_t>, KekulizeError> get() {
    if (on_demand != nullptr) {
      auto ranked = (*on_demand)();
      on_demand = nullptr;
      if (!ranked) return std::unexpected(std::move(ranked.error()));
      computed = std::move(*ranked);
      ranks = computed;
    }
    return ranks;
  }
};

// A ring kept by the selection: its index and the position it starts from.
struct KeptRing {
  std::size_t ring;
  std::size_t start;
};

// The buffers of the candidate step and the walk, leased from the thread
// for a call: once they have grown to the molecules seen, kekulizing costs
// no allocation for them.
struct Workspace {
  std::vector<KeptRing> order;
  SelectedRings selected;
  RingSystems systems;
  SystemState state;
  KekuleWalkScratch walk;
  ForcedRows forced;

  // Every row here grows with the atoms, the bonds or the ring atoms of the
  // molecules kekulized, which the rows below measure: a thread that met one
  // very large molecule lets all of them go rather than hold its memory.
  void release_large_rows() {
    if (state.candidates.capacity() > kKeptRowEntries ||
        state.candidate_bonds.capacity() > kKeptRowEntries ||
        systems.first_link.capacity() > kKeptRowEntries ||
        selected.atoms.capacity() > kKeptRowEntries) {
      *this = Workspace{};
    }
  }
};

std::vector<AtomId> flagged_atoms(std::span<const std::uint8_t> flags) {
  std::vector<AtomId> atoms;
  for (std::size_t a = 0; a < flags.size(); ++a) {
    if (flags[a] != 0) atoms.emplace_back(a);
  }
  return atoms;
}

// What select_kekulize_rings returns, into `selected`; `order` is working
// room.
std::expected<void, KekulizeError> select_rings(
    const model::TopologyBlock& topology, const RingRows& ring_atoms,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags,
    std::vector<KeptRing>& order, SelectedRings& selected) {
  // Rings with a wedge-begin atom are gathered in reverse order of discovery
  // and go first, so that the search starts at the stereo notation.
  order.clear();
  for (std::size_t r = 0; r < ring_atoms.size(); ++r) {
    const RingRows::Row ring = ring_atoms[r];
    bool all_selected = true;
    bool has_real_atom = false;
    std::size_t first_wedge = ring.size();
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const std::uint64_t atom = ring[k];
      if (!flag_at(atom_mask, atom)) {
        all_selected = false;
        break;
      }
      if (!flag_at(dummy_flags, atom)) has_real_atom = true;
      if (first_wedge == ring.size() && flag_at(wedge_begin_flags, atom)) first_wedge = k;
    }
    if (!all_selected || !has_real_atom) continue;
    if (first_wedge == ring.size()) {
      order.push_back({r, 0});
      continue;
    }
    order.insert(order.begin(), {r, first_wedge});
  }

  selected.clear();
  for (const KeptRing& kept : order) {
    const RingRows::Row ring = ring_atoms[kept.ring];
    const std::size_t size = ring.size();
    const std::size_t from = selected.atoms.size();
    for (std::size_t k = 0; k < size; ++k) selected.atoms.push_back(ring[(kept.start + k) % size]);
    bool bonds_selected = true;
    for (std::size_t k = 0; k < size; ++k) {
      const std::uint64_t begin = selected.atoms[from + k];
      const std::uint64_t end = selected.atoms[from + (k + 1 == size ? 0 : k + 1)];
      const auto bond = candidate_bond_between(topology, begin, end);
      if (!bond) {
        return std::unexpected(KekulizeError::RingFinding{
            RingInfoError::ExpectedBondNotFound{AtomId(begin), AtomId(end)}});
      }
      if (!flag_at(bond_mask, *bond)) bonds_selected = false;
      selected.bonds.push_back(*bond);
    }
    if (!bonds_selected) {
      selected.atoms.resize(from);
      selected.bonds.resize(from);
      continue;
    }
    selected.starts.push_back(selected.atoms.size());
    selected.bond_starts.push_back(selected.bonds.size());
  }
  return {};
}

}  // namespace

std::expected<KekuleRings, KekulizeError> select_kekulize_rings(
    const model::TopologyBlock& topology, const RingRows& ring_atoms,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags) {
  std::vector<KeptRing> order;
  SelectedRings rows;
  if (auto chosen = select_rings(topology, ring_atoms, atom_mask, bond_mask, dummy_flags,
                                 wedge_begin_flags, order, rows);
      !chosen) {
    return std::unexpected(std::move(chosen.error()));
  }
  KekuleRings selected;
  selected.atoms.reserve(rows.count(), rows.atoms.size());
  selected.bonds.reserve(rows.count(), rows.bonds.size());
  for (std::size_t r = 0; r < rows.count(); ++r) {
    selected.atoms.push_back(rows.ring_atoms(r));
    selected.bonds.push_back(rows.ring_bonds(r));
  }
  return selected;
}

namespace {

std::expected<CandidateOutcome, KekulizeError> mark_candidates(
    model::TopologyBlock& topology, const SelectedRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, RankSupply& supply, std::uint32_t max_backtracks,
    KekuleSearchRoute route, Workspace& work) {
  Examiner examiner(topology, ring_info, valences);
  work.systems.find(rings, topology.bonds.size());
  // Kekulization only ever clears directions (and puts back ones it found),
  // so a topology without wedges or dashes keeps having none.
  work.walk.no_wedges_or_dashes =
      std::none_of(topology.bonds.begin(), topology.bonds.end(), [](const model::Bond& bond) {
        return bond.direction == model::BondDirection::BeginWedge ||
               bond.direction == model::BondDirection::BeginDash;
      });
  SystemState& state = work.state;
  state.size_for(topology.atoms.size(), topology.bonds.size());
  // Every way out leaves the rows zero for the next call.
  struct Cleared {
    SystemState& state;
    ~Cleared() { state.clear_system(); }
  } cleared{state};
  for (std::size_t s = 0; s < work.systems.count(); ++s) {
    state.clear_system();
    const std::span<const std::size_t> system = work.systems.system(s);
    if (auto listed = system_atoms(rings, system, state); !listed) {
      return std::unexpected(std::move(listed.error()));
    }
    if (auto examined = examine_system(examiner, state); !examined) {
      return std::unexpected(std::move(examined.error()));
    }
    for (const std::uint64_t bond : state.candidate_bond_list) {
      topology.bonds[bond].order = BondOrder::Single;
    }
    if (route == KekuleSearchRoute::WalkFirst && place_forced_structure(topology, state, work.forced)) {
      continue;
    }
    // Such a system fails as the search below would fail it, without ranks
    // (ranks given of another length are the search's to report).
    if (route == KekuleSearchRoute::WalkFirst &&
        (supply.on_demand != nullptr || supply.ranks.size() == topology.atoms.size()) &&
        !one_even_piece(topology, rings, system, state) &&
        has_no_structure(topology, state, work.forced)) {
      return CandidateOutcome{flagged_atoms(state.candidates), false};
    }
    auto supplied = supply.get();
    if (!supplied) return std::unexpected(std::move(supplied.error()));
    const std::span<const std::uint64_t> ranks = *supplied;
    // The retries place bonds by the directions from before the first search,
    // which clears them on every bond it makes Double.
    const bool has_dummy =
        std::any_of(state.atoms.begin(), state.atoms.end(),
                    [&](std::uint64_t atom) { return topology.atoms[atom].atomic_number == 0; });
    std::vector<model::BondDirection> directions;
    if (!state.questions.empty() || has_dummy) {
      directions.reserve(topology.bonds.size());
      for (const model::Bond& bond : topology.bonds) directions.push_back(bond.direction);
    }
    bool placed = false;
    if (route == KekuleSearchRoute::WalkFirst) {
      auto searched = place_double_bonds(work.walk, topology, state.atoms, state.candidates, state.done,
                                         ranks, max_backtracks);
      if (!searched) return std::unexpected(std::move(searched.error()));
      placed = *searched;
    } else {
      const std::vector<std::uint8_t> no_double_bonds(topology.bonds.size(), 0);
      auto searched = kekulize_search(topology, state.atoms, state.candidates, no_double_bonds,
                                      state.done, ranks, max_backtracks);
      if (!searched) return std::unexpected(std::move(searched.error()));
      placed = searched->success;
    }
    if (placed) continue;
    // A dummy atom stands for any atom, so one whose neighbourhood asked for
    // no double bond may still take one: a system that fails without it (a
    // cage that aromaticity perception closed over a dummy atom) is retried
    // with every such dummy a question. A failure names the atoms as first
    // examined.
    const std::vector<std::uint8_t> examined_candidates = state.candidates;
    for (const std::uint64_t atom : state.atoms) {
      if (topology.atoms[atom].atomic_number != 0 || state.candidates[atom] != 0) continue;
      state.candidates[atom] = 1;
      state.questions.push_back(atom);
    }
    if (!state.questions.empty()) {
      auto retried = retry_with_questions(topology, state, ranks, max_backtracks, directions);
      if (!retried) return std::unexpected(std::move(retried.error()));
      if (*retried) continue;
    }
    return CandidateOutcome{flagged_atoms(examined_candidates), false};
  }
  return CandidateOutcome{{}, true};
}

// The rows of public callers' rings.
SelectedRings flat_rings(const KekuleRings& rings) {
  SelectedRings rows;
  const std::size_t count = std::min(rings.atoms.size(), rings.bonds.size());
  for (std::size_t r = 0; r < count; ++r) {
    rows.atoms.insert(rows.atoms.end(), rings.atoms[r].begin(), rings.atoms[r].end());
    rows.bonds.insert(rows.bonds.end(), rings.bonds[r].begin(), rings.bonds[r].end());
    rows.starts.push_back(rows.atoms.size());
    rows.bond_starts.push_back(rows.bonds.size());
  }
  return rows;
}

}  // namespace

std::expected<CandidateOutcome, KekulizeError> mark_kekulize_candidates(
    model::TopologyBlock& topology, const KekuleRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks, KekuleSearchRoute route) {
  RankSupply supply;
  supply.ranks = ranks;
  const ThreadRows<Workspace> work;
  return mark_candidates(topology, flat_rings(rings), ring_info, valences, supply, max_backtracks,
                         route, *work);
}

std::expected<CandidateOutcome, KekulizeError> mark_kekulize_candidates(
    model::TopologyBlock& topology, const KekuleRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, const KekuleRanksOnDemand& ranks, std::uint32_t max_backtracks) {
  RankSupply supply;
  supply.on_demand = &ranks;
  const ThreadRows<Workspace> work;
  return mark_candidates(topology, flat_rings(rings), ring_info, valences, supply, max_backtracks,
                         KekuleSearchRoute::WalkFirst, *work);
}

std::expected<CandidateOutcome, KekulizeError> kekulize_ring_systems(
    model::TopologyBlock& topology, const RingInfo& ring_info,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags,
    const ValenceRows& valences, std::span<const std::uint64_t> ranks,
    const KekuleRanksOnDemand* ranks_on_demand, std::uint32_t max_backtracks) {
  const ThreadRows<Workspace> rows;
  Workspace& work = *rows;
  if (auto chosen = select_rings(topology, ring_info.atom_rings, atom_mask, bond_mask, dummy_flags,
                                 wedge_begin_flags, work.order, work.selected);
      !chosen) {
    return std::unexpected(std::move(chosen.error()));
  }
  if (work.selected.count() == 0) return CandidateOutcome{{}, true};
  RankSupply supply;
  supply.ranks = ranks;
  supply.on_demand = ranks_on_demand;
  return mark_candidates(topology, work.selected, ring_info, valences, supply, max_backtracks,
                         KekuleSearchRoute::WalkFirst, work);
}

}  // namespace tarvex::core
