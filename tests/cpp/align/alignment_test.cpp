// Alignment and RMSD over molecules with made-up 3D coordinates: the
// choice of conformer and its errors, the fit under a map, the first-match
// alignment, terminal-group symmetrization, and the best RMSD over symmetric
// maps against a brute force over every symmetry of small molecules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "../test_paths.hpp"
#include "align/align.hpp"
#include "base/interrupt.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::align {
namespace {

ops::Molecule smiles_molecule(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(parsed.has_value()) << smiles;
  return parsed ? std::move(*parsed) : ops::Molecule();
}

// A molecule with conformers of our own making.
struct Posed {
  ops::Molecule molecule;
  model::CoordinateBlock coordinates;
  [[nodiscard]] AlignMolecule view() const {
    return AlignMolecule{&molecule.topology(), &coordinates, ops::cached_ring_info(molecule)};
  }
  void add(std::vector<CoordinateRow> rows, std::uint64_t id) {
    model::Conformer3D conformer;
    conformer.id = id;
    conformer.coordinates = std::move(rows);
    coordinates.conformers_3d.push_back(std::move(conformer));
  }
};

std::vector<CoordinateRow> random_rows(std::mt19937& rng, std::size_t n) {
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  std::vector<CoordinateRow> rows(n);
  for (auto& row : rows) row = {coordinate(rng), coordinate(rng), coordinate(rng)};
  return rows;
}

// A random proper rotation and translation applied to every row.
std::vector<CoordinateRow> moved(std::mt19937& rng, const std::vector<CoordinateRow>& rows) {
  std::normal_distribution<double> normal;
  double q[4], norm = 0.0;
  for (double& v : q) {
    v = normal(rng);
    norm += v * v;
  }
  for (double& v : q) v /= std::sqrt(norm);
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  const double r[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                          {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                          {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
  std::vector<CoordinateRow> out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int k = 0; k < 3; ++k) out[i][k] = r[k][0] * rows[i][0] + r[k][1] * rows[i][1] + r[k][2] * rows[i][2] + 1.5 * k;
  }
  return out;
}

std::string error_text(const auto& found) { return found ? std::string("<no error>") : found.error().message(); }

TEST(Alignment, ConformerChoiceAndMapErrors) {
  std::mt19937 rng(1);
  Posed probe{smiles_molecule("CCCCO"), {}};
  Posed bare{smiles_molecule("CCCC"), {}};
  AlignmentParameters params;
  EXPECT_EQ(error_text(align_molecule_to_reference(bare.view(), bare.view(), params)), "molecule has no 3D conformers");
  params.probe_conformer_id = 3;
  EXPECT_EQ(error_text(align_molecule_to_reference(bare.view(), bare.view(), params)), "molecule has no 3D conformers");
  probe.add(random_rows(rng, 5), 0);
  probe.add(random_rows(rng, 5), 1);
  params.probe_conformer_id = 7;
  EXPECT_EQ(error_text(align_molecule_to_reference(probe.view(), probe.view(), params)), "conformer id 7 was not found");
  Posed short_rows{smiles_molecule("CCC"), {}};
  short_rows.add(random_rows(rng, 2), 4);
  params.probe_conformer_id = -1;
  EXPECT_EQ(error_text(align_molecule_to_reference(short_rows.view(), probe.view(), params)),
            "3D conformer 4 has 2 coordinate rows, expected 3");
  // The probe's conformer is judged before the reference's.
  EXPECT_EQ(error_text(align_molecule_to_reference(bare.view(), short_rows.view(), params)), "molecule has no 3D conformers");
  Posed reference{smiles_molecule("CCCC"), {}};
  reference.add(random_rows(rng, 4), 0);
  struct Case {
    AlignmentAtomMap map;
    std::optional<std::vector<double>> weights;
    std::string_view message;
  };
  const Case cases[] = {
      {{}, std::nullopt, "alignment atom map is empty"},
      {{{5, 0}}, std::nullopt, "probe atom index 5 is out of range for 5 atoms"},
      {{{0, 9}}, std::nullopt, "reference atom index 9 is out of range for 4 atoms"},
      {{{0, 0}, {1, 1}, {2, 2}}, std::vector<double>{1.0, 1.0}, "alignment has 3 mapped atoms but 2 weights"},
      {{{0, 0}, {1, 1}, {2, 2}}, std::vector<double>{1.0, 0.0, 1.0}, "alignment weight at index 1 must be positive"},
      {{{0, 0}, {1, 1}, {2, 2}}, std::vector<double>{1.0, 1.0, std::nan("")}, "alignment weight at index 2 must be positive"},
  };
  for (const Case& c : cases) {
    AlignmentParameters with_map;
    with_map.atom_map = c.map;
    with_map.weights = c.weights;
    EXPECT_EQ(error_text(align_molecule_to_reference(probe.view(), reference.view(), with_map)), c.message);
  }
  EXPECT_EQ(error_text(align_molecule_to_reference(probe.view(), reference.view(), params)),
            "no substructure match found between the reference and probe molecules");
}

// A NaN or infinite coordinate in either molecule, in the chosen conformer
// or any conformer of an all-pairs run, is refused, never turned into a NaN
// RMSD.
TEST(Alignment, NonFiniteCoordinatesAreRefused) {
  std::mt19937 rng(2);
  const auto rows = random_rows(rng, 4);
  Posed good{smiles_molecule("CCCO"), {}};
  good.add(rows, 0);
  good.add(moved(rng, rows), 1);
  struct Case {
    std::size_t row;
    int axis;
    double value;
    std::string_view message;
  };
  const Case cases[] = {
      {2, 1, std::nan(""), "3D conformer 1 atom row 2 has a non-finite y coordinate"},
      {0, 0, HUGE_VAL, "3D conformer 1 atom row 0 has a non-finite x coordinate"},
      {3, 2, -HUGE_VAL, "3D conformer 1 atom row 3 has a non-finite z coordinate"},
  };
  for (const Case& c : cases) {
    Posed bad{smiles_molecule("CCCO"), {}};
    bad.add(rows, 0);
    bad.add(moved(rng, rows), 1);
    bad.coordinates.conformers_3d[1].coordinates[c.row][static_cast<std::size_t>(c.axis)] = c.value;
    AlignmentParameters align;
    align.probe_conformer_id = 1;
    EXPECT_EQ(error_text(align_molecule_to_reference(bad.view(), good.view(), align)), c.message);
    align.probe_conformer_id = -1;
    align.reference_conformer_id = 1;
    EXPECT_EQ(error_text(align_molecule_to_reference(good.view(), bad.view(), align)), c.message);
    BestAlignmentParameters best;
    best.probe_conformer_id = 1;
    EXPECT_EQ(error_text(best_alignment_to_reference(bad.view(), good.view(), best)), c.message);
    CoordinateRmsdParameters plain;
    plain.reference_conformer_id = 1;
    EXPECT_EQ(error_text(coordinate_rmsd(good.view(), bad.view(), plain)), c.message);
    EXPECT_EQ(error_text(all_conformer_best_rmsds(bad.view(), AllConformerRmsdParameters{})), c.message);
    // Bare rows reach the superposition, which refuses them too.
    const AlignmentAtomMap map = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(error_text(align_atom_map(bad.coordinates.conformers_3d[1].coordinates, rows, map, std::nullopt, false, 50)),
              "alignment numerical precondition failed: Non-finite coordinate for a point");
  }
}

TEST(Alignment, FirstMatchAlignmentRecoversARigidMove) {
  std::mt19937 rng(2);
  for (const char* smiles : {"CC(=O)Nc1ccc(O)cc1", "OC(=O)C1CCCN1", "c1ccc2ccccc2c1"}) {
    Posed probe{smiles_molecule(smiles), {}};
    const auto rows = random_rows(rng, probe.molecule.topology().atoms.size());
    probe.add(rows, 0);
    Posed reference{smiles_molecule(smiles), {}};
    reference.add(moved(rng, rows), 5);
    auto found = align_molecule_to_reference(probe.view(), reference.view(), AlignmentParameters{});
    ASSERT_TRUE(found.has_value()) << found.error().message();
    EXPECT_EQ(found->atom_map.size(), rows.size());
    // The first match of a molecule in itself may be any symmetry; the
    // moved rows come back onto the reference under the map used.
    if (found->rmsd < 1e-4) {
      for (const auto& [p, r] : found->atom_map) {
        const Point3D back = core::apply_transform(found->transform, {rows[p][0], rows[p][1], rows[p][2]});
        EXPECT_NEAR(back.x, reference.coordinates.conformers_3d[0].coordinates[r][0], 1e-4);
      }
    }
    // Weights of 2 scale the RMSD by sqrt(2).
    AlignmentParameters doubled;
    doubled.atom_map = found->atom_map;
    doubled.weights = std::vector<double>(rows.size(), 2.0);
    doubled.probe_conformer_id = 0;
    doubled.reference_conformer_id = 5;
    auto weighted = align_molecule_to_reference(probe.view(), reference.view(), doubled);
    ASSERT_TRUE(weighted.has_value());
    EXPECT_NEAR(weighted->rmsd, found->rmsd * std::sqrt(2.0), 1e-9);
  }
}

// Every permutation of the heavy atoms that keeps elements and adjacency
// (bond orders and charges aside, so that conjugated terminal atoms swap).
std::vector<std::vector<std::uint64_t>> heavy_symmetries(const model::TopologyBlock& topology) {
  const std::size_t n = topology.atoms.size();
  std::vector<std::vector<std::uint8_t>> bonded(n, std::vector<std::uint8_t>(n, 0));
  for (const model::Bond& bond : topology.bonds) {
    bonded[bond.begin.index()][bond.end.index()] = bonded[bond.end.index()][bond.begin.index()] = 1;
  }
  std::vector<std::vector<std::uint64_t>> out;
  std::vector<std::uint64_t> image(n);
  std::vector<std::uint8_t> used(n, 0);
  const auto extend = [&](const auto& self, std::size_t i) -> void {
    if (i == n) {
      out.push_back(image);
      return;
    }
    for (std::size_t t = 0; t < n; ++t) {
      if (used[t] != 0 || topology.atoms[t].atomic_number != topology.atoms[i].atomic_number) continue;
      bool fits = true;
      for (std::size_t j = 0; j < i && fits; ++j) fits = bonded[i][j] == bonded[t][image[j]];
      if (!fits) continue;
      image[i] = t;
      used[t] = 1;
      self(self, i + 1);
      used[t] = 0;
    }
  };
  extend(extend, 0);
  return out;
}

TEST(BestAlignment, EqualsTheBruteForceOverEverySymmetry) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 0.3);
  const char* molecules[] = {"CC(=O)[O-]", "CC(=O)O",   "C[N+](=O)[O-]", "CC(C)(C)O",     "CC(C)(C)C",
                             "c1ccccc1",   "Cc1ccccc1", "Cc1cc(C)cc(C)c1", "NC(=N)N",     "OC(=O)CC(=O)O",
                             "CC(C)(C)c1ccc(cc1)C(=O)[O-]"};
  for (const char* smiles : molecules) {
    const ops::Molecule molecule = smiles_molecule(smiles);
    const auto symmetries = heavy_symmetries(molecule.topology());
    ASSERT_GE(symmetries.size(), 2U) << smiles;
    for (int trial = 0; trial < 4; ++trial) {
      const std::size_t n = molecule.topology().atoms.size();
      const auto rows = random_rows(rng, n);
      // The reference: a moved, noisy copy with its atoms relabelled by a
      // random symmetry.
      const auto& relabel = symmetries[rng() % symmetries.size()];
      auto far = moved(rng, rows);
      std::vector<CoordinateRow> reference_rows(n);
      for (std::size_t i = 0; i < n; ++i) {
        reference_rows[relabel[i]] = {far[i][0] + noise(rng), far[i][1] + noise(rng), far[i][2] + noise(rng)};
      }
      Posed probe{molecule, {}};
      probe.add(rows, 0);
      Posed reference{molecule, {}};
      reference.add(reference_rows, 0);
      double brute = std::numeric_limits<double>::max();
      double brute_in_place = std::numeric_limits<double>::max();
      for (const auto& symmetry : symmetries) {
        AlignmentAtomMap map;
        for (std::uint64_t i = 0; i < n; ++i) map.emplace_back(i, symmetry[i]);
        auto fit = align_atom_map(rows, reference_rows, map, std::nullopt, false, 50);
        ASSERT_TRUE(fit.has_value());
        brute = std::min(brute, fit->rmsd);
        double sum = 0.0;
        for (const auto& [p, r] : map) {
          for (int k = 0; k < 3; ++k) sum += (rows[p][k] - reference_rows[r][k]) * (rows[p][k] - reference_rows[r][k]);
        }
        brute_in_place = std::min(brute_in_place, std::sqrt(sum / static_cast<double>(n)));
      }
      for (const std::int32_t threads : {1, 3}) {
        BestAlignmentParameters params;
        params.num_threads = threads;
        auto best = best_alignment_to_reference(probe.view(), reference.view(), params);
        ASSERT_TRUE(best.has_value()) << best.error().message();
        EXPECT_NEAR(best->rmsd, brute, 1e-6) << smiles << " threads " << threads;
      }
      auto in_place = coordinate_rmsd(probe.view(), reference.view(), CoordinateRmsdParameters{});
      ASSERT_TRUE(in_place.has_value());
      EXPECT_NEAR(*in_place, brute_in_place, 1e-9) << smiles;
    }
  }
}

