// Stereoisomer enumeration: the stereo features of a molecule that can be
// flipped (tetrahedral centres, double bonds, enhanced-stereo groups), the
// count of their configurations, and the isomers one at a time.
//
//   1. Preparation works on a copy: "_CIPCode" is dropped from every atom,
//      either-double and unknown bond directions are cleared, and the
//      flippers are found from potential stereo perception (with
//      `only_unassigned` the features already specified are left alone; the
//      non-absolute enhanced-stereo groups are flipped as wholes).
//   2. A configuration is an unsigned integer of any size, bit i deciding
//      flipper i; n flippers give 2^n configurations. When they fit within
//      `max_isomers` (or it is 0) they are counted 0, 1, 2, ...; otherwise
//      they are sampled without repetition from a seeded Mersenne Twister
//      (the seed given, or one derived from the molecule's atom degrees and
//      elements, so the same molecule samples the same isomers) or from a
//      caller's bit provider (one that keeps repeating old configurations
//      ends the enumeration with an error instead of being asked for ever).
//   3. Each step writes one configuration into the flippers, re-perceives
//      double-bond and legacy stereo on a fresh copy, drops an isomer whose
//      canonical isomeric SMILES was already produced (`unique`) and, with
//      `try_embedding`, one that cannot be embedded in 3D.
//
// The caller's molecule is never changed; the first error ends the
// enumeration, and isomers already produced stay valid. So does a Ctrl-C
// that stops the embedding of an isomer (`interrupted`): that isomer is
// neither produced nor dropped as one that cannot be embedded, and the
// enumeration produces nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "conformers/big_unsigned.hpp"
#include "conformers/enumeration_errors.hpp"
#include "conformers/mersenne_twister.hpp"
#include "core/rings/ring_info.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

using errors::EnumerationError;

// A seed of either sign; the sampler uses its magnitude.
struct IntegerSeed {
  bool negative = false;
  BigUnsigned magnitude;
};

// A caller's source of random bits: asked for a bit count, it returns a
// non-negative integer or the text of its failure.
using RandomBitsFunction =
    std::function<std::expected<BigUnsigned, std::string>(std::uint64_t bit_count)>;

// The provider behind its mutex, shared by every copy of the options that
// holds it. A call that ends by an exception poisons it for good.
class RandomBitsProvider {
 public:
  explicit RandomBitsProvider(RandomBitsFunction draw) : draw_(std::move(draw)) {}
  std::expected<BigUnsigned, EnumerationError> draw(std::uint64_t bit_count);

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  RandomBitsFunction draw_;
};
using SharedRandomBits = std::shared_ptr<RandomBitsProvider>;

struct StereoisomerRandomSource {
  std::variant<IntegerSeed, SharedRandomBits> kind;

  static StereoisomerRandomSource from_integer_seed(IntegerSeed seed) { return {std::move(seed)}; }
  static StereoisomerRandomSource from_random_bits(SharedRandomBits provider) {
    return {std::move(provider)};
  }
};
// "IntegerSeed(-42)" or "RandomBits(..)".
std::string debug_string(const StereoisomerRandomSource& source);

struct StereoisomerOptions {
  bool try_embedding = false;
  bool only_unassigned = true;
  std::uint64_t max_isomers = 1024;  // 0: no limit
  std::optional<StereoisomerRandomSource> random_source;
  bool unique = true;
  bool only_stereo_groups = false;
};

struct AtomFlipper {
  std::uint64_t atom = 0;
};
struct BondFlipper {
  std::uint64_t bond = 0;
};
// The members of one enhanced-stereo group with the tags they had when the
// enumeration was made; bit 1 restores them, bit 0 inverts them.
struct GroupFlipper {
  std::vector<std::pair<std::uint64_t, model::ChiralTag>> members;
};
using StereoFlipper = std::variant<AtomFlipper, BondFlipper, GroupFlipper>;

