// The CX records that address bonds: coordinate, hydrogen and zero-order
// bonds, wedges, ring double-bond configurations and variable attachments.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "smiles/cx_lower_records.hpp"
#include "smiles/cx_record_helpers.hpp"
#include "smiles/stderr_lines.hpp"

namespace tarvex::smiles {

namespace {

using model::BondDirection;
using model::BondOrder;
using model::PropertyText;
using model::PropertyValue;

// Prints `warning` and fails the lowering.
std::unexpected<SmilesError> not_found(const std::string& warning) {
  write_stderr_line(warning);
  return std::unexpected<SmilesError>(SmilesCodecError::Cx{"failure parsing CXSMILES extensions"});
}

// The row of a bond a record lists by its CX number: none for a number past
// the bonds (the record skips it), the not-found failure for one that names
// no bond, "bond {n} not found, cannot mark as {what}.".
std::expected<std::optional<std::size_t>, SmilesError> listed_bond(
    const model::TopologyBlock& topology, const CxBondTable& bonds, std::uint64_t cx_bond,
    std::string_view what) {
  if (cx_bond >= topology.bonds.size()) return std::nullopt;
  auto found = bonds.resolve(cx_bond);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    return not_found("bond " + std::to_string(cx_bond) + " not found, cannot mark as " +
                     std::string(what) + ".");
  }
  return found;
}

SmilesError lowered_bond_property_error(model::PropertyStoreError error) {
  return SmilesCodecError::BondProperty{errors::AnyError(std::move(error))};
}

// Makes `atom` the bond's begin. The adjacency needs no rebuild: each atom's
// entries name the other end and the bond, in bond order, whichever end the
// bond begins at.
void turn_to_start_at(model::Bond& bond, std::uint64_t atom) {
  if (bond.begin.value != atom) std::swap(bond.begin, bond.end);
}

// A library key: copies of it cost nothing.
const PropertyText& configuration_key() {
  static const PropertyText key("_MolFileBondCfg");
  return key;
}

// The whole store of a wedged bond that carried nothing before: one block
// per configuration, shared by every such bond, so that wedges cost no
// allocation (a store is copied on its first change).
const model::PropertyStore& configuration_store(std::uint32_t configuration) {
  static const std::array<model::PropertyStore, 3> stores = [] {
    std::array<model::PropertyStore, 3> made;
    for (std::uint32_t c = 1; c <= 3; ++c) {
      // A fixed non-empty key: the insert cannot fail.
      (void)made[c - 1].insert(configuration_key(), PropertyValue::uint32(c));
    }
    return made;
  }();
  return stores[configuration - 1];
}

bool single_or_aromatic(const model::Bond& bond) {
  return bond.order == BondOrder::Single || bond.order == BondOrder::Aromatic;
}

}  // namespace

CxBondTable CxBondTable::build(const model::TopologyBlock& topology) {
  CxBondTable table;
  table.bond_count_ = topology.bonds.size();
  for (std::size_t k = 0; k < topology.bonds.size(); ++k) {
    const model::PropertyStore& props = topology.bonds[k].properties;
    if (props.empty()) continue;
    const model::PropertyValue* stored = props.get(kCxBondIndexKey);
    if (stored == nullptr) continue;
    auto value = core::property_value_as_u32(*stored);
    if (!value) {
      // The walk fails on this row unless an earlier row answers first;
      // keep the error for the lookups that reach it.
      if (!table.unreadable_) {
        table.unreadable_ = k;
        table.unreadable_error_ = std::move(value.error());
      }
      continue;
    }
    table.carried_.push_back({*value, k});
  }
  std::sort(table.carried_.begin(), table.carried_.end());
  return table;
}

std::expected<std::optional<std::size_t>, SmilesError> CxBondTable::resolve(
    std::uint64_t cx_bond) const {
  const auto first = std::lower_bound(carried_.begin(), carried_.end(),
                                      std::pair<std::uint64_t, std::size_t>{cx_bond, 0});
  const bool carried = first != carried_.end() && first->first == cx_bond;
  if (unreadable_ && (!carried || first->second > *unreadable_)) {
    return std::unexpected(SmilesCodecError::WriterNumeric{*unreadable_error_});
  }
  if (carried) return first->second;
  if (cx_bond > 0xFFFFFFFFull) return std::optional<std::size_t>{};
  const std::uint64_t position = cx_bond - static_cast<std::uint64_t>(first - carried_.begin());
  if (position < bond_count_) return static_cast<std::size_t>(position);
  return std::optional<std::size_t>{};
}

