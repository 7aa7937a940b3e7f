/*
 * Counts how often connected query patterns occur in one target and finds the target atoms that
 * can carry a pattern's first atom. The pattern set stores equal predicates once and keeps a
 * placement order for each starting atom. A counter serves one target: it turns a predicate into a
 * bit row over atoms or bonds when a pattern first needs it, and a backtracking search reads those
 * rows instead of evaluating predicates again. Patterns must be added before the counter is built,
 * since its rows are sized then. Searches share its buffers, so they cannot overlap.
 */
#include "fingerprints/fixed_patterns.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "search/predicates.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::fingerprints {

namespace {

// Calls `visit(item)` for every set item of a bit row of `words` words,
// ascending, until it returns true; returns whether one did.
template <class Visit>
bool for_each_set_item(const std::uint64_t* row, std::size_t words, Visit&& visit) {
  for (std::size_t w = 0; w < words; ++w) {
    // `bits &= bits - 1` clears the lowest set bit, so the loop runs once per set item, not once
    // per position. Bit 3 of word 1 is item 67.
    for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
      if (visit(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))))) return true;
    }
  }
  return false;
}

// Walks the whole tree, so a recursive leaf at any depth makes `add` refuse the pattern.
bool has_recursion(const model::AtomPredicate& predicate) {
  if (predicate.is_leaf()) return std::holds_alternative<model::RecursiveSmartsLeaf>(predicate.leaf);
  return std::any_of(predicate.children.begin(), predicate.children.end(),
                     [](const model::AtomPredicate& child) { return has_recursion(child); });
}

// Whether a predicate reads nothing of an atom but its atomic number and
// aromatic flag.
bool reads_only_code(const model::AtomPredicate& predicate) {
  // A combination of such leaves, whatever its node, depends on the code alone as well, so its
  // value can be tabulated exactly by `code_table`.
  if (!predicate.is_leaf()) {
    return std::all_of(predicate.children.begin(), predicate.children.end(),
                       [](const model::AtomPredicate& child) { return reads_only_code(child); });
  }
  return std::holds_alternative<model::AtomAnyLeaf>(predicate.leaf) ||
         std::holds_alternative<model::AtomicNumberLeaf>(predicate.leaf) ||
         std::holds_alternative<model::AtomTypeLeaf>(predicate.leaf) ||
         std::holds_alternative<model::AtomicNumberInLeaf>(predicate.leaf) ||
         std::holds_alternative<model::AtomicNumberNotInLeaf>(predicate.leaf) ||
         std::holds_alternative<model::AtomIsAromaticLeaf>(predicate.leaf);
}

// Whether a bond predicate reads nothing of a bond but its order, aromatic
// flag and ring membership.
bool reads_only_bond_kind(const model::BondPredicate& predicate) {
  // Bonds that agree in these three properties get the same answer, which lets `need_bond_row`
  // evaluate one bond for a whole group.
  if (!predicate.is_leaf()) {
    return std::all_of(predicate.children.begin(), predicate.children.end(),
                       [](const model::BondPredicate& child) { return reads_only_bond_kind(child); });
  }
  return std::holds_alternative<model::BondAnyLeaf>(predicate.leaf) ||
         std::holds_alternative<model::BondOrderLeaf>(predicate.leaf) ||
         std::holds_alternative<model::BondOrderInLeaf>(predicate.leaf) ||
         std::holds_alternative<model::BondIsAromaticLeaf>(predicate.leaf) ||
         std::holds_alternative<model::BondIsInRingLeaf>(predicate.leaf);
}

// Bond kinds: order * 4 + aromatic flag * 2 + ring membership, for orders
// below 32.
constexpr std::size_t kBondKinds = 128;

