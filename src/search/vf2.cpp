#include "search/vf2.hpp"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#include "search/atom_bits.hpp"
#include "search/final_check.hpp"
#include "search/pair_checks_inline.hpp"

namespace tarvex::search {
namespace {

// The scratches of one thread: those in use and those free.
class ScratchPool {
 public:
  SearchScratch* take() {
    if (free_.empty()) {
      // Room for every scratch made to come back: `give` runs in a
      // destructor and must not allocate.
      free_.reserve(owned_.size() + 1);
      owned_.push_back(std::make_unique<SearchScratch>());
      return owned_.back().get();
    }
    SearchScratch* scratch = free_.back();
    free_.pop_back();
    return scratch;
  }
  void give(SearchScratch* scratch) noexcept { free_.push_back(scratch); }

 private:
  std::vector<std::unique_ptr<SearchScratch>> owned_;
  std::vector<SearchScratch*> free_;
};

ScratchPool& scratch_pool() {
  thread_local ScratchPool pool;
  return pool;
}

// The other end of a row entry's bond, or kNoAtom for a bond from an atom to
// itself.
std::uint64_t other_end(std::uint64_t atom, const model::AdjacencyEntry& entry) {
  return entry.neighbor.value == atom ? kNoAtom : entry.neighbor.value;
}

// The target atom whose adjacency row is `t_row` is bonded to `image` (the
// target image of the query neighbour that `query_entry` leads to) by a bond
// that matches the query bond; a failed bond check stores its error.
template <class TargetRow>
bool bond_to_image_ok(const SearchContext& c, const TargetRow& t_row,
                      const model::AdjacencyEntry& query_entry, std::uint64_t image) {
  const model::AdjacencyEntry* target_entry = nullptr;
  for (const auto& candidate : t_row) {
    if (candidate.neighbor.value == image) {
      target_entry = &candidate;
      break;
    }
  }
  if (target_entry == nullptr) return false;
  const std::size_t query_bond = query_entry.bond.index();
  const std::size_t target_bond = target_entry->bond.index();
  if (c.bond_tests != nullptr && c.bond_tests[query_bond].decides) {
    return c.bond_tests[query_bond].holds(c.bond_facts, target_bond);
  }
  std::optional<SubstructError> error;
  if (!bond_pair_ok(c, query_bond, target_bond, error)) {
    if (error) c.errors.store(std::move(*error));
    return false;
  }
  return true;
}

struct NoSkip {
  struct Bound {
    [[nodiscard]] bool operator()(std::uint64_t) const { return false; }
  };
  [[nodiscard]] Bound bound(std::uint64_t) const { return {}; }
};

// A cheap test of a target atom against the chosen query atom: true when
// the pair would fail the degree test or the atom test anyway, so the scan
// can pass it by without the per-candidate steps.
struct CheapReject {
  const model::Adjacency& query_rows;
  const SearchContext& context;
  // The test of one query atom, its degree and codes read once for a scan.
  struct Bound {
    const model::Adjacency& target_rows;
    // Null: no code test, degrees read from the target rows.
    const AtomFacts* facts;
    const ElementCodes* codes;
    // Non-null: a test that decides the pair.
    const AtomTest* test;
    std::uint64_t query_degree;
    [[nodiscard]] bool operator()(std::uint64_t t) const {
      if (facts != nullptr) {
        // Both degrees capped alike: a capped target degree rejects nothing.
        const AtomFacts& f = facts[t];
        if (std::min<std::uint64_t>(query_degree, kFactCap) > f.degree) return true;
        return test != nullptr ? !test->holds(f) : !codes->has(f.code);
      }
      const auto& to = target_rows.offsets;
      const std::uint64_t target_degree = t + 1 < to.size() ? to[t + 1] - to[t] : 0;
      return query_degree > target_degree;
    }
  };
  [[nodiscard]] Bound bound(std::uint64_t q) const {
    const auto& qo = query_rows.offsets;
    const SearchContext& c = context;
    const bool facts = c.atom_facts != nullptr;
    return {c.target.topology->adjacency, c.atom_facts, facts ? &c.atom_codes[q] : nullptr,
            decided(q) ? &c.atom_tests[q] : nullptr, qo[q + 1] - qo[q]};
  }
  // Whether the compiled test of query atom q gives its pairs' answer, so
  // that a candidate the scan keeps has passed the atom pair check.
  [[nodiscard]] bool decided(std::uint64_t q) const {
    return context.atom_tests != nullptr && context.atom_tests[q].decides();
  }
};

template <class Skip>
[[gnu::always_inline]] inline bool next_candidate(const Vf2State& s, Vf2Cursor& cursor,
                                                  const Skip& skip) {
  const std::uint64_t nq_ = s.query_atom_count();
  const std::uint64_t nt_ = s.target_atom_count();
  const std::uint64_t mapped_ = s.mapped_count();
  const auto query_to_target_ = s.query_to_target();
  const auto target_to_query_ = s.target_to_query();
  const auto query_depth_ = s.query_depth();
  const auto target_depth_ = s.target_depth();
  const bool terminal = s.query_terminal_count() > mapped_ && s.target_terminal_count() > mapped_;
  if (cursor.query_atom == kNoAtom) cursor.query_atom = 0;
  cursor.target_atom += 1;
  std::uint64_t q = cursor.query_atom;
  if (terminal) {
    while (q < nq_ && (query_to_target_[q] != kNoAtom || query_depth_[q] == 0)) {
      ++q;
      cursor.target_atom = 0;
    }
  } else {
    while (q < nq_ && query_to_target_[q] != kNoAtom) {
      ++q;
      cursor.target_atom = 0;
    }
  }
  std::uint64_t t = cursor.target_atom;
  if (q < nq_ && terminal && !cursor.anchor_set) {
    for (const auto& entry : s.query_row(q)) {
      const std::uint64_t image = query_to_target_[entry.neighbor.value];
      if (image == kNoAtom) continue;
      cursor.anchor = image;
      cursor.position = 0;
      cursor.row_length = s.target_row(image).size();
      cursor.anchor_set = true;
      break;
    }
  }
  // Past the last query atom there is no candidate to scan for.
  if (q >= nq_) {
    cursor.query_atom = q;
    cursor.target_atom = t;
    return false;
  }
  // The query atom's test, bound once for the scan.
  const auto rejects = skip.bound(q);
  if (cursor.anchor_set) {
    const auto row = s.target_row(cursor.anchor);
    t = nt_;
    while (cursor.position < cursor.row_length && cursor.position < row.size()) {
      const std::uint64_t candidate = row[cursor.position].neighbor.value;
      ++cursor.position;
      if (target_to_query_[candidate] == kNoAtom && !rejects(candidate)) {
        t = candidate;
        break;
      }
    }
  } else if (terminal) {
    while (t < nt_ &&
           (target_to_query_[t] != kNoAtom || target_depth_[t] == 0 || rejects(t))) {
      ++t;
    }
  } else {
    while (t < nt_ && (target_to_query_[t] != kNoAtom || rejects(t))) ++t;
  }
  cursor.query_atom = q;
  cursor.target_atom = t;
  return t < nt_;
}

enum class Level { descend, stop, unwind };

class Search {
 public:
  Search(Vf2State& state, const SearchContext& context, std::uint64_t max_matches,
         std::vector<std::uint64_t>* mappings, std::uint64_t& accepted)
      : s_(state), c_(context), max_(max_matches), mappings_(mappings), accepted_(accepted),
        frames_(state.scratch().frames), query_atoms_(state.scratch().query_atoms),
        skip_{context.query_rows, context} {
    frames_.clear();
    // Frames are never reallocated while the search holds references to them.
    frames_.reserve(state.query_atom_count() + 2);
    query_atoms_.resize(state.query_atom_count());
    std::iota(query_atoms_.begin(), query_atoms_.end(), std::uint64_t{0});
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  bool run() {
    const Level first = enter();
    if (first != Level::descend) return first == Level::stop;
    while (!frames_.empty()) {
      Vf2Frame& frame = frames_.back();
      if (frame.pair_added) {
        s_.remove_pair(frame.cursor.query_atom, frame.cursor.target_atom);
        frame.pair_added = false;
        if (stopped()) return true;
      }
      bool descended = false;
      while (true) {
        if (!next_candidate(s_, frame.cursor, skip_) || c_.interrupted()) {
          frames_.pop_back();
          break;
        }
        if (c_.params.cancelled()) return true;
        const std::uint64_t q = frame.cursor.query_atom;
        const std::uint64_t t = frame.cursor.target_atom;
        if (!feasible(q, t)) {
          if (stopped()) return true;
          continue;
        }
        s_.add_pair(q, t);
        frame.pair_added = true;
        const Level next = enter();
        if (next == Level::descend) {
          descended = true;
          break;
        }
        if (next == Level::stop) return true;
        s_.remove_pair(q, t);
        frame.pair_added = false;
        if (stopped()) return true;
      }
      (void)descended;
    }
    return false;
  }

 private:
  [[nodiscard]] bool stopped() const { return c_.errors.stop != 0 || c_.params.cancelled(); }

  // The start of one level: a complete mapping is judged, else a new cursor
  // is pushed.
  Level enter() {
    if (stopped()) return Level::stop;
    if (s_.mapped_count() == s_.query_atom_count()) {
      // The match that reaches the limit stops the search: its atom set need
      // not be remembered.
      const bool last = max_ - 1 < accepted_ + 1;
      auto accepted = final_match_check(c_, query_atoms_, s_.query_to_target(), !last);
      if (!accepted) {
        c_.errors.store(std::move(accepted.error()));
        return Level::stop;
      }
      if (*accepted) {
        if (mappings_ != nullptr) {
          const auto images = s_.query_to_target();
          mappings_->insert(mappings_->end(), images.begin(), images.end());
        }
        ++accepted_;
        return max_ - 1 < accepted_ ? Level::stop : Level::unwind;
      }
      return stopped() ? Level::stop : Level::unwind;
    }
    if (s_.query_atom_count() > s_.target_atom_count() ||
        s_.query_terminal_count() > s_.target_terminal_count()) {
      return Level::unwind;
    }
    frames_.push_back(Vf2Frame{});
    return Level::descend;
  }

  // Steps 3 to 6 of a candidate: both unmapped, degrees, atom and bond checks.
  bool feasible(std::uint64_t q, std::uint64_t t) {
    const auto q_to_t = s_.query_to_target();
    const auto t_to_q = s_.target_to_query();
    if (q_to_t[q] != kNoAtom || t_to_q[t] != kNoAtom) return false;
    const auto q_row = s_.query_row(q);
    const auto t_row = s_.target_row(t);
    if (q_row.size() > t_row.size()) return false;
    if (!skip_.decided(q)) {
      std::optional<SubstructError> error;
      if (!atom_pair_ok(c_, q, t, error)) {
        if (error) c_.errors.store(std::move(*error));
        return false;
      }
    }
    for (const auto& entry : q_row) {
      const std::uint64_t n = other_end(q, entry);
      if (n == kNoAtom) continue;
      const std::uint64_t m = q_to_t[n];
      if (m == kNoAtom) continue;
      if (!bond_to_image_ok(c_, t_row, entry, m)) return false;
    }
    return true;
  }

  Vf2State& s_;
  const SearchContext& c_;
  std::uint64_t max_;
  std::vector<std::uint64_t>* mappings_;
  std::uint64_t& accepted_;
  std::vector<Vf2Frame>& frames_;
  std::vector<std::uint64_t>& query_atoms_;
  CheapReject skip_;
};

class OrderedCount {
 public:
  OrderedCount(const SearchContext& context, SearchScratch& scratch, std::uint64_t max_matches,
               std::uint64_t& accepted)
      : c_(context), max_(max_matches), accepted_(accepted),
        nq_(context.query.atoms.size()), nt_(context.target.atom_count()),
        target_rows_(context.target.topology->adjacency),
        image_(scratch.query_to_target), used_(scratch.target_to_query),
        parent_(scratch.query_depth), cursor_(scratch.target_depth),
        query_atoms_(scratch.query_atoms),
        skip_{context.query_rows, context} {
    image_.assign(nq_, kNoAtom);
    used_.assign(nt_, kNoAtom);
    cursor_.assign(nq_, 0);
    parent_.assign(nq_, kNoAtom);
    for (std::uint64_t q = 0; q < nq_; ++q) {
      for (const auto& entry : row_of(c_.query_rows, q)) {
        if (entry.neighbor.value < q) {
          parent_[q] = entry.neighbor.value;
          break;
        }
      }
    }
    query_atoms_.resize(nq_);
    std::iota(query_atoms_.begin(), query_atoms_.end(), std::uint64_t{0});
  }
  OrderedCount(const OrderedCount&) = delete;
  OrderedCount& operator=(const OrderedCount&) = delete;