TEST(BestAlignment, TerminalGroupsSwapOnlyWhenSymmetrized) {
  std::mt19937 rng(4);
  // Acetate drawn with the double bond on the other oxygen: without
  // symmetrization the oxygens cannot swap.
  Posed probe{smiles_molecule("CC(=O)[O-]"), {}};
  Posed reference{smiles_molecule("CC([O-])=O"), {}};
  const auto rows = random_rows(rng, 4);
  probe.add(rows, 0);
  // The same places: the double-bonded oxygen of the probe sits where the
  // reference has its charged one.
  reference.add(rows, 0);
  BestAlignmentParameters params;
  auto symmetric = best_alignment_to_reference(probe.view(), reference.view(), params);
  ASSERT_TRUE(symmetric.has_value()) << symmetric.error().message();
  EXPECT_LT(symmetric->rmsd, 1e-6);
  params.symmetrize_conjugated_terminal_groups = false;
  auto strict = best_alignment_to_reference(probe.view(), reference.view(), params);
  ASSERT_TRUE(strict.has_value());
  EXPECT_GT(strict->rmsd, 0.1);
  // Ethanol has no terminal pair: the query is left as it was.
  const ops::Molecule ethanol = smiles_molecule("CCO");
  Posed plain{ethanol, {}};
  auto query = query_graph_from_molecule(ethanol.topology());
  ASSERT_TRUE(query.has_value());
  auto loosened = symmetrize_terminal_groups(*query, plain.view());
  ASSERT_TRUE(loosened.has_value());
  EXPECT_EQ(*loosened, *query);
  // A charged nitro oxygen loses its charge and both N-O bonds loosen.
  const ops::Molecule nitro = smiles_molecule("C[N+](=O)[O-]");
  Posed nitro_view{nitro, {}};
  auto nitro_query = symmetrize_terminal_groups(*query_graph_from_molecule(nitro.topology()), nitro_view.view());
  ASSERT_TRUE(nitro_query.has_value());
  EXPECT_EQ(nitro_query->atoms[3].body.formal_charge, 0);
  EXPECT_EQ(nitro_query->atoms[1].body.formal_charge, 1);
  EXPECT_EQ(nitro_query->bonds[1].predicate_origin, model::PredicateOrigin::Explicit);
  EXPECT_EQ(nitro_query->bonds[2].predicate_origin, model::PredicateOrigin::Explicit);
  EXPECT_EQ(nitro_query->bonds[0].predicate_origin, model::PredicateOrigin::CarrierDerived);
}