// One atom of every code 2 * atomic number + aromatic flag, atom i of code i.
const model::TopologyBlock& atoms_of_every_code() {
  // Built once, on first use, and then shared read-only. Code 13, for example, is atomic number 6
  // with the aromatic flag set; 512 codes cover the 256 values of an 8-bit atomic number twice.
  static const model::TopologyBlock block = [] {
    model::TopologyBlock out;
    for (std::uint32_t code = 0; code < 512; ++code) {
      model::Atom atom;
      atom.id = model::AtomId(code);
      atom.atomic_number = static_cast<std::uint8_t>(code / 2);
      atom.body.is_aromatic = code % 2 == 1;
      out.atoms.push_back(atom);
    }
    // Equal offsets throughout give every atom an empty neighbour row.
    out.adjacency.offsets.assign(out.atoms.size() + 1, 0);
    return out;
  }();
  return block;
}

// The codes a predicate that reads only the code holds for, evaluated by the
// search's own evaluator.
search::ElementCodes code_table(const model::AtomPredicate& predicate) {
  // The atoms made here differ in nothing but their code, so the table is meaningful just for
  // predicates that pass `reads_only_code`. A code whose evaluation reports an error is left out.
  const model::TopologyBlock& atoms = atoms_of_every_code();
  const search::MatchTarget target = search::match_target_of(atoms);
  const search::PreparedTarget prepared = search::PreparedTarget::borrowing(nullptr, atoms.adjacency, std::nullopt);
  const search::AtomEvaluation evaluation{target, prepared, false, nullptr};
  search::ElementCodes table;
  for (std::uint32_t code = 0; code < atoms.atoms.size(); ++code) {
    std::optional<search::SubstructError> error;
    if (search::atom_predicate_holds(predicate, atoms.atoms[code], evaluation, error) && !error) table.add(code);
  }
  return table;
}

// Codes outside which a predicate cannot hold: its own table when it reads
// only the code, else, for an And, the table of its members that do.
search::ElementCodes necessary_codes(const model::AtomPredicate& predicate) {
  if (reads_only_code(predicate)) return code_table(predicate);
  // With any other node, a member that reads more than the code could still make the whole hold,
  // so no code can be ruled out.
  if (predicate.node != model::PredicateNode::And) return search::ElementCodes::all();
  std::vector<model::AtomPredicate> members;
  for (const model::AtomPredicate& child : predicate.children) {
    // An And fails as soon as one member fails, so the members that read only the code give a
    // bound on their own. For an And of "atomic number 6" and a leaf reading something else, the
    // bound is codes 12 and 13.
    if (reads_only_code(child)) members.push_back(child);
  }
  if (members.empty()) return search::ElementCodes::all();
  return code_table(model::AtomPredicate::combine(model::PredicateNode::And, std::move(members)));
}

// Returns the index of an equal predicate, appending it if there is none. A result equal to the
// old table size therefore means a new entry, which `add` uses to extend the tables that run
// parallel to this one.
template <class Predicate>
std::uint32_t intern(std::vector<Predicate>& table, const Predicate& predicate) {
  const auto found = std::find(table.begin(), table.end(), predicate);
  if (found != table.end()) return static_cast<std::uint32_t>(found - table.begin());
  table.push_back(predicate);
  return static_cast<std::uint32_t>(table.size() - 1);
}

}  // namespace

