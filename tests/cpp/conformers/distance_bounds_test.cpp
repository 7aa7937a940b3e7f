// The bounds of a molecule's graph: the stages on small molecules whose
// distances are known, and properties over the drug set (smoothed bounds
// obey the triangle inequality, bonds keep their UFF rest lengths, atom
// order does not matter).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "base/interrupt.hpp"

#include "../smiles/read_data_file.hpp"
#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/bounds/bounds_workspace.hpp"
#include "conformers/conformers.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/graph/distance_matrix.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/structure_tags.hpp"
#include "forcefield/uff/uff_setup.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::conformers {
namespace {

constexpr double kBoundsDegree = std::numbers::pi / 180.0;

model::TopologyBlock bounds_hydrogenated(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  if (!molecule) return {};
  auto added = ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{});
  EXPECT_TRUE(added.has_value()) << smiles;
  return molecule->topology();
}

// What a driver prepares before the bounds stages.
struct BoundsPrepared {
  model::TopologyBlock topology;
  core::ValenceRows valences;
  core::RingInfo rings;
  std::vector<model::Hybridization> hybridization;
  std::vector<std::uint8_t> conjugated;
  BoundsMolecule view() const { return {topology, rings, valences, hybridization, conjugated}; }
};

BoundsPrepared prepare_bounds(model::TopologyBlock topology) {
  BoundsPrepared p;
  p.topology = std::move(topology);
  p.valences = core::assign_valences_strict(p.topology).value();
  p.rings = core::new_symm_sssr_ring_info(core::ring_graph_view(p.topology), false).value();
  const auto conjugated = core::conjugation_from_valence_rows(p.topology, p.valences).value();
  p.hybridization = core::hybridization_from_valence_rows(p.topology, p.valences, conjugated).value();
  p.conjugated.assign(conjugated.begin(), conjugated.end());
  return p;
}

struct BoundsBuilt {
  DistanceBoundsMatrix matrix;
  std::vector<TorsionPath> paths;
};

BoundsBuilt build_bounds(const BoundsPrepared& p, bool set15 = true, bool force_trans_amides = true) {
  BoundsBuilt out{new_bounds_matrix(p.topology.atoms.size()).value(), {}};
  init_bounds_matrix(out.matrix);
  auto paths = set_topological_bounds(p.view(), out.matrix, set15, false, force_trans_amides);
  EXPECT_TRUE(paths.has_value()) << paths.error().message();
  if (paths) out.paths = std::move(*paths);
  return out;
}

std::vector<double> uff_rest_lengths_of(const BoundsPrepared& p) {
  auto lengths = forcefield::uff_bond_rest_lengths(
      p.topology, p.valences, forcefield::UffTypingOverrides{p.hybridization, p.conjugated});
  std::vector<double> out;
  for (const auto& length : lengths.value()) out.push_back(length.value_or(-1.0));
  return out;
}

const TorsionPath* torsion_path_between(const BoundsBuilt& built, std::uint64_t i, std::uint64_t l) {
  for (const auto& path : built.paths) {
    if ((path.i == i && path.l == l) || (path.i == l && path.l == i)) return &path;
  }
  return nullptr;
}

std::uint64_t hydrogen_neighbour(const model::TopologyBlock& t, std::uint64_t atom) {
  for (const auto& entry : model::adjacency_neighbors(t.adjacency, atom)) {
    if (t.atoms[entry.neighbor.value].atomic_number == 1) return entry.neighbor.value;
  }
  return t.atoms.size();
}

TEST(TopologicalBounds, BondsAndAnglesOfEthane) {
  const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CC"));
  const BoundsBuilt b = build_bounds(p);
  const auto rest = uff_rest_lengths_of(p);
  for (std::uint64_t bond = 0; bond < p.topology.bonds.size(); ++bond) {
    const auto& row = p.topology.bonds[bond];
    EXPECT_NEAR(b.matrix.lower(row.begin.value, row.end.value), rest[bond] - 0.01, 1e-12);
    EXPECT_NEAR(b.matrix.upper(row.begin.value, row.end.value), rest[bond] + 0.01, 1e-12);
  }
  // H-C-H at 109.5 degrees with tolerance 0.035 rad.
  const std::uint64_t h1 = hydrogen_neighbour(p.topology, 0);
  std::uint64_t h2 = h1;
  for (const auto& entry : model::adjacency_neighbors(p.topology.adjacency, 0)) {
    if (p.topology.atoms[entry.neighbor.value].atomic_number == 1 && entry.neighbor.value != h1) {
      h2 = entry.neighbor.value;
    }
  }
  const double l = b.matrix.lower(0, h1);
  const double u = b.matrix.upper(0, h1);
  EXPECT_NEAR(b.matrix.lower(h1, h2), std::sqrt(2 * l * l - 2 * l * l * std::cos(109.5 * kBoundsDegree - 0.035)), 1e-9);
  EXPECT_NEAR(b.matrix.upper(h1, h2), std::sqrt(2 * u * u - 2 * u * u * std::cos(109.5 * kBoundsDegree + 0.035)), 1e-9);
}

