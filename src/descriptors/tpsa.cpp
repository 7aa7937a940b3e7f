/*
 * Sums a polar surface area atom by atom. For each polar atom the bonds are tallied into an
 * Environment, the element's table is searched for the first fitting row, and the row's area, or a
 * fallback when none fits, goes into the contributions and the total. compute_tpsa wraps this in a
 * cache with separate slots for each sulfur/phosphorus setting, and stores results only after the
 * whole computation has succeeded.
 */
#include "descriptors/tpsa.hpp"

#include <algorithm>
#include <climits>

#include "core/rings/ring_info.hpp"
#include "model/adjacency.hpp"

namespace tarvex::descriptors {
namespace {

// What the table rows are compared with. The bond tallies leave out bonds to hydrogen atoms, and
// `in_ring_3` is only worked out for heavy degrees 2 and 3, so false at another degree does not
// mean the atom is outside a three-ring.
struct Environment {
  // First counts bonded hydrogen atoms, then is overwritten with the full total once stored and
  // implicit hydrogens are added.
  std::int32_t hydrogens = 0;
  std::int32_t heavy_degree = 0;
  std::int32_t single = 0;
  std::int32_t dbl = 0;
  std::int32_t triple = 0;
  std::int32_t aromatic = 0;
  std::int32_t charge = 0;
  bool in_ring_3 = false;
};

// A fragment row: degree, charge, hydrogens, bond counts (-1: any), the
// three-ring requirement (-1: any), and the area. The "single other than 1
// and 3" row of nitrogen is written with kNotOneOrThree.
constexpr int kAny = -1;
// Accepts 0, 2, 4 and so on. It is negative, like kAny, so it cannot collide with a real bond
// tally.
constexpr int kNotOneOrThree = -2;

// Degree, charge and hydrogens are compared exactly, without fits(), so -1 in the charge column is
// a real negative charge and not "any". The wildcard works only from `single` to `ring3`.
struct Fragment {
  int degree, charge, hydrogens, single, dbl, triple, aromatic, ring3;
  double area;
};

// Ertl 2000, table 1 (nitrogen and oxygen) and the sulfur and phosphorus
// extension, in the order the rows are tried.
constexpr Fragment kNitrogen[] = {
    {1, 0, 0, kAny, kAny, 1, kAny, kAny, 23.79},
    {1, 0, 1, kAny, 1, kAny, kAny, kAny, 23.85},
    {1, 0, 2, 1, kAny, kAny, kAny, kAny, 26.02},
    {1, 1, 2, kAny, 1, kAny, kAny, kAny, 25.59},
    {1, 1, 3, 1, kAny, kAny, kAny, kAny, 27.64},
    {2, 0, 0, 1, 1, kAny, kAny, kAny, 12.36},
    {2, 0, 0, kAny, 1, 1, kAny, kAny, 13.60},
    {2, 0, 0, kAny, kAny, kAny, 2, kAny, 12.89},
    {2, 0, 1, 2, kAny, kAny, kAny, 1, 21.94},
    {2, 0, 1, 2, kAny, kAny, kAny, 0, 12.03},
    {2, 0, 1, kAny, kAny, kAny, 2, kAny, 15.79},
    {2, 1, 0, 1, kAny, 1, kAny, kAny, 4.36},
    {2, 1, 1, 1, 1, kAny, kAny, kAny, 13.97},
    {2, 1, 1, kAny, kAny, kAny, 2, kAny, 14.14},
    {2, 1, 2, 2, kAny, kAny, kAny, kAny, 16.61},
    {3, 0, 0, 3, kAny, kAny, kAny, 1, 3.01},
    {3, 0, 0, 3, kAny, kAny, kAny, 0, 3.24},
    {3, 0, 0, 1, 2, kAny, kAny, kAny, 11.68},
    {3, 0, 0, 1, kAny, kAny, 2, kAny, 4.93},
    {3, 0, 0, kAny, kAny, kAny, 3, kAny, 4.41},
    {3, 0, 0, kNotOneOrThree, 1, kAny, 2, kAny, 8.39},
    {3, 1, 0, 2, 1, kAny, kAny, kAny, 3.01},
    {3, 1, 0, kAny, kAny, kAny, 3, kAny, 4.10},
    {3, 1, 0, 1, kAny, kAny, 2, kAny, 3.88},
    {3, 1, 1, 3, kAny, kAny, kAny, kAny, 4.44},
    {4, 1, 0, 4, kAny, kAny, kAny, kAny, 0.00},
};

// A hydroxyl oxygen has heavy degree 1, charge 0, one hydrogen and one single bond, and takes
// 20.23. An ether oxygen takes 12.53 in a three-ring and 9.23 elsewhere.
constexpr Fragment kOxygen[] = {
    {1, 0, 0, kAny, 1, kAny, kAny, kAny, 17.07},
    {1, 0, 1, 1, kAny, kAny, kAny, kAny, 20.23},
    {1, -1, 0, 1, kAny, kAny, kAny, kAny, 23.06},
    {2, 0, 0, 2, kAny, kAny, kAny, 1, 12.53},
    {2, 0, 0, 2, kAny, kAny, kAny, 0, 9.23},
    {2, 0, 0, kAny, kAny, kAny, 2, kAny, 13.14},
};

// A sulfone sulfur has four heavy neighbours, two single and two double bonds, and takes 8.38. All
// rows here are neutral, so a charged sulfur fits none and adds 0.
constexpr Fragment kSulfur[] = {
    {1, 0, 0, kAny, 1, kAny, kAny, kAny, 32.09},
    {1, 0, 1, 1, kAny, kAny, kAny, kAny, 38.80},
    {2, 0, 0, 2, kAny, kAny, kAny, kAny, 25.30},
    {2, 0, 0, kAny, kAny, kAny, 2, kAny, 28.24},
    {3, 0, 0, kAny, 1, kAny, 2, kAny, 21.70},
    {3, 0, 0, 2, 1, kAny, kAny, kAny, 19.21},
    {4, 0, 0, 2, 2, kAny, kAny, kAny, 8.38},
};

// A phosphate ester's phosphorus, with three single bonds and one double bond to oxygen, takes
// 9.81.
constexpr Fragment kPhosphorus[] = {
    {2, 0, 0, 1, 1, kAny, kAny, kAny, 34.14},
    {3, 0, 0, 3, kAny, kAny, kAny, kAny, 13.59},
    {3, 0, 1, 2, 1, kAny, kAny, kAny, 23.47},
    {4, 0, 0, 3, 1, kAny, kAny, kAny, 9.81},
};

bool fits(int wanted, std::int32_t actual) {
  if (wanted == kAny) return true;
  if (wanted == kNotOneOrThree) return actual != 1 && actual != 3;
  return wanted == actual;
}

// The first fitting row wins, so row order is part of the table's meaning. An empty result tells
// the caller that no row fits, which is distinct from a row whose area is 0.00.
std::optional<double> fragment_area(std::span<const Fragment> table, const Environment& e) {
  for (const Fragment& f : table) {
    if (f.degree != e.heavy_degree || f.charge != e.charge || f.hydrogens != e.hydrogens) {
      continue;
    }
    if (!fits(f.single, e.single) || !fits(f.dbl, e.dbl) || !fits(f.triple, e.triple) ||
        !fits(f.aromatic, e.aromatic)) {
      continue;
    }
    // A row that cares holds 1 or 0, matched against the flag as an integer. A neutral NH with two
    // single bonds takes 21.94 inside a three-ring and 12.03 outside.
    if (f.ring3 != kAny && f.ring3 != static_cast<int>(e.in_ring_3)) continue;
    return f.area;
  }
  return std::nullopt;
}

// Whether a row of the heavy degree may ask for the three-ring test (those
// of degree 2 and 3 do): the ring rows of other atoms are not read.
constexpr bool asks_for_ring_3(std::int32_t heavy_degree) {
  return heavy_degree == 2 || heavy_degree == 3;
}

// Evaluated at compile time by the assertion below. A new row that asks about three-rings at
// degree 1 or 4 would otherwise be compared with a flag that was never worked out; this way it
// stops the build until asks_for_ring_3 is widened.
constexpr bool ring_3_rows_covered(std::span<const Fragment> table) {
  for (const Fragment& f : table) {
    if (f.ring3 != kAny && !asks_for_ring_3(f.degree)) return false;
  }
  return true;
}
static_assert(ring_3_rows_covered(kNitrogen) && ring_3_rows_covered(kOxygen) &&
              ring_3_rows_covered(kSulfur) && ring_3_rows_covered(kPhosphorus));

// Looks up the rings listed for the atom and checks their sizes. An atom or ring index beyond the
// tables counts as not being in a three-ring.
bool in_three_ring(const core::RingInfo& rings, std::size_t atom) {
  if (atom >= rings.atom_members.size()) return false;
  for (std::uint64_t ring : rings.atom_members[atom]) {
    if (ring < rings.atom_rings.size() && rings.atom_rings[ring].size() == 3) return true;
  }
  return false;
}

}  // namespace

std::expected<double, DescriptorError> compute_tpsa_contributions(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const core::RingInfo& rings, bool include_sulfur_phosphorus, std::span<double> contributions) {
  constexpr std::string_view kFunction = "tpsa_atom_contribs";
  const std::size_t atom_count = topology.atoms.size();
  // No atom's row is longer than all rows together.
  if (topology.adjacency.entries.size() > INT32_MAX) {
    // Runs only when all rows together exceed INT32_MAX, and makes sure the later cast of each
    // neighbour count to 32 bits cannot overflow.
    for (std::size_t i = 0; i < atom_count; ++i) {
      if (atom_degree(topology, i) > INT32_MAX) return std::unexpected(count_overflow(kFunction, "degree"));
    }
  }
  // Only the polar atoms' environments are read, each from its own bonds: a
  // molecule's other bonds (most of them) are never loaded.
  const model::Atom* const atoms = topology.atoms.data();
  const model::Bond* const bonds = topology.bonds.data();
  const std::size_t bond_count = topology.bonds.size();
  double total = 0.0;
  for (std::size_t i = 0; i < atom_count; ++i) {
    const model::Atom& atom = atoms[i];
    const std::uint8_t z = atom.atomic_number;
    const bool polar = z == 7 || z == 8 || (include_sulfur_phosphorus && (z == 15 || z == 16));
    // Skipped atoms get no entry written, so the caller must pass in a span that is already
    // zeroed, as compute_tpsa does.
    if (!polar) continue;
    const auto neighbors = model::adjacency_neighbors(topology.adjacency, i);
    Environment env;
    // Starts from all neighbours; the loop takes one off for each that is a hydrogen atom.
    env.heavy_degree = static_cast<std::int32_t>(neighbors.size());
    env.charge = atom.body.formal_charge;
    for (const model::AdjacencyEntry& entry : neighbors) {
      if (entry.neighbor.value >= atom_count || entry.bond.value >= bond_count) continue;
      if (atoms[entry.neighbor.value].atomic_number == 1) {
        ++env.hydrogens;
        --env.heavy_degree;
        continue;
      }
      const model::Bond& bond = bonds[entry.bond.value];
      // The aromatic flag is tested before the order, so an aromatic bond stored as single or
      // double lands only in the aromatic tally. Pyridine's nitrogen thus has two aromatic bonds
      // and takes 12.89. A bond of another order adds to no tally but still counts in the heavy
      // degree.
      if (bond.is_aromatic) {
        ++env.aromatic;
      } else if (bond.order == model::BondOrder::Single) {
        ++env.single;
      } else if (bond.order == model::BondOrder::Double) {
        ++env.dbl;
      } else if (bond.order == model::BondOrder::Triple) {
        ++env.triple;
      }
    }
    // Summed in 64 bits so the additions cannot overflow before the range check below.
    std::int64_t hydrogens = static_cast<std::int64_t>(env.hydrogens) + atom.body.explicit_hydrogens;
    // Atoms marked `no_implicit` never consult the row, so a missing value is no error for them.
    // For the others the row is indexed by atom id, and a negative value counts as unavailable.
    if (!atom.body.no_implicit) {
      const std::uint64_t id = atom.id.value;
      if (id >= implicit_hydrogens.size() || implicit_hydrogens[id] < 0) {
        return std::unexpected(implicit_valence_unavailable(kFunction, id));
      }
      hydrogens += implicit_hydrogens[id];
    }
    if (hydrogens < 0 || hydrogens > INT32_MAX) {
      return std::unexpected(count_overflow(kFunction, "hydrogen_count"));
    }
    env.hydrogens = static_cast<std::int32_t>(hydrogens);
    // Needs the final heavy degree, so it comes after the neighbour loop. The ring tables are not
    // touched when the degree rules the test out.
    env.in_ring_3 = asks_for_ring_3(env.heavy_degree) && in_three_ring(rings, i);
    double area = 0.0;
    switch (z) {
      case 7:
        // Ammonia has heavy degree 0 and fits no row, so it gets 30.5 + 1.5 * 3 = 35.0. The clamp
        // matters at high degree: 4 heavy neighbours and no hydrogen would give 30.5 - 32.8 =
        // -2.3, and becomes 0.
        area = fragment_area(kNitrogen, env)
                   .value_or(std::max(0.0, 30.5 - 8.2 * env.heavy_degree + 1.5 * env.hydrogens));
        break;
      case 8:
        // Water falls through to the line as well: 28.5 + 1.5 * 2 = 31.5.
        area = fragment_area(kOxygen, env)
                   .value_or(std::max(0.0, 28.5 - 8.6 * env.heavy_degree + 1.5 * env.hydrogens));
        break;
      case 16:
        area = fragment_area(kSulfur, env).value_or(0.0);
        break;
      // Only phosphorus gets here, as the `polar` test lets through no other element than those
      // handled above.
      default:
        area = fragment_area(kPhosphorus, env).value_or(0.0);
        break;
    }
    contributions[i] = area;
    total += area;
  }
  return total;
}

std::expected<double, DescriptorError> compute_tpsa(const DescriptorInput& input,
                                                    bool include_sulfur_phosphorus, bool force,
                                                    DescriptorQueryCache& cache) {
  const std::size_t s = include_sulfur_phosphorus ? 1 : 0;
  // Both are references into the cache, so the assignments at the end are what stores the result.
  std::optional<double>& total = scalar_slot(cache, slot::kTpsaTotal[s]);
  std::optional<std::vector<double>>& contributions = list_slot(cache, slot::kTpsaContributions[s]);
  if (!force && total) return *total;
  // Contributions without a total are reported as an error rather than recomputed; passing `force`
  // skips both cache tests and computes afresh.
  if (!force && contributions) {
    return std::unexpected(
        DescriptorError::MissingComputedScalar{"tpsa_contributions", include_sulfur_phosphorus});
  }
  if (auto ok = check_valence_rows("tpsa_contributions", input.topology.atoms.size(),
                                   input.valence);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Zero-filled because only polar atoms get written. The ring information is dereferenced just
  // below, so it must not be null once the cache has not answered.
  std::vector<double> values(input.topology.atoms.size(), 0.0);
  auto computed = compute_tpsa_contributions(input.topology, input.valence.implicit_hydrogens,
                                             *input.ring_info, include_sulfur_phosphorus, values);
  if (!computed) return std::unexpected(std::move(computed.error()));
  // Both slots are written only now, so a failed run, even a forced one, leaves earlier cached
  // values as they were.
  contributions = std::move(values);
  total = *computed;
  return *computed;
}

}  // namespace tarvex::descriptors