// Returns the pattern's index for the counter, or nothing when the pattern is outside what the
// counter's search handles, so that the caller must match it another way. A refusal leaves the
// indices handed out earlier unchanged.
std::optional<std::size_t> FixedPatternSet::add(const model::QueryGraph& pattern) {
  const std::size_t atoms = pattern.atoms.size();
  if (atoms == 0 || atoms > std::numeric_limits<std::uint32_t>::max() || !pattern.stereo_groups.empty()) {
    return std::nullopt;
  }
  if (!search::check_query_graph_supported(pattern)) return std::nullopt;
  for (const model::QueryAtom& atom : pattern.atoms) {
    if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived || has_recursion(atom.predicate)) {
      return std::nullopt;
    }
  }
  // Bonds at each atom: (other atom, bond).
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> around(atoms);
  for (std::size_t b = 0; b < pattern.bonds.size(); ++b) {
    const model::QueryBond& bond = pattern.bonds[b];
    const std::uint64_t u = bond.bond.begin.value;
    const std::uint64_t v = bond.bond.end.value;
    // The end points are compared at full width before they are narrowed to 32 bits below, so a
    // large value cannot wrap into a valid atom index.
    if (bond.predicate_origin == model::PredicateOrigin::CarrierDerived ||
        bond.bond.order == model::BondOrder::Dative || u >= atoms || v >= atoms || u == v) {
      return std::nullopt;
    }
    // A second bond between the same two atoms is refused, because the orders built below assume
    // that a pair of atoms has one bond.
    for (const auto& [other, ignored] : around[u]) {
      if (other == v) return std::nullopt;
    }
    around[u].emplace_back(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(b));
    around[v].emplace_back(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(b));
  }
  Pattern out;
  const std::vector<search::ElementCodes> codes = search::query_atom_codes(pattern);
  for (std::size_t a = 0; a < atoms; ++a) {
    const std::uint32_t predicate = intern(atom_predicates_, pattern.atoms[a].predicate);
    // A first-seen predicate gets its codes here, which keeps `atom_predicate_codes_` and
    // `code_determined_` indexed like `atom_predicates_`.
    if (predicate == atom_predicate_codes_.size()) {
      // Both the search's codes and the necessary codes only narrow what the
      // predicate could hold for.
      search::ElementCodes admitted = a < codes.size() ? codes[a] : search::ElementCodes::all();
      const search::ElementCodes necessary = necessary_codes(pattern.atoms[a].predicate);
      for (std::size_t w = 0; w < admitted.bits.size(); ++w) admitted.bits[w] &= necessary.bits[w];
      atom_predicate_codes_.push_back(admitted);
      // When set, the code table is the whole answer rather than a bound, and `need_atom_row` may
      // fill the row without evaluating a single atom.
      code_determined_.push_back(reads_only_code(pattern.atoms[a].predicate) ? 1 : 0);
    }
    out.atom_predicates.push_back(predicate);
    // Matches give distinct images to distinct pattern atoms, so a target atom with fewer
    // neighbours than this cannot take the place; the search uses that as a cheap refusal.
    out.degrees.push_back(static_cast<std::uint32_t>(around[a].size()));
  }
  for (const model::QueryBond& bond : pattern.bonds) {
    const std::uint32_t predicate = intern(bond_predicates_, bond.predicate);
    if (predicate == kind_determined_.size()) kind_determined_.push_back(reads_only_bond_kind(bond.predicate) ? 1 : 0);
    out.bond_predicates.push_back(predicate);
  }
  constexpr std::uint32_t kUnplaced = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> position(atoms);
  // An order is stored for each start because `count` picks the start by the target at hand, while
  // `add_roots` needs the one that begins at atom 0.
  for (std::uint32_t start = 0; start < atoms; ++start) {
    // Breadth-first from the start: each atom is placed from the atom that
    // reached it first; its bonds to atoms placed before are closures.
    std::fill(position.begin(), position.end(), kUnplaced);
    std::vector<Step> order;
    order.push_back(Step{start, 0, 0, {}});
    position[start] = 0;
    // The list grows while it is walked, so it is indexed and the atom number is copied out: a
    // reference into `order` could dangle after `push_back`.
    for (std::size_t next = 0; next < order.size(); ++next) {
      const std::uint32_t atom = order[next].atom;
      for (const auto& [other, bond] : around[atom]) {
        if (position[other] != kUnplaced) continue;
        position[other] = static_cast<std::uint32_t>(order.size());
        order.push_back(Step{other, static_cast<std::uint32_t>(next), out.bond_predicates[bond], {}});
      }
    }
    // Breadth-first search reaches the same atoms from any start of a connected pattern, so a
    // disconnected one is refused on the first pass. Its predicates stay in the shared tables,
    // where they cost a row each but belong to no pattern.
    if (order.size() != atoms) return std::nullopt;  // not connected
    for (std::size_t p = 1; p < order.size(); ++p) {
      Step& step = order[p];
      const std::uint32_t parent_atom = order[step.parent].atom;
      for (const auto& [other, bond] : around[step.atom]) {
        // The bond to the parent is already checked as `parent_bond`, and a bond to a later atom
        // becomes a closure of that later step. In a triangle started at atom 0, atoms 1 and 2
        // both have position 0 as parent, and the last one placed gets a single closure to
        // position 1, so each bond is tested once.
        if (position[other] >= p || other == parent_atom) continue;
        step.closures.emplace_back(position[other], out.bond_predicates[bond]);
      }
    }
    out.orders.push_back(std::move(order));
  }
  patterns_.push_back(std::move(out));
  return patterns_.size() - 1;
}

