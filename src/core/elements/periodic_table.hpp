// Element and isotope data: valences, outer electrons, radii, masses and the
// isotopes of every element, read from the text tables data/elements.txt and
// data/isotopes.txt built into the library and parsed once, on first use.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/property_errors.hpp"
#include "model/element.hpp"
#include "model/errors.hpp"

namespace tarvex::core {

struct IsotopeRow {
  double mass = 0.0;       // exact isotopic mass
  double abundance = 0.0;  // natural abundance in percent; 0 when not found in nature
  std::uint16_t mass_number = 0;
  bool operator==(const IsotopeRow&) const = default;
};

struct ElementRow {
  // Allowed valences, the default first. -1 means any valence: alone it marks
  // an element without valence rules; after other values it lets the valence
  // exceed the listed ones.
  std::vector<std::int32_t> valences;
  std::vector<IsotopeRow> isotopes;  // strictly ascending mass number
  double covalent_radius = 0.0;      // angstrom
  double rb0 = 0.0;                  // bond radius for bond lengths, angstrom; 0 when unknown
  double vdw_radius = 0.0;           // angstrom
  double atomic_weight = 0.0;        // standard (average) atomic mass
  double common_isotope_mass = 0.0;  // exact mass of the most common isotope
  std::int32_t outer_electrons = 0;
  std::uint16_t common_isotope = 0;  // its mass number
  std::uint8_t period = 0;           // 0 for the dummy element
  bool operator==(const ElementRow&) const = default;
};

// Row Z is the element with atomic number Z, from the dummy element (0) to 118.
struct PeriodicTable {
  std::array<ElementRow, 119> rows;
};

// The process-wide table; the first call parses the built-in tables, later
// calls from any thread return the same one.
const PeriodicTable& periodic_table();

// The row of an atomic number, or PeriodicTableLookup naming `field` (the
// column the caller is after, e.g. "outer_electrons") beyond the table.
std::expected<const ElementRow*, model::AtomValenceError> element_row(std::uint8_t atomic_number,
                                                                      std::string_view field);

// The standard atomic weight, or with a mass number the exact mass of that isotope.
std::expected<double, errors::UnknownIsotope> element_mass(model::Element element,
                                                           std::optional<std::uint16_t> isotope);

// Nothing for an atomic number beyond the table.
std::optional<double> element_covalent_radius(std::uint8_t atomic_number);

std::uint16_t element_common_isotope(model::Element element);

std::expected<std::span<const std::int32_t>, model::AtomValenceError> element_valences(
    std::uint8_t atomic_number);

std::expected<std::int32_t, model::AtomValenceError> default_valence(std::uint8_t atomic_number);

// The table parsers behind periodic_table(), returning the failure text of
// the first bad line instead of stopping the process.
std::expected<PeriodicTable, std::string> parse_element_text(std::string_view text);
// Appends the isotope rows to `table` and returns how many there were.
std::expected<std::size_t, std::string> parse_isotope_text(std::string_view text,
                                                           PeriodicTable& table);

}  // namespace tarvex::core
