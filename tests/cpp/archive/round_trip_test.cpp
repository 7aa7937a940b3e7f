// Every drug that reads goes to archive bytes and back to an equal molecule:
// every block equal, the derived caches restored, the canonical SMILES
// unchanged, and the bytes of the copy equal to the bytes of the original.
#include <gtest/gtest.h>

#include "archive_support.hpp"
#include "smiles/cx_write.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

void check_round_trip(const ops::Molecule& molecule, const std::string& context) {
  const auto bytes = archive_of(molecule);
  auto back = molecule_from_archive(bytes);
  ASSERT_TRUE(back.has_value()) << context << ": " << back.error().message();
  expect_same_molecule(molecule, *back, context);
  EXPECT_EQ(canonical_smiles(molecule), canonical_smiles(*back)) << context;
  EXPECT_EQ(archive_of(*back), bytes) << context;
}

TEST(ArchiveRoundTrip, DrugSetAsRead) {
  const auto& drugs = drug_set();
  ASSERT_FALSE(drugs.empty()) << "drug set not found";
  ASSERT_GT(drugs.size(), 7000u);
  for (const Drug& drug : drugs) check_round_trip(drug.molecule, drug.smiles);
}

TEST(ArchiveRoundTrip, DrugSetEnriched) {
  const auto& drugs = drug_set();
  for (std::size_t i = 0; i < drugs.size(); i += 7) {
    check_round_trip(enriched(drugs[i].molecule), drugs[i].smiles);
  }
}

std::string cx_smiles(const ops::Molecule& m) {
  auto text = smiles::write_cx_smiles(m.topology(), m.coordinates(), m.properties(),
                                      m.derived().ring_info.get(), {});
  return text ? *text : "<" + text.error().message() + ">";
}

// The archive does not carry the valences a source recorded on its atoms;
// what the molecule does afterwards does not depend on them.
TEST(ArchiveRoundTrip, ReadBackMoleculesBehaveAlike) {
  const auto& drugs = drug_set();
  for (std::size_t i = 0; i < drugs.size(); i += 3) {
    const ops::Molecule& m = drugs[i].molecule;
    auto back = molecule_from_archive(archive_of(m));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(cx_smiles(with_conformers(m, true, false)),
              cx_smiles(with_conformers(*back, true, false)))
        << drugs[i].smiles;
    auto h1 = ops::with_hydrogens_op(m, {});
    auto h2 = ops::with_hydrogens_op(*back, {});
    ASSERT_EQ(h1.has_value(), h2.has_value()) << drugs[i].smiles;
    if (h1) {
      EXPECT_TRUE(without_source_valences(h1->topology()) ==
                  without_source_valences(h2->topology()))
          << drugs[i].smiles;
      EXPECT_EQ(canonical_smiles(*h1), canonical_smiles(*h2)) << drugs[i].smiles;
    }
  }
}

TEST(ArchiveRoundTrip, EmptyMolecule) { check_round_trip(ops::Molecule(), "empty"); }

}  // namespace
}  // namespace tarvex::archive
