/*
 * Joins partly laid-out fragments of one molecule into a single one. absorb_overlapping_fragments
 * looks for a fragment sharing atoms with main and passes it to merge_fragments, which moves it
 * onto the reference, settles which side of the shared line it lies on and copies its atoms over.
 * The orient functions compare both fragments in the reference's frame, so the alignment transform
 * must be applied before they run. Only the other fragment is transformed or mirrored.
 */
#include "depict/fragment_merge.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "depict/depiction_rank.hpp"
#include "depict/neighbour_placement.hpp"

namespace tarvex::depict {

namespace {

// Working rows longer than this are released after use.
constexpr std::size_t kKeptPlaces = std::size_t{1} << 16;

// Weight of a distance in the crowding comparison.
double crowding_weight(double d) { return d > 0.001 ? 1.0 / d : 1000.0; }

// Whether the moving atoms mirrored are less crowded against the targets
// than as they are: the sum over moving atoms and targets of the weight of
// their distance drops by more than 1e-4, each sum added in the order of
// the moving atoms, then of the targets.
//
// The lengths are first taken as square roots of squared distances, within
// a few units in the last place of the true lengths: then each weight, and
// each sum as added, lies within (8 + 2 * pairs) units in the last place of
// the sums of weights of the true lengths, and when the difference clears
// 1e-4 by more than that the comparison of the true lengths decides the
// same way. Otherwise (a distance at the weight's step, or out of range,
// or a difference that close to 1e-4) the lengths themselves decide.
bool mirror_is_emptier(const std::vector<Point2D>& targets, const std::vector<Point2D>& moving,
                       const LineMirror& mirror, std::vector<Point2D>& mirrored_places) {
  constexpr double kStep = 0.001;
  constexpr double kUnit = 0x1p-52;
  mirrored_places.clear();
  for (const Point2D p : moving) mirrored_places.push_back(mirror(p));
  bool decided = true;
  // Clears decided when the quick length may pick the wrong weight. Squaring overflows for
  // coordinates differing by more than about 1e154 even where the length is finite, and within one
  // part in 1e9 of the step, rounding could put the length on the wrong side.
  auto quick_weight = [&](Point2D d) {
    const double r = std::sqrt(d.x * d.x + d.y * d.y);
    if (!std::isfinite(r) || (r <= kStep * (1.0 + 1e-9) && r >= kStep * (1.0 - 1e-9))) {
      decided = false;
    }
    return r > kStep ? 1.0 / r : 1000.0;
  };
  double as_is = 0.0;
  double mirrored = 0.0;
  for (std::size_t k = 0; k < moving.size(); ++k) {
    for (const Point2D target : targets) {
      as_is += quick_weight(target - moving[k]);
      mirrored += quick_weight(target - mirrored_places[k]);
    }
  }
  if (decided) {
    const double pairs = static_cast<double>(moving.size()) * static_cast<double>(targets.size());
    // Grows with the pair count because each addition rounds. With 50 pairs and sums of 100 each
    // it is 164 * 2^-52 * 200, about 7.3e-12, so a decided case reaches the second pass only with
    // a gain that close to 1e-4.
    const double margin = (64.0 + 2.0 * pairs) * kUnit * (as_is + mirrored);
    const double gain = as_is - mirrored;
    if (gain - 1e-4 > margin) return true;
    // With no moving atoms, both sums and the margin are 0, so the answer is false and the
    // fragment stays as it is.
    if (1e-4 - gain > margin) return false;
  }
  as_is = 0.0;
  mirrored = 0.0;
  for (std::size_t k = 0; k < moving.size(); ++k) {
    for (const Point2D target : targets) {
      as_is += crowding_weight((target - moving[k]).length());
      mirrored += crowding_weight((target - mirrored_places[k]).length());
    }
  }
  return as_is - mirrored > 1e-4;
}

std::expected<Point2D, DepictError> position_of(const EmbeddedFragment& fragment,
                                                std::uint64_t atom) {
  auto record = embedded(fragment, atom);
  if (!record) return std::unexpected(std::move(record.error()));
  return (*record)->position;
}

// The midpoint of the two neighbours bounding `atom`'s angle.
std::expected<Point2D, DepictError> bounding_midpoint(const EmbeddedFragment& fragment,
                                                      std::uint64_t atom) {
  auto record = embedded(fragment, atom);
  if (!record) return std::unexpected(std::move(record.error()));
  const EmbeddedAtom& m = **record;
  if (!m.first_neighbour || !m.second_neighbour) {
    return std::unexpected(DepictError(
        DepictError::NotEnoughEmbeddedNeighbors{atom, m.first_neighbour ? 1u : 0u}));
  }
  auto first = position_of(fragment, *m.first_neighbour);
  if (!first) return std::unexpected(std::move(first.error()));
  auto second = position_of(fragment, *m.second_neighbour);
  if (!second) return std::unexpected(std::move(second.error()));
  return 0.5 * (*first + *second);
}

}  // namespace

std::expected<void, DepictError> absorb_overlapping_fragments(EmbeddedFragment& main,
                                                              std::vector<EmbeddedFragment>& fragments,
                                                              std::size_t& cursor) {
  // Each round removes one fragment and searches again from the start, because a fragment that
  // shared nothing with main before may overlap the atoms just merged in.
  while (!fragments.empty()) {
    std::size_t chosen = fragments.size();
    std::vector<std::uint64_t> common;
    for (std::size_t i = 0; i < fragments.size() && chosen == fragments.size(); ++i) {
      const EmbeddedFragment& candidate = fragments[i];
      if (candidate.done) continue;
      // The candidate's atoms in ascending order that main holds: the same
      // list as main's atoms that the candidate holds, usually cheaper.
      for (const auto& [index, atom] : candidate.atoms) {
        if (main.holds(index)) common.push_back(index);
      }
      if (!common.empty()) chosen = i;
    }
    if (chosen == fragments.size()) return {};
    if (auto merged = merge_fragments(main, fragments[chosen], common); !merged) return merged;
    // The merge may have appended a second atom to common, and that one is checked here too. An
    // atom with no pending neighbours has nothing left to attach.
    for (const std::uint64_t atom : common) {
      auto record = embedded(main, atom);
      if (!record) return std::unexpected(std::move(record.error()));
      if ((*record)->pending.empty()) std::erase(main.attach_points, atom);
    }
    // Keeps cursor on the same element after the erase: with cursor 3 and chosen 1, the element at
    // 3 moves to 2. When chosen equals cursor, the next fragment slides into its place.
    if (chosen < cursor) --cursor;
    fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  return {};
}

// common must list every atom both fragments hold, since one left out would have its record in
// reference overwritten by the copy loop. The list may grow by one atom here, and other is left in
// its transformed state.
std::expected<void, DepictError> merge_fragments(EmbeddedFragment& reference,
                                                 EmbeddedFragment& other,
                                                 std::vector<std::uint64_t>& common) {
  if (reference.topology != other.topology) {
    return std::unexpected(DepictError(DepictError::MismatchedTopology{}));
  }
  if (common.empty()) return std::unexpected(DepictError(DepictError::NoCommonAtoms{}));
  for (const std::uint64_t atom : common) {
    if (!reference.holds(atom) || !other.holds(atom)) {
      return std::unexpected(atom_not_embedded(atom));
    }
  }

  // Says whose stereo normal decides the side: 1 for other, 2 for reference, 0 for neither. It is
  // set only when a single atom is shared, and reference wins if both have a stereo neighbour.
  int flag = 0;
  bool aligned = false;
  if (common.size() == 1) {
    const std::uint64_t m = common[0];
    const EmbeddedAtom& rm = reference.atoms.at(m);
    const EmbeddedAtom& om = other.atoms.at(m);
    // Extend the join to a bond: one neighbour of m is embedded into the
    // fragment that lacks it.
    std::optional<std::uint64_t> extension;
    bool into_reference = false;
    if (rm.stereo_neighbour) {
      flag = 2;
      extension = rm.first_neighbour;
    } else if (om.stereo_neighbour) {
      flag = 1;
      extension = om.first_neighbour;
      into_reference = true;
    } else {
      extension = rm.first_neighbour;
    }
    if (extension) {
      const std::uint64_t n = *extension;
      auto done = into_reference ? embed_neighbour(reference, n, m) : embed_neighbour(other, n, m);
      if (!done) return done;
      // Counting the neighbour as shared lets the two-atom path below run and keeps the copy loop
      // from replacing its record: {4} with first neighbour 7 becomes {4, 7}.
      common.push_back(n);
    } else {
      auto transform = align_on_one_atom(reference, other, m);
      if (!transform) return std::unexpected(std::move(transform.error()));
      transform_fragment(other, *transform);
      aligned = true;
    }
  }
  if (!aligned) {
    const std::uint64_t s0 = common[0];
    const std::uint64_t s1 = common[1];
    auto transform = align_on_two_atoms(reference, other, s0, s1);
    if (!transform) return std::unexpected(std::move(transform.error()));
    transform_fragment(other, *transform);
    std::expected<void, DepictError> oriented;
    // Two matched points still allow a reflection across the line through them. A stereo neighbour
    // decides first, then crowding if there is no third shared atom, and otherwise the third atom;
    // shared atoms beyond it are not consulted.
    if (flag != 0) {
      oriented = orient_by_stereo_neighbour(reference, other, flag, s0, s1);
    } else if (common.size() == 2) {
      oriented = orient_by_crowding(reference, other, s0, s1);
    } else {
      oriented = orient_by_third_atom(reference, other, s0, s1, common[2]);
    }
    if (!oriented) return oriented;
  }

  for (auto& [index, source] : other.atoms) {
    // Shared atoms keep the reference's position. Only stereo and angle data that other has set
    // are taken over, and the angle travels with the two neighbours that bound it.
    if (std::find(common.begin(), common.end(), index) != common.end()) {
      EmbeddedAtom& target = reference.atoms.at(index);
      if (source.stereo_neighbour) {
        target.stereo_neighbour = source.stereo_neighbour;
        target.normal = source.normal;
        target.clockwise = source.clockwise;
      }
      if (source.angle > 0.0) {
        target.angle = source.angle;
        target.first_neighbour = source.first_neighbour;
        target.second_neighbour = source.second_neighbour;
      }
      continue;
    }
    const bool has_pending = !source.pending.empty();
    reference.atoms[index] = source;
    if (has_pending && std::find(reference.attach_points.begin(), reference.attach_points.end(),
                                 index) == reference.attach_points.end()) {
      reference.attach_points.push_back(index);
    }
  }
  // Runs after the copy loop, so each shared atom is updated against the complete set of merged
  // atoms.
  for (const std::uint64_t atom : common) {
    if (auto done = update_pending_neighbours(reference, atom); !done) return done;
  }
  return {};
}

std::expected<Transform2D, DepictError> align_on_one_atom(const EmbeddedFragment& reference,
                                                          const EmbeddedFragment& other,
                                                          std::uint64_t atom) {
  auto in_reference = embedded(reference, atom);
  if (!in_reference) return std::unexpected(std::move(in_reference.error()));
  auto in_other = embedded(other, atom);
  if (!in_other) return std::unexpected(std::move(in_other.error()));
  auto other_mid = bounding_midpoint(other, atom);
  if (!other_mid) return std::unexpected(std::move(other_mid.error()));
  auto reference_mid = bounding_midpoint(reference, atom);
  if (!reference_mid) return std::unexpected(std::move(reference_mid.error()));
  const Point2D pm = (*in_reference)->position;
  // With less than half the turn used, the other fragment goes opposite the
  // reference's neighbours.
  const Point2D towards = 2.0 * std::numbers::pi - (*in_reference)->angle > std::numbers::pi
                              ? 2.0 * pm - *reference_mid
                              : *reference_mid;
  // The midpoint serves as a direction from the atom. With the atom at the origin and neighbours
  // 120 degrees apart around (0.5, 0), towards is (-0.5, 0). When more than half the turn is used,
  // the midpoint already lies on the free side and is taken as it is.
  return segment_alignment_transform(pm, towards, (*in_other)->position, *other_mid);
}

// Leaves open on which side of the a-b line the fragment lies, which is why merge_fragments
// orients it afterwards.
std::expected<Transform2D, DepictError> align_on_two_atoms(const EmbeddedFragment& reference,
                                                           const EmbeddedFragment& other,
                                                           std::uint64_t a, std::uint64_t b) {
  auto ra = position_of(reference, a);
  if (!ra) return std::unexpected(std::move(ra.error()));
  auto rb = position_of(reference, b);
  if (!rb) return std::unexpected(std::move(rb.error()));
  auto oa = position_of(other, a);
  if (!oa) return std::unexpected(std::move(oa.error()));
  auto ob = position_of(other, b);
  if (!ob) return std::unexpected(std::move(ob.error()));
  return segment_alignment_transform(*ra, *rb, *oa, *ob);
}

std::expected<void, DepictError> orient_by_stereo_neighbour(const EmbeddedFragment& reference,
                                                            EmbeddedFragment& other, int flag,
                                                            std::uint64_t a, std::uint64_t b) {
  auto pa = position_of(reference, a);
  if (!pa) return std::unexpected(std::move(pa.error()));
  auto source = embedded(flag == 1 ? static_cast<const EmbeddedFragment&>(other) : reference, a);
  if (!source) return std::unexpected(std::move(source.error()));
  if (!(*source)->stereo_neighbour) {
    return std::unexpected(DepictError(DepictError::NotEnoughEmbeddedNeighbors{a, 0}));
  }
  const std::uint64_t r = *(*source)->stereo_neighbour;
  Point2D pr;
  // The stereo data come from one fragment and the neighbour's position from the other. For flag
  // 1, a neighbour the reference lacks leaves the orientation as it is; for flag 2, one missing
  // from other is an error.
  if (flag == 1) {
    if (!reference.holds(r)) return {};
    pr = reference.atoms.at(r).position;
  } else {
    auto found = position_of(other, r);
    if (!found) return std::unexpected(std::move(found.error()));
    pr = *found;
  }
  // The neighbour must lie on the side the normal points to. With normal (0, 1) and the neighbour
  // at (0.3, -1) from a, the product is -1, so other is mirrored across the a-b line, which leaves
  // both join atoms in place.
  if (dot((*source)->normal, pr - *pa) < 0.0) {
    auto pb = position_of(reference, b);
    if (!pb) return std::unexpected(std::move(pb.error()));
    mirror_fragment(other, *pa, *pb);
  }
  return {};
}

std::expected<void, DepictError> orient_by_crowding(const EmbeddedFragment& reference,
                                                    EmbeddedFragment& other, std::uint64_t a,
                                                    std::uint64_t b) {
  auto pa = position_of(reference, a);
  if (!pa) return std::unexpected(std::move(pa.error()));
  auto pb = position_of(reference, b);
  if (!pb) return std::unexpected(std::move(pb.error()));
  // The other fragment's atoms new to the reference, against every
  // reference atom.
  thread_local std::vector<Point2D> targets;
  thread_local std::vector<Point2D> moving;
  thread_local std::vector<Point2D> mirrored;
  targets.clear();
  moving.clear();
  for (const auto& [index, atom] : reference.atoms) targets.push_back(atom.position);
  for (const auto& [index, atom] : other.atoms) {
    // Shared atoms lie on the mirror line and would add the same to both sums. Distances inside
    // other do not change when it is mirrored, so they are not counted either.
    if (!reference.holds(index)) moving.push_back(atom.position);
  }
  const bool emptier = mirror_is_emptier(targets, moving, LineMirror(*pa, *pb), mirrored);
  if (targets.capacity() > kKeptPlaces || moving.capacity() > kKeptPlaces) {
    targets = {};
    moving = {};
    mirrored = {};
  }
  if (emptier) mirror_fragment(other, *pa, *pb);
  return {};
}

std::expected<void, DepictError> orient_by_third_atom(const EmbeddedFragment& reference,
                                                      EmbeddedFragment& other, std::uint64_t a,
                                                      std::uint64_t b, std::uint64_t c) {
  auto pa = position_of(reference, a);
  if (!pa) return std::unexpected(std::move(pa.error()));
  auto pb = position_of(reference, b);
  if (!pb) return std::unexpected(std::move(pb.error()));
  auto pc = position_of(reference, c);
  if (!pc) return std::unexpected(std::move(pc.error()));
  auto oc = position_of(other, c);
  if (!oc) return std::unexpected(std::move(oc.error()));
  const Point2D axis = *pb - *pa;
  // Opposite signs mean the two copies of the third atom lie on different sides of the line. With
  // a (0, 0), b (1, 0) and c at (0.5, 1) in reference but (0.5, -1) in other, the product is -1
  // and other is mirrored. A third atom on the line gives 0 and changes nothing.
  if (cross(axis, *oc - *pa) * cross(axis, *pc - *pa) < 0.0) mirror_fragment(other, *pa, *pb);
  return {};
}

}  // namespace tarvex::depict
