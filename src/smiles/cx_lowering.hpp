// Applying a parsed CX block to the molecule the SMILES reader is building:
// coordinates become a conformer; labels, values, properties and radicals
// reach the atoms; coordinate, hydrogen and zero-order bonds, wedges, ring
// double-bond configurations and variable attachments reach the bonds;
// enhanced stereo, data, polymer and hierarchy substance groups and link
// nodes reach the molecule. Atom numbers in the records are atom indices
// (the reader stores atoms in text order); bond numbers are translated, since
// ring-closure bonds are stored after the others.
//
// Query-only records (special query-atom labels, unsaturation, ring-bond and
// substitution counts) cannot be applied to a molecule and fail before
// anything changes. On any other failure the carrier keeps what the records
// before the failing one applied; the reader decides whether that survives.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "smiles/cx_read.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// Applies `records` in order. With `positions` (one per record), `cursor`
// is set to a record's position before it is applied, so after a failure it
// names the failing record.
std::expected<void, SmilesError> lower_cx_records(ParsedGraphCarrier& carrier,
                                                  std::span<const CxRecord* const> records,
                                                  std::span<const std::uint64_t> positions,
                                                  std::uint64_t& cursor);
std::expected<void, SmilesError> lower_cx_records(ParsedGraphCarrier& carrier,
                                                  std::span<const CxRecord> records);

// Applies the records whose completion event exists, in the order of those
// events; then, when the block was not read to its end, writes the parse's
// diagnostic and fails with the parse error. `cursor` ends at the block's
// stop position unless a record failed.
std::expected<void, SmilesError> lower_cx_records_with_progress(ParsedGraphCarrier& carrier,
                                                                const CxExtensions& extensions,
                                                                std::uint64_t& cursor);

// For callers that ignore the progress stream: writes the diagnostic, then
// gives the records of a complete parse or its error (an incomplete parse
// without error reads as "failure parsing CXSMILES extensions" at the stop
// position).
std::expected<void, CxParseError> finish_cx_parse(const CxExtensions& extensions);

// Whether two enhanced-stereo records of the same kind and number share an
// atom below `atom_count`.
bool cx_stereo_groups_conflict(std::span<const CxRecord> records, std::uint64_t atom_count);

}  // namespace tarvex::smiles
