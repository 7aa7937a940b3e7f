// The V2000 property block: everything between the bond block and "M  END".
//
// `read_property_block` reads, in file order: an old-style atom-list line
// (only as the first line), "M  " property lines (charges, radicals,
// isotopes, atom lists, query counts, R-groups, zero-order bonds, attachment
// points, link nodes, SMARTS atoms, substance groups), atom aliases ("A  "),
// atom values ("V  "), obsolete group abbreviations ("G  ") and "S  SKP"
// skips. It edits the atom and bond rows in place, collects the substance
// groups and finishes them at "M  END" (data texts become "DATAFIELDS",
// attachment points are resolved, invalid groups dropped or reported,
// parents linked). The line handlers of each tag are declared here too.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/groups.hpp"
#include "molfile/fields.hpp"
#include "molfile/rows.hpp"

namespace tarvex::molfile {

struct PropertyBlockResult {
  // In ascending group-number order.
  std::vector<model::SubstanceGroup> substance_groups;
  // An "M  RBC" line asked for a ring-bond count as drawn.
  bool ring_bond_count_as_drawn = false;
  // Molecule text properties (`_molLinkNodes`).
  std::map<std::string, std::string> molecule_text;
};

// Reads the block starting at line index `start` (0-based); the cursor then
// counts the "M  END" line.
ReadResult<PropertyBlockResult> read_property_block(std::span<const std::string_view> lines,
                                                    std::size_t start,
                                                    MolfileAtomRows& atoms,
                                                    MolfileBondRows& bonds, bool strict,
                                                    LineCursor& cursor);

// ---- line handlers (line without its carriage return, 1-based line number) --

// Old-style atom list: atom number, 'F' or 'T', count and element numbers.
ReadResult<void> read_old_atom_list_line(std::string_view line, std::uint64_t n,
                                         MolfileAtomRows& atoms);
// "M  ALS", "M  RBC", "M  SUB", "M  UNS".
ReadResult<void> read_atom_list_line(std::string_view line, std::uint64_t n,
                                     MolfileAtomRows& atoms);
ReadResult<void> read_ring_bond_count_line(std::string_view line, std::uint64_t n,
                                           MolfileAtomRows& atoms, bool& as_drawn);
ReadResult<void> read_substitution_count_line(std::string_view line, std::uint64_t n,
                                              MolfileAtomRows& atoms,
                                              std::span<const std::uint8_t> bond_counts);
ReadResult<void> read_unsaturation_line(std::string_view line, std::uint64_t n,
                                        MolfileAtomRows& atoms);

// "M  RGP", "M  PXA", "M  ZBO", "M  ZCH", "M  HYD", "M  APO".
ReadResult<void> read_rgroup_line(std::string_view line, std::uint64_t n,
                                  MolfileAtomRows& atoms);
ReadResult<void> read_pxa_line(std::string_view line, std::uint64_t n,
                               MolfileAtomRows& atoms);
ReadResult<void> read_zero_order_line(std::string_view line, std::uint64_t n,
                                      MolfileBondRows& bonds);
ReadResult<void> read_zero_charge_line(std::string_view line, std::uint64_t n,
                                       MolfileAtomRows& atoms);
ReadResult<void> read_hydrogen_count_line(std::string_view line, std::uint64_t n,
                                          MolfileAtomRows& atoms);
ReadResult<void> read_attachment_point_line(std::string_view line, std::uint64_t n,
                                            MolfileAtomRows& atoms, bool strict);

// "M  LIN": the link-node text of the line.
ReadResult<std::string> read_link_node_line(std::string_view line, std::uint64_t n,
                                            std::uint64_t atom_count);
// "M  MRV SMA": a SMARTS query on one atom; other "M  MRV" lines are passed
// over.
ReadResult<void> read_mrv_line(std::string_view line, std::uint64_t n,
                               MolfileAtomRows& atoms);

// ---- V2000 substance-group lines -------------------------------------------

struct PendingAttachPoint {
  std::size_t atom = 0;
  std::uint32_t group = 0;
  std::string label;
};

struct SGroupParseState {
  std::string data_text;
  std::vector<PendingAttachPoint> pending_attach_points;
  std::map<std::uint32_t, model::SubstanceGroup> groups;
  std::set<std::uint32_t> invalid_groups;
  std::map<std::uint32_t, std::uint32_t> parent_links;
  std::uint32_t scd_count = 0;
  std::uint32_t data_group = 0;
  bool strict = true;
};

// One of the twenty "M  S.." lines ("M  STY", "M  SAL", "M  SDT", ...).
ReadResult<void> read_sgroup_line(std::string_view line, std::uint64_t n, std::uint64_t atom_count,
                                  std::span<const std::pair<std::size_t, std::size_t>> bond_ends,
                                  SGroupParseState& state);

// Whether the six-character tag is one of the substance-group lines.
bool is_sgroup_tag(std::string_view tag);

}  // namespace tarvex::molfile
