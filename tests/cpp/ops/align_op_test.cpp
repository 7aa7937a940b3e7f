// The alignment operations on molecule values: which conformer moves, that
// nothing else does, the reports, and failures that leave the molecule as
// it was.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ops/align_op.hpp"
#include "ops/coordinate_input.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

// Draws are taken in the order x, y, z, since a braced list is evaluated left to right. The
// generator is passed by reference, so each call goes on from the last one, and reordering the
// calls in a test changes its coordinates. The shift moves x alone.
CoordinateRows random_rows(std::mt19937& rng, std::size_t n, double shift = 0.0) {
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  CoordinateRows rows(n);
  for (auto& row : rows) row = {coordinate(rng) + shift, coordinate(rng), coordinate(rng)};
  return rows;
}

// A rigid move: a quarter turn about z and a shift.
CoordinateRows turned(const CoordinateRows& rows) {
  // The point (1, 2, 3) goes to (2, 0, 5). The turn is a proper rotation, not a mirror image, so a
  // rigid fit can undo it down to rounding.
  CoordinateRows out;
  for (const auto& row : rows) out.push_back({-row[1] + 4.0, row[0] - 1.0, row[2] + 2.0});
  return out;
}

Molecule with_conformers(std::string_view smiles, const std::vector<CoordinateRows>& conformers) {
  auto molecule = molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value());
  Molecule out = std::move(*molecule);
  for (const CoordinateRows& rows : conformers) {
    // Each step returns a new molecule that replaces the last, so conformers are numbered in the
    // order given, from 0. The tests pick conformers by that number.
    auto added = with_added_3d_conformer_op(out, rows);
    EXPECT_TRUE(added.has_value()) << added.error().message();
    out = std::move(*added);
  }
  return out;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(AlignOp, MovesTheChosenProbeConformerOntoTheReference) {
  std::mt19937 rng(9);
  const CoordinateRows base = random_rows(rng, 10);
  // The reference is the turned copy of base, and base itself is the probe's conformer 1. A fit of
  // that pair can be exact, while conformer 0 has an unrelated shape and serves to show that it
  // stays put.
  const Molecule reference = with_conformers("CC(=O)Nc1ccccc1", {turned(base)});
  const CoordinateRows other = random_rows(rng, 10);
  Molecule probe = with_conformers("CC(=O)Nc1ccccc1", {other, base});
  align::AlignmentParameters params;
  params.probe_conformer_id = 1;
  // With no map the atoms are paired by a substructure match, and the ring can match in more than
  // one way. The identity map over the ten atoms fixes the pairs that the coordinates were made
  // for.
  params.atom_map = align::AlignmentAtomMap{};
  for (std::uint64_t i = 0; i < 10; ++i) params.atom_map->emplace_back(i, i);
  auto moved = with_alignment_to_op(probe, reference, params);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_LT(moved->second.rmsd, 1e-5);
  const auto& conformers = moved->first.coordinates().conformers_3d;
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_LT(distance(conformers[1].coordinates[i], reference.coordinates().conformers_3d[0].coordinates[i]), 1e-4);
    // Equality is exact here: a conformer that was not chosen may not even pass through a
    // transform that rounds.
    EXPECT_EQ(conformers[0].coordinates[i], probe.coordinates().conformers_3d[0].coordinates[i]);
  }
  // The source keeps its coordinates; topology stays shared.
  EXPECT_EQ(probe.coordinates().conformers_3d[1].coordinates[0], (std::array<double, 3>{base[0][0], base[0][1], base[0][2]}));
  // Addresses are compared, not contents, so a copy of the topology would fail here.
  EXPECT_EQ(&moved->first.topology(), &probe.topology());
  // In place: the same move, and the result unchanged.
  auto in_place = align_to_in_place_op(probe, reference, params);
  ASSERT_TRUE(in_place.has_value());
  // The call above changed probe itself, so it has to come after the checks that need the probe's
  // old coordinates.
  EXPECT_EQ(probe.coordinates(), moved->first.coordinates());
  EXPECT_EQ(in_place->rmsd, moved->second.rmsd);
}

TEST(AlignOp, FailuresLeaveTheMoleculeAsItWas) {
  std::mt19937 rng(10);
  const Molecule reference = with_conformers("CCO", {random_rows(rng, 3)});
  Molecule probe = with_conformers("CCO", {random_rows(rng, 3), random_rows(rng, 3)});
  const model::CoordinateBlock before = probe.coordinates();
  struct Case {
    align::AlignmentParameters params;
    std::string_view message;
  };
  align::AlignmentParameters missing;
  missing.probe_conformer_id = 7;
  align::AlignmentParameters bad_map;
  bad_map.atom_map = align::AlignmentAtomMap{{0, 0}, {5, 1}};
  align::AlignmentParameters bad_weights;
  bad_weights.weights = std::vector<double>{1.0, -1.0, 1.0};
  const Case cases[] = {{missing, "conformer id 7 was not found"},
                        {bad_map, "probe atom index 5 is out of range for 3 atoms"},
                        {bad_weights, "alignment weight at index 1 must be positive"}};
  // One probe serves for the three cases; each starts from the same state only because the failure
  // before it changed nothing.
  for (const Case& c : cases) {
    auto failed = align_to_in_place_op(probe, reference, c.params);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), c.message);
    EXPECT_EQ(failed.error().variant_name(), "Alignment");
    EXPECT_EQ(probe.coordinates(), before);
  }
  const Molecule bare = *molecule_from_smiles("CCO", {});
  auto none = with_alignment_to_op(bare, reference);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "molecule has no 3D conformers");
  auto unrelated = with_alignment_to_op(probe, with_conformers("CCN", {random_rows(rng, 3)}));
  ASSERT_FALSE(unrelated.has_value());
  EXPECT_EQ(unrelated.error().message(), "no substructure match found between the reference and probe molecules");
}

