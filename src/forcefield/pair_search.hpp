// Non-bonded pair lists that follow the geometry. A force field's pairs
// within a cut-off are found through a grid of cubic cells at least the
// search radius wide (`PointGrid`), so that finding them costs time in
// proportion to the atoms times their neighbours rather than to every pair;
// a list built at its cut-off plus a skin stays valid until some point has
// moved half the skin from where it stood at the build (`PairListTracker`),
// which is when the list is built again. Terms farther apart than their
// cut-off at the coordinates evaluated still count for nothing, so that an
// energy depends on those coordinates alone, never on the list's history.
// Private to the force-field folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvex::forcefield {

// How much farther than its cut-off a rebuilt pair list reaches (angstrom):
// a list lasts until a point has moved half of it.
inline constexpr double kPairListSkin = 2.0;

// The points of x, y, z triples binned into cells; candidates_after(i)
// gives every point j > i in the cells next to point i's, which holds every
// point within `radius` of it (and others farther). With a radius or a
// coordinate that is not finite every later point is a candidate. The grid
// keeps its cells no more numerous than the points, widening them when the
// points spread far apart. Given a group per point (the fragments of a
// molecule whose pairs between fragments do not count), each group gets a
// grid of its own and a point's candidates are those of its group.
class PointGrid {
 public:
  PointGrid(std::span<const double> xyz, double radius, std::span<const std::uint64_t> group = {});

  // The candidates j > i of point i, ascending, into `out` (cleared first).
  void candidates_after(std::uint32_t i, std::vector<std::uint32_t>& out) const;

  // The longest diagonal of a group's bounding box (infinite when a
  // coordinate is not finite): no two points of a group lie farther apart.
  [[nodiscard]] double diagonal() const { return diagonal_; }

 private:
  // The grid of one group; its points are numbered in the group, in the
  // order of their indices.
  struct Cells {
    std::uint32_t points = 0;
    bool every_pair = false;
    std::size_t dims[3] = {1, 1, 1};
    std::vector<std::uint32_t> cell_of;     // per point of the group
    std::vector<std::uint32_t> cell_start;  // per cell, into members; one past the last
    std::vector<std::uint32_t> members;     // the group's points by cell, ascending within a cell
  };
  static double bin(Cells& cells, std::span<const double> xyz, std::span<const std::uint32_t> point, double radius);

  std::vector<Cells> groups_;
  std::vector<std::uint32_t> group_of_;   // per point
  std::vector<std::uint32_t> local_;      // per point: its number in its group
  std::vector<std::uint32_t> group_start_;  // per group, into global_; one past the last
  std::vector<std::uint32_t> global_;     // the points of each group, ascending
  double diagonal_ = 0.0;
};

// Where a pair list stands against the coordinates it was built at.
struct PairListTracker {
  std::vector<double> reference;  // the coordinates of the last build
  double margin = 0.0;            // how much farther than the cut-off the list reaches
  bool complete = false;          // the list holds every pair it could ever need

  // Whether the list must be built again before `xyz` is evaluated: some
  // point has moved so far that a pair beyond the list's reach may have
  // come within its cut-off.
  [[nodiscard]] bool stale(std::span<const double> xyz) const;
  void built(std::span<const double> xyz, double reached_beyond_cutoff, bool holds_every_pair);
};

// Per atom, the atoms with a larger index close to it in the bond graph,
// each with its number of bonds away (1, 2 or 3): the pairs a non-bonded
// list leaves out or scales.
struct NearAtoms {
  std::vector<std::uint32_t> start;  // per atom, into atom and bonds; one past the last
  std::vector<std::uint32_t> atom;
  std::vector<std::uint8_t> bonds;
};

// The near atoms of one atom at a time, marked in a row of one byte per
// atom (0: not near), for that atom's candidates to be looked up in.
class NearAtomMarks {
 public:
  NearAtomMarks(const NearAtoms& near, std::size_t atoms) : near_(near), marks_(atoms, 0) {}
  // Marks the near atoms of i, unmarking those of the atom marked before.
  void mark(std::uint32_t i) {
    if (marked_) set(current_, 0);
    current_ = i;
    marked_ = true;
    set(i, 1);
  }
  [[nodiscard]] std::uint8_t bonds_to(std::uint32_t j) const { return marks_[j]; }

 private:
  void set(std::uint32_t i, std::uint8_t on) {
    for (std::uint32_t e = near_.start[i]; e < near_.start[i + 1]; ++e) {
      marks_[near_.atom[e]] = on != 0 ? near_.bonds[e] : 0;
    }
  }
  const NearAtoms& near_;
  std::vector<std::uint8_t> marks_;
  std::uint32_t current_ = 0;
  bool marked_ = false;
};

}  // namespace tarvex::forcefield