// The molecule an enumeration starts from and each isomer it yields.
struct IsomerParts {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// The flippers of `topology`, in bit order: atom and bond features in the
// order of potential stereo perception, then the groups. A double bond
// without two stereo atoms gets them from its controlling atoms, written
// into `topology`; one with an end that has no other single or aromatic bond
// (a sulfine's C=S) is no flipper, since no isomer could keep its sense. `rings`, when given, receives the symmetrized SSSR rings
// found on the way.
std::expected<std::vector<StereoFlipper>, EnumerationError> find_stereo_flippers(
    model::TopologyBlock& topology, bool only_unassigned, bool only_stereo_groups,
    std::shared_ptr<const core::RingInfo>* rings = nullptr);

// 2^n for the n flippers the options' two scope flags find; the other
// options do not change it.
std::expected<BigUnsigned, EnumerationError> stereoisomer_count(
    const model::TopologyBlock& topology, const StereoisomerOptions& options);

// The sampler's seed when none is given: the Python hash of the sorted tuple
// of (degree, atomic number) pairs, as a signed 64-bit value.
std::int64_t default_stereoisomer_seed(const model::TopologyBlock& topology);

// ---- embedding, the `try_embedding` path ----

// The settings an isomer is embedded with (defaults of the embedder
// otherwise).
struct IsomerEmbedParams {
  bool use_exp_torsion_angle_prefs = true;
  bool use_basic_knowledge = true;
  bool use_macrocycle_torsions = true;
  bool use_macrocycle14config = true;
  std::int32_t random_seed = 0;
};
// Conformer ids (negative: no conformer) and one coordinate row per atom of
// the embedded, hydrogen-added molecule for each; `interrupted` when a
// Ctrl-C stopped the run.
struct IsomerEmbedding {
  std::vector<std::int64_t> conformer_ids;
  std::vector<std::vector<std::array<double, 3>>> coordinates;
  bool interrupted = false;
};
using IsomerEmbedder = std::function<std::expected<IsomerEmbedding, errors::EmbeddingError>(
    const model::TopologyBlock& with_hydrogens, const IsomerEmbedParams& params)>;

// The embedder `try_embedding` uses: one conformer by the embedding driver
// with the settings above and default ones otherwise.
IsomerEmbedder default_isomer_embedder();

// ---- the enumeration ----

struct ConfigurationCounter {
  BigUnsigned next;
  BigUnsigned end;
};
struct SeededSampler {
  BigUnsigned end;
  std::uint64_t bit_count = 0;
  MersenneTwister generator;
  std::unordered_set<BigUnsigned, BigUnsignedHash> drawn;
};
struct RandomBitsSampler {
  BigUnsigned end;
  std::uint64_t bit_count = 0;
  SharedRandomBits provider;
  std::unordered_set<BigUnsigned, BigUnsignedHash> drawn;
};
using ConfigurationSource = std::variant<ConfigurationCounter, SeededSampler, RandomBitsSampler>;

// The next configuration, nothing when the source is exhausted, or the
// provider's failure. A sampler redraws configurations it drew before, but a
// source that keeps giving only those (so many draws in a row that a fair one
// would practically never) fails with `RandomBitsSource`. A bit provider's
// value counts by its lowest n bits alone.
std::expected<std::optional<BigUnsigned>, EnumerationError> draw_configuration(
    ConfigurationSource& source);

struct StereoisomerEnumeration {
  IsomerParts working;
  // The symmetrized SSSR rings of `working`. Configurations change only tags
  // and bond codes, never the graph, so every isomer starts from these.
  std::shared_ptr<const core::RingInfo> rings;
  std::vector<StereoFlipper> flippers;
  // Empty when no flipper was found: `working` is then yielded once.
  std::optional<ConfigurationSource> source;
  std::unordered_set<std::string> smiles_seen;
  // The legacy CIP ranks of the graph, found with the first isomer.
  std::optional<core::SettledCipRanks> legacy_ranks;
  // No symmetry of the graph moves a flipper or its neighbours: two
  // configurations whose flipped stereo all survives perception are then
  // different molecules, and only isomers that lost some need their key.
  bool flippers_fixed_by_symmetry = false;
  std::uint64_t max_isomers = 1024;
  std::uint64_t yielded = 0;
  bool unique = true;
  bool try_embedding = false;
  bool finished = false;
  // Ended by a Ctrl-C during an isomer's embedding: the isomers produced
  // are not all there are.
  bool interrupted = false;
  IsomerEmbedder embedder;
};

// `provider`, when given, samples in place of the options' random source.
std::expected<StereoisomerEnumeration, EnumerationError> new_stereoisomer_enumeration(
    const IsomerParts& molecule, const StereoisomerOptions& options,
    SharedRandomBits provider = nullptr, IsomerEmbedder embedder = default_isomer_embedder());

// The next isomer, nothing when done, or the error that ends the enumeration
// (every later call gives nothing).
std::expected<std::optional<IsomerParts>, EnumerationError> next_stereoisomer(
    StereoisomerEnumeration& state);

}  // namespace tarvex::conformers
