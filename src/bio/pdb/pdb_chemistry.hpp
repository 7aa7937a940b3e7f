// A biomolecular structure as the rows of a molecule: every kept atom with
// its PDB residue record, bonds from CONECT records and from interatomic
// distances, the double bonds and charges of standard residues, sanitised
// and with chirality perceived from the 3D positions.
//
// Bonding by distance makes a single bond between two atoms whose distance
// is at least 0.4 angstrom and at most the sum of their covalent radii plus
// 0.45 angstrom, never between two hydrogens, and never across residues
// when either atom is of an element that does not bond between residues (a
// metal, a halogen, hydrogen) or belongs to a water. A hydrogen then keeps
// only the bond to its nearest neighbour in its own residue. Standard amino
// acids and nucleotides get their double bonds from a fixed table of atom
// names, four-bonded neutral nitrogens become cations, and chiral tags are
// kept only on true stereocentres of standard residues and on ligands.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "bio/structure.hpp"
#include "bio/structure_file_errors.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::bio {

// `flavor` bits: keep every atom (no alternate-location, placeholder,
// pseudo-atom or dummy-residue filtering), and apply the standard residue
// double bonds even without bonding by distance. Other bits are ignored.
inline constexpr std::uint32_t kBioFlavorKeepAllAtoms = 1;
inline constexpr std::uint32_t kBioFlavorResidueBondOrders = 8;

struct BioMoleculeParams {
  // Sanitise the result (and remove hydrogens when `remove_hs`).
  bool sanitize = true;
  // Only acts together with `sanitize`.
  bool remove_hs = true;
  std::uint32_t flavor = 0;
  bool proximity_bonding = true;
  friend bool operator==(const BioMoleculeParams&, const BioMoleculeParams&) = default;
};

// The rows a molecule is assembled from: a valid topology and one 3D
// conformer (none when no atom was kept). A sanitised conversion also hands
// on what sanitising found, so that the molecule is as ready for searches,
// descriptors and fingerprints as one read from a file: the valences of the
// finished topology and, when sanitising found it, its symmetrized SSSR.
struct PdbMoleculeParts {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> ring_info;
};

// The whole conversion; no partial result on failure. A structure of more
// than 20,000 atoms is converted under an `InterruptScope`: a Ctrl-C ends
// the conversion between its steps with `Interrupted`.
std::expected<PdbMoleculeParts, errors::PdbPostprocessError> perceive_pdb_chemistry(
    const BioStructure& structure, const BioMoleculeParams& params);

}  // namespace tarvex::bio
