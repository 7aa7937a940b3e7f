// MMFF atom typing and charges: `mmff_mol_properties` prepares a working
// copy of a molecule (kekulized unless the molecule is marked as already
// prepared, symmetrized-SSSR rings, MMFF94 aromaticity, strict valences),
// gives every heavy atom its numeric MMFF94 type from rules on the molecular
// graph and every hydrogen the type its neighbour implies, and, when every
// atom is typed, assigns MMFF formal charges (ionic charge shared over the
// atoms that carry it) and partial charges (formal charges plus bond charge
// increments, with the partial-bond-charge-increment fallback).
//
// An atom that no rule types leaves the result not valid, with every charge
// 0; a failure of a preparation step or a missing table row is an
// `MmffPropertiesError`. The caller's molecule is never changed. MMFF94 and
// MMFF94s give the same types and charges.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/ring_errors.hpp"
#include "forcefield/mmff/mmff_params.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

// The error of a parameter table or a parameter search.
class MmffParamsError final : public Error {
 public:
  TARVEX_ERROR_WRAP_NO_SOURCE(Table, "{0}", Box<MmffParamParseError>);
  TARVEX_ERROR_TRANSPARENT(Vdw, Box<MmffVdwSourceError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(Angle, "missing MMFF definition for atom type {atom_type}",
                                 (std::uint32_t, atom_type));
  TARVEX_ERROR_VARIANT_NO_SOURCE(TorsionMissingDefinition,
                                 "missing MMFF definition for atom type {atom_type}",
                                 (std::uint32_t, atom_type));
  TARVEX_ERROR_VARIANT_NO_SOURCE(TorsionInvalidEquivalentLevel,
                                 "MMFF torsion equivalence level {level} is outside 0..4",
                                 (std::uint64_t, level));
  TARVEX_ERROR_VARIANT_NO_SOURCE(Oop, "missing MMFF definition for atom type {atom_type}",
                                 (std::uint32_t, atom_type));
  TARVEX_ERROR_VARIANT_NO_SOURCE(MissingDefaultData, "missing MMFF default data: {symbol}",
                                 (std::string, symbol));
  using Variant = std::variant<Table, Vdw, Angle, TorsionMissingDefinition,
                               TorsionInvalidEquivalentLevel, Oop, MissingDefaultData>;
  TARVEX_ERROR_TYPE(MmffParamsError);
};

// The error of every typing and parameter-lookup step.
class MmffPropertiesError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Params, Box<MmffParamsError>);
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<errors::KekulizeError>);
  TARVEX_ERROR_TRANSPARENT(Aromaticity, Box<errors::AromaticityError>);
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomIndexOutOfRange,
                                 "MMFF atom property index {atom_index} is out of range for "
                                 "{atoms} atoms",
                                 (std::uint64_t, atom_index), (std::uint64_t, atoms));
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomTypePropertiesMissing,
                                 "MMFF atom type {atom_type} has no property row",
                                 (std::uint8_t, atom_type));
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomTypePbciMissing, "MMFF atom type {atom_type} has no PBCI row",
                                 (std::uint8_t, atom_type));
  TARVEX_ERROR_VARIANT_NO_SOURCE(UnknownVariant,
                                 "invalid MMFF variant \"{text}\"; expected one of: MMFF94, MMFF94s",
                                 (std::string, text));
  using Variant = std::variant<Params, Kekulize, Aromaticity, RingFinding, Valence,
                               AtomIndexOutOfRange, AtomTypePropertiesMissing, AtomTypePbciMissing,
                               UnknownVariant>;
  TARVEX_ERROR_TYPE(MmffPropertiesError);
};

struct MmffAtomProperties {
  double formal_charge = 0.0;
  double partial_charge = 0.0;
  std::uint8_t atom_type = 0;  // 0 = untyped
};

struct MmffMolProperties {
  // Computed or padded by the typing; none when the caller's was used as given.
  std::optional<core::RingInfo> ring_info;
  model::TopologyBlock topology;  // the prepared working copy
  std::vector<MmffAtomProperties> atoms;
  double dielectric_constant = 1.0;
  bool is_valid = false;
  MmffVariant variant = MmffVariant::Mmff94;
  bool bond_term = true;
  bool angle_term = true;
  bool stretch_bend_term = true;
  bool oop_term = true;
  bool torsion_term = true;
  bool vdw_term = true;
  bool ele_term = true;
  std::uint8_t dielectric_model = 1;  // 1 constant, 2 distance-dependent
};

// Types and charges a molecule. `already_sanitized` (the molecule carries
// "_MMFFSanitized") skips the kekulization; `ring_info` is the molecule's
// cached ring information, if any; `variant_text` is "MMFF94" or "MMFF94s"
// (any other text is `UnknownVariant`).
std::expected<MmffMolProperties, MmffPropertiesError> mmff_mol_properties(
    const model::TopologyBlock& topology, bool already_sanitized, std::string_view variant_text,
    const core::RingInfo* ring_info);

// The MMFF bond type of a bond between two typed atoms: 1 for a single bond
// whose two atom types both carry the single-between-multiple flag or both
// the aromatic flag, else 0.
std::expected<std::uint8_t, MmffPropertiesError> mmff_bond_type_of(
    const MmffPropTable& prop, const model::Bond& bond, std::span<const MmffAtomProperties> atoms);

}  // namespace tarvex::forcefield