TEST(TopologicalBounds, FallbackBondLengthsAndRingCompression) {
  // A double bond to an atom without UFF parameters: covalent radii and the
  // bond order, [0.9, 1.1] x length.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("[*]=C"));
    const BoundsBuilt b = build_bounds(p);
    const double sum = core::element_covalent_radius(0).value() + core::element_covalent_radius(6).value();
    const double length = sum - 0.1332 * sum * std::log(2.0);
    EXPECT_NEAR(b.matrix.lower(0, 1), 0.9 * length, 1e-12);
    EXPECT_NEAR(b.matrix.upper(0, 1), 1.1 * length, 1e-12);
  }
  // A zero-order bond: half the van der Waals sum, [0.75, 1.5] x length.
  {
    auto topology = bounds_hydrogenated("C.C");
    model::Bond zero;
    zero.id = model::BondId(topology.bonds.size());
    zero.begin = model::AtomId(0);
    zero.end = model::AtomId(1);
    zero.order = model::BondOrder::Zero;
    auto bonds = topology.bonds;
    bonds.push_back(zero);
    topology = model::topology_from_rows(topology.atoms, std::move(bonds), {}, {}).value();
    const BoundsPrepared p = prepare_bounds(std::move(topology));
    const BoundsBuilt b = build_bounds(p);
    EXPECT_NEAR(b.matrix.lower(0, 1), 0.75 * 1.7, 1e-12);
    EXPECT_NEAR(b.matrix.upper(0, 1), 1.5 * 1.7, 1e-12);
  }
  // Thiophene: the conjugated ring bonds of sulfur (both atoms marked) get +-0.21.
  const BoundsPrepared thiophene = prepare_bounds(bounds_hydrogenated("c1ccsc1"));
  const BoundsBuilt t = build_bounds(thiophene);
  const auto rest = uff_rest_lengths_of(thiophene);
  std::size_t compressed = 0;
  for (std::uint64_t bond = 0; bond < thiophene.topology.bonds.size(); ++bond) {
    const auto& row = thiophene.topology.bonds[bond];
    const double width = t.matrix.upper(row.begin.value, row.end.value) -
                         t.matrix.lower(row.begin.value, row.end.value);
    // Sulfur and its two neighbours are marked: only the C-S bonds have
    // both atoms marked; C=C next to them keeps +-0.01.
    const bool ring_bond = thiophene.topology.atoms[row.begin.value].atomic_number == 16 ||
                           thiophene.topology.atoms[row.end.value].atomic_number == 16;
    EXPECT_NEAR(width, ring_bond ? 0.42 : 0.02, 1e-9) << bond;
    if (ring_bond) ++compressed;
    EXPECT_NEAR(t.matrix.upper(row.begin.value, row.end.value) - (ring_bond ? 0.21 : 0.01),
                rest[bond], 1e-9);
  }
  EXPECT_EQ(compressed, 2u);
}