TEST(BestAlignment, ThreadsTiesAndErrors) {
  std::mt19937 rng(5);
  const auto probe = random_rows(rng, 4);
  const auto reference = moved(rng, probe);
  const AlignmentAtomMap identity = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  const AlignmentAtomMap swapped = {{0, 1}, {1, 0}, {2, 2}, {3, 3}};
  const AlignmentAtomMap partial_a = {{0, 0}, {1, 1}, {2, 2}};
  const std::vector<AlignmentAtomMap> maps = {swapped, identity, identity, partial_a};
  // Every thread count, also more threads than maps (up to the largest a
  // caller can ask for, which must not start that many), finds the same best.
  std::optional<AlignmentResult> single;
  for (const std::int32_t threads : {1, 2, 4, 9, std::numeric_limits<std::int32_t>::max()}) {
    auto best = best_alignment_over_maps(probe, reference, maps, std::nullopt, false, 50, threads);
    ASSERT_TRUE(best.has_value());
    EXPECT_LT(best->rmsd, 1e-9);
    if (!single) single = *best;
    EXPECT_EQ(best->atom_map, single->atom_map) << threads;
    EXPECT_EQ(best->rmsd, single->rmsd) << threads;
  }
  const std::vector<AlignmentAtomMap> bad = {identity, {{0, 7}}};
  EXPECT_EQ(error_text(best_alignment_over_maps(probe, reference, bad, std::nullopt, false, 50, 1)),
            "reference atom index 7 is out of range for 4 atoms");
  EXPECT_EQ(error_text(best_alignment_over_maps(probe, reference, {}, std::nullopt, false, 50, 1)),
            "no substructure match found between the reference and probe molecules");
  EXPECT_EQ(error_text(best_alignment_over_maps(probe, reference, maps, std::nullopt, false, 50, 0)),
            "source-backed automatic hardware count unavailable on linux; use an explicit positive thread count");
  EXPECT_EQ(error_text(best_alignment_over_maps(probe, reference, maps, std::nullopt, false, 50,
                                                std::numeric_limits<std::int32_t>::min())),
            "a requested thread count of -2147483648 cannot be negated: negating the smallest signed 32-bit value "
            "is undefined");
  // Weights count against every map: the three-atom map has three pairs.
  EXPECT_EQ(error_text(best_alignment_over_maps(probe, reference, maps, std::vector<double>(4, 1.0), false, 50, 2)),
            "alignment has 3 mapped atoms but 4 weights");
}

