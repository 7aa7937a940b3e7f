// Tripos mol2 text: the first molecule's MOLECULE, ATOM, BOND and
// UNITY_ATOM_ATTR records become atoms, bonds, one 3D conformer and the
// Tripos names, types and partial charges as properties. Formal charges
// come from UNITY_ATOM_ATTR when present; otherwise the charged groups the
// Tripos types mark (carboxylate, sulfonate, phosphate, amidinium,
// guanidinium, quaternary nitrogen) are localised and the remaining charges
// follow from each atom's bond-order sum and its element's valences.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "molfile/mol2_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile {

struct Mol2ReadParams {
  bool sanitize = true;
  bool remove_hs = true;
  bool cleanup_substructures = true;
  friend bool operator==(const Mol2ReadParams&, const Mol2ReadParams&) = default;
};

// The rows of a parsed mol2 molecule, before post-processing.
struct Mol2Parse {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // Per atom row, the ids of its bonds in bond order.
  std::vector<std::vector<std::uint64_t>> atom_bonds;
  std::vector<std::array<double, 3>> points;
  model::MoleculeProperties properties;
};

// The molecule's rows, or that the substructure clean-up found the molecule
// not acceptable (`std::monostate`).
using Mol2Result = std::variant<std::monostate, Mol2Parse>;

std::expected<Mol2Result, errors::Mol2ReadError> parse_mol2_rows(std::string_view text,
                                                                 const Mol2ReadParams& params);

// An optional sign and ASCII digits fitting 32 bits ("-" wraps: "-1" is
// 4294967295); nothing for anything else.
std::optional<std::uint32_t> parse_mol2_unsigned(std::string_view token);

// ---- charges (run by `parse_mol2_rows`) --------------------------------------------

std::expected<void, errors::Mol2ReadError> read_unity_atom_attr_charges(std::string_view text,
                                                                        std::size_t position,
                                                                        Mol2Parse& parse);
std::expected<bool, errors::Mol2ReadError> cleanup_mol2_substructures(Mol2Parse& parse);
std::expected<void, errors::Mol2ReadError> guess_mol2_formal_charges(Mol2Parse& parse);

}  // namespace tarvex::molfile