TEST(TopologicalBounds, TorsionClassesOfChainsAmidesEstersAndRings) {
  // Butane: C1...C4 free, between the cis and the trans distance.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CCCC"));
    const BoundsBuilt b = build_bounds(p);
    const TorsionPath* path = torsion_path_between(b, 0, 3);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->configuration, TorsionConfiguration::Free);
    EXPECT_EQ(path->forced, 0);
    EXPECT_EQ(path->kind, TorsionPathKind::Chain);
    const double l = b.matrix.lower(0, 1), u = b.matrix.upper(0, 1);
    const double low = 109.5 * kBoundsDegree - 0.035, high = 109.5 * kBoundsDegree + 0.035;
    EXPECT_NEAR(b.matrix.lower(0, 3), cis_14_distance(l, l, l, low, low), 1e-9);
    EXPECT_NEAR(b.matrix.upper(0, 3), trans_14_distance(u, u, u, high, high), 1e-9);
  }
  // N-methylacetamide: forced trans amide; without forcing all free-conjugated.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CNC(C)=O"));
    const auto& t = p.topology;
    const std::uint64_t methyl = 0, n = 1, c = 2, acyl = 3, o = 4;
    const std::uint64_t h = hydrogen_neighbour(t, n);
    const BoundsBuilt forced = build_bounds(p);
    struct Expect {
      std::uint64_t i, l;
      TorsionConfiguration configuration;
    };
    const Expect expectations[] = {{h, o, TorsionConfiguration::Trans},
                                   {methyl, o, TorsionConfiguration::Cis},
                                   {h, acyl, TorsionConfiguration::Cis},
                                   {methyl, acyl, TorsionConfiguration::Trans}};
    for (const auto& e : expectations) {
      const TorsionPath* path = torsion_path_between(forced, e.i, e.l);
      ASSERT_NE(path, nullptr) << e.i << "-" << e.l;
      EXPECT_EQ(path->forced, 1) << e.i << "-" << e.l;
      EXPECT_EQ(path->configuration, e.configuration) << e.i << "-" << e.l;
      EXPECT_EQ(path->j == n ? path->k : path->j, c);
    }
    const BoundsBuilt free = build_bounds(p, true, false);
    for (const auto& e : expectations) {
      const TorsionPath* path = torsion_path_between(free, e.i, e.l);
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(path->forced, 0);
      EXPECT_EQ(path->configuration, TorsionConfiguration::FreeConjugated);
    }
    // The trans amide holds H and O apart: a narrow interval at the trans distance.
    EXPECT_LT(forced.matrix.upper(h, o) - forced.matrix.lower(h, o), 0.3);
    EXPECT_GT(free.matrix.upper(h, o) - free.matrix.lower(h, o), 0.5);
  }
  // Methyl acetate: C-O-C=O forced cis (no amide hydrogen), C-O-C-C trans.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("COC(C)=O"));
    const BoundsBuilt b = build_bounds(p);
    const TorsionPath* carbonyl = torsion_path_between(b, 0, 4);
    const TorsionPath* side = torsion_path_between(b, 0, 3);
    ASSERT_TRUE(carbonyl && side);
    EXPECT_EQ(carbonyl->configuration, TorsionConfiguration::Cis);
    EXPECT_EQ(side->configuration, TorsionConfiguration::Trans);
    EXPECT_TRUE(carbonyl->forced && side->forced);
  }
  // Disulfide: a 90 degree dihedral.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CSSC"));
    const BoundsBuilt b = build_bounds(p);
    const TorsionPath* path = torsion_path_between(b, 0, 3);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->configuration, TorsionConfiguration::Dihedral);
    EXPECT_NEAR(path->dihedral, std::numbers::pi / 2, 1e-12);
  }
  // (Z)-2-butene cis; the same bond read through the other reference atom trans.
  {
    BoundsPrepared p = prepare_bounds(bounds_hydrogenated("C/C=C\\C"));
    const BoundsBuilt b = build_bounds(p);
    ASSERT_NE(torsion_path_between(b, 0, 3), nullptr);
    EXPECT_EQ(torsion_path_between(b, 0, 3)->configuration, TorsionConfiguration::Cis);
    const std::uint64_t h3 = hydrogen_neighbour(p.topology, 2);
    EXPECT_EQ(torsion_path_between(b, 0, h3)->configuration, TorsionConfiguration::Trans);
  }
  // Benzene: ring paths cis, H-C-C-H across a ring bond cis, H-C-C-C trans.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("c1ccccc1"));
    const BoundsBuilt b = build_bounds(p);
    const std::uint64_t h0 = hydrogen_neighbour(p.topology, 0);
    const std::uint64_t h1 = hydrogen_neighbour(p.topology, 1);
    EXPECT_EQ(torsion_path_between(b, h0, h1)->kind, TorsionPathKind::RingExocyclic);
    EXPECT_EQ(torsion_path_between(b, h0, h1)->configuration, TorsionConfiguration::Cis);
    EXPECT_EQ(torsion_path_between(b, h0, 2)->kind, TorsionPathKind::RingPair);
    EXPECT_EQ(torsion_path_between(b, h0, 2)->configuration, TorsionConfiguration::Trans);
    EXPECT_EQ(torsion_path_between(b, 0, 3)->configuration, TorsionConfiguration::Cis);
    EXPECT_EQ(torsion_path_between(b, 0, 3)->ring_size, 6u);
  }
  // Cyclopentane: ring paths kept with their size, no interval of their own.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("C1CCCC1"));
    const BoundsBuilt b = build_bounds(p);
    std::size_t ring_paths = 0;
    for (const auto& path : b.paths) {
      if (path.kind == TorsionPathKind::Ring) {
        ++ring_paths;
        EXPECT_EQ(path.ring_size, 5u);
      }
    }
    EXPECT_EQ(ring_paths, 5u);
  }
}