  bool run() {
    if (nq_ == 0 || nq_ > nt_) return false;
    std::uint64_t q = 0;
    while (true) {
      if (stopped()) return true;
      const std::uint64_t t = next_candidate(q);
      if (t == kNoAtom) {
        if (q == 0) return false;
        --q;
        unmap(q);
        continue;
      }
      if (c_.interrupted()) return false;
      if (!feasible(q, t)) continue;
      image_[q] = t;
      used_[t] = q;
      if (q + 1 < nq_) {
        ++q;
        cursor_[q] = 0;
        continue;
      }
      // The match that reaches the limit stops the search: its atom set need
      // not be remembered.
      const bool last = max_ - 1 < accepted_ + 1;
      auto accepted = final_match_check(c_, query_atoms_, image_, !last);
      if (!accepted) {
        c_.errors.store(std::move(accepted.error()));
        return true;
      }
      if (*accepted) {
        ++accepted_;
        if (max_ - 1 < accepted_) return true;
      }
      unmap(q);
    }
  }

 private:
  [[nodiscard]] bool stopped() const { return c_.errors.stop != 0 || c_.params.cancelled(); }

  void unmap(std::uint64_t q) {
    used_[image_[q]] = kNoAtom;
    image_[q] = kNoAtom;
  }

  // The next candidate of query atom q past its cursor, or kNoAtom.
  std::uint64_t next_candidate(std::uint64_t q) {
    std::uint64_t position = cursor_[q];
    const CheapReject::Bound skip = skip_.bound(q);
    std::uint64_t found = kNoAtom;
    if (parent_[q] == kNoAtom) {
      while (position < nt_) {
        const std::uint64_t t = position++;
        if (used_[t] == kNoAtom && !skip(t)) {
          found = t;
          break;
        }
      }
    } else {
      const auto row = row_of(target_rows_, image_[parent_[q]]);
      while (position < row.size()) {
        const std::uint64_t t = row[position++].neighbor.value;
        if (used_[t] == kNoAtom && !skip(t)) {
          found = t;
          break;
        }
      }
    }
    cursor_[q] = position;
    return found;
  }