std::expected<std::optional<std::size_t>, SmilesError> resolve_cx_bond(
    const model::TopologyBlock& topology, std::uint64_t cx_bond) {
  auto found = resolve_cx_bond_row(
      topology.bonds.size(),
      [&](std::size_t k) -> const model::PropertyStore& { return topology.bonds[k].properties; },
      cx_bond);
  if (!found) return std::unexpected(SmilesCodecError::WriterNumeric{std::move(found.error())});
  return *found;
}

std::expected<void, SmilesError> rebuild_cx_adjacency(model::TopologyBlock& topology) {
  auto adjacency = model::build_adjacency(topology.atoms.size(), topology.bonds);
  if (!adjacency) return std::unexpected(SmilesCodecError::Model{adjacency.error().message()});
  topology.adjacency = std::move(*adjacency);
  return {};
}

std::expected<void, SmilesError> set_cx_molecule_flag(ParsedGraphCarrier& carrier,
                                                      const PropertyText& key) {
  if (auto ok = carrier.properties.props.insert(key, PropertyValue::int32(1)); !ok)
    return std::unexpected(SmilesCodecError::MoleculeProperty{ok.error()});
  return {};
}

std::expected<void, SmilesError> lower_cx_coordinate_bonds(ParsedGraphCarrier& carrier,
                                                           const CxCoordinateBondsRecord& record,
                                                           const CxBondTable& bonds) {
  model::TopologyBlock& topology = carrier.topology;
  const BondOrder order = record.kind == 0 ? BondOrder::Dative : BondOrder::Hydrogen;
  for (const CxAtomBondPair& pair : record.pairs) {
    if (pair.atom >= topology.atoms.size() || pair.bond >= topology.bonds.size()) continue;
    auto found = bonds.resolve(pair.bond);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found || (topology.bonds[**found].begin.value != pair.atom &&
                    topology.bonds[**found].end.value != pair.atom)) {
      return not_found("BOND NOT FOUND! " + std::to_string(pair.bond) + " involving atom " +
                       std::to_string(pair.atom));
    }
    model::Bond& bond = topology.bonds[**found];
    bond.order = order;
    // The adjacency stays as it is (see turn_to_start_at).
    turn_to_start_at(bond, pair.atom);
  }
  return {};
}

std::expected<void, SmilesError> lower_cx_zero_bonds(ParsedGraphCarrier& carrier,
                                                     const CxZeroBondsRecord& record,
                                                     const CxBondTable& bonds) {
  model::TopologyBlock& topology = carrier.topology;
  for (const std::uint64_t cx_bond : record.bonds) {
    auto found = listed_bond(topology, bonds, cx_bond, "zero order bond");
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) topology.bonds[**found].order = BondOrder::Zero;
  }
  return {};
}

std::expected<void, SmilesError> lower_cx_wedges(ParsedGraphCarrier& carrier,
                                                 const CxWedgesRecord& record,
                                                 const CxBondTable& bonds) {
  model::TopologyBlock& topology = carrier.topology;
  // Library keys: copies of them cost nothing.
  static const PropertyText bond_flag(kNeedsDetectBondStereo);
  static const PropertyText atom_flag(kNeedsDetectAtomStereo);
  // Each flag is stored once per record; storing it again would change nothing.
  bool bond_flag_set = false;
  bool atom_flag_set = false;
  const auto set_flag_once = [&](const PropertyText& key,
                                 bool& done) -> std::expected<void, SmilesError> {
    if (done) return {};
    done = true;
    return set_cx_molecule_flag(carrier, key);
  };
  for (const CxWedge& wedge : record.entries) {
    if (wedge.atom >= topology.atoms.size() || wedge.bond >= topology.bonds.size()) continue;
    std::uint32_t configuration = 2;
    BondDirection direction = BondDirection::Unknown;
    if (wedge.direction == 1) {
      configuration = 1;
      direction = BondDirection::BeginWedge;
    } else if (wedge.direction == 2) {
      configuration = 3;
      direction = BondDirection::BeginDash;
    }
    auto found = bonds.resolve(wedge.bond);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) {
      return not_found("bond " + std::to_string(wedge.bond) + " not found, wedge from atom " +
                       std::to_string(wedge.atom) + " cannot be applied.");
    }
    model::Bond& bond = topology.bonds[**found];
    if (bond.properties.contains(configuration_key().view())) {
      return not_found("w block attempts to set wedging on bond " + std::to_string(**found) +
                       " more than once.");
    }
    if (bond.begin.value != wedge.atom && bond.end.value != wedge.atom) {
      return not_found("atom " + std::to_string(wedge.atom) + " is not associated with bond " +
                       std::to_string(wedge.bond) + "(" + std::to_string(bond.begin.value) + "-" +
                       std::to_string(bond.end.value) + ") in w block");
    }
    const bool turned = bond.begin.value != wedge.atom;
    turn_to_start_at(bond, wedge.atom);
    if (bond.properties.empty()) {
      bond.properties = configuration_store(configuration);
    } else if (auto ok = bond.properties.insert(configuration_key(),
                                                PropertyValue::uint32(configuration));
               !ok) {
      return std::unexpected(lowered_bond_property_error(ok.error()));
    }
    // A wedge or hash on a bond that also carries "/" or "\" keeps that
    // direction (read from the bond's new begin): it holds the configuration
    // of a neighbouring double bond, which the SMILES states nowhere else,
    // while the centre the wedge marks has its tag in the SMILES already and
    // the wedge stays in `_MolFileBondCfg`.
    const bool up = bond.direction == BondDirection::EndUpRight;
    const bool down = bond.direction == BondDirection::EndDownRight;
    if (direction == BondDirection::Unknown || !(up || down)) {
      bond.direction = direction;
    } else if (turned) {
      bond.direction = up ? BondDirection::EndDownRight : BondDirection::EndUpRight;
    }
    if (direction == BondDirection::Unknown && single_or_aromatic(bond)) {
      topology.atoms[wedge.atom].body.chiral_tag = model::ChiralTag::Unspecified;
      if (auto ok = set_flag_once(bond_flag, bond_flag_set); !ok) return ok;
    }
    if ((configuration == 1 || configuration == 3) && single_or_aromatic(bond)) {
      if (auto ok = set_flag_once(atom_flag, atom_flag_set); !ok) return ok;
    }
  }
  return {};
}

