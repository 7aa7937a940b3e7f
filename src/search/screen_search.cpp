#include "search/screen_search.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "search/rows.hpp"

namespace tarvex::search {

ScreenPlan screen_plan(const model::Adjacency& rows, std::span<const AtomTest> atom_tests,
                       std::span<const BondTest> bond_tests) {
  ScreenPlan plan;
  const std::size_t n = atom_tests.size();
  plan.decided = n <= ScreenPlan::kMostAtoms;
  for (const AtomTest& test : atom_tests) plan.decided = plan.decided && test.decides();
  for (const BondTest& test : bond_tests) plan.decided = plan.decided && test.decides;
  plan.steps.resize(n);
  for (std::size_t q = 0; q < n; ++q) {
    ScreenStep& step = plan.steps[q];
    const auto row = row_of(rows, q);
    step.degree = capped_fact(row.size());
    step.candidates_of = static_cast<std::uint32_t>(q);
    for (std::size_t p = 0; p < q; ++p) {
      if (plan.steps[p].degree == step.degree && atom_tests[p] == atom_tests[q]) {
        step.candidates_of = static_cast<std::uint32_t>(p);
        break;
      }
    }
    step.closure_begin = static_cast<std::uint32_t>(plan.closures.size());
    // The first lower neighbour is the parent; the other bonds to lower
    // atoms close rings (a bond of an atom to itself is no constraint).
    for (const model::AdjacencyEntry& entry : row) {
      if (entry.neighbor.value >= q) continue;
      const auto atom = static_cast<std::uint32_t>(entry.neighbor.value);
      const auto bond = static_cast<std::uint32_t>(entry.bond.value);
      if (step.parent == ScreenStep::kNoParent) {
        step.parent = atom;
        step.parent_bond = bond;
      } else {
        plan.closures.push_back({atom, bond});
      }
    }
    step.closure_end = static_cast<std::uint32_t>(plan.closures.size());
  }
  return plan;
}

namespace {

// `Bits`: candidates kept as one word of bits per query atom (targets of at
// most 64 atoms); otherwise each candidate's records are tested.
template <bool Bits>
class ScreenSearch {
 public:
  ScreenSearch(const ScreenPlan& plan, const AtomTest* atom_tests, const BondTest* bond_tests,
               std::span<const AtomFacts> atoms, BondFacts bonds, const model::Adjacency& adjacency)
      : plan_(plan), atom_tests_(atom_tests), bond_tests_(bond_tests), atoms_(atoms),
        bonds_(bonds), adjacency_(adjacency) {
    if constexpr (!Bits) std::fill_n(used_.begin(), (atoms.size() + 63) / 64, std::uint64_t{0});
  }

  // The atoms of the codes each query atom admits; false when an atom has
  // none.
  bool find_candidates(const TargetSummary& summary) requires Bits {
    const CodeCounts& counts = summary.counts;
    for (std::size_t q = 0; q < plan_.steps.size(); ++q) {
      const ScreenStep& step = plan_.steps[q];
      if (step.candidates_of != q) {
        candidates_[q] = candidates_[step.candidates_of];
        continue;
      }
      const AtomTest& test = atom_tests_[q];
      std::uint64_t bits = 0;
      for (std::size_t s = 0; s < counts.size; ++s) {
        if (test.codes.has(counts.code[s])) bits |= summary.code_atoms[s];
      }
      // Atoms whose code decides their test are kept only when their degree
      // fits too; the others are tested as they come.
      if (test.kind == AtomTest::Kind::codes && step.degree > 0) {
        for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1) {
          const int t = std::countr_zero(rest);
          if (step.degree > atoms_[t].degree) bits &= ~(std::uint64_t{1} << t);
        }
      }
      if (bits == 0) return false;
      candidates_[q] = bits;
    }
    return true;
  }

