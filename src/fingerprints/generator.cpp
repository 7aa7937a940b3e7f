/*
 * Turns the feature codes of environment-based fingerprints into bit, sparse-bit or count results,
 * and prepares the molecule data the kinds read. Settings are checked first, since the effective
 * sizes computed from them decide how codes are folded into ids. An `IdAccumulator` gathers those
 * ids, `finish` turns them into sorted counts, and the `counts_to_*` functions turn the counts
 * into an output form. Under count simulation, ids are recorded in a temporary output and then
 * translated to final positions in the caller's output while the result is built. The preparation
 * functions borrow from the molecule where they can and own only what they had to compute.
 */
#include "fingerprints/generator.hpp"

#include <algorithm>
#include <limits>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "ops/contract.hpp"

namespace tarvex::fingerprints {

using FVE = FingerprintValueError;

std::expected<void, FingerprintValueError> check_fingerprint_work_limits(
    const FingerprintArguments& args) {
  // The messages below spell the limits out as literal numbers, so changing either constant stops
  // the build here until the texts are changed too.
  static_assert(kMaxBitsPerFeature == 1024 && kMaxCountBounds == 1024, "the texts name the limits");
  if (args.num_bits_per_feature > kMaxBitsPerFeature) {
    return std::unexpected(FVE::PreconditionViolation{"numBitsPerFeature must be <=1024"});
  }
  if (args.count_bounds.size() > kMaxCountBounds) {
    return std::unexpected(FVE::PreconditionViolation{"countBounds size must be <=1024"});
  }
  return {};
}

std::optional<std::string_view> unusable_fingerprint_arguments(const FingerprintArguments& args) {
  // Empty bounds matter only under count simulation; without it the bounds are not consulted, so
  // an empty list passes.
  if (args.count_bounds.empty() && args.count_simulation) return "bad count bounds provided";
  if (args.num_bits_per_feature == 0) return "numBitsPerFeature must be >0";
  return std::nullopt;
}

std::expected<void, FingerprintValueError> validate_fingerprint_arguments(
    const FingerprintArguments& args) {
  // The unusable cases come first, so settings that break both kinds of rule report the unusable
  // one. Zero bits per feature is refused here but passes `check_fingerprint_work_limits` alone.
  if (const auto unusable = unusable_fingerprint_arguments(args)) {
    return std::unexpected(FVE::PreconditionViolation{*unusable});
  }
  return check_fingerprint_work_limits(args);
}

std::expected<std::uint64_t, FingerprintValueError> bit_form_effective_size(
    const FingerprintArguments& args) {
  if (!args.count_simulation) return args.fp_size;
  if (args.count_bounds.empty()) {
    return std::unexpected(FVE::InvalidArguments{"Count bounds are empty"});
  }
  // Keeps the quotient below at 1 or more. A result of 0 would be read by `accumulate_code` as "do
  // not fold".
  if (args.count_bounds.size() >= args.fp_size) {
    return std::unexpected(FVE::InvalidArguments{"Count bounds size is >= fingerprint size"});
  }
  // Each folded id later takes one position per bound, so the id range shrinks by that factor.
  // With 2048 bits and 4 bounds, ids run from 0 to 511, and the last position is 511 * 4 + 3 =
  // 2047. A remainder of the division leaves the top positions unused.
  return args.fp_size / static_cast<std::uint32_t>(args.count_bounds.size());
}

std::uint64_t sparse_form_effective_size(const FingerprintArguments& args, std::uint64_t size) {
  if (!args.count_simulation) return size;
  // Returns 0 instead of dividing by zero or rounding down to it by chance; `accumulate_code`
  // takes 0 as leaving codes unfolded.
  if (args.count_bounds.empty() || args.count_bounds.size() > size) return 0;
  return size / args.count_bounds.size();
}

// ---- FeatureRng ---------------------------------------------------------------

void FeatureRng::seed(std::uint32_t s) {
  // Word 0 takes the seed itself and the other three follow by the usual Mersenne Twister
  // initialisation, so equal seeds give equal sequences whatever was drawn before.
  x_[0] = s;
  for (std::uint32_t i = 1; i < 4; ++i) {
    x_[i] = 1812433253u * (x_[i - 1] ^ (x_[i - 1] >> 30)) + i;
  }
  // Recomputes the low 31 bits of word 0 as the value the recurrence would have left there, by
  // undoing one twist from words 1 and 3. The top bit stays as seeded, and it is the only bit of
  // this word that `next` reads before overwriting it.
  std::uint32_t y = x_[1] ^ x_[3];
  y = (y & 0x80000000u) != 0 ? ((y << 1) ^ 0x321161bfu) : (y << 1);
  x_[0] = (x_[0] & 0x80000000u) | (y & 0x7fffffffu);
  // An all-zero state would twist into itself and give zeros for good.
  if (x_[0] == 0 && x_[1] == 0 && x_[2] == 0 && x_[3] == 0) x_[0] = 0x80000000u;
  // Marks the four words as used up, so the next draw twists the new state first instead of
  // returning the seeded words.
  index_ = 4;
}

std::uint32_t FeatureRng::next() {
  if (index_ >= 4) {
    // The state is replaced in place, so the order of the steps is part of the sequence: steps 2
    // and 3 wrap round and read words already renewed in this pass.
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::uint32_t y = (x_[i] & 0x80000000u) | (x_[(i + 1) % 4] & 0x7fffffffu);
      x_[i] = x_[(i + 2) % 4] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u);
    }
    index_ = 0;
  }
  // Tempering changes only the returned value; the stored word stays untempered because the next
  // twist needs it.
  return temper(x_[index_++]);
}