std::expected<void, SmilesError> lower_cx_double_bond_stereo(
    ParsedGraphCarrier& carrier, const CxDoubleBondStereoRecord& record, const CxBondTable& bonds) {
  model::TopologyBlock& topology = carrier.topology;
  const model::BondStereo stereo = record.kind == 1   ? model::BondStereo::Cis
                                   : record.kind == 2 ? model::BondStereo::Trans
                                                      : model::BondStereo::Any;
  for (const std::uint64_t cx_bond : record.bonds) {
    auto found = listed_bond(topology, bonds, cx_bond, "stereo double bond");
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) continue;
    model::Bond& bond = topology.bonds[**found];
    const auto begin_row = model::adjacency_neighbors(topology.adjacency, bond.begin);
    const auto end_row = model::adjacency_neighbors(topology.adjacency, bond.end);
    if (begin_row.size() < 2 || end_row.size() < 2) continue;
    // The reference of each end: its lowest-numbered other neighbour.
    const auto reference = [](std::span<const model::AdjacencyEntry> row,
                              model::AtomId partner) -> std::optional<model::AtomId> {
      std::optional<model::AtomId> best;
      for (const model::AdjacencyEntry& entry : row) {
        if (entry.neighbor == partner) continue;
        if (!best || entry.neighbor.value < best->value) best = entry.neighbor;
      }
      return best;
    };
    const auto begin_ref = reference(begin_row, bond.end);
    const auto end_ref = reference(end_row, bond.begin);
    if (!begin_ref || !end_ref) {
      return std::unexpected(SmilesCodecError::Model{
          "bond " + std::to_string(**found) + " " + (begin_ref ? "end" : "begin") +
          " reference " + std::to_string(topology.atoms.size()) + " is not an endpoint neighbor"});
    }
    bond.stereo_atoms = {*begin_ref, *end_ref};
    bond.stereo = stereo;
    if (auto ok = set_cx_molecule_flag(carrier, kNeedsDetectBondStereo); !ok) return ok;
  }
  return {};
}

std::expected<void, SmilesError> lower_cx_variable_attachments(
    ParsedGraphCarrier& carrier, const CxVariableAttachmentsRecord& record) {
  model::TopologyBlock& topology = carrier.topology;
  const std::size_t n = topology.atoms.size();
  for (const CxVariableAttachment& entry : record.entries) {
    if (entry.atom >= n) continue;
    const auto row = model::adjacency_neighbors(topology.adjacency, entry.atom);
    if (row.size() != 1) return not_found("position variation bond to atom with more than one bond");
    std::vector<std::uint64_t> kept;
    kept.reserve(entry.attachments.size());
    for (const std::uint64_t atom : entry.attachments) {
      if (atom < n) kept.push_back(atom);
    }
    model::PropertyStore& props = topology.bonds[row[0].bond.value].properties;
    if (auto ok = props.insert(PropertyText("_MolFileBondEndPts"),
                               PropertyValue::string(cx_endpoint_text(kept)));
        !ok) {
      return std::unexpected(lowered_bond_property_error(ok.error()));
    }
    if (auto ok = props.insert(PropertyText("_MolFileBondAttach"), PropertyValue::string("ANY"));
        !ok) {
      return std::unexpected(lowered_bond_property_error(ok.error()));
    }
  }
  return {};
}

}  // namespace tarvex::smiles
