// PDB residue records for added hydrogens: each hydrogen takes its parent's
// residue, a PDB-style name numbered within that residue (" H1 ", " H12",
// "3H12") and the next serial number.
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/hydrogens/hydrogens.hpp"

namespace tarvex::core {

namespace {

// The four-character PDB name of the c-th hydrogen of a residue: "H" and the
// last three digits (space padded on the right), last character first.
std::string hydrogen_atom_name(std::int32_t c) {
  std::string digits = std::to_string(c);
  if (digits.size() > 3) digits.erase(0, digits.size() - 3);
  digits.resize(3, ' ');
  std::string name(4, ' ');
  name[0] = digits[2];
  name[1] = 'H';
  name[2] = digits[0];
  name[3] = digits[1];
  return name;
}

}  // namespace

std::expected<void, errors::HydrogenError> assign_hydrogen_residue_info(
    model::TopologyBlock& topology) {
  using errors::HydrogenError;
  std::int32_t serial = 0;
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.pdb_residue_info && atom.body.pdb_residue_info->serial_number > serial) {
      serial = atom.body.pdb_residue_info->serial_number;
    }
  }
  std::int32_t counter = 0;
  std::optional<std::pair<std::int32_t, std::string>> current_key;
  for (std::size_t parent = 0; parent < topology.atoms.size(); ++parent) {
    if (!topology.atoms[parent].body.pdb_residue_info) continue;
    const model::AtomPdbResidueInfo info = *topology.atoms[parent].body.pdb_residue_info;
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, parent)) {
      model::Atom& hydrogen = topology.atoms[entry.neighbor.index()];
      if (hydrogen.atomic_number != 1) continue;
      if (counter == std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(HydrogenError::InvalidAdditionPlan{
            std::nullopt, "PDB hydrogen residue id exceeds the typed integer range"});
      }
      std::int32_t c = counter + 1;
      if (!hydrogen.body.pdb_residue_info) {
        std::pair<std::int32_t, std::string> key{info.residue_number, info.chain_id};
        if (!current_key || *current_key != key) {
          current_key = std::move(key);
          c = 1;
        }
        model::AtomPdbResidueInfo record;
        record.atom_name = hydrogen_atom_name(c);
        record.serial_number = serial;
        record.residue_name = info.residue_name;
        record.residue_number = info.residue_number;
        record.chain_id = info.chain_id;
        record.occupancy = 1.0;
        record.temp_factor = 0.0;
        record.is_hetero_atom = info.is_hetero_atom;
        hydrogen.body.pdb_residue_info = std::move(record);
        if (serial == std::numeric_limits<std::int32_t>::max()) {
          return std::unexpected(HydrogenError::InvalidAdditionPlan{
              std::nullopt, "PDB hydrogen serial exceeds the typed integer range"});
        }
        ++serial;
      }
      counter = c;
    }
  }
  return {};
}

}  // namespace tarvex::core
