// The molecule state every archive generation reader produces, its final
// check, and the molecule assembled from it.
//
// A reader returns the topology, coordinate and property blocks it built and
// the derived part it restored: up to two ring informations, the valence
// cache, and either explicit validity bits or the two legacy flags alone.
// `validate_decoded_state` is the last check of every reader; the entry then
// turns the state into a molecule whose derived cache holds exactly what the
// archive held, without any chemistry run on it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/rings/ring_info.hpp"
#include "archive/pickle_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::archive {

using errors::PickleError;

// The derived part: ring informations, valence cache, validity metadata.
struct DerivedPart {
  std::optional<core::RingInfo> primary_rings;
  std::optional<core::RingInfo> secondary_rings;
  std::optional<ops::ValenceCache> valence;
  bool explicit_validity = false;
  std::uint16_t validity_bits = 0;
  bool legacy_flag_a = false;
  bool legacy_flag_b = false;
};

struct DecodedMoleculeState {
  DerivedPart derived;
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// Conformer row counts against the atom count (2D, then 3D), the source
// conformer order against the conformer counts, and explicit validity bits
// (below 256, bits 3 and 4 equal to the legacy flags).
std::expected<void, PickleError> validate_decoded_state(const DecodedMoleculeState& state);

// The derived-validity byte the molecule gets: the explicit bits when there
// are any, else the presence of each part and the two legacy flags.
std::uint16_t derived_validity(const DerivedPart& derived);

// The molecule: four new blocks with one owner each and an empty descriptor
// query cache. The blocks are moved out of `state`, which is taken by
// reference: a state taken by value would cost every read one more move and
// destruction of its rows and tables.
ops::Molecule assemble_decoded_state(DecodedMoleculeState&& state);

// "2D conformer 3 has 4 coordinate rows, expected 5" as an InvalidMolecule.
PickleError conformer_rows_error(std::string_view dimension, std::uint64_t id, std::uint64_t rows,
                                 std::uint64_t atoms);

}  // namespace tarvex::archive
