/*
 * Prints conformer rows as CX coordinate text, one entry per atom in output order. Both public
 * overloads feed a shared row loop with a small callable that decides whether a z value is passed
 * on, so the range check and the separators exist once. Numbers go through a rounding step for
 * tiny values and then the general formatter.
 */
#include "smiles/cx_write_coordinates.hpp"

#include <charconv>
#include <cmath>

#include "core/values/property_string.hpp"
#include "model/property_value.hpp"

namespace tarvex::smiles {
namespace {

std::string coordinate_text(double value) {
  // Works on the magnitude, so -0.00003 and negative zero both give "0" here, although the
  // formatter alone would print a sign.
  if (std::isfinite(value) && std::fabs(value) < 1e-4) return "0";
  return format_cx_number(value);
}

// One atom entry; `z` null for a two-dimensional row.
void append_row(std::string& out, double x, double y, const double* z) {
  out += coordinate_text(x);
  out.push_back(',');
  out += coordinate_text(y);
  // The second comma is written even without a z, so an entry keeps three fields: "1.5,0," for a
  // flat row.
  out.push_back(',');
  if (z == nullptr) return;
  const std::string z_text = coordinate_text(*z);
  // Compares the printed text, not the number, so a z such as 0.00005 is dropped as well.
  if (z_text != "0") out += z_text;
}

template <class Conformer, class AppendRow>
std::expected<std::string, SmilesError> write_rows(const Conformer& conformer,
                                                   std::span<const std::uint64_t> order,
                                                   AppendRow append) {
  std::string out;
  const std::uint64_t rows = conformer.coordinates.size();
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The order holds atom indices used directly as row numbers, so an atom without a row ends the
    // whole section with an error.
    if (order[i] >= rows) {
      return std::unexpected(SmilesError(SmilesError::CxCoordinateAtomOutOfRange{order[i], rows}));
    }
    if (i > 0) out.push_back(';');
    append(out, conformer.coordinates[order[i]]);
  }
  return out;
}

}  // namespace

std::string format_cx_number(double value) {
  if (!std::isfinite(value)) {
    return core::format_property_value(model::PropertyValue::float64(value));
  }
  // Fixed "C" locale formatting whatever the process locale says.
  char buffer[64];
  // Six significant digits plus sign, point and exponent fit well within 64 bytes, so the
  // conversion result needs no error check.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::expected<std::string, SmilesError> write_cx_coordinates(const model::Conformer2D& conformer,
                                                             std::span<const std::uint64_t> order) {
  return write_rows(conformer, order, [](std::string& out, const std::array<double, 2>& row) {
    append_row(out, row[0], row[1], nullptr);
  });
}

std::expected<std::string, SmilesError> write_cx_coordinates(const model::Conformer3D& conformer,
                                                             std::span<const std::uint64_t> order) {
  const bool three_d = conformer.is_3d;
  return write_rows(conformer, order,
                    [three_d](std::string& out, const std::array<double, 3>& row) {
                      // A conformer not flagged as 3D passes null, which hides even a nonzero
                      // stored z.
                      append_row(out, row[0], row[1], three_d ? &row[2] : nullptr);
                    });
}

}  // namespace tarvex::smiles
