// How badly a ring system is drawn, for choosing between drawings of it.
//
// The penalty of a sketch (placed atoms with their positions) adds:
//   - 10000 per pair of ring bonds crossing at a point inside both;
//   - 100 per bond leaving the system from an atom whose natural direction
//     (the middle of the widest gap between its bonds inside the sketch,
//     one bond length long) crosses a bond of the sketch or passes within
//     half a bond of another atom, as happens to substituents of atoms drawn
//     inside a ring;
//   - 20 per pair of atoms closer than half a bond.
// Lower is better. With a focus, only the terms a focus atom takes part in
// count (a bond with a focus end, a leaving direction from or next to a
// focus atom, a pair with a focus atom; a leaving direction from any other
// atom is then checked against focus bonds and atoms only): drawings that
// differ only in the focus atoms compare the same way.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

// Placed atoms and their positions, ascending by atom.
using Sketch = std::vector<std::pair<std::uint64_t, Point2D>>;

Sketch sketch_of(const EmbeddedFragment& fragment);

// The sketch with more atoms added (or moved).
Sketch with_atoms(Sketch sketch, std::span<const std::uint64_t> atoms,
                  std::span<const Point2D> points);

// A bond of a sketch between the atoms it joins, with its bounding box: two
// bonds whose boxes are apart do not cross (the first test
// segments_properly_cross makes), so far pairs are passed over cheaply.
struct SketchBond {
  std::uint64_t first_atom;
  std::uint64_t second_atom;
  Point2D first;
  Point2D second;
  double low_x;
  double high_x;
  double low_y;
  double high_y;
};

SketchBond sketch_bond(std::uint64_t first_atom, std::uint64_t second_atom, Point2D first,
                       Point2D second);

std::uint64_t system_penalty(const model::TopologyBlock& topology, const Sketch& sketch,
                             std::span<const std::uint64_t> focus = {});

// The focused penalty of one base sketch with a run of new atoms (the
// focus, none of them in the base) at many candidate places:
// `(*this)(points)` is system_penalty(topology, with_atoms(base, atoms,
// points), atoms). What involves base atoms alone is worked out once.
class FocusedPenalty {
 public:
  FocusedPenalty(const model::TopologyBlock& topology, const Sketch& base,
                 std::span<const std::uint64_t> atoms);
  [[nodiscard]] std::uint64_t operator()(std::span<const Point2D> points) const;

 private:
  using Segment = SketchBond;
  struct Stub {
    std::uint64_t atom;
    std::uint64_t count;
    Point2D from;
    Point2D to;
  };
  // Where a neighbour of an atom lies: in the base (its place there), among
  // the new atoms (its place among them), or outside the sketch.
  struct Neighbour {
    bool in_base;
    std::size_t place;
  };
  const model::TopologyBlock* topology_;
  const Sketch* base_;
  std::vector<std::uint64_t> atoms_;
  // Bonds between base atoms, and the leaving directions of base atoms with
  // no new neighbour.
  std::vector<Segment> fixed_segments_;
  std::vector<Stub> fixed_stubs_;
  // Base atoms with a new neighbour: their leaving direction moves.
  std::vector<std::size_t> touched_;
  // Per new atom and per touched atom, its neighbours in the sketch.
  std::vector<std::vector<Neighbour>> new_neighbours_;
  std::vector<std::vector<Neighbour>> touched_neighbours_;
  std::vector<std::uint64_t> new_leaving_;
  std::vector<std::uint64_t> touched_leaving_;
  // Every base coordinate lies within the range the box tests allow.
  bool base_boxed_ = true;
  // Working rows of one evaluation, kept between evaluations.
  mutable std::vector<Segment> moving_;
  mutable std::vector<Stub> stubs_;
  mutable std::vector<double> angles_;
};

}  // namespace tarvex::depict
