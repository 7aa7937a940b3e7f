// The molecule archive: a molecule's full state as a self-describing byte
// string, the form behind `Molecule.to_binary` and pickling, and the reader
// of every archive generation.
//
// Writing (`encode_molecule_archive`) produces only archive 2: the magic
// "NIVLAR\0\0", version 2.0 and three sections in the wire codec: Metadata,
// NativeStateV2 (atoms, bonds, conformers, substance and stereo groups,
// properties, SD data) and DerivedState (the validity bits, the two ring
// information slots with their cached ring decomposition, the valence
// cache). Before anything is written the molecule is checked: conformer row
// counts, the source conformer order, the validity bits, no query bonds, the
// row limit of one million atoms and bonds, the valence cache against the
// atoms, and each ring information against the checks its reader will make.
// The bytes of one molecule are always the same.
//
// Reading (`molecule_from_archive`) looks at the first bytes only and hands
// the input to one generation reader: the byte 4 to raw4, the archive 2 magic
// to archive 2 (wire or storage codec), "NVLARPKL" to archive 1.0 to 1.3, and
// everything else (the empty input included) to the legacy payload reader.
// Every reader validates every row before the molecule is assembled, refuses
// input that is not in its one canonical form where the generation demands
// it, and never reserves memory on the strength of a count the input cannot
// fill. The molecule comes back with exactly the derived state the archive
// held; no chemistry runs on it.
//
// Every function runs on the caller's thread and shares nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "archive/pickle_errors.hpp"
#include "ops/molecule.hpp"

namespace tarvex::archive {

using errors::PickleError;

// What the writer reads of one molecule.
struct MoleculeArchiveView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  const core::RingInfo* primary_rings = nullptr;    // null when the slot is empty
  const core::RingInfo* secondary_rings = nullptr;  // null when the slot is empty
  // Given only while validity bit 2 is set and the cache exists.
  const ops::ValenceCache* valence = nullptr;
  std::uint16_t validity = 0;
  // The two flags that mirror validity bits 3 and 4.
  bool legacy_flag_a = false;
  bool legacy_flag_b = false;
};

// The view of a molecule value (valid while the molecule lives).
MoleculeArchiveView archive_view(const ops::Molecule& molecule);

// The archive 2 bytes of a view, or the first check that refused it.
std::expected<std::vector<std::uint8_t>, PickleError> encode_molecule_archive(
    const MoleculeArchiveView& view);

// What receives the bytes of an archive as soon as they are complete, without
// a copy of its own: a caller that keeps the bytes in a buffer of its own
// makes it from them.
class ArchiveSink {
 public:
  // The finished archive, readable only during the call.
  virtual void take(std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~ArchiveSink() = default;
};

// The same, the bytes handed to `sink`; the sink is not called on failure.
std::expected<void, PickleError> encode_molecule_archive(const MoleculeArchiveView& view,
                                                         ArchiveSink& sink);

// `encode_molecule_archive(archive_view(molecule))`.
std::expected<std::vector<std::uint8_t>, PickleError> molecule_to_archive(
    const ops::Molecule& molecule);

// A new molecule from the bytes of any archive generation.
std::expected<ops::Molecule, PickleError> molecule_from_archive(
    std::span<const std::uint8_t> input);

}  // namespace tarvex::archive