TEST(TopologicalBounds, FifteenAndVanDerWaalsBounds) {
  // Pentane, all torsions free: C1-C5 from the radii, 0.7 x (1.7 + 1.7).
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CCCCC"));
    const BoundsBuilt b = build_bounds(p);
    EXPECT_NEAR(b.matrix.lower(0, 4), 0.7 * 3.4, 1e-9);
    EXPECT_EQ(b.matrix.upper(0, 4), 1000.0);
  }
  // Without 1-5 bounds the same pair gets the van der Waals stage's 0.7 x sum
  // (four bonds apart); five apart 0.85 x; further the plain sum; a polar
  // hydrogen and an acceptor 1.8.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CCCCCCCCO"));
    const BoundsBuilt b = build_bounds(p, false);
    EXPECT_NEAR(b.matrix.lower(0, 4), 0.7 * 3.4, 1e-9);
    EXPECT_NEAR(b.matrix.lower(0, 5), 0.85 * 3.4, 1e-9);
    EXPECT_NEAR(b.matrix.lower(0, 6), 3.4, 1e-9);
    const BoundsPrepared diol = prepare_bounds(bounds_hydrogenated("OCCCCCCO"));
    const BoundsBuilt d = build_bounds(diol, false);
    const std::uint64_t hydroxyl = hydrogen_neighbour(diol.topology, 0);
    EXPECT_NEAR(d.matrix.lower(hydroxyl, 7), 1.8, 1e-12);
    EXPECT_NEAR(d.matrix.lower(hydroxyl, 6),
                core::element_vdw_radius(1).value() + core::element_vdw_radius(6).value(), 1e-12);
  }
  // A forced trans amide followed by a cis triple: one 1-5 distance +- 0.08.
  {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CNC(=O)c1ccccc1"));
    const BoundsBuilt b = build_bounds(p);
    // H(N)...C(ortho): H-N-C(=O)-C trans? The pair's interval is narrow.
    std::size_t narrow = 0;
    for (std::uint64_t i = 0; i < p.topology.atoms.size(); ++i) {
      for (std::uint64_t j = 0; j < i; ++j) {
        const double width = b.matrix.upper(i, j) - b.matrix.lower(i, j);
        if (b.matrix.upper(i, j) < 1000.0 && std::abs(width - 0.16) < 1e-9) ++narrow;
      }
    }
    EXPECT_GT(narrow, 0u);
  }
}