  // The atom pair, then the bond to every lower-index (mapped) neighbour.
  bool feasible(std::uint64_t q, std::uint64_t t) {
    if (!skip_.decided(q)) {
      std::optional<SubstructError> error;
      if (!atom_pair_ok(c_, q, t, error)) {
        if (error) c_.errors.store(std::move(*error));
        return false;
      }
    }
    const auto t_row = row_of(target_rows_, t);
    for (const auto& entry : row_of(c_.query_rows, q)) {
      if (entry.neighbor.value >= q) continue;
      const std::uint64_t m = image_[entry.neighbor.value];
      if (!bond_to_image_ok(c_, t_row, entry, m)) return false;
    }
    return true;
  }

  const SearchContext& c_;
  std::uint64_t max_;
  std::uint64_t& accepted_;
  std::uint64_t nq_;
  std::uint64_t nt_;
  const model::Adjacency& target_rows_;
  std::vector<std::uint64_t>& image_;
  std::vector<std::uint64_t>& used_;
  std::vector<std::uint64_t>& parent_;
  std::vector<std::uint64_t>& cursor_;
  std::vector<std::uint64_t>& query_atoms_;
  CheapReject skip_;
};

// The rows and atoms that the walks along the identity read.
class IdentityWalk {
 public:
  IdentityWalk(const model::Adjacency& rows, std::span<const model::Atom> atoms)
      : offsets_(rows.offsets), entries_(rows.entries), atoms_(atoms), n_(atoms.size()) {}

