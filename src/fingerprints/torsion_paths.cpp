/*
 * Expands the counted torsions of a molecule into a flat id list, scores a single given path as a
 * packed 64-bit number, and reads such a number back atom by atom. The id list comes from the
 * legacy exact counts with default settings apart from the torsion length. Scoring and reading
 * back share one rule for the path neighbours of a position: scoring subtracts them from the
 * atom's code, and reading adds them back to the degree. A score can therefore be read only with
 * the same path size it was made with.
 */
#include "fingerprints/torsion_paths.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "errors/error_type_impl.hpp"
#include "fingerprints/atom_code.hpp"
#include "model/element.hpp"

namespace tarvex::fingerprints {

TARVEX_DEFINE_ERROR_TYPE(PathScoreError);

// Repeats each id as often as it was counted, so counts of 2 for A and 1 for B give three entries
// with the two A's side by side.
std::expected<std::vector<std::uint64_t>, FingerprintCallError> compute_topological_torsion_ids(
    const ops::Molecule& molecule, std::uint32_t torsion_atom_count) {
  LegacyTopologicalTorsionParams params;
  params.torsion_atom_count = torsion_atom_count;
  auto counts = legacy_tt_sparse_counts(molecule, params);
  if (!counts) return std::unexpected(std::move(counts.error()));
  std::uint64_t total = 0;
  // A negative count adds nothing here, just as the filling loop below runs zero times for it, so
  // the reserved size matches what is pushed.
  for (const auto& [id, count] : counts->elements) total += static_cast<std::uint64_t>(std::max(count, 0));
  std::vector<std::uint64_t> ids;
  // The whole list is made at once, so that a list too long to hold fails
  // here with its own error instead of part way.
  const auto refused = [](std::string_view why) {
    return std::unexpected(FingerprintCallError::TorsionGeneration{TopologicalTorsionError::OutputAllocation{why}});
  };
  // Checked in 64 bits before the cast to size_t, which could cut the total short on a platform
  // with a narrower size_t.
  if (total > ids.max_size()) {
    return refused("memory allocation failed because the computed capacity exceeded the collection's maximum");
  }
  try {
    ids.reserve(static_cast<std::size_t>(total));
  } catch (const std::length_error&) {
    return refused("memory allocation failed because the computed capacity exceeded the collection's maximum");
  } catch (const std::bad_alloc&) {
    return refused("memory allocation failed because the memory allocator returned an error");
  }
  for (const auto& [id, count] : counts->elements) {
    for (std::int32_t k = 0; k < count; ++k) ids.push_back(id);
  }
  return ids;
}

namespace {

// The path neighbours of position k: 1 at either end, 2 inside.
std::uint32_t path_subtraction(std::uint64_t k, std::uint64_t size) {
  return (k == 0 || k + 1 == size) ? 1u : 2u;
}

}  // namespace

// Reads only the first `size` entries of `path`; longer paths are accepted. An empty `atom_codes`
// span counts as none given, and the codes are then derived from the molecule.
std::expected<std::uint64_t, PathScoreError> topological_torsion_path_score(
    const ops::Molecule& molecule, std::span<const std::uint64_t> path, std::uint64_t size,
    std::optional<std::span<const std::uint32_t>> atom_codes) {
  using E = PathScoreError;
  if (size == 0) return std::unexpected(E::ZeroSize{});
  if (path.size() < size) return std::unexpected(E::ShortPath{path.size(), size});
  const model::TopologyBlock& topology = molecule.topology();
  const std::uint64_t atom_count = topology.atoms.size();
  // Codes are not collected beyond what the packing accepts plus one, so a
  // long path fails in the packing without a large allocation.
  std::vector<std::uint32_t> codes;
  codes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, 16)));
  if (atom_codes && !atom_codes->empty()) {
    if (atom_codes->size() < atom_count) {
      return std::unexpected(E::ShortAtomCodes{atom_codes->size(), atom_count});
    }
    for (std::uint64_t k = 0; k < size; ++k) {
      const std::uint64_t atom = path[k];
      if (atom >= atom_count) return std::unexpected(E::AtomIndexOutOfRange{atom, atom_count});
      const std::uint32_t subtract = path_subtraction(k, size);
      const std::uint32_t code = (*atom_codes)[atom];
      // The subtraction is unsigned, so a code of 1 at an inner position, which needs 2 taken off,
      // would wrap to a huge value.
      if (code < subtract) return std::unexpected(E::AtomCodeUnderflow{atom, code, subtract});
      // Collecting stops at nine codes but the loop goes on, so a bad index or code later in the
      // path is still reported ahead of the packing error.
      if (codes.size() <= 8) codes.push_back(code - subtract);
    }
  } else {
    const ops::DerivedCache& derived = molecule.derived();
    // Cached valences are used only while their validity bit is set; otherwise each atom is coded
    // with no valence passed.
    const ops::ValenceCache* valences =
        (derived.validity & ops::derived::valence) != 0 && derived.valence_cache
            ? &*derived.valence_cache
            : nullptr;
    // One state for the whole path: what the atom codes derive of the
    // molecule is derived once.
    AtomCodeState state{&topology, &molecule.properties(), nullptr, nullptr};
    for (std::uint64_t k = 0; k < size; ++k) {
      const std::uint64_t atom = path[k];
      if (atom >= atom_count) return std::unexpected(E::AtomIndexOutOfRange{atom, atom_count});
      std::optional<std::int8_t> valence;
      if (valences != nullptr && atom < valences->explicit_valence.size()) {
        valence = static_cast<std::int8_t>(valences->explicit_valence[atom] & 0xffu);
      }
      // The path neighbours are handed over as an option here, not subtracted afterwards as for
      // given codes.
      const AtomCodeOptions options{path_subtraction(k, size), false, true};
      auto code = atom_pair_atom_code(state, atom, valence, options);
      if (!code) return std::unexpected(E::AtomCode{std::move(code.error())});
      if (codes.size() <= 8) codes.push_back(*code);
    }
  }
  auto packed = pack_torsion_codes(codes, false);
  if (!packed) return std::unexpected(E::PackedCode{std::move(packed.error())});
  return *packed;
}

// Each atom takes 9 bits: three for the reduced degree, two for pi electrons, four for the index
// into the atom types. A chunk of 41 at an inner position gives degree 1 + 2 = 3, one pi electron
// and type index 1.
PathScoreAtom explain_path_score_atom(std::uint64_t score, std::uint64_t k, std::uint64_t size) {
  const std::uint64_t shift = 9 * k;
  // Shifting a 64-bit value by 64 or more is undefined, so position 8, at shift 72, reads as an
  // empty chunk.
  const std::uint32_t chunk = shift < 64 ? static_cast<std::uint32_t>((score >> shift) & 0x1ffu) : 0u;
  const std::uint8_t atomic_number = AtomPairsParameters::atom_types[(chunk >> 5) & 15u];
  PathScoreAtom atom;
  atom.symbol = model::Element::from_atomic_number(atomic_number)->symbol();
  atom.degree = (chunk & 7u) + path_subtraction(k, size);
  atom.pi_electrons = (chunk >> 3) & 3u;
  return atom;
}

}  // namespace tarvex::fingerprints
