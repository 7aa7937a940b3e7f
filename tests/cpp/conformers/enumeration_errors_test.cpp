/*
 * Checks that each kind of enumeration error listed here reports the right variant name and
 * message, and that causes are exposed consistently. A table of sample values goes through a
 * shared helper, with most payloads built by the common test fixtures or written inline. Wrapping
 * variants are expected to repeat the inner error's text unchanged, while a few, such as the
 * random-source ones, add words of their own. Two closing checks look at the source chain instead
 * of the text.
 */
#include "conformers/enumeration_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

TEST(EnumerationErrors, EnumerationMessages) {
  // Nested two levels deep, so its row in the table shows that the ring text survives both
  // wrappers unaltered.
  const StereoError ring =
      StereoError::RingFinding{RingInfoError::Value{"ring rows are inconsistent"}};
  // A row holds the error value, the expected variant name and the expected message. Some messages
  // are computed from the inner error itself, so those rows test forwarding and do not fix the
  // wording.
  testing::expect_cases<EnumerationError>(
      "EnumerationError",
      {
          {EnumerationError::Valence{testing::valence_out_of_range()}, "Valence", testing::valence},
          {EnumerationError::Rings{RingInfoError::Value{"x"}}, "Rings", "x"},
          {EnumerationError::Stereo{ring}, "Stereo", "ring rows are inconsistent"},
          {EnumerationError::DoubleBond{DoubleBondStereoError::RingInfoNotInitialized{}},
           "DoubleBond", "ring information is not initialized"},
          {EnumerationError::SmilesWrite{testing::smiles_failure}, "SmilesWrite", "unclosed ring index 1"},
          {EnumerationError::PotentialStereo{PotentialStereoError::RefinementDidNotConverge{9}},
           "PotentialStereo", "potential-stereo refinement did not converge after 9 iterations"},
          {EnumerationError::Hydrogens{HydrogenError::OnlyOnAtomOutOfRange{testing::atom(9), 4}},
           "Hydrogens", "add_hydrogens received only_on_atoms id 9 outside 4 atoms"},
          {EnumerationError::Embedding{EmbeddingError::Input{"no atoms"}}, "Embedding", "no atoms"},
          {EnumerationError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property key cannot be empty"},
          {EnumerationError::BondProperty{model::BondPropertyError::EmptyPropertyKey{}},
           "BondProperty", "bond property key cannot be empty"},
          {EnumerationError::MoleculeProperty{model::PropertyStoreError::EmptyKey{}},
           "MoleculeProperty",
           model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {EnumerationError::Topology{testing::self_loop()}, "Topology",
           std::string(testing::self_loop_text)},
          {EnumerationError::Coordinates{testing::missing_conformer()}, "Coordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {EnumerationError::InvalidFlipperAtom{testing::atom(9)}, "InvalidFlipperAtom",
           "stereo flipper atom index 9 is outside the topology"},
          {EnumerationError::InvalidFlipperBond{testing::bond(9)}, "InvalidFlipperBond",
           "stereo flipper bond index 9 is outside the topology"},
          {EnumerationError::RandomBitsSource{3, "ValueError: no more bits"}, "RandomBitsSource",
           "random bit source failed for 3 centers: ValueError: no more bits"},
          {EnumerationError::RandomSourcePoisoned{LockPoisonError{{}}}, "RandomSourcePoisoned",
           "stereoisomer random provider lock poisoned: poisoned lock: another task failed inside"},
          {EnumerationError::EmbeddingCoordinates{}, "EmbeddingCoordinates",
           "successful embedding did not return the required heavy-atom coordinate rows"},
      });
  // Neither StereoError nor PotentialStereoError appears in the chain although both wrap the ring
  // error: wrappers that forward a message are skipped, and only the innermost cause is listed.
  EXPECT_EQ(
      testing::source_chain(EnumerationError(EnumerationError::Stereo{
          StereoError::PotentialStereo{PotentialStereoError::Ring{RingInfoError::Value{"x"}}}})),
      (std::vector<std::string>{"RingInfoError"}));
  // This variant puts its own prefix before the lock's text, and it must still expose the lock
  // error as its source.
  EXPECT_NE(EnumerationError(EnumerationError::RandomSourcePoisoned{LockPoisonError{{}}}).source(),
            nullptr);
}

}  // namespace
}  // namespace tarvex::errors
