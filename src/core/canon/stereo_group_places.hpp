// The places of the stereo groups of a refinement run, ordered by their
// member classes.
//
// Atoms of two different AND or OR groups compare by their groups' sets of
// member classes (each class once, ordered by position, compared
// lexicographically, a proper prefix first). The refinement reads each
// group's place in that order from its atoms, so that an atom's key stays
// local to it. A place here is a label: groups with equal sets share one,
// and labels grow with the sets. Labels are not numbered densely, so a group
// whose set changes moves its own label alone: the groups between its old
// place and its new one keep theirs, their order to each other unchanged,
// instead of every later group's number shifting by one. Between two
// orderings a set changes only where a member moved to another class; a
// class that only moves keeps its atoms' order to every other class, since
// a split puts its parts where the class was. So a set is kept as class ids,
// and an ordering looks only at the groups with a member that moved.
//
// The comparison reads only the order of two places, but the refinement's
// course follows where the dense numbers of the places (0, 1, 2, ... over
// the distinct sets) change: a member whose number changes is marked
// changed, and its class is sorted again. So an ordering also reports whose
// number changed: the groups whose set changed, and the groups of the sets
// between the changes, whose numbers shift. The latter are found among the
// live sets alone (those with a member class of two or more atoms): the
// members of the other sets are classes of their own, which no sort splits.
//
// The labels are kept in order by relabelling the smallest window around a
// new set whose density is low enough (the list labelling of Bender et
// al., "Two simplified algorithms for maintaining order in a list", 2002),
// so that each new set relabels a logarithmic number of others on average.
// An atom reads its group's label through a pointer to it, so a relabelled
// set costs nothing per atom.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace tarvex::core {

class StereoGroupPlaces {
  // A set of member classes, ordered by the classes' positions.
  struct SetOrder {
    const std::int32_t* const* start = nullptr;
    bool operator()(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) const;
  };
  struct Node {
    std::int64_t label = 0;
    std::int32_t groups = 0;
    // Listed among the sets that may be live.
    bool listed = false;
  };
  // Ordered by set, with each set's rank among them at hand.
  using Sets = __gnu_pbds::tree<std::vector<std::int32_t>, Node, SetOrder, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;

 public:
  using SetRef = Sets::iterator;

  // What an ordering of the moved groups changed in the dense numbers.
  struct Renumbering {
    // Moved groups whose dense number changed, ascending.
    std::vector<std::int32_t> renumbered;
    // Moved groups whose set changed and whose dense number did not: their
    // order to other groups changed without a new number.
    std::vector<std::int32_t> reordered;
    // Live sets that were there before and whose dense number changed: the
    // groups of each that kept their set were renumbered.
    std::vector<SetRef> shifted;
  };

  StereoGroupPlaces() = default;
  // A copy (a trial refinement's) keeps the groups and nothing of the
  // ordering: its labels would order sets by the other run's positions.
  StereoGroupPlaces(const StereoGroupPlaces& other) : members_(other.members_) {}
  StereoGroupPlaces& operator=(const StereoGroupPlaces& other) {
    if (this != &other) {
      members_ = other.members_;
      clear_ordering();
    }
    return *this;
  }

  // The groups of a run: per group, its member atoms, ascending. No
  // ordering is made yet.
  void reset(std::vector<std::vector<std::int32_t>> members);
  void clear();

  [[nodiscard]] bool empty() const { return members_.empty(); }
  [[nodiscard]] std::size_t size() const { return members_.size(); }
  [[nodiscard]] std::span<const std::int32_t> members(std::size_t group) const { return members_[group]; }

  // Whether an ordering is kept that every change since was noted to.
  [[nodiscard]] bool ordered() const { return ordered_; }
  void forget_ordering() { ordered_ = false; }

  // A member of `group` moved to another class.
  void note_moved(std::int32_t group) {
    if (!ordered_ || moved_[group] != 0) return;
    moved_[group] = 1;
    moved_groups_.push_back(group);
  }

  // Orders every group afresh from the classes `cls` of the atoms and the
  // positions `start` of the classes (read through the pointers, which must
  // stay valid while the ordering is kept). Returns each group's place as a
  // dense number: equal sets share one, and the numbers grow with the sets.
  std::vector<std::int32_t> order_every_group(const std::int32_t* const* cls, const std::int32_t* const* start);

  // Orders the groups with a member that moved since the last ordering
  // again; every other two groups keep their order. `live_class` tells
  // whether a class has two or more atoms.
  Renumbering order_moved_groups(const std::function<bool(std::int32_t)>& live_class);

  // The cell holding the label of `group`: valid until the group's next
  // ordering, or the end of this ordering.
  [[nodiscard]] const std::int64_t* label_cell(std::size_t group) const { return &node_of_[group]->second.label; }
  // Whether `group` has `set` now, and whether its set changed in the last
  // ordering.
  [[nodiscard]] bool has_set(std::size_t group, SetRef set) const { return node_of_[group] == set; }
  [[nodiscard]] bool changed_set(std::size_t group) const { return changed_[group] != 0; }

 private:
  void clear_ordering();
  void member_classes(std::size_t group, std::vector<std::int32_t>& out) const;
  void label_new_set(SetRef set);
  void list_if_live(SetRef set, const std::function<bool(std::int32_t)>& live_class);

  std::vector<std::vector<std::int32_t>> members_;
  bool ordered_ = false;
  const std::int32_t* const* cls_ = nullptr;
  const std::int32_t* const* start_ = nullptr;
  Sets sets_;
  std::vector<SetRef> node_of_;
  std::vector<std::uint8_t> moved_;
  std::vector<std::int32_t> moved_groups_;
  // Per group, whether its set changed in the last ordering; the sets that
  // may be live (a listed set may have died since: classes only shrink).
  std::vector<std::uint8_t> changed_;
  std::vector<std::int32_t> changed_groups_;
  std::vector<SetRef> live_;
};

}  // namespace tarvex::core
