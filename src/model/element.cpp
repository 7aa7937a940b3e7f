#include "model/element.hpp"

#include <array>

namespace tarvex::model {
namespace {

// IUPAC symbols by atomic number; 0 is the dummy atom.
constexpr std::array<std::string_view, 119> symbols = {
    "*",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// Slots of one- and two-letter symbols: an upper-case letter, then nothing or
// a lower-case letter; the dummy atom's "*" takes the last slot. Any other
// text lands past the end.
constexpr std::size_t symbol_slots = 26 * 27 + 1;
constexpr std::uint8_t no_element = 0xFF;
using SymbolIndex = std::array<std::uint8_t, symbol_slots>;

constexpr std::size_t symbol_slot(std::string_view symbol) {
  if (symbol == "*") return symbol_slots - 1;
  const char first = symbol[0];
  if (first < 'A' || first > 'Z') return symbol_slots;
  std::size_t second = 0;
  if (symbol.size() == 2) {
    if (symbol[1] < 'a' || symbol[1] > 'z') return symbol_slots;
    second = static_cast<std::size_t>(symbol[1] - 'a') + 1;
  }
  return static_cast<std::size_t>(first - 'A') * 27 + second;
}

constexpr SymbolIndex make_symbol_index() {
  SymbolIndex index{};
  for (std::uint8_t& slot : index) slot = no_element;
  for (std::size_t z = 0; z < symbols.size(); ++z) {
    index[symbol_slot(symbols[z])] = static_cast<std::uint8_t>(z);
  }
  return index;
}

}  // namespace

std::optional<Element> Element::from_atomic_number(std::uint8_t atomic_number) {
  if (atomic_number > max_atomic_number) return std::nullopt;
  return Element(atomic_number);
}

std::optional<std::uint8_t> Element::from_symbol(std::string_view symbol) {
  // Readers ask this for every atom they read, so the symbols are indexed by
  // their letters once rather than compared one by one.
  static constexpr SymbolIndex index = make_symbol_index();
  if (symbol.size() == 1 || symbol.size() == 2) {
    const std::size_t slot = symbol_slot(symbol);
    if (slot < index.size() && index[slot] != no_element) return index[slot];
    return std::nullopt;
  }
  // Nihonium and moscovium were long written by their placeholder names.
  if (symbol == "Uut") return 113;
  if (symbol == "Uup") return 115;
  return std::nullopt;
}

std::string_view Element::symbol() const { return symbols[atomic_number_]; }

}  // namespace tarvex::model