TEST(BestAlignment, AllConformerPairsInOrderOnAnyThreadCount) {
  std::mt19937 rng(6);
  Posed molecule{smiles_molecule("CC(C)(C)c1ccc(cc1)C(=O)[O-]"), {}};
  const std::size_t n = molecule.molecule.topology().atoms.size();
  const auto base = random_rows(rng, n);
  molecule.add(base, 10);
  molecule.add(moved(rng, base), 11);
  molecule.add(random_rows(rng, n), 12);
  molecule.add(random_rows(rng, n), 13);
  std::vector<ConformerRmsd> first;
  for (const std::int32_t threads : {1, 2, 5, std::numeric_limits<std::int32_t>::max()}) {
    AllConformerRmsdParameters params;
    params.num_threads = threads;
    auto all = all_conformer_best_rmsds(molecule.view(), params);
    ASSERT_TRUE(all.has_value()) << all.error().message();
    ASSERT_EQ(all->size(), 6U);
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {{11, 10}, {12, 10}, {12, 11}, {13, 10}, {13, 11}, {13, 12}};
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_EQ((*all)[k].probe_conformer_id, expected[k].first);
      EXPECT_EQ((*all)[k].reference_conformer_id, expected[k].second);
      if (threads == 1) first.push_back((*all)[k]);
      EXPECT_EQ((*all)[k].rmsd, first[k].rmsd);
    }
    EXPECT_LT((*all)[0].rmsd, 1e-5);
    EXPECT_GT((*all)[1].rmsd, 0.1);
  }
  Posed one{smiles_molecule("CCO"), {}};
  one.add(random_rows(rng, 3), 0);
  auto none = all_conformer_best_rmsds(one.view(), AllConformerRmsdParameters{});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  AllConformerRmsdParameters mismatched;
  mismatched.atom_maps = std::vector<AlignmentAtomMap>{{{0, 0}, {1, 1}}};
  mismatched.weights = std::vector<double>{1.0};
  EXPECT_EQ(error_text(all_conformer_best_rmsds(molecule.view(), mismatched)), "alignment has 2 mapped atoms but 1 weights");
}

// A Ctrl-C fails the searches for the best map and the pairs' evaluation,
// rather than giving the best of the maps or pairs met before it; after it
// the same calls give what they gave before.
TEST(BestAlignment, AnInterruptFailsTheBestMapSearchesAndTheAllConformerMatrix) {
  std::mt19937 rng(8);
  Posed molecule{smiles_molecule("CC(C)(C)c1ccc(cc1)C(=O)[O-]"), {}};
  const std::size_t n = molecule.molecule.topology().atoms.size();
  for (std::uint64_t id = 0; id < 4; ++id) molecule.add(random_rows(rng, n), id);
  const auto whole_best = best_alignment_to_reference(molecule.view(), molecule.view(), {});
  const auto whole_rmsd = coordinate_rmsd(molecule.view(), molecule.view(), {});
  ASSERT_TRUE(whole_best.has_value() && whole_rmsd.has_value());
  for (const std::int32_t threads : {1, 3}) {
    const InterruptScope scope;
    request_interrupt();
    AllConformerRmsdParameters all;
    all.num_threads = threads;
    EXPECT_EQ(error_text(all_conformer_best_rmsds(molecule.view(), all)), "alignment was interrupted");
    BestAlignmentParameters best;
    best.num_threads = threads;
    EXPECT_EQ(error_text(best_alignment_to_reference(molecule.view(), molecule.view(), best)),
              "alignment was interrupted");
    EXPECT_EQ(error_text(coordinate_rmsd(molecule.view(), molecule.view(), {})), "alignment was interrupted");
  }
  EXPECT_FALSE(interrupt_requested());
  EXPECT_EQ(best_alignment_to_reference(molecule.view(), molecule.view(), {})->rmsd, whole_best->rmsd);
  EXPECT_EQ(*coordinate_rmsd(molecule.view(), molecule.view(), {}), *whole_rmsd);
}

// Conformers are taken by position, their rows unchecked against the atoms:
// short ones fail their pairs. Whatever the thread count and however the
// workers share the pairs, the error is that of the first failing pair in
// pair order: (17, 0), probe 17 having 5 rows (pairs with 17 as reference
// come later, and conformer 23 is shorter still).
TEST(BestAlignment, AllConformerFailureIsTheFirstFailingPairOnAnyThreadCount) {
  std::mt19937 rng(8);
  Posed molecule{smiles_molecule("CC(C)(C)c1ccc(cc1)C(=O)[O-]"), {}};
  const std::size_t n = molecule.molecule.topology().atoms.size();
  for (std::uint64_t c = 0; c < 30; ++c) molecule.add(random_rows(rng, c == 17 ? 5 : c == 23 ? 3 : n), c);
  for (const std::int32_t threads : {1, 2, 3, 8}) {
    AllConformerRmsdParameters params;
    params.num_threads = threads;
    auto all = all_conformer_best_rmsds(molecule.view(), params);
    ASSERT_FALSE(all.has_value()) << threads;
    EXPECT_EQ(all.error().message(), "probe atom index 5 is out of range for 5 atoms") << threads;
  }
}

// Enough conformers of a drug that every worker takes many blocks of
// pairs: each RMSD is bit for bit the one-thread value and the brute-force
// minimum over the symmetric maps, whatever thread count shares the pairs.
TEST(BestAlignment, AllConformerMatrixOfADrugIsExactOnAnyThreadCount) {
  std::mt19937 rng(9);
  Posed molecule{smiles_molecule("CC(=O)Nc1ccc(OCC(=O)[O-])cc1C(=O)N1CCC(CC1)c1ccncc1"), {}};
  const std::size_t n = molecule.molecule.topology().atoms.size();
  constexpr std::uint64_t kConformers = 40;
  for (std::uint64_t c = 0; c < kConformers; ++c) molecule.add(random_rows(rng, n), c);
  auto maps = enumerate_alignment_atom_maps(molecule.view(), molecule.view(), std::nullopt, 1000000, true, true);
  ASSERT_TRUE(maps.has_value());
  ASSERT_GT(maps->size(), 1U);
  const auto& conformers = molecule.coordinates.conformers_3d;
  std::vector<double> brute;
  for (std::size_t i = 1; i < kConformers; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      double best = std::numeric_limits<double>::max();
      for (const AlignmentAtomMap& map : *maps) {
        auto fit = align_atom_map(conformers[i].coordinates, conformers[j].coordinates, map, std::nullopt, false, 50);
        ASSERT_TRUE(fit.has_value());
        best = std::min(best, fit->rmsd);
      }
      brute.push_back(best);
    }
  }
  for (const std::int32_t threads : {1, 3, 8, 64}) {
    AllConformerRmsdParameters params;
    params.num_threads = threads;
    auto all = all_conformer_best_rmsds(molecule.view(), params);
    ASSERT_TRUE(all.has_value()) << all.error().message();
    ASSERT_EQ(all->size(), brute.size());
    for (std::size_t k = 0; k < brute.size(); ++k) ASSERT_EQ((*all)[k].rmsd, brute[k]) << threads << " pair " << k;
  }
}