// Groups the target's atoms and bonds by what simple predicates read, and checks the adjacency
// layout; predicate rows start empty and are filled on demand. The set must outlive the counter,
// which may keep a pointer to its code tables.
FixedPatternCounter::FixedPatternCounter(const FixedPatternSet& set, const search::MatchTarget& target,
                                         const search::PreparedTarget& prepared)
    : set_(set), target_(target), adjacency_(target.topology->adjacency), prepared_(prepared) {
  const std::size_t n = target.atom_count();
  const std::size_t m = target.topology->bonds.size();
  // Rounds up to whole 64-bit words: 70 atoms take two.
  atom_rows_.words = (n + 63) / 64;
  atom_rows_.bits.assign(set.atom_predicates_.size() * atom_rows_.words, 0);
  atom_rows_.done.assign(set.atom_predicates_.size(), 0);
  atom_rows_.counts.assign(set.atom_predicates_.size(), 0);
  bond_rows_.words = (m + 63) / 64;
  bond_rows_.bits.assign(set.bond_predicates_.size() * bond_rows_.words, 0);
  bond_rows_.done.assign(set.bond_predicates_.size(), 0);
  bond_rows_.counts.assign(set.bond_predicates_.size(), 0);
  // As the general search: codes refuse atoms only when no predicate could
  // fail on the target and its own atomic numbers are read.
  const search::TargetSummary* summary = prepared.summary();
  if (summary != nullptr && summary->complete && !target.atomic_number_overrides &&
      prepared.atom_facts().size() == n) {
    predicate_codes_ = &set.atom_predicate_codes_;
    atom_facts_ = prepared.atom_facts().data();
  }
  // The atom groups below are keyed by the atoms' own atomic numbers, so with overrides in force a
  // code table cannot stand in for the evaluator.
  own_atomic_numbers_ = !target.atomic_number_overrides;
  const auto& atoms = target.topology->atoms;
  // Gathers atoms of equal code into one group with its own bit row, so that a code test is made
  // once per group. Bits follow the position in the atom list: atom 70 is bit 6 of word 1.
  for (std::size_t t = 0; t < atoms.size(); ++t) {
    const std::uint32_t code = search::atom_code(atoms[t]);
    std::size_t g = 0;
    while (g < atom_groups_.size() && atom_groups_[g].code != code) ++g;
    if (g == atom_groups_.size()) {
      atom_groups_.push_back({code, 0});
      atom_group_bits_.resize(atom_group_bits_.size() + atom_rows_.words, 0);
    }
    ++atom_groups_[g].size;
    atom_group_bits_[g * atom_rows_.words + (t >> 6)] |= std::uint64_t{1} << (t & 63);
  }
  candidates_.resize(atom_rows_.words);
  degrees_.resize(atoms.size());
  for (std::size_t t = 0; t < atoms.size(); ++t) {
    // The adjacency layout is checked further down, so an offset table too short for this atom
    // gives degree 0 instead of a read past its end.
    degrees_[t] = t + 1 < adjacency_.offsets.size()
                      ? static_cast<std::uint32_t>(adjacency_.offsets[t + 1] - adjacency_.offsets[t])
                      : 0;
  }
  // Ring membership read as the bond evaluator reads it; without ring
  // information a predicate reading it fails on the first bond it is asked
  // about either way.
  const core::RingInfo* rings = prepared.ring_info();
  const bool rings_usable = rings != nullptr && rings->initialized;
  const auto& bonds = target.topology->bonds;
  // Per kind its group, or -1 before its first bond.
  std::array<std::int32_t, kBondKinds> group_of_kind;
  group_of_kind.fill(-1);
  for (std::size_t k = 0; k < m; ++k) {
    const model::Bond& bond = bonds[k];
    const auto order = static_cast<std::size_t>(bond.order);
    std::int32_t group = -1;
    if (order * 4 < kBondKinds) {
      const std::uint64_t id = bond.id.value;
      const bool in_ring = rings_usable && id < rings->bond_members.size() && !rings->bond_members[id].empty();
      // A stored order value of 1 on a non-aromatic ring bond gives kind 1 * 4 + 0 + 1 = 5.
      // Written through the reference, the group number is remembered for later bonds of that
      // kind.
      std::int32_t& of_kind = group_of_kind[order * 4 + (bond.is_aromatic ? 2 : 0) + (in_ring ? 1 : 0)];
      if (of_kind < 0) of_kind = static_cast<std::int32_t>(bond_groups_.size());
      group = of_kind;
    }
    // Either the kind was just given the next free number or the order is too large for the table;
    // in the latter case the bond forms a group of its own.
    if (group < 0 || static_cast<std::size_t>(group) == bond_groups_.size()) {
      group = static_cast<std::int32_t>(bond_groups_.size());
      // The first bond of a group is kept as its representative for `need_bond_row`.
      bond_groups_.push_back({static_cast<std::uint32_t>(k), 0});
      bond_group_bits_.resize(bond_group_bits_.size() + bond_rows_.words, 0);
    }
    ++bond_groups_[static_cast<std::size_t>(group)].size;
    bond_group_bits_[static_cast<std::size_t>(group) * bond_rows_.words + (k >> 6)] |= std::uint64_t{1} << (k & 63);
  }
  const model::Adjacency& adjacency = adjacency_;
  // `place` uses neighbour and bond numbers as indices without a range check and relies on what is
  // verified from here on. For three atoms, offsets 0, 1, 3, 4 need exactly four entries.
  if (adjacency.offsets.size() != n + 1 || adjacency.offsets.front() != 0 ||
      adjacency.entries.size() != adjacency.offsets.back()) {
    simple_ = false;
    return;
  }
  for (std::size_t a = 0; a < n && simple_; ++a) {
    if (adjacency.offsets[a] > adjacency.offsets[a + 1]) {
      simple_ = false;
      break;
    }
    const auto row = neighbours(a);
    for (std::size_t i = 0; i < row.size() && simple_; ++i) {
      if (row[i].neighbor.value >= n || row[i].bond.value >= m) simple_ = false;
      // An atom listed twice in a row would mean parallel bonds, and the closure test in `place`
      // looks at just the first entry it finds for an atom.
      for (std::size_t j = 0; j < i; ++j) {
        if (row[j].neighbor == row[i].neighbor) simple_ = false;
      }
    }
  }
}