// ---- additional output ----------------------------------------------------------

FingerprintAdditionalOutput FingerprintAdditionalOutput::all() {
  // A present but empty member is what requests that record; the functions below test presence,
  // not content.
  FingerprintAdditionalOutput out;
  out.atom_counts.emplace();
  out.atom_to_bits.emplace();
  out.bit_info_map.emplace();
  out.bit_paths.emplace();
  out.atoms_per_bit.emplace();
  return out;
}

void reset_additional_output(FingerprintAdditionalOutput& output, std::uint64_t atom_count) {
  if (output.atom_counts) output.atom_counts->assign(atom_count, 0);
  if (output.atom_to_bits) {
    // Resizing keeps rows left from an earlier call, so each row is cleared as well.
    output.atom_to_bits->resize(atom_count);
    for (auto& row : *output.atom_to_bits) row.clear();
  }
  if (output.bit_info_map) output.bit_info_map->clear();
  if (output.bit_paths) output.bit_paths->clear();
}

std::expected<void, FingerprintValueError> mirror_additional_output(
    const FingerprintAdditionalOutput& temp, FingerprintAdditionalOutput& caller,
    std::uint64_t from, std::uint64_t to) {
  // These presence checks precede all writes, so a mismatch leaves the caller's output untouched.
  // `atoms_per_bit` is treated more loosely: it is skipped below unless both sides have it.
  if (temp.bit_info_map.has_value() != caller.bit_info_map.has_value()) {
    return std::unexpected(FVE::PreconditionViolation{"bitInfoMap not allocated"});
  }
  if (temp.atom_to_bits.has_value() != caller.atom_to_bits.has_value()) {
    return std::unexpected(FVE::PreconditionViolation{"atomToBits not allocated"});
  }
  if (temp.bit_paths.has_value() != caller.bit_paths.has_value()) {
    return std::unexpected(FVE::PreconditionViolation{"bitPaths not allocated"});
  }
  if (temp.atom_to_bits) {
    auto& rows = *caller.atom_to_bits;
    // Sizes an output that has no rows yet; otherwise the loop stops at the shorter of the two
    // lists.
    if (rows.empty()) rows.resize(temp.atom_to_bits->size());
    for (std::size_t l = 0; l < temp.atom_to_bits->size() && l < rows.size(); ++l) {
      const auto& row = (*temp.atom_to_bits)[l];
      // A row receives `to` once, however often `from` occurs in it. An id that reaches several
      // positions gets one call for each, so its atoms end up listing all of them.
      if (std::find(row.begin(), row.end(), from) != row.end()) rows[l].push_back(to);
    }
  }
  if (temp.bit_info_map) {
    // Assignment replaces an entry already at `to` rather than appending to it.
    if (auto it = temp.bit_info_map->find(from); it != temp.bit_info_map->end()) {
      (*caller.bit_info_map)[to] = it->second;
    }
  }
  if (temp.bit_paths) {
    if (auto it = temp.bit_paths->find(from); it != temp.bit_paths->end()) {
      (*caller.bit_paths)[to] = it->second;
    }
  }
  if (temp.atoms_per_bit && caller.atoms_per_bit) {
    if (auto it = temp.atoms_per_bit->find(from); it != temp.atoms_per_bit->end()) {
      (*caller.atoms_per_bit)[to] = it->second;
    }
  }
  return {};
}

