/*
 * Approximates the surface area of each atom from element radii and bonds, with a pooled hydrogen
 * term and a total, and sums the atom areas into bins by Crippen value. labute_contributions does
 * the geometry and fills three cache slots together: atom areas, hydrogen term and total. The two
 * ASA functions call it when they need fresh values and read the total from its slot. vsa pairs
 * the areas with the Crippen contributions and passes both to bin_vsa_areas, which touches no
 * cache. No lock is taken here; run_cached holds it around these kernels.
 */
#include "descriptors/labute.hpp"

#include <algorithm>
#include <cmath>

#include "core/elements/periodic_table.hpp"
#include "descriptors/crippen.hpp"

namespace tarvex::descriptors {
namespace {

constexpr double kPi = 3.141592653589793;

// An atomic number past the end of the table gets radius 0. Such an atom ends with area 0, because
// the area formula multiplies by the radius.
double bond_radius(std::uint8_t atomic_number) {
  const auto& rows = core::periodic_table().rows;
  return atomic_number < rows.size() ? rows[atomic_number].rb0 : 0.0;
}

// The aromatic flag is tested before the order, so a bond flagged aromatic but stored as double is
// shortened by 0.1, not 0.2. Single bonds, like any order not listed, keep the plain sum of the
// radii.
double order_correction(const model::Bond& bond) {
  if (bond.is_aromatic) return 0.1;
  switch (bond.order) {
    case model::BondOrder::Unspecified:
      return 0.1;
    case model::BondOrder::Double:
      return 0.2;
    case model::BondOrder::Triple:
      return 0.3;
    default:
      return 0.0;
  }
}

// max then min, each ignoring an operand that is not a number.
double clamp_distance(double low, double ideal, double high) {
  double d = std::isnan(ideal) ? low : (std::isnan(low) ? ideal : std::max(low, ideal));
  return std::isnan(high) ? d : (std::isnan(d) ? high : std::min(d, high));
}

// The part of sphere `r` hidden by a sphere of radius `other` at distance d.
// Two spheres of zero radius hide nothing of each other.
double hidden(double r, double other, double d) {
  if (d == 0.0) return 0.0;
  return other * other - (r - d) * (r - d) / d;
}

// Asks for areas with hydrogens included, so a run that recomputes leaves the shared Labute slots
// holding that variant. The Labute step comes first, and its error is the one reported when both
// steps would fail.
std::expected<std::vector<double>, DescriptorError> vsa(
    const DescriptorInput& input, const std::optional<std::vector<double>>& edges,
    std::span<const double> default_edges, bool use_mr, bool force, DescriptorQueryCache& cache) {
  // Absent edges select the default list; a list that is present but empty is used as it is and
  // gives a single bin.
  const std::vector<double> used =
      edges ? *edges : std::vector<double>(default_edges.begin(), default_edges.end());
  auto areas = labute_contributions(input.topology, true, force, cache);
  if (!areas) return std::unexpected(std::move(areas.error()));
  auto crippen = crippen_contributions(input, force, cache);
  if (!crippen) return std::unexpected(std::move(crippen.error()));
  return bin_vsa_areas(areas->atoms, use_mr ? crippen->mr : crippen->logp, used);
}

}  // namespace

std::expected<LabuteContributions, DescriptorError> labute_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force,
    DescriptorQueryCache& cache) {
  std::optional<std::vector<double>>& atoms_slot = list_slot(cache, slot::kLabuteContributions);
  std::optional<double>& hydrogen_slot = scalar_slot(cache, slot::kLabuteHydrogen);
  std::optional<double>& asa_slot = scalar_slot(cache, slot::kLabuteAsa);
  // A hit needs all three slots: areas without the hydrogen term or the total are reported as an
  // error, not recomputed. include_hydrogens plays no part in the test, so a caller that switches
  // it must pass force to get the other variant.
  if (!force && atoms_slot) {
    if (!hydrogen_slot) {
      return std::unexpected(DescriptorError::MissingLabuteHydrogens{"labute_contributions"});
    }
    if (!asa_slot) return std::unexpected(DescriptorError::MissingLabuteAsa{"labute_contributions"});
    return LabuteContributions{*atoms_slot, *hydrogen_slot};
  }
  const std::size_t atom_count = topology.atoms.size();
  std::vector<double> radius(atom_count);
  for (std::size_t i = 0; i < atom_count; ++i) radius[i] = bond_radius(topology.atoms[i].atomic_number);
  std::vector<double> overlap(atom_count, 0.0);
  for (const model::Bond& bond : topology.bonds) {
    const std::uint64_t b = bond.begin.value;
    const std::uint64_t e = bond.end.value;
    // A bond with an end outside the atom rows is skipped, since its index would run past radius
    // and overlap.
    if (b >= atom_count || e >= atom_count) continue;
    const double rb = radius[b];
    const double re = radius[e];
    const double ideal = rb + re - order_correction(bond);
    // The lower bound is the distance at which one sphere touches the other from inside, the upper
    // one where they touch from outside. For two radii of 0.7 and a double bond, ideal is 1.2,
    // within 0 to 1.4, and each end loses 0.49 - 0.25 / 1.2, about 0.282.
    const double d = clamp_distance(std::abs(rb - re), ideal, rb + re);
    overlap[b] += hidden(rb, re, d);
    overlap[e] += hidden(re, rb, d);
  }
  const double rh = bond_radius(1);
  double hydrogen = 0.0;
  if (include_hydrogens) {
    for (std::size_t i = 0; i < atom_count; ++i) {
      // The distance to the hydrogen is the plain sum of the radii, with no order correction. Each
      // atom meets one hydrogen here, whatever its own hydrogen count.
      const double d = radius[i] + rh;
      overlap[i] += hidden(radius[i], rh, d);
      hydrogen += hidden(rh, radius[i], d);
    }
  }
  std::vector<double> areas(atom_count);
  double asa = 0.0;
  for (std::size_t i = 0; i < atom_count; ++i) {
    // Full sphere area, 4 pi r squared, less pi r times the summed overlap.
    areas[i] = (4 * radius[i] - overlap[i]) * (radius[i] * kPi);
    asa += areas[i];
  }
  // Until here hydrogen is a sum of overlaps; this turns it into an area. A sum near zero is left
  // alone, so a molecule with no atoms does not gain the area of a whole hydrogen sphere and its
  // total stays 0.
  if (include_hydrogens && std::abs(hydrogen) > 0.0001) {
    hydrogen = (4 * rh - hydrogen) * (kPi * rh);
    asa += hydrogen;
  }
  // The slots are written together and only after the whole computation, which the hit test at the
  // top relies on. areas is copied here because the return below moves it out.
  atoms_slot = areas;
  hydrogen_slot = hydrogen;
  asa_slot = asa;
  return LabuteContributions{std::move(areas), hydrogen};
}

