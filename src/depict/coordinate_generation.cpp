#include "depict/coordinate_generation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/interrupt.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "depict/canonical_numbering.hpp"
#include "depict/cleanup.hpp"
#include "depict/depiction_rank.hpp"
#include "depict/flip_sampling.hpp"
#include "depict/initial_layout.hpp"

namespace tarvex::depict {

namespace {

using errors::Coordinate2DError;

constexpr std::string_view kStereochemDone = "_StereochemDone";

// Layouts of molecules this small take milliseconds at most.
constexpr std::uint64_t kAtomsWithoutInterruptScope = 500;

Coordinate2DError fragment_error(DepictError error) {
  return Coordinate2DError(Coordinate2DError::Fragment{std::move(error)});
}

struct Box2D {
  double min_x = 1e8;
  double max_x = -1e8;
  double min_y = 1e8;
  double max_y = -1e8;
};

// The bounding box of a fragment; a NaN coordinate never replaces a bound.
Box2D bounding_box(const EmbeddedFragment& fragment) {
  Box2D box;
  for (const auto& [index, atom] : fragment.atoms) {
    if (atom.position.x < box.min_x) box.min_x = atom.position.x;
    if (atom.position.x > box.max_x) box.max_x = atom.position.x;
    if (atom.position.y < box.min_y) box.min_y = atom.position.y;
    if (atom.position.y > box.max_y) box.max_y = atom.position.y;
  }
  return box;
}

void translate(EmbeddedFragment& fragment, Point2D shift) {
  for (auto& [index, atom] : fragment.atoms) atom.position += shift;
}

// Centres the fragment and turns its direction of largest spread onto the
// x axis.
void orient_canonically(EmbeddedFragment& fragment) {
  Point2D centroid;
  for (const auto& [index, atom] : fragment.atoms) centroid += atom.position;
  centroid = (1.0 / static_cast<double>(fragment.atoms.size())) * centroid;
  double sxx = 0.0;
  double syy = 0.0;
  double sxy = 0.0;
  for (auto& [index, atom] : fragment.atoms) {
    atom.position = atom.position - centroid;
    sxx += atom.position.x * atom.position.x;
    syy += atom.position.y * atom.position.y;
    sxy += atom.position.x * atom.position.y;
  }
  const double r = std::sqrt(4.0 * sxy * sxy + (sxx - syy) * (sxx - syy));
  const double vx = 2.0 * sxy;
  const double vy = syy - sxx + r;
  const double m = std::sqrt(vx * vx + vy * vy);
  if (m <= 1e-4) return;
  transform_fragment(fragment, Transform2D{{vx / m, vy / m, 0.0, -vy / m, vx / m, 0.0}});
}

// Places the fragments after the first beside the layout: to the right
// while the used area is at least as tall as wide, above it otherwise, with
// a gap of 1.0. The direction follows the used area's corners; the offsets
// follow the extent of everything placed so far, so that a fragment never
// lands on one placed earlier.
void pack_fragments(std::vector<EmbeddedFragment>& fragments) {
  const Box2D first = bounding_box(fragments[0]);
  const Point2D lower{first.min_x, first.min_y};
  Point2D upper{first.max_x, first.max_y};
  Point2D covered = upper;
  for (std::size_t i = 1; i < fragments.size(); ++i) {
    const Box2D box = bounding_box(fragments[i]);
    Point2D shift;
    if (upper.y - lower.y >= upper.x - lower.x) {
      shift = {covered.x - box.min_x + 1.0, 0.0};
      upper.x += box.max_x - box.min_x + 1.0;
    } else {
      shift = {0.0, covered.y - box.min_y + 1.0};
      upper.y += box.max_y - box.min_y + 1.0;
    }
    translate(fragments[i], shift);
    covered.x = std::max({covered.x, upper.x, box.max_x + shift.x});
    covered.y = std::max({covered.y, upper.y, box.max_y + shift.y});
  }
}

}  // namespace

std::expected<model::Conformer2D, Coordinate2DError> orient_pack_and_collect(
    std::vector<EmbeddedFragment>& fragments, const Coordinate2DParams& params,
    std::uint64_t atom_count) {
  if (params.canonical_orientation && params.coordinate_map.empty()) {
    for (EmbeddedFragment& fragment : fragments) {
      if (fragment.atoms.size() >= 2) orient_canonically(fragment);
    }
  }
  if (fragments.size() >= 2) pack_fragments(fragments);
  for (const auto& [atom, point] : params.coordinate_map) {
    if (atom >= atom_count) return std::unexpected(fragment_error(atom_out_of_range(atom, atom_count)));
  }
  if (params.coordinate_map.size() == 1) {
    const auto& [atom, point] = *params.coordinate_map.begin();
    Point2D current;
    for (const EmbeddedFragment& fragment : fragments) {
      const auto found = fragment.atoms.find(atom);
      if (found != fragment.atoms.end()) current = found->second.position;
    }
    for (EmbeddedFragment& fragment : fragments) translate(fragment, point - current);
  }
  std::vector<std::array<double, 2>> rows(atom_count, {0.0, 0.0});
  for (const EmbeddedFragment& fragment : fragments) {
    for (const auto& [index, atom] : fragment.atoms) {
      if (index < rows.size()) rows[index] = {atom.position.x, atom.position.y};
    }
  }
  if (rows.size() != atom_count) {
    return std::unexpected(Coordinate2DError(Coordinate2DError::CoordinateValidation{
        model::CoordinateBlockError::RowCount{"2D", 0, rows.size(), atom_count}}));
  }
  return model::Conformer2D{0, std::move(rows), {}};
}

std::expected<model::Conformer2D, Coordinate2DError> compute_2d_coords(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const Coordinate2DParams& params) {
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) {
    return std::unexpected(
        Coordinate2DError(Coordinate2DError::PropertyCache{std::move(valences.error())}));
  }
  const std::uint64_t n = topology.atoms.size();
  for (const auto& [atom, point] : params.coordinate_map) {
    if (atom >= n) return std::unexpected(fragment_error(atom_out_of_range(atom, n)));
  }
  // A large molecule's clean-up can take seconds: a Ctrl-C ends it (the
  // stages poll the interrupt flag before their collision searches) and
  // fails the layout, rather than passing a half-cleaned one off as done.
  // A small one is over in moments and takes no handler.
  std::optional<InterruptScope> interrupt_scope;
  if (n > kAtomsWithoutInterruptScope) interrupt_scope.emplace();
  const auto interrupted = [] {
    return std::unexpected(Coordinate2DError(Coordinate2DError::Interrupted{}));
  };
  // The layout runs on a copy in canonical atom order, so that its picture
  // does not depend on the order the molecule was written in.
  std::optional<CanonicalCopy> canonical = canonical_copy(topology, *valences);
  const model::TopologyBlock& numbered = canonical ? canonical->topology : topology;
  const core::ValenceRows& numbered_valences = canonical ? canonical->valences : *valences;
  Coordinate2DParams run = params;
  if (canonical) {
    run.coordinate_map.clear();
    for (const auto& [atom, point] : params.coordinate_map) {
      run.coordinate_map[canonical->new_index[atom]] = point;
    }
  }

