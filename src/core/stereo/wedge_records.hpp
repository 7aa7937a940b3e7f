// The records wedging shares with the writers that draw its result.
//
// The wedging of chiral centres and of atropisomer axes reads the
// coordinates through a ConformerView, records one WedgeChoice per bond in a
// WedgeSelection, and the molfile, CX-SMILES and drawing writers turn the
// selection into marks. A bond without an entry is drawn with its stored
// direction.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/bond.hpp"
#include "model/enums.hpp"

namespace tarvex::core {

// The coordinates handed to the wedging code: 2D rows, 3D rows of a
// conformer flagged 3D, or none. Rows are in atom order and borrowed; the
// caller keeps them alive for the call.
struct ConformerView {
  enum class Kind : std::uint8_t { TwoD = 0, ThreeD = 1, None = 2 };
  Kind kind = Kind::None;
  std::span<const std::array<double, 2>> rows_2d;
  std::span<const std::array<double, 3>> rows_3d;
  bool is_3d = false;

  static ConformerView two_d(std::span<const std::array<double, 2>> rows) {
    return ConformerView{Kind::TwoD, rows, {}, false};
  }
  static ConformerView three_d(std::span<const std::array<double, 3>> rows, bool is_3d) {
    return ConformerView{Kind::ThreeD, {}, rows, is_3d};
  }
  static ConformerView none() { return ConformerView{}; }

  [[nodiscard]] std::size_t row_count() const {
    switch (kind) {
      case Kind::TwoD:
        return rows_2d.size();
      case Kind::ThreeD:
        return rows_3d.size();
      case Kind::None:
        break;
    }
    return 0;
  }
};

// One entry of a wedge selection.
struct WedgeChoice {
  // The kind of a chiral-centre choice, whose direction is derived from
  // coordinates later.
  static constexpr std::int64_t chiral_center = -1;

  // -1 for a chiral-centre choice; otherwise an atropisomer entry whose kind
  // is the BondDirection code to draw (BeginWedge, BeginDash, or the bond's
  // own direction for an entry that only reverses the bond).
  std::int64_t kind = chiral_center;
  // A chiral-centre choice: the centre atom, where the mark starts. An
  // atropisomer entry: the index of the bond itself.
  std::uint64_t atom = 0;
  // Atropisomer entries only: the atom the bond is drawn from (where the
  // mark starts), the other atom, and the axis bond the entry serves.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t axis = 0;

  [[nodiscard]] bool is_chiral_center() const { return kind == chiral_center; }

  friend bool operator==(const WedgeChoice&, const WedgeChoice&) = default;
};

// A warning left by the atropisomer step for one axis: the axis bond and the
// warning code.
struct WedgeWarning {
  std::uint64_t bond = 0;
  std::uint8_t code = 0;
  friend bool operator==(const WedgeWarning&, const WedgeWarning&) = default;
};

struct WedgeSelection {
  // By bond id, ascending; at most one entry per bond.
  std::map<std::uint64_t, WedgeChoice> wedges;
  // In the order the axes were visited, at most one per axis.
  std::vector<WedgeWarning> warnings;

  [[nodiscard]] const WedgeChoice* find(std::uint64_t bond) const {
    const auto it = wedges.find(bond);
    return it == wedges.end() ? nullptr : &it->second;
  }
  friend bool operator==(const WedgeSelection&, const WedgeSelection&) = default;
};

// A bond's direction and ends as an atropisomer step sees them: those of its
// atropisomer entry when it has one, else the bond row's own.
struct WedgedBondView {
  model::BondDirection direction = model::BondDirection::None;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  friend bool operator==(const WedgedBondView&, const WedgedBondView&) = default;
};

WedgedBondView wedged_bond_view(const model::Bond& bond, const WedgeSelection& selection);

}  // namespace tarvex::core
