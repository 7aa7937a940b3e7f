#include "forcefield/uff/uff_pairs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace tarvex::forcefield {

std::expected<NearAtoms, UffBuildError> uff_near_atoms(const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  for (const model::Bond& bond : topology.bonds) {
    if (bond.begin.value >= n || bond.end.value >= n) {
      return std::unexpected(UffBuildError::NeighborMatrixIndexOutOfRange{n, bond.begin.value, bond.end.value});
    }
  }
  // The bond rows at each atom.
  std::vector<std::uint32_t> start(n + 1, 0);
  for (const model::Bond& bond : topology.bonds) {
    ++start[bond.begin.value + 1];
    ++start[bond.end.value + 1];
  }
  for (std::uint64_t a = 0; a < n; ++a) start[a + 1] += start[a];
  std::vector<std::uint32_t> rows(start[n]);
  std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
  for (std::uint32_t b = 0; b < topology.bonds.size(); ++b) {
    rows[filled[topology.bonds[b].begin.value]++] = b;
    rows[filled[topology.bonds[b].end.value]++] = b;
  }
  const auto other_end = [&](std::uint32_t b, std::uint64_t at) {
    const model::Bond& bond = topology.bonds[b];
    return bond.begin.value == at ? bond.end.value : bond.begin.value;
  };
  // (atom, bonds) per atom, the partner the larger of the two.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> found(n);
  const auto relate = [&](std::uint64_t a, std::uint64_t b, std::uint8_t bonds) {
    if (a == b) return;
    found[std::min(a, b)].emplace_back(static_cast<std::uint32_t>(std::max(a, b)), bonds);
  };
  for (const model::Bond& bond : topology.bonds) relate(bond.begin.value, bond.end.value, 1);
  for (std::uint64_t centre = 0; centre < n; ++centre) {
    for (std::uint32_t x = start[centre]; x < start[centre + 1]; ++x) {
      for (std::uint32_t y = start[centre]; y < start[centre + 1]; ++y) {
        if (rows[x] == rows[y]) continue;
        relate(other_end(rows[x], centre), other_end(rows[y], centre), 2);
      }
    }
  }
  NearAtoms near;
  near.start.reserve(n + 1);
  near.start.push_back(0);
  for (auto& partners : found) {
    std::sort(partners.begin(), partners.end());
    for (std::size_t p = 0; p < partners.size(); ++p) {
      // The first of a partner's entries has its fewest bonds.
      if (p > 0 && partners[p].first == partners[p - 1].first) continue;
      near.atom.push_back(partners[p].first);
      near.bonds.push_back(partners[p].second);
    }
    near.start.push_back(static_cast<std::uint32_t>(near.atom.size()));
    std::vector<std::pair<std::uint32_t, std::uint8_t>>().swap(partners);
  }
  return near;
}

std::uint64_t uff_pair_count(const UffPairSource& source) {
  if (!(source.vdw_threshold > 0.0)) return 0;
  // Pairs of atoms with parameters within each fragment (or the whole
  // molecule), less those bonded or sharing a bonded neighbour.
  std::map<std::uint64_t, std::uint64_t> groups;
  for (std::uint32_t a = 0; a < source.atoms; ++a) {
    if (source.has_params[a] != 0) ++groups[source.ignore_interfragment ? source.fragment[a] : 0];
  }
  std::uint64_t pairs = 0;
  for (const auto& [group, count] : groups) pairs += count * (count - 1) / 2;
  for (std::uint32_t i = 0; i < source.atoms; ++i) {
    for (std::uint32_t e = source.near.start[i]; e < source.near.start[i + 1]; ++e) {
      if (source.has_params[i] != 0 && source.has_params[source.near.atom[e]] != 0) --pairs;
    }
  }
  return pairs;
}

bool uff_collect_pairs(const UffPairSource& source, std::span<const double> xyz, double margin,
                       std::vector<UffVdw>& pairs) {
  pairs.clear();
  const std::uint32_t atoms = std::min<std::uint32_t>(source.atoms, static_cast<std::uint32_t>(xyz.size() / 3));
  double widest = 0.0;
  double narrowest = std::numeric_limits<double>::infinity();
  for (std::uint32_t a = 0; a < atoms; ++a) {
    if (source.has_params[a] == 0) continue;
    widest = std::max(widest, source.x1[a]);
    narrowest = std::min(narrowest, source.x1[a]);
  }
  // No pair reaches farther than the threshold times the largest distance
  // parameter (the geometric mean of two never exceeds the larger).
  // Pairs between fragments are not looked for when they do not count.
  const std::span<const std::uint64_t> groups =
      source.ignore_interfragment ? std::span<const std::uint64_t>(source.fragment) : std::span<const std::uint64_t>();
  const PointGrid grid(xyz.first(std::size_t{3} * atoms), source.vdw_threshold * widest + margin, groups);
  NearAtomMarks marks(source.near, atoms);
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < atoms; ++i) {
    if (source.has_params[i] == 0) continue;
    marks.mark(i);
    grid.candidates_after(i, candidates);
    const double* pi = &xyz[std::size_t{3} * i];
    for (const std::uint32_t j : candidates) {
      if (source.has_params[j] == 0) continue;
      if (source.ignore_interfragment && source.fragment[i] != source.fragment[j]) continue;
      if (marks.bonds_to(j) != 0) continue;
      const double x_ij = std::sqrt(source.x1[i] * source.x1[j]);
      const double reach = source.vdw_threshold * x_ij;
      const double* pj = &xyz[std::size_t{3} * j];
      const double dx = pi[0] - pj[0];
      const double dy = pi[1] - pj[1];
      const double dz = pi[2] - pj[2];
      const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!(reach + margin > distance)) continue;
      pairs.emplace_back(x_ij, std::sqrt(source.D1[i] * source.D1[j]), 10.0 * x_ij, i, j, reach);
    }
  }
  // A threshold that is not positive takes no pair at any distance.
  if (!(source.vdw_threshold > 0.0)) return true;
  return source.vdw_threshold * narrowest + margin > grid.diagonal() || pairs.size() == source.pair_count;
}

void UffVdwPairs::follow_geometry(std::span<const double> coordinates, std::uint32_t dimension) {
  if (!source || dimension != 3 || !tracker.stale(coordinates)) return;
  const bool spare_serves = has_spare && !spare_tracker.stale(coordinates);
  std::swap(terms, spare);
  std::swap(tracker, spare_tracker);
  has_spare = true;
  if (spare_serves) return;
  const bool complete = uff_collect_pairs(*source, coordinates, kPairListSkin, terms);
  tracker.built(coordinates, kPairListSkin, complete);
  if (!complete) return;
  // A list with every pair serves wherever the points go.
  std::vector<UffVdw>().swap(spare);
  spare_tracker = PairListTracker{};
  has_spare = false;
}

std::unique_ptr<ForceFieldContribution> UffVdwPairs::clone() const { return std::make_unique<UffVdwPairs>(*this); }

}  // namespace tarvex::forcefield
