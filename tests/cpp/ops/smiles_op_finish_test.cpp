// Both readers of SMILES finish a parse the same way: molecule construction
// and the reaction-template reader keep the same valence rows (the strict rows
// of the final check, as the stereo completion leaves them) and record the
// same "numArom"; an aromatic ring count beyond the
// signed 32-bit range is refused with one error wherever it is recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "core/hydrogens/tautomer_perception.hpp"
#include "core/sanitize/sanitize.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/parse_finish.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::ops {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kFinishStride = 40;
#else
constexpr std::size_t kFinishStride = 4;
#endif

std::optional<std::int32_t> num_arom_of(const model::MoleculeProperties& properties) {
  const auto* value = properties.props.get("numArom");
  if (value == nullptr) return std::nullopt;
  return value->if_int() ? std::optional(*value->if_int()) : std::nullopt;
}

TEST(SmilesFinish, BothReadersKeepTheStrictValencesAndTheSameAromaticCount) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < lines.size(); i += kFinishStride) {
    const std::string& line = lines[i];
    auto molecule = molecule_from_smiles(line, params);
    auto template_read = smiles::parse_smiles(line, params, true);
    ASSERT_EQ(molecule.has_value(), template_read.has_value()) << line;
    if (!molecule) continue;

    // The aromatic ring count of sanitizing the bare parse, recomputed here.
    auto bare = smiles::parse_smiles(line, params, false);
    ASSERT_TRUE(bare.has_value()) << line;
    auto sanitized =
        core::sanitize_topology(std::move(bare->topology), core::sanitize_operations::all);
    ASSERT_TRUE(sanitized.has_value()) << line;
    ASSERT_TRUE(sanitized->checked_valences.has_value()) << line;

    // Both readers hand the stereo completion the same rows and keep what it
    // leaves: the molecule as its valence cache, the template as the atoms'
    // cached valences.
    const auto& cache = molecule->derived().valence_cache;
    ASSERT_TRUE(cache.has_value()) << line;
    const auto& atoms = template_read->topology.atoms;
    ASSERT_EQ(atoms.size(), cache->explicit_valence.size()) << line;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
      const auto& facts = atoms[a].body.source_valence_facts;
      EXPECT_EQ(facts.explicit_valence, static_cast<std::int8_t>(cache->explicit_valence[a]))
          << line << " atom " << a;
      EXPECT_EQ(facts.implicit_valence, static_cast<std::int8_t>(cache->implicit_hydrogens[a]))
          << line << " atom " << a;
    }
    ASSERT_TRUE(sanitized->aromatic_ring_count.has_value()) << line;
    const auto expected = static_cast<std::int32_t>(*sanitized->aromatic_ring_count);
    EXPECT_EQ(num_arom_of(molecule->properties()), expected) << line;
    EXPECT_EQ(num_arom_of(template_read->properties), expected) << line;
    EXPECT_EQ(template_read->properties.is_prop_computed("numArom").value_or(false), true) << line;
    ++compared;
  }
  EXPECT_GT(compared, lines.size() / kFinishStride / 2);
}

TEST(SmilesFinish, AnAromaticCountBeyondThirtyTwoBitsIsOneTypedError) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  auto fits = core::num_arom_value(largest);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(*fits, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(core::num_arom_value(0).value_or(-1), 0);

  for (std::uint64_t count : {largest + 1, std::numeric_limits<std::uint64_t>::max()}) {
    auto refused = core::num_arom_value(count);
    ASSERT_FALSE(refused.has_value()) << count;
    const errors::SanitizeError& error = refused.error();
    EXPECT_EQ(error.variant_name(), "Aromaticity");
    EXPECT_EQ(error.message(),
              "sanitization failed at SetAromaticity: integer overflow while computing source "
              "numArom int");
    ASSERT_NE(error.source(), nullptr);
    EXPECT_EQ(error.source()->type_name(), "AromaticityError");
    EXPECT_EQ(error.source()->variant_name(), "IntegerOverflow");
  }
}

TEST(SmilesFinish, SanitizeFailuresKeepEachReadersOwnWrapping) {
  // A five-membered ring of aromatic carbons has no Kekulé form.
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = molecule_from_smiles("c1cccc1", params);
  ASSERT_FALSE(molecule.has_value());
  EXPECT_EQ(molecule.error().variant_name(), "Sanitize");
  auto template_read = smiles::parse_smiles("c1cccc1", params, true);
  ASSERT_FALSE(template_read.has_value());
  EXPECT_EQ(template_read.error().variant_name(), "ParserSanitize");
  ASSERT_NE(molecule.error().source(), nullptr);
  ASSERT_NE(template_read.error().source(), nullptr);
  EXPECT_EQ(molecule.error().source()->message(), template_read.error().source()->message());
}

}  // namespace
}  // namespace tarvex::ops
