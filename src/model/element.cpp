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

}  // namespace

std::optional<Element> Element::from_atomic_number(std::uint8_t atomic_number) {
  if (atomic_number > max_atomic_number) return std::nullopt;
  return Element(atomic_number);
}

std::optional<std::uint8_t> Element::from_symbol(std::string_view symbol) {
  // Nihonium and moscovium were long written by their placeholder names.
  if (symbol == "Uut") return 113;
  if (symbol == "Uup") return 115;
  for (std::size_t z = 0; z < symbols.size(); ++z) {
    if (symbols[z] == symbol) return static_cast<std::uint8_t>(z);
  }
  return std::nullopt;
}

std::string_view Element::symbol() const { return symbols[atomic_number_]; }

}  // namespace tarvex::model
