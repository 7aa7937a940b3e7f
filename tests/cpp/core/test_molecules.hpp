// Molecules for the core tests, built from a compact description of their
// rows:
//
//   molecule("C C O", "0-1 1-2")               ethanol's heavy atoms
//   molecule("c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0")   benzene ring
//   molecule("N+ H H H H", "0-1 0-2 0-3 0-4")  ammonium with hydrogen atoms
//
// An atom token is [mass number] symbol [H[count]] [charge] [flags]:
// - the symbol is an element symbol or "*" (dummy); a lower-case first letter
//   ("c", "n", "se") marks the atom aromatic;
// - "H3" stores three hydrogens on the atom ("H" alone: one);
// - the charge is "+", "-", "++", "--" or a sign with digits ("+2", "-3");
// - "!" sets `no_implicit`, "^2" stores two radical electrons.
// A bond token is <begin><op><end> with atom indices and op one of
// "-" single, "=" double, "#" triple, "$" quadruple, ":" aromatic (order and
// flag), ">" dative from begin to end, "~" zero-order. Ids follow positions.
// Rows can be tweaked before the block is built: rows() then topology().
// A malformed description throws std::invalid_argument, which GoogleTest
// reports as a failure of the test using it.
#pragma once

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/element.hpp"
#include "model/topology.hpp"

namespace core_test {

struct Rows {
  std::vector<tarvex::model::Atom> atoms;
  std::vector<tarvex::model::Bond> bonds;
};

namespace detail {

inline std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ') ++pos;
    if (pos > start) out.push_back(text.substr(start, pos - start));
  }
  return out;
}

inline bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

inline std::int64_t number(std::string_view token, std::size_t& pos) {
  const std::size_t start = pos;
  std::int64_t value = 0;
  while (pos < token.size() && is_digit(token[pos])) value = value * 10 + (token[pos++] - '0');
  if (pos == start) throw std::invalid_argument("number expected in '" + std::string(token) + "'");
  return value;
}

inline tarvex::model::Atom atom(std::string_view token, std::uint64_t index) {
  tarvex::model::Atom row;
  row.id = tarvex::model::AtomId(index);
  auto& body = row.body;
  std::size_t pos = 0;
  if (pos < token.size() && is_digit(token[pos])) {
    body.isotope = static_cast<std::uint16_t>(number(token, pos));
  }
  if (pos < token.size() && token[pos] == '*') {
    row.atomic_number = 0;
    ++pos;
  } else {
    std::string symbol;
    while (pos < token.size() && std::isalpha(static_cast<unsigned char>(token[pos])) &&
           (symbol.empty() || std::islower(static_cast<unsigned char>(token[pos])))) {
      symbol += token[pos++];
    }
    if (symbol.empty()) throw std::invalid_argument("no symbol in '" + std::string(token) + "'");
    if (std::islower(static_cast<unsigned char>(symbol[0]))) {
      body.is_aromatic = true;
      symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
    }
    const auto z = tarvex::model::Element::from_symbol(symbol);
    if (!z) throw std::invalid_argument("unknown symbol in '" + std::string(token) + "'");
    row.atomic_number = *z;
  }
  if (pos < token.size() && token[pos] == 'H') {
    ++pos;
    body.explicit_hydrogens =
        pos < token.size() && is_digit(token[pos]) ? static_cast<std::uint8_t>(number(token, pos)) : 1;
  }
  if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) {
    const char sign = token[pos++];
    std::int64_t magnitude = 1;
    if (pos < token.size() && is_digit(token[pos])) {
      magnitude = number(token, pos);
    } else {
      while (pos < token.size() && token[pos] == sign) ++magnitude, ++pos;
    }
    body.formal_charge = static_cast<std::int8_t>(sign == '+' ? magnitude : -magnitude);
  }
  while (pos < token.size()) {
    if (token[pos] == '!') {
      body.no_implicit = true;
      ++pos;
    } else if (token[pos] == '^') {
      ++pos;
      body.radical_electrons = static_cast<std::uint8_t>(number(token, pos));
    } else {
      throw std::invalid_argument("unexpected text in atom '" + std::string(token) + "'");
    }
  }
  return row;
}

inline tarvex::model::Bond bond(std::string_view token, std::uint64_t index) {
  using tarvex::model::BondOrder;
  tarvex::model::Bond row;
  row.id = tarvex::model::BondId(index);
  std::size_t pos = 0;
  row.begin = tarvex::model::AtomId(static_cast<std::uint64_t>(number(token, pos)));
  if (pos >= token.size()) throw std::invalid_argument("bond without order: " + std::string(token));
  switch (token[pos++]) {
    case '-': row.order = BondOrder::Single; break;
    case '=': row.order = BondOrder::Double; break;
    case '#': row.order = BondOrder::Triple; break;
    case '$': row.order = BondOrder::Quadruple; break;
    case ':': row.order = BondOrder::Aromatic; row.is_aromatic = true; break;
    case '>': row.order = BondOrder::Dative; break;
    case '~': row.order = BondOrder::Zero; break;
    default: throw std::invalid_argument("unknown bond order in '" + std::string(token) + "'");
  }
  row.end = tarvex::model::AtomId(static_cast<std::uint64_t>(number(token, pos)));
  if (pos != token.size()) throw std::invalid_argument("trailing text in bond " + std::string(token));
  return row;
}

}  // namespace detail

// The atom and bond rows of a description.
inline Rows rows(std::string_view atoms, std::string_view bonds = {}) {
  Rows out;
  for (const std::string_view token : detail::tokens(atoms)) {
    out.atoms.push_back(detail::atom(token, out.atoms.size()));
  }
  for (const std::string_view token : detail::tokens(bonds)) {
    out.bonds.push_back(detail::bond(token, out.bonds.size()));
  }
  return out;
}

// The checked topology of the rows.
inline tarvex::model::TopologyBlock topology(Rows rows) {
  auto block = tarvex::model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  if (!block) throw std::invalid_argument("invalid rows: " + block.error().message());
  return std::move(*block);
}

inline tarvex::model::TopologyBlock molecule(std::string_view atoms, std::string_view bonds = {}) {
  return topology(rows(atoms, bonds));
}

// "0:1 1:2 ... (n-1):0": the bonds of an n-ring.
inline std::string ring_bonds(std::uint64_t size, char op, std::uint64_t first = 0) {
  std::string out;
  for (std::uint64_t i = 0; i < size; ++i) {
    if (!out.empty()) out += ' ';
    out += std::to_string(first + i) + op + std::to_string(first + (i + 1) % size);
  }
  return out;
}

// `topology` with charges 0, +1, -1, +2, 0, -2 cycling over the atoms and a
// radical electron on every seventh atom from the fourth: rules of every
// kind break somewhere in a drug-sized molecule.
inline tarvex::model::TopologyBlock strained(tarvex::model::TopologyBlock topology) {
  constexpr std::int8_t kCharges[] = {0, 1, -1, 2, 0, -2};
  for (tarvex::model::Atom& atom : topology.atoms) {
    atom.body.formal_charge = kCharges[atom.id.value % 6];
    atom.body.radical_electrons = static_cast<std::uint8_t>(atom.id.value % 7 == 3);
  }
  return topology;
}

}  // namespace core_test
