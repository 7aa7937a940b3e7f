/*
 * Checks per-atom metadata and installed ring information on small molecules. The metadata view is
 * computed either afresh or from valence rows the molecule retains, and the retained form fails on
 * a chain built without them. The ring tests compare the derived cache before and after an
 * assignment, then offer ring rows whose atom and bond counts disagree and expect a refusal that
 * leaves the blocks unchanged.
 */
#include "ops/atom_metadata.hpp"

#include <gtest/gtest.h>

#include "molecules.hpp"
#include "ops/perception_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/symm_sssr_op.hpp"

namespace tarvex::ops {
namespace {

Molecule parsed(const char* smiles) {
  auto molecule = molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value());
  return std::move(*molecule);
}

TEST(AtomMetadataView, RecalculatesOrReadsTheRetainedRows) {
  const Molecule phenol = parsed("c1ccccc1O");
  auto fresh = atom_metadata_view(phenol, true);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_EQ(fresh->size(), 7u);
  // Atom 0 is a ring CH, atom 5 the ring carbon that bears the oxygen, and atom 6 the oxygen,
  // whose valence of 2 counts its hydrogen.
  EXPECT_EQ((*fresh)[0].total_hydrogens, 1);
  EXPECT_EQ((*fresh)[6].total_valence, 2);
  EXPECT_EQ((*fresh)[5].degree, 3u);
  // Reading the SMILES assigned valences, so the retained rows agree.
  EXPECT_EQ(atom_metadata_view(phenol, false).value(), *fresh);

  const Molecule bare = ops_test::chain(3);
  auto missing = atom_metadata_view(bare, false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "explicit valence is not available for atom 0");
  EXPECT_TRUE(atom_metadata_view(bare, true).has_value());
  EXPECT_TRUE(atom_metadata_view(Molecule(), false).value().empty());
}

TEST(SymmSssr, InstallsRingsDropsFamiliesAndKeepsValences) {
  Molecule molecule = parsed("c1ccc2ccccc2c1CC");
  // Families are assigned first, or their removal below would show nothing.
  ASSERT_TRUE(assign_ring_families_in_place_op(molecule, {}).has_value());
  ASSERT_TRUE(molecule.derived().validity & derived::ring_families);
  const auto valences = molecule.derived().valence_cache;
  ASSERT_TRUE(with_assigned_symm_sssr(molecule).has_value());
  const DerivedCache& cache = molecule.derived();
  ASSERT_NE(cache.ring_info, nullptr);
  EXPECT_EQ(cache.ring_info->find_type, core::RingFindType::SymmSssr);
  EXPECT_EQ(cache.ring_info->ring_count(), 2u);
  EXPECT_TRUE(cache.validity & derived::ring_info);
  EXPECT_FALSE(cache.validity & derived::ring_families);
  EXPECT_EQ(cache.ring_families, nullptr);
  EXPECT_EQ(cache.valence_cache, valences);

  Molecule chain = ops_test::chain(3);
  ASSERT_TRUE(with_assigned_symm_sssr(chain).has_value());
  EXPECT_EQ(chain.derived().ring_info->ring_count(), 0u);
}

TEST(SymmSssr, ScorerRingsAreValidatedBeforeInstallation) {
  Molecule molecule = parsed("C1CCCCC1");
  const auto before = molecule.blocks();
  core::RingInfo info;
  info.initialized = true;
  info.find_type = core::RingFindType::SymmSssr;
  // The first ring has six atoms but five bonds, so the rows are refused there; the second, with
  // three atoms and two bonds, does not reach the message.
  info.atom_rings = {{0, 1, 2, 3, 4, 5}, {0, 1, 2}};
  info.bond_rings = {{0, 1, 2, 3, 4}, {0, 1}};
  auto refused = install_tautomer_score_cache(molecule, info);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "operation `with_installed_tautomer_score_cache` returned 5 ring-bond rows, "
            "expected 6");
  EXPECT_EQ(molecule.blocks(), before);

  // The bond rows are still short, yet the message is now about the ring kind, so that is checked
  // first; likewise the initialized flag below comes before both.
  info.find_type = core::RingFindType::Sssr;
  EXPECT_EQ(install_tautomer_score_cache(molecule, info).error().message(),
            "operation `with_installed_tautomer_score_cache` returned 0 symm-sssr-ring-info "
            "rows, expected 1");
  info.initialized = false;
  EXPECT_EQ(install_tautomer_score_cache(molecule, info).error().message(),
            "operation `with_installed_tautomer_score_cache` returned 0 initialized-ring-info "
            "rows, expected 1");
}

}  // namespace
}  // namespace tarvex::ops
