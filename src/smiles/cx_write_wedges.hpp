// The CX wedge section: wedge ("wU"), hash ("wD") and wavy ("w") bonds,
// each entry the start atom's output position "." the bond's position.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>

#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The wedge chosen for one bond: 1 wedge, 2 hash, 6 wavy, 0 none, and the
// atom at which the mark starts.
struct CxWedgeChoice {
  std::uint32_t code = 0;
  std::uint64_t start_atom = 0;
  friend bool operator==(const CxWedgeChoice&, const CxWedgeChoice&) = default;
};

using CxWedgeChoiceMap = std::map<std::uint64_t, CxWedgeChoice>;

// The wedge code of a bond direction: 1 wedge, 2 hash, 6 wavy (unknown),
// 0 for any other.
std::uint32_t cx_wedge_code(model::BondDirection direction);

// Lists in label order "w", "wD", "wU". `has_conformer`: coordinates are
// written, so plain wedges and hashes mean something. `atropisomer_only`
// keeps only the wedges and hashes next to atropisomer bonds.
std::expected<std::string, SmilesError> write_cx_wedges(const model::TopologyBlock& topology,
                                                        std::span<const std::uint64_t> atom_order,
                                                        std::span<const std::uint64_t> bond_order,
                                                        const CxWedgeChoiceMap& choices,
                                                        bool has_conformer, bool atropisomer_only);

}  // namespace tarvex::smiles
