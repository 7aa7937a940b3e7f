// Label orientation: when two atom labels overlap, one of them is laid out
// again on each of three other sides of its atom in a fixed order, and stays
// on the first side where it touches neither another label nor a drawn bond.
// The geometric tests it needs (label against label, segment against box,
// wedge triangle against box) serve the radical marks too.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/box_grid.hpp"
#include "draw/drawing_model.hpp"

namespace tarvex::draw {

// True when a corner of a rect of one label lies inside (or on) a rect of
// the other; boxes that only cross each other do not touch.
bool labels_clash(const AtomLabel& first, const AtomLabel& second);

// True when the segment a-b crosses one of the box's four edges; a segment
// wholly inside the box does not.
bool segment_crosses_box(const Box& box, Point a, Point b);

// True when the triangle and the character box (rect at its anchor) overlap:
// a vertex inside the box, a box corner inside the triangle or crossing edges.
bool triangle_hits_rect(const StringRect& rect, Point anchor, Point p0, Point p1, Point p2);

// True when some bond line, wedge triangle or shape segment touches one of
// the label's boxes (arrows and highlight shapes are not tested).
bool label_hits_bonds(const DrawingState& state, const AtomLabel& label);

// The span of a label's boxes; a label without boxes has an empty span
// (minimum above maximum), apart from every other.
BoxExtent label_span(const std::optional<AtomLabel>& label);

// The union of the spans the atom's label has now and would have on each
// side `reorient_label` may give it: the most it may cover while labels are
// reoriented.
BoxExtent label_reach(DrawingState& state, std::uint32_t atom);

// How `LabelSurroundings` finds what lies near a box: on grids, or by
// trying every label and bond piece, which costs less than laying out grids
// for the few of a drug-sized drawing. `BySize` tries every one in a drawing
// of a few dozen labels until that has cost about what grids would, then
// lays out grids; more labels are on grids from the start. All give the
// same answers.
enum class SurroundingsLookup : std::uint8_t { BySize, Grids, EveryPiece };

// The labels and the bond pieces (bond lines, wedges, shape segments) of a
// drawing on grids, so that a label is tested against those near it only,
// with the answers of the tests against all of them: the labels by their
// spans and, for the clash test, every box of every label on its own grid
// of cells about one character wide. The bond pieces are fixed; a label
// whose boxes change is moved with `relabelled`. A small drawing is looked
// at whole instead (`SurroundingsLookup`).
class LabelSurroundings {
 public:
  // On grids, measures the labels on every side (through the drawing's
  // measured labels) to know how many boxes each may have.
  explicit LabelSurroundings(DrawingState& state,
                             SurroundingsLookup lookup = SurroundingsLookup::BySize);

  // The labelled atoms above `after` (all when -1) whose spans may meet
  // `span`, ascending: every one with boxes that is not apart from it on
  // either axis, and perhaps some that are.
  void labels_near(const BoxExtent& span, std::int64_t after, std::vector<std::uint32_t>& out);
  // The same for what the atom's label may cover on any side
  // (`label_reach`), above the atom.
  void labels_in_reach(DrawingState& state, std::uint32_t atom, std::vector<std::uint32_t>& out);
  // Whether the label of some atom other than `atom` clashes with `label`
  // (`labels_clash`), `label` standing at the atom's place.
  bool clashes_with_others(const DrawingState& state, std::uint32_t atom, const AtomLabel& label);
  // Lays out the grids when trying every label and piece has cost what that
  // would (`SurroundingsLookup::BySize`); the labels must be as the drawing
  // has them.
  void review(DrawingState& state);
  [[nodiscard]] bool on_grids() const { return on_grids_; }
  // The atom's label, whose boxes were `before`, has changed its boxes.
  void relabelled(const DrawingState& state, std::uint32_t atom,
                  const std::vector<StringRect>& before);
  // The answer of `label_hits_bonds`.
  bool hits_bonds(const DrawingState& state, const AtomLabel& label);
  // The atom's label, on the side `from`, found no free side among those
  // whose boxes span `tried`. While no label box in that span changes, a
  // new attempt from the same side fails the same way and leaves the label
  // as it is: `fails_as_before` says so.
  void note_failure(std::uint32_t atom, LabelOrientation from, const BoxExtent& tried);
  [[nodiscard]] bool fails_as_before(std::uint32_t atom, LabelOrientation from) const;
  // Whether the box (rect at its anchor) meets a box of any label
  // (`rects_intersect`), and whether a bond line or wedge triangle touches
  // it: the tests of a radical mark's place.
  bool box_meets_labels(const DrawingState& state, const StringRect& rect, Point anchor);
  bool box_meets_lines_or_wedges(const DrawingState& state, const StringRect& rect, Point anchor);

 private:
  // A bond line, a wedge, or one segment of a shape.
  struct Piece {
    enum class Kind : std::uint8_t { Line, Wedge, ShapeSegment } kind;
    std::uint32_t index;
    std::uint32_t segment;
  };
  void lay_out_grids(DrawingState& state);
  void spend(std::size_t tries);
  void enter_boxes(const DrawingState& state, std::uint32_t atom);
  // Whether a box of the label of an atom other than `atom` meets the box.
  bool meets_other_labels(const DrawingState& state, std::int64_t atom, const StringRect& rect,
                          Point anchor);
  bool piece_touches(const DrawingState& state, const Piece& piece, const Box& box,
                     const StringRect& rect, Point anchor) const;
  // Whether a bond line, wedge or (with `with_shapes`) shape segment
  // touches the box.
  bool touches_box(const DrawingState& state, const StringRect& rect, Point anchor,
                   bool with_shapes);

  // Whether the grids below are laid out; else every labelled atom, in
  // order, and every piece are tried, until the tries left run out.
  SurroundingsLookup lookup_;
  bool on_grids_ = true;
  std::vector<std::uint32_t> labelled_;
  std::size_t pieces_tried_ = 0;
  std::size_t tries_left_ = 0;
  BoxGrid labels_;
  // The boxes of the atom's label have the ids from first_box_[atom], as
  // many as it may have on any side; a label with more boxes than that (none
  // from the sides measured) is tested whole instead.
  std::vector<std::uint32_t> first_box_;
  std::vector<std::uint32_t> box_owner_;
  BoxGrid boxes_;
  std::vector<std::uint8_t> unboxed_;
  struct Failure {
    bool noted = false;
    LabelOrientation from = LabelOrientation::C;
    BoxExtent tried;
    std::uint64_t at = 0;  // the box grid's change count then
  };
  std::vector<Failure> failures_;
  std::vector<std::uint32_t> unboxed_atoms_;
  std::vector<Piece> pieces_;
  // The bond lines and shape segments, which touch a box by crossing an
  // edge, and the wedges, which may lie inside it.
  BoxGrid segment_grid_;
  BoxGrid wedge_grid_;
};

// Moves the atom's label to the first free side of the three after its own
// (N: S, E, W; E: W, N, S; S: N, W, E; W: E, S, N). A bare two-letter
// element symbol is never moved. When every side clashes the label keeps its
// former orientation and false is returned. The surroundings must hold the
// drawing's labels as they are; a moved label is moved there too.
bool reorient_label(DrawingState& state, std::uint32_t atom, LabelSurroundings& surroundings);
// The same with surroundings gathered for this one call.
bool reorient_label(DrawingState& state, std::uint32_t atom);

}  // namespace tarvex::draw