std::expected<double, DescriptorError> compute_labute_asa(const model::TopologyBlock& topology,
                                                          bool include_hydrogens, bool force,
                                                          DescriptorQueryCache& cache) {
  std::optional<double>& asa_slot = scalar_slot(cache, slot::kLabuteAsa);
  // A cached total is enough for a hit; the atom areas and hydrogen term are not looked at.
  if (!force && asa_slot) return *asa_slot;
  auto computed = labute_contributions(topology, include_hydrogens, force, cache);
  if (!computed) return std::unexpected(std::move(computed.error()));
  // asa_slot refers into the cache, so it now shows the total that labute_contributions has just
  // stored.
  if (!asa_slot) return std::unexpected(DescriptorError::MissingLabuteAsa{"labute_asa"});
  return *asa_slot;
}

std::expected<LabuteAsaContributions, DescriptorError> compute_labute_asa_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force,
    DescriptorQueryCache& cache) {
  auto computed = labute_contributions(topology, include_hydrogens, force, cache);
  if (!computed) return std::unexpected(std::move(computed.error()));
  // LabuteContributions carries no total, so it is read back from the slot after the call.
  const std::optional<double>& asa_slot = scalar_slot(cache, slot::kLabuteAsa);
  if (!asa_slot) {
    return std::unexpected(DescriptorError::MissingLabuteAsa{"labute_asa_contributions"});
  }
  return LabuteAsaContributions{std::move(computed->atoms), *asa_slot, computed->hydrogen};
}

std::expected<std::vector<double>, DescriptorError> bin_vsa_areas(std::span<const double> areas,
                                                                  std::span<const double> values,
                                                                  std::span<const double> edges) {
  // Areas and values are paired by atom index, so their lengths must agree.
  if (areas.size() != values.size()) {
    return std::unexpected(
        DescriptorError::MismatchedBinArrays{areas.size(), values.size(), edges.size()});
  }
  std::vector<double> bins(edges.size() + 1, 0.0);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    std::size_t k = edges.size();
    if (!std::isnan(values[i])) {
      // The edges must be in ascending order for this search. The first edge above the value gives
      // the bin, so a value equal to an edge goes to the upper side: with edges 1.29 and 1.82, the
      // value 1.29 lands in bin 1 and 1.82 in bin 2.
      k = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), values[i]) -
                                   edges.begin());
    }
    bins[k] += areas[i];
  }
  return bins;
}

std::expected<std::vector<double>, DescriptorError> compute_smr_vsa(
    const DescriptorInput& input, const std::optional<std::vector<double>>& edges, bool force,
    DescriptorQueryCache& cache) {
  // The nine default edges give ten bins.
  return vsa(input, edges, kSmrVsaEdges, true, force, cache);
}

std::expected<std::vector<double>, DescriptorError> compute_slogp_vsa(
    const DescriptorInput& input, const std::optional<std::vector<double>>& edges, bool force,
    DescriptorQueryCache& cache) {
  // The eleven default edges give twelve bins.
  return vsa(input, edges, kSlogpVsaEdges, false, force, cache);
}

}  // namespace tarvex::descriptors
