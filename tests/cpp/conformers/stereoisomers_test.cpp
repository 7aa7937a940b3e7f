// Stereoisomer enumeration: counts against hand counts, the isomer sets
// against every atom order and against enumeration from each isomer, the
// configuration order of the counter and the draws of the seeded sampler,
// group and bond flippers, bit providers and the embedding path.
#include "conformers/conformers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "base/base.hpp"
#include "ops/smiles_op.hpp"
#include "ops/stereoisomers_op.hpp"
#include "smiles/smiles.hpp"

namespace tarvex::conformers {
namespace {

IsomerParts isomer_parts(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles << ": " << molecule.error().message();
  if (!molecule) return {};
  return {molecule->topology(), molecule->coordinates(), molecule->properties()};
}

std::string key(const IsomerParts& isomer) {
  auto text = smiles::write_smiles_in_stereoisomers(isomer.topology, isomer.properties);
  EXPECT_TRUE(text.has_value()) << text.error().message();
  return text.value_or("");
}

std::vector<IsomerParts> all_isomers(const IsomerParts& molecule, StereoisomerOptions options = {},
                                     SharedRandomBits provider = nullptr,
                                     IsomerEmbedder embedder = default_isomer_embedder()) {
  auto state = new_stereoisomer_enumeration(molecule, options, std::move(provider),
                                            std::move(embedder));
  EXPECT_TRUE(state.has_value()) << state.error().message();
  std::vector<IsomerParts> out;
  if (!state) return out;
  for (;;) {
    auto next = next_stereoisomer(*state);
    EXPECT_TRUE(next.has_value()) << next.error().message();
    if (!next || !*next) break;
    out.push_back(std::move(**next));
  }
  return out;
}

std::set<std::string> isomer_keys(const std::string& smiles, StereoisomerOptions options = {}) {
  std::set<std::string> keys;
  for (const IsomerParts& isomer : all_isomers(isomer_parts(smiles), options)) keys.insert(key(isomer));
  return keys;
}

std::uint64_t count_of(const std::string& smiles, StereoisomerOptions options = {}) {
  auto count = stereoisomer_count(isomer_parts(smiles).topology, options);
  EXPECT_TRUE(count.has_value()) << count.error().message();
  return count ? count->low_u64() : 0;
}

// Stereoisomer numbers counted by hand: configurations 2^n, and the distinct
// molecules among them (meso forms and cis/trans rings counted once).
TEST(Stereoisomers, CountsAndDistinctIsomersAgreeWithHandCounts) {
  struct Case {
    const char* smiles;
    std::uint64_t configurations;
    std::size_t distinct;
  };
  const Case cases[] = {
      {"CCO", 1, 1},
      {"CC(Cl)Br", 2, 2},
      {"CC=CC", 2, 2},
      {"CC(O)C(O)C", 4, 3},                  // 2,3-butanediol: R,R, S,S and meso
      {"OC(=O)C(O)C(O)C(=O)O", 4, 3},        // tartaric acid
      {"CC(O)C(O)CC", 4, 4},                 // two different centres
      {"CC=CC(C)Cl", 4, 4},                  // a centre and a double bond
      {"CC=CC=CC", 4, 3},                    // hexa-2,4-diene: EE, ZZ, EZ = ZE
      {"OC(F)C(F)C(F)N", 8, 8},
      {"C[C@H](Cl)C(O)C", 2, 2},             // the specified centre stays
      {"CC1CCC(C)CC1", 4, 2},                // cis and trans 1,4-dimethylcyclohexane
      // A sulfine's C=S has no single bond at the sulfur to carry its sense:
      // neither counted nor flipped.
      {"CCC(C)=S=O", 1, 1},
      {"CC(Cl)C(C)=S=O", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_of(c.smiles), c.configurations) << c.smiles;
    EXPECT_EQ(isomer_keys(c.smiles).size(), c.distinct) << c.smiles;
    StereoisomerOptions every;
    every.unique = false;
    EXPECT_EQ(all_isomers(isomer_parts(c.smiles), every).size(), c.configurations) << c.smiles;
  }
}

// The unique isomers of a drug are exactly the distinct canonical SMILES of
// all its configurations; whatever the atom order of the input, the same
// isomers come out; every isomer has nothing left to vary, and flipping everything
// in any one of them gives the same set back.
TEST(Stereoisomers, IsomerSetsAreClosedAndIndependentOfAtomOrderOnDrugs) {
  const auto lines = smiles::testing::read_lines(smiles::testing::data_file("drugbank_7236.smi"));
  ASSERT_FALSE(lines.empty()) << "drugbank_7236.smi not found";
  std::size_t checked = 0;
  for (std::size_t row = 0; row < lines.size() && checked < 120; row += 23) {
    const std::string text = lines[row].substr(0, lines[row].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(text, {});
    if (!molecule) continue;
    StereoisomerOptions all;
    all.only_unassigned = false;
    all.max_isomers = 0;
    auto count = stereoisomer_count(molecule->topology(), all);
    ASSERT_TRUE(count.has_value()) << text;
    if (count->bit_length() > 6 || count->low_u64() < 2) continue;
    ++checked;
    const IsomerParts parts{molecule->topology(), molecule->coordinates(), molecule->properties()};
    // The unique isomers are the distinct keys of all configurations, each once.
    std::set<std::string> keys;
    const auto unique_isomers = all_isomers(parts, all);
    for (const IsomerParts& isomer : unique_isomers) keys.insert(key(isomer));
    EXPECT_EQ(keys.size(), unique_isomers.size()) << text;
    StereoisomerOptions every = all;
    every.unique = false;
    std::set<std::string> brute_force;
    for (const IsomerParts& isomer : all_isomers(parts, every)) brute_force.insert(key(isomer));
    EXPECT_EQ(keys, brute_force) << text;
    EXPECT_LE(keys.size(), count->low_u64()) << text;

    auto shuffled = smiles::write_random_smiles(molecule->topology(), model::MoleculeProperties{},
                                                nullptr, 2, static_cast<std::int32_t>(row), {});
    ASSERT_TRUE(shuffled.has_value()) << text;
    for (const std::string& other : *shuffled) {
      std::set<std::string> again;
      for (const IsomerParts& isomer : all_isomers(isomer_parts(other), all)) {
        again.insert(key(isomer));
      }
      EXPECT_EQ(again, keys) << text << " as " << other;
    }
    const std::string first = *keys.begin();
    // Nothing is left to vary: the isomer's own enumeration gives itself.
    EXPECT_EQ(isomer_keys(first), std::set<std::string>{first}) << first;
    std::set<std::string> from_isomer;
    for (const IsomerParts& isomer : all_isomers(isomer_parts(first), all)) {
      from_isomer.insert(key(isomer));
    }
    EXPECT_EQ(from_isomer, keys) << text;
  }
  EXPECT_GE(checked, 60u);
}

TEST(Stereoisomers, CounterWritesTagsAndBondCodesInBitOrder) {
  auto centre = all_isomers(isomer_parts("CC(Cl)Br"));
  ASSERT_EQ(centre.size(), 2u);
  EXPECT_EQ(centre[0].topology.atoms[1].body.chiral_tag, model::ChiralTag::TetrahedralCcw);
  EXPECT_EQ(centre[1].topology.atoms[1].body.chiral_tag, model::ChiralTag::TetrahedralCw);

  // The bond gets its two methyls as stereo atoms from its controlling
  // atoms; bit 0 writes trans, bit 1 cis, which perception reads as E and Z.
  auto bond = all_isomers(isomer_parts("CC=CC"));
  ASSERT_EQ(bond.size(), 2u);
  EXPECT_EQ(bond[0].topology.bonds[1].stereo, model::BondStereo::E);
  EXPECT_EQ(bond[1].topology.bonds[1].stereo, model::BondStereo::Z);
  EXPECT_EQ(key(bond[0]), "C/C=C/C");
  EXPECT_EQ(key(bond[1]), "C/C=C\\C");

  for (const IsomerParts& isomer : centre) {
    const model::PropertyValue* done = isomer.properties.prop("_StereochemDone");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(*done->if_bool());
    ASSERT_NE(isomer.properties.prop("_MolFileChiralFlag"), nullptr);
    EXPECT_TRUE(isomer.topology.stereo_groups.empty());
  }
  // No stereo: the molecule once, without the chiral flag.
  auto plain = all_isomers(isomer_parts("CCO"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].properties.prop("_MolFileChiralFlag"), nullptr);
}

TEST(Stereoisomers, GroupFlipperRestoresOrInvertsItsMembers) {
  // One AND group over two specified centres: only the group is flipped.
  const IsomerParts molecule = isomer_parts("C[C@H](O)[C@@H](C)CC |&1:1,3|");
  EXPECT_EQ(stereoisomer_count(molecule.topology, {})->low_u64(), 2u);
  StereoisomerOptions every;
  every.unique = false;
  auto isomers = all_isomers(molecule, every);
  ASSERT_EQ(isomers.size(), 2u);
  const model::ChiralTag first = molecule.topology.atoms[1].body.chiral_tag;
  const model::ChiralTag second = molecule.topology.atoms[3].body.chiral_tag;
  auto written = [](const IsomerParts& isomer, std::size_t atom) {
    return isomer.topology.atoms[atom].body.chiral_tag;
  };
  EXPECT_NE(written(isomers[0], 1), first);
  EXPECT_NE(written(isomers[0], 3), second);
  EXPECT_EQ(written(isomers[1], 1), first);
  EXPECT_EQ(written(isomers[1], 3), second);

  StereoisomerOptions groups_only;
  groups_only.only_stereo_groups = true;
  EXPECT_EQ(stereoisomer_count(molecule.topology, groups_only)->low_u64(), 2u);
  groups_only.only_unassigned = false;
  EXPECT_EQ(stereoisomer_count(molecule.topology, groups_only)->low_u64(), 1u);

  StereoisomerOptions specified_too;
  specified_too.only_unassigned = false;
  EXPECT_EQ(stereoisomer_count(molecule.topology, specified_too)->low_u64(), 4u);
}

std::string chain(int centres) {
  std::string text = "O";
  for (int i = 0; i < centres; ++i) text += "C(F)";
  return text + "N";
}

TEST(Stereoisomers, ConfigurationSourcesCountSampleAndSeedReproducibly) {
  // 2^10 = max_isomers: counted in order; 2^11: sampled.
  auto ten = new_stereoisomer_enumeration(isomer_parts(chain(10)), {});
  ASSERT_TRUE(ten.has_value());
  ASSERT_TRUE(std::holds_alternative<ConfigurationCounter>(*ten->source));
  for (std::uint64_t expected = 0; expected < 3; ++expected) {
    EXPECT_EQ(draw_configuration(*ten->source)->value(), BigUnsigned(expected));
  }
  StereoisomerOptions seeded;
  seeded.random_source = StereoisomerRandomSource::from_integer_seed({false, BigUnsigned(42)});
  auto eleven = new_stereoisomer_enumeration(isomer_parts(chain(11)), seeded);
  ASSERT_TRUE(eleven.has_value());
  ASSERT_TRUE(std::holds_alternative<SeededSampler>(*eleven->source));
  EXPECT_EQ(draw_configuration(*eleven->source)->value(), BigUnsigned(1309));
  EXPECT_EQ(draw_configuration(*eleven->source)->value(), BigUnsigned(228));
  seeded.random_source = StereoisomerRandomSource::from_integer_seed({true, BigUnsigned(42)});
  auto negative = new_stereoisomer_enumeration(isomer_parts(chain(11)), seeded);
  EXPECT_EQ(draw_configuration(*negative->source)->value(), BigUnsigned(1309));

  // Sampling never repeats and ends when every configuration was drawn.
  SeededSampler small{BigUnsigned(8), 3, MersenneTwister(BigUnsigned(7)), {}};
  ConfigurationSource source = std::move(small);
  std::set<std::uint64_t> drawn;
  for (int i = 0; i < 8; ++i) drawn.insert(draw_configuration(source)->value().low_u64());
  EXPECT_EQ(drawn.size(), 8u);
  EXPECT_FALSE(draw_configuration(source)->has_value());

  // Without a seed the molecule's own seed is used: same molecule, same draws.
  StereoisomerOptions three;
  three.max_isomers = 3;
  auto once = all_isomers(isomer_parts(chain(4)), three);
  auto twice = all_isomers(isomer_parts(chain(4)), three);
  ASSERT_EQ(once.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(key(once[i]), key(twice[i]));
}

TEST(Stereoisomers, MersenneTwisterDrawsAsPythonsRandomModule) {
  // random.Random(2**100 + 7): getrandbits(70), then getrandbits(5).
  std::vector<std::uint64_t> seed_limbs{7, std::uint64_t{1} << 36};
  MersenneTwister generator(BigUnsigned::from_limbs(seed_limbs));
  EXPECT_EQ(generator.random_bits(70).decimal(), "370455104258706617356");
  EXPECT_EQ(generator.random_bits(5), BigUnsigned(17));
  // hash(()) and hash(((1, 6), (1, 6))) as Python computes them.
  EXPECT_EQ(default_stereoisomer_seed(model::TopologyBlock{}),
            static_cast<std::int64_t>(0x4FA9D65E2CBA1C7BULL));
  EXPECT_EQ(default_stereoisomer_seed(isomer_parts("CC").topology), -857214058179868778LL);
  EXPECT_EQ(default_stereoisomer_seed(isomer_parts("OCC(F)N").topology),
            default_stereoisomer_seed(isomer_parts("NC(F)CO").topology));
}

TEST(Stereoisomers, CountsAreExactBeyondSixtyFourBits) {
  auto count = stereoisomer_count(isomer_parts(chain(70)).topology, {});
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, BigUnsigned::power_of_two(70));
  EXPECT_EQ(count->decimal(), "1180591620717411303424");
  // Forty unassigned centres: the first isomer comes at once, by sampling.
  StereoisomerOptions one;
  one.max_isomers = 1;
  EXPECT_EQ(all_isomers(isomer_parts(chain(40)), one).size(), 1u);
}

TEST(Stereoisomers, BitProviderFailuresAreTypedAndPoisonTheProvider) {
  StereoisomerOptions three;
  three.max_isomers = 3;
  auto failing = std::make_shared<RandomBitsProvider>(
      [](std::uint64_t) -> std::expected<BigUnsigned, std::string> { return std::unexpected("no"); });
  auto state = new_stereoisomer_enumeration(isomer_parts(chain(2)), three, failing);
  ASSERT_TRUE(state.has_value());
  auto step = next_stereoisomer(*state);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().message(), "random bit source failed for 2 centers: no");
  EXPECT_FALSE(next_stereoisomer(*state)->has_value());  // ended

  auto throwing = std::make_shared<RandomBitsProvider>(
      [](std::uint64_t) -> std::expected<BigUnsigned, std::string> { throw 1; });
  EXPECT_EQ(throwing->draw(2).error().variant_name(), "RandomSourcePoisoned");
  EXPECT_EQ(throwing->draw(2).error().message(),
            "stereoisomer random provider lock poisoned: poisoned lock: another task failed inside");

  // A provider is never asked when every configuration fits.
  int calls = 0;
  auto counting = std::make_shared<RandomBitsProvider>(
      [&](std::uint64_t) -> std::expected<BigUnsigned, std::string> { return BigUnsigned(++calls); });
  EXPECT_EQ(all_isomers(isomer_parts(chain(2)), {}, counting).size(), 4u);
  EXPECT_EQ(calls, 0);
  StereoisomerOptions two;
  two.max_isomers = 2;
  EXPECT_EQ(all_isomers(isomer_parts(chain(2)), two, counting).size(), 2u);
  EXPECT_EQ(calls, 2);
}

TEST(Stereoisomers, BitProvidersThatKeepRepeatingEndTheEnumeration) {
  // Three of four configurations are asked for. Each provider gives only
  // configurations already drawn after its first value(s); a runaway guard
  // stands in for the endless draw loop such a provider once caused.
  struct Case {
    const char* name;
    std::function<std::uint64_t(std::uint64_t call)> value;
    std::size_t isomers_before_the_error;
  };
  const Case cases[] = {
      {"constant", [](std::uint64_t) { return 0; }, 1},
      // Above the two flipper bits every value is the same configuration.
      {"same low bits", [](std::uint64_t call) { return 4 * call; }, 1},
      {"two-cycle", [](std::uint64_t call) { return call % 2; }, 2},
  };
  StereoisomerOptions three;
  three.max_isomers = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t calls = 0;
    auto provider = std::make_shared<RandomBitsProvider>(
        [&](std::uint64_t bits) -> std::expected<BigUnsigned, std::string> {
          EXPECT_EQ(bits, 2u);
          if (++calls > 1'000'000) return std::unexpected("runaway");
          return BigUnsigned(c.value(calls - 1));
        });
    auto state = new_stereoisomer_enumeration(isomer_parts(chain(2)), three, provider);
    ASSERT_TRUE(state.has_value());
    std::size_t isomers = 0;
    std::optional<EnumerationError> error;
    for (;;) {
      auto step = next_stereoisomer(*state);
      if (!step) {
        error = std::move(step.error());
        break;
      }
      if (!*step) break;
      ++isomers;
    }
    EXPECT_EQ(isomers, c.isomers_before_the_error);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->variant_name(), "RandomBitsSource");
    EXPECT_TRUE(error->message().starts_with("random bit source failed for 2 centers: ") &&
                error->message().ends_with(" draws in a row gave no new configuration"))
        << error->message();
    EXPECT_LT(calls, 1'000u);
    EXPECT_FALSE(next_stereoisomer(*state)->has_value());  // ended
  }