TEST(AlignOp, ConformersMoveOntoTheFirstListed) {
  std::mt19937 rng(11);
  const CoordinateRows base = random_rows(rng, 6);
  const CoordinateRows noisy = random_rows(rng, 6, 5.0);
  // Conformers 1 and 3 are rigid moves of conformer 0; two turns in a row are still one rigid
  // move. Conformer 2 has its own random shape, and it is this, not the offset of 5, that leaves
  // an RMSD, since a fit removes offsets.
  Molecule molecule = with_conformers("c1ccccc1", {base, turned(base), noisy, turned(turned(base))});
  auto aligned = with_aligned_conformers_op(molecule);
  ASSERT_TRUE(aligned.has_value()) << aligned.error().message();
  // Four conformers give three values, as the reference has none: rmsds[i] belongs to conformer i
  // + 1.
  ASSERT_EQ(aligned->second.rmsds.size(), 3U);
  EXPECT_LT(aligned->second.rmsds[0], 1e-5);
  EXPECT_GT(aligned->second.rmsds[1], 0.1);
  EXPECT_LT(aligned->second.rmsds[2], 1e-5);
  const auto& moved = aligned->first.coordinates().conformers_3d;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(moved[0].coordinates[i], molecule.coordinates().conformers_3d[0].coordinates[i]);
    EXPECT_LT(distance(moved[1].coordinates[i], moved[0].coordinates[i]), 1e-4);
    EXPECT_LT(distance(moved[3].coordinates[i], moved[0].coordinates[i]), 1e-4);
  }
  // Listed ids: the first is the reference, one RMSD per further id.
  ConformerAlignmentParameters listed;
  listed.conformer_ids = std::vector<std::int32_t>{3, 1};
  auto pair = with_aligned_conformers_op(molecule, listed);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->second.rmsds.size(), 1U);
  // Conformer 3 is the reference and 1 moves; conformer 0, first in the molecule but not listed,
  // keeps its place.
  EXPECT_EQ(pair->first.coordinates().conformers_3d[0], molecule.coordinates().conformers_3d[0]);
  // One listed conformer: nothing moves and the weights are not checked.
  ConformerAlignmentParameters single;
  single.conformer_ids = std::vector<std::int32_t>{2};
  // One weight for six atoms would be an error if a fit took place, as the case with two weights
  // below shows.
  single.weights = std::vector<double>{1.0};
  auto alone = with_aligned_conformers_op(molecule, single);
  ASSERT_TRUE(alone.has_value());
  EXPECT_TRUE(alone->second.rmsds.empty());
  EXPECT_EQ(alone->first.coordinates(), molecule.coordinates());
  // No 3D conformer: an empty report whatever the ids.
  ConformerAlignmentParameters unknown;
  unknown.conformer_ids = std::vector<std::int32_t>{42};
  auto empty = with_aligned_conformers_op(*molecule_from_smiles("CC", {}), unknown);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->second.rmsds.empty());
  struct Case {
    ConformerAlignmentParameters params;
    std::string_view message;
  };
  ConformerAlignmentParameters out_of_range;
  out_of_range.atom_indices = std::vector<std::uint64_t>{0, 6};
  ConformerAlignmentParameters weights;
  weights.weights = std::vector<double>{1.0, 1.0};
  ConformerAlignmentParameters zero_weight;
  zero_weight.weights = std::vector<double>(6, 1.0);
  (*zero_weight.weights)[4] = 0.0;
  // The id 42 that passed on a molecule without conformers fails here, where there are conformers
  // to look it up in.
  const Case cases[] = {{unknown, "conformer id 42 was not found"},
                        {out_of_range, "probe atom index 6 is out of range for 6 atoms"},
                        {weights, "alignment has 6 mapped atoms but 2 weights"},
                        {zero_weight, "alignment weight at index 4 must be positive"}};
  const model::CoordinateBlock before = molecule.coordinates();
  for (const Case& c : cases) {
    auto failed = align_conformers_in_place_op(molecule, c.params);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), c.message);
    EXPECT_EQ(molecule.coordinates(), before);
  }
}

}  // namespace
}  // namespace tarvex::ops