  ScreenAnswer run(LazyInterruptScope& interrupt) {
    const std::size_t nq = plan_.steps.size();
    std::size_t q = 0;
    enter(0);
    std::uint32_t polls = 0;
    while (true) {
      const std::uint32_t t = next_candidate(q);
      if (t == kNone) {
        if (q == 0) return ScreenAnswer::no_match;
        --q;
        release(image_[q]);
        continue;
      }
      if ((++polls & 0xFF) == 0 && interrupt.poll()) return ScreenAnswer::interrupted;
      if (q + 1 == nq) return ScreenAnswer::match;
      image_[q] = t;
      take(t);
      ++q;
      enter(q);
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  [[nodiscard]] bool used(std::uint32_t t) const {
    if constexpr (Bits) {
      return ((used_[0] >> t) & 1u) != 0;
    } else {
      return ((used_[t >> 6] >> (t & 63)) & 1u) != 0;
    }
  }
  void take(std::uint32_t t) { used_[t >> 6] |= std::uint64_t{1} << (t & 63); }
  void release(std::uint32_t t) { used_[t >> 6] &= ~(std::uint64_t{1} << (t & 63)); }

  // A fresh start of q's candidates: for an atom without a parent in bit
  // mode, its unused candidates; otherwise a position in a row or the atoms.
  void enter(std::size_t q) {
    position_[q] = 0;
    if constexpr (Bits) {
      if (plan_.steps[q].parent == ScreenStep::kNoParent) position_[q] = candidates_[q] & ~used_[0];
    }
  }

  // Whether target atom t passes query atom q's test and degree.
  [[nodiscard]] bool atom_fits(const ScreenStep& step, std::size_t q, std::uint32_t t) const {
    const AtomTest& test = atom_tests_[q];
    if constexpr (Bits) {
      if (((candidates_[q] >> t) & 1u) == 0) return false;
      if (test.kind == AtomTest::Kind::codes) return true;
    }
    const AtomFacts& facts = atoms_[t];
    return step.degree <= facts.degree && test.holds(facts);
  }

  // Whether each ring closure of q finds its bond at t.
  [[nodiscard]] bool closures_fit(const ScreenStep& step, std::uint32_t t) const {
    if (step.closure_begin == step.closure_end) return true;
    const auto row = row_of(adjacency_, t);
    for (std::uint32_t c = step.closure_begin; c < step.closure_end; ++c) {
      const ScreenClosure& closure = plan_.closures[c];
      const std::uint64_t image = image_[closure.atom];
      const model::AdjacencyEntry* found = nullptr;
      for (const model::AdjacencyEntry& entry : row) {
        if (entry.neighbor.value == image) {
          found = &entry;
          break;
        }
      }
      if (found == nullptr || !bond_tests_[closure.bond].holds(bonds_, found->bond.value)) {
        return false;
      }
    }
    return true;
  }

  // The next candidate of q past its position, or kNone.
  std::uint32_t next_candidate(std::size_t q) {
    const ScreenStep& step = plan_.steps[q];
    std::uint64_t position = position_[q];
    std::uint32_t found = kNone;
    if (step.parent == ScreenStep::kNoParent) {
      if constexpr (Bits) {
        // The position holds the candidates not yet tried.
        while (position != 0) {
          const auto t = static_cast<std::uint32_t>(std::countr_zero(position));
          position &= position - 1;
          if (atom_fits(step, q, t) && closures_fit(step, t)) {
            found = t;
            break;
          }
        }
      } else {
        const std::uint64_t nt = atoms_.size();
        while (position < nt) {
          const auto t = static_cast<std::uint32_t>(position++);
          if (!used(t) && atom_fits(step, q, t) && closures_fit(step, t)) {
            found = t;
            break;
          }
        }
      }
    } else {
      const auto row = row_of(adjacency_, image_[step.parent]);
      const BondTest& bond_test = bond_tests_[step.parent_bond];
      while (position < row.size()) {
        const model::AdjacencyEntry& entry = row[position++];
        const auto t = static_cast<std::uint32_t>(entry.neighbor.value);
        if (!used(t) && atom_fits(step, q, t) && bond_test.holds(bonds_, entry.bond.value) &&
            closures_fit(step, t)) {
          found = t;
          break;
        }
      }
    }
    position_[q] = position;
    return found;
  }

  const ScreenPlan& plan_;
  const AtomTest* atom_tests_;
  const BondTest* bond_tests_;
  std::span<const AtomFacts> atoms_;
  BondFacts bonds_;
  const model::Adjacency& adjacency_;
  // Only the entries of placed atoms and the words of the target's atoms
  // are read.
  std::array<std::uint32_t, ScreenPlan::kMostAtoms> image_;
  std::array<std::uint64_t, ScreenPlan::kMostAtoms> position_;
  std::array<std::uint64_t, ScreenPlan::kMostAtoms> candidates_;
  std::array<std::uint64_t, Bits ? 1 : ScreenPlan::kMostTargetAtoms / 64> used_{};
};

}  // namespace

ScreenAnswer screen_for_match(const ScreenPlan& plan, const AtomTest* atom_tests,
                              const BondTest* bond_tests, const TargetSummary& summary,
                              std::span<const AtomFacts> atoms, BondFacts bonds,
                              const model::Adjacency& adjacency, LazyInterruptScope& interrupt) {
  if (!plan.decided || plan.steps.empty() || plan.steps.size() > atoms.size() ||
      atoms.size() > ScreenPlan::kMostTargetAtoms) {
    return ScreenAnswer::cannot_answer;
  }
  if (summary.code_atoms_kept && atoms.size() <= 64) {
    ScreenSearch<true> search(plan, atom_tests, bond_tests, atoms, bonds, adjacency);
    if (!search.find_candidates(summary)) return ScreenAnswer::no_match;
    return search.run(interrupt);
  }
  ScreenSearch<false> search(plan, atom_tests, bond_tests, atoms, bonds, adjacency);
  return search.run(interrupt);
}

}  // namespace tarvex::search