  // The walk when the search takes the atoms in index order, as it does
  // when each atom has a neighbour below it or starts a part that no atom
  // below it reaches: then the atoms below the one taken are the mapped
  // ones, and its anchor is the first of them in its row. Nothing when the
  // search takes another order.
  [[nodiscard]] std::optional<bool> in_index_order() const {
    const auto nothing_above_q_mapped = [](std::uint64_t) { return false; };
    std::uint64_t highest_reached = 0;  // the highest neighbour of the atoms below
    for (std::uint64_t q = 0; q < n_; ++q) {
      std::uint64_t anchor = kNoAtom;
      std::uint64_t highest = 0;
      for (const auto& entry : row(q)) {
        const std::uint64_t neighbor = entry.neighbor.value;
        if (neighbor >= n_) return false;
        if (neighbor < q && anchor == kNoAtom) anchor = neighbor;
        highest = std::max(highest, neighbor);
      }
      if (anchor == kNoAtom) {
        // A terminal atom beyond q comes first.
        if (q > 0 && highest_reached > q) return std::nullopt;
      } else if (!first_free_candidate(anchor, q, nothing_above_q_mapped)) {
        return false;
      }
      highest_reached = std::max(highest_reached, highest);
    }
    return true;
  }

  // The walk in the search's order, whatever it is: the lowest terminal
  // atom next, its anchor the first mapped neighbour in its row.
  [[nodiscard]] bool in_search_order() const {
    const std::size_t words = (n_ + 63) / 64;
    AtomBits mapped(words);
    AtomBits terminal(words);  // unmapped, next to a mapped atom
    std::uint64_t terminal_count = 0;
    for (std::uint64_t depth = 0; depth < n_; ++depth) {
      std::uint64_t q = 0;
      if (terminal_count > 0) {
        q = terminal.lowest_set();
        terminal.reset(q);
        --terminal_count;
        // The rows of mapped atoms have been read: their neighbours are in
        // range.
        std::uint64_t anchor = kNoAtom;
        for (const auto& entry : row(q)) {
          if (entry.neighbor.value < n_ && mapped.test(entry.neighbor.value)) {
            anchor = entry.neighbor.value;
            break;
          }
        }
        const auto is_mapped = [&](std::uint64_t atom) { return mapped.test(atom); };
        if (anchor == kNoAtom || !first_free_candidate(anchor, q, is_mapped)) return false;
      } else {
        q = mapped.lowest_clear();
      }
      mapped.set(q);
      for (const auto& entry : row(q)) {
        const std::uint64_t other = entry.neighbor.value;
        if (other >= n_) return false;
        if (mapped.test(other) || terminal.test(other)) continue;
        terminal.set(other);
        ++terminal_count;
      }
    }
    return true;
  }

