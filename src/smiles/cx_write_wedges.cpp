/*
 * Builds the wedge section in one pass over the written bonds, followed by a join. For each bond
 * in output order it settles a code and a start atom, from the caller's choice if there is one and
 * otherwise from the bond's own direction, turns the code into a label, and files an entry under
 * that label. The lists are then joined into text, which stays empty when no bond earns a label.
 */
#include "smiles/cx_write_wedges.hpp"

#include <unordered_map>
#include <vector>

#include "core/values/property_numeric.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

bool is_atropisomer(const model::Bond& bond) {
  return bond.stereo == model::BondStereo::AtropCw || bond.stereo == model::BondStereo::AtropCcw;
}

// Whether the start atom has another bond with atropisomer stereo.
bool starts_at_atropisomer(const model::TopologyBlock& topology, std::uint64_t bond_index,
                           std::uint64_t start) {
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& other = topology.bonds[b];
    // The bond itself is passed over, so its own atropisomer stereo does not count; a second such
    // bond must meet the start atom.
    if (b == bond_index || !is_atropisomer(other)) continue;
    if (other.begin.value == start || other.end.value == start) return true;
  }
  return false;
}

const char* wedge_label(std::uint32_t code) {
  if (code == 1) return "wU";
  if (code == 2) return "wD";
  return nullptr;
}

}  // namespace

std::uint32_t cx_wedge_code(model::BondDirection direction) {
  switch (direction) {
    case model::BondDirection::BeginWedge:
      return 1;
    case model::BondDirection::BeginDash:
      return 2;
    case model::BondDirection::Unknown:
      return 6;
    default:
      return 0;
  }
}

std::expected<std::string, SmilesError> write_cx_wedges(const model::TopologyBlock& topology,
                                                        std::span<const std::uint64_t> atom_order,
                                                        std::span<const std::uint64_t> bond_order,
                                                        const CxWedgeChoiceMap& choices,
                                                        bool has_conformer, bool atropisomer_only) {
  std::unordered_map<std::uint64_t, std::uint64_t> positions;
  for (std::uint64_t p = 0; p < atom_order.size(); ++p) positions.emplace(atom_order[p], p);
  // The key order fixes the text order, since "w" sorts before "wD" and "wD" before "wU".
  std::map<std::string, std::vector<std::string>> lists;  // ascending label order

  // Skipped bonds still use up a position, because k is the index in the bond output order. With
  // atom order {4, 2, 7} and bond order {5, 3}, a wedge on bond 3 starting at atom 7 is written
  // "wU:2.1".
  for (std::uint64_t k = 0; k < bond_order.size(); ++k) {
    const std::uint64_t index = bond_order[k];
    if (index >= topology.bonds.size()) continue;
    const model::Bond& bond = topology.bonds[index];
    if (bond.order != model::BondOrder::Single && bond.order != model::BondOrder::Aromatic) {
      continue;
    }
    std::uint32_t code = cx_wedge_code(bond.direction);
    std::uint64_t start = bond.begin.value;
    // A choice replaces code and start atom together. A choice with code 0 drops the bond's
    // direction but still lets the stored configuration below decide, now from the chosen start
    // atom.
    if (const auto found = choices.find(index); found != choices.end()) {
      code = found->second.code;
      start = found->second.start_atom;
    }
    if (atropisomer_only && code != 1 && code != 2) continue;
    const bool atrop_wedge =
        (code == 1 || code == 2) && starts_at_atropisomer(topology, index, start);
    const char* label = nullptr;
    if (atropisomer_only) {
      if (atrop_wedge) label = wedge_label(code);
    } else if (code == 1 || code == 2) {
      if (has_conformer || atrop_wedge) label = wedge_label(code);
    } else if (code == 6) {
      // Reached only with code 0. A value that cannot be read as a number fails the whole write,
      // while 2 gives a wavy bond even without coordinates.
      label = "w";
    } else if (const auto* cfg = bond.properties.get("_MolFileBondCfg")) {
      auto value = core::property_value_as_u32(*cfg);
      if (!value) return std::unexpected(writer_numeric_error(value.error()));
      if (*value == 2) {
        label = "w";
      } else if ((*value == 1 || *value == 3) && has_conformer) {
        label = *value == 1 ? "wU" : "wD";
      }
    }
    if (label == nullptr) continue;
    // A bond whose start atom is not in the output has no position to refer to and is left out.
    const auto position = positions.find(start);
    if (position == positions.end()) continue;
    lists[label].push_back(std::to_string(position->second) + "." + std::to_string(k));
  }

  std::string out;
  // Commas separate both entries and lists, so only a label with its colon marks where a new list
  // starts, as in "w:0.1,3.4,wU:2.5".
  for (const auto& [label, entries] : lists) {
    if (!out.empty()) out.push_back(',');
    out += label + ":";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += entries[i];
    }
  }
  return out;
}

}  // namespace tarvex::smiles
