#include "search/screen_search.hpp"

#include <algorithm>
#include <array>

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

class ScreenSearch {
 public:
  ScreenSearch(const ScreenPlan& plan, const AtomTest* atom_tests, const BondTest* bond_tests,
               std::span<const AtomFacts> atoms, BondFacts bonds, const model::Adjacency& adjacency)
      : plan_(plan), atom_tests_(atom_tests), bond_tests_(bond_tests), atoms_(atoms),
        bonds_(bonds), adjacency_(adjacency) {
    std::fill_n(used_.begin(), (atoms.size() + 63) / 64, std::uint64_t{0});
  }

  ScreenAnswer run(LazyInterruptScope& interrupt) {
    const std::size_t nq = plan_.steps.size();
    std::size_t q = 0;
    position_[0] = 0;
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
      position_[q] = 0;
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  [[nodiscard]] bool used(std::uint32_t t) const { return ((used_[t >> 6] >> (t & 63)) & 1u) != 0; }
  void take(std::uint32_t t) { used_[t >> 6] |= std::uint64_t{1} << (t & 63); }
  void release(std::uint32_t t) { used_[t >> 6] &= ~(std::uint64_t{1} << (t & 63)); }

  // Whether target atom t passes query atom q's atom test and degree.
  [[nodiscard]] bool atom_fits(const ScreenStep& step, std::size_t q, std::uint32_t t) const {
    const AtomFacts& facts = atoms_[t];
    return step.degree <= facts.degree && atom_tests_[q].holds(facts);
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
      if (found == nullptr || !bond_tests_[closure.bond].holds(bonds_[found->bond.value])) {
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
      const std::uint64_t nt = atoms_.size();
      while (position < nt) {
        const auto t = static_cast<std::uint32_t>(position++);
        if (!used(t) && atom_fits(step, q, t) && closures_fit(step, t)) {
          found = t;
          break;
        }
      }
    } else {
      const auto row = row_of(adjacency_, image_[step.parent]);
      const BondTest& bond_test = bond_tests_[step.parent_bond];
      while (position < row.size()) {
        const model::AdjacencyEntry& entry = row[position++];
        const auto t = static_cast<std::uint32_t>(entry.neighbor.value);
        if (!used(t) && atom_fits(step, q, t) && bond_test.holds(bonds_[entry.bond.value]) &&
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
  std::array<std::uint64_t, ScreenPlan::kMostTargetAtoms / 64> used_;
};

}  // namespace

ScreenAnswer screen_for_match(const ScreenPlan& plan, const AtomTest* atom_tests,
                              const BondTest* bond_tests, std::span<const AtomFacts> atoms,
                              BondFacts bonds, const model::Adjacency& adjacency,
                              LazyInterruptScope& interrupt) {
  if (!plan.decided || plan.steps.empty() || plan.steps.size() > atoms.size() ||
      atoms.size() > ScreenPlan::kMostTargetAtoms) {
    return ScreenAnswer::cannot_answer;
  }
  ScreenSearch search(plan, atom_tests, bond_tests, atoms, bonds, adjacency);
  return search.run(interrupt);
}

}  // namespace tarvex::search