// Pathological symmetry: C60 (120 symmetries) and a hydrocarbon with tens
// of thousands; the enumeration stops at the match limit.
TEST(BestAlignment, HighlySymmetricMoleculesStopAtTheMatchLimit) {
  std::mt19937 rng(7);
  const char* c60 =
      "c12c3c4c5c1c6c7c8c2c9c1c3c2c3c4c4c%10c5c5c6c6c7c7c%11c8c9c8c9c1c2c1c2c3c4c3c4c%10c5c5c6c6c7c7c%11c8c8c9c1c1c2c3c2c4c5c6c3c7c8c1c23";
  struct Case {
    const char* smiles;
    std::uint32_t max_matches;
    std::size_t maps;
  };
  const Case cases[] = {{c60, 1000000, 120}, {c60, 50, 50}, {"CC(C)(C)C(C(C)(C)C)(C(C)(C)C)C(C)(C)C", 10000, 10000}};
  for (const Case& c : cases) {
    Posed molecule{smiles_molecule(c.smiles), {}};
    const std::size_t n = molecule.molecule.topology().atoms.size();
    const auto rows = random_rows(rng, n);
    molecule.add(rows, 0);
    molecule.add(moved(rng, rows), 1);
    auto maps = enumerate_alignment_atom_maps(molecule.view(), molecule.view(), std::nullopt, c.max_matches, true, true);
    ASSERT_TRUE(maps.has_value()) << maps.error().message();
    EXPECT_EQ(maps->size(), c.maps) << c.smiles;
    BestAlignmentParameters params;
    params.max_matches = c.max_matches;
    params.reference_conformer_id = 1;
    params.num_threads = 2;
    auto best = best_alignment_to_reference(molecule.view(), molecule.view(), params);
    ASSERT_TRUE(best.has_value());
    EXPECT_LT(best->rmsd, 1e-9);  // the identity is among the first maps
  }
}

// Every `stride`-th molecule of the drug set, read twice: two
// topologies of one molecule.
struct DrugRow {
  std::string smiles;
  ops::Molecule probe;
  ops::Molecule reference;
};

std::vector<DrugRow> drug_rows(std::size_t stride) {
  std::vector<DrugRow> out;
  const std::filesystem::path path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::string line;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % stride != 0) continue;
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    auto probe = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    auto reference = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    if (probe && reference) out.push_back({smiles, std::move(*probe), std::move(*reference)});
  }
  return out;
}

// The loosened query as the terminal-group pattern's own search, without
// limits, gives it.
model::QueryGraph loosened_by_pattern_search(const ops::Molecule& molecule) {
  auto query = query_graph_from_molecule(molecule.topology());
  auto pattern = smarts::parse_smarts_query("[O,N;D1;$([O,N;D1]-[*]=[O,N;D1]),$([O,N;D1]=[*]-[O,N;D1])]~[*]");
  EXPECT_TRUE(query && pattern);
  const search::MatchTarget target =
      search::match_target_of(molecule.topology(), nullptr, ops::cached_ring_info(molecule));
  search::SubstructMatchParams unlimited;
  unlimited.max_matches = 0;
  unlimited.max_recursive_matches = 0;
  auto matches = search::find_substruct_matches(target, *pattern, unlimited);
  EXPECT_TRUE(matches.has_value());
  const model::TopologyBlock& topology = molecule.topology();
  for (const search::MatchResult& match : *matches) {
    const std::uint64_t terminal = match.atom_mapping[0];
    const model::AdjacencyEntry& entry = topology.adjacency.entries[topology.adjacency.offsets[terminal]];
    query->atoms[terminal].body.formal_charge = 0;
    model::QueryBond row;
    row.bond.id = topology.bonds[entry.bond.value].id;
    row.bond.begin = topology.bonds[entry.bond.value].begin;
    row.bond.end = topology.bonds[entry.bond.value].end;
    row.predicate = model::BondPredicate::of(model::BondOrderInLeaf{{model::BondOrder::Single, model::BondOrder::Double}});
    row.predicate_origin = model::PredicateOrigin::Explicit;
    query->bonds[entry.bond.value] = std::move(row);
  }
  return std::move(*query);
}

// The terminal groups are read off the graph; they must be exactly those the
// pattern search finds, and every one of them in a molecule that holds more
// than the search's default limit of 1000 matches (1,100 acetates: 2,200
// terminal oxygens, 1,100 chains of each kind), and where one centre holds
// several terminal pairs (phosphate, sulfonate, guanidinium).
TEST(BestAlignment, TerminalGroupsAreThoseOfThePatternSearch) {
  std::vector<DrugRow> rows = drug_rows(5);
  ASSERT_GT(rows.size(), 1000U) << "the drug set is missing";
  std::string acetates = "CC(=O)[O-]";
  for (int i = 1; i < 1100; ++i) acetates += ".CC(=O)[O-]";
  for (const std::string& smiles :
       {std::string("OP(=O)([O-])[O-]"), std::string("CS(=O)(=O)[O-]"), std::string("NC(=[NH2+])N"),
        std::string("[O-][N+](=O)c1ccccc1"), acetates}) {
    rows.push_back({smiles, smiles_molecule(smiles), {}});
  }
  std::size_t loosened = 0;
  for (const DrugRow& row : rows) {
    const ops::Molecule& molecule = row.probe;
    const Posed posed{molecule, {}};
    auto query = symmetrize_terminal_groups(*query_graph_from_molecule(molecule.topology()), posed.view());
    ASSERT_TRUE(query.has_value()) << query.error().message();
    const model::QueryGraph expected = loosened_by_pattern_search(molecule);
    EXPECT_EQ(*query, expected) << row.smiles.substr(0, 200);
    loosened += *query == *query_graph_from_molecule(molecule.topology()) ? 0 : 1;
  }
  EXPECT_GT(loosened, 100U);
}