OutputSetup setup_additional_output(FingerprintAdditionalOutput* caller, bool simulate,
                                    std::uint64_t atom_count) {
  OutputSetup setup;
  setup.caller = caller;
  // Without simulation ids are already final positions, so no temporary is made and `in_use`
  // returns the caller's output, which is not reset here.
  if (caller != nullptr && simulate) {
    reset_additional_output(*caller, atom_count);
    // The temporary mirrors the caller's choice of members, which the presence checks in
    // `mirror_additional_output` rely on. Its members start empty and unsized.
    setup.temp = std::make_unique<FingerprintAdditionalOutput>();
    if (caller->atom_counts) setup.temp->atom_counts.emplace();
    if (caller->atom_to_bits) setup.temp->atom_to_bits.emplace();
    if (caller->bit_info_map) setup.temp->bit_info_map.emplace();
    if (caller->bit_paths) setup.temp->bit_paths.emplace();
    if (caller->atoms_per_bit) setup.temp->atoms_per_bit.emplace();
  }
  return setup;
}

// ---- accumulation and conversions ---------------------------------------------------

std::expected<EnvironmentCountMap, FingerprintValueError> IdAccumulator::finish() {
  EnvironmentCountMap out;
  out.length = length_;
  // Sorting brings equal ids together for the run count and gives the ascending order the later
  // end-hinted map insertions benefit from. Ids 7, 3, 7 become (3, 1) and (7, 2).
  std::sort(ids_.begin(), ids_.end());
  out.counts.reserve(ids_.size());
  for (std::size_t i = 0; i < ids_.size();) {
    std::size_t j = i + 1;
    while (j < ids_.size() && ids_[j] == ids_[i]) ++j;
    // Checked before the narrowing cast below; on this failure the ids stay in the accumulator.
    if (j - i > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(FVE::UndefinedArithmetic{"the count increment of a feature id"});
    }
    out.counts.emplace_back(ids_[i], static_cast<std::int32_t>(j - i));
    i = j;
  }
  // The accumulator is empty afterwards, so `bits_of_ids` has to be called before `finish`, not
  // after it.
  ids_.clear();
  return out;
}