// Fills the predicate's row and match count once; later calls return at once. `done` is set last,
// so after an error the row counts as unfilled and the next call evaluates it again.
std::expected<void, search::SubstructError> FixedPatternCounter::need_atom_row(std::uint32_t predicate) {
  if (atom_rows_.done[predicate]) return {};
  const std::size_t words = atom_rows_.words;
  std::uint64_t* row = atom_rows_.bits.data() + predicate * words;
  std::uint32_t count = 0;
  if (set_.code_determined_[predicate] && own_atomic_numbers_) {
    const search::ElementCodes& table = set_.atom_predicate_codes_[predicate];
    for (std::size_t g = 0; g < atom_groups_.size(); ++g) {
      if (!table.has(atom_groups_[g].code)) continue;
      // Rows start at zero and groups share no atoms, so or-ing the bits and adding the sizes
      // gives the exact set and its count.
      for (std::size_t w = 0; w < words; ++w) row[w] |= atom_group_bits_[g * words + w];
      count += atom_groups_[g].size;
    }
    atom_rows_.counts[predicate] = count;
    atom_rows_.done[predicate] = 1;
    return {};
  }
  // The atoms whose codes the predicate admits, in atom order.
  if (predicate_codes_ != nullptr) {
    const search::ElementCodes& codes = (*predicate_codes_)[predicate];
    std::fill(candidates_.begin(), candidates_.end(), 0);
    for (std::size_t g = 0; g < atom_groups_.size(); ++g) {
      if (!codes.has(atom_groups_[g].code)) continue;
      for (std::size_t w = 0; w < words; ++w) candidates_[w] |= atom_group_bits_[g * words + w];
    }
  } else {
    // Without usable codes every atom is evaluated, so one whose evaluation fails is not passed
    // over silently. The last word is masked to the atoms that exist: for 70 atoms, word 1 becomes
    // (1 << 6) - 1 = 63.
    const std::size_t n = target_.topology->atoms.size();
    for (std::size_t w = 0; w < words; ++w) {
      candidates_[w] = n - w * 64 >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - w * 64)) - 1;
    }
  }
  const search::AtomEvaluation evaluation{target_, prepared_, false, nullptr};
  const model::AtomPredicate& tree = set_.atom_predicates_[predicate];
  const auto& atoms = target_.topology->atoms;
  std::optional<search::SubstructError> error;
  for_each_set_item(candidates_.data(), words, [&](std::uint32_t t) {
    if (search::atom_predicate_holds(tree, atoms[t], evaluation, error)) {
      row[t >> 6] |= std::uint64_t{1} << (t & 63);
      ++count;
    }
    // Stops at the first error; bits already written do no harm, since a repeated call sets the
    // same ones and counts afresh.
    return error.has_value();
  });
  if (error) return std::unexpected(std::move(*error));
  atom_rows_.counts[predicate] = count;
  atom_rows_.done[predicate] = 1;
  return {};
}

