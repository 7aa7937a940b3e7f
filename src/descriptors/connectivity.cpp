/*
 * Turns a molecule's atoms, bonds and valence rows into Hall-Kier alpha, chi and kappa numbers.
 * For chi, compute_chi fetches per-atom weights through compute_chi_weights, which keeps them in
 * the caller's cache, then sums them directly or hands them to chi_order_from_weights, which
 * multiplies them along enumerated paths. For kappa, compute_kappa combines the heavy-atom count,
 * the alpha sum and a bond or path count in closed formulas. The degree-based chi sums need
 * neither valence rows nor cache.
 */
#include "descriptors/connectivity.hpp"

#include <cmath>

#include "core/elements/periodic_table.hpp"
#include "core/graph/paths.hpp"

namespace tarvex::descriptors {
namespace {

// An atomic number beyond the table yields 0.0, which atom_alpha turns into 0 / carbon - 1 = -1.
double element_rb0(std::uint8_t atomic_number) {
  const auto& rows = core::periodic_table().rows;
  return atomic_number < rows.size() ? rows[atomic_number].rb0 : 0.0;
}

// Signed, so that atom_weight can subtract hydrogens and see a negative result instead of a
// wrapped one.
std::int64_t outer_electrons(std::uint8_t atomic_number) {
  const auto& rows = core::periodic_table().rows;
  return atomic_number < rows.size() ? rows[atomic_number].outer_electrons : 0;
}

// Hall and Kier's alpha values: sp, sp2, other.
double atom_alpha(const model::Atom& atom, double carbon_rb0) {
  const model::Hybridization h = atom.body.hybridization;
  const int column = h == model::Hybridization::Sp ? 0 : (h == model::Hybridization::Sp2 ? 1 : 2);
  const auto pick = [&](double sp, double sp2, double other) {
    return column == 0 ? sp : (column == 1 ? sp2 : other);
  };
  switch (atom.atomic_number) {
    case 1:
      return 0.0;
    case 6:
      return pick(-0.22, -0.13, 0.0);
    case 7:
      return pick(-0.29, -0.20, -0.04);
    case 8:
      return pick(-0.04, -0.20, -0.04);
    case 9:
      return -0.07;
    case 15:
      return pick(0.43, 0.30, 0.43);
    case 16:
      return pick(0.35, 0.22, 0.35);
    case 17:
      return 0.29;
    case 35:
      return 0.48;
    case 53:
      return 0.73;
    default:
      // Reached by elements without a value above, whatever their hybridization. A radius 1.5
      // times carbon's gives 0.5, one equal to carbon's gives 0.
      return element_rb0(atom.atomic_number) / carbon_rb0 - 1.0;
  }
}

// The test keeps zero and negative deltas away from the root and the division: 4 gives 0.5, -1
// gives 0.
double inverse_root(double delta) { return delta > 0.0 ? 1.0 / std::sqrt(delta) : 0.0; }

double atom_weight(ChiFamily family, std::uint8_t z, std::uint32_t hydrogens) {
  const std::int64_t outer = outer_electrons(z);
  const double difference = static_cast<double>(outer - static_cast<std::int64_t>(hydrogens));
  // The n family returns before the test on z, so a hydrogen atom may weigh more than 0 here
  // although the v family gives it 0.
  if (family == ChiFamily::N) return inverse_root(difference);
  if (z < 2) return 0.0;
  // Atomic number 17 with 7 outer electrons and no hydrogens has a core of 17 - 7 - 1 = 9, so
  // delta is 7/9 and the weight about 1.134.
  const double core = z <= 10 ? 1.0 : static_cast<double>(z - outer - 1);
  return inverse_root(difference / core);
}

std::expected<std::uint64_t, DescriptorError> path_count(const model::TopologyBlock& topology,
                                                         std::uint64_t bonds,
                                                         std::string_view function) {
  auto paths = core::bond_paths_of_length(topology, bonds, core::PathSearchParams{});
  if (!paths) return std::unexpected(DescriptorError::Path{function, std::move(paths.error())});
  return paths->size();
}

}  // namespace

std::expected<double, DescriptorError> hall_kier_alpha_contribs(
    std::span<const model::Atom> atoms, std::optional<std::span<double>> contributions) {
  // A short span is refused before anything is written; a longer one is accepted and its surplus
  // entries stay untouched.
  if (contributions && contributions->size() < atoms.size()) {
    return std::unexpected(
        DescriptorError::InvalidHallKierContributionRows{contributions->size(), atoms.size()});
  }
  const double carbon = element_rb0(6);
  double sum = 0.0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Without this skip a dummy atom would reach the radius ratio in atom_alpha and shift the sum.
    if (atoms[i].atomic_number == 0) continue;
    const double alpha = atom_alpha(atoms[i], carbon);
    sum += alpha;
    if (contributions) (*contributions)[i] = alpha;
  }
  return sum;
}

