// The embedded fragment: a piece of a 2D layout whose atoms already have
// positions relative to each other.
//
// A layout starts several fragments (ring systems, stereo double bonds,
// non-tetrahedral centres, caller-fixed atoms), grows one by adding chain
// atoms around its attach points, and merges the others into it through
// shared atoms until one fragment holds each connected component. Besides the
// positions a fragment keeps what growing needs: per atom the neighbours
// still to place, the angle already used around it, the side new atoms go
// to; and the attach points to grow from next. Fragments are moved as rigid
// bodies (transform, mirror). Every pass over a fragment's atoms runs in
// ascending atom index, so ties in the layout are broken by that order.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "depict/geometry.hpp"
#include "depict/depict_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

// The error of every fragment operation.
using DepictError = errors::Coordinate2DLayoutError;

class RankCache;

// One atom of a fragment.
struct EmbeddedAtom {
  // The embedded neighbour this atom was attached to (for a ring atom the
  // previous ring atom; for a seeded stereo double bond the other end).
  std::optional<std::uint64_t> first_neighbour;
  // The other embedded neighbour bounding the angle already used: the next
  // ring atom, or the neighbour placed last.
  std::optional<std::uint64_t> second_neighbour;
  // The stereo reference atom on this side of a seeded stereo double bond.
  std::optional<std::uint64_t> stereo_neighbour;
  // Neighbours not embedded yet, in the order they will be placed.
  std::vector<std::uint64_t> pending;
  // Angle already spanned by the embedded neighbours; -1 when not set.
  double angle = -1.0;
  Point2D position;
  // A direction moved with the atom: the less crowded side of a chain atom,
  // or the side that encodes a seeded double bond's configuration.
  Point2D normal;
  // Sum of 1/d^2 over the fragment's other atoms at the last collision pass;
  // -1 before any.
  double crowding = -1.0;
  // Direction neighbours are placed around the atom: 0 not fixed, +1 or -1.
  std::int32_t turn = 0;
  // Whether `normal` was taken as the clockwise perpendicular; every mirror
  // operation toggles it.
  bool clockwise = true;
  // Placed by the caller (or a template): partial mirrors leave it alone.
  bool fixed = false;
};

// Atoms of a fragment by atom index, iterated in ascending order.
using FragmentAtoms = std::map<std::uint64_t, EmbeddedAtom>;

struct EmbeddedFragment {
  // Atoms with neighbours still to place, in depiction-rank order.
  std::vector<std::uint64_t> attach_points;
  // Borrowed for the fragment's life; fragments share a topology only when
  // they point at the same block.
  const model::TopologyBlock* topology = nullptr;
  const core::RingInfo* ring_info = nullptr;
  FragmentAtoms atoms;
  // Taken as the starting fragment of a component and grown.
  bool done = false;
  // Depiction-rank keys shared by the fragments of one layout run; null
  // computes every key afresh.
  RankCache* ranks = nullptr;

  [[nodiscard]] bool holds(std::uint64_t atom) const { return atoms.contains(atom); }
  [[nodiscard]] std::uint64_t atom_count() const { return topology->atoms.size(); }
};

// A fragment with no atoms over the given molecule.
EmbeddedFragment empty_fragment(const model::TopologyBlock& topology,
                                const core::RingInfo& ring_info, RankCache* ranks = nullptr);

// Mirrors one atom across the line through a and b: its position, the tip of
// its normal (position + normal) and its `clockwise` bit.
void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b);
void mirror_atom(EmbeddedAtom& atom, const LineMirror& mirror);

// Applies `transform` to every atom's position and to the tip of its normal.
void transform_fragment(EmbeddedFragment& fragment, const Transform2D& transform);

// Mirrors every atom (fixed ones included) across the line through p and q.
void mirror_fragment(EmbeddedFragment& fragment, Point2D p, Point2D q);

// The record of an atom that must be in the fragment, or AtomNotEmbedded.
std::expected<EmbeddedAtom*, DepictError> embedded(EmbeddedFragment& fragment,
                                                   std::uint64_t atom);
std::expected<const EmbeddedAtom*, DepictError> embedded(const EmbeddedFragment& fragment,
                                                         std::uint64_t atom);

// The error constructors used throughout the layout.
DepictError atom_not_embedded(std::uint64_t atom);
DepictError atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count);

}  // namespace tarvex::depict