std::expected<void, search::SubstructError> FixedPatternCounter::need_bond_row(std::uint32_t predicate) {
  if (bond_rows_.done[predicate]) return {};
  const std::size_t words = bond_rows_.words;
  const model::BondPredicate& tree = set_.bond_predicates_[predicate];
  std::uint64_t* row = bond_rows_.bits.data() + predicate * words;
  const auto& bonds = target_.topology->bonds;
  std::uint32_t count = 0;
  // Bonds of one group look alike to such a predicate, so the answer for the group's first bond is
  // copied to all of them.
  if (set_.kind_determined_[predicate] != 0) {
    for (std::size_t g = 0; g < bond_groups_.size(); ++g) {
      std::optional<search::SubstructError> error;
      const bool holds = search::bond_predicate_holds(tree, bonds[bond_groups_[g].first], prepared_, error);
      if (error) return std::unexpected(std::move(*error));
      if (!holds) continue;
      for (std::size_t w = 0; w < words; ++w) row[w] |= bond_group_bits_[g * words + w];
      count += bond_groups_[g].size;
    }
  } else {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      std::optional<search::SubstructError> error;
      if (search::bond_predicate_holds(tree, bonds[k], prepared_, error)) {
        row[k >> 6] |= std::uint64_t{1} << (k & 63);
        ++count;
      }
      if (error) return std::unexpected(std::move(*error));
    }
  }
  bond_rows_.counts[predicate] = count;
  bond_rows_.done[predicate] = 1;
  return {};
}