// Candidates of another symmetry class are refused before their subtree is
// searched; the maps, and their order, are those of the search without the
// refusal, for two topologies of one molecule and for one topology against
// itself.
TEST(BestAlignment, SymmetryClassesKeepEveryMapInOrder) {
  const std::vector<DrugRow> rows = drug_rows(9);
  ASSERT_GT(rows.size(), 700U) << "the drug set is missing";
  search::SubstructMatchParams params;
  params.max_matches = 200;
  params.uniquify = false;
  params.max_recursive_matches = 1000;
  std::size_t symmetric = 0;
  for (const DrugRow& row : rows) {
    const ops::Molecule& probe_molecule = row.probe;
    const ops::Molecule& reference_molecule = row.reference;
    const Posed probe{probe_molecule, {}};
    const Posed reference{reference_molecule, {}};
    auto query = symmetrize_terminal_groups(*query_graph_from_molecule(probe_molecule.topology()), probe.view());
    ASSERT_TRUE(query.has_value());
    const search::MatchTarget target = search::match_target_of(reference_molecule.topology(), nullptr,
                                                               ops::cached_ring_info(reference_molecule));
    auto found = search::find_substruct_matches(target, *query, params);
    ASSERT_TRUE(found.has_value());
    std::vector<AlignmentAtomMap> expected;
    for (const search::MatchResult& match : *found) {
      AlignmentAtomMap map;
      for (std::uint64_t i = 0; i < match.atom_mapping.size(); ++i) map.emplace_back(i, match.atom_mapping[i]);
      expected.push_back(std::move(map));
    }
    for (const Posed* other : {&reference, &probe}) {
      auto maps = enumerate_alignment_atom_maps(probe.view(), other->view(), std::nullopt, 200, true, false);
      ASSERT_TRUE(maps.has_value()) << maps.error().message();
      EXPECT_EQ(*maps, expected) << row.smiles;
    }
    symmetric += expected.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(symmetric, 300U);
}


ops::Molecule with_explicit_hydrogens(std::string_view smiles) {
  auto hydrogens = ops::with_hydrogens_op(smiles_molecule(smiles), {});
  EXPECT_TRUE(hydrogens.has_value()) << smiles;
  return hydrogens ? std::move(*hydrogens) : ops::Molecule();
}

// The maps of a search over every atom with the hydrogens' pairs dropped,
// each kept once, in the order it first appears.
std::vector<AlignmentAtomMap> projected_without_hydrogens(const model::TopologyBlock& probe,
                                                          const std::vector<AlignmentAtomMap>& whole) {
  std::vector<AlignmentAtomMap> out;
  std::set<AlignmentAtomMap> seen;
  for (const AlignmentAtomMap& map : whole) {
    AlignmentAtomMap heavy;
    for (const auto& pair : map) {
      if (probe.atoms[pair.first].atomic_number != 1) heavy.push_back(pair);
    }
    if (seen.insert(heavy).second) out.push_back(std::move(heavy));
  }
  return out;
}

// Read as written, hydrogens and all, unsanitized: shapes no sanitized
// molecule has.
ops::Molecule as_written(std::string_view smiles) {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  params.remove_hs = false;
  auto parsed = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(parsed.has_value()) << smiles;
  return parsed ? std::move(*parsed) : ops::Molecule();
}

// With the hydrogens ignored, the search leaves the hydrogens that hang on
// one atom out and only checks that they fit: its maps are exactly those of
// the search over every atom with the hydrogens' pairs dropped, each once
// and in the order of its first appearance, on drugs read with explicit
// hydrogens (the molecule against itself and against a second reading), on
// a probe smaller than the reference, with labelled and charged hydrogens,
// and where a reference hydrogen bridging two atoms could be counted twice
// (ethane has six hydrogens; that reference five, four of them next to
// each carbon). Hydrogens bonded to each other or bridging in the probe
// are searched: their maps may repeat.
TEST(BestAlignment, MapsOverTheCountedAtomsAreThoseOfTheWholeSearch) {
  struct Pair {
    std::string name;
    ops::Molecule probe;
    ops::Molecule reference;
    bool repeats = false;
  };
  std::vector<Pair> pairs;
  for (const DrugRow& row : drug_rows(61)) {
    if (row.probe.topology().atoms.size() > 45) continue;
    pairs.push_back({row.smiles, with_explicit_hydrogens(row.smiles), with_explicit_hydrogens(row.smiles)});
  }
  ASSERT_GT(pairs.size(), 60U) << "the drug set is missing";
  for (const auto& [probe, reference] : std::vector<std::pair<const char*, const char*>>{
           {"CCO", "CCCO"},
           {"OC(=O)c1ccccc1", "OC(=O)c1ccc(C)cc1"},
           {"[2H]C([2H])([2H])C(C)C(=O)[O-]", "[2H]C([2H])([2H])C(C)C(=O)[O-]"},
           {"[2H]C([2H])C(C)C", "CC(C)C"},
           {"C[NH3+]", "C[NH3+]"}}) {
    pairs.push_back({std::string(probe) + " in " + reference, with_explicit_hydrogens(probe),
                     with_explicit_hydrogens(reference)});
  }
  const char* ethane = "[H]C([H])([H])C([H])([H])[H]";
  const char* bridged = "[H]C1([H])[H]C1([H])[H]";
  pairs.push_back({"ethane in a bridged reference", as_written(ethane), as_written(bridged)});
  pairs.push_back({"ethane in itself and the bridged", as_written(ethane),
                   as_written(std::string(ethane) + "." + bridged)});
  pairs.push_back({"bridged", as_written(bridged), as_written(bridged), true});
  pairs.push_back({"hydrogen molecule", with_explicit_hydrogens("[H][H].CC"), with_explicit_hydrogens("[H][H].CC"),
                   true});
  std::size_t repeated = 0;
  for (const Pair& pair : pairs) {
    const Posed probe{pair.probe, {}};
    const Posed reference{pair.reference, {}};
    for (const Posed* target : {&reference, &probe}) {
      constexpr std::uint32_t kLimit = 50000;
      auto whole = enumerate_alignment_atom_maps(probe.view(), target->view(), std::nullopt, kLimit, true, false);
      auto counted = enumerate_alignment_atom_maps(probe.view(), target->view(), std::nullopt, 0, true, true);
      if (!whole) {
        ASSERT_FALSE(counted.has_value()) << pair.name;
        EXPECT_EQ(counted.error().message(), whole.error().message()) << pair.name;
        continue;
      }
      if (whole->size() == kLimit) continue;  // too many hydrogen permutations to list
      const std::vector<AlignmentAtomMap> expected = projected_without_hydrogens(pair.probe.topology(), *whole);
      ASSERT_TRUE(counted.has_value()) << pair.name << ": " << counted.error().message();
      if (pair.repeats) {
        EXPECT_EQ(projected_without_hydrogens(pair.probe.topology(), *counted), expected) << pair.name;
        continue;
      }
      EXPECT_EQ(*counted, expected) << pair.name;
      repeated += whole->size() > counted->size() ? 1 : 0;
      // The limit counts these maps.
      const auto some = static_cast<std::uint32_t>((expected.size() + 1) / 2);
      auto limited = enumerate_alignment_atom_maps(probe.view(), target->view(), std::nullopt, some, true, true);
      ASSERT_TRUE(limited.has_value());
      EXPECT_EQ(*limited, std::vector<AlignmentAtomMap>(expected.begin(), expected.begin() + some)) << pair.name;
    }
  }
  EXPECT_GT(repeated, 50U);
}

// Enough maps for several blocks (31,104 of tetra-tert-butylmethane, its
// methyls at one point per tert-butyl group on small integers, so that
// every sum of a fit is exact and the maps that only permute one group's
// methyls tie exactly): the best alignment over the maps as they stream is
// the one a single examination of every map gives, ties resolved the same
// way on any thread count (map k on lane k mod T, the lanes in order), and
// the coordinate RMSD and the all-conformer matrix agree with the minimum
// over every map.
TEST(BestAlignment, BlocksOfMapsKeepTheResultAndItsTies) {
  const ops::Molecule molecule = smiles_molecule("CC(C)(C)C(C(C)(C)C)(C(C)(C)C)C(C)(C)C");
  const model::TopologyBlock& topology = molecule.topology();
  const std::size_t n = topology.atoms.size();
  ASSERT_EQ(n, 17U);
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> small(-4, 4);
  std::vector<CoordinateRow> rows(n);
  for (std::size_t atom = 0; atom < n; ++atom) rows[atom] = {double(small(rng)), double(small(rng)), double(small(rng))};
  // Each quaternary carbon's methyls (its neighbours of degree one) share
  // one point.
  for (std::size_t atom = 0; atom < n; ++atom) {
    const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
    if (neighbours.size() != 1) continue;
    const std::size_t centre = neighbours[0].neighbor.index();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, centre)) {
      if (model::adjacency_neighbors(topology.adjacency, entry.neighbor.index()).size() == 1) {
        rows[atom] = rows[entry.neighbor.index()];
        break;
      }
    }
  }
  Posed probe{molecule, {}};
  probe.add(rows, 0);
  auto all = enumerate_alignment_atom_maps(probe.view(), probe.view(), std::nullopt, 0, true, true);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 31104U);
  // The reference: the same points relabelled by a symmetry far down the
  // list, shifted by whole units and with one point off its place.
  const AlignmentAtomMap& relabel = (*all)[20000];
  std::vector<CoordinateRow> reference_rows(n);
  for (const auto& [p, r] : relabel) reference_rows[r] = {rows[p][0] + 2.0, rows[p][1] - 1.0, rows[p][2] + 3.0};
  reference_rows[0][1] += 1.0;
  Posed reference{molecule, {}};
  reference.add(reference_rows, 0);
  probe.add(reference_rows, 1);
  std::vector<double> msds;
  for (const AlignmentAtomMap& map : *all) {
    auto fit = align_atom_map(rows, reference_rows, map, std::nullopt, false, 50);
    ASSERT_TRUE(fit.has_value());
    msds.push_back(fit->msd);
  }
  const double smallest = *std::min_element(msds.begin(), msds.end());
  ASSERT_GT(std::count(msds.begin(), msds.end(), smallest), 1) << "no tie to resolve";
  for (const std::int32_t threads : {1, 2, 3, 7}) {
    // The rule itself: lane by lane, each lane's maps in order, strictly
    // smaller only.
    std::size_t expected = 0;
    double best = std::numeric_limits<double>::max();
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(threads); ++lane) {
      for (std::size_t k = lane; k < msds.size(); k += static_cast<std::size_t>(threads)) {
        if (msds[k] < best) {
          best = msds[k];
          expected = k;
        }
      }
    }
    BestAlignmentParameters params;
    params.max_matches = 0;
    params.num_threads = threads;
    auto streamed = best_alignment_to_reference(probe.view(), reference.view(), params);
    ASSERT_TRUE(streamed.has_value()) << streamed.error().message();
    EXPECT_EQ(streamed->rmsd, std::sqrt(smallest)) << threads;
    EXPECT_EQ(streamed->atom_map, (*all)[expected]) << threads;
    auto at_once = best_alignment_over_maps(rows, reference_rows, *all, std::nullopt, false, 50, threads);
    ASSERT_TRUE(at_once.has_value());
    EXPECT_EQ(at_once->atom_map, (*all)[expected]) << threads;
    EXPECT_EQ(at_once->transform, streamed->transform) << threads;
  }
  double in_place = std::numeric_limits<double>::max();
  for (const AlignmentAtomMap& map : *all) {
    double sum = 0.0;
    for (const auto& [p, r] : map) {
      for (int k = 0; k < 3; ++k) sum += (rows[p][k] - reference_rows[r][k]) * (rows[p][k] - reference_rows[r][k]);
    }
    in_place = std::min(in_place, sum / static_cast<double>(map.size()));
  }
  CoordinateRmsdParameters plain;
  plain.max_matches = 0;
  auto coordinate = coordinate_rmsd(probe.view(), reference.view(), plain);
  ASSERT_TRUE(coordinate.has_value());
  EXPECT_EQ(*coordinate, std::sqrt(in_place));
  for (const std::int32_t threads : {1, 3}) {
    AllConformerRmsdParameters pairs;
    pairs.max_matches = 0;
    pairs.num_threads = threads;
    auto matrix = all_conformer_best_rmsds(probe.view(), pairs);
    ASSERT_TRUE(matrix.has_value());
    ASSERT_EQ(matrix->size(), 1U);
    // Conformer 1 onto conformer 0: the reverse fits, equal up to rounding.
    EXPECT_NEAR((*matrix)[0].rmsd, std::sqrt(smallest), 1e-9) << threads;
  }
}