std::expected<std::uint32_t, DescriptorError> count_heavy_atoms(std::span<const model::Atom> atoms,
                                                                std::string_view function) {
  std::uint64_t count = 0;
  for (const model::Atom& atom : atoms) count += atom.atomic_number > 1 ? 1 : 0;
  if (count > UINT32_MAX) return std::unexpected(count_overflow(function, "heavy_atoms"));
  return static_cast<std::uint32_t>(count);
}

std::expected<std::vector<double>, DescriptorError> compute_chi_weights(
    ChiFamily family, const model::TopologyBlock& topology, const ValenceRowsView& valence,
    bool force, DescriptorQueryCache& cache, std::string_view function) {
  // A reference into the cache: the assignment at the end fills the slot itself. Each family has
  // its own slot, so n and v weights never replace one another.
  std::optional<std::vector<double>>& slot_value =
      list_slot(cache, family == ChiFamily::N ? slot::kChiNWeights : slot::kChiVWeights);
  // A hit returns before the valence rows are checked or read, so the cache must belong to this
  // molecule in its present state. Pass `force` after a change.
  if (!force && slot_value) return *slot_value;
  const std::size_t atom_count = topology.atoms.size();
  if (auto ok = check_valence_rows(function, atom_count, valence); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  std::vector<double> weights(atom_count, 0.0);
  for (std::size_t i = 0; i < atom_count; ++i) {
    auto hydrogens = atom_hydrogen_count(function, topology, valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    const model::Atom& atom = topology.atoms[i];
    // Hydrogens are read by position, but the weight is stored under the atom's id, because bonds
    // name their ends by id. Ids must lie below atom_count.
    weights[atom.id.value] = atom_weight(family, atom.atomic_number, *hydrogens);
  }
  // Stored only once the whole loop has succeeded; a failure part-way leaves the earlier cached
  // vector in place.
  slot_value = weights;
  return weights;
}

std::expected<double, DescriptorError> chi_order_from_weights(const model::TopologyBlock& topology,
                                                              std::span<const double> weights,
                                                              std::uint32_t order) {
  constexpr std::string_view kFunction = "chi_order_from_weights";
  // A path of `order` bonds runs through order + 1 atoms, so order 3 asks for 4. Widening first
  // keeps the largest order from wrapping to 0.
  const std::uint64_t atoms_per_path = static_cast<std::uint64_t>(order) + 1;
  core::PathSearchParams params;
  params.atom_paths = true;
  auto paths = core::bond_paths_of_length(topology, atoms_per_path, params);
  if (!paths) return std::unexpected(DescriptorError::Path{kFunction, std::move(paths.error())});
  const auto weight = [&](std::uint64_t atom) {
    // An atom without a weight counts as 0, which wipes out the product of any path through it.
    return atom < weights.size() ? weights[atom] : 0.0;
  };
  double sum = 0.0;
  for (const core::GraphPath& path : *paths) {
    if (path.kind != core::PathKind::Atoms) {
      return std::unexpected(
          DescriptorError::InvalidConnectivityPath{kFunction, std::nullopt, atoms_per_path});
    }
    // The indexing below relies on this length: front, back and the first `order` entries exist
    // only because it holds.
    if (path.indices.size() != atoms_per_path) {
      return std::unexpected(DescriptorError::InvalidConnectivityPath{
          kFunction, path.indices.size(), atoms_per_path});
    }
    // Needed as a case of its own: with one atom, front and back are the same entry, so the
    // product code below would add 1.0 per atom instead of its weight.
    if (order == 0) {
      sum += weight(path.indices.front());
      continue;
    }
    double term = 1.0;
    for (std::size_t k = 0; k < order; ++k) term *= weight(path.indices[k]);
    // With weights of 0.5 and order 3, an open path of four atoms gives 0.0625, while a
    // three-membered ring a, b, c, a gives 0.125, as the closing a is not multiplied in again.
    if (path.indices.back() != path.indices.front()) term *= weight(path.indices.back());
    sum += term;
  }
  return sum;
}

std::expected<double, DescriptorError> compute_chi(ChiFamily family,
                                                   const model::TopologyBlock& topology,
                                                   const ValenceRowsView& valence,
                                                   std::uint32_t order, bool by_paths, bool force,
                                                   DescriptorQueryCache& cache,
                                                   std::string_view function) {
  auto weights = compute_chi_weights(family, topology, valence, force, cache, function);
  if (!weights) return std::unexpected(std::move(weights.error()));
  const auto weight = [&](std::uint64_t atom) {
    return atom < weights->size() ? (*weights)[atom] : 0.0;
  };
  // This sum and the one for order 1 run straight over all weights and all bonds, with no path
  // search.
  if (!by_paths && order == 0) {
    double sum = 0.0;
    for (double w : *weights) sum += w;
    return sum;
  }
  if (!by_paths && order == 1) {
    double sum = 0.0;
    for (const model::Bond& bond : topology.bonds) sum += weight(bond.begin.value) * weight(bond.end.value);
    return sum;
  }
  auto value = chi_order_from_weights(topology, *weights, order);
  if (!value) {
    const DescriptorError& error = value.error();
    // chi_order_from_weights puts its own name into its errors. The two kinds it creates are
    // copied and renamed so that the caller sees the entry point it used; other kinds pass
    // unchanged.
    if (const auto* path = error.get_if<DescriptorError::Path>()) {
      DescriptorError::Path renamed = *path;
      renamed.function = function;
      return std::unexpected(DescriptorError(std::move(renamed)));
    }
    if (const auto* bad = error.get_if<DescriptorError::InvalidConnectivityPath>()) {
      DescriptorError::InvalidConnectivityPath renamed = *bad;
      renamed.function = function;
      return std::unexpected(DescriptorError(std::move(renamed)));
    }
    return std::unexpected(std::move(value.error()));
  }
  return *value;
}

double chi_0_degree(const model::TopologyBlock& topology) {
  double sum = 0.0;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const std::uint64_t degree = atom_degree(topology, i);
    // Isolated atoms are skipped, as 1 / 0 would make the sum infinite. A chain of three atoms
    // gives 1 + 0.7071 + 1 = 2.7071.
    if (degree > 0) sum += std::sqrt(1.0 / static_cast<double>(degree));
  }
  return sum;
}

double chi_1_degree(const model::TopologyBlock& topology) {
  double sum = 0.0;
  for (const model::Bond& bond : topology.bonds) {
    const std::uint64_t product =
        atom_degree(topology, bond.begin.value) * atom_degree(topology, bond.end.value);
    // The same chain has two bonds with a degree product of 2 each, which gives 1.4142.
    if (product > 0) sum += std::sqrt(1.0 / static_cast<double>(product));
  }
  return sum;
}

std::string_view kappa_name(KappaIndex index) {
  // Indexed by the enum's numeric value, so the names must keep the order of KappaIndex.
  constexpr std::string_view kNames[] = {"kappa_1", "kappa_2", "kappa_3", "phi"};
  return kNames[static_cast<std::size_t>(index)];
}

std::expected<double, DescriptorError> compute_kappa(const model::TopologyBlock& topology,
                                                     KappaIndex index) {
  const std::string_view function = kappa_name(index);
  const auto bond_count = [&]() -> std::expected<double, DescriptorError> {
    if (topology.bonds.size() > UINT32_MAX) return std::unexpected(count_overflow(function, "bonds"));
    return static_cast<double>(topology.bonds.size());
  };
  const auto kappa_1 = [](double p1, double a, double alpha) {
    const double d = p1 + alpha;
    // A lone atom with alpha 0 has no bonds and ends here with 0 instead of dividing by zero. A
    // chain of four with alpha 0 gives 4 * 3 * 3 / 9 = 4.
    if (d == 0.0) return 0.0;
    return (a + alpha) * (a + alpha - 1) * (a + alpha - 1) / (d * d);
  };
  const auto kappa_2 = [](double p2, double a, double alpha) {
    const double d = (p2 + alpha) * (p2 + alpha);
    if (d == 0.0) return 0.0;
    return (a + alpha - 1) * (a + alpha - 2) * (a + alpha - 2) / d;
  };
  // Dereferenced without a test because the sum can fail only on a contributions span that is too
  // short, and none is passed.
  const auto alpha_of = [&]() { return *hall_kier_alpha_contribs(topology.atoms, std::nullopt); };
  if (index == KappaIndex::Phi) {
    auto heavy = count_heavy_atoms(topology.atoms, function);
    if (!heavy) return std::unexpected(std::move(heavy.error()));
    // Guards the division by `a` at the end of this branch.
    if (*heavy == 0) return 0.0;
    const double a = *heavy;
    const double alpha = alpha_of();
    auto p1 = bond_count();
    if (!p1) return std::unexpected(std::move(p1.error()));
    auto p2 = path_count(topology, 2, function);
    if (!p2) return std::unexpected(std::move(p2.error()));
    return kappa_1(*p1, a, alpha) * kappa_2(static_cast<double>(*p2), a, alpha) / a;
  }
  double paths = 0.0;
  if (index == KappaIndex::Kappa1) {
    auto p1 = bond_count();
    if (!p1) return std::unexpected(std::move(p1.error()));
    paths = *p1;
  } else {
    auto p = path_count(topology, index == KappaIndex::Kappa2 ? 2 : 3, function);
    if (!p) return std::unexpected(std::move(p.error()));
    paths = static_cast<double>(*p);
  }
  // No test for an empty molecule is needed from here on: paths and alpha are both 0, so each
  // formula meets its zero-divisor case and gives 0.
  auto heavy = count_heavy_atoms(topology.atoms, function);
  if (!heavy) return std::unexpected(std::move(heavy.error()));
  const double a = *heavy;
  const double alpha = alpha_of();
  switch (index) {
    case KappaIndex::Kappa1:
      return kappa_1(paths, a, alpha);
    case KappaIndex::Kappa2:
      return kappa_2(paths, a, alpha);
    // Only Kappa3 arrives here, since Phi has returned above.
    default: {
      const double d = (paths + alpha) * (paths + alpha);
      if (d == 0.0) return 0.0;
      const double t = a + alpha;
      // Parity comes from the integer atom count, as alpha makes `t` fractional. With alpha 0,
      // five atoms and two paths give 4 * 2 * 2 / 4 = 4; four atoms and one path give 1 * 2 * 2 /
      // 1 = 4.
      if (*heavy % 2 == 1) return (t - 1) * (t - 3) * (t - 3) / d;
      return (t - 3) * (t - 2) * (t - 2) / d;
    }
  }
}

}  // namespace tarvex::descriptors