  // The symmetrized SSSR without the ring decomposition behind it: the
  // layout reads only the rings and their memberships.
  core::RingInfo rings;
  core::init_ring_info(rings, core::RingFindType::NotSearched, numbered.atoms.size(),
                       numbered.bonds.size());
  if (auto found = core::fill_symmetrized_sssr_rings(core::ring_graph_view(numbered), rings, false);
      !found) {
    return std::unexpected(
        Coordinate2DError(Coordinate2DError::RingFinding{std::move(found.error())}));
  }
  // The canonical copy is already the call's own; the molecule's block is
  // copied only when it is laid out as it stands.
  model::TopologyBlock working = canonical ? std::move(canonical->topology) : topology;
  if (properties.prop(kStereochemDone) == nullptr) {
    auto perceived = core::assign_stereochemistry_legacy_topology(
        std::move(working), numbered_valences, rings, false, false);
    if (!perceived) {
      return std::unexpected(
          Coordinate2DError(Coordinate2DError::StereoAssignment{std::move(perceived.error())}));
    }
    working = std::move(*perceived);
  }

  RankCache ranks(working);
  auto laid_out =
      initial_fragment_layout(working, rings, run.coordinate_map, run.use_ring_templates, &ranks);
  if (!laid_out) return std::unexpected(std::move(laid_out.error()));
  std::vector<EmbeddedFragment>& fragments = *laid_out;
  const bool sampling = run.samples > 0 && run.flips_per_sample > 0;
  for (EmbeddedFragment& fragment : fragments) {
    if (interrupt_requested()) return interrupted();
    auto improved =
        sampling ? sample_fragment_flips(fragment, run) : remove_collisions_by_flips(fragment);
    if (!improved) return std::unexpected(fragment_error(std::move(improved.error())));
  }
  for (EmbeddedFragment& fragment : fragments) {
    if (interrupt_requested()) return interrupted();
    if (auto done = relieve_terminal_and_ring_paths(fragment); !done) {
      return std::unexpected(fragment_error(std::move(done.error())));
    }
    if (run.use_path_angle_expansion) {
      if (interrupt_requested()) return interrupted();
      if (auto done = expand_path_angles(fragment); !done) {
        return std::unexpected(fragment_error(std::move(done.error())));
      }
    }
    if (interrupt_requested()) return interrupted();
    if (auto done = untangle_by_flips(fragment); !done) {
      return std::unexpected(fragment_error(std::move(done.error())));
    }
    if (interrupt_requested()) return interrupted();
    if (auto done = spread_stereocentre_neighbours(fragment); !done) {
      return std::unexpected(fragment_error(std::move(done.error())));
    }
  }
  if (interrupt_requested()) return interrupted();
  auto conformer = orient_pack_and_collect(fragments, run, n);
  if (!conformer || !canonical) return conformer;
  std::vector<std::array<double, 2>> rows(n);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    rows[atom] = conformer->coordinates[canonical->new_index[atom]];
  }
  conformer->coordinates = std::move(rows);
  return conformer;
}

}  // namespace tarvex::depict