 private:
  [[nodiscard]] std::span<const model::AdjacencyEntry> row(std::uint64_t atom) const {
    return entries_.subspan(offsets_[atom], offsets_[atom + 1] - offsets_[atom]);
  }
  // Whether q is the first candidate of the anchor's row that could pass:
  // each unmapped one ahead of it (above q, as the entries below q are
  // mapped) holds another element or fewer neighbours.
  template <class Mapped>
  [[nodiscard]] bool first_free_candidate(std::uint64_t anchor, std::uint64_t q,
                                          const Mapped& mapped) const {
    const std::uint64_t degree = offsets_[q + 1] - offsets_[q];
    const std::uint8_t element = atoms_[q].atomic_number;
    for (const auto& entry : row(anchor)) {
      const std::uint64_t candidate = entry.neighbor.value;
      if (candidate == q) return true;
      if (candidate > q && !mapped(candidate) && atoms_[candidate].atomic_number == element &&
          offsets_[candidate + 1] - offsets_[candidate] >= degree) {
        return false;
      }
    }
    return false;
  }

  // Held in spans, so that the walks keep the rows in registers while the
  // one in the search's order writes its bits.
  std::span<const std::uint64_t> offsets_;
  std::span<const model::AdjacencyEntry> entries_;
  std::span<const model::Atom> atoms_;
  std::uint64_t n_;
};

}  // namespace

// Both walks follow next_candidate along the identity: with the partial
// mapping the identity, the two terminal sets agree, the lowest unmapped
// query atom meets the lowest free target atom first, and only an anchor's
// row can put another atom ahead of the one the search takes. Every
// unmapped neighbour of the mapped anchor is terminal, and so not below the
// query atom taken, the lowest terminal one: an entry below it is mapped.
bool identity_mapping_leads(const model::Adjacency& rows, std::span<const model::Atom> atoms) {
  if (atoms.empty() || rows.offsets.size() != atoms.size() + 1) return false;
  const IdentityWalk walk(rows, atoms);
  if (const std::optional<bool> in_order = walk.in_index_order()) return *in_order;
  return walk.in_search_order();
}

bool single_atom_count_allowed(const model::QueryGraph& query, const SubstructMatchParams& params) {
  return query.atoms.size() == 1 && query.bonds.empty() && !params.use_chirality &&
         !params.use_generic_matchers && !params.extra_atom_check && !params.extra_bond_check &&
         !params.extra_final_check && !params.cancel;
}

bool single_atom_count_matches(const SearchContext& context, std::uint64_t max_matches,
                               std::uint64_t& count) {
  const CheapReject skip{context.query_rows, context};
  const CheapReject::Bound rejects = skip.bound(0);
  const bool decided = skip.decided(0);
  const std::uint64_t nt = context.target.atom_count();
  for (std::uint64_t t = 0; t < nt; ++t) {
    if (rejects(t)) continue;
    if (context.interrupted()) return false;
    if (!decided) {
      std::optional<SubstructError> error;
      if (!atom_pair_ok(context, 0, t, error)) {
        if (!error) continue;
        context.errors.store(std::move(*error));
        return true;
      }
    }
    // A mapping of one atom passes the final check: its atom set is new,
    // and nothing else is judged.
    ++count;
    if (max_matches - 1 < count) return true;
  }
  return false;
}

SearchScratchLease::SearchScratchLease() : scratch_(scratch_pool().take()) {}

SearchScratchLease::~SearchScratchLease() { scratch_pool().give(scratch_); }

Vf2State::Vf2State(const model::Adjacency& query_rows, std::uint64_t query_atoms,
                   const model::Adjacency& target_rows, std::uint64_t target_atoms,
                   SearchScratch& scratch)
    : query_rows_(&query_rows),
      target_rows_(&target_rows),
      nq_(query_atoms),
      nt_(target_atoms),
      query_to_target_(scratch.query_to_target),
      target_to_query_(scratch.target_to_query),
      query_depth_(scratch.query_depth),
      target_depth_(scratch.target_depth),
      scratch_(scratch) {
  query_to_target_.assign(query_atoms, kNoAtom);
  target_to_query_.assign(target_atoms, kNoAtom);
  query_depth_.assign(query_atoms, 0);
  target_depth_.assign(target_atoms, 0);
}

bool Vf2State::next_candidate_pair(Vf2Cursor& cursor) const {
  return next_candidate(*this, cursor, NoSkip{});
}

void Vf2State::add_pair(std::uint64_t q, std::uint64_t t) {
  const std::uint64_t depth = ++mapped_;
  if (query_depth_[q] == 0) {
    query_depth_[q] = depth;
    ++query_terminal_;
  }
  if (target_depth_[t] == 0) {
    target_depth_[t] = depth;
    ++target_terminal_;
  }
  query_to_target_[q] = t;
  target_to_query_[t] = q;
  for (const auto& entry : query_row(q)) {
    const std::uint64_t other = other_end(q, entry);
    if (other == kNoAtom || query_depth_[other] != 0) continue;
    query_depth_[other] = depth;
    ++query_terminal_;
  }
  for (const auto& entry : target_row(t)) {
    const std::uint64_t other = other_end(t, entry);
    if (other == kNoAtom || target_depth_[other] != 0) continue;
    target_depth_[other] = depth;
    ++target_terminal_;
  }
}

void Vf2State::remove_pair(std::uint64_t q, std::uint64_t t) {
  const std::uint64_t depth = mapped_;
  auto unmark = [depth](std::vector<std::uint64_t>& marks, std::uint64_t atom,
                        std::uint64_t& counter) {
    if (marks[atom] == depth) {
      marks[atom] = 0;
      --counter;
    }
  };
  unmark(query_depth_, q, query_terminal_);
  for (const auto& entry : query_row(q)) {
    const std::uint64_t other = other_end(q, entry);
    if (other != kNoAtom) unmark(query_depth_, other, query_terminal_);
  }
  unmark(target_depth_, t, target_terminal_);
  for (const auto& entry : target_row(t)) {
    const std::uint64_t other = other_end(t, entry);
    if (other != kNoAtom) unmark(target_depth_, other, target_terminal_);
  }
  query_to_target_[q] = kNoAtom;
  target_to_query_[t] = kNoAtom;
  mapped_ = depth - 1;
}

bool vf2_search(Vf2State& state, const SearchContext& context, std::uint64_t max_matches,
                std::vector<std::uint64_t>& mappings, std::uint64_t& accepted) {
  Search search(state, context, max_matches, &mappings, accepted);
  return search.run();
}

bool vf2_count_matches(Vf2State& state, const SearchContext& context, std::uint64_t max_matches,
                       std::uint64_t& count) {
  Search search(state, context, max_matches, nullptr, count);
  return search.run();
}

bool ordered_count_matches(const SearchContext& context, SearchScratch& scratch,
                           std::uint64_t max_matches, std::uint64_t& count) {
  OrderedCount search(context, scratch, max_matches, count);
  return search.run();
}

}  // namespace tarvex::search
