// The archive's own numbering of the model enumerations that every archive
// generation shares: bond orders and bond directions. Conversions go member by
// member; six bond orders and two directions carry other numbers than the
// model gives them.
#pragma once

#include <array>
#include <cstdint>

#include "model/enums.hpp"

namespace tarvex::archive {

// Archive bond-order code of each model member (indexed by model code).
inline constexpr std::array<std::uint8_t, 22> kBondOrderToArchive = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    18,  // Hydrogen
    19,  // ThreeCenter
    15,  // DativeOne
    14,  // Dative
    16,  // DativeLeft
    17,  // DativeRight
    20, 21};

// Model member of each archive bond-order code.
inline constexpr std::array<model::BondOrder, 22> kBondOrderFromArchive = {
    model::BondOrder::Unspecified,  model::BondOrder::Single,
    model::BondOrder::Double,       model::BondOrder::Triple,
    model::BondOrder::Quadruple,    model::BondOrder::Quintuple,
    model::BondOrder::Hextuple,     model::BondOrder::OneAndHalf,
    model::BondOrder::TwoAndHalf,   model::BondOrder::ThreeAndHalf,
    model::BondOrder::FourAndHalf,  model::BondOrder::FiveAndHalf,
    model::BondOrder::Aromatic,     model::BondOrder::Ionic,
    model::BondOrder::Dative,       model::BondOrder::DativeOne,
    model::BondOrder::DativeLeft,   model::BondOrder::DativeRight,
    model::BondOrder::Hydrogen,     model::BondOrder::ThreeCenter,
    model::BondOrder::Other,        model::BondOrder::Zero};

constexpr std::uint8_t bond_order_code(model::BondOrder order) {
  return kBondOrderToArchive[static_cast<std::size_t>(order)];
}

// The archive swaps ENDUPRIGHT and ENDDOWNRIGHT against the model.
constexpr std::uint8_t bond_direction_code(model::BondDirection direction) {
  const auto code = static_cast<std::uint8_t>(direction);
  return code == 3 ? 4 : code == 4 ? 3 : code;
}
constexpr model::BondDirection bond_direction_from_code(std::uint8_t code) {
  return static_cast<model::BondDirection>(code == 3 ? 4 : code == 4 ? 3 : code);
}

// The archive's `Value` variants number the kinds String, Int, UInt,
// IntVector, Double, Bool, StringVector; the model orders the last three
// StringVector, Double, Bool.
inline constexpr std::array<std::uint8_t, 7> kValueVariantOfKind = {0, 1, 2, 3, 6, 4, 5};

}  // namespace tarvex::archive
