// The handlers of the CX lowering onto molecules, one per record kind that
// addresses bonds or substance groups (the atom records are handled in
// cx_lowering.cpp). Each changes the carrier in place and fails with the
// reader's error; warnings go to standard error first.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "errors/property_errors.hpp"
#include "smiles/cx_read.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The stored bond of CX bond number `cx_bond`, or none.
std::expected<std::optional<std::size_t>, SmilesError> resolve_cx_bond(
    const model::TopologyBlock& topology, std::uint64_t cx_bond);

// The CX bond numbers of a molecule resolved as `resolve_cx_bond` walks the
// bonds, but with one walk per lowering: the bonds that carry a CX number,
// sorted by number and then by row, answer both "which row carries k first"
// and "how many carried numbers are below k". No record changes which rows
// carry a number, so one table serves every record of a block.
class CxBondTable {
 public:
  static CxBondTable build(const model::TopologyBlock& topology);
  [[nodiscard]] std::expected<std::optional<std::size_t>, SmilesError> resolve(
      std::uint64_t cx_bond) const;

 private:
  std::vector<std::pair<std::uint64_t, std::size_t>> carried_;
  std::size_t bond_count_ = 0;
  // The first row whose carried number does not read, and why.
  std::optional<std::size_t> unreadable_;
  std::optional<errors::PropertyU32ReadError> unreadable_error_;
};

// Replaces the adjacency after bond ends changed.
std::expected<void, SmilesError> rebuild_cx_adjacency(model::TopologyBlock& topology);

// Sets an Int 1 flag in the molecule's properties.
std::expected<void, SmilesError> set_cx_molecule_flag(ParsedGraphCarrier& carrier,
                                                      const model::PropertyText& key);

// The bond handlers find bonds through `bonds`, built before the first one.
std::expected<void, SmilesError> lower_cx_coordinate_bonds(ParsedGraphCarrier& carrier,
                                                           const CxCoordinateBondsRecord& record,
                                                           const CxBondTable& bonds);
std::expected<void, SmilesError> lower_cx_zero_bonds(ParsedGraphCarrier& carrier,
                                                     const CxZeroBondsRecord& record,
                                                     const CxBondTable& bonds);
std::expected<void, SmilesError> lower_cx_wedges(ParsedGraphCarrier& carrier,
                                                 const CxWedgesRecord& record,
                                                 const CxBondTable& bonds);
std::expected<void, SmilesError> lower_cx_double_bond_stereo(
    ParsedGraphCarrier& carrier, const CxDoubleBondStereoRecord& record, const CxBondTable& bonds);
std::expected<void, SmilesError> lower_cx_variable_attachments(
    ParsedGraphCarrier& carrier, const CxVariableAttachmentsRecord& record);

// `counter` counts the data and polymer records met so far; both handlers
// add one for every record, whether or not it made a group.
std::expected<void, SmilesError> lower_cx_data_sgroup(ParsedGraphCarrier& carrier,
                                                      const CxDataSGroupRecord& record,
                                                      std::uint32_t& counter);
std::expected<void, SmilesError> lower_cx_polymer_sgroup(ParsedGraphCarrier& carrier,
                                                         const CxPolymerSGroupRecord& record,
                                                         std::uint32_t& counter);
std::expected<void, SmilesError> lower_cx_sgroup_hierarchy(ParsedGraphCarrier& carrier,
                                                           const CxSGroupHierarchyRecord& record);

// Head and tail crossing bonds of a polymer group written without them.
struct CxPolymerCrossings {
  std::vector<std::uint64_t> head;
  std::vector<std::uint64_t> tail;
};
CxPolymerCrossings compute_polymer_crossings(const model::TopologyBlock& topology,
                                             std::span<const model::AtomId> atoms);

}  // namespace tarvex::smiles
