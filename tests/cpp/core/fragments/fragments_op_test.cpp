// The fragment operations over molecules that record a full sanitisation:
// which ways of making a molecule record one, and, over the drug set, that
// the operations give from a recorded sanitisation exactly what they give
// when every part is sanitised again.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/block_equality.hpp"
#include "ops/fragments_op.hpp"
#include "ops/molfile_op.hpp"
#include "ops/perception_op.hpp"
#include "ops/sanitize_op.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

// A read that fails is recorded as a test failure and gives an empty molecule, so the caller can
// go on without checking.
Molecule from_smiles(const std::string& smiles, bool sanitize = true, bool remove_hs = true) {
  smiles::SmilesParseParams params;
  params.sanitize = sanitize;
  params.remove_hs = remove_hs;
  auto molecule = molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule) << smiles;
  return molecule ? std::move(*molecule) : Molecule();
}

// Reads the stored record only; nothing about the molecule is worked out again.
bool flagged(const Molecule& molecule) { return molecule.blocks()->fully_sanitized; }

// The same blocks without the record.
Molecule unflagged(const Molecule& molecule) {
  // The blocks are held as shared const data, so the record is changed on a copy that then backs a
  // new molecule. The molecule passed in keeps its own record.
  MoleculeBlocks blocks = *molecule.blocks();
  blocks.fully_sanitized = false;
  return Molecule(std::make_shared<const MoleculeBlocks>(std::move(blocks)));
}

// Three atoms and two bonds, as the counts line says. The leading newline leaves the title line
// empty, and "test" stands on the second header line.
constexpr std::string_view kEthanolMolblock =
    "\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  1  0\n"
    "M  END\n";

TEST(FragmentsOpTest, OnlyFullSanitisationsAreRecorded) {
  const Molecule read = from_smiles("C[C@H](N)c1ccccc1.Cl");
  const Molecule raw = from_smiles("C[C@H](N)c1ccccc1.Cl", /*sanitize=*/false);
  // Takes one stage bit out of the full mask, so the cases below show that a run lacking a single
  // stage is not recorded.
  const core::SanitizeOperations partial{core::sanitize_operations::known_bits &
                                         ~static_cast<std::uint32_t>(core::SanitizeStage::Kekulize)};
  // A full run can be asked for as "all" or as the mask of known bits; both must leave the record.
  auto full = sanitize_op(raw, core::sanitize_operations::all);
  auto stages = sanitize_op(raw, core::SanitizeOperations{core::sanitize_operations::known_bits});
  auto part_way = sanitize_op(raw, partial);
  // This and the scaffold and fragment operations start from a molecule that has the record, so a
  // false in their cases means the result did not inherit it.
  auto kekulized = with_kekulized_bonds_op(read, {});
  auto scaffold = murcko_scaffold_op(read);
  auto fragments = fragments_op(read);
  auto molfile = molecule_from_sdf_text(kEthanolMolblock, {});
  ASSERT_TRUE(full && stages && part_way && kekulized && scaffold && fragments && molfile);
  // The in-place operation changes its argument, so each run gets its own copy and raw stays
  // unsanitised for its own case.
  Molecule in_place = raw;
  ASSERT_TRUE(sanitize_in_place_op(in_place, core::sanitize_operations::all));
  Molecule in_place_part_way = raw;
  ASSERT_TRUE(sanitize_in_place_op(in_place_part_way, partial));

  struct Case {
    const char* name;
    Molecule molecule;
    bool recorded;
  };
  const Case cases[] = {
      {"SMILES read", read, true},
      {"SMILES read keeping hydrogens", from_smiles("[H]OC", true, false), true},
      {"a copy of it", Molecule(read), true},
      {"SMILES read without sanitisation", raw, false},
      {"sanitize with every stage", *full, true},
      {"sanitize with the twelve stage bits", *stages, true},
      {"sanitize in place", in_place, true},
      {"sanitize without Kekulize", *part_way, false},
      {"sanitize in place without Kekulize", in_place_part_way, false},
      {"kekulized", *kekulized, false},
      {"Murcko scaffold", *scaffold, false},
      {"a fragment", fragments->front(), false},
      {"molblock read", *molfile, false},
      {"from parts", molecule_from_parts(read.topology(), {}, {}), false},
      {"empty", Molecule(), false},
  };
  // EXPECT with the case name lets the remaining cases run after one fails and says which one it
  // was.
  for (const Case& c : cases) EXPECT_EQ(flagged(c.molecule), c.recorded) << c.name;
}

