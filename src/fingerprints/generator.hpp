// The routine every environment-based fingerprint (Morgan, atom pair,
// topological torsion) runs, and the pieces it is made of:
//
//   1. settings check (`validate_fingerprint_arguments`);
//   2. count-simulation checks and the effective size of the output form;
//   3. additional-output set-up: under count simulation a temporary output
//      receives the ids before simulation and is mirrored afterwards;
//   4. stereo preparation (`prepare_stereo_for_fingerprint`);
//   5. reset of the output in use;
//   6. the kind's invariants and environments;
//   7. accumulation of environment codes into ids (folding, extra ids per
//      feature from a `FeatureRng` seeded with the code);
//   8. conversion to the output form, with mirroring;
//   9. the copy of `atomCounts` back into the caller's output.
//
// The kinds supply steps 6 and the per-environment update of the output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/values.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::fingerprints {

// The 32-bit mixing step of every hashed fingerprint.
constexpr std::uint32_t hash_combine(std::uint32_t seed, std::uint32_t value) {
  return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

inline constexpr std::uint32_t kSparseBitSize = 0xffffffffu;
inline constexpr std::uint64_t kUnboundedLength = ~std::uint64_t{0};

// The settings every environment-based generator shares.
struct FingerprintArguments {
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
  std::uint32_t fp_size = 2048;
  std::uint32_t num_bits_per_feature = 1;
  bool count_simulation = false;
  bool include_chirality = false;
  friend bool operator==(const FingerprintArguments&, const FingerprintArguments&) = default;
};

// The largest settings that drive the work of one call. Each id of a
// feature past the first is one more draw, id record and count update, so
// the work and the id list of a molecule grow with environments times ids
// per feature. 1024 ids per feature already set well over a third of a
// 2048-bit fingerprint from one feature, and keep the ids of a molecule of
// a million environments (2^30 in all) within a signed 32-bit count.
inline constexpr std::uint32_t kMaxBitsPerFeature = 1024;
// Every id is compared with every bound and takes one bit per bound; 1024
// thresholds are more than the distinct counts a feature of any molecule of
// usual size reaches.
inline constexpr std::size_t kMaxCountBounds = 1024;

// The upper limits above, checked where a generator's settings are used
// (setters and settings documents store any value): "numBitsPerFeature must
// be <=1024", then "countBounds size must be <=1024"; pre-condition
// violations. A bits per feature of 0 still behaves as 1 here.
std::expected<void, FingerprintValueError> check_fingerprint_work_limits(
    const FingerprintArguments& args);

// Why the settings cannot be used at all: "bad count bounds provided" (count
// simulation without bounds), then "numBitsPerFeature must be >0"; none when
// they can.
std::optional<std::string_view> unusable_fingerprint_arguments(const FingerprintArguments& args);

// `unusable_fingerprint_arguments`, then the work limits; all pre-condition
// violations.
std::expected<void, FingerprintValueError> validate_fingerprint_arguments(
    const FingerprintArguments& args);

// The folding size of the bit form: fp_size, or fp_size / bound count under
// count simulation ("Count bounds are empty", "Count bounds size is >=
// fingerprint size" as invalid arguments).
std::expected<std::uint64_t, FingerprintValueError> bit_form_effective_size(
    const FingerprintArguments& args);
// The folding size of the sparse bit form over a result of `size` ids.
std::uint64_t sparse_form_effective_size(const FingerprintArguments& args, std::uint64_t size);

// A Mersenne Twister over four 32-bit words, reseeded per environment so
// that the extra ids of a feature depend only on its code.
class FeatureRng {
 public:
  void seed(std::uint32_t s);
  std::uint32_t next();
  // What next() gives first after seed(s), from s alone: the first twist
  // step reads the seeded words 0 to 2 only, and of word 0 only its top bit,
  // which seeding keeps from s (its all-zero repair never applies, since a
  // word 1 of zero makes word 2 equal to 2).
  static constexpr std::uint32_t first_output(std::uint32_t s) {
    const std::uint32_t x1 = 1812433253u * (s ^ (s >> 30)) + 1;
    const std::uint32_t x2 = 1812433253u * (x1 ^ (x1 >> 30)) + 2;
    const std::uint32_t y = (s & 0x80000000u) | (x1 & 0x7fffffffu);
    return temper(x2 ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u));
  }

 private:
  static constexpr std::uint32_t temper(std::uint32_t t) {
    t ^= t >> 11;
    t ^= (t << 7) & 0x9d2c5680u;
    t ^= (t << 15) & 0xefc60000u;
    t ^= t >> 18;
    return t;
  }
  std::array<std::uint32_t, 4> x_{};
  std::uint32_t index_ = 4;
};

// Optional per-call sinks owned by the caller.
struct FingerprintAdditionalOutput {
  using IdLists = std::map<std::uint64_t, std::vector<std::vector<std::uint64_t>>>;
  std::optional<std::vector<std::uint32_t>> atom_counts;
  std::optional<std::vector<std::vector<std::uint64_t>>> atom_to_bits;
  std::optional<std::map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>>
      bit_info_map;
  std::optional<IdLists> bit_paths;
  std::optional<IdLists> atoms_per_bit;

  // Every member present.
  static FingerprintAdditionalOutput all();
  friend bool operator==(const FingerprintAdditionalOutput&,
                         const FingerprintAdditionalOutput&) = default;
};

// atomCounts to n zeros, atomToBits to n empty rows, bitInfoMap and bitPaths
// emptied; atomsPerBit keeps what it holds.
void reset_additional_output(FingerprintAdditionalOutput& output, std::uint64_t atom_count);

