// The UFF atomic parameters (Rappé et al., J. Am. Chem. Soc. 114 (1992)
// 10024): one record per UFF atom label, parsed once per process from the
// embedded text `data/uff/uff_params.tsv` and shared, immutable, by every
// caller and thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"

namespace tarvex::forcefield {

struct UffAtomParams {
  double r1 = 0.0;            // bond radius, angstrom
  double theta0 = 0.0;        // natural bond angle, radians
  double x1 = 0.0;            // van der Waals distance, angstrom
  double D1 = 0.0;            // van der Waals well depth, kcal/mol
  double zeta = 0.0;          // van der Waals shape scale
  double Z1 = 0.0;            // effective charge
  double V1 = 0.0;            // torsional barrier of sp3 centres, kcal/mol
  double U1 = 0.0;            // torsional barrier of sp2 centres, kcal/mol
  double GMP_Xi = 0.0;        // electronegativity
  double GMP_Hardness = 0.0;  // hardness
  double GMP_Radius = 0.0;    // radius
  friend bool operator==(const UffAtomParams&, const UffAtomParams&) = default;
};

// Records by exact label (compared byte by byte).
struct UffParameterTable {
  std::map<std::string, UffAtomParams, std::less<>> rows;

  // Absent for a label the table does not hold.
  [[nodiscard]] const UffAtomParams* find(std::string_view label) const {
    const auto it = rows.find(label);
    return it == rows.end() ? nullptr : &it->second;
  }
};

class UffParameterTableError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(EmptyLine, "empty UFF parameter line {line_number}",
                                 (std::uint64_t, line_number));
  TARVEX_ERROR_VARIANT_NO_SOURCE(MalformedLine,
                                 "malformed UFF parameter line {line_number}: found {column_count} "
                                 "tokens before the required field",
                                 (std::uint64_t, line_number), (std::uint64_t, column_count));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ParseFloat,
                                 "invalid UFF parameter float at line {line_number}, column "
                                 "{column_name}: {value}",
                                 (std::uint64_t, line_number), (std::string_view, column_name),
                                 (std::string, value));
  using Variant = std::variant<EmptyLine, MalformedLine, ParseFloat>;
  TARVEX_ERROR_TYPE(UffParameterTableError);
};

// A text of the table's form: lines ended by LF (a CR before it dropped;
// text after the last LF not read), "#" lines skipped, TAB-separated
// tokens (empty ones dropped): the label, then r1, theta0 in degrees, x1,
// D1, zeta, Z1, V1, U1, GMP_Xi, GMP_Hardness and GMP_Radius; tokens after
// those ignored; a label met again replaces the earlier record.
std::expected<UffParameterTable, UffParameterTableError> parse_uff_parameter_text(
    std::string_view text);

// The built-in table, parsed on the first call; every later call returns
// the same table. A failed parse stores nothing, so the next call tries
// again.
std::expected<std::shared_ptr<const UffParameterTable>, UffParameterTableError> uff_parameter_table();

}  // namespace tarvex::forcefield