// Compares field by field rather than as a whole, so a failure names the field that differs. The
// decompositions must both be null, not merely equal.
void expect_same_rings(const core::RingInfo& a, const core::RingInfo& b, const std::string& what) {
  EXPECT_EQ(a.initialized, b.initialized) << what;
  EXPECT_EQ(a.find_type, b.find_type) << what;
  EXPECT_EQ(a.atom_members, b.atom_members) << what;
  EXPECT_EQ(a.bond_members, b.bond_members) << what;
  EXPECT_EQ(a.atom_rings, b.atom_rings) << what;
  EXPECT_EQ(a.bond_rings, b.bond_rings) << what;
  EXPECT_EQ(a.atom_ring_families, b.atom_ring_families) << what;
  EXPECT_EQ(a.bond_ring_families, b.bond_ring_families) << what;
  EXPECT_EQ(a.relevant_cycle_count, b.relevant_cycle_count) << what;
  EXPECT_EQ(a.decomposition, nullptr) << what;
  EXPECT_EQ(b.decomposition, nullptr) << what;
  EXPECT_EQ(a.fused_rings, b.fused_rings) << what;
  EXPECT_EQ(a.num_fused_bonds, b.num_fused_bonds) << what;
}

// Every block and every derived fact.
void expect_same_molecule(const Molecule& a, const Molecule& b, const std::string& what) {
  EXPECT_TRUE(topology_block_eq(a.topology(), b.topology())) << what;
  EXPECT_TRUE(coordinate_block_eq(a.coordinates(), b.coordinates())) << what;
  EXPECT_TRUE(molecule_properties_eq(a.properties(), b.properties())) << what;
  const DerivedCache& x = a.derived();
  const DerivedCache& y = b.derived();
  EXPECT_EQ(x.validity, y.validity) << what;
  EXPECT_EQ(x.valence_cache, y.valence_cache) << what;
  // Rings must be present on both sides or on neither. That is why testing x alone on the next
  // line is enough before both pointers are followed.
  ASSERT_EQ(x.ring_info == nullptr, y.ring_info == nullptr) << what;
  if (x.ring_info) expect_same_rings(*x.ring_info, *y.ring_info, what);
  // Only the presence of ring families is compared here, not their contents.
  EXPECT_EQ(x.ring_families == nullptr, y.ring_families == nullptr) << what;
}

// Runs the operations on a molecule with the record and on a copy without it, and requires equal
// results. A failed ASSERT leaves only the function it stands in, so the caller has to check for a
// fatal failure itself.
void expect_same_fragments(const Molecule& recorded, const std::string& line) {
  ASSERT_TRUE(flagged(recorded)) << line;
  const Molecule plain = unflagged(recorded);
  auto fast = fragments_op(recorded);
  auto slow = fragments_op(plain);
  // Failing is allowed as long as both ways fail; there is then nothing more to compare.
  ASSERT_EQ(fast.has_value(), slow.has_value()) << line;
  if (!fast) return;
  ASSERT_EQ(fast->size(), slow->size()) << line;
  for (std::size_t f = 0; f < fast->size(); ++f) {
    expect_same_molecule((*fast)[f], (*slow)[f], line + " part " + std::to_string(f));
  }
  // With fewer than two components there is no choice to make, so the largest fragment is compared
  // for mixtures only.
  if (fast->size() < 2) return;
  auto largest_fast = largest_fragment_op(recorded);
  auto largest_slow = largest_fragment_op(plain);
  ASSERT_TRUE(largest_fast && largest_slow) << line;
  expect_same_molecule(*largest_fast, *largest_slow, line + " largest");
}

// Both ways of recording a full sanitisation (a sanitising read, and a read
// without sanitisation followed by the sanitize operation) give the parts,
// valences and rings that sanitising every part gives.
TEST(FragmentsOpTest, RecordedSanitisationGivesWhatSanitisingEveryPartGives) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
#ifdef __SANITIZE_ADDRESS__
  constexpr std::size_t kStride = 10;
#else
  constexpr std::size_t kStride = 1;
#endif
  const auto lines = smiles::testing::read_lines(path);
  std::size_t compared = 0;
  std::size_t resanitized = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto read = molecule_from_smiles(lines[i], {});
    // Lines that the sanitising read rejects are left out. Every line it accepts must also be
    // readable without sanitisation, which the ASSERT below requires.
    if (!read) continue;
    smiles::SmilesParseParams raw_params;
    raw_params.sanitize = false;
    auto raw = molecule_from_smiles(lines[i], raw_params);
    ASSERT_TRUE(raw) << lines[i];
    expect_same_fragments(*read, lines[i]);
    auto sanitized = sanitize_op(*raw, core::sanitize_operations::all);
    // A failure here skips only the second comparison. It has a count of its own, so the threshold
    // at the end shows that such skips stay few.
    if (sanitized) {
      expect_same_fragments(*sanitized, lines[i] + " (sanitize operation)");
      ++resanitized;
    }
    // Stops at the first molecule with a fatal failure instead of repeating it for thousands of
    // lines.
    if (HasFatalFailure()) return;
    ++compared;
  }
  // With a stride of 10 the bound is 7000 / 10, so more than 700 molecules must be compared.
  EXPECT_GT(compared, 7000u / kStride);
  EXPECT_GT(resanitized, 7000u / kStride);
}

}  // namespace
}  // namespace tarvex::ops
