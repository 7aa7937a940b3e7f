// Multiple-bond geometry: a bond of order `Double` or `Aromatic` is drawn
// as two lines, the second offset by the multiple-bond offset W to the side
// where it reads best: inside its ring, toward the substituents, or both
// lines centred on the bond when there is no better side (cumulenes, two
// terminal atoms, a terminal atom on a branched one). Inner lines stop on
// the bisector of the angle at each end so they neither poke out of a ring
// corner nor cross a neighbouring bond; a crossed double bond keeps its two
// lines crossed; aromatic second lines are dashed; halves are coloured by
// element; a terminal atom's label moves onto the middle of the pair.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "draw/drawing_model.hpp"
#include "model/atom.hpp"

namespace tarvex::draw {

struct Segment {
  Point start;
  Point end;
};

// Appends the lines of the double or aromatic bond at `bond_index`;
// `rings` is absent when no ring information is at hand.
void make_double_bond_lines(DrawingState& state, std::span<const model::Atom> atoms,
                            std::span<const model::Bond> bonds, const core::RingInfo* rings,
                            std::size_t bond_index);

// Both lines of a double bond with a terminal atom, running from A to B.
std::pair<Segment, Segment> terminal_double_bond_lines(DrawingState& state,
                                                       std::span<const model::Bond> bonds,
                                                       std::uint32_t a, std::uint32_t b,
                                                       double offset);

// The second line of a double bond offset toward the substituents.
Segment side_double_bond_line(const DrawingState& state, std::span<const model::Bond> bonds,
                              std::uint32_t a, std::uint32_t b, double offset);

// The end at P of a line parallel to P-Q offset by `offset` on N's side,
// cut at the bisector of the angle N-P-Q when `truncate` is set.
Point double_bond_end(std::span<const Point> coords, std::uint32_t n, std::uint32_t p,
                      std::uint32_t q, double offset, bool truncate);

// A neighbour of P other than Q whose bond is not colinear with P-Q; `kept`
// may hold the bonds' rows (see `visit_bonds_at`).
std::optional<std::uint32_t> off_axis_neighbour(std::span<const model::Bond> bonds,
                                                std::span<const Point> coords, std::uint32_t p,
                                                std::uint32_t q,
                                                const DrawingState* kept = nullptr);

}  // namespace tarvex::draw