TEST(TopologicalBounds, MergeSmoothAndPin) {
  using bounds_detail::merge_bounds;
  using bounds_detail::PairBound;
  const auto overlap = merge_bounds({PairBound{2.5, 3.0, 1, 2}, PairBound{2.8, 3.4, 1, 2}});
  EXPECT_EQ(overlap->lower, 2.8);
  EXPECT_EQ(overlap->upper, 3.0);
  const auto gap = merge_bounds({PairBound{3.0, 3.4, 1, 2}, PairBound{2.5, 2.6, 1, 2}});
  EXPECT_EQ(gap->lower, 2.5);
  EXPECT_EQ(gap->upper, 3.4);
  EXPECT_EQ(merge_bounds({}).error().message(), "Cannot merge empty list of bounds");

  auto m = new_bounds_matrix(3).value();
  init_bounds_matrix(m);
  const auto set = [&](std::uint64_t i, std::uint64_t j, double lo, double hi) {
    m.set_lower(i, j, lo);
    m.set_upper(i, j, hi);
  };
  set(0, 1, 1, 1);
  set(1, 2, 1, 1);
  set(0, 2, 3, 4);
  EXPECT_FALSE(triangle_smooth_bounds(m, 0.0));
  set(0, 1, 1, 1);
  set(1, 2, 1, 1);
  set(0, 2, 2.05, 4);
  EXPECT_TRUE(triangle_smooth_bounds(m, 0.05));
  EXPECT_EQ(m.upper(0, 2), 2.05);

  auto pinned = new_bounds_matrix(4).value();
  init_bounds_matrix(pinned);
  const auto before = pinned;
  const CoordinateMap one{{2, {1, 2, 3}}};
  ASSERT_TRUE(apply_coord_map_bounds(pinned, &one).has_value());
  EXPECT_EQ(pinned, before);
  const CoordinateMap two{{1, {0, 0, 0}}, {3, {1.5, 0, 0}}};
  ASSERT_TRUE(apply_coord_map_bounds(pinned, &two).has_value());
  EXPECT_EQ(pinned.lower(1, 3), 1.5);
  EXPECT_EQ(pinned.upper(1, 3), 1.5);
  const CoordinateMap outside{{1, {0, 0, 0}}, {9, {1, 0, 0}}};
  EXPECT_EQ(apply_coord_map_bounds(pinned, &outside).error().message(),
            "IndexOutOfBounds { index: 9, dimension: 4, axis: Column }");
  const CoordinateMap not_a_number{{0, {std::nan(""), 0, 0}}, {1, {1, 0, 0}}};
  EXPECT_EQ(apply_coord_map_bounds(pinned, &not_a_number).error().message(),
            "InvalidBound { row: 0, column: 1, kind: Upper }");
}

// Smoothing takes time cubic in the atom count: a run's deadline stops it
// between two intermediate atoms. One already passed stops it before the
// first, the matrix as it was; one far off changes nothing.
TEST(BoundsEntry, SmoothingStopsAtTheDeadline) {
  const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CCC(=O)NCC"));
  const auto fresh = [&] {
    auto matrix = new_bounds_matrix(p.topology.atoms.size()).value();
    init_bounds_matrix(matrix);
    EXPECT_TRUE(set_topological_bounds(p.view(), matrix, true, false, true).has_value());
    return matrix;
  };
  const auto now = std::chrono::steady_clock::now();
  auto plain = fresh();
  ASSERT_TRUE(triangle_smooth_bounds(plain, 0.0));
  auto unhurried = fresh();
  EXPECT_EQ(triangle_smooth_bounds_until(unhurried, 0.0, now + std::chrono::hours(1)),
            Smoothing::Consistent);
  EXPECT_EQ(unhurried.values, plain.values);
  const auto unsmoothed = fresh();
  auto late = fresh();
  EXPECT_EQ(triangle_smooth_bounds_until(late, 0.0, now - std::chrono::seconds(1)), Smoothing::Stopped);
  EXPECT_EQ(late.values, unsmoothed.values);

  auto matrix = new_bounds_matrix(p.topology.atoms.size()).value();
  init_bounds_matrix(matrix);
  EtkdgDetails details;
  EXPECT_EQ(setup_initial_bounds(p.view(), matrix, nullptr, dg_params(), details,
                                 now - std::chrono::seconds(1))
                .value(),
            InitialBounds::DeadlinePassed);
}

