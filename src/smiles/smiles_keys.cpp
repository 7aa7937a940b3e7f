#include "smiles/smiles_keys.hpp"

#include <string_view>

#include "smiles/write.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;

// The general writer drops drawing marks (wedges, hashes) before it writes;
// a key must not, since two isomers told apart only by such marks would get
// one key.
std::expected<void, SmilesError> check_key_stereo(const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms) {
    const ChiralTag tag = atom.body.chiral_tag;
    if (tag == ChiralTag::Other || tag == ChiralTag::Tetrahedral || tag == ChiralTag::Allene ||
        atom.body.unknown_stereo) {
      return std::unexpected(unsupported_writer_error(
          "allene, generic, or unknown atom stereochemistry is not modeled by the detached writer"));
    }
  }
  for (const model::Bond& bond : topology.bonds) {
    const bool plain_direction = bond.direction == BondDirection::None ||
                                 bond.direction == BondDirection::EndDownRight ||
                                 bond.direction == BondDirection::EndUpRight;
    if (!plain_direction || model::code(bond.stereo) > model::code(BondStereo::Trans) ||
        bond.unknown_stereo) {
      return std::unexpected(unsupported_writer_error(
          "unknown, atropisomeric, or non-directional bond stereochemistry is not modeled by the "
          "detached writer"));
    }
  }
  return {};
}

std::expected<std::string, SmilesError> write_key(const model::TopologyBlock& topology,
                                                  const model::MoleculeProperties& properties,
                                                  const core::RingInfo* ring_info) {
  if (topology.atoms.empty()) return std::string();
  if (auto checked = check_key_stereo(topology); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // A step of the run that wants the key, which decides itself what an
  // interrupt means.
  auto written = write_smiles(topology, properties, ring_info, SmilesWriteParams{}, false, nullptr,
                              nullptr, WriteInterrupts::Ignore);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(written->text);
}

}  // namespace

std::expected<std::string, SmilesError> write_smiles_in_tautomer(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* ring_info) {
  return write_key(topology, properties, ring_info);
}

}  // namespace tarvex::smiles