std::optional<Fingerprint> IdAccumulator::bits_of_ids(std::uint32_t fp_size) const {
  // No single id can occur more often than the whole list is long, so a list that fits proves each
  // count fits without counting.
  if (ids_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  for (std::uint64_t id : ids_) {
    // An id out of range also falls back to the counting path, which can report it as an error.
    // The full pass comes first because the bits are then set unchecked.
    if (id >= fp_size) return std::nullopt;
  }
  Fingerprint fp = zero_fingerprint(fp_size);
  for (std::uint64_t id : ids_) set_bit_unchecked(fp, static_cast<std::uint32_t>(id));
  return fp;
}

namespace {

// Calls `emit(id, position)` for every position an id reaches, ascending.
template <class Emit>
std::expected<void, FingerprintValueError> walk_positions(const EnvironmentCountMap& counts,
                                                          const std::vector<std::uint32_t>* bounds,
                                                          Emit&& emit) {
  for (const auto& [id, count] : counts.counts) {
    // Null bounds mean no count simulation: the id is the position and its count plays no part.
    if (bounds == nullptr) {
      if (auto r = emit(id, id); !r) return r;
      continue;
    }
    const std::uint64_t m = bounds->size();
    for (std::uint64_t i = 0; i < m; ++i) {
      // Each bound the count reaches sets its own position, and the loop does not stop at the
      // first miss, so bounds need not be sorted. With bounds 1, 2, 4, 8, id 10 counted 5 times
      // emits 40, 41 and 42.
      if (count >= static_cast<std::int32_t>((*bounds)[i])) {
        if (auto r = emit(id, id * m + i); !r) return r;
      }
    }
  }
  return {};
}

// Atom counts do not depend on bit positions, so they are copied once after a successful walk
// instead of being mirrored per position.
void finish_output(OutputSetup& output) {
  if (output.temp && output.caller && output.caller->atom_counts && output.temp->atom_counts) {
    *output.caller->atom_counts = *output.temp->atom_counts;
  }
}

}  // namespace

std::expected<Fingerprint, FingerprintValueError> counts_to_bits(
    const EnvironmentCountMap& counts, std::uint32_t fp_size,
    const std::vector<std::uint32_t>* bounds, OutputSetup& output) {
  Fingerprint fp = zero_fingerprint(fp_size);
  auto walked = walk_positions(counts, bounds, [&](std::uint64_t id, std::uint64_t pos)
                                                   -> std::expected<void, FingerprintValueError> {
    // This test must stay ahead of the unchecked bit write and the narrowing cast.
    if (pos >= fp_size) return std::unexpected(FVE::SparseIndexOutOfRange{pos, fp_size});
    set_bit_unchecked(fp, static_cast<std::uint32_t>(pos));
    // A temporary made by `setup_additional_output` implies a non-null caller, which makes this
    // dereference valid.
    if (output.temp) return mirror_additional_output(*output.temp, *output.caller, id, pos);
    return {};
  });
  // Positions mirrored before the failure remain in the caller's output; only the atom counts are
  // not copied.
  if (!walked) return std::unexpected(std::move(walked.error()));
  finish_output(output);
  return fp;
}

std::expected<SparseBitFingerprint, FingerprintValueError> counts_to_sparse_bits(
    const EnvironmentCountMap& counts, std::uint32_t size,
    const std::vector<std::uint32_t>* bounds, OutputSetup& output) {
  SparseBitFingerprint fp;
  fp.n_bits = size;
  auto walked = walk_positions(counts, bounds, [&](std::uint64_t id, std::uint64_t pos)
                                                   -> std::expected<void, FingerprintValueError> {
    if (pos >= size) return std::unexpected(FVE::SparseIndexOutOfRange{pos, size});
    fp.on_bits.insert(static_cast<std::uint32_t>(pos));
    if (output.temp) return mirror_additional_output(*output.temp, *output.caller, id, pos);
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  finish_output(output);
  return fp;
}

std::expected<SparseCountFingerprint32, FingerprintValueError> counts_to_count32(
    const EnvironmentCountMap& counts, std::uint32_t fp_size) {
  SparseCountFingerprint32 fp;
  fp.length = fp_size;
  for (const auto& [id, count] : counts.counts) {
    // Lets the largest 32-bit id through when the length is that same value, although ids
    // otherwise have to be below the length.
    const bool both_max = id == 0xffffffffu && fp_size == 0xffffffffu;
    if (id >= fp_size && !both_max) {
      return std::unexpected(FVE::SparseIndexOutOfRange{id, fp_size});
    }
    // Ids arrive ascending, so the end hint makes each insertion cheap. Zero counts are left out.
    if (count != 0) fp.elements.emplace_hint(fp.elements.end(), static_cast<std::uint32_t>(id), count);
  }
  return fp;
}

SparseCountFingerprint to_sparse_counts(const EnvironmentCountMap& counts) {
  SparseCountFingerprint fp;
  fp.length = counts.length;
  for (const auto& [id, count] : counts.counts) fp.elements.emplace_hint(fp.elements.end(), id, count);
  return fp;
}

// ---- molecule preparation -------------------------------------------------------------

std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule(
    const ops::Molecule& molecule, bool need_rings) {
  const ops::DerivedCache& derived = molecule.derived();
  // The validity bit and the stored cache must both be there; a cache whose bit is cleared is
  // treated as absent.
  if ((derived.validity & ops::derived::valence) == 0 || !derived.valence_cache) {
    return std::unexpected(FingerprintPreparationFailure::MissingPreparedValence{});
  }
  PreparedMolecule prepared;
  // The view holds plain pointers into the molecule, which must outlive the result and keep these
  // blocks in place.
  prepared.view.topology = &molecule.topology();
  prepared.view.coordinates = &molecule.coordinates();
  prepared.view.properties = &molecule.properties();
  prepared.view.valences = &*derived.valence_cache;
  if (!need_rings) return prepared;
  if ((derived.validity & ops::derived::ring_info) != 0 && derived.ring_info &&
      derived.ring_info->initialized) {
    prepared.view.ring_info = derived.ring_info.get();
    return prepared;
  }
  const model::TopologyBlock& topology = molecule.topology();
  auto rings = std::make_unique<core::RingInfo>();
  core::init_ring_info(*rings, core::RingFindType::NotSearched, topology.atoms.size(),
                       topology.bonds.size());
  auto found = core::find_symmetrized_sssr(core::ring_graph_view(topology), *rings, true, false);
  if (!found) {
    return std::unexpected(FingerprintPreparationFailure::RingPreparation{std::move(found.error())});
  }
  // The view points at the heap object, whose address does not change when ownership moves to
  // `owned_rings` or when the result itself is moved.
  prepared.view.ring_info = rings.get();
  prepared.owned_rings = std::move(rings);
  return prepared;
}

bool stereo_already_perceived(const model::MoleculeProperties& properties) {
  // Only the presence of the key counts, not its value.
  return properties.props.contains("_StereochemDone");
}

std::expected<StereoPrepared, MorganError> prepare_stereo_for_fingerprint(const MoleculeView& view,
                                                                         bool include_chirality) {
  StereoPrepared out;
  out.topology = view.topology;
  out.properties = view.properties;
  // The borrowed pointers suffice when chirality is off or stereo was perceived earlier, so ring
  // information is required only past this point.
  if (!include_chirality || stereo_already_perceived(*view.properties)) return out;
  if (view.ring_info == nullptr || !view.ring_info->initialized) {
    return std::unexpected(MorganError::Fingerprint{
        FingerprintValueError::PreconditionViolation{"RingInfo not initialized"}});
  }
  core::ValenceRows valences;
  if (view.valences != nullptr) {
    valences.explicit_valence.assign(view.valences->explicit_valence.begin(),
                                     view.valences->explicit_valence.end());
    valences.implicit_hydrogens.assign(view.valences->implicit_hydrogens.begin(),
                                       view.valences->implicit_hydrogens.end());
  }
  auto perceived = core::assign_stereochemistry_legacy_topology(*view.topology, valences,
                                                                *view.ring_info, false, false);
  if (!perceived) return std::unexpected(MorganError::LegacyStereo{std::move(perceived.error())});
  // The marker goes into a copy, so the molecule's own properties stay as they were.
  auto properties = std::make_unique<model::MoleculeProperties>(*view.properties);
  if (auto added = model::add_computed_prop_key(properties->props, "_StereochemDone"); !added) {
    return std::unexpected(MorganError::MoleculeProperty{std::move(added.error())});
  }
  if (auto put = properties->props.insert(model::PropertyText("_StereochemDone"),
                                          model::PropertyValue::int32(1));
      !put) {
    return std::unexpected(MorganError::MoleculeProperty{std::move(put.error())});
  }
  // The owned copies are installed only once every step that can fail has succeeded, and the read
  // pointers are then redirected from the molecule to them.
  out.owned_topology = std::make_unique<model::TopologyBlock>(std::move(*perceived));
  out.owned_properties = std::move(properties);
  out.topology = out.owned_topology.get();
  out.properties = out.owned_properties.get();
  return out;
}

}  // namespace tarvex::fingerprints