TEST(BoundsEntry, MatrixRowsErrorsAndRunInputs) {
  model::TopologyBlock nothing = empty_topology();
  EXPECT_EQ(compute_dg_bounds_matrix(nothing).error().message(), "molecule has no atoms");

  const auto ethane = bounds_hydrogenated("CC");
  const auto rows = compute_dg_bounds_matrix(ethane).value();
  ASSERT_EQ(rows.size(), 8u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r][r], 0.0);
    for (std::size_t c = r + 1; c < rows.size(); ++c) EXPECT_GT(rows[r][c], rows[c][r]);
  }
  // A Ctrl-C stops the smoothing, of a small molecule as of one large
  // enough to take the handler itself, and a half-smoothed matrix is no
  // answer; afterwards the matrix is the same as before.
  const auto chain = bounds_hydrogenated(std::string(120, 'C'));
  const auto whole = compute_dg_bounds_matrix(chain).value();
  for (const model::TopologyBlock* topology : {&ethane, &chain}) {
    const InterruptScope scope;
    request_interrupt();
    EXPECT_EQ(compute_dg_bounds_matrix(*topology).error().message(),
              "bounds matrix smoothing was interrupted");
  }
  EXPECT_FALSE(interrupt_requested());
  EXPECT_EQ(compute_dg_bounds_matrix(chain).value(), whole);

  // Run inputs: forced torsions of N-methylacetamide, none for acetamide.
  for (const auto& [smiles, forced_count] : {std::pair{"CNC(C)=O", 4}, std::pair{"NC(C)=O", 0}}) {
    const BoundsPrepared p = prepare_bounds(bounds_hydrogenated(smiles));
    auto matrix = new_bounds_matrix(p.topology.atoms.size()).value();
    init_bounds_matrix(matrix);
    EmbedParams params = etkdg_params();
    EtkdgDetails details;
    const auto ready = setup_initial_bounds(p.view(), matrix, nullptr, params, details);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    EXPECT_EQ(*ready, InitialBounds::Ready);
    int forced = 0;
    for (const auto& torsion : details.forced_torsions) forced += torsion.configuration != 2;
    EXPECT_EQ(forced, forced_count) << smiles;
    EXPECT_EQ(details.bonds.size(), p.topology.bonds.size());
    EXPECT_FALSE(details.angles.empty());
    // Without experimental torsions or basic knowledge the details stay untouched.
    EtkdgDetails untouched;
    init_bounds_matrix(matrix);
    ASSERT_TRUE(setup_initial_bounds(p.view(), matrix, nullptr, dg_params(), untouched).has_value());
    EXPECT_EQ(untouched, EtkdgDetails{});
  }

  // Contradictory pins cannot be smoothed: a warning case, or the unsmoothed
  // bounds when failures are ignored.
  const BoundsPrepared propane = prepare_bounds(bounds_hydrogenated("CCC"));
  const CoordinateMap squeezed{{0, {0, 0, 0}}, {2, {0.2, 0, 0}}};
  auto matrix = new_bounds_matrix(propane.topology.atoms.size()).value();
  init_bounds_matrix(matrix);
  EtkdgDetails details;
  EXPECT_EQ(setup_initial_bounds(propane.view(), matrix, &squeezed, dg_params(), details).value(),
            InitialBounds::NotSmoothable);
  EmbedParams lenient;
  lenient.ignore_smoothing_failures = true;
  init_bounds_matrix(matrix);
  EXPECT_EQ(setup_initial_bounds(propane.view(), matrix, &squeezed, lenient, details).value(),
            InitialBounds::Ready);
  EXPECT_EQ(matrix.upper(0, 2), 0.2);
  const CoordinateMap bad{{0, {0, 0, 0}}, {40, {1, 0, 0}}};
  init_bounds_matrix(matrix);
  EXPECT_EQ(setup_initial_bounds(propane.view(), matrix, &bad, dg_params(), details)
                .error()
                .variant_name(),
            "Bounds");

  // Linear angles: propyne's C-C#C, the allene centre; not propene's C-C=C.
  struct Linear {
    const char* smiles;
    std::int32_t centre;
    int expected;
  };
  for (const auto& c : {Linear{"CC#C", 1, 1}, Linear{"C=C=C", 1, 1}, Linear{"CC=C", 1, 0}}) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;
    std::vector<std::array<std::int32_t, 4>> angles;
    build_bond_and_angle_lists(bounds_hydrogenated(c.smiles), bonds, angles);
    bool seen = false;
    for (const auto& angle : angles) {
      if (angle[1] == c.centre && angle[0] != 1 && angle[2] != 1 &&
          ((angle[0] == 0 && angle[2] == 2) || (angle[0] == 2 && angle[2] == 0))) {
        EXPECT_EQ(angle[3], c.expected) << c.smiles;
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << c.smiles;
  }
}

