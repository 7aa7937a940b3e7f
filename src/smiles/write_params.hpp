// The settings of the SMILES writers, as the writer receives them.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvex::smiles {

struct SmilesWriteParams {
  // The atom that starts its component's text.
  std::optional<std::uint64_t> rooted_at_atom;
  bool isomeric_smiles = true;
  bool kekule = false;
  bool canonical = true;
  bool clean_stereo = true;
  bool all_bonds_explicit = false;
  bool all_hydrogens_explicit = false;
  bool include_dative_bonds = true;
  bool ignore_atom_map_numbers = false;
  friend bool operator==(const SmilesWriteParams&, const SmilesWriteParams&) = default;
};

}  // namespace tarvex::smiles