  // A provider that repeats itself now and then still reaches every
  // configuration: 0, 0, 1, 1, 2, 2, 3, ...
  std::uint64_t calls = 0;
  auto stuttering = std::make_shared<RandomBitsProvider>(
      [&](std::uint64_t) -> std::expected<BigUnsigned, std::string> {
        return BigUnsigned(calls++ / 2);
      });
  StereoisomerOptions every;
  every.max_isomers = 3;
  EXPECT_EQ(all_isomers(isomer_parts(chain(2)), every, stuttering).size(), 3u);
}

TEST(Stereoisomers, EmbeddingKeepsEmbeddableIsomersWithOneMoreConformer) {
  StereoisomerOptions embed;
  embed.try_embedding = true;
  // The default embedder is the embedding driver: both isomers embed, each
  // with one conformer over its heavy atoms whose handedness is its own.
  const auto embedded = all_isomers(isomer_parts("CC(Cl)Br"), embed);
  ASSERT_EQ(embedded.size(), 2u);
  std::set<model::ChiralTag> tags;
  for (const IsomerParts& isomer : embedded) {
    ASSERT_EQ(isomer.coordinates.conformers_3d.size(), 1u);
    const auto& rows = isomer.coordinates.conformers_3d[0].coordinates;
    ASSERT_EQ(rows.size(), 4u);
    tags.insert(isomer.topology.atoms[1].body.chiral_tag);
    // C1 bonded to C0, Cl2 and Br3 at sane lengths.
    for (const std::size_t other : {0u, 2u, 3u}) {
      const double d = std::hypot(rows[1][0] - rows[other][0], rows[1][1] - rows[other][1], rows[1][2] - rows[other][2]);
      EXPECT_GT(d, 1.3);
      EXPECT_LT(d, 2.1);
    }
  }
  EXPECT_EQ(tags.size(), 2u);

  std::vector<std::int32_t> seeds;
  IsomerEmbedder odd_only = [&](const model::TopologyBlock& with_hydrogens,
                                const IsomerEmbedParams& params)
      -> std::expected<IsomerEmbedding, errors::EmbeddingError> {
    seeds.push_back(params.random_seed);
    IsomerEmbedding out;
    out.conformer_ids.push_back(params.random_seed % 2 == 1 ? 0 : -1);
    out.coordinates.emplace_back(with_hydrogens.atoms.size(), std::array<double, 3>{1, 2, 3});
    return out;
  };
  auto kept = all_isomers(isomer_parts("CC(Cl)Br"), embed, nullptr, odd_only);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(seeds, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(kept[0].coordinates.conformers_3d.size(), 1u);
  EXPECT_EQ(kept[0].coordinates.conformers_3d[0].coordinates.size(), kept[0].topology.atoms.size());
  EXPECT_EQ(kept[0].topology.atoms[1].body.chiral_tag, model::ChiralTag::TetrahedralCw);

  IsomerEmbedder short_rows = [](const model::TopologyBlock&, const IsomerEmbedParams&)
      -> std::expected<IsomerEmbedding, errors::EmbeddingError> {
    return IsomerEmbedding{{0}, {{{0, 0, 0}}}};
  };
  auto broken = new_stereoisomer_enumeration(isomer_parts("CC(Cl)Br"), embed, nullptr, short_rows);
  EXPECT_EQ(next_stereoisomer(*broken).error().message(),
            "successful embedding did not return the required heavy-atom coordinate rows");
}

// A Ctrl-C that stops an isomer's embedding says nothing of whether the
// isomer embeds: the enumeration ends there, saying why, instead of
// dropping the isomer and going on.
TEST(Stereoisomers, ACtrlCDuringAnEmbeddingEndsTheEnumeration) {
  StereoisomerOptions embed;
  embed.try_embedding = true;
  int runs = 0;
  IsomerEmbedder second_interrupted = [&](const model::TopologyBlock& with_hydrogens,
                                          const IsomerEmbedParams&)
      -> std::expected<IsomerEmbedding, errors::EmbeddingError> {
    IsomerEmbedding out;
    out.interrupted = ++runs == 2;
    out.conformer_ids.push_back(out.interrupted ? -1 : 0);
    out.coordinates.emplace_back(with_hydrogens.atoms.size(), std::array<double, 3>{1, 2, 3});
    return out;
  };
  auto state = new_stereoisomer_enumeration(isomer_parts(chain(3)), embed, nullptr,
                                            second_interrupted);
  ASSERT_TRUE(state.has_value());
  auto first = next_stereoisomer(*state);
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_FALSE(state->interrupted);
  for (int step = 0; step < 2; ++step) {
    auto next = next_stereoisomer(*state);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->has_value());
  }
  EXPECT_TRUE(state->interrupted);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(state->yielded, 1u);

  // The embedding driver's interrupt reaches the enumeration the same way.
  auto driven = new_stereoisomer_enumeration(isomer_parts("CC(Cl)Br"), embed);
  ASSERT_TRUE(driven.has_value());
  {
    const InterruptScope outer;  // keeps the flag set across the run's own scope
    request_interrupt();
    auto next = next_stereoisomer(*driven);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->has_value());
  }
  EXPECT_TRUE(driven->interrupted);
  EXPECT_EQ(driven->yielded, 0u);
}

