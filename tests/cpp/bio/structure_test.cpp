/*
 * Exercises the structure tables, the crystal cell and the residue dictionary through their public
 * calls. The table tests start from a small valid set of parts, break one thing at a time and
 * compare the exact text of the error from BioStructure::from_parts. The crystal test builds one
 * cell and keeps changing it, so its steps depend on their order: the cell first, then the SCALE
 * matrix, then the symmetry images that the nearest-image search needs. The dictionary tests go
 * from name to index to entry, then check weights and hydrogen counts against chemical formulas.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

using errors::BioStructureError;

TEST(SourceIds, PackingTrimmingAndAddressEquality) {
  // Five characters and a single non-ASCII byte are both refused, and the error gives the length
  // in bytes, not the reason. An empty text is valid and packs to length 0.
  EXPECT_EQ(pack_ascii4("ABCDE").error().input_len, 5u);
  EXPECT_EQ(pack_ascii4("\xc3").error().input_len, 1u);
  EXPECT_EQ(pack_ascii4("").value().len, 0);
  // Packing keeps the spaces. They are dropped when the name is read back as Pdb, while Mmcif
  // returns all four characters.
  const AtomName ca = *pack_ascii4(" CA ");
  EXPECT_EQ(atom_name_text(ca, BioCoordinateFormat::Pdb), "CA");
  EXPECT_EQ(atom_name_text(ca, BioCoordinateFormat::Mmcif), " CA ");

  // These two addresses differ just in the case of the letter, which the comparison ignores.
  ResidueAddress lower{10, 'a', {}, *pack_ascii4("ALA")};
  ResidueAddress upper{10, 'A', {}, *pack_ascii4("ALA")};
  EXPECT_TRUE(residue_address_eq(lower, upper));
  // A blank letter and an absent one count as the same address, so a space must not be treated as
  // a distinct code.
  ResidueAddress blank{10, ' ', {}, *pack_ascii4("ALA")};
  ResidueAddress none{10, std::nullopt, {}, *pack_ascii4("ALA")};
  EXPECT_TRUE(residue_address_eq(blank, none));
  // The number and letter still match here, so this shows that the residue name takes part in the
  // comparison.
  none.name = *pack_ascii4("GLY");
  EXPECT_FALSE(residue_address_eq(blank, none));
}

// Parts of one model, one chain and one residue of `atoms` atoms.
BioStructureParts one_residue_parts(std::uint32_t atoms) {
  BioStructureParts parts;
  // A span is a start and a length, so {0, 1} covers row 0 alone.
  parts.models.push_back({{0, 1}, 1});
  // The chain's other fields keep their defaults, which from_parts accepts as belonging to model 0
  // and having no entity.
  BioChainRow chain;
  chain.residue_span = {0, 1};
  parts.chains.push_back(chain);
  BioResidueRow residue;
  residue.atom_span = {0, atoms};
  parts.residues.push_back(residue);
  for (std::uint32_t i = 0; i < atoms; ++i) {
    // Each atom gets its position in the same step, because from_parts rejects parts whose atom
    // and coordinate counts differ.
    parts.atoms.push_back(BioAtomRow{});
    parts.coordinates.positions.push_back({0, 0, 0});
  }
  return parts;
}

TEST(BioStructureTables, ValidationReportsTheFirstFault) {
  // Empty tables are a valid structure: there is no row to cover and no span to check.
  EXPECT_TRUE(BioStructure::from_parts(BioStructureParts{}).has_value());
  EXPECT_TRUE(BioStructure::from_parts(one_residue_parts(3)).has_value());

  // The parts are copied into each entry, so one case cannot disturb the next.
  struct Fault {
    const char* what;
    BioStructureParts parts;
    std::string message;
  };
  std::vector<Fault> faults;
  {
    BioStructureParts p;
    // The first span is empty and ends at chain 0, so the second has to start at 0 but starts at
    // 1. There are no chains either, yet the gap is what gets reported.
    p.models = {{{0, 0}, 1}, {{1, 0}, 2}};
    faults.push_back({"second model starts late", p,
                      "NonContiguousSpan { table: \"models->chains\", expected_start: 0, "
                      "actual_start: 1 }"});
  }
  {
    BioStructureParts p = one_residue_parts(1);
    // Model 0 owns this chain through its span, while the chain itself names model 1. The link is
    // stored in both directions and the two must agree; the index in the message is the chain's
    // row.
    p.chains[0].model_id = 1;
    faults.push_back({"chain names another model", p,
                      "ParentMismatch { table: \"chains\", index: 0 }"});
  }
  {
    BioStructureParts p = one_residue_parts(1);
    p.chains.push_back(p.chains[0]);
    // The extra chains must break nothing but the model coverage. Chain 0 uses the one residue, so
    // an empty span starting at 1 continues it without a gap, and a second copy does the same. The
    // model then covers 2 chains of 3.
    p.chains[1].residue_span = {1, 0};
    p.chains.push_back(p.chains[1]);
    p.models[0].chain_span = {0, 2};
    faults.push_back({"models stop short", p,
                      "IncompleteCoverage { table: \"models->chains\", covered: 2, table_len: 3 }"});
  }
  {
    BioStructureParts p = one_residue_parts(1);
    p.chains[0].entity_id = 5;
    // Two entities give the valid rows 0 and 1, so 5 is out of range.
    p.entities.resize(2);
    faults.push_back({"entity past the table", p,
                      "RowReferenceOutOfBounds { table: \"entities\", index: 5, table_len: 2 }"});
  }
  {
    BioStructureParts p = one_residue_parts(1);
    p.entities.resize(1);
    p.entities[0].subchains = {"A", "B"};
    p.chains[0].entity_id = 0;
    // The entity lists its subchains, and a chain that points to it must carry one of those
    // labels. C is neither A nor B.
    p.chains[0].source.label_asym_id = "C";
    faults.push_back({"unlisted subchain", p,
                      "EntitySubchainMismatch { entity_id: BioEntityId(0), subchain: \"C\" }"});
  }
  {
    BioStructureParts p = one_residue_parts(3);
    p.coordinates.positions.pop_back();
    faults.push_back({"missing coordinate", p,
                      "CoordinateCountMismatch { atom_count: 3, coordinate_count: 2 }"});
  }
  {
    BioStructureParts p = one_residue_parts(2);
    // Two atoms exist and the span asks for five, so the bounds fault is the one expected.
    p.residues[0].atom_span = {0, 5};
    faults.push_back({"span past the atoms", p,
                      "RowSpanOutOfBounds { start: 0, len: 5, table_len: 2 }"});
  }
  for (Fault& fault : faults) {
    auto made = BioStructure::from_parts(fault.parts);
    // The check is fatal because error() may not be read from a result that holds a value.
    ASSERT_FALSE(made.has_value()) << fault.what;
    EXPECT_EQ(made.error().message(), fault.message) << fault.what;
  }

  // A chain without an entity passes whatever its label; an empty label passes.
  BioStructureParts labelled = one_residue_parts(1);
  labelled.chains[0].source.label_asym_id = "Z";
  EXPECT_TRUE(BioStructure::from_parts(labelled).has_value());
  // The chain now has an entity to which no subchain was given, so the empty label is what lets it
  // pass.
  labelled.entities.resize(1);
  labelled.chains[0].entity_id = 0;
  labelled.chains[0].source.label_asym_id = "";
  EXPECT_TRUE(BioStructure::from_parts(labelled).has_value());
}

TEST(BioStructureTables, CopiesShareAndPartsRoundTrip) {
  auto made = BioStructure::from_parts(one_residue_parts(2));
  ASSERT_TRUE(made.has_value());
  const BioStructure copy = *made;
  // Equal data pointers prove that a copy refers to the same atom storage instead of duplicating
  // it.
  EXPECT_EQ(copy.atoms().data(), made->atoms().data());
  // The copy is const, so taking its parts leaves it usable, and it still validates afterwards.
  const BioStructureParts parts = copy.into_parts();
  EXPECT_EQ(parts.atoms.size(), 2u);
  EXPECT_TRUE(copy.validate().has_value());
  // Two atoms have positions 0 and 1, so 2 is the first index that gives no position.
  EXPECT_FALSE(copy.position(2).has_value());
  EXPECT_EQ(BioStructureError(BioStructureError::ImpossibleCrystalAngle{}).message(),
            "ImpossibleCrystalAngle");
  // 4294967296 is 2^32, one more than the largest 32-bit row number. The error is built by hand,
  // without a table of that size.
  EXPECT_EQ(BioStructureError(BioStructureError::TableTooLarge{"models", 4294967296ull}).message(),
            "TableTooLarge { table: \"models\", len: 4294967296 }");
}

TEST(BioCrystal, CellMatricesScaleAndNearestImage) {
  BioCrystalInfo crystal;
  // With right angles the volume is the product of the edges, 10 * 20 * 30 = 6000.
  ASSERT_TRUE(set_unit_cell(crystal, 10, 20, 30, 90, 90, 90).has_value());
  EXPECT_DOUBLE_EQ(crystal.volume, 6000);
  EXPECT_EQ(crystal.orthogonal.matrix[0][0], 10);
  EXPECT_EQ(crystal.orthogonal.matrix[1][1], 20);
  // The zeros are compared exactly. A cosine of 90 degrees taken in floating point would leave
  // about 6e-17 here.
  EXPECT_EQ(crystal.orthogonal.matrix[0][1], 0.0);
  // The fractional matrix is the inverse of the orthogonal one, so its diagonal holds 1/10 and
  // 1/20.
  EXPECT_EQ(crystal.fractional.matrix[0][0], 0.1);
  EXPECT_EQ(crystal.fractional.matrix[1][1], 0.05);
  EXPECT_EQ(crystal.fractional.matrix[0][2], 0.0);

  // A SCALE matrix that restates the derived one keeps the matrices derived.
  BioTransform scale = crystal.fractional;
  // A change of 5e-5 on 0.1 lies within the tolerance, so the given matrix counts as a
  // restatement.
  scale.matrix[0][0] += 5e-5;
  set_fractionalization_matrix(crystal, scale);
  EXPECT_FALSE(crystal.explicit_matrices);

  BioCrystalInfo unchanged;
  // A last angle of 0 is accepted but the cell is not taken over: a stays 1.0 and does not become
  // 5. A first angle of 0, below, is an error.
  ASSERT_TRUE(set_unit_cell(unchanged, 5, 5, 5, 90, 90, 0).has_value());
  EXPECT_EQ(unchanged.cell.a, 1.0);
  auto bad = set_unit_cell(unchanged, 5, 5, 5, 0, 90, 90);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "ImpossibleCrystalAngle");

  // P 1: the unshifted copy never counts for a different unit; the lattice
  // image agrees with a brute-force search over neighbouring cells.
  setup_symmetry_images(crystal, {}, {});
  const Vector3 p{1, 1, 1};
  // An infinite distance means that no image qualified. With Any the point is its own nearest
  // image, at distance 0.
  EXPECT_TRUE(std::isinf(find_nearest_image(crystal, p, p, BioAsu::Different).distance_squared));
  EXPECT_EQ(find_nearest_image(crystal, p, p, BioAsu::Any).distance_squared, 0.0);
  // Moving q back one cell along the first two axes gives (-0.5, -1, 2). Its offset from p is
  // (-1.5, -2, 1), squared 7.25, against 397.25 unshifted. The box therefore reads -1, -1, 0.
  const Vector3 q{9.5, 19, 2};
  const NearestImage near = find_nearest_image(crystal, p, q, BioAsu::Any);
  double brute = 1e300;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      for (int k = -2; k <= 2; ++k) {
        // Adding whole edge lengths per axis is right just because the cell angles are 90 degrees.
        const double dx = q[0] + 10 * i - p[0], dy = q[1] + 20 * j - p[1], dz = q[2] + 30 * k - p[2];
        brute = std::min(brute, dx * dx + dy * dy + dz * dz);
      }
    }
  }
  EXPECT_NEAR(near.distance_squared, brute, 1e-9);
  EXPECT_EQ(near.box, (std::array<std::int32_t, 3>{-1, -1, 0}));
}

TEST(BioTransformValue, ApproxComparesEveryComponent) {
  BioTransform t;
  // A tolerance of 0 still accepts equal values, so the comparison includes its limit.
  EXPECT_TRUE(t.approx(t, 0.0));
  BioTransform off = t;
  // The last translation component alone changes, so a comparison that stops early would miss it.
  // The step of 2e-6 falls between the two tolerances.
  off.translation[2] += 2e-6;
  EXPECT_FALSE(t.approx(off, 1e-6));
  EXPECT_TRUE(t.approx(off, 1e-5));
}

TEST(ResidueDictionary, LookupRulesAndEntries) {
  // Index 367 is the answer for an unknown name. Three-letter names ignore case (aLa), as do
  // one-letter ones (a), but two-letter names do not: ZN is found, Zn is not. A plus sign stands
  // for D, so +T equals DT. Spaces are not trimmed, and empty or four-letter names are unknown.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"ALA", 0}, {"aLa", 0}, {"WAT", 154}, {"h2o", 154}, {"HOH", 154}, {"try", 23},
      {"a", 327}, {"A", 327}, {"u", 331}, {"T", 367}, {"+T", 339}, {"DT", 339},
      {"dt", 367}, {"Dt", 367}, {"+t", 367}, {"ZN", 366}, {"Zn", 367}, {"ZN ", 367},
      {"CA", 346}, {"ABCD", 367}, {"", 367}, {"NO", 361}, {"K", 334}};
  for (const auto& [name, index] : cases) EXPECT_EQ(lookup_residue_info(name), index) << name;
  const ResidueInfo& mse = residue_info(lookup_residue_info("MSE"));
  EXPECT_EQ(mse.kind, ResidueInfoKind::AA);
  EXPECT_EQ(mse.one_letter_code, 'm');
  EXPECT_FALSE(mse.is_standard());
  EXPECT_NEAR(mse.weight, 196.106f, 1e-3);
  EXPECT_EQ(residue_info(lookup_residue_info("DAL")).kind, ResidueInfoKind::AAD);
  EXPECT_EQ(residue_info(lookup_residue_info("GDP")).linking_type, 2);
  EXPECT_EQ(residue_info(lookup_residue_info("NO")).kind, ResidueInfoKind::ELS);
  // The not-found index may be passed straight to residue_info, which returns an entry whose
  // found() is false.
  EXPECT_FALSE(residue_info(367).found());
  // Every entry sits at its own index, and its name finds it again.
  for (std::uint16_t i = 0; i < kResidueNotFound; ++i) {
    const ResidueInfo& info = residue_info(i);
    EXPECT_EQ(info.code, i);
    // Two entries sharing a name would fail here, since a lookup returns one index.
    EXPECT_EQ(lookup_residue_info(info.name), i) << info.name;
  }
  const std::pair<const char*, float> weights[] = {
      {"ALA", 89.093f}, {"ARG", 175.209f}, {"GLY", 75.067f}, {"HOH", 18.015f}, {"ZN", 65.380f}};
  for (const auto& [name, weight] : weights) {
    EXPECT_NEAR(residue_info(lookup_residue_info(name)).weight, weight, 1e-3) << name;
  }
}

// The weights and hydrogen counts: the reference rows, a few computed from
// formulas, and relations the formulas must keep whoever wrote them.
TEST(ResidueDictionary, WeightsFollowTheFormulas) {
  // The stated return type keeps the result a reference; without it the lambda would return a copy
  // of the entry.
  const auto info = [](const char* name) -> const ResidueInfo& { return residue_info(lookup_residue_info(name)); };
  // Each row holds a name, its weight and its hydrogen count. HOH is 15.9994 + 2 * 1.00794 =
  // 18.015, and PO4 is 30.974 + 4 * 15.9994 = 94.971. DOD counts its two deuterium atoms as
  // hydrogens.
  const std::tuple<const char*, float, int> rows[] = {
      {"ALA", 89.093f, 7},  {"ARG", 175.209f, 15}, {"GLY", 75.067f, 5},  {"UNK", 103.120f, 9},
      {"MSE", 196.106f, 11}, {"HOH", 18.015f, 2},   {"DOD", 20.028f, 2},  {"SO4", 96.063f, 0},
      {"GOL", 92.094f, 8},  {"HEM", 616.487f, 32}, {"A", 347.221f, 14},  {"N", 214.110f, 11},
      {"DA", 331.222f, 14}, {"DT", 322.208f, 15},  {"DN", 198.111f, 14}, {"CM", 60.052f, 4},
      {"NO", 30.006f, 0},   {"ZN", 65.380f, 0},    {"PO4", 94.971f, 0},  {"NAG", 221.208f, 15},
      {"SEP", 185.072f, 8}, {"EDO", 62.068f, 6},   {"CL", 35.453f, 0},   {"C", 323.197f, 14}};
  for (const auto& [name, weight, hydrogens] : rows) {
    EXPECT_NEAR(info(name).weight, weight, 1e-3) << name;
    EXPECT_EQ(info(name).hydrogen_count, hydrogens) << name;
  }
  for (const char* name : {"SIA", "XYP", "A2G", "GLA", "NDG", "NGA"}) {
    EXPECT_EQ(info(name).weight, 0.0f) << name;
    EXPECT_EQ(info(name).hydrogen_count, 0) << name;
  }
  // A D-amino acid weighs what its L form does.
  const std::pair<const char*, const char*> mirrors[] = {
      {"DAL", "ALA"}, {"DPR", "PRO"}, {"DGL", "GLU"}, {"DVA", "VAL"}, {"DPN", "PHE"}, {"DSN", "SER"},
      {"DLE", "LEU"}, {"DAR", "ARG"}, {"DAS", "ASP"}, {"DTR", "TRP"}, {"DCY", "CYS"}, {"DSG", "ASN"},
      {"DTY", "TYR"}, {"DHI", "HIS"}, {"DTH", "THR"}, {"DGN", "GLN"}, {"DIL", "ILE"}, {"MED", "MET"}};
  for (const auto& [d, l] : mirrors) {
    // Mirror images share one formula, so the floats must be equal without a tolerance.
    EXPECT_EQ(info(d).weight, info(l).weight) << d;
    EXPECT_EQ(info(d).hydrogen_count, info(l).hydrogen_count) << d;
  }
  // A ribonucleotide is its deoxy form and one oxygen.
  for (const auto& [rna, dna] : {std::pair{"A", "DA"}, {"C", "DC"}, {"G", "DG"}, {"I", "DI"}, {"U", "DU"}}) {
    // For A and DA this is 347.221 - 331.222 = 15.999. The tolerance is doubled because two
    // rounded weights are subtracted. The hydrogen count stays the same because an OH group
    // replaces an H.
    EXPECT_NEAR(info(rna).weight - info(dna).weight, 15.9994f, 2e-3) << rna;
    EXPECT_EQ(info(rna).hydrogen_count, info(dna).hydrogen_count) << rna;
  }
  // Isomers weigh the same.
  for (const char* hexose : {"MAN", "BMA", "GAL", "GLC", "BGC", "FRU"}) {
    // These six sugars are all C6H12O6, so exact equality holds.
    EXPECT_EQ(info(hexose).weight, info("GLC").weight) << hexose;
  }
}

}  // namespace
}  // namespace tarvex::bio
