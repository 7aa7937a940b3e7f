// The enumerations carried by atom and bond rows.
//
// Each is stored as an unsigned 8-bit code, the member's position in its
// declared list, and read out as a 64-bit code by `code`. `name` gives the member name, which is also how the value
// prints inside messages and debug forms.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvex::model {

// Local atom chirality annotation; not an assigned CIP descriptor.
enum class ChiralTag : std::uint8_t {
  Unspecified = 0,
  TetrahedralCw = 1,
  TetrahedralCcw = 2,
  Other = 3,
  Tetrahedral = 4,
  Allene = 5,
  SquarePlanar = 6,
  TrigonalBipyramidal = 7,
  Octahedral = 8,
};

// Assigned orbital hybridization.
enum class Hybridization : std::uint8_t {
  Unspecified = 0,
  S = 1,
  Sp = 2,
  Sp2 = 3,
  Sp3 = 4,
  Sp2d = 5,
  Sp3d = 6,
  Sp3d2 = 7,
  Other = 8,
};

enum class BondOrder : std::uint8_t {
  Unspecified = 0,
  Single = 1,
  Double = 2,
  Triple = 3,
  Quadruple = 4,
  Quintuple = 5,
  Hextuple = 6,
  OneAndHalf = 7,
  TwoAndHalf = 8,
  ThreeAndHalf = 9,
  FourAndHalf = 10,
  FiveAndHalf = 11,
  Aromatic = 12,
  Ionic = 13,
  Hydrogen = 14,
  ThreeCenter = 15,
  DativeOne = 16,
  Dative = 17,
  DativeLeft = 18,
  DativeRight = 19,
  Other = 20,
  Zero = 21,
};

// Wedge, dash and double-bond notation.
enum class BondDirection : std::uint8_t {
  None = 0,
  BeginWedge = 1,
  BeginDash = 2,
  EndDownRight = 3,
  EndUpRight = 4,
  EitherDouble = 5,
  Unknown = 6,
};

// Stored double-bond and atropisomer stereo. Cis and Trans need exactly two
// stereo atoms on the bond.
enum class BondStereo : std::uint8_t {
  None = 0,
  Any = 1,
  Z = 2,
  E = 3,
  Cis = 4,
  Trans = 5,
  AtropCw = 6,
  AtropCcw = 7,
};

// Member names. A value outside the declared members (only reachable by a
// cast) gives "<invalid>".
std::string_view name(ChiralTag value);
std::string_view name(Hybridization value);
std::string_view name(BondOrder value);
std::string_view name(BondDirection value);
std::string_view name(BondStereo value);

// The stored code of a member.
template <class Enum>
constexpr std::uint64_t code(Enum value) {
  return static_cast<std::uint64_t>(value);
}

// Whether the stereo value needs exactly two stereo atoms.
constexpr bool needs_stereo_atoms(BondStereo stereo) {
  return stereo == BondStereo::Cis || stereo == BondStereo::Trans;
}

}  // namespace tarvex::model