// The key refuses the stereo the plain writer cannot express, atoms before
// bonds; an empty molecule has the empty key.
TEST(Stereoisomers, IsomerKeyRefusesStereoThePlainWriterCannotWrite) {
  const std::string atom_refusal =
      "unsupported SMILES writer branch: allene, generic, or unknown atom stereochemistry is not "
      "modeled by the detached writer";
  const std::string bond_refusal =
      "unsupported SMILES writer branch: unknown, atropisomeric, or non-directional bond "
      "stereochemistry is not modeled by the detached writer";
  struct Case {
    void (*edit)(model::TopologyBlock&);
    std::string expected;
  };
  const Case cases[] = {
      {[](model::TopologyBlock& t) { t.atoms[1].body.chiral_tag = model::ChiralTag::Allene; },
       atom_refusal},
      {[](model::TopologyBlock& t) { t.atoms[1].body.chiral_tag = model::ChiralTag::Other; },
       atom_refusal},
      {[](model::TopologyBlock& t) { t.atoms[0].body.unknown_stereo = true; }, atom_refusal},
      {[](model::TopologyBlock& t) { t.bonds[0].direction = model::BondDirection::BeginWedge; },
       bond_refusal},
      {[](model::TopologyBlock& t) { t.bonds[0].stereo = model::BondStereo::AtropCw; }, bond_refusal},
      {[](model::TopologyBlock& t) {
         t.bonds[0].direction = model::BondDirection::EitherDouble;
         t.atoms[1].body.chiral_tag = model::ChiralTag::Tetrahedral;
       },
       atom_refusal},
  };
  for (const Case& c : cases) {
    IsomerParts parts = isomer_parts("CC(Cl)Br");
    c.edit(parts.topology);
    auto text = smiles::write_smiles_in_stereoisomers(parts.topology, parts.properties);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), c.expected);
  }
  EXPECT_EQ(smiles::write_smiles_in_stereoisomers({}, {}).value(), "");
  // Atom order and fragment order do not show; an atom map does.
  EXPECT_EQ(key(isomer_parts("Br[C@@H](Cl)C.O")), key(isomer_parts("O.C[C@H](Cl)Br")));
  EXPECT_NE(key(isomer_parts("C[C@H](Cl)Br")), key(isomer_parts("[CH3:1][C@H](Cl)Br")));
}

TEST(Stereoisomers, OperationYieldsMoleculesAndStopsAfterItsEnd) {
  auto molecule = ops::molecule_from_smiles("CC(O)C(O)C", {});
  ASSERT_TRUE(molecule.has_value());
  auto source = ops::enumerate_stereoisomers_op(*molecule, {});
  ASSERT_TRUE(source.has_value());
  std::set<std::string> keys;
  while (auto output = source->next()) {
    ASSERT_TRUE(output->has_value()) << output->error().message();
    keys.insert(key({(*output)->topology(), (*output)->coordinates(), (*output)->properties()}));
  }
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(source->ended());
  EXPECT_FALSE(source->next().has_value());
  auto again = ops::enumerate_stereoisomers_op(*molecule, {});
  EXPECT_EQ(again->advance_by(5), 2u);
  auto counted = ops::stereoisomer_count_op(*molecule, true, false);
  EXPECT_EQ(counted->low_u64(), 4u);
}

}  // namespace
}  // namespace tarvex::conformers