// Returns false as soon as one predicate holds nowhere in the target, which rules the pattern out
// without a search. Predicates after that one are not evaluated, so an error they would raise is
// not reported by this call.
std::expected<bool, search::SubstructError> FixedPatternCounter::need_rows(const FixedPatternSet::Pattern& pattern) {
  for (std::uint32_t predicate : pattern.atom_predicates) {
    if (!atom_rows_.done[predicate]) {
      if (auto made = need_atom_row(predicate); !made) return std::unexpected(std::move(made.error()));
    }
    if (atom_rows_.counts[predicate] == 0) return false;
  }
  for (std::uint32_t predicate : pattern.bond_predicates) {
    if (!bond_rows_.done[predicate]) {
      if (auto made = need_bond_row(predicate); !made) return std::unexpected(std::move(made.error()));
    }
    if (bond_rows_.counts[predicate] == 0) return false;
  }
  return true;
}

// Counts distinct sets of target atoms, not mappings: a symmetric triangle pattern maps onto a
// three-membered ring in six ways but counts once. A `limit` of 0 means no limit; otherwise the
// search ends once that many sets are found. `index` must come from `add`.
std::expected<std::uint64_t, search::SubstructError> FixedPatternCounter::count(std::size_t index,
                                                                               std::uint64_t limit) {
  const FixedPatternSet::Pattern& pattern = set_.patterns_[index];
  const std::size_t n = target_.atom_count();
  const std::size_t atoms = pattern.atom_predicates.size();
  if (n == 0 || atoms > n) return 0;
  auto ready = need_rows(pattern);
  if (!ready) return std::unexpected(std::move(ready.error()));
  if (!*ready) return 0;
  // Fewest candidates first; among equals the best connected atom, whose
  // degree refuses most of them.
  std::size_t start = 0;
  for (std::size_t a = 1; a < atoms; ++a) {
    const std::uint32_t here = atom_rows_.counts[pattern.atom_predicates[a]];
    const std::uint32_t best = atom_rows_.counts[pattern.atom_predicates[start]];
    // With candidate counts 5, 2, 2 and degrees 1, 1, 3, atom 1 first replaces atom 0 for its
    // lower count, then atom 2 wins the tie by degree.
    if (here < best || (here == best && pattern.degrees[a] > pattern.degrees[start])) start = a;
  }
  prepare_search(atoms, n);
  found_count_ = 0;
  found_.clear();
  limit_ = limit;
  const std::vector<FixedPatternSet::Step>& order = pattern.orders[start];
  const std::uint64_t* row = atom_rows_.bits.data() + pattern.atom_predicates[start] * atom_rows_.words;
  // Returning true ends the walk over start atoms, which happens once the limit is reached; an
  // atom of too low degree just moves on to the next.
  for_each_set_item(row, atom_rows_.words, [&](std::uint32_t t) {
    return degrees_[t] >= pattern.degrees[start] && place_from(order, pattern, t);
  });
  return found_count_;
}

// Sets `roots[t]` for each target atom that can be the image of the pattern's atom 0. Marks
// already present are kept, so calls for several patterns build up their union. A `roots` vector
// whose size is not the atom count is left untouched and no error is returned.
std::expected<void, search::SubstructError> FixedPatternCounter::add_roots(std::size_t index,
                                                                          std::vector<char>& roots) {
  const FixedPatternSet::Pattern& pattern = set_.patterns_[index];
  const std::size_t n = target_.atom_count();
  const std::size_t atoms = pattern.atom_predicates.size();
  if (n == 0 || atoms > n || roots.size() != n) return {};
  auto ready = need_rows(pattern);
  if (!ready) return std::unexpected(std::move(ready.error()));
  if (!*ready) return {};
  prepare_search(atoms, n);
  const std::uint64_t* row = atom_rows_.bits.data() + pattern.atom_predicates[0] * atom_rows_.words;
  for_each_set_item(row, atom_rows_.words, [&](std::uint32_t t) {
    // An atom marked earlier needs no search, as a further match could not change its mark.
    if (roots[t] || degrees_[t] < pattern.degrees[0]) return false;
    found_count_ = 0;
    // One match is enough to mark the atom, and a limit of 1 lets `accept` stop at once without
    // recording atom sets. The count is reset for each atom because every start is a search of its
    // own.
    limit_ = 1;
    if (place_from(pattern.orders[0], pattern, t)) roots[t] = 1;
    return false;
  });
  return {};
}

