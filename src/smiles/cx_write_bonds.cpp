/*
 * Turns bonds into CX text that names a bond by its place in the bond output order and an atom by
 * its place in the atom output order, rather than by model index. The order spans are walked front
 * to back, so bond positions within a list come out ascending. The typed-bond and zero-bond
 * writers stop with an error on an index past the bond table, while the ring stereo writer skips
 * it. That writer also restates the stored cis or trans relation against the neighbours that the
 * output order puts first.
 */
#include "smiles/cx_write_bonds.hpp"

#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvex::smiles {

std::expected<std::string, SmilesError> write_cx_typed_bonds(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order, model::BondOrder order, char prefix) {
  const std::uint64_t bond_count = topology.bonds.size();
  std::unordered_map<std::uint64_t, std::uint64_t> atom_position;
  // Inverts the output order, from atom index to position. emplace keeps the first position if an
  // atom were listed twice.
  for (std::uint64_t p = 0; p < atom_order.size(); ++p) atom_position.emplace(atom_order[p], p);
  std::string out;
  for (std::uint64_t position = 0; position < bond_order.size(); ++position) {
    const std::uint64_t index = bond_order[position];
    // The check comes before the table access and applies to each listed bond, even one whose
    // order would not match.
    if (index >= bond_count) {
      return std::unexpected(SmilesError(SmilesError::CxTypedBondOutOfRange{index, bond_count}));
    }
    const model::Bond& bond = topology.bonds[index];
    if (bond.order != order) continue;
    const auto found = atom_position.find(bond.begin.value);
    // An unwritten begin atom gets the atom count, which no position can equal while the order
    // lists each atom at most once. With 5 atoms, begin atom at position 2 and bond at position 3
    // the entry is "2.3"; unwritten it is "5.3".
    const std::uint64_t begin =
        found == atom_position.end() ? topology.atoms.size() : found->second;
    if (out.empty()) {
      out.push_back(prefix);
      out.push_back(':');
    } else {
      out.push_back(',');
    }
    out += std::to_string(begin);
    out.push_back('.');
    out += std::to_string(position);
  }
  return out;
}

std::expected<std::string, SmilesError> write_cx_zero_bonds(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> bond_order) {
  const std::uint64_t bond_count = topology.bonds.size();
  std::string out;
  for (std::uint64_t position = 0; position < bond_order.size(); ++position) {
    const std::uint64_t index = bond_order[position];
    if (index >= bond_count) {
      return std::unexpected(SmilesError(SmilesError::CxZeroBondOutOfRange{index, bond_count}));
    }
    if (topology.bonds[index].order != model::BondOrder::Zero) continue;
    // The empty buffer doubles as the first-entry flag, so the prefix appears only once a
    // zero-order bond is found.
    out += out.empty() ? "Z:" : ",";
    out += std::to_string(position);
  }
  return out;
}

namespace {

// The neighbour of `end` other than `partner` that is written first, or
// none.
std::optional<std::uint64_t> first_written_neighbour(
    const model::TopologyBlock& topology, std::uint64_t end, std::uint64_t partner,
    const std::unordered_map<std::uint64_t, std::uint64_t>& positions) {
  std::optional<std::uint64_t> best;
  std::uint64_t best_position = std::numeric_limits<std::uint64_t>::max();
  for (const model::Bond& bond : topology.bonds) {
    std::uint64_t other = 0;
    if (bond.begin.value == end) {
      other = bond.end.value;
    } else if (bond.end.value == end) {
      other = bond.begin.value;
    } else {
      continue;
    }
    if (other == partner) continue;
    const auto found = positions.find(other);
    // Neighbours that are not written cannot serve as a reference. The strict improvement needed
    // here makes the result independent of the order of the bond table.
    if (found == positions.end() || found->second >= best_position) continue;
    best = other;
    best_position = found->second;
  }
  return best;
}

}  // namespace

std::string write_cx_ring_cis_trans(const model::TopologyBlock& topology,
                                    std::span<const std::uint64_t> atom_order,
                                    std::span<const std::uint64_t> bond_order,
                                    const core::RingInfo& rings) {
  std::unordered_map<std::uint64_t, std::uint64_t> positions;
  for (std::uint64_t p = 0; p < atom_order.size(); ++p) positions.emplace(atom_order[p], p);
  std::vector<std::uint64_t> cis;
  std::vector<std::uint64_t> trans;
  std::vector<std::uint64_t> unknown;
  for (std::uint64_t k = 0; k < bond_order.size(); ++k) {
    const std::uint64_t index = bond_order[k];
    if (index >= topology.bonds.size()) continue;
    // Smaller rings are left out before the stereo fields are looked at, so a stored cis or trans
    // mark on them has no effect here.
    if (core::min_bond_ring_size(rings, index) < 8) continue;
    const model::Bond& bond = topology.bonds[index];
    if (bond.order != model::BondOrder::Double && bond.order != model::BondOrder::Aromatic) {
      continue;
    }
    if (bond.stereo == model::BondStereo::Any) {
      unknown.push_back(k);
      continue;
    }
    const bool is_cis = bond.stereo == model::BondStereo::Cis;
    // Without exactly two stereo atoms there is no reference to compare at each end, and the
    // indexing by side below relies on both being present.
    if ((!is_cis && bond.stereo != model::BondStereo::Trans) || bond.stereo_atoms.size() != 2) {
      continue;
    }
    // Each end whose reader-side reference atom differs from the stored one
    // flips the relation.
    bool flipped = false;
    const std::uint64_t ends[2] = {bond.begin.value, bond.end.value};
    for (int side = 0; side < 2; ++side) {
      const auto reference =
          first_written_neighbour(topology, ends[side], ends[1 - side], positions);
      // Two changed references cancel out. A stored cis bond with one changed end is listed as
      // trans, with both changed as cis again. An end without another written neighbour leaves the
      // relation as it is.
      if (reference && *reference != bond.stereo_atoms[side].value) flipped = !flipped;
    }
    ((is_cis != flipped) ? cis : trans).push_back(k);
  }
  std::string out;
  const std::pair<const char*, const std::vector<std::uint64_t>*> lists[] = {
      {"c:", &cis}, {"t:", &trans}, {"ctu:", &unknown}};
  for (const auto& [label, entries] : lists) {
    if (entries->empty()) continue;
    if (!out.empty()) out.push_back(',');
    out += label;
    for (std::size_t i = 0; i < entries->size(); ++i) {
      if (i > 0) out.push_back(',');
      out += std::to_string((*entries)[i]);
    }
  }
  return out;
}

}  // namespace tarvex::smiles