// Inputs that do not fit together come back as typed errors, never a crash.
TEST(TopologicalBounds, MismatchedInputsAreTypedErrors) {
  const BoundsPrepared p = prepare_bounds(bounds_hydrogenated("CC(=O)Nc1ccccc1"));
  auto matrix = new_bounds_matrix(p.topology.atoms.size()).value();
  init_bounds_matrix(matrix);
  const auto run = [&](const BoundsMolecule& molecule, DistanceBoundsMatrix& m) {
    return set_topological_bounds(molecule, m, true, false, true);
  };
  auto small = new_bounds_matrix(3).value();
  EXPECT_EQ(run(p.view(), small).error().variant_name(), "Storage");
  const std::vector<model::Hybridization> short_hybridization(2);
  EXPECT_EQ(run({p.topology, p.rings, p.valences, short_hybridization, p.conjugated}, matrix)
                .error()
                .message(),
            "UFF rest length: hybridization assignment has 2 rows; expected " +
                std::to_string(p.topology.atoms.size()));
  init_bounds_matrix(matrix);
  // Without ring information the stages still run (no ring angles, no
  // ring torsions) and give bounds that smooth.
  const core::RingInfo no_rings;
  ASSERT_TRUE(run({p.topology, no_rings, p.valences, p.hybridization, p.conjugated}, matrix)
                  .has_value());
  EXPECT_TRUE(triangle_smooth_bounds(matrix, 0.0));
  // An element beyond the periodic table.
  auto unknown = p.topology;
  unknown.atoms[0].atomic_number = 150;
  init_bounds_matrix(matrix);
  const auto refused = run({unknown, p.rings, p.valences, p.hybridization, p.conjugated}, matrix);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "UffRestLength");
  EXPECT_EQ(compute_dg_bounds_matrix(unknown).error().variant_name(), "ValenceFailed");
}

// ---- properties over the drug set ----------------------------------------

std::vector<model::TopologyBlock> bounds_drug_topologies(std::size_t stride) {
  std::vector<model::TopologyBlock> out;
  const auto lines = smiles::testing::read_lines(tarvex::testing::data_file("drugbank_7236.smi"));
  for (std::size_t row = 0; row < lines.size(); row += stride) {
    const std::string smiles = lines[row].substr(0, lines[row].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(smiles, {});
    if (!molecule || !ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{})) continue;
    if (molecule->topology().atoms.size() > 150) continue;  // keep the cubic checks quick
    out.push_back(molecule->topology());
  }
  return out;
}

// The same molecule with its atoms in reverse order. The bond rows keep
// their order: the 1-5 stage looks at the bonds past a path in bond order and
// stops at the first that leads back to a closer pair, so bond order (not
// atom order) may change which 1-5 bounds are set.
model::TopologyBlock reversed_atom_order(const model::TopologyBlock& t) {
  const std::uint64_t n = t.atoms.size();
  const auto atom_map = [n](model::AtomId a) { return model::AtomId(n - 1 - a.value); };
  std::vector<model::Atom> atoms(t.atoms.rbegin(), t.atoms.rend());
  for (std::uint64_t a = 0; a < n; ++a) atoms[a].id = model::AtomId(a);
  std::vector<model::Bond> bonds;
  const std::size_t m = t.bonds.size();
  for (std::size_t b = 0; b < m; ++b) {
    model::Bond bond = t.bonds[b];
    bond.id = model::BondId(b);
    bond.begin = atom_map(bond.begin);
    bond.end = atom_map(bond.end);
    for (auto& s : bond.stereo_atoms) s = atom_map(s);
    bonds.push_back(std::move(bond));
  }
  return model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {}).value();
}

TEST(DrugSetBounds, SmoothedBoundsObeyTheTriangleInequality) {
  const auto drugs = bounds_drug_topologies(25);
  ASSERT_GT(drugs.size(), 200u) << "the drug set is missing";
  std::size_t smoothed = 0;
  for (const auto& topology : drugs) {
    const BoundsPrepared p = prepare_bounds(topology);
    BoundsBuilt b = build_bounds(p);
    const auto rest = uff_rest_lengths_of(p);
    // Bonds keep their UFF rest lengths (widened in puckering five-rings).
    for (std::uint64_t bond = 0; bond < p.topology.bonds.size(); ++bond) {
      if (rest[bond] < 0) continue;
      const auto& row = p.topology.bonds[bond];
      const double lower = b.matrix.lower(row.begin.value, row.end.value);
      const double upper = b.matrix.upper(row.begin.value, row.end.value);
      EXPECT_NEAR((lower + upper) / 2, rest[bond], 1e-9);
      const double half = (upper - lower) / 2;
      EXPECT_TRUE(std::abs(half - 0.01) < 1e-9 || std::abs(half - 0.21) < 1e-9) << half;
    }
    if (!triangle_smooth_bounds(b.matrix, 0.0)) continue;
    ++smoothed;
    const auto& m = b.matrix;
    const std::uint64_t n = m.n;
    for (std::uint64_t i = 0; i < n; ++i) {
      for (std::uint64_t j = i + 1; j < n; ++j) {
        ASSERT_LE(m.lower(i, j), m.upper(i, j));
        for (std::uint64_t k = 0; k < n; ++k) {
          if (k == i || k == j) continue;
          ASSERT_LE(m.upper(i, j), m.upper(i, k) + m.upper(k, j) + 1e-9);
          ASSERT_GE(m.lower(i, j), m.lower(i, k) - m.upper(k, j) - 1e-9);
        }
      }
    }
  }
  EXPECT_GE(smoothed, drugs.size() * 99 / 100);
}

