// The CX-SMILES writer: the SMILES text of a molecule followed by a CX block
// whose sections the caller's field mask selects. Atoms and bonds in the
// block are numbered by their positions in the SMILES writer's atom and bond
// output orders. The molecule passed in is never changed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"
#include "smiles/write_params.hpp"

namespace tarvex::smiles {

// The bits of the field mask, one per CX section.
struct CxSmilesFields {
  static constexpr std::uint32_t NONE = 0;
  static constexpr std::uint32_t ATOM_LABELS = 0x1;
  static constexpr std::uint32_t MOLFILE_VALUES = 0x2;
  static constexpr std::uint32_t COORDS = 0x4;
  static constexpr std::uint32_t RADICALS = 0x8;
  static constexpr std::uint32_t ATOM_PROPS = 0x10;
  static constexpr std::uint32_t LINKNODES = 0x20;
  static constexpr std::uint32_t ENHANCED_STEREO = 0x40;
  static constexpr std::uint32_t SGROUPS = 0x80;
  static constexpr std::uint32_t POLYMER = 0x100;
  static constexpr std::uint32_t BOND_CFG = 0x200;
  static constexpr std::uint32_t BOND_ATROPISOMER = 0x400;
  static constexpr std::uint32_t COORDINATE_BONDS = 0x800;
  static constexpr std::uint32_t HYDROGEN_BONDS = 0x1000;
  static constexpr std::uint32_t ZERO_BONDS = 0x2000;
  static constexpr std::uint32_t ALL = 0x7FFFFFFF;
  static constexpr std::uint32_t ALL_BUT_COORDS = 0x7FFFFFFB;
};

// Which conformer the coordinate section writes: the only one there is
// (Auto), or the first 2D or 3D conformer with the given id.
struct CxCoordinateSelection {
  enum class Kind : std::uint8_t { Auto = 0, TwoD = 1, ThreeD = 2 };
  Kind kind = Kind::Auto;
  std::uint64_t id = 0;  // unused for Auto
  friend bool operator==(const CxCoordinateSelection&, const CxCoordinateSelection&) = default;
};

// "Auto", "TwoD { id: 5 }" or "ThreeD { id: 5 }".
std::string debug_string(const CxCoordinateSelection& selection);

struct CxSmilesWriteParams {
  SmilesWriteParams smiles;
  CxCoordinateSelection coordinate_selection;
  std::uint32_t fields = CxSmilesFields::ALL;
  friend bool operator==(const CxSmilesWriteParams&, const CxSmilesWriteParams&) = default;
};

// `ring_info`: the molecule's cached ring information, or null. Without any
// written section the result is the SMILES text alone; otherwise the text, a
// blank and "|" sections joined by "," "|".
std::expected<std::string, SmilesError> write_cx_smiles(const model::TopologyBlock& topology,
                                                        const model::CoordinateBlock& coordinates,
                                                        const model::MoleculeProperties& properties,
                                                        const core::RingInfo* ring_info,
                                                        const CxSmilesWriteParams& params);

}  // namespace tarvex::smiles
