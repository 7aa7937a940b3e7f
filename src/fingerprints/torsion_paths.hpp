// Topological-torsion features read one path at a time: the raw feature ids
// of a molecule's torsions (the exact legacy ids, each repeated as often as
// it occurs) and the packed code of one caller-chosen atom path.
//
// A path's code packs the atom codes of its atoms, each less the number of
// path neighbours the atom has (1 at the ends, 2 inside), 9 bits per atom,
// read in the direction that puts the smaller end code first.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/topological_torsion.hpp"

namespace tarvex::fingerprints {

class PathScoreError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(ZeroSize, "size must be greater than zero");
  TARVEX_ERROR_VARIANT(ShortPath, "path must contain at least size atom indices",
                       (std::uint64_t, actual), (std::uint64_t, required));
  TARVEX_ERROR_VARIANT(ShortAtomCodes, "atom_codes must contain at least one entry per molecule atom",
                       (std::uint64_t, actual), (std::uint64_t, required));
  TARVEX_ERROR_VARIANT(AtomIndexOutOfRange, "atom index {index} is out of range",
                       (std::uint64_t, index), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(AtomCodeUnderflow, "atom code is smaller than the path branch subtraction",
                       (std::uint64_t, index), (std::uint32_t, code), (std::uint32_t, subtract));
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(AtomCode, Box<AtomCodeError>);
  TARVEX_ERROR_TRANSPARENT(PackedCode, Box<FingerprintValueError>);
  using Variant = std::variant<ZeroSize, ShortPath, ShortAtomCodes, AtomIndexOutOfRange,
                               AtomCodeUnderflow, InvalidTopology, AtomCode, PackedCode>;
  TARVEX_ERROR_TYPE(PathScoreError);
};

// The unfolded legacy torsion ids of `torsion_atom_count` atoms, ascending
// (unsigned), each repeated by its count.
std::expected<std::vector<std::uint64_t>, FingerprintCallError> compute_topological_torsion_ids(
    const ops::Molecule& molecule, std::uint32_t torsion_atom_count = 4);

// The packed code of the first `size` atoms of `path`: from `atom_codes`
// (one per atom, reduced by the path subtraction) when given and not empty,
// else from the atom codes the molecule's own atoms have.
std::expected<std::uint64_t, PathScoreError> topological_torsion_path_score(
    const ops::Molecule& molecule, std::span<const std::uint64_t> path, std::uint64_t size,
    std::optional<std::span<const std::uint32_t>> atom_codes = std::nullopt);

// One decoded path atom: element symbol, degree (the branch field plus the
// path subtraction) and pi electrons.
struct PathScoreAtom {
  std::string_view symbol;
  std::uint32_t degree = 0;
  std::uint32_t pi_electrons = 0;
};

// Atom k of a packed code of `size` atoms (k < size); the 9-bit chunks
// beyond bit 63 read as zero.
PathScoreAtom explain_path_score_atom(std::uint64_t score, std::uint64_t k, std::uint64_t size);

}  // namespace tarvex::fingerprints