// Every search leaves `used_` clear and writes each image before reading
// it, so the buffers are only sized.
void FixedPatternCounter::prepare_search(std::size_t pattern_atoms, std::size_t target_atoms) {
  images_.resize(pattern_atoms);
  sorted_images_.resize(pattern_atoms);
  if (used_.size() != target_atoms) used_.assign(target_atoms, 0);
}

// The search with the order's first atom on `first`; true when it is to
// stop.
bool FixedPatternCounter::place_from(const std::vector<FixedPatternSet::Step>& order,
                                     const FixedPatternSet::Pattern& pattern, std::uint32_t first) {
  images_[0] = first;
  used_[first] = 1;
  const bool stop = place(order, pattern, 1);
  // Cleared even when the search stops early, since the next search takes `used_` to be all zero.
  used_[first] = 0;
  return stop;
}

// Places the order's atoms from `position` on; true when the search is to
// stop.
bool FixedPatternCounter::place(const std::vector<FixedPatternSet::Step>& order,
                                const FixedPatternSet::Pattern& pattern, std::size_t position) {
  if (position == order.size()) return accept();
  const FixedPatternSet::Step& step = order[position];
  const std::uint64_t* atom_row = atom_rows_.bits.data() + pattern.atom_predicates[step.atom] * atom_rows_.words;
  const std::uint64_t* bond_row = bond_rows_.bits.data() + step.parent_bond * bond_rows_.words;
  const std::uint32_t degree = pattern.degrees[step.atom];
  for (const model::AdjacencyEntry& entry : neighbours(images_[step.parent])) {
    const auto t = static_cast<std::uint32_t>(entry.neighbor.value);
    if (!Rows::test(atom_row, t) || !Rows::test(bond_row, entry.bond.value) || used_[t] || degrees_[t] < degree) {
      continue;
    }
    bool closed = true;
    // Each ring-closing bond must exist in the target between `t` and the image placed earlier,
    // and satisfy its own predicate; a missing bond and a refused one both reject `t`.
    for (const auto& [earlier, bond_predicate] : step.closures) {
      const std::uint32_t other = images_[earlier];
      bool bonded = false;
      for (const model::AdjacencyEntry& around : neighbours(t)) {
        if (around.neighbor.value != other) continue;
        bonded = bond_rows_.test(bond_predicate, around.bond.value);
        break;
      }
      if (!bonded) {
        closed = false;
        break;
      }
    }
    if (!closed) continue;
    images_[position] = t;
    used_[t] = 1;
    const bool stop = place(order, pattern, position + 1);
    // Undone before the result is looked at, so that the atom is free again on both the stopping
    // and the continuing path.
    used_[t] = 0;
    if (stop) return true;
  }
  return false;
}

// Counts the match unless its atom set was counted before.
bool FixedPatternCounter::accept() {
  // The first match already reaches the limit, so there is no earlier set to compare with and
  // nothing to store.
  if (limit_ == 1) {
    ++found_count_;
    return true;
  }
  const std::size_t width = images_.size();
  std::copy(images_.begin(), images_.end(), sorted_images_.begin());
  // Sorting makes the order of placement irrelevant: images 4, 2, 7 and 7, 2, 4 both become 2, 4,
  // 7. `found_` holds these sets end to end, so set `i` starts at `i * width`.
  std::sort(sorted_images_.begin(), sorted_images_.end());
  for (std::size_t i = 0; i < found_count_; ++i) {
    if (std::equal(sorted_images_.begin(), sorted_images_.end(), found_.begin() + static_cast<std::ptrdiff_t>(i * width))) {
      // A repeated set does not stop the search, as other matches may still cover new atoms.
      return false;
    }
  }
  found_.insert(found_.end(), sorted_images_.begin(), sorted_images_.end());
  ++found_count_;
  return limit_ != 0 && found_count_ >= limit_;
}

}  // namespace tarvex::fingerprints