// A copy of the topology with its bonds in a shuffled order (ids at their new
// positions) and its rows rebuilt from them: the order in which a row lists
// equivalent neighbours decides which symmetry the search meets first.
model::TopologyBlock with_bonds_shuffled(const model::TopologyBlock& topology, std::mt19937& rng) {
  std::vector<model::Bond> bonds = topology.bonds;
  std::shuffle(bonds.begin(), bonds.end(), rng);
  for (std::size_t k = 0; k < bonds.size(); ++k) bonds[k].id = model::BondId(k);
  auto block = model::topology_from_rows(topology.atoms, std::move(bonds), {}, {});
  EXPECT_TRUE(block.has_value());
  return block ? std::move(*block) : model::TopologyBlock{};
}

// A copy of the topology with its atoms renumbered at random (and its bonds
// shuffled): the search then takes the atoms in an order of its own.
model::TopologyBlock with_atoms_shuffled(const model::TopologyBlock& topology, std::mt19937& rng) {
  std::vector<std::uint64_t> image(topology.atoms.size());
  std::iota(image.begin(), image.end(), std::uint64_t{0});
  std::shuffle(image.begin(), image.end(), rng);
  std::vector<model::Atom> atoms(topology.atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    atoms[image[i]] = topology.atoms[i];
    atoms[image[i]].id = model::AtomId(image[i]);
  }
  std::vector<model::Bond> bonds = topology.bonds;
  for (model::Bond& bond : bonds) {
    bond.begin = model::AtomId(image[bond.begin.index()]);
    bond.end = model::AtomId(image[bond.end.index()]);
    for (model::AtomId& atom : bond.stereo_atoms) atom = model::AtomId(image[atom.index()]);
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(block.has_value());
  return block ? with_bonds_shuffled(*block, rng) : model::TopologyBlock{};
}

// The first match the search gives of the probe's graph in the reference,
// with the settings of an alignment without a map; empty when there is none.
std::optional<AlignmentAtomMap> searched_first_match(const model::TopologyBlock& probe,
                                                     const model::TopologyBlock& reference,
                                                     const model::CoordinateBlock& rows) {
  auto query = query_graph_from_molecule(probe);
  EXPECT_TRUE(query.has_value());
  search::SubstructMatchParams match;  // the defaults besides these two
  match.max_matches = 1;
  match.aromatic_matches_conjugated = true;
  auto matches = search::find_substruct_matches(search::match_target_of(reference, &rows), *query, match);
  EXPECT_TRUE(matches.has_value());
  if (!matches || matches->empty()) return std::nullopt;
  AlignmentAtomMap map;
  for (std::uint64_t i = 0; i < probe.atoms.size(); ++i) map.emplace_back(i, matches->front().atom_mapping[i]);
  return map;
}

// Aligns random rows of the two without a map: the map must be the search's
// first match, and the fit bit for bit the one that map gives when passed
// in. True when that map is the identity.
bool expect_the_searchs_map(const model::TopologyBlock& probe_topology,
                            const model::TopologyBlock& reference_topology, std::mt19937& rng,
                            const std::string& name) {
  model::CoordinateBlock probe_rows;
  model::CoordinateBlock reference_rows;
  probe_rows.conformers_3d.push_back({});
  probe_rows.conformers_3d.back().coordinates = random_rows(rng, probe_topology.atoms.size());
  reference_rows.conformers_3d.push_back({});
  reference_rows.conformers_3d.back().coordinates = random_rows(rng, reference_topology.atoms.size());
  const AlignMolecule probe{&probe_topology, &probe_rows, nullptr};
  const AlignMolecule reference{&reference_topology, &reference_rows, nullptr};
  const std::optional<AlignmentAtomMap> expected =
      searched_first_match(probe_topology, reference_topology, reference_rows);
  auto plain = align_molecule_to_reference(probe, reference, AlignmentParameters{});
  if (!expected) {
    EXPECT_EQ(error_text(plain), "no substructure match found between the reference and probe molecules") << name;
    return false;
  }
  EXPECT_TRUE(plain.has_value()) << name << ": " << error_text(plain);
  if (!plain) return false;
  EXPECT_EQ(plain->atom_map, *expected) << name;
  AlignmentParameters configured;
  configured.atom_map = *expected;
  auto given = align_molecule_to_reference(probe, reference, configured);
  EXPECT_TRUE(given.has_value());
  if (!given) return false;
  using TransformBits = std::array<std::uint64_t, 16>;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(plain->rmsd), std::bit_cast<std::uint64_t>(given->rmsd)) << name;
  EXPECT_EQ(std::bit_cast<TransformBits>(plain->transform), std::bit_cast<TransformBits>(given->transform)) << name;
  return std::ranges::all_of(*expected, [](const auto& pair) { return pair.first == pair.second; });
}

