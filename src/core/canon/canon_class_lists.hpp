// Partition refinement over linked class lists: the engine behind
// `run_canon_refinement`.
//
// It makes exactly the decisions of the array engine in canon_refine.hpp
// (the same comparisons, the same order of active classes, the same tie
// breaks, so the same partition indices), but keeps each class as a linked
// list of atoms with its partition index in one cell that the class's atoms
// point to, and counts the bonds between every two classes. A class that
// only moves (its neighbours split off before it) then costs nothing per
// atom, and splitting a few changed atoms off a large class costs in
// proportion to those atoms, not to the class: a long chain, which peels
// one pair off its middle class per round, refines in near-linear time
// instead of quadratic time.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/canon/canon_compare.hpp"

namespace tarvex::core {

// While one lives, the class-list refinement on its thread orders the
// stereo groups afresh at every step instead of moving only the groups whose
// sets changed: the same ranks, at a cost in proportion to every group each
// time. For checking the two against each other.
class StereoGroupsOrderedAfresh {
 public:
  StereoGroupsOrderedAfresh();
  ~StereoGroupsOrderedAfresh();
  StereoGroupsOrderedAfresh(const StereoGroupsOrderedAfresh&) = delete;
  StereoGroupsOrderedAfresh& operator=(const StereoGroupsOrderedAfresh&) = delete;
  [[nodiscard]] static bool active();

 private:
  bool outer_;
};

// While one lives, a class-list refinement on its thread without local keys
// (see `refine_classes`) sorts whole every class it would split locally,
// after the comparisons that decide it, as it does when a changed atom sorts
// below the unchanged ones: the same ranks, at a cost in proportion to each
// class. For checking the two against each other.
class ClassesSortedWhole {
 public:
  ClassesSortedWhole();
  ~ClassesSortedWhole();
  ClassesSortedWhole(const ClassesSortedWhole&) = delete;
  ClassesSortedWhole& operator=(const ClassesSortedWhole&) = delete;
  [[nodiscard]] static bool active();

 private:
  bool outer_;
};

// The whole run, as `run_canon_refinement` documents it.
std::expected<void, CanonRankError> run_class_list_refinement(const CanonRankContext& context,
                                                              std::span<CanonAtom> atoms,
                                                              bool break_ties, bool chirality_pass,
                                                              const CanonCompareFlags& flags,
                                                              std::vector<std::int32_t>& order);

}  // namespace tarvex::core
