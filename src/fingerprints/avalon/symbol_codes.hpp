// Atom symbols as the Avalon fingerprint reads them, and the tables it keeps
// beside them (data/avalon/, parsed once on first use).
//
// - The symbol code: element symbols give their atomic number (below 95),
//   "D" and "T" give 1, the generic query symbols A, M, Q, R, X codes of
//   their own (120 to 124), anything else 0.
// - The symbol-list test: whether a symbol belongs to a comma-separated list
//   whose three-letter lower-case tokens may name element groups ("hal",
//   "on2", ...), or to a generic whole-list symbol ("A", "Q", "M", ...).
// - The hydrogen-counting valence rows, the "M  ISO" isotope rows and the
//   atomic weights of V3000 MASS values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvex::fingerprints::avalon {

std::int32_t avalon_symbol_code_in_general(std::string_view symbol);

// The symbol code, carbon, nitrogen and oxygen (most atoms the passes ask
// about) answered at the caller.
inline std::int32_t avalon_symbol_code(std::string_view symbol) {
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case 'C': return 6;
      case 'N': return 7;
      case 'O': return 8;
      default: break;
    }
  }
  return avalon_symbol_code_in_general(symbol);
}
bool avalon_symbol_in_list(std::string_view symbol, std::string_view list);

// What `avalon_symbol_in_list` answers for a fixed list of plain symbols
// (no group names, more than one entry), without reading a list text: the
// passes ask it for every atom.
inline bool avalon_symbol_among(std::string_view symbol, std::initializer_list<std::string_view> symbols) {
  for (const std::string_view entry : symbols) {
    if (entry.size() != symbol.size()) continue;
    std::size_t k = 0;
    while (k < entry.size() && entry[k] == symbol[k]) ++k;
    if (k == entry.size()) return true;
  }
  return false;
}

struct AvalonValenceRow {
  std::string symbol;
  std::int32_t valence_from = 0;
  std::int32_t valence_to = 0;
  std::int32_t valence_step = 1;
  std::int32_t onium = 0;
  std::int32_t anion_h_limit = 0;
};

std::span<const AvalonValenceRow> avalon_valence_table();

// The mass difference an "M  ISO" mass gives the symbol, or nothing when the
// pair is not in the isotope table.
std::optional<std::int32_t> avalon_isotope_difference(std::string_view symbol, std::int32_t mass);

// The atomic weight of a symbol for V3000 MASS values, nothing when absent.
std::optional<float> avalon_mass_weight(std::string_view symbol);

}  // namespace tarvex::fingerprints::avalon