// Without a map the alignment takes the first match of the probe's graph in
// the reference, also when the two are one graph and that map is read off
// without a search: identity or not (shuffled bonds change which symmetry
// the search meets first, shuffled atoms the order in which it takes the
// atoms), and none between graphs that one charge, isotope, radical or bond
// order sets apart.
TEST(Alignment, TheFirstMatchOfOneGraphIsTheSearchsFirstMatch) {
  std::mt19937 rng(17);
  std::size_t identities = 0;
  std::size_t symmetries = 0;
  std::size_t molecules = 0;
  std::size_t leading = 0;
  for (const DrugRow& row : drug_rows(83)) {
    if (row.probe.topology().atoms.size() > 50) continue;
    const ops::Molecule hydrogens = with_explicit_hydrogens(row.smiles);
    ++molecules;
    leading += search::identity_mapping_leads(hydrogens.topology().adjacency, hydrogens.topology().atoms) ? 1 : 0;
    for (int variant = 0; variant < 4; ++variant) {
      const model::TopologyBlock topology = variant == 0   ? hydrogens.topology()
                                            : variant == 3 ? with_atoms_shuffled(hydrogens.topology(), rng)
                                                           : with_bonds_shuffled(hydrogens.topology(), rng);
      const model::TopologyBlock copy = topology;
      const std::string name = row.smiles + " variant " + std::to_string(variant);
      (expect_the_searchs_map(topology, variant == 1 ? topology : copy, rng, name) ? identities : symmetries) += 1;
    }
  }
  ASSERT_GT(molecules, 50U) << "the drug set is missing";
  // Read from SMILES, every molecule here is met as itself first, and the
  // map is read off without a search.
  EXPECT_EQ(leading, molecules);
  EXPECT_GT(identities, molecules);
  EXPECT_GT(symmetries, 10U);
  for (const auto& [probe, reference] : std::vector<std::pair<const char*, const char*>>{
           {"CC(=O)[O-]", "CC(=O)O"},
           {"CC(=O)O", "CC(=O)[O-]"},
           {"[13CH3]CO", "CCO"},
           {"[CH2]CO", "CCO"},
           {"C=CC", "CC=C"},
           {"OC=C", "OCC"},
           {"CC(C)O", "CCCO"}}) {
    const ops::Molecule p = smiles_molecule(probe);
    const ops::Molecule r = smiles_molecule(reference);
    expect_the_searchs_map(p.topology(), r.topology(), rng, std::string(probe) + " in " + reference);
  }
}

}  // namespace
}  // namespace tarvex::align