TEST(DrugSetBounds, BoundsDoNotDependOnAtomOrder) {
  const auto drugs = bounds_drug_topologies(60);
  ASSERT_GT(drugs.size(), 80u);
  for (const auto& topology : drugs) {
    // The walk gives the same bond counts as the all-pairs relaxation.
    EXPECT_EQ(bounds_detail::bond_count_distances(topology),
              core::topological_distance_matrix(topology, {}).value());
    const auto original = compute_dg_bounds_matrix(topology);
    const auto shuffled = compute_dg_bounds_matrix(reversed_atom_order(topology));
    ASSERT_TRUE(original.has_value() && shuffled.has_value());
    const std::uint64_t n = topology.atoms.size();
    double worst = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
      for (std::uint64_t j = 0; j < n; ++j) {
        worst = std::max(worst, std::abs((*original)[i][j] - (*shuffled)[n - 1 - j][n - 1 - i]));
      }
    }
    EXPECT_LT(worst, 1e-9);
  }
}

}  // namespace
}  // namespace tarvex::conformers

namespace tarvex::conformers {
namespace {

// Minimised geometries of real molecules (the MMFF94 validation suite) mostly
// lie within their graph bounds; what does not is where the rules differ from
// a real conformation (an anti carboxylic acid, a tub-shaped eight-ring, a
// salt bridge closer than the van der Waals sum). Swapped cis and trans
// distances or a wrong angle rule would push a whole class of pairs out.
TEST(DrugSetBounds, MinimisedGeometriesLieWithinTheBounds) {
  std::ifstream in(tarvex::testing::data_file("mmff94_validation/MMFF94_hypervalent.mol2"));
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string all = buffer.str();
  ASSERT_FALSE(all.empty()) << "the validation suite is missing";
  const std::string marker = "@<TRIPOS>MOLECULE";
  // Pairs by the number of bonds between them (5: five or more).
  std::size_t pairs[6] = {}, beyond_01[6] = {}, beyond_03[6] = {};
  std::size_t molecules = 0;
  for (std::size_t at = all.find(marker); at != std::string::npos;) {
    const std::size_t next = all.find(marker, at + marker.size());
    const std::string record = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next;
    molfile::Mol2ReadParams params;
    params.remove_hs = false;
    auto molecule = ops::molecule_from_mol2_text(record, params);
    if (!molecule || molecule->coordinates().conformers_3d.empty()) continue;
    const auto rows = compute_dg_bounds_matrix(molecule->topology());
    ASSERT_TRUE(rows.has_value()) << rows.error().message();
    ++molecules;
    const auto bonds_apart = bounds_detail::bond_count_distances(molecule->topology());
    const auto& xyz = molecule->coordinates().conformers_3d.front().coordinates;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      for (std::size_t j = i + 1; j < rows->size(); ++j) {
        const double d = std::hypot(xyz[i][0] - xyz[j][0], xyz[i][1] - xyz[j][1], xyz[i][2] - xyz[j][2]);
        const double miss = std::max((*rows)[j][i] - d, d - (*rows)[i][j]);
        const auto kind = static_cast<std::size_t>(std::min(5.0, bonds_apart.at(i, j)));
        ++pairs[kind];
        beyond_01[kind] += miss > 0.1;
        beyond_03[kind] += miss > 0.3;
      }
    }
  }
  EXPECT_GT(molecules, 600u);
  std::size_t all_pairs = 0, all_beyond = 0;
  for (std::size_t kind = 1; kind <= 5; ++kind) {
    EXPECT_LT(static_cast<double>(beyond_03[kind]), 0.01 * static_cast<double>(pairs[kind])) << kind;
    all_pairs += pairs[kind];
    all_beyond += beyond_01[kind];
  }
  EXPECT_LT(static_cast<double>(all_beyond), 0.03 * static_cast<double>(all_pairs));
}

}  // namespace
}  // namespace tarvex::conformers