// Copies what pre-simulation id `from` recorded in `temp` to final position
// `to` of `caller`.
std::expected<void, FingerprintValueError> mirror_additional_output(
    const FingerprintAdditionalOutput& temp, FingerprintAdditionalOutput& caller,
    std::uint64_t from, std::uint64_t to);

// Id to count, ascending by id, with the declared length of the result.
struct EnvironmentCountMap {
  std::uint64_t length = 0;
  std::vector<std::pair<std::uint64_t, std::int32_t>> counts;
};

// Collects ids in production order and counts them once at the end.
class IdAccumulator {
 public:
  explicit IdAccumulator(std::uint64_t length) : length_(length) {}
  void reserve(std::size_t n) { ids_.reserve(n); }
  // Refuses an id outside the declared length.
  std::expected<void, FingerprintValueError> add(std::uint64_t id) {
    if (id >= length_ && !(id == kUnboundedLength && length_ == kUnboundedLength)) {
      return std::unexpected(FingerprintValueError::SparseIndexOutOfRange{id, length_});
    }
    ids_.push_back(id);
    return {};
  }
  [[nodiscard]] std::uint64_t length() const { return length_; }
  std::expected<EnvironmentCountMap, FingerprintValueError> finish();
  // The bits of the ids, as `finish` and `counts_to_bits` without count
  // simulation or recorded output give them, without counting; absent when
  // the counts could overflow (the caller then counts).
  std::optional<Fingerprint> bits_of_ids(std::uint32_t fp_size) const;

 private:
  std::uint64_t length_;
  std::vector<std::uint64_t> ids_;
};

// Step 7 for one environment code: the folded id, then bits_per_feature - 1
// draws of the generator seeded with the code's low 32 bits. `record(id)`
// returns std::expected<void, E>.
template <class E, class Record>
std::expected<void, E> accumulate_code(std::uint64_t code, std::uint32_t bits_per_feature,
                                       std::uint64_t effective_size, IdAccumulator& acc,
                                       FeatureRng* rng, Record&& record, E (*wrap)(FingerprintValueError)) {
  const std::uint64_t id = effective_size == 0 ? code : code % effective_size;
  if (auto added = acc.add(id); !added) return std::unexpected(wrap(std::move(added.error())));
  if (auto r = record(id); !r) return r;
  if (bits_per_feature > 1 && rng != nullptr) {
    rng->seed(static_cast<std::uint32_t>(code));
    for (std::uint32_t k = 1; k < bits_per_feature; ++k) {
      const std::uint64_t draw = rng->next() >> 1;
      const std::uint64_t extra = effective_size == 0 ? draw : draw % effective_size;
      if (auto added = acc.add(extra); !added) return std::unexpected(wrap(std::move(added.error())));
      if (auto r = record(extra); !r) return r;
    }
  }
  return {};
}

// The output form a routine produces.
enum class OutputForm : std::uint8_t { Bits, SparseBits, Counts, SparseCounts };

// Where the ids of a call are recorded: the caller's output directly, or a
// temporary one mirrored under count simulation.
struct OutputSetup {
  FingerprintAdditionalOutput* caller = nullptr;
  std::unique_ptr<FingerprintAdditionalOutput> temp;
  [[nodiscard]] FingerprintAdditionalOutput* in_use() const { return temp ? temp.get() : caller; }
};
OutputSetup setup_additional_output(FingerprintAdditionalOutput* caller, bool simulate,
                                    std::uint64_t atom_count);

// Step 8 and 9: the bit form (fp_size bits), the sparse bit form (`size`),
// the 32-bit count form. `bounds` is null without count simulation.
std::expected<Fingerprint, FingerprintValueError> counts_to_bits(
    const EnvironmentCountMap& counts, std::uint32_t fp_size,
    const std::vector<std::uint32_t>* bounds, OutputSetup& output);
std::expected<SparseBitFingerprint, FingerprintValueError> counts_to_sparse_bits(
    const EnvironmentCountMap& counts, std::uint32_t size,
    const std::vector<std::uint32_t>* bounds, OutputSetup& output);
std::expected<SparseCountFingerprint32, FingerprintValueError> counts_to_count32(
    const EnvironmentCountMap& counts, std::uint32_t fp_size);
SparseCountFingerprint to_sparse_counts(const EnvironmentCountMap& counts);

// A molecule as the fingerprint routines read it: borrowed blocks, its
// prepared valences and the ring information chosen for the call.
struct MoleculeView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  const ops::ValenceCache* valences = nullptr;
  const core::RingInfo* ring_info = nullptr;
  bool use_legacy_stereo_perception = true;
  [[nodiscard]] std::uint64_t atom_count() const { return topology->atoms.size(); }
};

// The view with ring information owned by the call when it had to be found.
struct PreparedMolecule {
  MoleculeView view;
  std::unique_ptr<core::RingInfo> owned_rings;
};

// The molecule must hold prepared valences; with `need_rings` its own
// initialised ring information is borrowed, else the symmetrized SSSR is
// found for the call.
std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule(
    const ops::Molecule& molecule, bool need_rings);

// The molecule a chirality-aware routine reads: the given one, or a copy with
// legacy stereo perceived and "_StereochemDone" set.
struct StereoPrepared {
  const model::TopologyBlock* topology = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  std::unique_ptr<model::TopologyBlock> owned_topology;
  std::unique_ptr<model::MoleculeProperties> owned_properties;
};
std::expected<StereoPrepared, MorganError> prepare_stereo_for_fingerprint(const MoleculeView& view,
                                                                         bool include_chirality);

// Whether "_StereochemDone" is among the molecule's properties.
bool stereo_already_perceived(const model::MoleculeProperties& properties);

}  // namespace tarvex::fingerprints
