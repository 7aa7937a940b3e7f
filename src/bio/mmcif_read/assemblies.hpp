// The biological assemblies of an mmCIF block: `_pdbx_struct_oper_list`
// gives the numbered operators, `_pdbx_struct_assembly` one assembly per
// row (rows whose details name no known kind are passed over), its
// generators come from `_pdbx_struct_assembly_gen` (subchains copied by the
// operators an expression names, matched by identifier, not by position)
// and its surface and energy figures from `_pdbx_struct_assembly_prop`. No
// atom is read or checked. An operator expression is a list of names and
// ranges ("1,2,5", "1-60", "(1-3)"; only a first parenthesised group is
// read); ranges are matched against the numbered operators without being
// spelled out, and an expression whose copies pass a million is refused.
// Unreadable numbers are NaN; only an `oligomeric_count` that is no 32-bit
// integer and a faulty range fail.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_read/reader_errors.hpp"
#include "bio/records.hpp"

namespace tarvex::bio {

// One item of an operator expression: a name, or the range of the numbers
// `first` to `last` (each standing for its plain decimal text).
struct OperationItem {
  std::string name;
  bool range = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  friend bool operator==(const OperationItem&, const OperationItem&) = default;
};

std::expected<std::vector<OperationItem>, errors::OperationExprError> parse_operation_expr(std::string_view text);

std::expected<std::vector<BioAssembly>, errors::MmcifAssemblyError> read_assemblies(const CifBlock& block);

}  // namespace tarvex::bio
