/*
 * Gives a molecule's canonical text only when its stereo marks pass a check of atoms and then
 * bonds. Both public functions use that one check, and the writing function runs it before
 * write_smiles, so a refused topology never reaches the writer.
 */
#include "smiles/isomer_key.hpp"

#include "smiles/write.hpp"

namespace tarvex::smiles {
namespace {

bool key_writes_atom_stereo(const model::Atom& atom) {
  using enum model::ChiralTag;
  const model::ChiralTag tag = atom.body.chiral_tag;
  // This lists the refused tags, so a tag added to the enum later would pass until it is named
  // here.
  return !atom.body.unknown_stereo && tag != Other && tag != Tetrahedral && tag != Allene;
}

bool key_writes_bond_stereo(const model::Bond& bond) {
  using enum model::BondDirection;
  const bool direction_ok =
      bond.direction == None || bond.direction == EndDownRight || bond.direction == EndUpRight;
  // The comparison relies on enumerator order: any stereo value declared after Trans is refused,
  // so reordering BondStereo changes what passes.
  return direction_ok && bond.stereo <= model::BondStereo::Trans && !bond.unknown_stereo;
}

}  // namespace

// The first failure ends the scan, so a molecule with both a bad atom and a bad bond reports the
// atom message.
std::optional<SmilesError> stereoisomer_key_refusal(const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms) {
    if (!key_writes_atom_stereo(atom)) {
      return SmilesError::UnsupportedWriter{
          "allene, generic, or unknown atom stereochemistry is not modeled by the detached writer"};
    }
  }
  for (const model::Bond& bond : topology.bonds) {
    if (!key_writes_bond_stereo(bond)) {
      return SmilesError::UnsupportedWriter{
          "unknown, atropisomeric, or non-directional bond stereochemistry is not modeled by the "
          "detached writer"};
    }
  }
  return std::nullopt;
}

std::expected<std::string, SmilesError> write_smiles_in_stereoisomers(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties) {
  if (topology.atoms.empty()) return std::string();
  if (auto refused = stereoisomer_key_refusal(topology)) return std::unexpected(std::move(*refused));
  // A step of the enumeration, which decides itself what an interrupt means.
  auto written = write_smiles(topology, properties, nullptr, SmilesWriteParams{}, false, nullptr,
                              nullptr, WriteInterrupts::Ignore);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(written->text);
}

}  // namespace tarvex::smiles
